/*
 * Tests how job rows in the store become cron tasks and how a due task runs its job and records
 * history. The tests insert jobs into a temporary database, let a scheduler read them, then
 * compare the expressions held by its cron runner. Runs are triggered either by handing a chosen
 * minute to tick() or by a clock held just short of a minute, so no test waits for a real one.
 * Reading and running finish asynchronously: waitUntil polls for what must happen, and a short
 * fixed wait leaves room for what must not. The log, the job providers and the selected connection
 * are shared by the whole process, which is why tests clear them or wait for them to settle.
 */
#include "controller/task_scheduler.h"

#include "controller/connection_controller.h"
#include "controller/core_stat_job_manager.h"
#include "controller/job_group_info.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "db/history.h"
#include "db/sqlite_fixture.h"
#include "l10n/app_localizations.h"
#include "model/job_config.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/engine_session.h"
#include "support/selected_engine.h"
#include "support/temp_database.h"
#include "util/global.h"
#include "util/talker.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

class FixedClock : public Clock
{
public:
    // Half a minute from either edge of the minute. A schedule such as "* * * 1,4,7,10 *" matches
    // in January, but its next minute is still 30 seconds off, so it does not fire while a test
    // looks at the tasks.
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 1), QTime(0, 0, 30)); }
};

// Always a moment before 08:31: the runner wakes at once, again and again, into that minute.
class JustBeforeClock : public Clock
{
public:
    // Five milliseconds short of 08:31:00. Time does not move on, so a task for "31 8" stays just
    // ahead however often the clock is read.
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 1), QTime(8, 30, 59, 995)); }
};

// A field left empty becomes "*" in the cron text. The fields come out as minute, hour, day,
// month, weekday, so schedule("30", "2") reads "30 2 * * *" and a months value lands in fourth
// place.
JobConfig schedule(const QString& minutes, const QString& hours, const QString& months = {})
{
    JobConfig config;
    config.enableScheduling = true;
    config.minutes = minutes;
    config.hours = hours;
    config.months = months;
    return config;
}

// Builds the row without storing it. The config is taken as raw text so that a test can pass
// broken JSON, and the paths are made up: a test that lets the job copy files must set srcPath and
// dstPath itself.
Job makeJob(const QString& title, const QString& connection, const QString& configJson)
{
    Job job;
    job.title = title;
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = QStringLiteral("/nowhere/src");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = QStringLiteral("/nowhere/dst");
    job.configJson = configJson;
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = connection;
    return job;
}

// Stores a job with a well-formed config and returns the new row's id. Broken configs have to go
// through makeJob() directly.
qint64 store(const QString& title, const QString& connection, const JobConfig& config)
{
    return runTask(Job::insert(makeJob(title, connection, QString::fromUtf8(config.toJson().toJson()))));
}

// Waits up to 5 seconds for job tracking to go idle, so that a run does not carry over into what
// follows. It clears nothing itself, and a timeout is not reported to the caller.
void resetTracking()
{
    waitUntil([] { return jobStatusProvider().idle(); }, 5000);
}

// Compares only the start of each message, so a test can name the job without fixing the wording
// of the reason after it. The history is shared, so it must be cleared first if older messages
// could match.
bool logged(const QString& start)
{
    for (const auto& entry : Global::talker().history())
        if (entry.message.startsWith(start))
            return true;
    return false;
}

// A job store, an engine with "src/a.txt" and the selected connection's name. The program's
// own scheduler, on the wall clock, is kept from running the test's jobs too.
struct ScheduledRunSetup
{
    ScheduledRunSetup()
    {
        TaskScheduler::instance().setRunsScheduledJobs(false);
        // Without an engine there is no connection to take a name from, and mine stays empty.
        // Tests therefore assert session.ok() before they use the rest.
        if (session.ok()) {
            session.writeFile("src/a.txt", "hello");
            mine = connectionControllerProvider().selectedConnection()->displayName;
        }
    }
    // Members are built in this order and destroyed in reverse: the database is there before the
    // session and outlives it.
    TempDatabase db;
    EngineSession session;
    QString mine;
};

} // namespace

