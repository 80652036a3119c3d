#include "util/filesize_formatter.h"

#include <algorithm>
#include <cmath>

QString FileSizeFormatter::readableFileSize(qint64 bytes)
{
    if (bytes < 0)
        return QString::number(bytes);
    if (bytes == 0)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int i = static_cast<int>(std::floor(std::log(static_cast<double>(bytes)) / std::log(1024.0)));
    i = std::min(i, 4);
    const double value = static_cast<double>(bytes) / std::pow(1024.0, i);
    // "###" and "###.#": no trailing zero after the point.
    QString number = i <= 1 ? QString::number(std::round(value), 'f', 0)
                            : QString::number(std::round(value * 10) / 10, 'f', 1);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QLatin1String(units[i]);
}
