#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// ---- Schedule fields -----------------------------------------------------------------------
// A job's schedule is five cron-like text fields: minutes (0-59), hours (0-23), days of the
// week (0-6, 0 = Sunday), days of the month (1-31) and months (1-12). A field is empty (any
// value) or a comma list of numbers, ranges "a-b" and stepped ranges "a-b/n".

// The editing check of one field: the text the field keeps after the user changed
// `oldText` into `newText`.
class CustomRangeFormatter
{
public:
    CustomRangeFormatter(int min, int max) : m_min(min), m_max(max) {}
    QString formatEditUpdate(const QString& oldText, const QString& newText) const;

private:
    int m_min;
    int m_max;
};

// What every field editor lets through before the check: the characters of the syntax only.
bool scheduleFieldAllowed(const QString& text);
// The whole-field syntax the dialogs validate with.
bool scheduleFieldSyntaxValid(const QString& text);

// Whether a complete field names values the runner can match: empty, or the field syntax
// with every number within min and max, each range's start not above its end and each step
// at least 1. What Simulate and Save accept and what a stored schedule must hold to run.
bool scheduleFieldReadable(const QString& text, int min, int max);

// The five fields of a schedule, in the order minutes, hours, days of the week, days of the
// month, months: the option key and the bounds of each.
struct ScheduleFieldBounds
{
    const char* key;
    int min;
    int max;
};
const ScheduleFieldBounds (&scheduleFieldBounds())[5];

// The index (into scheduleFieldBounds) of the first field the runner cannot read; none when
// all five can.
std::optional<int> firstUnreadableScheduleField(const QString& minutes, const QString& hours,
                                                const QString& daysOfWeek, const QString& daysOfMonth,
                                                const QString& months);

// The values a field names, sorted, without duplicates: every value from min to max for an
// empty text. No value for a text that is not complete (a trailing "-" or ",", a step below
// 1, a part that is not a number).
std::optional<QList<int>> parseField(const QString& text, int min, int max);

// The upcoming run times of a schedule from `now` on, ascending: the walk goes day by day
// (calendar days, so daylight-saving changes neither skip nor repeat a day) until it has
// covered `monthCount` distinct months with runs, or 100 years. With `limit`, each hour
// stops adding minutes once that many times were found. Empty for a field it cannot read.
// The times show the local wall time (on most days with the fixed offset of that day).
QList<QDateTime> getNextRunTimes(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                 const QString& daysOfMonth, const QString& months, int monthCount,
                                 int limit = 0, std::optional<QDateTime> now = std::nullopt);

// The same local date and time 1200 months later (the day clamped to the month's length).
QDateTime addMonths(const QDateTime& t);
