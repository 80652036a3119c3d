/*
 * Each coroutine here awaits the same lock before it touches the job map, so overlapping calls
 * take turns.
 */
#include "controller/core_stat_job_manager.h"

#include "util/dprint.h"
#include "util/service_slot.h"

CoreStatJobManager& coreStatJobManager()
{
    return ServiceSlot<CoreStatJobManager>::get();
}

QCoro::Task<void> CoreStatJobManager::addCoreStatJob(int jobId, QStringList paths)
{
    auto guard = co_await m_lock.lock();
    appLogDebug(QStringLiteral("Adding job: ") + QString::number(jobId) + QStringLiteral(" for path: [") +
                paths.join(QStringLiteral(", ")) + QLatin1Char(']'));
    // An unknown id gets an empty list from operator[] first, so new and existing jobs share this
    // line.
    m_jobs[jobId].append(paths);
}

QCoro::Task<void> CoreStatJobManager::removeJob(int jobId)
{
    auto guard = co_await m_lock.lock();
    m_jobs.remove(jobId);
}

QCoro::Task<bool> CoreStatJobManager::isEmpty()
{
    auto guard = co_await m_lock.lock();
    co_return m_jobs.isEmpty();
}
