#include "controller/provider/job_status_provider.h"

#include "controller/api.h"
#include "controller/core_stat_job_manager.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "util/dprint.h"
#include "util/service_slot.h"

#include <QCoroTimer>
#include <chrono>

JobStatusNotifier::JobStatusNotifier(JobStatusSource source)
    : m_statusSource(source ? std::move(source) : JobStatusSource(&API::fetchJobStatus))
{}

QCoro::Task<void> JobStatusNotifier::addJobStatusFetch(const ViewRef* ref, int jobId, QStringList paths,
                                                       QString dstRemote, JobGroupType jobGroupType,
                                                       QString srcRemote, Options options)
{
    const QString key = jobGroupKey(jobId);
    co_await addJobGroupInfo(options.dstPath, dstRemote, key, jobGroupType, options.srcPath, srcRemote,
                             QDateTime::currentDateTime(), options.jobGroupVisible);
    {
        auto guard = co_await m_jobLock.lock();
        auto existing = m_paths.find(jobId);
        if (existing != m_paths.end()) {
            for (const QString& path : paths)
                if (!existing->contains(path))
                    existing->append(path);
        } else {
            QStringList own;
            for (const QString& path : paths)
                if (!own.contains(path))
                    own.append(path);
            // A folder belongs to the job registered last.
            for (auto it = m_paths.begin(); it != m_paths.end(); ++it)
                for (const QString& path : own)
                    it->removeAll(path);
            m_paths.insert(jobId, own);
            if (options.onJobFinished)
                m_callbacks.insert(jobId, options.onJobFinished);
        }
    }
    if (jobId == 0) {
        // The engine did the work while answering: there is nothing to poll, so the job ends
        // and publishes its folders now.
        co_await finishJob(jobId, false);
        co_return;
    }
    if (ref)
        jobStatsByJobIdProvider().addActiveJobId(jobId);
    co_await coreStatJobManager().addCoreStatJob(jobId, paths);
    {
        auto guard = co_await m_jobLock.lock();
        m_queue.push_back(jobId);
    }
    co_await startFetchJobStatus();
}

QCoro::Task<void> JobStatusNotifier::startFetchJobStatus()
{
    auto guard = co_await m_timerLock.lock();
    if (m_timer)
        co_return;
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &JobStatusNotifier::processJobQueue);
    m_timer->start();
}

QCoro::Task<void> JobStatusNotifier::stopFetchJobStatus()
{
    auto guard = co_await m_timerLock.lock();
    if (!m_timer)
        co_return;
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
}

QCoro::Task<void> JobStatusNotifier::removeJobStatusFetch(int jobId)
{
    {
        auto guard = co_await m_jobLock.lock();
        m_paths.remove(jobId);
        m_callbacks.remove(jobId);
    }
    co_await coreStatJobManager().removeJob(jobId);
}

QCoro::Task<bool> JobStatusNotifier::cancelJob(int jobId)
{
    co_return co_await API::cancelJob(jobId);
}

void JobStatusNotifier::removePath(const QString& path)
{
    QList<JobStatusItem> next;
    for (const JobStatusItem& item : state())
        if (item.path != path)
            next.append(item);
    if (next.size() != state().size())
        setState(std::move(next));
}

void JobStatusNotifier::removePathAfterDelay(const QString& path)
{
    QTimer::singleShot(100, this, [this, path] { removePath(path); });
}

void JobStatusNotifier::dispose()
{
    m_disposed = true;
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void JobStatusNotifier::processJobQueue()
{
    while (!m_disposed && m_runningMonitors < kMaxConcurrentJobs && !m_queue.empty()) {
        const int jobId = m_queue.front();
        m_queue.pop_front();
        ++m_runningMonitors;
        fetchSingleJobStatus(jobId); // runs on by itself
    }
}

QCoro::Task<void> JobStatusNotifier::fetchSingleJobStatus(int jobId)
{
    int errorCount = 0;
    bool endJob = false; // the monitor gives up: the job ends as failed
    try {
        while (!m_disposed && m_paths.contains(jobId)) {
            QString failure;
            try {
                const API::JobStatusReply reply = co_await m_statusSource(jobId);
                if (m_disposed)
                    break;
                if (reply.jobNotFound) {
                    // The engine was restarted or another one selected: nothing will finish
                    // this job, so it ends here rather than hold a slot for ever.
                    appLogDebug(QStringLiteral("Job ") + QString::number(jobId) +
                                QStringLiteral(" is not known to the engine; ending it"));
                    co_await finishJob(jobId, true);
                    break;
                }
                if (reply.status.isFinished()) {
                    co_await finishJob(jobId, false, reply.status.error.value_or(QString()));
                    break;
                }
                jobStatsByJobIdProvider().fetchJobStatusById(jobId);
                coreTransferredJobProvider().fetchTransferredByJob(jobId);
                co_await QCoro::sleepFor(std::chrono::milliseconds(kPollMs));
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            if (!failure.isNull()) {
                ++errorCount;
                appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                                .arg(QString::number(jobId), failure, QString::number(errorCount)));
                if (errorCount >= kMaxErrors) {
                    endJob = true;
                    break;
                }
            }
        }
    } catch (...) {
        appLogDebug(QStringLiteral("Critical error while monitoring job ") + QString::number(jobId) +
                    QStringLiteral(": unknown error"));
        endJob = true;
    }
    if (endJob && !m_disposed) {
        // A stopped monitor would leave the job registered with its live row for ever.
        QString failure;
        try {
            co_await finishJob(jobId, true);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isNull())
            appLogDebug(QStringLiteral("Error ending job %1: %2").arg(QString::number(jobId), failure));
    }
    if (!m_disposed) {
        --m_runningMonitors;
        processJobQueue();
    }
}

QCoro::Task<void> JobStatusNotifier::finishJob(int jobId, bool failed, QString engineError)
{
    const JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(jobId));
    // A job that failed as a whole counts as one error even when no file was counted, so that
    // nothing shows it as a success.
    if ((failed || !engineError.isEmpty()) && info && info->errors < 1)
        info->errors = 1;
    if (!engineError.isEmpty() && info)
        info->finalError = engineError;
    {
        auto guard = co_await m_jobLock.lock();
        auto callback = m_callbacks.find(jobId);
        if (callback != m_callbacks.end()) {
            // Taken before it runs: a callback that raises is not run a second time.
            const JobFinishedCallback onJobFinished = callback.value();
            m_callbacks.erase(callback);
            co_await onJobFinished(info);
        }
    }
    if (m_disposed)
        co_return;
    {
        auto guard = co_await m_jobLock.lock();
        // Taken, not read: a second monitor of the same job publishes nothing again.
        auto registered = m_paths.find(jobId);
        const QStringList paths = registered != m_paths.end() ? *registered : QStringList();
        if (registered != m_paths.end())
            registered->clear();
        for (const QString& path : paths) {
            QList<JobStatusItem> next = state();
            next.append(JobStatusItem{jobId, path});
            setState(std::move(next));
        }
    }
    co_await removeJobStatusFetch(jobId);
    jobStatsByJobIdProvider().removeFetchJobStatusById(jobId);
    coreTransferredJobProvider().fetchTransferredByJob(jobId);
}

JobStatusNotifier& jobStatusProvider()
{
    return ServiceSlot<JobStatusNotifier>::get();
}
