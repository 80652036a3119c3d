/*
 * Formats byte counts with units in steps of 1024 and works out the average speed of a run.
 */
#include "util/file_size_formatter.h"

#include <array>
#include <cmath>

namespace FileSizeFormatter {

QString readableFileSize(double bytes)
{
    if (bytes < 0)
        return QString::number(static_cast<qint64>(std::trunc(bytes)));
    if (bytes == 0)
        return QStringLiteral("0 B");
    static const std::array<QString, 5> units{QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                              QStringLiteral("GB"), QStringLiteral("TB")};
    // The power of 1024 that fits into the count: 1536 gives 1 and is shown as "2 KB". The clamp
    // keeps fractions of a byte in B.
    int unit = static_cast<int>(std::floor(std::log(bytes) / std::log(1024.0)));
    unit = std::clamp(unit, 0, static_cast<int>(units.size()) - 1);
    const double value = bytes / std::pow(1024.0, unit);
    QString number;
    if (unit <= 1) {
        number = QString::number(static_cast<qint64>(std::round(value)));
    } else {
        // Working in tenths lets a zero decimal be dropped: 1.5 MB gives 15, thus "1.5", and 5 GB
        // gives 50, thus "5".
        const double tenths = std::round(value * 10.0); // halves away from zero
        const qint64 whole = static_cast<qint64>(tenths) / 10;
        const qint64 decimal = static_cast<qint64>(tenths) % 10;
        number = QString::number(whole);
        if (decimal != 0)
            number += QLatin1Char('.') + QString::number(decimal);
    }
    return number + QLatin1Char(' ') + units[unit];
}

std::optional<double> runSpeed(qint64 bytes, double seconds)
{
    if (bytes <= 0)
        return 0.0;
    // Written as a negation so that a NaN time gives no speed either.
    if (!(seconds >= 1))
        return std::nullopt;
    return double(bytes) / seconds;
}

} // namespace FileSizeFormatter
