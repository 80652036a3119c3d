#pragma once

#include "controller/api.h"
#include "controller/job_group_info.h"
#include "controller/job_status_watch.h"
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
#include <map>

// A folder that a finished job changed, for the views that show it to reload.
struct JobStatusItem
{
    int jobId = 0;
    QString path; // as the job's starter registered it: "remote:folder"
    bool operator==(const JobStatusItem&) const = default;
};

using JobFinishedCallback = std::function<QCoro::Task<void>(JobGroupInfoPtr)>;

// The named arguments of a registration.
struct JobStatusFetchOptions
{
    QString srcPath;
    QString dstPath;
    bool jobGroupVisible = true;       // whether the jobs pane lists the job
    JobFinishedCallback onJobFinished; // run once, when the job has finished
    // Where the job writes, as the engine names it ("remote:folder", or a local path): the
    // folder that the names of its files are relative to, or, with `writesOneFile`, the one
    // file it writes. Empty: the destination folder of the record.
    QString writesTo = {};
    bool writesOneFile = false;
};

// The job tracker: watches every registered engine job until the engine reports it finished,
// at most four at a time, each polled once a second; then runs the job's finish callback,
// publishes the folders it changed and forgets it. A job whose engine is gone or broken ends
// the same way, with an error (see JobStatusWatch). The state is the list of published
// folders.
//
// A job given up because its engine fell silent may still run there: its engine is asked again
// until it answers, and the job is then followed again (its row back, cancellable) or, when it
// has finished meanwhile, ended once more with its real result (the callback runs again with
// it, the folders are published again).
//
// A registration belongs to the engine the job was started on: a job of a later engine that
// got the same id is a registration of its own, with its own callback and record.
class JobStatusNotifier : public Notifier<QList<JobStatusItem>>
{
    Q_OBJECT
public:
    static constexpr int kMaxConcurrentJobs = 4;
    static constexpr int kPollMs = 1000;
    // How often the jobs waiting for a monitor are asked whether they have ended: at most half
    // the time our engine keeps a finished call while followed, so that a job that ends while it waits still
    // gets its real end.
    static constexpr int kQueuedPeekMs = 15000;

    using Options = JobStatusFetchOptions;

    // `source` gives the state of a job and `pid` the engine's process id; empty: the
    // selected engine. `clock` measures an engine's silence (null: the system's).
    explicit JobStatusNotifier(JobStatusSource source = {}, EnginePidSource pid = {},
                               const Clock* clock = nullptr);

    // Registers and queues a job; without a view reference it gets no live statistics row.
    QCoro::Task<void> addJobStatusFetch(const ViewRef* ref, int jobId, QStringList paths, QString dstRemote,
                                        JobGroupType jobGroupType, QString srcRemote, Options options = {});
    QCoro::Task<void> startFetchJobStatus();
    QCoro::Task<void> stopFetchJobStatus();
    // Forgets every registration of this job id.
    QCoro::Task<void> removeJobStatusFetch(int jobId);
    // Asks the engine to stop the job; the job leaves the lists when its monitor sees it end.
    QCoro::Task<bool> cancelJob(int jobId);
    // Drops every published item of this folder.
    void removePath(const QString& path);
    void removePathAfterDelay(const QString& path);
    // Stops the poll timer and every monitor; the tracker watches nothing after it.
    void dispose();

    int runningMonitors() const { return m_runningMonitors; }
    // The job ids waiting for a monitor, in order.
    QList<int> queuedJobIds() const;
    bool isRegistered(int jobId) const { return latest(jobId) != nullptr; }
    // The paths of the job's latest registration.
    QStringList pathsOf(int jobId) const;
    bool hasCallback(int jobId) const;
    bool timerActive() const { return m_timer && m_timer->isActive(); }
    bool idle() const { return m_runningMonitors == 0 && m_queue.empty(); }
    void setQueuedPeekInterval(int ms) { m_queuedPeekMs = ms; }

private:
    struct Registration
    {
        int jobId = 0;
        EngineIdentity engine;
        QStringList paths; // insertion order kept, no duplicates
        JobFinishedCallback callback;
        JobGroupInfoPtr info;         // the record made for this registration
        const ViewRef* ref = nullptr; // for the job state log; null: no line
        QString writesTo;
        bool writesOneFile = false;
    };
    enum class Ending { finished, failed, engineStopped };

    const Registration* latest(int jobId) const;
    bool otherRegistrationOf(int jobId, quint64 serial) const;
    void processJobQueue();
    // The poll timer's beat: starts monitors while there is room, and now and then asks the
    // waiting jobs whether they have ended.
    void onPollTick();
    // Gives a waiting job that has ended its monitor at once, beside the four that poll.
    QCoro::Task<void> peekQueuedJobs();
    QCoro::Task<void> fetchSingleJobStatus(quint64 serial);
    // The finish handling: the callback, the published folders, forgetting the job. A job that
    // did not end well is marked with an error first, so that everything reading its record
    // sees one.
    // `status` is the job's final status when it finished on its engine.
    QCoro::Task<void> finishJob(quint64 serial, Ending ending, QString error, JobStatus status = {});
    // A job whose engine stopped or fell silent: a failed Completed entry with the files that
    // were in flight at the last poll, and a line in the job state log.
    void reportLostJob(const Registration& registration, const QString& error);
    // Asks the engine of a job given up for its silence until it answers; `watch` is the one
    // that gave up.
    QCoro::Task<void> followLostJob(Registration lost, JobStatusWatch watch);
    // The engine answered for a job given up for its silence: follows it again, or ends it
    // with its real result.
    QCoro::Task<void> resumeLostJob(Registration lost, JobStatusWatch::Poll poll);
    // Where a file of the job lands, as the engine names it.
    static QString destinationOf(const Registration& registration, const QString& name);

    int m_runningMonitors = 0;
    std::map<quint64, Registration> m_registrations; // by serial, oldest first
    quint64 m_nextSerial = 1;
    std::deque<quint64> m_queue;
    QList<std::pair<int, EngineIdentity>> m_lost; // jobs given up for silence, asked again
    QTimer* m_timer = nullptr;
    int m_queuedPeekMs = kQueuedPeekMs;
    int m_msSincePeek = 0;
    bool m_peeking = false;
    AsyncLock m_timerLock;
    AsyncLock m_jobLock;
    bool m_disposed = false;
    JobStatusSource m_statusSource;
    EnginePidSource m_pidSource;
    const Clock* m_clock = nullptr;
};

JobStatusNotifier& jobStatusProvider();
