/*
 * Checks that coroutines waiting for one AsyncLock get it one at a time, in the order they asked.
 */
#include "support/async.h"
#include "util/async_lock.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QCoro::Task<void> holder(AsyncLock& lock, QStringList& trace, QString name, int ms)
{
    // The guard lives until the coroutine ends, so the lock is held across the timer wait.
    auto guard = co_await lock.lock();
    trace << name + "+";
    QTimer timer;
    timer.start(ms);
    co_await timer;
    trace << name + "-";
}
} // namespace

TEST(AsyncLock, WaitersGetTheLockInOrderAndNeverOverlap)
{
    AsyncLock lock;
    QStringList trace;
    // A QCoro task runs at once up to its first wait, so "a" has the lock before "b" asks. Its 30
    // ms outlast the others' 1 ms, so an overlap would show in the trace.
    auto a = holder(lock, trace, "a", 30);
    auto b = holder(lock, trace, "b", 1);
    auto c = holder(lock, trace, "c", 1);
    runTask(std::move(a));
    runTask(std::move(b));
    runTask(std::move(c));
    EXPECT_EQ(trace, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_FALSE(lock.isLocked());
}
