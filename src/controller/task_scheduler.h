#pragma once

#include "db/job.h"
#include "util/clock.h"
#include "util/cron_runner.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>

// One job's schedule in cron form: "*" for an empty field, a whole-field stepped range
// written out.
struct TaskSchedule
{
    bool enableScheduling = false;
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;

    // minutes, hours, days of the month, months, days of the week.
    QString cronText() const;
    bool operator==(const TaskSchedule&) const = default;
};

// A field whose whole text is a stepped range "a-b/n" (n above 0) as its values joined by ",";
// any other text unchanged.
QString expandRange(const QString& text);

// Runs the stored jobs of the selected connection on their cron schedules: one task per
// top-level job, which runs the job and its children as scheduled runs.
class TaskScheduler : public QObject
{
    Q_OBJECT
public:
    static TaskScheduler& instance();
    explicit TaskScheduler(const Clock* clock = nullptr, QObject* parent = nullptr);

    // Reads the jobs and registers their tasks in place of those of any earlier start or
    // reschedule, also of one still reading.
    QCoro::Task<void> startScheduler();
    // Drops every task and registers those of the stored jobs again, without waiting.
    void rescheduleTasks();
    // The top-level jobs of the selected connection (of no connection: those without one).
    QCoro::Task<QList<Job>> readJobs();
    // No value when the job has no readable option record.
    static std::optional<TaskSchedule> loadSchedule(const Job& job);
    // The same without its log line: pure work, for any thread.
    static std::optional<TaskSchedule> readSchedule(const std::optional<QString>& configJson);

    // Only one process runs scheduled jobs (the main window's); the others keep no tasks.
    void setRunsScheduledJobs(bool runs);
    bool runsScheduledJobs() const { return m_runsScheduledJobs; }

    const QList<Job>& jobs() const { return m_jobs; }
    CronRunner& cronRunner() { return *m_runner; }

signals:
    // A start has registered its tasks.
    void tasksRegistered();

private:
    QCoro::Task<void> runTask(Job job);
    void replaceRunner();
    // Each whole minute: when another process changed the stored jobs since the last read,
    // their tasks are registered again first; then the tasks due at `minute` run.
    QCoro::Task<void> minuteTick(QDateTime minute);
    // The store's change count as this process's connection reads it; none when unreadable.
    static QCoro::Task<std::optional<std::pair<Database*, qint64>>> storeVersion();

    const Clock* m_clock;
    QList<Job> m_jobs;
    std::unique_ptr<CronRunner> m_runner;
    quint64 m_generation = 0;
    bool m_runsScheduledJobs = true;
    // The change count read when the jobs were last read, and whether a minute's check runs.
    std::optional<std::pair<Database*, qint64>> m_storeVersion;
    bool m_checkingStore = false;
    QTimer m_storeChanged; // jobs added or removed: one reschedule for a burst of changes
};
