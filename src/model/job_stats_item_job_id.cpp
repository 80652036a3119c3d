/*
 * Builds the texts and numbers of one job table row from its raw fields. The cell functions first
 * trim a side's leading character, then choose by job kind and by whether the row is a job or one
 * of its files. The row's own methods compute from bytes, total and speed on each call and store
 * nothing, so they can be called in any order. A zero total or speed is handled before it could
 * become a divisor.
 */
#include "model/job_stats_item_job_id.h"

#include "model/transferred_item.h"
#include "util/file_size_formatter.h"
#include "util/rclone_path.h"

#include <cmath>

namespace {

// One leading character of "//..." or ":..." is dropped.
QString trimmedSide(const QString& text)
{
    // Just one character goes: "//srv/a" becomes "/srv/a" and ":x:/a" becomes "x:/a".
    if (text.startsWith(QStringLiteral("//")) || text.startsWith(QLatin1Char(':')))
        return text.mid(1);
    return text;
}

QString lastSegment(const QString& text)
{
    // lastIndexOf gives -1 when a separator is absent, so a text with neither kind starts at 0 and
    // comes back whole. A text that ends in a separator gives an empty segment.
    const qsizetype slash = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    return text.mid(slash + 1);
}

bool showsDestinationFolder(const QString& jobType)
{
    return jobType == QLatin1String("Download") || jobType == QLatin1String("Rename");
}

} // namespace

QString jobRowSourceCell(const QString& jobType, const QString& source, const QString& fileName, bool isChild)
{
    const QString s = trimmedSide(source);
    if (!isChild)
        return s;
    if (jobType == QLatin1String("Upload"))
        return lastSegment(fileName);
    return removePrefix(s, fileName);
}

QString jobRowDestinationCell(const QString& jobType, const QString& destination, const QString& fileName,
                              bool isChild)
{
    const QString d = trimmedSide(destination);
    // Tested before isChild, so the files of these two kinds get a folder name and never reach the
    // fixed texts below.
    if (showsDestinationFolder(jobType))
        return isChild ? lastSegment(d) : getParentPath(d);
    if (!isChild)
        return d;
    if (jobType == QLatin1String("Upload") || jobType == QLatin1String("Copy") ||
        jobType == QLatin1String("Move"))
        return QStringLiteral("(New)");
    if (jobType == QLatin1String("Delete"))
        return QStringLiteral("(Delete)");
    // What is left is a file row of another kind, such as "Sync".
    return removePrefix(d, fileName);
}

QString formatTransferSpeed(double s)
{
    if (!(s >= 0)) // negative or not a number
        s = 0;
    // The unit is chosen before rounding: 1572864 gives "1.50 MB/s", while 1048575 stays below the
    // step and shows as "1024.00 kB/s".
    if (s >= 1048576)
        return QString::number(s / 1048576, 'f', 2) + QStringLiteral(" MB/s");
    if (s >= 1024)
        return QString::number(s / 1024, 'f', 2) + QStringLiteral(" kB/s");
    return QString::number(s, 'f', 2) + QStringLiteral(" B/s");
}

QString JobStatsItemContent::receivedSize() const
{
    return FileSizeFormatter::readableFileSize(bytes);
}

QString JobStatsItemContent::displaySize() const
{
    return FileSizeFormatter::readableFileSize(total);
}

QString JobStatsItemContent::displayPercentage() const
{
    if (total == 0)
        return QStringLiteral("0%");
    // The cast comes before the division, which would otherwise cut to a whole number: 50 of 200
    // bytes gives "25.0%".
    return QString::number(static_cast<double>(bytes) / static_cast<double>(total) * 100, 'f', 1) +
           QLatin1Char('%');
}

double JobStatsItemContent::getProgress() const
{
    return total == 0 ? 0 : static_cast<double>(bytes) / static_cast<double>(total);
}

QString JobStatsItemContent::getRemainingTime() const
{
    const qint64 left = total - bytes;
    qint64 seconds = 0;
    // More bytes than the total, a standstill or a speed that is not a number leaves seconds at 0.
    // With 1000 bytes left at 300 per second, 3.33 is floored to 3.
    if (left >= 0 && speed > 0) {
        const double n = std::floor(static_cast<double>(left) / speed);
        // A crawl that would take longer than any clock shows is capped rather than overflowed.
        seconds = n >= 9.2e18 ? std::numeric_limits<qint64>::max() / 2 : static_cast<qint64>(n);
    }
    return formatHms(seconds);
}
