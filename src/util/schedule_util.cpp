/*
 * Checks cron-like schedule fields and computes run times from them. A field is a comma list of
 * numbers and ranges, a range may carry a step, and an empty field stands for its full set of
 * values. CustomRangeFormatter judges a field leniently while it is typed, and
 * scheduleFieldReadable judges it strictly once complete. parseField expands a field into sorted
 * numbers, which getNextRunTimes matches against one day after another, starting today.
 */
#include "util/schedule_util.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

const QRegularExpression& allowPattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9,\\-\\/]*$"));
    return re;
}

// A step is accepted only after a range: "0-30/10" passes, "5/2" does not. Bounds play no part
// here, so "99" passes too.
const QRegularExpression& syntaxPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d+|\\d+(-\\d+(/\\d+)?)?)(,\\d+|\\d+(-\\d+(/\\d+)?)?)*$"));
    return re;
}

// The patterns limit the characters but not the length, so a number too large for int is caught
// here.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

bool scheduleFieldAllowed(const QString& text)
{
    return allowPattern().match(text).hasMatch();
}

bool scheduleFieldSyntaxValid(const QString& text)
{
    return syntaxPattern().match(text).hasMatch();
}

namespace {

// Every item of a field that passed the syntax check has its numbers within the bounds and a
// step of at least 1; with `complete`, no range ends before it starts and no part is missing.
bool itemsWithin(const QString& text, int min, int max, bool complete)
{
    auto inRange = [&](const QString& part) {
        const std::optional<int> v = wholeNumber(part);
        return v && *v >= min && *v <= max;
    };
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (item.isEmpty()) {
            if (complete)
                return false;
            continue;
        }
        if (!item.contains(QLatin1Char('-'))) {
            if (!inRange(item))
                return false;
            continue;
        }
        // "1-5/2" splits into "1" and "5/2", and the second part then into "5" and "2". An item
        // with more than one hyphen is refused.
        const QStringList parts = item.split(QLatin1Char('-'));
        if (parts.size() != 2 || !inRange(parts[0]))
            return false;
        const QStringList endAndStep = parts[1].split(QLatin1Char('/'));
        if (endAndStep[0].isEmpty() ? complete : !inRange(endAndStep[0]))
            return false;
        if (endAndStep.size() > 1) {
            const std::optional<int> step = wholeNumber(endAndStep[1]);
            if (!step || *step < 1)
                return false;
        }
        // With `complete` both ends are known to hold numbers by now, so "20-10" is refused. While
        // typing, "20-3" must pass, because it may become "20-30".
        if (complete && wholeNumber(endAndStep[0]) < wholeNumber(parts[0]))
            return false; // an empty range never matches
    }
    return true;
}

} // namespace

// Returning `oldText` rejects the edit, returning `newText` accepts it. With bounds 0 to 59, going
// from "5" to "59" is accepted, and from "6" to "60" is undone.
QString CustomRangeFormatter::formatEditUpdate(const QString& oldText, const QString& newText) const
{
    if (newText.isEmpty())
        return newText;
    if (!scheduleFieldAllowed(newText))
        return oldText;
    // This has to come before the syntax check, which would refuse "5-" and make a range
    // impossible to type.
    if (newText.endsWith(QLatin1Char('-')) || newText.endsWith(QLatin1Char(',')) ||
        newText.endsWith(QLatin1Char('/')))
        return newText; // still being typed
    if (!scheduleFieldSyntaxValid(newText))
        return oldText;
    return itemsWithin(newText, m_min, m_max, false) ? newText : oldText;
}

bool scheduleFieldReadable(const QString& text, int min, int max)
{
    // The empty text is tested first because the syntax pattern demands at least one digit.
    return text.isEmpty() || (scheduleFieldSyntaxValid(text) && itemsWithin(text, min, max, true));
}

