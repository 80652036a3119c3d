#include "db/database_provider.h"
#include "support/async.h"
#include "support/temp_database.h"
#include "util/worker_thread.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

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

#ifndef Q_OS_WIN
// The work of the worker threads and of the store's thread gives way to the event loop when the
// cores are all taken: each runs at a lower priority than the thread that started it, which
// keeps its own.
TEST(OnWorkerThread, WorkBesideTheEventLoopRunsAtALowerPriorityThanTheEventLoop)
{
    const auto priority = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    };
    const int loop = priority();
    const int worker = runTask(onWorkerThread(priority));
    EXPECT_GT(worker, loop);
    std::atomic<int> part{-100};
    runPartsAtOnce(2, [&](size_t index) {
        if (index == 1)
            part = priority();
    });
    EXPECT_GT(part.load(), loop);
    EXPECT_EQ(priority(), loop);
    const TempDatabase store;
    Database* db = runTask(database());
    EXPECT_GT(runTask(db->run<int>([&](SqlConnection&) { return priority(); })), loop);
}

// Work the window waits on runs at the event loop's priority, and so do the parts it runs at
// once; parts started from the event loop itself stay lowered.
TEST(OnWorkerThread, WorkTheWindowWaitsOnKeepsTheEventLoopsPriority)
{
    const auto priority = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    };
    const int loop = priority();
    const auto withParts = [&] {
        std::atomic<int> part{-100};
        runPartsAtOnce(2, [&](size_t index) {
            if (index == 1)
                part = priority();
        });
        return std::pair(priority(), part.load());
    };
    EXPECT_EQ(runTask(onWorkerThread(withParts, WorkerPriority::waitedOn)), std::pair(loop, loop));
    const auto [lowered, loweredPart] = runTask(onWorkerThread(withParts));
    EXPECT_GT(lowered, loop);
    EXPECT_EQ(loweredPart, lowered);
    EXPECT_GT(withParts().second, loop);
}
#endif
