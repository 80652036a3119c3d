#include "db/database_provider.h"
#include "support/async.h"
#include "support/temp_database.h"
#include "util/worker_thread.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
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
// Work the user waits for keeps the event loop's priority, its parts too, so that a busy
// machine's other programs do not take its time; so do the store's thread and the freeing of
// large values, which take the heap's locks as often as the event loop does. Only work no one
// waits for gives way to the event loop when the cores are all taken. The event loop keeps its
// own.
TEST(OnWorkerThread, WorkTheUserWaitsForKeepsTheEventLoopsPriorityAndBackgroundWorkGivesWay)
{
    const auto priority = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    };
    const int loop = priority();
    EXPECT_EQ(runTask(onWorkerThread(priority)), loop);
    EXPECT_GT(runTask(onBackgroundThread(priority)), loop);
    const auto partPriority = [&] {
        std::atomic<int> part{-100};
        runPartsAtOnce(2, [&](size_t index) {
            if (index == 1)
                part = priority();
        });
        return part.load();
    };
    EXPECT_EQ(runTask(onWorkerThread(partPriority)), loop);
    EXPECT_EQ(priority(), loop);
    const TempDatabase store;
    Database* db = runTask(database());
    EXPECT_EQ(runTask(db->run<int>([&](SqlConnection&) { return priority(); })), loop);
    // The priority of the thread that frees a value, as its destructor there sees it.
    struct Freed
    {
        std::shared_ptr<std::promise<int>> seen;
        std::function<int()> priority;
        Freed(std::shared_ptr<std::promise<int>> s, std::function<int()> p)
            : seen(std::move(s)), priority(std::move(p))
        {}
        Freed(Freed&& other) noexcept = default;
        ~Freed()
        {
            if (seen)
                seen->set_value(priority());
        }
    };
    auto seen = std::make_shared<std::promise<int>>();
    std::future<int> freedAt = seen->get_future();
    freeOnWorkerThread(Freed(std::move(seen), priority));
    ASSERT_EQ(freedAt.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(freedAt.get(), loop);
}
#endif
