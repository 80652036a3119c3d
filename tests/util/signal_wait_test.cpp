#include "support/async.h"
#include "util/signal_wait.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

class Beacon : public QObject
{
    Q_OBJECT
signals:
    void ping();
};

QCoro::Task<void> waitTwice(Beacon* beacon, int& first, int& second)
{
    co_await signalEmitted(beacon, &Beacon::ping);
    ++first;
    co_await signalEmitted(beacon, &Beacon::ping);
    ++second;
}

QCoro::Task<void> waitOnce(Beacon* beacon, bool& woke)
{
    co_await signalEmitted(beacon, &Beacon::ping);
    woke = true;
}

} // namespace

// Emissions reach a waiter through the event loop, so several can be queued before the first
// arrives: the ones after the first belong to no wait, neither the next wait of the same
// coroutine nor a wait that is over (whose coroutine may be gone).
TEST(SignalWait, AWaitEndsOnlyOnAnEmissionThatCameWhileItWaited)
{
    Beacon beacon;
    int first = 0;
    int second = 0;
    QCoro::Task<void> twice = waitTwice(&beacon, first, second);
    emit beacon.ping();
    emit beacon.ping();
    ASSERT_TRUE(waitUntil([&] { return first == 1; }));
    QCoreApplication::processEvents(); // whatever else was queued arrives now
    EXPECT_EQ(second, 0);
    emit beacon.ping();
    ASSERT_TRUE(waitUntil([&] { return second == 1; }));

    bool woke = false;
    {
        QCoro::Task<void> once = waitOnce(&beacon, woke);
        emit beacon.ping();
        emit beacon.ping();
        emit beacon.ping();
        ASSERT_TRUE(waitUntil([&] { return woke; }));
    }
    QCoreApplication::processEvents();
    emit beacon.ping();
    QCoreApplication::processEvents();
    EXPECT_TRUE(woke);
}

TEST(SignalWait, AWaitWithATimeoutEndsOnTheEmissionOrWhenItRunsOut)
{
    struct Case
    {
        std::chrono::milliseconds timeout;
        bool emits;
    };
    for (const Case& c : {Case{std::chrono::minutes(10), true}, Case{std::chrono::milliseconds(30), false}}) {
        Beacon beacon;
        bool woke = false;
        QCoro::Task<void> wait = [](Beacon* beacon, std::chrono::milliseconds timeout,
                                    bool& woke) -> QCoro::Task<void> {
            co_await signalEmitted(beacon, &Beacon::ping, timeout);
            woke = true;
        }(&beacon, c.timeout, woke);
        if (c.emits)
            emit beacon.ping();
        EXPECT_TRUE(waitUntil([&] { return woke; })) << c.timeout.count();
        // A late emission after the wait ran out reaches nothing.
        emit beacon.ping();
        QCoreApplication::processEvents();
    }
}

#include "signal_wait_test.moc"
