/*
 * Turns a byte count into short text by dividing by 1024 until a unit fits, then rounding once at
 * the end.
 */
#include "util/filesize_formatter.h"

#include <cmath>

QString FileSizeFormatter::readableFileSize(qint64 bytes)
{
    if (bytes < 0)
        return QString::number(bytes);
    if (bytes == 0)
        return QStringLiteral("0 B");
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    double value = static_cast<double>(bytes);
    while (unit < 4 && value >= 1024) {
        value /= 1024;
        ++unit;
    }
    // Rounded half away from zero, without trailing zeros: 1.5, 3, 1023.9.
    const int decimals = unit <= 1 ? 0 : 1;
    const double scale = decimals ? 10.0 : 1.0;
    // The unit is settled before rounding, so 1048575 bytes (1023.999 KB) are written as "1024
    // KB", not "1 MB".
    const double rounded = std::round(value * scale) / scale;
    QString number = QString::number(rounded, 'f', decimals);
    if (decimals && number.endsWith(QStringLiteral(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}
