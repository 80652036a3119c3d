/*
 * Turns job and run values into cell texts and works out date ranges, each function from its
 * arguments alone, so calls can come in any order. Unset values become fixed fallbacks rather than
 * errors. A preset yields two moments that keep the time of day of `now`, and wholeDays then
 * widens such a pair to full days.
 */
#include "view/jobs/job_manager/job_manager_texts.h"

#include "util/file_size_formatter.h"

#include <QRegularExpression>

namespace JobManagerTexts {

QString duplicateTitle(const QString& title, const QStringList& listedTitles)
{
    static const QRegularExpression numbered(QStringLiteral("\\((\\d+)\\)$"));
    const auto numberedTitle = [&](qulonglong n) { return title + QStringLiteral(" (%1)").arg(n); };

    qulonglong n = 1;
    QString candidate;
    const QRegularExpressionMatch match = numbered.match(title);
    bool ok = false;
    const qulonglong found = match.hasMatch() ? match.captured(1).toULongLong(&ok) : 0;
    // The upper bound keeps the n + 1 below from wrapping to 0; digits too long for the type leave
    // ok false.
    if (ok && found < std::numeric_limits<qulonglong>::max() - 1) {
        n = found;
        candidate = title;
        candidate.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral("(%1)").arg(n + 1));
    } else {
        // No number, or one too large to count on from: number the title itself.
        candidate = numberedTitle(n);
    }
    // For "Backup" with "Backup (1)" listed, n becomes 2 and "Backup (2)" is tried.
    while (listedTitles.contains(candidate)) {
        ++n;
        candidate = numberedTitle(n);
    }
    return candidate;
}

QString withoutSeconds(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return {};
    // Cuts the last three characters without parsing; the clamp matters because left() with a
    // negative length returns the whole text.
    return stored->left(std::max<qsizetype>(0, stored->size() - 3));
}

QString formatDuration(qint64 seconds)
{
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Two digits is a minimum width: 3725 gives 01:02:05, 360000 gives 100:00:00.
    return two(seconds / 3600) + u':' + two((seconds / 60) % 60) + u':' + two(seconds % 60);
}

QString speedText(std::optional<qint64> numBytes, std::optional<qint64> elapsedSeconds)
{
    if (!elapsedSeconds)
        return QStringLiteral("0");
    // An unset byte count is treated as 0.
    const qint64 bytes = numBytes.value_or(0);
    const qint64 elapsed = *elapsedSeconds;
    if (bytes == 0 && elapsed == 0)
        return QStringLiteral("0");
    const std::optional<double> speed = FileSizeFormatter::runSpeed(bytes, double(elapsed));
    if (!speed)
        return QStringLiteral("-");
    return FileSizeFormatter::readableFileSize(*speed) + QStringLiteral("/s");
}

QString dateFieldText(const QDate& date)
{
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

} // namespace JobManagerTexts

std::optional<DateRange> DateRange::wholeDays(std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    if (!from || !to)
        return std::nullopt;
    // The local conversion comes before the date is taken: 23:30 UTC on 1 March is already 2 March
    // at UTC+2.
    const QDateTime start(from->toLocalTime().date(), QTime(0, 0, 0));
    const QDateTime end(to->toLocalTime().date(), QTime(23, 59, 59));
    return DateRange{start, end};
}

std::pair<QDateTime, QDateTime> DateRange::presetDates(Preset preset, const QDateTime& now)
{
    switch (preset) {
    case Preset::Today:
        return {now, now};
    case Preset::Yesterday:
        return {now.addSecs(-86400), now.addSecs(-86400)};
    case Preset::LastWeek:
        // Seven days back: from 10 March this gives 3 March, eight calendar days once widened.
        return {now.addSecs(-604800), now};
    case Preset::LastMonth:
        return {now.addSecs(-2592000), now};
    }
    return {now, now};
}
