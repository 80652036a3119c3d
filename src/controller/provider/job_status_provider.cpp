#include "controller/provider/job_status_provider.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/core_stat_job_manager.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "util/ansi_parser.h"
#include "util/dprint.h"
#include "util/engine_capabilities.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"

#include <QCoroTimer>
#include <algorithm>
#include <chrono>

JobStatusNotifier::JobStatusNotifier(JobStatusSource source, EnginePidSource pid, const Clock* clock)
    : m_statusSource(std::move(source)), m_pidSource(std::move(pid)), m_clock(clock)
{}

QCoro::Task<void> JobStatusNotifier::addJobStatusFetch(const ViewRef* ref, int jobId, QStringList paths,
                                                       QString dstRemote, JobGroupType jobGroupType,
                                                       QString srcRemote, Options options)
{
    // Asked first: the job was started on the engine that answers now.
    const EngineIdentity engine = co_await JobStatusWatch::currentEngine(m_pidSource);
    const QString key = jobGroupKey(jobId);
    co_await addJobGroupInfo(options.dstPath, dstRemote, key, jobGroupType, options.srcPath, srcRemote,
                             QDateTime::currentDateTime(), options.jobGroupVisible);
    const JobGroupInfoPtr info = getJobGroupInfo(key);
    quint64 serial = 0;
    {
        auto guard = co_await m_jobLock.lock();
        for (auto& [existingSerial, existing] : m_registrations) {
            // The same job registered again: one registration with both path sets.
            if (existing.jobId == jobId && existing.engine == engine) {
                for (const QString& path : paths)
                    if (!existing.paths.contains(path))
                        existing.paths.append(path);
                existing.info = info;
                if (!existing.ref)
                    existing.ref = ref;
                serial = existingSerial;
            }
        }
        if (!serial) {
            Registration registration{
                jobId, engine, {}, options.onJobFinished, info, ref, options.writesTo, options.writesOneFile};
            // Every job publishes its own folders when it ends, whatever other jobs write there:
            // jobs into one folder end in any order, and each end brings files of its own.
            for (const QString& path : paths)
                if (!registration.paths.contains(path))
                    registration.paths.append(path);
            serial = m_nextSerial++;
            m_registrations.emplace(serial, std::move(registration));
        }
    }
    if (jobId == 0) {
        // The engine did the work while answering: there is nothing to poll, so the job ends
        // and publishes its folders now.
        co_await finishJob(serial, Ending::finished, QString());
        co_return;
    }
    if (ref)
        jobStatsByJobIdProvider().addActiveJobId(jobId, engine, info);
    co_await coreStatJobManager().addCoreStatJob(jobId, paths);
    {
        auto guard = co_await m_jobLock.lock();
        m_queue.push_back(serial);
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
    connect(m_timer, &QTimer::timeout, this, &JobStatusNotifier::onPollTick);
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
        std::erase_if(m_registrations, [jobId](const auto& entry) { return entry.second.jobId == jobId; });
    }
    co_await coreStatJobManager().removeJob(jobId);
}

