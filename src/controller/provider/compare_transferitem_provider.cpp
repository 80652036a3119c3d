#include "controller/provider/compare_transferitem_provider.h"

#include "controller/api.h"
#include "controller/file_operation.h"
#include "util/dprint.h"
#include "util/precise_wait.h"
#include "util/service_slot.h"
#include "util/when_all.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

QCoro::Task<int> EngineCopyBackend::startCopy(const ViewRef* ref, FileItemPtr source, FileItemPtr target)
{
    QList<FileItemPtr> sources{source};
    const int jobId = co_await FileOperation::copyFileItems(ref, sources, target);
    if (jobId > 0)
        m_watches[jobId] = std::make_shared<JobStatusWatch>(jobId, co_await JobStatusWatch::currentEngine(),
                                                            m_status, EnginePidSource{}, m_clock);
    co_return jobId;
}

QCoro::Task<CompareCopyBackend::Poll> EngineCopyBackend::jobStatus(int jobId)
{
    std::shared_ptr<JobStatusWatch> watch = m_watches[jobId];
    if (!watch) {
        watch = std::make_shared<JobStatusWatch>(jobId, co_await JobStatusWatch::currentEngine(), m_status,
                                                 EnginePidSource{}, m_clock);
        m_watches[jobId] = watch;
    }
    const JobStatusWatch::Poll answer = co_await watch->poll();
    Poll poll;
    switch (answer.outcome) {
    case JobStatusWatch::Outcome::running:
        break;
    case JobStatusWatch::Outcome::finished:
        poll.answer = Answer::finished;
        poll.error = answer.status.error.value_or(QString());
        break;
    case JobStatusWatch::Outcome::error:
    case JobStatusWatch::Outcome::failed:
        // A long silence is no answer either: a stopped engine may go on, and the file then
        // arrives. The same watch asks again, so that a later answer is this engine's.
        poll.answer = Answer::noAnswer;
        poll.error = answer.error;
        break;
    case JobStatusWatch::Outcome::engineStopped:
        // The engine cannot tell this job's state any more: the copy has failed.
        poll.answer = Answer::notFound;
        poll.error = answer.error;
        break;
    }
    if (answer.outcome == JobStatusWatch::Outcome::finished ||
        answer.outcome == JobStatusWatch::Outcome::engineStopped) {
        auto it = m_watches.find(jobId);
        if (it != m_watches.end() && it->second == watch)
            m_watches.erase(it);
    }
    co_return poll;
}

QCoro::Task<bool> EngineCopyBackend::cancelJob(int jobId)
{
    co_return co_await API::cancelJob(jobId);
}

TransferItemsNotifier::TransferItemsNotifier(std::shared_ptr<CompareCopyBackend> backend,
                                             JobStatsByJobIdNotifier* stats, int pollMs, QObject* parent)
    : Notifier<TransferItemsInfo>(TransferItemsInfo{}, parent),
      m_backend(backend ? std::move(backend) : std::make_shared<EngineCopyBackend>()),
      m_stats(stats ? stats : &jobStatsByJobIdProvider()), m_pollMs(pollMs)
{
    connect(m_stats, &NotifierBase::changed, this, &TransferItemsNotifier::updateTransferItems);
}

QCoro::Task<void> TransferItemsNotifier::addTransferItem(const ViewRef* ref, TransferItem item)
{
    QList<TransferItem> items{std::move(item)};
    co_await addTransferItems(ref, std::move(items));
}

QCoro::Task<void> TransferItemsNotifier::addTransferItems(const ViewRef* ref, QList<TransferItem> items)
{
    m_widgetRef = ref;
    TransferItemsInfo info = state();
    info.items.clear(); // the list is not shared while it grows
    m_items.reserve(m_items.size() + items.size());
    for (TransferItem& item : items) {
        m_queue.push_back(static_cast<int>(m_items.size()));
        info.totalCount += 1;
        info.totalSize += item.size;
        m_items.append(std::move(item));
    }
    info.items = m_items;
    setState(std::move(info));
    co_await processQueue(m_generation);
}

