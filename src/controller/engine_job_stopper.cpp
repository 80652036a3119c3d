#include "controller/engine_job_stopper.h"

#include "controller/api.h"

#include <QCoroTimer>
#include <QElapsedTimer>

QCoro::Task<QList<int>> EngineJobStopper::stopAndWait(QList<int> engineJobIds) const
{
    // A failed stop request is logged by the request frame; the status poll below still
    // tells whether the job ended.
    for (const int id : engineJobIds)
        co_await API::cancelJob(id);

    QElapsedTimer clock;
    clock.start();
    QList<int> pending = engineJobIds;
    while (true) {
        QList<int> stillRunning;
        for (const int id : pending) {
            const API::JobStatusReply reply = co_await API::fetchJobStatus(id);
            if (!reply.jobNotFound && !reply.status.isFinished())
                stillRunning.append(id);
        }
        pending = stillRunning;
        if (pending.isEmpty() || clock.elapsed() >= timeout.count())
            co_return pending;
        co_await QCoro::sleepFor(pollInterval);
    }
}
