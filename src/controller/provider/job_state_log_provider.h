#pragma once

#include "model/job_state_log_item.h"
#include "util/notifier.h"
#include "util/view_ref.h"

#include <QList>

// The job state log: outcomes of engine requests that start or change something, newest
// first, in memory only and without a size limit.
class JobStateLogNotifier : public Notifier<QList<JobStateLogItem>>
{
    Q_OBJECT
public:
    using Notifier::Notifier;
    void addLog(const JobStateLogItem& item);
    void clear();
};

JobStateLogNotifier& jobStateLogProvider();

// Adds one line through the view reference; does nothing when it is null.
void addJobStateLog(const ViewRef* ref, const QString& eventType, const QString& jobType,
                    OperationStatus status, const QString& details);
// The line of an engine job at its end, which is the outcome of the request that started it: a
// success, or, when `failure` holds the engine's text, a failure with that text.
void addJobEndLog(const ViewRef* ref, int jobId, const QString& jobType, const QString& failure);