QCoro::Task<bool> JobStatusNotifier::cancelJob(int jobId)
{
    // How the job then ends is the user's stop, which nothing runs again.
    if (const Registration* registration = latest(jobId); registration && registration->info)
        registration->info->cancelRequested = true;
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

QList<int> JobStatusNotifier::queuedJobIds() const
{
    QList<int> ids;
    for (quint64 serial : m_queue) {
        auto registration = m_registrations.find(serial);
        if (registration != m_registrations.end())
            ids.append(registration->second.jobId);
    }
    return ids;
}

const JobStatusNotifier::Registration* JobStatusNotifier::latest(int jobId) const
{
    for (auto it = m_registrations.rbegin(); it != m_registrations.rend(); ++it)
        if (it->second.jobId == jobId)
            return &it->second;
    return nullptr;
}

QStringList JobStatusNotifier::pathsOf(int jobId) const
{
    const Registration* registration = latest(jobId);
    return registration ? registration->paths : QStringList();
}

bool JobStatusNotifier::hasCallback(int jobId) const
{
    for (const auto& [serial, registration] : m_registrations)
        if (registration.jobId == jobId && registration.callback)
            return true;
    return false;
}

bool JobStatusNotifier::otherRegistrationOf(int jobId, quint64 serial) const
{
    for (const auto& [otherSerial, registration] : m_registrations)
        if (otherSerial != serial && registration.jobId == jobId)
            return true;
    return false;
}

void JobStatusNotifier::processJobQueue()
{
    while (!m_disposed && m_runningMonitors < kMaxConcurrentJobs && !m_queue.empty()) {
        const quint64 serial = m_queue.front();
        m_queue.pop_front();
        ++m_runningMonitors;
        fetchSingleJobStatus(serial); // runs on by itself
    }
}

void JobStatusNotifier::onPollTick()
{
    processJobQueue();
    if (m_queue.empty()) {
        m_msSincePeek = 0;
        return;
    }
    m_msSincePeek += kPollMs;
    if (m_msSincePeek < m_queuedPeekMs || m_peeking)
        return;
    m_msSincePeek = 0;
    peekQueuedJobs(); // runs on by itself
}

QCoro::Task<void> JobStatusNotifier::peekQueuedJobs()
{
    m_peeking = true;
    const std::deque<quint64> waiting = m_queue;
    for (quint64 serial : waiting) {
        if (m_disposed)
            break;
        auto registered = m_registrations.find(serial);
        if (registered == m_registrations.end())
            continue;
        JobStatusWatch watch(registered->second.jobId, registered->second.engine, m_statusSource, m_pidSource,
                             m_clock);
        const JobStatusWatch::Poll poll = co_await watch.poll();
        if (m_disposed)
            break;
        if (poll.outcome != JobStatusWatch::Outcome::finished)
            continue;
        auto queued = std::find(m_queue.begin(), m_queue.end(), serial);
        if (queued == m_queue.end())
            continue; // its monitor started meanwhile
        m_queue.erase(queued);
        ++m_runningMonitors;
        fetchSingleJobStatus(serial); // reads the end once more and finishes the job
    }
    m_peeking = false;
}

QCoro::Task<void> JobStatusNotifier::fetchSingleJobStatus(quint64 serial)
{
    auto registered = m_registrations.find(serial);
    if (registered != m_registrations.end()) {
        const int jobId = registered->second.jobId;
        JobStatusWatch watch(jobId, registered->second.engine, m_statusSource, m_pidSource, m_clock);
        QString critical;
        try {
            while (!m_disposed && m_registrations.contains(serial)) {
                const JobStatusWatch::Poll poll = co_await watch.poll();
                if (m_disposed)
                    break;
                using Outcome = JobStatusWatch::Outcome;
                if (poll.outcome == Outcome::finished) {
                    co_await finishJob(serial, Ending::finished, poll.status.error.value_or(QString()),
                                       poll.status);
                    break;
                }
                if (poll.outcome == Outcome::engineStopped) {
                    appLogDebug(QStringLiteral("Job ") + QString::number(jobId) + QStringLiteral(" ended: ") +
                                poll.error);
                    co_await finishJob(serial, Ending::engineStopped, JobStatusWatch::engineStoppedText());
                    break;
                }
                if (poll.outcome == Outcome::running) {
                    const JobGroupInfoPtr info =
                        m_registrations.contains(serial) ? m_registrations.at(serial).info : nullptr;
                    jobStatsByJobIdProvider().fetchJobStatusById(jobId, watch.engine());
                    coreTransferredJobProvider().fetchTransferredByJob(jobId, watch.engine(), info);
                } else {
                    // The figures keep their last values while the engine cannot be read.
                    appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                                    .arg(QString::number(jobId), poll.error, QString::number(poll.errors)));
                    if (poll.outcome == Outcome::failed) {
                        // Kept as it was registered: the engine may only be slow to answer.
                        std::optional<Registration> lost;
                        if (auto found = m_registrations.find(serial); found != m_registrations.end())
                            lost = found->second;
                        co_await finishJob(serial, Ending::failed, poll.error);
                        if (lost && !m_disposed)
                            followLostJob(std::move(*lost), std::move(watch)); // runs on by itself
                        break;
                    }
                }
                co_await QCoro::sleepFor(std::chrono::milliseconds(kPollMs));
            }
        } catch (const std::exception& error) {
            critical = QString::fromUtf8(error.what());
        } catch (...) {
            critical = QStringLiteral("unknown error");
        }
        if (!critical.isNull()) {
            appLogDebug(QStringLiteral("Critical error while monitoring job ") + QString::number(jobId) +
                        QStringLiteral(": ") + critical);
            // A stopped monitor would leave the job registered with its live row for ever.
            if (!m_disposed)
                co_await finishJob(serial, Ending::failed, critical);
        }
    }
    if (!m_disposed) {
        --m_runningMonitors;
        processJobQueue();
    }
}

