#pragma once

#include <QCoroTask>
#include <functional>

// Runs the stored jobs of the selected connection on their cron schedules.
class TaskScheduler
{
public:
    static TaskScheduler& instance();

    // Registers the schedules of the selected connection's stored jobs.
    QCoro::Task<void> startScheduler();
    // Drops every schedule and registers those of the now selected connection again.
    void rescheduleTasks();
};
