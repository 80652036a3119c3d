/*
 * Checks the schedule code from the text of a field being typed to the list of run times. The five
 * fields are minute, hour, weekday, day of month and month, in that argument order, each with its
 * own bounds. CustomRangeFormatter decides whether an edit is kept, scheduleFieldReadable and
 * parseField accept finished text, and getNextRunTimes combines all five from a starting moment.
 * Nearly all starts are fixed dates, so the expected lists do not depend on the day of the run.
 */
#include "util/schedule_util.h"

#include <QSet>
#include <gtest/gtest.h>
#include <time.h>

namespace {

// Builds a local time, which is the QDateTime default, so the moment it stands for follows the
// time zone in force.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Local time in a named zone for the length of a test.
class TimeZoneScope
{
public:
    // Both members are filled before the body overwrites TZ. m_had is kept apart from the text so
    // that an unset variable is removed again, not set to an empty value.
    explicit TimeZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone may leave the earlier
        // zone in use.
        tzset();
    }
    // Runs however the test function is left, so the zone does not carry over to later tests.
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Text arrives one character at a time, so an unfinished "6-" or "1-5/" has to be kept. When the
// new text is refused, the old text is returned unchanged, even if that is itself unfinished, as
// with "6-" after "6-9".
TEST(ScheduleFields, EditingCheckKeepsOrTakesTheNewText)
{
    struct Case
    {
        int min, max;
        const char* oldText;
        const char* newText;
        const char* kept;
    };
    for (const Case& c :
         std::initializer_list<Case>{{0, 6, "6", "6-", "6-"},          // still typing
                                     {0, 6, "6-", "6-9", "6-"},        // end above the bound
                                     {1, 31, "", "0-5", ""},           // start below the bound
                                     {0, 59, "1,3-", "1,3-5", "1,3-"}, // a range only as the first item
                                     {0, 23, "", "1-5,7", "1-5,7"},
                                     {0, 23, "", "1-10/2,15", "1-10/2,15"},
                                     {0, 59, "1-5", "1-5/0", "1-5"}, // a step of at least 1
                                     {0, 59, "1-5", "1-5/", "1-5/"},
                                     {0, 59, "5", "60", "5"},
                                     {0, 59, "5", "5a", "5"},
                                     {0, 59, "5", "", ""},
                                     {1, 12, "1", "12", "12"},
                                     {0, 59, "1", "1-2-3", "1"}}) {
        SCOPED_TRACE(std::string(c.oldText) + " -> " + c.newText);
        EXPECT_EQ(CustomRangeFormatter(c.min, c.max).formatEditUpdate(c.oldText, c.newText), QString(c.kept));
    }
}

// Stricter than the edit check: unfinished text such as "1-" may stand while typing but cannot be
// run. Empty text is readable, as it stands for every value of the field. "5-2" has both ends
// within bounds and is still refused because it runs backwards.
TEST(ScheduleFields, OnlyCompleteFieldsWithinTheirBoundsCanBeRun)
{
    struct Case
    {
        int min, max;
        const char* text;
        bool readable;
    };
    for (const Case& c : std::initializer_list<Case>{{0, 59, "", true},
                                                     {0, 59, "0,15,59", true},
                                                     {0, 23, "1-10/2,15", true},
                                                     {0, 59, "99", false},
                                                     {0, 6, "6-9", false},
                                                     {1, 31, "0-5", false},
                                                     {0, 59, "5-2", false}, // never matches
                                                     {0, 59, "1,3-", false},
                                                     {0, 59, "1-", false},
                                                     {0, 59, "1,", false},
                                                     {0, 59, "1-5/0", false},
                                                     {0, 59, "1,3-5", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scheduleFieldReadable(c.text, c.min, c.max), c.readable);
    }
    // nullopt means that all five fields can be read; otherwise the result is a position counted
    // from 0. Below, "6-9" exceeds the weekday bound at position 2, and the day "0" at position 3
    // is not reported.
    EXPECT_EQ(firstUnreadableScheduleField("30", "2", "1-5", "", "1-12/3"), std::nullopt);
    EXPECT_EQ(firstUnreadableScheduleField("30", "2", "6-9", "0", ""), 2); // the first one named
}

TEST(ScheduleFields, ParseFieldListsTheValues)
{
    EXPECT_EQ(parseField("", 0, 2), (QList<int>{0, 1, 2}));
    // Values come out in ascending order without duplicates: the 1 given twice appears once.
    EXPECT_EQ(parseField("5,1,3-4,1", 0, 59), (QList<int>{1, 3, 4, 5}));
    EXPECT_EQ(parseField("0-10/5,2", 0, 59), (QList<int>{0, 2, 5, 10}));
    // The step counts from the start of the range, giving 3, 6 and 9. The next value, 12, lies
    // within the month bounds but past the range's own end, so it is left out.
    EXPECT_EQ(parseField("3-10/3", 1, 12), (QList<int>{3, 6, 9}));
    for (const char* bad : {"1-", "1,", "1-5/0", "x", "1-2-3"})
        EXPECT_FALSE(parseField(bad, 0, 59).has_value()) << bad;
}

TEST(ScheduleFields, NextRunsOfAWeekdayScheduleInSteppedMonths)
{
    // The count of 3 applies to months that match, not to calendar months: starting in January,
    // the list covers March, June and September.
    const QList<QDateTime> runs = getNextRunTimes("20", "2", "1,3,5", "", "3-10/3", 3, 0, at(2026, 1, 1));
    ASSERT_FALSE(runs.isEmpty());
    QSet<int> months;
    for (const QDateTime& t : runs) {
        EXPECT_EQ(t.time(), QTime(2, 20));
        EXPECT_TRUE(QList<int>({1, 3, 5}).contains(t.date().dayOfWeek())) << t.toString().toStdString();
        months.insert(t.date().month());
    }
    EXPECT_EQ(months, (QSet<int>{3, 6, 9}));
    // 2 March 2026 is the first Monday of that month, and 30 September 2026 is a Wednesday, so the
    // list reaches both ends of the matching months.
    EXPECT_EQ(runs.first(), at(2026, 3, 2, 2, 20));
    EXPECT_EQ(runs.last(), at(2026, 9, 30, 2, 20));
    EXPECT_TRUE(std::is_sorted(runs.begin(), runs.end()));
}

TEST(ScheduleFields, AnEmptyScheduleRunsEveryMinuteUntilTheThirdMonthEnds)
{
    const QList<QDateTime> runs = getNextRunTimes("", "", "", "", "", 3, 0, at(2026, 1, 15, 10, 0, 30));
    ASSERT_FALSE(runs.isEmpty());
    // The start, 10:00:30, lies inside a minute, so the first run is the next full minute.
    EXPECT_EQ(runs.first(), at(2026, 1, 15, 10, 1));
    EXPECT_EQ(runs.last(), at(2026, 3, 31, 23, 59));
    // One run per minute from 10:01 up to, but not including, midnight of 1 April. secsTo measures
    // elapsed time, so an hour that the local clock skips in March is not counted.
    const qint64 minutes = at(2026, 1, 15, 10, 1).secsTo(at(2026, 4, 1)) / 60;
    EXPECT_EQ(runs.size(), minutes);
}

TEST(ScheduleFields, TheJobListsCallGivesTheFirstMinuteOfEachHour)
{
    // The last flag before the start, 1 here, limits each matching hour to one run, although the
    // empty minute field matches all sixty. Seventeen days with two hours each give 34.
    const QList<QDateTime> runs = getNextRunTimes("", "1,2", "", "", "", 1, 1, at(2026, 1, 15));
    ASSERT_EQ(runs.size(), 34); // 15 to 31 January, two hours a day
    EXPECT_EQ(runs[0], at(2026, 1, 15, 1, 0));
    EXPECT_EQ(runs[1], at(2026, 1, 15, 2, 0));
    EXPECT_EQ(runs.last(), at(2026, 1, 31, 2, 0));
}

TEST(ScheduleFields, AScheduleThatNeverMatchesGivesNothing)
{
    // 31 February never comes, so the search has to stop by itself and return an empty list.
    EXPECT_TRUE(getNextRunTimes("0", "0", "", "31", "2", 3, 0, at(2026, 1, 1)).isEmpty());
    // An unreadable field empties the whole result; it is not treated like an empty field, which
    // would match every minute.
    EXPECT_TRUE(getNextRunTimes("1-", "", "", "", "", 3).isEmpty());
}

TEST(ScheduleFields, DaylightSavingChangesNeitherSkipNorRepeatADay)
{
    // Has to come before the calls to at() below, so that they are read as Berlin times.
    TimeZoneScope berlin("Europe/Berlin");
    // Spring: 29 March 2026 has 23 hours; autumn: 25 October 2026 has 25.
    for (const QDateTime& now : {at(2026, 3, 27, 23, 30), at(2026, 10, 24, 0, 30)}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        const QList<QDateTime> runs = getNextRunTimes("0", "12", "", "", "", 1, 0, now);
        QList<QDate> days;
        for (const QDateTime& t : runs) {
            EXPECT_EQ(t.time(), QTime(12, 0));
            days << t.date();
        }
        QList<QDate> expected;
        // Noon of the starting day counts only if it is still ahead: from 27 March 23:30 the days
        // are 28 to 31, from 24 October 0:30 they are 24 to 31.
        for (QDate d = now.date().addDays(now.time().hour() >= 12 ? 1 : 0); d.month() == now.date().month();
             d = d.addDays(1))
            expected << d;
        EXPECT_EQ(days, expected);
    }
    // 02:30 does not exist on 29 March: the clock never shows it, so nothing runs then.
    QList<QDate> days;
    for (const QDateTime& t : getNextRunTimes("30", "2", "", "", "", 1, 0, at(2026, 3, 27, 23, 30)))
        days << t.date();
    EXPECT_EQ(days, (QList<QDate>{QDate(2026, 3, 28), QDate(2026, 3, 30), QDate(2026, 3, 31)}));
}

TEST(ScheduleFields, TheHorizonIs1200MonthsAhead)
{
    // Without a month argument the step is a hundred years. 29 February survives it because 2124
    // is a leap year too.
    EXPECT_EQ(addMonths(at(2024, 2, 29, 10, 5)), at(2124, 2, 29, 10, 5));
    EXPECT_EQ(addMonths(at(2023, 12, 31)), at(2123, 12, 31));
    EXPECT_EQ(addMonths(at(2023, 1, 31)), at(2123, 1, 31));
}
