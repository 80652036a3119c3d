/*
 * Sends stop requests for a set of jobs and polls those still going until they end or time runs
 * out. Both public methods finish in waitForEnd, which alone decides the returned ids. Requests go
 * out one after another, each awaited before the next, so a long list of jobs takes longer to get
 * through.
 */
#include "controller/engine_job_stopper.h"

#include "controller/api.h"
#include "controller/provider/job_status_provider.h"

#include "model/json_read.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <algorithm>

namespace {

// The ids of every job the selected engine knows ("job/list"), finished or not; empty when it
// cannot be read.
QCoro::Task<QList<int>> fetchJobIds(int timeoutMs)
{
    ApiCall call;
    call.endpoint = QStringLiteral("job/list");
    call.operation = QStringLiteral("fetchJobIds");
    call.failText = QStringLiteral("Failed to list jobs");
    call.timeoutMs = timeoutMs;
    const HttpResult result = co_await API::send(call);
    QList<int> ids;
    if (!result.answered() || result.status != 200)
        co_return ids;
    const std::optional<QJsonObject> json = API::readReply(result.body, result.contentType, nullptr);
    if (!json)
        co_return ids;
    for (const QJsonValue& id : json->value(QStringLiteral("jobids")).toArray())
        if (const std::optional<qint64> value = jsonread::integer(id))
            ids.append(static_cast<int>(*value));
    co_return ids;
}

} // namespace

QCoro::Task<QList<int>> EngineJobStopper::stopAndWait(QList<int> engineJobIds) const
{
    // A failed stop request is logged by the request frame; the status poll below still
    // tells whether the job ended.
    for (const int id : engineJobIds)
        co_await API::cancelJob(id);
    co_return co_await waitForEnd(engineJobIds);
}

QCoro::Task<QList<int>> EngineJobStopper::stopAllRunning() const
{
    // Each listing and status request here waits no longer than the stopper's own timeout: with a
    // timeout of 2000 ms, one slow reply cannot hold the call for a longer usual status timeout.
    const int requestTimeout = static_cast<int>(std::min<qint64>(timeout.count(), API::kJobStatusTimeoutMs));
    QList<int> running;
    for (const int id : co_await fetchJobIds(requestTimeout)) {
        const API::JobStatusReply reply = co_await API::fetchJobStatus(id, requestTimeout);
        if (!reply.failed && !reply.status.isFinished())
            running.append(id);
    }
    // Goes through the job status provider, where stopAndWait calls the API directly.
    for (const int id : running)
        co_await jobStatusProvider().cancelJob(id);
    co_return co_await waitForEnd(running);
}

QCoro::Task<QList<int>> EngineJobStopper::waitForEnd(QList<int> engineJobIds) const
{
    QElapsedTimer clock;
    clock.start();
    QList<int> pending = engineJobIds;
    // The clock is read only after a whole round, so each job is polled at least once even with a
    // timeout of zero. With the defaults, a round ending at 14900 ms is followed by a 250 ms sleep
    // and one more full round.
    while (!pending.isEmpty()) {
        QList<int> stillRunning;
        for (const int id : pending) {
            const API::JobStatusReply reply = co_await API::fetchJobStatus(id);
            if (!reply.jobNotFound && !reply.status.isFinished())
                stillRunning.append(id);
        }
        pending = stillRunning;
        if (pending.isEmpty() || clock.elapsed() >= timeout.count())
            break;
        co_await QCoro::sleepFor(pollInterval);
    }
    co_return pending;
}
