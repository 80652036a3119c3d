/*
 * Checks the cron expression parser and the runner that starts coroutine tasks from it. The tests
 * call tick with chosen times, and a stopped clock keeps the runner's own timer out of the way. A
 * task does not overlap itself: a minute that falls due during a run is remembered and run
 * afterwards.
 */
#include "util/cron_runner.h"

#include "support/async.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// A clock that stays at the start of a minute: the runner's own wake-up is a whole minute
// away, so only the test's ticks run tasks, whatever the real time is.
class StoppedClock : public Clock
{
public:
    QDateTime now() const override { return at(2026, 1, 1, 9, 0); }
};

} // namespace

TEST(CronExpression, MatchesEveryFormThePreviewAccepts)
{
    struct Case
    {
        const char* expression;
        QDateTime minute;
        bool matches;
    };
    // "1-10/2,12" stands for the minutes 1, 3, 5, 7, 9 and 12, so 3 and 12 match and 4 does not.
    // Weekdays count from Sunday as 0. The last row's date is both day 5 and a Monday, so it meets
    // both restricted fields.
    for (const Case& c : std::initializer_list<Case>{{"30 2 * * *", at(2026, 1, 5, 2, 30), true},
                                                     {"30 2 * * *", at(2026, 1, 5, 2, 31), false},
                                                     {"* * * 1,4,7,10 *", at(2026, 4, 9, 13, 7), true},
                                                     {"* * * 1,4,7,10 *", at(2026, 5, 9, 13, 7), false},
                                                     {"1-10/2,12 * * * *", at(2026, 1, 1, 0, 12), true},
                                                     {"1-10/2,12 * * * *", at(2026, 1, 1, 0, 3), true},
                                                     {"1-10/2,12 * * * *", at(2026, 1, 1, 0, 4), false},
                                                     {"*/15 * * * *", at(2026, 1, 1, 0, 45), true},
                                                     {"0 0 * * 0", at(2026, 1, 4, 0, 0), true}, // a Sunday
                                                     {"0 0 * * 0", at(2026, 1, 5, 0, 0), false},
                                                     {"0 0 1-5 * 1-5", at(2026, 1, 5, 0, 0), true}}) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(CronExpression::parse(c.expression).matches(c.minute), c.matches);
    }
    // In order: too few fields, a minute above 59, a letter, a range without an end, hour 24, day
    // 0 and a reversed range.
    for (const char* bad :
         {"1 2 3", "60 * * * *", "a * * * *", "1- * * * *", "* 24 * * *", "* * 0 * *", "5-2 * * * *"})
        EXPECT_THROW(CronExpression::parse(bad), CronError) << bad;
}

TEST(CronRunner, RunsATaskOncePerMinuteAndOnceMoreAfterAnOverlap)
{
    StoppedClock clock;
    CronRunner runner(&clock);
    int started = 0;
    int ended = 0;
    runner.addTask("* * * * *", [&]() -> QCoro::Task<void> {
        ++started;
        // Keeps the first run going while the ticks below arrive.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        ++ended;
    });
    runner.addTask("0 3 * * *", [&]() -> QCoro::Task<void> {
        ADD_FAILURE() << "not due";
        co_return;
    });
    // The expression is rejected before anything is added, so the count stays at 2.
    EXPECT_THROW(runner.addTask("not cron", {}), CronError);
    EXPECT_EQ(runner.taskCount(), 2);

    // The first tick starts a run and the repeat of 10:00 is ignored. 10:01 comes during that run,
    // so it starts nothing yet, but leads to the second run once the first has ended.
    runner.tick(at(2026, 1, 1, 10, 0));
    runner.tick(at(2026, 1, 1, 10, 0)); // the same minute again
    EXPECT_EQ(started, 1);
    runner.tick(at(2026, 1, 1, 10, 1)); // while the first run is still going
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(waitUntil([&] { return ended == 2; }));
    EXPECT_EQ(started, 2);

    runner.close();
    runner.tick(at(2026, 1, 1, 10, 2));
    EXPECT_EQ(runner.taskCount(), 0);
    // Gives a run that was started late by mistake time to show up in the counter.
    QTest::qWait(150);
    EXPECT_EQ(started, 2);
}
