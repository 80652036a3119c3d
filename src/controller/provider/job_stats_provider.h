#pragma once

#include "controller/job_group_info.h"
#include "model/engine_identity.h"
#include "model/stats_item.h"
#include "util/async_lock.h"
#include "util/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

// One row of live statistics: the latest "core/stats" reply of a running job.
// A row belongs to one job of one engine: a restarted engine numbers its jobs from 1 again.
struct JobStatsItemJobId
{
    int jobId = 0;
    StatsItem stats;
    bool expanded = true;       // the jobs pane shows the row's files
    EngineIdentity engine = {}; // the engine the job runs on
    JobGroupInfoPtr info = {};  // the job's own record
    bool operator==(const JobStatsItemJobId&) const = default;
};

// The live statistics of the running jobs, in the order they first appeared. A list that is
// not empty means that jobs run.
class JobStatsByJobIdNotifier : public Notifier<QList<JobStatsItemJobId>>
{
    Q_OBJECT
public:
    using Notifier::Notifier;

    // Only active jobs get rows. A job is named by its id and its engine; `info` is its record
    // (null: the one registered under its key).
    void addActiveJobId(int jobId, EngineIdentity engine = {}, JobGroupInfoPtr info = {});
    bool isActive(int jobId) const;
    // Refreshes the job's row from the engine and copies its totals into the job's record. A
    // job of an engine that is no longer the selected one keeps its last figures.
    QCoro::Task<void> fetchJobStatusById(int jobId, EngineIdentity engine = {});
    QCoro::Task<void> removeFetchJobStatusById(int jobId, EngineIdentity engine = {});
    // Without an engine: every row of the id.
    void toggleExpand(int jobId, std::optional<EngineIdentity> engine = std::nullopt);
    // The first row of the id (of that engine, when given).
    std::optional<JobStatsItemJobId> rowOf(int jobId,
                                           std::optional<EngineIdentity> engine = std::nullopt) const;

private:
    struct Active
    {
        int jobId = 0;
        EngineIdentity engine;
        JobGroupInfoPtr info;
    };
    const Active* active(int jobId, const EngineIdentity& engine) const;
    QList<Active> m_active;
    AsyncLock m_lock;
};

JobStatsByJobIdNotifier& jobStatsByJobIdProvider();
