#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// Texts and small computations shared by the job manager's list and its history tables.
namespace JobManagerTexts {

// The title of a copy of the job titled `title`: "Backup" gives "Backup (1)", "Backup (2)"
// gives "Backup (3)"; while a candidate is among `listedTitles` the number goes up and is
// appended to the original title ("Backup (2) (3)", "Backup (2) (4)", ...).
QString duplicateTitle(const QString& title, const QStringList& listedTitles);

// A stored "yyyy-MM-dd HH:mm:ss" time without its seconds; empty for an unset or empty text.
QString withoutSeconds(const std::optional<QString>& stored);

// HH:MM:SS of a duration in whole seconds, the hours not wrapped (100000 gives 27:46:40).
QString formatDuration(qint64 seconds);

// The speed cell of a run: "0" without an elapsed time or with nothing in no time, "-" for bytes
// in no whole second, else the bytes per second as a readable size followed by "/s".
QString speedText(std::optional<qint64> numBytes, std::optional<qint64> elapsedSeconds);

// A date as the history dialog writes it into its date fields: month/day/year without leading
// zeros ("12/4/2026") whatever the language.
QString dateFieldText(const QDate& date);

} // namespace JobManagerTexts

// The range of start times the history tables show; both unset: every run.
struct DateRange
{
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    bool operator==(const DateRange&) const = default;

    // From the start of the first day (00:00:00) to the end of the last (23:59:59), local
    // time; no value while either date is unset.
    static std::optional<DateRange> wholeDays(std::optional<QDateTime> from, std::optional<QDateTime> to);

    enum class Preset { Today, Yesterday, LastWeek, LastMonth };
    // The two dates a preset button picks at `now` (before they are made whole days).
    static std::pair<QDateTime, QDateTime> presetDates(Preset preset, const QDateTime& now);
};
