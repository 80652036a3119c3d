#pragma once

#include "controller/api.h"
#include "controller/job_group_info.h"
#include "model/job_state_log_item.h"
#include "util/async_lock.h"
#include "util/notifier.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

// A folder that a finished job changed, for the views that show it to reload.
struct JobStatusItem
{
    int jobId = 0;
    QString path; // as the job's starter registered it: "remote:folder"
    bool operator==(const JobStatusItem&) const = default;
};

using JobFinishedCallback = std::function<QCoro::Task<void>(JobGroupInfoPtr)>;

// Where the tracker reads a job's state: the engine's "job/status" by default.
using JobStatusSource = std::function<QCoro::Task<API::JobStatusReply>(int jobId)>;

// The named arguments of a registration.
struct JobStatusFetchOptions
{
    QString srcPath;
    QString dstPath;
    bool jobGroupVisible = true;       // whether the jobs pane lists the job
    JobFinishedCallback onJobFinished; // run once, when the job has finished
};

// The job tracker: watches every registered engine job until the engine reports it finished,
// at most four at a time, each polled once a second; then runs the job's finish callback,
// publishes the folders it changed and forgets it. The state is the list of published
// folders.
class JobStatusNotifier : public Notifier<QList<JobStatusItem>>
{
    Q_OBJECT
public:
    static constexpr int kMaxConcurrentJobs = 4;
    static constexpr int kPollMs = 1000;
    static constexpr int kMaxErrors = 3;

    using Options = JobStatusFetchOptions;

    // `source` gives the state of a job; empty: the engine.
    explicit JobStatusNotifier(JobStatusSource source = {});

    // Registers and queues a job; without a view reference it gets no live statistics row.
    QCoro::Task<void> addJobStatusFetch(const ViewRef* ref, int jobId, QStringList paths, QString dstRemote,
                                        JobGroupType jobGroupType, QString srcRemote, Options options = {});
    QCoro::Task<void> startFetchJobStatus();
    QCoro::Task<void> stopFetchJobStatus();
    QCoro::Task<void> removeJobStatusFetch(int jobId);
    // Asks the engine to stop the job; the job leaves the lists when its monitor sees it end.
    QCoro::Task<bool> cancelJob(int jobId);
    // Drops every published item of this folder.
    void removePath(const QString& path);
    void removePathAfterDelay(const QString& path);
    // Stops the poll timer and every monitor; the tracker watches nothing after it.
    void dispose();

    int runningMonitors() const { return m_runningMonitors; }
    QList<int> queuedJobIds() const { return QList<int>(m_queue.begin(), m_queue.end()); }
    bool isRegistered(int jobId) const { return m_paths.contains(jobId); }
    QStringList pathsOf(int jobId) const { return m_paths.value(jobId); }
    bool timerActive() const { return m_timer && m_timer->isActive(); }
    bool idle() const { return m_runningMonitors == 0 && m_queue.empty(); }

private:
    void processJobQueue();
    QCoro::Task<void> fetchSingleJobStatus(int jobId);
    // The finish handling: the callback, the published folders, forgetting the job. A job
    // ended by the tracker itself (`failed`), or one that the engine reports ended with an
    // error (`engineError`), is marked with an error first.
    QCoro::Task<void> finishJob(int jobId, bool failed, QString engineError = {});

    int m_runningMonitors = 0;
    QHash<int, QStringList> m_paths; // insertion order kept, no duplicates
    QHash<int, JobFinishedCallback> m_callbacks;
    std::deque<int> m_queue;
    QTimer* m_timer = nullptr;
    AsyncLock m_timerLock;
    AsyncLock m_jobLock;
    bool m_disposed = false;
    JobStatusSource m_statusSource;
};

JobStatusNotifier& jobStatusProvider();
