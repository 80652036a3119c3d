#include "controller/task_scheduler.h"

#include "util/dprint.h"
#include "util/service_slot.h"

TaskScheduler& TaskScheduler::instance()
{
    return ServiceSlot<TaskScheduler>::get();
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
}
