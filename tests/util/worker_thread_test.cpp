#include "support/async.h"
#include "util/worker_thread.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

TEST(OnWorkerThread, RunsElsewhereWhileTheEventLoopTurnsAndGivesBackTheResult)
{
    // The work waits for a flag that only a timer of the event loop sets: it returns true only
    // when the loop kept running while the work ran.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(20, [flag] { flag->store(true); });
    const Qt::HANDLE caller = QThread::currentThreadId();
    struct Outcome
    {
        bool sawTheLoop = false;
        bool elsewhere = false;
        std::unique_ptr<int> moveOnly;
    };
    Outcome outcome = runTask(onWorkerThread([flag, caller] {
        Outcome out;
        out.elsewhere = QThread::currentThreadId() != caller;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!flag->load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        out.sawTheLoop = flag->load();
        out.moveOnly = std::make_unique<int>(42);
        return out;
    }));
    EXPECT_TRUE(outcome.elsewhere);
    EXPECT_TRUE(outcome.sawTheLoop);
    ASSERT_TRUE(outcome.moveOnly);
    EXPECT_EQ(*outcome.moveOnly, 42);
}