QCoro::Task<void> JobStatusNotifier::finishJob(quint64 serial, Ending ending, QString error, JobStatus status)
{
    auto registered = m_registrations.find(serial);
    if (registered == m_registrations.end())
        co_return; // another monitor of the same registration finished it
    const int jobId = registered->second.jobId;
    const EngineIdentity engine = registered->second.engine;
    const JobGroupInfoPtr info = registered->second.info;
    // The last poll saw the job while it ran: its record takes the whole job's figures.
    if (info && ending == Ending::finished) {
        const std::optional<StatsItem> finalStats = co_await API::readCoreStatsJob(jobId);
        if (m_disposed)
            co_return;
        if (finalStats)
            setJobGroupFinalFigures(*info, *finalStats, status);
        registered = m_registrations.find(serial);
        if (registered == m_registrations.end())
            co_return;
    }
    // A job that failed as a whole counts as one error even when no file was counted, so that
    // nothing shows it as a success.
    if (info && (ending != Ending::finished || !error.isEmpty())) {
        if (info->errors < 1)
            info->errors = 1;
        info->finalError = AnsiParser::plainText(error);
    }
    if (ending != Ending::finished) {
        // Its figures stay those that the engine last gave while it ran.
        if (info) {
            if (const std::optional<JobStatsItemJobId> row = jobStatsByJobIdProvider().rowOf(jobId, engine))
                setJobGroupLastFigures(*info, row->stats);
        }
        reportLostJob(registered->second, error);
        if (info)
            info->endLogged = true;
    }
    {
        auto guard = co_await m_jobLock.lock();
        registered = m_registrations.find(serial);
        if (registered != m_registrations.end() && registered->second.callback) {
            // Taken before it runs: a callback that raises is not run a second time.
            const JobFinishedCallback onJobFinished = std::move(registered->second.callback);
            registered->second.callback = {};
            QString raised;
            try {
                co_await onJobFinished(info);
            } catch (const std::exception& failure) {
                raised = QString::fromUtf8(failure.what());
            } catch (...) {
                raised = QStringLiteral("unknown error");
            }
            if (!raised.isNull())
                appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: 1)")
                                .arg(QString::number(jobId), raised));
        }
    }
    if (m_disposed)
        co_return;
    bool superseded = false;
    {
        auto guard = co_await m_jobLock.lock();
        registered = m_registrations.find(serial);
        if (registered == m_registrations.end())
            co_return;
        // Taken, not read: a second monitor of the same job publishes nothing again.
        const QStringList paths = std::move(registered->second.paths);
        m_registrations.erase(registered);
        for (const QString& path : paths) {
            QList<JobStatusItem> next = state();
            next.append(JobStatusItem{jobId, path});
            setState(std::move(next));
        }
        // A later job of the same id (on a later engine) keeps its own entries.
        superseded = otherRegistrationOf(jobId, serial);
    }
    // The job's own live row goes; a later job of the same id (on a later engine) keeps its
    // registry entry.
    jobStatsByJobIdProvider().removeFetchJobStatusById(jobId, engine);
    if (!superseded)
        co_await coreStatJobManager().removeJob(jobId);
    // The finished files are read once more only from the engine that ran the job.
    if (ending == Ending::finished)
        coreTransferredJobProvider().fetchTransferredByJob(jobId, engine, info);
}

