/*
 * Runs the compare window's copies as engine jobs, behind a backend that reduces the engine's
 * answers to four outcomes. processQueue hands queued places in m_items to startFileTransfer one
 * at a time under m_lock; a started job gets a monitor, which ends its item and calls processQueue
 * again. Two counters tell a resumed coroutine whether its work still counts: m_generation moves
 * on a cancel or a clear, m_clears only on a clear. After a cancel, followAfterCancel takes over
 * from the monitors. Code that resumes from a co_await must check self and the matching counter
 * before it touches members.
 */
#include "controller/provider/compare_transferitem_provider.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "util/dprint.h"
#include "util/engine_capabilities.h"
#include "util/precise_wait.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"
#include "util/when_all.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>

QCoro::Task<int> EngineCopyBackend::startCopy(const ViewRef* ref, FileItemPtr source, FileItemPtr target)
{
    QList<FileItemPtr> sources{source};
    // The handle is stored before the request is awaited, so that withdrawStart can reach the
    // request while this coroutine is suspended.
    const auto pending = std::make_shared<PendingRequest>();
    m_pendingStart = pending;
    m_pendingSince.start();
    const int jobId = co_await FileOperation::copyFileItems(ref, sources, target, pending);
    // Another start may have stored its own handle during the wait, and that one must stay.
    if (m_pendingStart == pending)
        m_pendingStart.reset();
    // Only a positive id names a job; 0 and -1 get no watch and go back to the caller as they are.
    if (jobId > 0)
        m_watches[jobId] = std::make_shared<JobStatusWatch>(jobId, co_await JobStatusWatch::currentEngine(),
                                                            m_status, EnginePidSource{}, m_clock);
    co_return jobId;
}

