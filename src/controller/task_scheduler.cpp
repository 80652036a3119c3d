#include "controller/task_scheduler.h"

#include "util/dprint.h"

TaskScheduler& TaskScheduler::instance()
{
    static TaskScheduler scheduler;
    return scheduler;
}

QCoro::Task<void> TaskScheduler::startScheduler()
{
    appLogInfo(QStringLiteral("Starting scheduler..."));
    // The job store holds no scheduled jobs until stored sync jobs exist.
    co_return;
}

void TaskScheduler::rescheduleTasks()
{
    appLogInfo(QStringLiteral("Rescheduling all tasks..."));
    ++m_rescheduleCount;
}
