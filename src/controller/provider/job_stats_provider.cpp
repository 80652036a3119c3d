#include "controller/provider/job_stats_provider.h"

#include "controller/api.h"
#include "controller/job_group_info.h"
#include "util/dprint.h"
#include "util/service_slot.h"

QCoro::Task<void> JobStatsByJobIdNotifier::fetchJobStatusById(int jobId)
{
    auto guard = co_await m_lock.lock();
    if (!m_activeJobIds.contains(jobId))
        co_return;
    try {
        const std::optional<StatsItem> reply = co_await API::readCoreStatsJob(jobId);
        const std::optional<JobStatsItemJobId> previous = rowOf(jobId);
        // A failed request keeps the row's last figures; a first one shows an empty row.
        if (!reply && previous)
            throw std::runtime_error("the statistics could not be read; the last figures stay");
        const StatsItem stats = reply.value_or(StatsItem{});
        JobStatsItemJobId row{jobId, stats, true};
        QList<JobStatsItemJobId> next = state();
        bool replaced = false;
        for (JobStatsItemJobId& existing : next) {
            if (existing.jobId == jobId) {
                row.expanded = existing.expanded;
                existing = row;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            next.append(row);
        setState(std::move(next));
        if (!reply)
            throw std::runtime_error("the statistics could not be read");

        if (JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(jobId))) {
            info->transferTime = stats.transferTime.value_or(0);
            info->totalBytes = stats.totalBytes.value_or(0);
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

QCoro::Task<void> JobStatsByJobIdNotifier::removeFetchJobStatusById(int jobId)
{
    auto guard = co_await m_lock.lock();
    m_activeJobIds.remove(jobId);
    QList<JobStatsItemJobId> next;
    for (const JobStatsItemJobId& row : state())
        if (row.jobId != jobId)
            next.append(row);
    if (next.size() != state().size())
        setState(std::move(next));
}

void JobStatsByJobIdNotifier::toggleExpand(int jobId)
{
    QList<JobStatsItemJobId> next = state();
    for (JobStatsItemJobId& row : next)
        if (row.jobId == jobId)
            row.expanded = !row.expanded;
    setState(std::move(next));
}

std::optional<JobStatsItemJobId> JobStatsByJobIdNotifier::rowOf(int jobId) const
{
    for (const JobStatsItemJobId& row : state())
        if (row.jobId == jobId)
            return row;
    return std::nullopt;
}

JobStatsByJobIdNotifier& jobStatsByJobIdProvider()
{
    return ServiceSlot<JobStatsByJobIdNotifier>::get();
}
