#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

// Lowers the calling thread's scheduling priority below the event loop's: when every core is
// taken, work beside the event loop slows down rather than the window. Never called on the
// event loop's thread.
void lowerThisThreadsPriority();

// Runs `work` on a short-lived thread of its own and resumes the caller on its event loop with
// what it returned; the event loop runs on meanwhile. `work` must share nothing with the event
// loop's objects: it gets copies, or data no one changes until it is done.
// `onWorkerThread` is for work the user waits for (a listing read into items, the rows of a
// comparison): it keeps the event loop's priority, since at a lower one a busy machine's other
// programs would take nearly all of its time. `onBackgroundThread` is for work no one waits for
// (the scheduler's reading of the stored jobs): it gives way to the event loop.
template <typename Work>
auto runOnOwnThread(Work work, bool background) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    // Kept by the thread too, so that it never writes into a caller that is gone.
    struct State
    {
        std::optional<Work> work;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>(State{std::move(work), std::nullopt});
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    std::thread([state, background, promise = std::move(promise)]() mutable {
        if (background)
            lowerThisThreadsPriority();
        state->result.emplace((*state->work)());
        // What the work was given (a copy of a large list, say) is freed here, not on the
        // event loop.
        state->work.reset();
        promise.finish();
    }).detach();
    co_await done;
    co_return std::move(*state->result);
}

template <typename Work> auto onWorkerThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    return runOnOwnThread(std::move(work), false);
}

template <typename Work> auto onBackgroundThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    return runOnOwnThread(std::move(work), true);
}

// Lets a large value (a list of many records) be freed on a short-lived thread of its own, so
// that the event loop does not spend the time. Its parts may be shared with what the event loop
// keeps (implicitly shared texts): their counts are atomic. The thread keeps the event loop's
// priority: each free takes a lock of the heap that the event loop's own allocations take too,
// and at a lower priority a busy machine would hold the thread off with the lock while the
// event loop waits for it.
// A container of fewer than `kFreeAsideFrom` elements is freed at once.
inline constexpr qsizetype kFreeAsideFrom = 1000;

template <typename T> void freeOnWorkerThread(T value)
{
    if constexpr (requires { value.size(); }) {
        if (qsizetype(value.size()) < kFreeAsideFrom)
            return;
    }
    std::thread([value = std::move(value)]() mutable { T gone = std::move(value); }).detach();
}

// How many threads share `work` when each should take at least `perThread` of it: one at least,
// and no more than `most` or the machine's cores.
inline int threadsFor(qsizetype work, qsizetype perThread, int most)
{
    return static_cast<int>(
        std::clamp<qsizetype>(work / perThread, 1, std::min(most, QThread::idealThreadCount())));
}

// Runs `part(0)` to `part(parts - 1)` at once, each on a thread of its own, the first on the
// calling thread, and returns when all have ended. Meant for work the user waits for: no part's
// priority is lowered.
template <typename Part> void runPartsAtOnce(size_t parts, const Part& part)
{
    std::vector<std::thread> workers;
    for (size_t index = 1; index < parts; ++index)
        workers.emplace_back([&part, index] { part(index); });
    if (parts > 0)
        part(size_t{0});
    for (std::thread& worker : workers)
        worker.join();
}
