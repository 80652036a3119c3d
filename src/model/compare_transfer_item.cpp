/*
 * Turns byte counts and speeds into the texts and the fraction that show how far copies have come.
 */
#include "model/compare_transfer_item.h"

#include <cmath>

QString getRemainingTime(qint64 totalBytes, qint64 receivedBytes, double speed)
{
    // More received than expected makes the rest negative, which shows as no time left.
    const qint64 rest = totalBytes - receivedBytes;
    const qint64 s =
        rest >= 0 && speed > 0 ? static_cast<qint64>(std::floor(static_cast<double>(rest) / speed)) : 0;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // 7500 seconds become 02:05:00. Hours are not wrapped into days, so 100 hours show three
    // digits.
    return two(s / 3600) + QLatin1Char(':') + two((s / 60) % 60) + QLatin1Char(':') + two(s % 60);
}

QString displaySpeed(double speed)
{
    if (speed >= 1048576.0)
        return QString::number(speed / 1048576.0, 'f', 2) + QStringLiteral(" MB/s");
    if (speed >= 1024.0)
        return QString::number(speed / 1024.0, 'f', 2) + QStringLiteral(" kB/s");
    return QString::number(speed, 'f', 2) + QStringLiteral(" B/s");
}

double getProgress(qint64 receivedBytes, qint64 totalBytes)
{
    // Not limited to 1: received bytes beyond the total give a larger value.
    return totalBytes == 0 ? 0.0 : static_cast<double>(receivedBytes) / static_cast<double>(totalBytes);
}
