#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

// Runs `work` on a short-lived thread of its own and resumes the caller on its event loop with
// what it returned; the event loop runs on meanwhile. `work` must share nothing with the event
// loop's objects: it gets copies, or data no one changes until it is done.
template <typename Work> auto onWorkerThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    // Kept by the thread too, so that it never writes into a caller that is gone.
    struct State
    {
        Work work;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>(State{std::move(work), std::nullopt});
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    std::thread([state, promise = std::move(promise)]() mutable {
        state->result.emplace(state->work());
        promise.finish();
    }).detach();
    co_await done;
    co_return std::move(*state->result);
}