const ScheduleFieldBounds (&scheduleFieldBounds())[5]
{
    // Weekdays run from 0 for Sunday to 6 for Saturday, as getNextRunTimes computes them; 7 is out
    // of bounds.
    static const ScheduleFieldBounds bounds[5] = {{"minutes", 0, 59},
                                                  {"hours", 0, 23},
                                                  {"daysOfWeek", 0, 6},
                                                  {"daysOfMonth", 1, 31},
                                                  {"months", 1, 12}};
    return bounds;
}

std::optional<int> firstUnreadableScheduleField(const QString& minutes, const QString& hours,
                                                const QString& daysOfWeek, const QString& daysOfMonth,
                                                const QString& months)
{
    // The texts must stand in the order of scheduleFieldBounds(), since the index selects the
    // bounds and is also the result: if hours is the first bad field, the result is 1.
    const QString* texts[5] = {&minutes, &hours, &daysOfWeek, &daysOfMonth, &months};
    for (int i = 0; i < 5; ++i)
        if (!scheduleFieldReadable(*texts[i], scheduleFieldBounds()[i].min, scheduleFieldBounds()[i].max))
            return i;
    return std::nullopt;
}

// `min` and `max` serve just to fill an empty field; listed numbers are not compared with them.
// "5,1-3" gives 1, 2, 3, 5. A reversed range such as "20-10" adds nothing, which is not an error
// here.
std::optional<QList<int>> parseField(const QString& text, int min, int max)
{
    QList<int> values;
    if (text.isEmpty()) {
        for (int v = min; v <= max; ++v)
            values << v;
        return values;
    }
    // The set drops duplicates, so "1-5,3" yields 3 once and a run time is not listed twice.
    QSet<int> seen;
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (item.contains(QLatin1Char('-'))) {
            const QStringList rangeAndStep = item.split(QLatin1Char('/'));
            const QStringList ends = rangeAndStep[0].split(QLatin1Char('-'));
            if (ends.size() != 2 || rangeAndStep.size() > 2)
                return std::nullopt;
            const std::optional<int> start = wholeNumber(ends[0]);
            const std::optional<int> end = wholeNumber(ends[1]);
            const std::optional<int> step = rangeAndStep.size() == 2 ? wholeNumber(rangeAndStep[1]) : 1;
            // A step below 1 would never reach the end.
            if (!start || !end || !step || *step < 1)
                return std::nullopt;
            // The counter is 64 bits wide because adding the step near the largest int would
            // overflow an int and the loop might not end.
            for (qint64 v = *start; v <= *end; v += *step)
                seen.insert(static_cast<int>(v));
        } else {
            const std::optional<int> v = wholeNumber(item);
            if (!v)
                return std::nullopt;
            seen.insert(*v);
        }
    }
    values = QList<int>(seen.begin(), seen.end());
    // QSet has no defined order, and getNextRunTimes relies on ascending hours and minutes.
    std::sort(values.begin(), values.end());
    return values;
}

// Moves the date 1200 months, that is a hundred years, ahead: for January, (1 + 1199) / 12 adds
// 100 years and the remainder 0 gives month 1 again. The day is cut to the length of the target
// month, so 29 February 2000 becomes 28 February 2100.
QDateTime addMonths(const QDateTime& t)
{
    const QDate d = t.date();
    const int year = d.year() + (d.month() + 1199) / 12;
    const int month = (d.month() + 1199) % 12 + 1;
    const int day = std::min(d.day(), QDate(year, month, 1).daysInMonth());
    return QDateTime(QDate(year, month, day), t.time());
}

