#pragma once

#include "util/async_lock.h"

#include <QCoroTask>
#include <QMap>
#include <QStringList>

// The paths registered per tracked job.
class CoreStatJobManager
{
public:
    // Appends to the job's paths (duplicates stay), or stores them for a new job.
    QCoro::Task<void> addCoreStatJob(int jobId, QStringList paths);
    QCoro::Task<void> removeJob(int jobId);
    QCoro::Task<bool> isEmpty();
    QStringList pathsOf(int jobId) const { return m_jobs.value(jobId); }
    bool contains(int jobId) const { return m_jobs.contains(jobId); }

private:
    QMap<int, QStringList> m_jobs;
    AsyncLock m_lock;
};

CoreStatJobManager& coreStatJobManager();