TEST(TaskSchedule, StoredFieldsBecomeCronText)
{
    // The step counts from the start of the range and stops at its end: 3, 6, 9, and 12 is past
    // 10.
    EXPECT_EQ(expandRange("3-10/3"), QStringLiteral("3,6,9"));
    EXPECT_EQ(expandRange("0-59/15"), QStringLiteral("0,15,30,45"));
    // Only a single plain range with a usable step is expanded. A star, a list, a step of zero and
    // a range without a step come back as they were.
    for (const char* unchanged : {"*/15", "1-10/2,12", "5-9/0", "1,2", "1-5"})
        EXPECT_EQ(expandRange(unchanged), QString(unchanged));

    struct Case
    {
        JobConfig config;
        const char* cron;
    };
    // The first case leaves day, month and weekday at "*"; the second shows that cronText()
    // expands the step, 1-12/3 becoming 1,4,7,10.
    for (const Case& c :
         {Case{schedule("30", "2"), "30 2 * * *"}, Case{schedule("", "", "1-12/3"), "* * * 1,4,7,10 *"}}) {
        Job job = makeJob("a", "x", QString::fromUtf8(c.config.toJson().toJson()));
        const std::optional<TaskSchedule> s = TaskScheduler::loadSchedule(job);
        ASSERT_TRUE(s.has_value());
        EXPECT_TRUE(s->enableScheduling);
        EXPECT_EQ(s->cronText(), QString(c.cron));
    }
    // Empty text and broken JSON give no schedule at all, while "{}" gives one that is switched
    // off. A caller has to check both has_value() and enableScheduling.
    EXPECT_FALSE(TaskScheduler::loadSchedule(makeJob("a", "x", "")).has_value());
    EXPECT_FALSE(TaskScheduler::loadSchedule(makeJob("a", "x", "{bad")).has_value());
    const std::optional<TaskSchedule> off = TaskScheduler::loadSchedule(makeJob("a", "x", "{}"));
    ASSERT_TRUE(off.has_value());
    EXPECT_FALSE(off->enableScheduling);
    // Taken alone, this text would be due every minute. Only the enableScheduling flag keeps such
    // a job from running.
    EXPECT_EQ(off->cronText(), QStringLiteral("* * * * *"));
}

TEST(TaskSchedulerTest, RegistersTheTopLevelJobsOfTheSelectedConnectionAndSkipsUnreadableOnes)
{
    TempDatabase db;
    SelectedEngine selected(QStringLiteral("linux"));
    const QString mine = selected.connection()->displayName;
    store("first", mine, schedule("30", "2"));
    runTask(Job::insert(makeJob("unreadable", mine, "{not json")));
    store("bad cron", mine, schedule("1-", "2"));
    store("off", mine, JobConfig{});
    // The child has a valid, enabled schedule, so its isChildJob flag is the only thing that can
    // keep it from getting a task.
    Job child = makeJob("child", mine, QString::fromUtf8(schedule("0", "1").toJson().toJson()));
    child.isChildJob = QStringLiteral("true");
    runTask(Job::insert(child));
    store("other connection", "elsewhere", schedule("5", "5"));
    store("last", mine, schedule("", "", "1-12/3"));
    Global::talker().clear();

    // The scheduler is given the clock's address, so the clock is declared first and destroyed
    // last.
    FixedClock clock;
    TaskScheduler scheduler(&clock);
    runTask(scheduler.startScheduler());
    // The unreadable rows lie between "first" and "last" in the store, so this also shows that a
    // bad row does not stop the rows after it.
    EXPECT_EQ(scheduler.cronRunner().expressions(), (QStringList{"30 2 * * *", "* * * 1,4,7,10 *"}));
    // Seven rows were stored. The child and the job of the other connection are not read, which
    // leaves five; of these, two cannot be scheduled and one is switched off, hence the two
    // expressions above.
    EXPECT_EQ(scheduler.jobs().size(), 5);
    EXPECT_TRUE(logged("Scheduler: skipped job unreadable"));
    EXPECT_TRUE(logged("Scheduler: skipped job bad cron"));

    // Reschedules in a row leave one task per job. Each reads the jobs on the database's
    // thread, so the tasks are there once the last one has registered.
    QSignalSpy registered(&scheduler, &TaskScheduler::tasksRegistered);
    scheduler.rescheduleTasks();
    scheduler.rescheduleTasks();
    scheduler.rescheduleTasks();
    ASSERT_TRUE(waitUntil([&] { return registered.count() > 0; }));
    // One signal is enough to go on, since reschedules may overlap. The extra wait gives a late
    // pass the chance to add its tasks a second time, which the next check would show as repeated
    // expressions.
    QTest::qWait(100);
    EXPECT_EQ(scheduler.cronRunner().expressions(), (QStringList{"30 2 * * *", "* * * 1,4,7,10 *"}));

    // Another process than the main window's keeps no tasks.
    scheduler.setRunsScheduledJobs(false);
    scheduler.rescheduleTasks();
    QTest::qWait(50);
    EXPECT_EQ(scheduler.cronRunner().taskCount(), 0);
}