QList<QDateTime> getNextRunTimes(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                 const QString& daysOfMonth, const QString& months, int monthCount, int limit,
                                 std::optional<QDateTime> nowArg)
{
    const std::optional<QList<int>> minuteSet = parseField(minutes, 0, 59);
    const std::optional<QList<int>> hourSet = parseField(hours, 0, 23);
    const std::optional<QList<int>> monthList = parseField(months, 1, 12);
    const std::optional<QList<int>> weekdayList = parseField(daysOfWeek, 0, 6);
    // Left unset for an empty field, which later admits every day of the month.
    std::optional<QList<int>> dayList;
    if (!daysOfMonth.isEmpty()) {
        dayList = parseField(daysOfMonth, 1, 31);
        if (!dayList)
            return {};
    }
    // An unreadable field gives the same empty list as a schedule that never runs.
    if (!minuteSet || !hourSet || !monthList || !weekdayList)
        return {};
    const QSet<int> monthSet(monthList->begin(), monthList->end());
    const QSet<int> weekdaySet(weekdayList->begin(), weekdayList->end());
    const QSet<int> daySet = dayList ? QSet<int>(dayList->begin(), dayList->end()) : QSet<int>();

    const QDateTime now = nowArg ? *nowArg : QDateTime::currentDateTime();
    // Ends the search for a schedule that can never match, such as day 30 in month 2.
    const QDateTime horizon = addMonths(now);
    QList<QDateTime> found;
    QSet<int> foundMonths; // year * 12 + month of the found times

    for (QDate day = now.date();; day = day.addDays(1)) {
        if (day >= horizon.date()) // the horizon keeps the time of day of `now`
            break;
        if (foundMonths.size() > monthCount && found.size() >= 10)
            break;
        // Month, day of month and weekday must all match, unlike classic cron, where either of two
        // restricted day fields is enough: day 13 with weekday 5 means Friday the 13th. Qt numbers
        // Sunday 7, and % 7 makes it 0.
        const bool matches = monthSet.contains(day.month()) && (!dayList || daySet.contains(day.day())) &&
                             weekdaySet.contains(day.dayOfWeek() % 7);
        if (matches) {
            // On a day without a daylight-saving change every wall time has the same offset,
            // so the times are built from it instead of asking the time zone each time.
            const QDateTime midnight(day, QTime(0, 0));
            const QDateTime lastMinute(day, QTime(23, 59));
            // The check for 00:00 excludes days whose midnight is itself skipped by the clock,
            // because the times are counted from it.
            const bool steady = midnight.isValid() && midnight.time() == QTime(0, 0) &&
                                midnight.offsetFromUtc() == lastMinute.offsetFromUtc();
            const qint64 midnightMs = midnight.toMSecsSinceEpoch();
            const int offset = midnight.offsetFromUtc();
            for (int hour : *hourSet) {
                for (int minute : *minuteSet) {
                    // parseField lets numbers beyond the bounds through. The minutes ascend, so
                    // after the first one that is too large the rest are too.
                    if (hour > 23 || minute > 59 || hour < 0 || minute < 0)
                        break;
                    const QTime time(hour, minute);
                    // Seconds count: at 10:30:20 today's 10:30 has passed, while at exactly
                    // 10:30:00 it is still listed.
                    if (day == now.date() && time < now.time())
                        continue;
                    QDateTime t;
                    if (steady) {
                        // 10:30 is 37,800 seconds after midnight. The result carries a fixed UTC
                        // offset, not the local time zone.
                        t = QDateTime::fromMSecsSinceEpoch(midnightMs + (hour * 3600 + minute * 60) * 1000LL,
                                                           Qt::OffsetFromUTC, offset);
                    } else {
                        t = QDateTime(day, time);
                        // A time that the clock skips on a daylight-saving day never comes.
                        if (!t.isValid() || t.time() != time)
                            continue;
                    }
                    found.append(t);
                    foundMonths.insert(day.year() * 12 + day.month());
                    if (limit > 0 && found.size() >= limit)
                        break;
                }
            }
        }
        const QDate next = day.addDays(1);
        // Stops at a month's end, so the last counted month is listed to its end. Months without a
        // run do not count: with `monthCount` 2, day 10 and a start on 15 March, the runs fall in
        // April and May and the search ends after 31 May.
        if (foundMonths.size() == monthCount && (next.month() != day.month() || next.year() != day.year()))
            break;
    }
    std::sort(found.begin(), found.end());
    return found;
}