QCoro::Task<void> TransferItemsNotifier::processQueue(quint64 generation)
{
    QPointer<TransferItemsNotifier> self(this);
    AsyncLock::Guard guard = co_await m_lock.lock();
    if (!self)
        co_return;
    // One start request at a time; a clear or a cancel meanwhile stops the filling.
    while (generation == m_generation && m_running.size() < kMaxRunning && !m_queue.empty()) {
        const int place = m_queue.front();
        m_queue.pop_front();
        co_await startFileTransfer(generation, place);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> TransferItemsNotifier::startFileTransfer(quint64 generation, int place)
{
    QPointer<TransferItemsNotifier> self(this);
    const TransferItem item = m_items[place];
    const bool toRight = item.operationType == FileOperationType::copyToRight;
    const FileItemPtr source = toRight ? item.item.leftItem : item.item.rightItem;
    const FileItemPtr target = toRight ? item.item.rightItem : item.item.leftItem;
    m_starting = place;
    const quint64 epoch = m_clears;
    const int jobId = co_await m_backend->startCopy(m_widgetRef, source, target);
    if (!self)
        co_return;
    m_starting = -1;
    if (generation != m_generation) {
        // Cancelled while the copy was being started: it must not run. A cancel left its item
        // open, since its file may arrive all the same; a clear dropped it.
        if (jobId > 0)
            co_await m_backend->cancelJob(jobId);
        if (!self || epoch != m_clears || m_items[place].isCompleted)
            co_return;
        if (jobId <= 0) {
            m_items[place].isCompleted = true;
            m_items[place].isSuccess = false;
            publish();
            co_return;
        }
        m_items[place].jobid = jobId;
        co_await settleStoppedJobs(m_generation, {jobId});
        if (self)
            publish();
        co_return;
    }
    if (jobId > 0) {
        m_running.insert(jobId);
        m_items[place].jobid = jobId;
        TransferItemsInfo info = state();
        info.items = m_items;
        setState(std::move(info));
        monitorTransferCompletion(generation, jobId); // runs on by itself
        co_return;
    }
    m_items[place].isCompleted = true;
    m_items[place].isSuccess = false;
    publish();
}

QCoro::Task<void> TransferItemsNotifier::monitorTransferCompletion(quint64 generation, int jobId)
{
    QPointer<TransferItemsNotifier> self(this);
    int missed = 0;
    while (true) {
        // A steady rhythm: every wait holds one of the four copy slots.
        co_await waitPrecisely(m_pollMs);
        if (!self || generation != m_generation)
            co_return;
        const CompareCopyBackend::Poll poll = co_await m_backend->jobStatus(jobId);
        if (!self || generation != m_generation)
            co_return;
        switch (poll.answer) {
        case CompareCopyBackend::Answer::running:
            missed = 0;
            continue;
        case CompareCopyBackend::Answer::finished:
            endJob(jobId, poll.error.isEmpty());
            break;
        case CompareCopyBackend::Answer::notFound:
            appLogDebug(QStringLiteral("Job ") + QString::number(jobId) +
                        QStringLiteral(" is not known to the engine: the copy has failed"));
            endJob(jobId, false);
            break;
        case CompareCopyBackend::Answer::noAnswer:
            // Passing failures cost nothing: the backend tells when contact is lost for good.
            ++missed;
            appLogDebug(QStringLiteral("Error fetching job status for job ") + QString::number(jobId) +
                        QStringLiteral(": ") + poll.error + QStringLiteral(" (Error count: ") +
                        QString::number(missed) + QLatin1Char(')'));
            continue;
        }
        co_await processQueue(generation);
        co_return;
    }
}

void TransferItemsNotifier::endJob(int jobId, bool success)
{
    for (TransferItem& item : m_items) {
        if (item.jobid == jobId && !item.isCompleted) {
            item.isCompleted = true;
            item.isSuccess = success;
            if (success)
                item.receivedByte = item.size;
        }
    }
    m_running.remove(jobId);
    publish();
}

void TransferItemsNotifier::updateTransferItems()
{
    if (m_items.isEmpty())
        return;
    const QList<JobStatsItemJobId>& stats = m_stats->state();
    bool changed = false;
    for (TransferItem& item : m_items) {
        if (item.isCompleted || item.jobid <= 0)
            continue;
        for (const JobStatsItemJobId& entry : stats) {
            if (entry.jobId != item.jobid)
                continue;
            qint64 bytes = entry.stats.bytes.value_or(0);
            if (bytes > item.size)
                bytes = item.size > 0 ? bytes % item.size : 0;
            if (item.size == 0)
                bytes = 0;
            changed = changed || bytes != item.receivedByte;
            item.receivedByte = bytes;
            break;
        }
    }
    if (changed)
        publish();
}

void TransferItemsNotifier::publish()
{
    TransferItemsInfo info = state();
    info.items = m_items;
    info.totalCompleteCount = 0;
    info.totalErrorCount = 0;
    info.totalReceivedSize = 0;
    info.totalSize = 0;
    for (const TransferItem& item : std::as_const(m_items)) {
        info.totalCompleteCount += item.isCompleted ? 1 : 0;
        info.totalErrorCount += item.isSuccess ? 0 : 1;
        info.totalReceivedSize += item.receivedByte;
        info.totalSize += item.size;
    }
    m_speedCalculator.update(info.totalReceivedSize);
    info.totalSpeed = m_speedCalculator.average;
    setState(std::move(info));
}

void TransferItemsNotifier::clearTransferItems()
{
    ++m_generation;
    ++m_clears;
    m_items.clear();
    m_queue.clear();
    m_running.clear();
    m_speedCalculator.start(QDateTime::currentDateTime());
    setState(TransferItemsInfo{});
}

QCoro::Task<void> TransferItemsNotifier::cancelTransferring()
{
    QPointer<TransferItemsNotifier> self(this);
    // Nothing waiting may start from here on, and nothing started meanwhile keeps running.
    ++m_generation;
    m_queue.clear();
    const QList<int> running(m_running.begin(), m_running.end());
    m_running.clear();
    // What waited ends now; a copy in flight ends once its engine job has: its file may arrive
    // all the same, and the window's counts and rows must end with what arrived.
    QList<int> toStop;
    for (TransferItem& item : m_items) {
        if (item.isCompleted)
            continue;
        if (item.jobid > 0 && running.contains(item.jobid)) {
            if (!toStop.contains(item.jobid))
                toStop.append(item.jobid);
            continue;
        }
        if (m_starting >= 0 && &item == &m_items[m_starting])
            continue; // its start request is on its way: it ends when that returns
        item.isCompleted = true;
        item.isSuccess = false;
    }
    publish();
    const quint64 generation = m_generation;
    for (int jobId : std::as_const(toStop)) {
        co_await m_backend->cancelJob(jobId);
        if (!self)
            co_return;
    }
    if (!co_await settleStoppedJobs(generation, toStop) || !self)
        co_return;
    publish();
}

QCoro::Task<bool> TransferItemsNotifier::settleStoppedJobs(quint64 generation, QList<int> jobIds)
{
    QPointer<TransferItemsNotifier> self(this);
    const std::shared_ptr<CompareCopyBackend> backend = m_backend; // outlives a poll in flight
    // A stopped job ends soon after; one that the engine had finished well, before or despite
    // the stop, has its file. One that does not end in time counts as cancelled: an engine that
    // answers nothing does not hold the window, so the open jobs are asked side by side and
    // only for the settling time.
    QHash<int, bool> outcomes;
    QElapsedTimer spent;
    spent.start();
    const qint64 settling = qint64(kCancelSettleMs) * kCancelSettleAttempts;
    for (int attempt = 0; outcomes.size() < jobIds.size() && (attempt == 0 || spent.elapsed() < settling);
         ++attempt) {
        if (attempt > 0) {
            co_await waitPrecisely(kCancelSettleMs);
            if (!self)
                co_return false;
        }
        QList<int> asked;
        std::vector<QCoro::Task<CompareCopyBackend::Poll>> polls;
        for (int jobId : std::as_const(jobIds)) {
            if (outcomes.contains(jobId) || asked.contains(jobId))
                continue;
            asked.append(jobId);
            polls.push_back(backend->jobStatus(jobId));
        }
        const QList<CompareCopyBackend::Poll> answers = co_await whenAll(std::move(polls));
        if (!self)
            co_return false;
        for (qsizetype i = 0; i < asked.size(); ++i) {
            if (answers[i].answer == CompareCopyBackend::Answer::finished)
                outcomes.insert(asked[i], answers[i].error.isEmpty());
            else if (answers[i].answer == CompareCopyBackend::Answer::notFound)
                outcomes.insert(asked[i], false);
        }
    }
    if (generation != m_generation)
        co_return false; // cleared meanwhile: these items are gone
    for (TransferItem& item : m_items) {
        if (item.isCompleted || !jobIds.contains(item.jobid))
            continue;
        item.isCompleted = true;
        item.isSuccess = outcomes.value(item.jobid, false);
        if (item.isSuccess)
            item.receivedByte = item.size;
    }
    co_return true;
}

TransferItemsNotifier& transferItemsProvider()
{
    return ServiceSlot<TransferItemsNotifier>::get();
}