TEST(TaskSchedulerTest, WithoutAConnectionOnlyJobsWithoutOneAreRead)
{
    TempDatabase db;
    store("named", "nas", schedule("1", "1"));
    Job unnamed = makeJob("unnamed", "x", "{}");
    // makeJob() always writes a connection name, so it is taken out here. A null name is what
    // matches having no connection selected; the row named "nas" must not be read.
    unnamed.connectionName = std::nullopt;
    runTask(Job::insert(unnamed));
    runTask(connectionControllerProvider().selectConnection(nullptr));
    TaskScheduler scheduler;
    // readJobs() is called without starting the scheduler. The job's config is "{}", so being read
    // does not depend on having an enabled schedule.
    const QList<Job> jobs = runTask(scheduler.readJobs());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].title.value, QStringLiteral("unnamed"));
}

TEST(TaskSchedulerTest, AScheduledJobRunsAtItsMinuteWithItsChildren)
{
    ScheduledRunSetup setup;
    ASSERT_TRUE(setup.session.ok());
    EngineSession& session = setup.session;
    Job parent = makeJob("scheduled", setup.mine, QString::fromUtf8(schedule("15", "3").toJson().toJson()));
    parent.srcPath = session.path("src");
    parent.dstPath = session.path("dst1");
    // The copy keeps the parent's 03:15 schedule. A task count of 1 further down proves that the
    // child runs through its parent and not on its own.
    Job child = parent;
    child.isChildJob = QStringLiteral("true");
    child.dstPath = session.path("dst2");
    child.anotherAddTargetList = std::nullopt;
    // The child goes in first because the parent's target list holds its id: a child with id 7 is
    // stored as "[7]".
    const qint64 childId = runTask(Job::insert(child));
    parent.anotherAddTargetList = QStringLiteral("[%1]").arg(childId);
    const qint64 parentId = runTask(Job::insert(parent));

    FixedClock clock;
    TaskScheduler scheduler(&clock);
    runTask(scheduler.startScheduler());
    ASSERT_EQ(scheduler.cronRunner().taskCount(), 1);
    // One minute early: the task must match the exact minute, so no history row may appear.
    scheduler.cronRunner().tick(QDateTime(QDate(2026, 1, 1), QTime(3, 14)));
    QTest::qWait(100);
    EXPECT_TRUE(runTask(History::getHistoryOfJob(parentId)).isEmpty());

    scheduler.cronRunner().tick(QDateTime(QDate(2026, 1, 1), QTime(3, 15)));
    // Asks for exactly one row. If the job ran twice, this would stay false and the wait below
    // would time out.
    auto finished = [&](qint64 id) {
        const QList<History> runs = runTask(History::getHistoryOfJob(id));
        return runs.size() == 1 && runs[0].status.value == QStringLiteral("completed");
    };
    ASSERT_TRUE(waitUntil([&] { return finished(parentId) && finished(childId); }, 15000));
    for (qint64 id : {parentId, childId})
        EXPECT_EQ(runTask(History::getHistoryOfJob(id))[0].executionType.value, 1);
    EXPECT_EQ(session.readFile("dst1/a.txt"), QByteArray("hello"));
    EXPECT_EQ(session.readFile("dst2/a.txt"), QByteArray("hello"));
    resetTracking();
}

TEST(TaskSchedulerTest, AConnectionChangeOrAChangedJobListSwapsTheTasks)
{
    TempDatabase db;
    // The program-wide scheduler is used because the test calls neither startScheduler() nor
    // rescheduleTasks(): the changes of connection and of the job list must reach it by
    // themselves.
    TaskScheduler& scheduler = TaskScheduler::instance();
    store("a job", "engine A", schedule("1", "1"));
    store("b job", "engine B", schedule("2", "2"));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    // Both connections have the same address, so jobs can only be told apart by the connection's
    // name.
    auto a = std::make_shared<ConnectionInfo>(false, QStringLiteral("engine A"), address);
    auto b = std::make_shared<ConnectionInfo>(false, QStringLiteral("engine B"), address);

    auto expressions = [&] { return scheduler.cronRunner().expressions(); };
    runTask(connectionControllerProvider().selectConnection(a));
    EXPECT_TRUE(waitUntil([&] { return expressions() == QStringList{"1 1 * * *"}; }));
    runTask(connectionControllerProvider().selectConnection(b));
    EXPECT_TRUE(waitUntil([&] { return expressions() == QStringList{"2 2 * * *"}; }));

    // New and deleted jobs take effect without waiting for the next change of connection.
    const qint64 added = store("another b job", "engine B", schedule("3", "3"));
    EXPECT_TRUE(waitUntil([&] { return expressions().size() == 2; }));
    runTask(Job::deleteJob(added));
    EXPECT_TRUE(waitUntil([&] { return expressions() == QStringList{"2 2 * * *"}; }));

    // Every stored job names a connection, so with none selected no task may be left.
    runTask(connectionControllerProvider().selectConnection(nullptr));
    EXPECT_TRUE(waitUntil([&] { return expressions().isEmpty(); }));
}

