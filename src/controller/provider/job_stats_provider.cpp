/*
 * Keeps two lists: m_active says which jobs may have a row, and the notifier's state holds the
 * rows. addActiveJobId has to come first, because fetchJobStatusById returns at once for a job
 * that is not active; a fetch then replaces or appends the row and copies the figures into the
 * job's record. removeFetchJobStatusById takes the job out of both lists. Fetch and removal share
 * one lock, so a fetch under way ends before the row goes and cannot bring it back.
 */
#include "controller/provider/job_stats_provider.h"

#include "controller/api.h"
#include "controller/job_group_info.h"
#include "util/dprint.h"
#include "util/service_slot.h"

void JobStatsByJobIdNotifier::addActiveJobId(int jobId, EngineIdentity engine, JobGroupInfoPtr info)
{
    // A job added twice keeps one entry, and a null info does not erase the record given earlier.
    for (Active& existing : m_active) {
        if (existing.jobId == jobId && existing.engine == engine) {
            if (info)
                existing.info = std::move(info);
            return;
        }
    }
    m_active.append(Active{jobId, engine, std::move(info)});
}

bool JobStatsByJobIdNotifier::isActive(int jobId) const
{
    // The id alone decides here, so a job of that id on any engine counts.
    return std::any_of(m_active.begin(), m_active.end(),
                       [jobId](const Active& a) { return a.jobId == jobId; });
}

const JobStatsByJobIdNotifier::Active* JobStatsByJobIdNotifier::active(int jobId,
                                                                       const EngineIdentity& engine) const
{
    for (const Active& a : m_active)
        if (a.jobId == jobId && a.engine == engine)
            return &a;
    return nullptr;
}

QCoro::Task<void> JobStatsByJobIdNotifier::fetchJobStatusById(int jobId, EngineIdentity engine)
{
    auto guard = co_await m_lock.lock();
    if (!active(jobId, engine))
        co_return;
    // Only the engine that runs the job can tell its figures.
    const bool known = engine != EngineIdentity{};
    if (known && API::engineGeneration() != engine.generation)
        co_return;
    try {
        const std::optional<StatsItem> reply = co_await API::readCoreStatsJob(jobId);
        // Looked up again after the request: addActiveJobId does not take the lock and may have
        // appended to m_active meanwhile, which can move its elements and leave an earlier pointer
        // dangling.
        const Active* entry = active(jobId, engine);
        if (!entry || (known && API::engineGeneration() != engine.generation))
            co_return;
        const JobGroupInfoPtr info = entry->info ? entry->info : getJobGroupInfo(jobGroupKey(jobId));
        const std::optional<JobStatsItemJobId> previous = rowOf(jobId, engine);
        // A failed request keeps the row's last figures; a first one shows an empty row.
        if (!reply && previous)
            throw std::runtime_error("the statistics could not be read; the last figures stay");
        const StatsItem stats = reply.value_or(StatsItem{});
        JobStatsItemJobId row{jobId, stats, true, engine, info};
        QList<JobStatsItemJobId> next = state();
        bool replaced = false;
        for (JobStatsItemJobId& existing : next) {
            if (existing.jobId == jobId && existing.engine == engine) {
                // A new row starts expanded, so without this line a row the user had collapsed
                // would open again at the next fetch.
                row.expanded = existing.expanded;
                existing = row;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            next.append(row);
        setState(std::move(next));
        // Thrown after setState, so a first request that fails still leaves its empty row, while
        // the zeros of that row do not reach the job's record.
        if (!reply)
            throw std::runtime_error("the statistics could not be read");

        // A reply that comes in after the job's end does not change the figures of its end.
        if (info && !info->figuresFinal) {
            // A figure missing from the reply is stored as 0. The error count has no such default:
            // when it is missing, the exception leaves info->errors at its last value, with the
            // five figures before it already stored.
            info->transferTime = stats.transferTime.value_or(0);
            info->totalBytes = stats.totalBytes.value_or(0);
            info->bytes = stats.bytes.value_or(0);
            info->transfers = stats.transfers.value_or(0);
            info->totalTransfers = stats.totalTransfers.value_or(0);
            if (!stats.errors)
                throw std::runtime_error("the statistics carry no error count");
            info->errors = *stats.errors;
        }
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Error fetching job status for job ") + QString::number(jobId) +
                    QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> JobStatsByJobIdNotifier::removeFetchJobStatusById(int jobId, EngineIdentity engine)
{
    auto guard = co_await m_lock.lock();
    // The job leaves m_active even when it has no row yet, so a fetch that waits behind this lock
    // finds it inactive and adds none.
    m_active.removeIf([&](const Active& a) { return a.jobId == jobId && a.engine == engine; });
    QList<JobStatsItemJobId> next;
    for (const JobStatsItemJobId& row : state())
        if (row.jobId != jobId || row.engine != engine)
            next.append(row);
    // Rows are only ever left out here, so an equal size means that nothing was removed and
    // setState is not called.
    if (next.size() != state().size())
        setState(std::move(next));
}

void JobStatsByJobIdNotifier::toggleExpand(int jobId, std::optional<EngineIdentity> engine)
{
    QList<JobStatsItemJobId> next = state();
    for (JobStatsItemJobId& row : next)
        if (row.jobId == jobId && (!engine || row.engine == *engine))
            row.expanded = !row.expanded;
    setState(std::move(next));
}

std::optional<JobStatsItemJobId> JobStatsByJobIdNotifier::rowOf(int jobId,
                                                                std::optional<EngineIdentity> engine) const
{
    for (const JobStatsItemJobId& row : state())
        if (row.jobId == jobId && (!engine || row.engine == *engine))
            return row;
    return std::nullopt;
}

JobStatsByJobIdNotifier& jobStatsByJobIdProvider()
{
    return ServiceSlot<JobStatsByJobIdNotifier>::get();
}