QCoro::Task<CompareCopyBackend::Poll> EngineCopyBackend::jobStatus(int jobId)
{
    // The lookup inserts a null entry for an unknown id, which the block below fills. The local
    // shared pointer keeps the watch alive during the poll even if the map entry goes.
    std::shared_ptr<JobStatusWatch> watch = m_watches[jobId];
    if (!watch) {
        watch = std::make_shared<JobStatusWatch>(jobId, co_await JobStatusWatch::currentEngine(), m_status,
                                                 EnginePidSource{}, m_clock);
        m_watches[jobId] = watch;
    }
    const JobStatusWatch::Poll answer = co_await watch->poll();
    Poll poll;
    // The running case needs no assignment, since Poll starts out as running. A finished job with
    // an empty error text is a success to the callers.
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
    // Only final outcomes drop the watch. After an error or a long silence it stays, so the next
    // call for this job continues with the same watch and the engine it was made for.
    if (answer.outcome == JobStatusWatch::Outcome::finished ||
        answer.outcome == JobStatusWatch::Outcome::engineStopped) {
        // The map may have changed while the poll was suspended, so the entry is looked up afresh
        // and erased only if it still holds this watch.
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

QCoro::Task<std::optional<qint64>> EngineCopyBackend::copiedSize(FileItemPtr source, FileItemPtr target)
{
    if (!source || !target)
        co_return std::nullopt;
    // The copy is looked up under the name it gets in the target folder, on the target's remote.
    const auto [fs, path] =
        getFsPath(target->Remote.value_or(QString()), FileOperation::nameInTarget(*source, *target));
    co_return co_await API::fileSize(fs, path);
}

QCoro::Task<bool> EngineCopyBackend::withdrawStart()
{
    // A local copy is needed because startCopy resets the member when the answer comes during the
    // wait below.
    const std::shared_ptr<PendingRequest> pending = m_pendingStart;
    if (!pending)
        co_return false;
    // Waits out what is missing of kHeldBackMs: a request handed over 300 ms ago is withdrawn
    // after another 700 ms, one older than 1000 ms at once.
    const qint64 age = m_pendingSince.elapsed();
    if (age < kHeldBackMs)
        co_await waitPrecisely(int(kHeldBackMs - age));
    co_return pending->withdraw();
}

bool EngineCopyBackend::writesInPlace() const
{
    // Without a selected connection this says false, and a cancel then stops every running copy.
    const std::shared_ptr<ConnectionInfo> connection = connectionControllerProvider().selectedConnection();
    return connection && !engine::writesPartialFiles(connection->rcloneVersion);
}

TransferItemsNotifier::TransferItemsNotifier(std::shared_ptr<CompareCopyBackend> backend,
                                             JobStatsByJobIdNotifier* stats, int pollMs, QObject* parent)
    : Notifier<TransferItemsInfo>(TransferItemsInfo{}, parent),
      m_backend(backend ? std::move(backend) : std::make_shared<EngineCopyBackend>()),
      m_stats(stats ? stats : &jobStatsByJobIdProvider()), m_pollMs(pollMs)
{
    // The statistics bring only byte counts; whether a copy has ended is decided by the status
    // polls.
    connect(m_stats, &NotifierBase::changed, this, &TransferItemsNotifier::updateTransferItems);
}

QCoro::Task<void> TransferItemsNotifier::addTransferItem(const ViewRef* ref, TransferItem item)
{
    QList<TransferItem> items{std::move(item)};
    co_await addTransferItems(ref, std::move(items));
}

QCoro::Task<void> TransferItemsNotifier::addTransferItems(const ViewRef* ref, QList<TransferItem> items)
{
    // One pointer serves the whole queue: a start passes the ref of the latest add, also for items
    // queued earlier.
    m_widgetRef = ref;
    TransferItemsInfo info = state();
    info.items.clear(); // the list is not shared while it grows
    m_items.reserve(m_items.size() + items.size());
    for (TransferItem& item : items) {
        // The place is the index the item is about to get: with three items held, two new ones get
        // places 3 and 4. Places stay valid because m_items only grows until a clear empties it
        // together with the queue.
        m_queue.push_back(static_cast<int>(m_items.size()));
        info.totalCount += 1;
        info.totalSize += item.size;
        m_items.append(std::move(item));
    }
    info.items = m_items;
    setState(std::move(info));
    // Returns once the free slots are filled or the queue is empty, not when the copies are done.
    co_await processQueue(m_generation);
}

QCoro::Task<void> TransferItemsNotifier::processQueue(quint64 generation)
{
    QPointer<TransferItemsNotifier> self(this);
    // The lock is held across the start requests below. Without it, two monitors ending together
    // could both see three running jobs and start a fifth copy, because a job joins m_running only
    // after its start was answered.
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
    // A copy, not a reference: m_items may be cleared or reallocated while the request is awaited.
    const TransferItem item = m_items[place];
    const bool toRight = item.operationType == FileOperationType::copyToRight;
    const FileItemPtr source = toRight ? item.item.leftItem : item.item.rightItem;
    const FileItemPtr target = toRight ? item.item.rightItem : item.item.leftItem;
    m_starting = place;
    // Taken before the wait to tell a cancel from a clear afterwards: after a cancel the place
    // still names this item, after a clear it must not be used as an index.
    const quint64 epoch = m_clears;
    const std::shared_ptr<CompareCopyBackend> backend = m_backend; // outlives a request in flight
    // Started before the request, so that the monitor can subtract the time the answer took from
    // its first wait.
    QElapsedTimer sinceStart;
    sinceStart.start();
    const int jobId = co_await backend->startCopy(m_widgetRef, source, target);
    if (!self)
        co_return;
    m_starting = -1;
    if (generation != m_generation) {
        // Cancelled while the request was on its way, and it had left: the engine has the copy.
        // It ends as any copy in hand at a cancel; with the items cleared meanwhile, it is only
        // stopped, unless stopping would harm the file.
        if (jobId <= 0) {
            // The cancel may have settled this item already, after it took the request back; then
            // there is nothing left to publish.
            if (epoch == m_clears && !m_items[place].isCompleted) {
                m_items[place].isCompleted = true;
                m_items[place].isSuccess = false;
                publish();
            }
            co_return;
        }
        // Decided from the local item, so it also works when the list was cleared. It is asked
        // once per job because it writes a log line.
        const bool finish = letFinish(item, jobId);
        if (epoch != m_clears) {
            if (!finish)
                co_await backend->cancelJob(jobId);
            co_return;
        }
        // The id must be in the item before the job is followed, since followAfterCancel finds the
        // items it settles by job id.
        m_items[place].jobid = jobId;
        m_followed.insert(jobId);
        if (finish)
            m_finishing.insert(jobId);
        publish();
        followAfterCancel(epoch, jobId, !finish); // runs on by itself
        co_return;
    }
    if (jobId > 0) {
        m_running.insert(jobId);
        m_items[place].jobid = jobId;
        TransferItemsInfo info = state();
        info.items = m_items;
        setState(std::move(info));
        monitorTransferCompletion(generation, jobId, sinceStart); // runs on by itself
        co_return;
    }
    // Both 0 and -1 end here as a failed copy. No monitor is started, and the loop in processQueue
    // moves on to the next place.
    m_items[place].isCompleted = true;
    m_items[place].isSuccess = false;
    publish();
}

QCoro::Task<void> TransferItemsNotifier::monitorTransferCompletion(quint64 generation, int jobId,
                                                                   QElapsedTimer sinceStart)
{
    QPointer<TransferItemsNotifier> self(this);
    const std::shared_ptr<CompareCopyBackend> backend = m_backend; // outlives a request in flight
    int missed = 0;
    // With a poll time of 500 ms, a start answered after 120 ms leaves a first wait of 380 ms, and
    // one answered after 700 ms leaves none.
    int wait = static_cast<int>(std::clamp<qint64>(m_pollMs - sinceStart.elapsed(), 0, m_pollMs));
    while (true) {
        // A steady rhythm: every wait holds one of the four copy slots. The wait for the start's
        // answer is part of the first one, so a slow engine does not lengthen every slot's turn.
        co_await waitPrecisely(wait);
        wait = m_pollMs;
        // Checked after the wait and again after the status request, since a cancel or a clear can
        // come during either. The job is then no longer this monitor's to end.
        if (!self || generation != m_generation)
            co_return;
        const CompareCopyBackend::Poll poll = co_await backend->jobStatus(jobId);
        if (!self || generation != m_generation)
            co_return;
        heard(poll.answer != CompareCopyBackend::Answer::noAnswer);
        switch (poll.answer) {
        case CompareCopyBackend::Answer::running:
            missed = 0;
            // Continues the while loop, whereas the break of a final answer leaves the switch and
            // reaches processQueue below.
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
        // endJob has freed the slot by now; called before it, processQueue would still count this
        // job and might start nothing.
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
            // The last statistics may have come before the final bytes, so a finished copy is set
            // to its full size.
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
        // Completed items are left alone, so that late statistics cannot lower the full size set
        // at their end. Items without a job id have nothing to match.
        if (item.isCompleted || item.jobid <= 0)
            continue;
        for (const JobStatsItemJobId& entry : stats) {
            if (entry.jobId != item.jobid)
                continue;
            qint64 bytes = entry.stats.bytes.value_or(0);
            // A count above the file's size is reduced to its remainder: 250 bytes reported for a
            // file of 100 show as 50. The size is tested first because a remainder by zero is
            // undefined.
            if (bytes > item.size)
                bytes = item.size > 0 ? bytes % item.size : 0;
            if (item.size == 0)
                bytes = 0;
            changed = changed || bytes != item.receivedByte;
            item.receivedByte = bytes;
            break;
        }
    }
    // Statistics that change no item's bytes publish nothing, so listeners are not woken for other
    // jobs' progress.
    if (changed)
        publish();
}

void TransferItemsNotifier::publish()
{
    // Starts from the current state to keep totalCount, which only addTransferItems raises. The
    // other sums are recounted from m_items, so a status that is changed twice, such as cancelled
    // and then copied, is not counted twice.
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
    info.engineSilent = m_silent;
    info.finishingCount = static_cast<int>(m_finishing.size());
    setState(std::move(info));
}

void TransferItemsNotifier::heard(bool answered)
{
    // Publishes only when the flag flips. It is shared by all jobs, so the latest answer or
    // silence of any one of them decides it.
    if (m_silent == !answered)
        return;
    m_silent = !answered;
    publish();
}

void TransferItemsNotifier::clearTransferItems()
{
    // The first counter ends the monitors and the filling of the queue, the second also the
    // followers and a cancel still waiting, none of which may touch the emptied list.
    ++m_generation;
    ++m_clears;
    m_items.clear();
    m_queue.clear();
    m_running.clear();
    m_followed.clear();
    m_finishing.clear();
    m_silent = false;
    m_speedCalculator.start(QDateTime::currentDateTime());
    setState(TransferItemsInfo{});
}

QCoro::Task<void> TransferItemsNotifier::cancelTransferring()
{
    QPointer<TransferItemsNotifier> self(this);
    // Nothing waiting may start from here on, and nothing started meanwhile keeps running.
    ++m_generation;
    m_queue.clear();
    // Copied before the set is emptied: the loop below needs to know which jobs were running,
    // while runningCount drops to 0 at once.
    const QSet<int> running = m_running;
    m_running.clear();
    const quint64 clears = m_clears;
    // A start request that has not left the program never will: the manager may hold it back
    // behind requests a silent engine leaves unanswered, and the engine would get it when it
    // goes on. One that has left is the engine's; its item waits for its answer.
    const int starting = m_starting;
    const std::shared_ptr<CompareCopyBackend> backend = m_backend; // outlives a request in flight
    // The backend is asked only when a start is in flight. The result is true when the request
    // could not be taken back, so the engine may still answer with a job.
    const bool startLeft = starting >= 0 && !co_await backend->withdrawStart();
    if (!self || clears != m_clears)
        co_return;
    // What waited ends now; what the engine has in hand ends once the engine tells its end.
    QList<std::pair<int, bool>> inHand; // job id, whether it is stopped
    for (int place = 0; place < m_items.size(); ++place) {
        TransferItem& item = m_items[place];
        if (item.isCompleted)
            continue;
        if (item.jobid > 0 && running.contains(item.jobid)) {
            if (!m_followed.contains(item.jobid)) {
                const bool finish = letFinish(item, item.jobid);
                m_followed.insert(item.jobid);
                if (finish)
                    m_finishing.insert(item.jobid);
                inHand.append({item.jobid, !finish});
            }
            continue;
        }
        // Left open only while its start is still unanswered; startFileTransfer then settles the
        // item or has its job followed.
        if (startLeft && place == starting && m_starting == starting)
            continue;
        item.isCompleted = true;
        item.isSuccess = false;
    }
    publish();
    // Followers start only after the loop, because each runs at once up to its first suspension,
    // and their work changes the items and sets the loop uses.
    for (const auto& [jobId, stop] : std::as_const(inHand))
        followAfterCancel(clears, jobId, stop); // runs on by itself
    if (!self || clears != m_clears)
        co_return;
    // The window waits for the ends only so long, whatever the engine does: what is still open
    // then counts as cancelled until its end is read.
    QElapsedTimer spent;
    spent.start();
    // 100 ms times 50 gives a limit of 5000 ms.
    const qint64 settling = qint64(kCancelSettleMs) * kCancelSettleAttempts;
    const auto open = [this] {
        return std::any_of(m_items.begin(), m_items.end(),
                           [](const TransferItem& i) { return !i.isCompleted; });
    };
    while (open() && spent.elapsed() < settling) {
        co_await waitPrecisely(kCancelSettleMs);
        if (!self || clears != m_clears)
            co_return;
    }
    // Nothing to publish here: whoever closed the last item has published it.
    if (!open())
        co_return;
    for (TransferItem& item : m_items) {
        if (item.isCompleted)
            continue;
        item.isCompleted = true;
        item.isSuccess = false;
    }
    publish();
}

bool TransferItemsNotifier::letFinish(const TransferItem& item, int jobId) const
{
    // Both conditions are needed. A new file has no old content to lose, and an engine that does
    // not write in place leaves the old file intact when stopped.
    if (!item.replacesFile || !m_backend->writesInPlace())
        return false;
    const FileItemPtr& target =
        item.operationType == FileOperationType::copyToRight ? item.item.rightItem : item.item.leftItem;
    appLogInfo(QStringLiteral("Job ") + QString::number(jobId) + QStringLiteral(" replaces ") +
               (target ? target->Path + QLatin1Char('/') + target->Name : QString()) +
               QStringLiteral(", which the engine writes in place: it is let finish, since stopping it "
                              "would leave the file half written"));
    return true;
}

QCoro::Task<void> TransferItemsNotifier::followAfterCancel(quint64 clears, int jobId, bool stop)
{
    QPointer<TransferItemsNotifier> self(this);
    const std::shared_ptr<CompareCopyBackend> backend = m_backend; // outlives a request in flight
    if (stop) {
        // The result is not used: whether or not the stop was accepted, the status polls below
        // tell how the job ended.
        co_await backend->cancelJob(jobId);
        if (!self || clears != m_clears)
            co_return;
    }
    // Asked often while the window waits, then at the usual rhythm for as long as it takes.
    QElapsedTimer since;
    since.start();
    const qint64 settling = qint64(kCancelSettleMs) * kCancelSettleAttempts;
    // The first question goes out without a wait. With the default poll time the next ones follow
    // every 100 ms for 5 seconds, then every 500 ms. A running or unanswered job keeps the loop
    // going, and none of this takes a copy slot.
    while (true) {
        const CompareCopyBackend::Poll poll = co_await backend->jobStatus(jobId);
        if (!self || clears != m_clears)
            co_return;
        heard(poll.answer != CompareCopyBackend::Answer::noAnswer);
        if (poll.answer == CompareCopyBackend::Answer::finished ||
            poll.answer == CompareCopyBackend::Answer::notFound) {
            bool success = poll.answer == CompareCopyBackend::Answer::finished && poll.error.isEmpty();
            // Only a stopped job that ended with an error gets the size check. One that was let
            // finish is judged by its own error, and one the engine no longer knows counts as
            // failed.
            if (stop && !success && poll.answer == CompareCopyBackend::Answer::finished) {
                success = co_await arrivedWhole(jobId);
                if (!self || clears != m_clears)
                    co_return;
            }
            // Unlike endJob, this does not skip completed items, so an item counted as cancelled
            // when the settling time ran out can still turn into a copied one.
            for (TransferItem& item : m_items) {
                if (item.jobid != jobId)
                    continue;
                item.isCompleted = true;
                item.isSuccess = success;
                if (success)
                    item.receivedByte = item.size;
            }
            m_followed.remove(jobId);
            m_finishing.remove(jobId);
            publish();
            co_return;
        }
        co_await waitPrecisely(since.elapsed() < settling ? std::min(kCancelSettleMs, m_pollMs) : m_pollMs);
        if (!self || clears != m_clears)
            co_return;
    }
}

QCoro::Task<bool> TransferItemsNotifier::arrivedWhole(int jobId)
{
    QPointer<TransferItemsNotifier> self(this);
    const std::shared_ptr<CompareCopyBackend> backend = m_backend; // outlives a request in flight
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [jobId](const TransferItem& item) { return item.jobid == jobId; });
    if (found == m_items.cend())
        co_return false;
    // Copied because the list may change during the request, which would leave the iterator
    // dangling.
    const TransferItem item = *found;
    const bool toRight = item.operationType == FileOperationType::copyToRight;
    const std::optional<qint64> size =
        co_await backend->copiedSize(toRight ? item.item.leftItem : item.item.rightItem,
                                     toRight ? item.item.rightItem : item.item.leftItem);
    // An empty optional equals no size, so a missing file or an unknown size counts as not
    // arrived, even when the source has 0 bytes.
    const bool whole = self && size == item.size;
    if (whole)
        appLogInfo(QStringLiteral("Job ") + QString::number(jobId) +
                   QStringLiteral(" was stopped after its file had arrived whole: it counts as copied"));
    co_return whole;
}

TransferItemsNotifier& transferItemsProvider()
{
    return ServiceSlot<TransferItemsNotifier>::get();
}
