#include "controller/task_scheduler.h"

#include "controller/connection_controller.h"
#include "controller/jobs/job_run.h"
#include "model/job_config.h"
#include "util/dprint.h"
#include "util/service_slot.h"
#include "util/worker_thread.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <vector>

QString TaskSchedule::cronText() const
{
    return QStringList{minutes, hours, daysOfMonth, months, daysOfWeek}.join(QLatin1Char(' '));
}

QString expandRange(const QString& text)
{
    static const QRegularExpression stepped(QStringLiteral("^(\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = stepped.match(text);
    if (!match.hasMatch())
        return text;
    const qint64 start = match.captured(1).toLongLong();
    const qint64 end = match.captured(2).toLongLong();
    const qint64 step = match.captured(3).toLongLong();
    if (step <= 0)
        return text;
    QStringList values;
    for (qint64 v = start; v <= end; v += step)
        values << QString::number(v);
    return values.join(QLatin1Char(','));
}

TaskScheduler& TaskScheduler::instance()
{
    return ServiceSlot<TaskScheduler>::get();
}

TaskScheduler::TaskScheduler(const Clock* clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_runner(std::make_unique<CronRunner>(clock))
{
    m_runner->setWakeHandler([this](const QDateTime& minute) { minuteTick(minute); });
    m_storeChanged.setSingleShot(true);
    m_storeChanged.setInterval(0);
    connect(&m_storeChanged, &QTimer::timeout, this, &TaskScheduler::rescheduleTasks);
    connect(&DatabaseProvider::instance(), &DatabaseProvider::jobsChanged, this, [this] {
        if (m_runsScheduledJobs)
            m_storeChanged.start();
    });
}

void TaskScheduler::setRunsScheduledJobs(bool runs)
{
    m_runsScheduledJobs = runs;
    if (!runs) {
        // A store change seen just before is not followed either.
        m_storeChanged.stop();
        ++m_generation;
        replaceRunner();
        m_runner->close();
    }
}

QCoro::Task<QList<Job>> TaskScheduler::readJobs()
{
    const std::shared_ptr<ConnectionInfo> selected = connectionControllerProvider().selectedConnection();
    const std::optional<QString> connection =
        selected ? std::optional<QString>(selected->displayName) : std::nullopt;
    QList<Job> all = co_await Job::getAll();
    // Copies of plain records, made beside the event loop: a large store never stalls it.
    QList<Job> kept = co_await onBackgroundThread([all, connection] {
        QList<Job> kept;
        for (const Job& job : all) {
            if (job.isChild())
                continue;
            if (connection ? job.connectionName.value != *connection : !job.connectionName.isNull())
                continue;
            kept.append(Job::fromRow(job.toRow()));
        }
        return kept;
    });
    // The records left out go back to the store's thread, which read them.
    freeOnStoreThread(std::move(all));
    co_return kept;
}

std::optional<TaskSchedule> TaskScheduler::readSchedule(const std::optional<QString>& configJson)
{
    if (!configJson || configJson->isEmpty())
        return std::nullopt;
    std::optional<JobConfigReader> reader = JobConfigReader::parse(*configJson);
    if (!reader)
        return std::nullopt;
    TaskSchedule schedule;
    schedule.enableScheduling = reader->boolean(QStringLiteral("enableScheduling"), false);
    auto field = [&](const char* key) {
        const QString text = reader->text(QLatin1String(key)).value_or(QString());
        return text.isEmpty() ? QStringLiteral("*") : expandRange(text);
    };
    schedule.minutes = field("minutes");
    schedule.hours = field("hours");
    schedule.daysOfWeek = field("daysOfWeek");
    schedule.daysOfMonth = field("daysOfMonth");
    schedule.months = field("months");
    if (!reader->ok())
        return std::nullopt;
    return schedule;
}

std::optional<TaskSchedule> TaskScheduler::loadSchedule(const Job& job)
{
    appLogDebug(QStringLiteral("readJobs - configJson: ") + job.configJson.valueOr(QStringLiteral("null")));
    return readSchedule(job.configJson.value);
}

namespace {

// One job's schedule as read beside the event loop: its cron expression when it is switched
// on and readable, else why not.
struct ReadSchedule
{
    std::optional<TaskSchedule> schedule;
    std::optional<CronExpression> expression;
    QString cronError;
};

// Logging and registering run in turns this long, so that the window answers in between.
constexpr int kRegisterTurnMs = 20;

} // namespace

QCoro::Task<void> TaskScheduler::startScheduler()
{
    appLogInfo(QStringLiteral("Starting scheduler..."));
    if (!m_runsScheduledJobs)
        co_return;
    // Every start replaces what an earlier one registered or is still reading: start-up's start
    // and the connection flow's reschedule may come in either order, and each job gets one task.
    const quint64 generation = ++m_generation;
    replaceRunner();
    QPointer<TaskScheduler> self(this);
    // Read before the jobs: a change that another process makes after it is seen next minute.
    const std::optional<std::pair<Database*, qint64>> version = co_await storeVersion();
    // Stopped, or started again, meanwhile: no jobs are read for this start.
    if (!self || generation != m_generation)
        co_return;
    QList<Job> jobs;
    try {
        jobs = co_await readJobs();
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Scheduler: cannot read the stored jobs: ") + e.message());
        co_return;
    }
    // A reschedule came while the jobs were read: that later start registers. The records
    // read go back to the store's thread, as every large list read there does.
    if (!self || generation != m_generation) {
        freeOnStoreThread(std::move(jobs));
        co_return;
    }
    freeOnStoreThread(std::exchange(m_jobs, jobs));
    m_storeVersion = version;
    // Decoding every option record and cron text is pure work on copies: beside the event loop.
    std::vector<ReadSchedule> read = co_await onBackgroundThread([jobs] {
        std::vector<ReadSchedule> result;
        result.reserve(size_t(jobs.size()));
        for (const Job& job : jobs) {
            ReadSchedule r;
            r.schedule = readSchedule(job.configJson.value);
            if (r.schedule && r.schedule->enableScheduling) {
                try {
                    r.expression = CronExpression::parse(r.schedule->cronText());
                } catch (const CronError& e) {
                    r.cronError = QString::fromUtf8(e.what());
                }
            }
            result.push_back(std::move(r));
        }
        return result;
    });
    if (!self || generation != m_generation) {
        freeOnWorkerThread(std::move(read));
        freeOnStoreThread(std::move(jobs));
        co_return;
    }
    // The log lines and tasks in job order, a short turn at a time.
    QElapsedTimer turn;
    turn.start();
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (turn.elapsed() >= kRegisterTurnMs) {
            // A timer of its own, so that timers that came due meanwhile run first.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (!self || generation != m_generation) {
                freeOnWorkerThread(std::move(read));
                freeOnStoreThread(std::move(jobs));
                co_return;
            }
            turn.restart();
        }
        const Job& job = jobs.at(i); // read only: the list stays shared with the kept one
        const ReadSchedule& r = read[size_t(i)];
        appLogDebug(QStringLiteral("readJobs - configJson: ") +
                    job.configJson.valueOr(QStringLiteral("null")));
        if (!r.schedule) {
            if (!job.configJson.valueOr(QString()).isEmpty())
                appLogError(QStringLiteral("Scheduler: skipped job %1, its options cannot be read")
                                .arg(job.title.valueOr(QString())));
            continue;
        }
        if (!r.schedule->enableScheduling)
            continue;
        appLogDebug(QStringLiteral("Cron schedule: ") + r.schedule->cronText());
        if (!r.expression) {
            appLogError(QStringLiteral("Scheduler: skipped job %1: %2")
                            .arg(job.title.valueOr(QString()), r.cronError));
            continue;
        }
        m_runner->addTask(*r.expression, [this, job] { return runTask(job); });
    }
    freeOnWorkerThread(std::move(read));
    emit tasksRegistered();
}

void TaskScheduler::rescheduleTasks()
{
    appLogInfo(QStringLiteral("Rescheduling all tasks..."));
    startScheduler();
}

void TaskScheduler::replaceRunner()
{
    // A tick of the old runner may still be on the stack.
    m_runner->close();
    m_runner.release()->deleteLater();
    m_runner = std::make_unique<CronRunner>(m_clock);
    m_runner->setWakeHandler([this](const QDateTime& minute) { minuteTick(minute); });
}

QCoro::Task<std::optional<std::pair<Database*, qint64>>> TaskScheduler::storeVersion()
{
    try {
        Database* db = co_await database();
        const qint64 version = co_await db->dataVersion();
        co_return std::pair{db, version};
    } catch (const DbError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> TaskScheduler::minuteTick(QDateTime minute)
{
    if (m_checkingStore || !m_runsScheduledJobs) {
        m_runner->tick(minute);
        co_return;
    }
    m_checkingStore = true;
    QPointer<TaskScheduler> self(this);
    const std::optional<std::pair<Database*, qint64>> version = co_await storeVersion();
    if (!self)
        co_return;
    // Another window saved, changed or deleted jobs: the tasks follow them from this minute.
    if (version && m_storeVersion && *version != *m_storeVersion && m_runsScheduledJobs) {
        std::optional<QList<Job>> jobs;
        try {
            jobs = co_await readJobs();
        } catch (const DbError&) {
        }
        if (!self)
            co_return;
        if (jobs && *jobs != m_jobs) {
            appLogInfo(QStringLiteral("The stored jobs were changed elsewhere: rescheduling"));
            co_await startScheduler();
            if (!self)
                co_return;
        } else {
            m_storeVersion = version;
        }
    }
    m_checkingStore = false;
    m_runner->tick(minute);
}

QCoro::Task<void> TaskScheduler::runTask(Job job)
{
    appLogInfo(QStringLiteral("Task running for job: ") + job.title.valueOr(QString()));
    const QList<Job> children = co_await Job::getChildJobs(job);
    RunSyncOptions options;
    options.scheduledRun = true;
    // The long-lived reference: tracking and history outlive any view.
    const ViewRef* ref = ViewRef::global();
    // A deleted remote is told in plain words, once this minute; no engine request is sent.
    if (co_await refuseScheduledRunOfGoneRemote(job, children, ref))
        co_return;
    runSync(job, ref, options);
    for (const Job& child : children)
        runSync(child, ref, options);
}