QString JobStatusNotifier::destinationOf(const Registration& registration, const QString& name)
{
    if (registration.writesOneFile && !registration.writesTo.isEmpty())
        return registration.writesTo;
    QString folder = registration.writesTo;
    if (folder.isEmpty() && registration.info) {
        const JobGroupInfo& info = *registration.info;
        folder = isLocalFs(info.dstRemote) ? info.dstRemote + info.dstPath
                                           : info.dstRemote + QLatin1Char(':') + info.dstPath;
    }
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char(':')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void JobStatusNotifier::reportLostJob(const Registration& registration, const QString& error)
{
    const int jobId = registration.jobId;
    // rclone 1.63 and later write a file under a temporary name that ends in ".partial" and
    // rename it once it is whole (to local, FTP and SFTP destinations, unless told otherwise).
    const std::shared_ptr<ConnectionInfo> connection = connectionControllerProvider().selectedConnection();
    const bool writesPartialFiles = connection && engine::writesPartialFiles(connection->rcloneVersion);
    QList<TransferredItem> unfinished;
    QStringList destinations;
    if (const std::optional<JobStatsItemJobId> row =
            jobStatsByJobIdProvider().rowOf(jobId, registration.engine);
        row && row->stats.transferring) {
        for (const TransferringItem& file : *row->stats.transferring) {
            const QString destination = destinationOf(registration, file.name);
            QString note = destination + QStringLiteral(" was being written and may be incomplete");
            if (writesPartialFiles)
                note +=
                    QStringLiteral("; the engine may have left a partial file beside it whose name begins "
                                   "\"%1.\" and ends \".partial\"")
                        .arg(destination.section(QLatin1Char('/'), -1).section(QLatin1Char(':'), -1));
            TransferredItem item;
            item.name = file.name;
            item.size = file.size;
            item.bytes = file.bytes.value_or(0);
            item.group = file.group;
            item.error = error + QStringLiteral("; ") + note;
            unfinished.append(std::move(item));
            destinations.append(note);
        }
    }
    coreTransferredJobProvider().addEndedJob(jobId, registration.engine, registration.info,
                                             std::move(unfinished));
    // The job is followed on: its engine may only be silent and still tell how the job ended.
    QString details =
        QStringLiteral("Job %1 gets no answer from its engine: %2; it counts as failed until the "
                       "engine tells how it ended")
            .arg(QString::number(jobId), error);
    if (!destinations.isEmpty())
        details += QStringLiteral(". ") + destinations.join(QStringLiteral(". "));
    const JobGroupType type = registration.info ? registration.info->jobGroupType : JobGroupType::copy;
    addJobStateLog(registration.ref, QStringLiteral("ERROR"), jobGroupTypeLabel(type),
                   OperationStatus::failed, details);
}

QCoro::Task<void> JobStatusNotifier::followLostJob(Registration lost, JobStatusWatch watch)
{
    const std::pair<int, EngineIdentity> job{lost.jobId, lost.engine};
    if (m_lost.contains(job))
        co_return; // another monitor of the same job asks already
    m_lost.append(job);
    while (!m_disposed) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(kPollMs));
        if (m_disposed)
            co_return;
        const JobStatusWatch::Poll poll = co_await watch.poll();
        if (m_disposed)
            co_return;
        using Outcome = JobStatusWatch::Outcome;
        if (poll.outcome == Outcome::error || poll.outcome == Outcome::failed)
            continue;
        m_lost.removeAll(job);
        if (poll.outcome == Outcome::engineStopped) {
            // Its engine is gone: the job ended as it was shown.
            appLogDebug(QStringLiteral("Job ") + QString::number(lost.jobId) +
                        QStringLiteral(" is not asked for again: ") + poll.error);
            co_return;
        }
        co_await resumeLostJob(std::move(lost), poll);
        co_return;
    }
}

QCoro::Task<void> JobStatusNotifier::resumeLostJob(Registration lost, JobStatusWatch::Poll poll)
{
    const int jobId = lost.jobId;
    const EngineIdentity engine = lost.engine;
    const bool finished = poll.outcome == JobStatusWatch::Outcome::finished;
    quint64 serial = 0;
    {
        auto guard = co_await m_jobLock.lock();
        for (const auto& [otherSerial, other] : m_registrations)
            if (other.jobId == jobId && other.engine == engine)
                co_return; // registered again meanwhile: that registration follows it
        serial = m_nextSerial++;
        m_registrations.emplace(serial, lost);
    }
    appLogInfo(QStringLiteral("Job ") + QString::number(jobId) +
               (finished ? QStringLiteral(" has finished while its engine gave no answer")
                         : QStringLiteral(" runs on after its engine gave no answer; it is followed again")));
    // The failure was the program's own guess: the engine tells the job's figures and result.
    if (const JobGroupInfoPtr& info = lost.info) {
        info->errors = 0;
        info->finalError.clear();
        info->endLogged = false;
        info->figuresFinal = false;
    }
    if (finished) {
        coreTransferredJobProvider().dropUnfinishedItems(jobId, engine);
        co_await finishJob(serial, Ending::finished, poll.status.error.value_or(QString()), poll.status);
        co_return;
    }
    // It runs: its row goes back from Completed to Transfer.
    coreTransferredJobProvider().removeTransferredItem(jobId, engine);
    if (lost.ref)
        jobStatsByJobIdProvider().addActiveJobId(jobId, engine, lost.info);
    co_await coreStatJobManager().addCoreStatJob(jobId, lost.paths);
    {
        auto guard = co_await m_jobLock.lock();
        m_queue.push_back(serial);
    }
    co_await startFetchJobStatus();
    processJobQueue();
}

JobStatusNotifier& jobStatusProvider()
{
    return ServiceSlot<JobStatusNotifier>::get();
}
