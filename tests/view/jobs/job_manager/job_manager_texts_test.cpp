/*
 * Pins the text and date helpers of the job manager by feeding them fixed values and comparing the
 * exact results. The tests share no state and can run in any order. Titles, stored times,
 * durations, speeds and dates go straight from input to text, while the range test chains two
 * steps: a preset and a fixed current time give two dates, which are then widened to whole days.
 */
#include "view/jobs/job_manager/job_manager_texts.h"

#include <gtest/gtest.h>

using namespace JobManagerTexts;

TEST(JobManagerTexts, DuplicateTitleCountsPastListedTitles)
{
    struct Case
    {
        QString title;
        QStringList listed;
        QString expected;
    };
    // A title without a trailing number counts up from 1 until a free one is found. A trailing
    // number is first raised in place, and if that title is taken the count goes on as a suffix to
    // the full title: "Backup (2)" tries "Backup (3)", then "Backup (2) (3)", then "Backup (2)
    // (4)".
    const QList<Case> cases = {
        {"Backup", {"Backup"}, "Backup (1)"},
        {"Backup", {"Backup", "Backup (1)"}, "Backup (2)"},
        {"Job", {"Job", "Job (1)", "Job (2)"}, "Job (3)"},
        {"Backup (2)", {"Backup (2)"}, "Backup (3)"},
        {"Backup (2)", {"Backup (2)", "Backup (3)"}, "Backup (2) (3)"},
        {"Backup (2)", {"Backup (3)", "Backup (2) (3)"}, "Backup (2) (4)"},
        {"Job (9)", {"Job (9)", "Job (10)"}, "Job (9) (10)"},
        // Only a number at the very end counts; an empty title is numbered like any other.
        {"Run (1) daily", {}, "Run (1) daily (1)"},
        {"", {""}, " (1)"},
        // A number too large to count on from numbers the title itself.
        {"Big (99999999999999999999999)", {}, "Big (99999999999999999999999) (1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(duplicateTitle(c.title, c.listed), c.expected) << c.title.toStdString();
}

TEST(JobManagerTexts, StoredTimesLoseTheirSeconds)
{
    EXPECT_EQ(withoutSeconds(QString("2024-05-01 12:34:56")), "2024-05-01 12:34");
    EXPECT_EQ(withoutSeconds(std::nullopt), "");
    EXPECT_EQ(withoutSeconds(QString("")), "");
    // Text too short to hold seconds gives an empty cell, not the text itself.
    EXPECT_EQ(withoutSeconds(QString("ab")), "");
}

TEST(JobManagerTexts, DurationAndSpeedCells)
{
    EXPECT_EQ(formatDuration(0), "00:00:00");
    EXPECT_EQ(formatDuration(3661), "01:01:01");
    // Hours run on past a day: 100000 s is 27 h (97200 s), 46 min (2760 s) and 40 s.
    EXPECT_EQ(formatDuration(100000), "27:46:40");

    EXPECT_EQ(speedText(std::nullopt, std::nullopt), "0"); // a run still going on
    EXPECT_EQ(speedText(1000, std::nullopt), "0");
    // Without a time to divide by, zero bytes still read as "0"; the dash below needs bytes that
    // were moved.
    EXPECT_EQ(speedText(0, 0), "0");
    EXPECT_EQ(speedText(std::nullopt, 0), "0");
    EXPECT_EQ(speedText(0, 10), "0 B/s");
    EXPECT_EQ(speedText(1048576, 0), "-"); // under a second: no speed, not its size as one
    // Bytes come first, then seconds, and a megabyte is 1048576 bytes: 3 MB over 2 s is 1.5 MB/s.
    EXPECT_EQ(speedText(3 * 1048576, 2), "1.5 MB/s");
}

TEST(JobManagerTexts, DateFieldTextIsMonthDayYearWithoutZeros)
{
    EXPECT_EQ(dateFieldText(QDate(2026, 12, 4)), "12/4/2026");
    EXPECT_EQ(dateFieldText(QDate(2024, 1, 9)), "1/9/2024");
}

TEST(JobManagerTexts, RangesCoverWholeDays)
{
    // A time in mid-afternoon with milliseconds shows that both ends are moved to the day's
    // bounds.
    const QDateTime now(QDate(2026, 3, 15), QTime(14, 30, 12, 500));
    const auto range = [&](DateRange::Preset preset) {
        const auto [from, to] = DateRange::presetDates(preset, now);
        // Dereferenced unchecked, so a preset used here must supply both dates.
        return *DateRange::wholeDays(from, to);
    };
    const QTime endOfDay(23, 59, 59);
    EXPECT_EQ(range(DateRange::Preset::Today), (DateRange{QDateTime(QDate(2026, 3, 15), QTime(0, 0)),
                                                          QDateTime(QDate(2026, 3, 15), endOfDay)}));
    EXPECT_EQ(range(DateRange::Preset::Yesterday), (DateRange{QDateTime(QDate(2026, 3, 14), QTime(0, 0)),
                                                              QDateTime(QDate(2026, 3, 14), endOfDay)}));
    // Seven days back from the 15th is the 8th; with today included the range covers eight
    // calendar days.
    EXPECT_EQ(range(DateRange::Preset::LastWeek), (DateRange{QDateTime(QDate(2026, 3, 8), QTime(0, 0)),
                                                             QDateTime(QDate(2026, 3, 15), endOfDay)}));
    // Thirty days back, not one calendar month: February 2026 has 28 days, so 15 March leads to 13
    // February.
    EXPECT_EQ(range(DateRange::Preset::LastMonth), (DateRange{QDateTime(QDate(2026, 2, 13), QTime(0, 0)),
                                                              QDateTime(QDate(2026, 3, 15), endOfDay)}));

    // One date alone publishes nothing; a To before the From is kept as chosen.
    EXPECT_FALSE(DateRange::wholeDays(now, std::nullopt));
    EXPECT_FALSE(DateRange::wholeDays(std::nullopt, now));
    const auto reversed = DateRange::wholeDays(now, now.addDays(-3));
    // Stops the test here if there is no range, as the next line dereferences it.
    ASSERT_TRUE(reversed);
    EXPECT_GT(*reversed->from, *reversed->to);
    // The range ends at the last whole second: a start at 23:59:59.5 lies outside.
    EXPECT_LT(*range(DateRange::Preset::Today).to, QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59, 500)));
}