TEST(TaskSchedulerTest, JobsSavedOrDeletedByAnotherWindowAreFollowedAtTheNextMinute)
{
    ScheduledRunSetup setup;
    ASSERT_TRUE(setup.session.ok());
    EngineSession& session = setup.session;
    JustBeforeClock clock;
    // The store has no jobs yet, so the scheduler starts with no tasks and has to find the later
    // row without being told.
    TaskScheduler scheduler(&clock);
    runTask(scheduler.startScheduler());
    EXPECT_EQ(scheduler.cronRunner().taskCount(), 0);

    // Another window's process writes through its own connection to the file.
    SqliteFile other(setup.db.file());
    // The JSON goes into a quoted SQL literal, where a single quote is written as two.
    const QString config = QString::fromUtf8(schedule("31", "8").toJson().toJson()).replace("'", "''");
    const QString insert =
        QStringLiteral("INSERT INTO job (title, type, srcRemote, srcPath, dstRemote, dstPath, configJson, "
                       "anotherAddTargetList, isChildJob, connectionName) VALUES ('from elsewhere', 7, '/', "
                       "'%1', '/', '%2', '%3', '[]', 'false', '%4')")
            .arg(session.path("src"), session.path("dst"), config, setup.mine);
    // SQLite lets one connection write at a time, so a refused write is tried again. A refused
    // insert leaves no row, and the loop ends at the first success, so the job is stored once.
    ASSERT_TRUE(waitUntil([&] { return other.exec(insert); }));
    const qint64 id = other.value("SELECT id FROM job WHERE title = 'from elsewhere'").toLongLong();
    ASSERT_GT(id, 0);

    // The main window's scheduler runs it at 08:31 as a scheduled run.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<History> runs = runTask(History::getHistoryOfJob(id));
            // The clock keeps returning to the same minute, yet exactly one row is expected: a
            // minute that has already been run must not run again.
            return runs.size() == 1 && runs[0].status.value == QStringLiteral("completed");
        },
        15000));
    EXPECT_EQ(runTask(History::getHistoryOfJob(id))[0].executionType.value, 1);
    EXPECT_EQ(session.readFile("dst/a.txt"), QByteArray("hello"));
    EXPECT_EQ(scheduler.cronRunner().expressions(), QStringList{"31 8 * * *"});

    // Deleted there, it has no task here any more.
    ASSERT_TRUE(
        waitUntil([&] { return other.exec(QStringLiteral("DELETE FROM job WHERE id = %1").arg(id)); }));
    EXPECT_TRUE(waitUntil([&] { return scheduler.cronRunner().taskCount() == 0; }));
    resetTracking();
}

