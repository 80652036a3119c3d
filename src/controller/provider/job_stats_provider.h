#pragma once

#include "model/stats_item.h"
#include "util/async_lock.h"
#include "util/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

// One row of live statistics: the latest "core/stats" reply of a running job.
struct JobStatsItemJobId
{
    int jobId = 0;
    StatsItem stats;
    bool expanded = true; // the jobs pane shows the row's files
    bool operator==(const JobStatsItemJobId&) const = default;
};

// The live statistics of the running jobs, in the order they first appeared. A list that is
// not empty means that jobs run.
class JobStatsByJobIdNotifier : public Notifier<QList<JobStatsItemJobId>>
{
    Q_OBJECT
public:
    using Notifier::Notifier;

    // Only active jobs get rows.
    void addActiveJobId(int jobId) { m_activeJobIds.insert(jobId); }
    bool isActive(int jobId) const { return m_activeJobIds.contains(jobId); }
    // Refreshes the job's row from the engine and copies its totals into the job's record.
    QCoro::Task<void> fetchJobStatusById(int jobId);
    QCoro::Task<void> removeFetchJobStatusById(int jobId);
    void toggleExpand(int jobId);
    std::optional<JobStatsItemJobId> rowOf(int jobId) const;

private:
    QSet<int> m_activeJobIds;
    AsyncLock m_lock;
};

JobStatsByJobIdNotifier& jobStatsByJobIdProvider();
