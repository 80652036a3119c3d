/*
 * Builds log lines and puts each at the front of the notifier's list. A line from addJobEndLog
 * goes through addJobStateLog, which stamps it with the current time and reaches the notifier
 * through the view reference.
 */
#include "controller/provider/job_state_log_provider.h"

void JobStateLogNotifier::addLog(const JobStateLogItem& item)
{
    QList<JobStateLogItem> next;
    next.reserve(state().size() + 1);
    next.append(item);
    next.append(state());
    setState(std::move(next));
}

void JobStateLogNotifier::clear() { setState({}); }

JobStateLogNotifier& jobStateLogProvider()
{
    static JobStateLogNotifier* instance = new JobStateLogNotifier;
    return *instance;
}

JobStateLogNotifier& ViewRef::jobStateLog() const { return jobStateLogProvider(); }

const ViewRef* ViewRef::global()
{
    // The pointer refers to a static object and is never null, so a line logged through it is not
    // dropped by the null check in addJobStateLog.
    static const ViewRef instance;
    return &instance;
}

void addJobStateLog(const ViewRef* ref, const QString& eventType, const QString& jobType,
                    OperationStatus status, const QString& details)
{
    if (!ref)
        return;
    ref->jobStateLog().addLog({QDateTime::currentDateTime(), eventType, jobType, status, details});
}

void addJobEndLog(const ViewRef* ref, int jobId, const QString& jobType, const QString& failure)
{
    if (failure.isEmpty())
        addJobStateLog(ref, QStringLiteral("INFO"), jobType, OperationStatus::success,
                       QStringLiteral("{\"jobid\":%1}").arg(jobId));
    else
        addJobStateLog(ref, QStringLiteral("ERROR"), jobType, OperationStatus::failed, failure);
}