// Start-up starts the scheduler while the connection flow may have rescheduled just before or
// just after it: whatever the order, each scheduled job has one task and runs once in its minute.
TEST(TaskSchedulerTest, StartAndRescheduleInEitherOrderRunEachJobOnceInItsMinute)
{
    ScheduledRunSetup setup;
    ASSERT_TRUE(setup.session.ok());
    EngineSession& session = setup.session;
    struct Order
    {
        const char* name;
        bool rescheduleFirst;
    };
    // Keeps titles and target folders apart between rounds, for example dst-first-1 and
    // dst-first-2, so files copied in one round cannot affect the next.
    int round = 0;
    for (const Order& order :
         {Order{"reschedule, then start", true}, Order{"start, then reschedule", false}}) {
        SCOPED_TRACE(order.name);
        ++round;
        QList<qint64> ids;
        for (const char* name : {"first", "second"}) {
            Job job = makeJob(QStringLiteral("%1 %2").arg(name).arg(round), setup.mine,
                              QString::fromUtf8(schedule("15", "3").toJson().toJson()));
            job.srcPath = session.path("src");
            job.dstPath = session.path(QStringLiteral("dst-%1-%2").arg(name).arg(round));
            ids << runTask(Job::insert(job));
        }
        FixedClock clock;
        TaskScheduler scheduler(&clock);
        QSignalSpy registered(&scheduler, &TaskScheduler::tasksRegistered);
        if (order.rescheduleFirst) {
            scheduler.rescheduleTasks();
            runTask(scheduler.startScheduler());
        } else {
            runTask(scheduler.startScheduler());
            scheduler.rescheduleTasks();
        }
        ASSERT_TRUE(
            waitUntil([&] { return registered.count() > 0 && scheduler.cronRunner().taskCount() > 0; }));
        QTest::qWait(200); // an earlier pass that was still reading would have registered by now
        // Two jobs, two tasks. If start and reschedule both added theirs, there would be four.
        EXPECT_EQ(scheduler.cronRunner().taskCount(), 2);

        scheduler.cronRunner().tick(QDateTime(QDate(2026, 1, 1), QTime(3, 15)));
        // Accepts any status but "running", so a failed or doubled run ends the wait at once and
        // is reported by the exact checks below, not as a timeout.
        auto ended = [&](qint64 id) {
            const QList<History> runs = runTask(History::getHistoryOfJob(id));
            return !runs.isEmpty() && runs[0].status.value != QStringLiteral("running");
        };
        ASSERT_TRUE(waitUntil([&] { return ended(ids[0]) && ended(ids[1]); }, 15000));
        // Rows are counted only after tracking has gone idle, which gives a second run of the same
        // job time to show up.
        resetTracking();
        for (qint64 id : ids) {
            const QList<History> runs = runTask(History::getHistoryOfJob(id));
            ASSERT_EQ(runs.size(), 1);
            EXPECT_EQ(runs[0].status.value, QStringLiteral("completed"));
        }
        // Jobs of this round do not run in the next.
        for (qint64 id : ids)
            runTask(Job::deleteJob(id));
    }
}

// A scheduled job whose remote was deleted: each due minute gives one failed Completed row, one
// Log line and one history row in plain words, and nothing is sent to the engine, nor retried.
TEST(TaskSchedulerTest, AScheduledRunOfAJobWhoseRemoteIsGoneSaysSoAndSendsNothing)
{
    ScheduledRunSetup setup;
    ASSERT_TRUE(setup.session.ok());
    // The list makes the job due in two minutes in a row, so the second shows that the first
    // failure neither removed the task nor added extra rows.
    Job job = makeJob("to a deleted remote", setup.mine,
                      QString::fromUtf8(schedule("15,16", "3").toJson().toJson()));
    job.srcPath = setup.session.path("src");
    job.dstRemote = QStringLiteral("gone");
    job.dstPath = QStringLiteral("backup");
    const qint64 id = runTask(Job::insert(job));
    // Both lists are shared by the process. They are emptied so that their sizes can be compared
    // with the number of runs.
    jobStateLogProvider().clear();
    coreTransferredJobProvider().clear();

    FixedClock clock;
    TaskScheduler scheduler(&clock);
    runTask(scheduler.startScheduler());
    ASSERT_EQ(scheduler.cronRunner().taskCount(), 1);
    // Taken from the same localized text the program shows, so the checks do not depend on the
    // language in use.
    const QString text = AppLocalizations::current().remoteNoLongerExists(QStringLiteral("gone"));
    for (int minute : {15, 16}) {
        SCOPED_TRACE(minute);
        // The number of runs so far: 15 gives 1 and 16 gives 2. History, log and completed list
        // must each have grown by exactly one per minute.
        const int runs = minute - 14;
        scheduler.cronRunner().tick(QDateTime(QDate(2026, 1, 1), QTime(3, minute)));
        ASSERT_TRUE(waitUntil([&] { return runTask(History::getHistoryOfJob(id)).size() == runs; }, 15000));
        ASSERT_TRUE(waitUntil([&] { return jobStateLogProvider().state().size() == runs; }));
        const JobStateLogItem line = jobStateLogProvider().state().first();
        EXPECT_EQ(line.operationStatus, OperationStatus::failed);
        EXPECT_EQ(line.details, text);
        ASSERT_EQ(coreTransferredJobProvider().state().size(), runs);
        const JobGroupInfoPtr row = coreTransferredJobProvider().state().first().jobGroupInfo;
        ASSERT_TRUE(row);
        EXPECT_EQ(row->finalError, text);
        const History history = runTask(History::getHistoryOfJob(id)).first();
        EXPECT_EQ(history.status.value, QStringLiteral("error"));
        EXPECT_EQ(history.executionType.value, 1);
        EXPECT_EQ(history.failureDetails.valueOr(QString()), text);
    }
    // Checked after both minutes, so it covers the two runs together.
    for (const char* start : {"/sync/sync", "/sync/copy", "/sync/bisync", "/core/command"})
        EXPECT_TRUE(setup.session.received().requestsTo(start).isEmpty()) << start;
    resetTracking();
}
