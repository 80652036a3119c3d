/*
 * Keeps the finished files of jobs in the notifier's list, and changes an entry by copying the
 * list, editing the copy and handing it to setState. fetchTransferredByJob fills an entry from the
 * engine's answer, addEndedJob adds the files that were in flight when contact was lost, and
 * dropUnfinishedItems takes those away again. These three match an entry by job id and engine
 * together, while countErrorsForJob and entryOf go by the id alone.
 */
#include "controller/provider/core_transferred_provider.h"

#include "controller/api.h"
#include "util/dprint.h"
#include "util/service_slot.h"

#include <algorithm>

QCoro::Task<void> CoreTransferredNotifier::fetchTransferredByJob(int jobId, EngineIdentity engine,
                                                                 JobGroupInfoPtr record)
{
    // Only the engine that ran the job can tell its files.
    const bool known = engine != EngineIdentity{};
    // The generation is compared before the request and again after it, because the selected
    // engine may change while the coroutine is suspended; the answer would then describe another
    // engine's job of the same id. A default engine identity skips both checks.
    if (known && API::engineGeneration() != engine.generation)
        co_return;
    const QList<TransferredItem> items = co_await API::fetchTransferredJob(jobId);
    if (known && API::engineGeneration() != engine.generation)
        co_return;
    const JobGroupInfoPtr info = record ? record : getJobGroupInfo(jobGroupKey(jobId));
    if (items.isEmpty()) {
        // A job that failed has its row with the engine's text even when no file moved, and so has
        // the last attempt of a run that was tried again, once it ended: the run's row.
        if (info && (!info->finalError.isEmpty() ||
                     (info->figuresFinal && !info->earlierAttempts.failures.isEmpty())))
            addEndedJob(jobId, engine, info, {});
        co_return;
    }
    // Once the job has ended its record holds the whole job's count; the list may be shorter.
    if (info && !info->figuresFinal)
        info->transfers = std::count_if(items.begin(), items.end(), [](const TransferredItem& item) {
            return item.error.value_or(QString()).isEmpty(); // a failed file moved nothing
        });
    TransferredJob entry{jobId, items, info, false, {}, engine};

    // Taken only after the request, so a slow answer does not hold up the fetches of other jobs.
    // The list is read after this last suspension, so entries added during the request are kept.
    auto guard = co_await m_lock.lock();
    try {
        QList<TransferredJob> next = state();
        bool replaced = false;
        for (TransferredJob& existing : next) {
            if (existing.jobId == jobId && existing.engine == engine) {
                // The expanded choice and the files in doubt are not part of the engine's answer,
                // so they are carried over before the entry is overwritten.
                entry.expanded = existing.expanded;
                entry.unfinishedItems = existing.unfinishedItems;
                existing = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            next.prepend(entry);
        setState(std::move(next));
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Error fetch transferred by job ") + QString::number(jobId) +
                    QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void CoreTransferredNotifier::addEndedJob(int jobId, EngineIdentity engine, JobGroupInfoPtr info,
                                          QList<TransferredItem> unfinished)
{
    QList<TransferredJob> next = state();
    auto existing = std::find_if(next.begin(), next.end(), [&](const TransferredJob& entry) {
        return entry.jobId == jobId && entry.engine == engine;
    });
    if (existing == next.end()) {
        next.prepend(TransferredJob{jobId, {}, info, false, {}, engine});
        // Prepending invalidates the iterator, so it is set again, to the new entry at the front.
        existing = next.begin();
    }
    if (info)
        existing->jobGroupInfo = info;
    // A file the engine listed as finished is not also in flight.
    for (TransferredItem& item : unfinished) {
        // Files are matched by name: if a.txt is listed as finished and a.txt and b.txt were in
        // flight, only b.txt is appended.
        const bool done = std::any_of(existing->transferredItems.begin(), existing->transferredItems.end(),
                                      [&](const TransferredItem& d) { return d.name == item.name; });
        if (!done)
            existing->unfinishedItems.append(std::move(item));
    }
    if (!existing->unfinishedItems.isEmpty())
        existing->expanded = true;
    setState(std::move(next));
}

void CoreTransferredNotifier::dropUnfinishedItems(int jobId, EngineIdentity engine)
{
    QList<TransferredJob> next = state();
    for (TransferredJob& entry : next)
        if (entry.jobId == jobId && entry.engine == engine)
            entry.unfinishedItems.clear();
    setState(std::move(next));
}

void CoreTransferredNotifier::removeTransferredItem(int jobId, std::optional<EngineIdentity> engine)
{
    QList<TransferredJob> next;
    for (const TransferredJob& entry : state())
        if (entry.jobId != jobId || (engine && entry.engine != *engine))
            next.append(entry);
    setState(std::move(next));
}

int CoreTransferredNotifier::countErrorsForJob(int jobId) const
{
    // Counts across every entry of the id, whatever its engine, and across both lists, so a file
    // that may be incomplete counts as an error as well.
    int count = 0;
    for (const TransferredJob& entry : state())
        if (entry.jobId == jobId)
            for (const QList<TransferredItem>* items : {&entry.transferredItems, &entry.unfinishedItems})
                for (const TransferredItem& item : *items)
                    if (item.error && !item.error->isEmpty())
                        ++count;
    return count;
}

void CoreTransferredNotifier::toggleExpand(int jobId, std::optional<EngineIdentity> engine)
{
    QList<TransferredJob> next = state();
    for (TransferredJob& entry : next)
        if (entry.jobId == jobId && (!engine || entry.engine == *engine))
            entry.expanded = !entry.expanded;
    setState(std::move(next));
}

std::optional<TransferredJob> CoreTransferredNotifier::entryOf(int jobId) const
{
    // New entries go to the front, so when several engines used the id this finds the one added
    // last. The caller gets a copy, and changing it does not change the list.
    for (const TransferredJob& entry : state())
        if (entry.jobId == jobId)
            return entry;
    return std::nullopt;
}

CoreTransferredNotifier& coreTransferredJobProvider()
{
    return ServiceSlot<CoreTransferredNotifier>::get();
}
