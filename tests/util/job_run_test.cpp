/*
 * Checks a sync run from the stored job through the request to the engine and the tracking of the
 * engine's job to the history row and the alert the user sees. Most tests store a job with
 * storedJob, start it with runSync, then wait with runEnded until tracking has moved its row away
 * from "running". ScriptedEngine gives fixed replies where exact bodies or odd statuses matter;
 * EngineSession and RcloneEngine run a real engine. The tracker, the alert and the local paths are
 * shared by the process, so the fixture sets or clears them around each test.
 */
#include "util/job_run.h"

#include "controller/connection_controller.h"
#include "controller/core_stat_job_manager.h"
#include "controller/job_group_info.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "db/history.h"
#include "model/job_config.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/engine_version.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"
#include "support/selected_engine.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "util/alert_provider.h"
#include "util/preferences.h"
#include "util/usage_data_collector.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Gives tracking up to 5 seconds to come to rest. The result is dropped, so running out of time
// does not fail a test here.
void resetTracking()
{
    waitUntil([] { return jobStatusProvider().idle(); }, 5000);
}

QString configText(const JobConfig& config)
{
    return QString::fromUtf8(config.toJson().toJson());
}

// Writes a job to the database and returns it with the id the insert gave, which is what the
// history look-ups need. The exclude rule replaces whatever the caller's config holds, and it is
// the source of "*.gdoc" in the request bodies expected below.
Job storedJob(const QString& src, const QString& dst, int type = Job::kOneWay, JobConfig config = {})
{
    config.excludeRulesEnabled = {".gdoc"};
    Job job;
    job.title = QStringLiteral("nightly");
    job.type = qint64(type);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = src;
    job.dstRemote = QStringLiteral("/");
    job.dstPath = dst;
    job.configJson = configText(config);
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = QStringLiteral("runner tests");
    job.id = runTask(Job::insert(job));
    return job;
}

// Gives nothing both when there is no row and when there are several, so a run that was recorded
// twice fails the tests just as one that was not recorded.
std::optional<History> onlyRunOf(const Job& job)
{
    const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
    if (runs.size() != 1)
        return std::nullopt;
    return runs.first();
}

// Stays false while there is no single row, so waiting on it covers the time before the row is
// written too. An end with an error counts as ended: tests check the status separately.
bool runEnded(const Job& job)
{
    const std::optional<History> run = onlyRunOf(job);
    return run && run->status.value != QStringLiteral("running");
}

// An engine that answers as told, for replies a real one cannot be made to give.
struct ScriptedEngine
{
    FakeHttpServer server;
    // The id is the same 7 that the start reply hands out as jobid. With these defaults a run is
    // already finished and successful at its first status poll.
    QJsonObject status{{"id", 7}, {"finished", true}, {"success", true}, {"error", ""}};
    QJsonObject stats{{"bytes", 10}, {"transfers", 1}, {"transferTime", 1.5}, {"errors", 0}};
    int startStatus = 200;

    ScriptedEngine()
    {
        server.listen();
        // The handler keeps a pointer to this object and reads the fields at each request. A test
        // can therefore change status, stats or startStatus after construction and the next reply
        // follows, but the object must stay where it was built.
        server.setHandler([this](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            if (request.path == "/sync/sync" || request.path == "/sync/bisync") {
                response.status = startStatus;
                response.body = R"({"jobid":7})";
            } else if (request.path == "/job/status") {
                response.body = QJsonDocument(status).toJson(QJsonDocument::Compact);
            } else if (request.path == "/core/stats") {
                response.body = QJsonDocument(stats).toJson(QJsonDocument::Compact);
            } else if (request.path == "/core/transferred") {
                response.body = R"({"transferred":[]})";
            }
            // Other paths, such as /core/command, get the default response.
            return response;
        });
    }
    // Filters by exact path and keeps the order of the server's own record, so index 0 is the
    // first request to that path.
    QList<QByteArray> bodiesOf(const QByteArray& path) const
    {
        QList<QByteArray> bodies;
        for (const auto& request : server.requests())
            if (request.path == path)
                bodies << request.body;
        return bodies;
    }
};

class JobRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // storedJob uses "/" as the remote on both sides, and this registers it as a local root.
        SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
        globalAlertProvider().clearAlert();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so a run that is still tracked
        // can finish its row while the database exists.
        resetTracking();
        globalAlertProvider().clearAlert();
    }
    TempDatabase database;
};

} // namespace

TEST_F(JobRun, EngineLocationsAreBuiltAsTheListingNamesThem)
{
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/"), QStringLiteral("/mnt/usb/")};
    {
        // The inner block ends this selection before the Windows one below is made.
        SelectedEngine linux(QStringLiteral("linux"));
        struct Case
        {
            const char* remote;
            const char* path;
            const char* location;
            bool local;
        };
        // For a remote the leading slash of the path goes and one colon joins the two, whether or
        // not the name brings its own: "work:" and "/a" give "work:a". For a local root the parts
        // join with a single slash: "/mnt/usb/" and "/docs" give "/mnt/usb/docs".
        for (const Case& c : std::initializer_list<Case>{{"/", "/home/a/src", "/home/a/src", true},
                                                         {"work", "/docs/2024", "work:docs/2024", false},
                                                         {"work", "/", "work:", false},
                                                         {"work", "", "work:", false},
                                                         {"work:", "/a", "work:a", false},
                                                         {"/mnt/usb/", "/docs", "/mnt/usb/docs", true}}) {
            // Starts as the opposite of the expected value, so a call that leaves the flag
            // untouched fails.
            bool local = !c.local;
            EXPECT_EQ(jobFsString(c.remote, c.path, &local), QString(c.location)) << c.remote << c.path;
            EXPECT_EQ(local, c.local) << c.remote;
        }
    }
    SelectedEngine windows(QStringLiteral("windows"));
    bool local = false;
    // A drive root is a local root by its form, registered or not.
    EXPECT_EQ(jobFsString("E:/", "/Data", &local), QStringLiteral("E:/Data"));
    EXPECT_TRUE(local);
}

TEST_F(JobRun, StoredOptionsBecomeEngineOptionsWithinTheirLimits)
{
    const std::optional<API::SyncOptions> defaults = runnerSyncOptions(QStringLiteral("{}"));
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->transfers, 4);
    EXPECT_EQ(defaults->checkers, 8);
    EXPECT_EQ(defaults->retries, 3);
    EXPECT_EQ(defaults->multiThreadStreams, 0);
    EXPECT_TRUE(defaults->createEmptySrcDirs);
    EXPECT_FALSE(defaults->maxSize || defaults->maxAge || defaults->maxDepth);

    struct Case
    {
        const char* record;
        int transfers, checkers, streams, retries;
    };
    // Numbers outside the limits are moved to the nearest one instead of being refused. Transfers
    // of 0 become 1 and 500 become 64; streams of -1 become 0 and 20 become 8; retries of 0 become
    // 1, while 9 is kept. A missing key takes its default, as with the 4 transfers of the first
    // record.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"numEqualityCheckers":2})", 4, 2, 0, 3},
             {R"({"transfers":0,"numEqualityCheckers":0,"multiThreadStreams":-1,"retries":0})", 1, 1, 0, 1},
             {R"({"transfers":500,"multiThreadStreams":20,"retries":9})", 64, 8, 8, 9}}) {
        SCOPED_TRACE(c.record);
        const std::optional<API::SyncOptions> o = runnerSyncOptions(QString::fromLatin1(c.record));
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->transfers, c.transfers);
        EXPECT_EQ(o->checkers, c.checkers);
        EXPECT_EQ(o->multiThreadStreams, c.streams);
        EXPECT_EQ(o->retries, c.retries);
    }

    // A limit counts only when its own Enabled flag is true: the same "100" is dropped here and
    // taken below.
    const std::optional<API::SyncOptions> off =
        runnerSyncOptions(R"({"maxSize":"100","maxSizeEnabled":false})");
    EXPECT_FALSE(off->maxSize.has_value());
    // The blank in " 3" is trimmed. Of the exclude entries, ".pdf" becomes the pattern "*.pdf",
    // while "Others" adds no rule.
    const std::optional<API::SyncOptions> on = runnerSyncOptions(
        R"({"maxSize":"100","maxSizeEnabled":true,"maxDepth":" 3","maxDepthEnabled":true,"excludeRulesEnabled":[".pdf","Others"]})");
    EXPECT_EQ(on->maxSize, QStringLiteral("100"));
    EXPECT_EQ(on->maxDepth, QStringLiteral("3"));
    EXPECT_EQ(on->excludeRules, QStringList{"*.pdf"});

    QString error;
    // A depth that is no number, a number given as a string, an array in place of an object, and
    // JSON that breaks off. Each is refused as a whole, with no fall-back to the defaults.
    for (const char* bad :
         {R"({"maxDepth":"deep","maxDepthEnabled":true})", R"({"transfers":"4"})", "[]", "{"}) {
        // Cleared each round, or the message of the previous record would satisfy the check for
        // this one.
        error.clear();
        EXPECT_FALSE(runnerSyncOptions(QString::fromLatin1(bad), &error).has_value()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST_F(JobRun, RequestBodiesOfOneWayAndTwoWayRuns)
{
    ScriptedEngine engine;
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    const Job oneWay = storedJob("/home/a/src", "/home/a/dst");
    EXPECT_EQ(runTask(runSync(oneWay, nullptr)), 7);
    ASSERT_EQ(engine.bodiesOf("/sync/sync").size(), 1);
    // The body is compared byte by byte, so the order of the keys is part of what is expected, not
    // only their values.
    EXPECT_EQ(
        engine.bodiesOf("/sync/sync")[0],
        QByteArray(
            R"({"srcFs":"/home/a/src","dstFs":"/home/a/dst","createEmptySrcDirs":true,"_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
            R"("_filter":{"ExcludeRule":["*.gdoc"]}})"));
    // The scripted engine gives each run the id 7. The first run has to end, and its tracking with
    // it, before the second starts under the same id.
    EXPECT_TRUE(waitUntil([&] { return runEnded(oneWay); }));
    resetTracking();

    JobConfig config;
    // Shows up as "force":true in the body below, while "resync":true comes from the options
    // passed to runSync and not from the stored job.
    config.forceSync = true;
    const Job twoWay = storedJob("/home/a/src", "/home/a/dst", Job::kTwoWay, config);
    RunSyncOptions resync;
    resync.withResync = true;
    EXPECT_EQ(runTask(runSync(twoWay, nullptr, resync)), 7);
    ASSERT_EQ(engine.bodiesOf("/sync/bisync").size(), 1);
    EXPECT_EQ(
        engine.bodiesOf("/sync/bisync")[0],
        QByteArray(
            R"({"path1":"/home/a/src","path2":"/home/a/dst","resync":true,"createEmptySrcDirs":true,)"
            R"("force":true,"checkSync":"true","_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
            R"("_filter":{"ExcludeRule":["*.gdoc"]}})"));
    EXPECT_TRUE(waitUntil([&] { return runEnded(twoWay); }));
}

TEST_F(JobRun, AHandRunOfTwoLocalFoldersIsRecordedFromRunningToCompleted)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("src/a.txt", "hello");
    session.writeFile("src/sub/b.txt", "world!!");
    QDir().mkpath(session.path("dst"));
    const Job job = storedJob(session.path("src"), session.path("dst"));

    // No view watches this run: it is tracked to its end all the same.
    const int engineJob = runTask(runSync(job, nullptr));
    ASSERT_GE(engineJob, 0);
    // The row is there as soon as runSync has returned, before the engine's job is known to have
    // ended.
    std::optional<History> run = onlyRunOf(job);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->status.value, QStringLiteral("running"));
    EXPECT_EQ(run->executionType.value, 0);
    EXPECT_TRUE(run->startTime.value->contains('T'));
    EXPECT_TRUE(jobStatusProvider().isRegistered(engineJob));
    // Links the two ids: the tracking record is found by the engine's job id and carries the id of
    // the stored job, by which the history is looked up.
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(engineJob))->jobManagerJobId, static_cast<int>(*job.id.value));

    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }, 15000));
    run = onlyRunOf(job);
    EXPECT_EQ(run->status.value, QStringLiteral("completed"));
    EXPECT_EQ(run->numFiles.value, 2);
    // "hello" is 5 bytes and "world!!" is 7, so the two files make 12.
    EXPECT_EQ(run->numBytes.value, 12);
    EXPECT_GE(run->elapsedTime.valueOr(-1), 0);
    EXPECT_EQ(session.readFile("dst/sub/b.txt"), QByteArray("world!!"));
    // Waited for on its own, as the row reaching its end does not promise that the job's last
    // execution is stored already.
    EXPECT_TRUE(waitUntil([&] { return !runTask(Job::get(*job.id.value)).lastExecution.isNull(); }));

    // A source that is not there: the engine's job fails.
    const Job broken = storedJob(session.path("missing"), session.path("dst2"));
    // The start itself succeeds and returns an id. The missing source only shows later, through
    // the state of the engine's job, so the run has a row that ends in "error".
    ASSERT_GE(runTask(runSync(broken, ViewRef::global())), 0);
    ASSERT_TRUE(waitUntil([&] { return runEnded(broken); }, 15000));
    EXPECT_EQ(onlyRunOf(broken)->status.value, QStringLiteral("error"));
}

// The engine is killed during a run and a new one starts on its port, where a job of the same
// id finishes well: the run ends as an error and takes nothing of that other job.
TEST_F(JobRun, ARunWhoseEngineWasKilledEndsAsAnErrorWithoutAnotherEnginesFigures)
{
    QTemporaryDir files;
    QDir().mkpath(files.filePath("src"));
    QFile big(files.filePath("src/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 8 MiB at the 512 KiB per second set below takes about 16 seconds, which leaves time to kill
    // the engine in the middle of the copy.
    big.write(QByteArray(8 * 1024 * 1024, 'k'));
    big.close();
    RcloneEngine::Options slow;
    slow.extraArgs = {QStringLiteral("--bwlimit=512k")};
    auto engine = std::make_unique<RcloneEngine>(slow);
    ASSERT_TRUE(engine->start());
    auto selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine->address(),
                                                     engine->options().user, engine->options().password);
    const Job job = storedJob(files.filePath("src"), files.filePath("dst"));
    const int killed = runTask(runSync(job, ViewRef::global()));
    ASSERT_GT(killed, 0);
    // Waits until the tracker has taken figures from the first engine, so the kill hits a run that
    // is really being followed.
    ASSERT_TRUE(waitUntil(
        [&] {
            const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(killed));
            return record && record->totalBytes > 0;
        },
        8000));

    const int port = engine->port();
    engine->stop(); // SIGKILL
    RcloneEngine::Options again;
    // The same port puts the new engine at the address the selection already holds, so the
    // tracker's polls for the killed run now reach it.
    again.port = port;
    engine = std::make_unique<RcloneEngine>(again);
    ASSERT_TRUE(engine->start());
    // The new engine numbers its calls from 1 again, the tracker's polls of the killed run among
    // them: fillers bring its count up to just below the killed id, read from their own ids, then
    // a small copy takes that id and finishes well.
    int last = 0;
    // With a killed id of 5, folders are made until one call returns 4 or more; polls in between
    // use up ids too, so fewer than four may do. The second condition bounds the loop. mid(1)
    // drops the leading slash, because the "/" remote already stands for it.
    for (int i = 1; last < killed - 1 && i < killed; ++i)
        last = runTask(API::createDirectoryJob("/", files.filePath("filler%1").arg(i).mid(1),
                                               JobGroupType::newFolder, nullptr, true));
    QDir().mkpath(files.filePath("small"));
    QFile small(files.filePath("small/s.bin"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(QByteArray(3333, 's'));
    small.close();
    // Proves that the copy really took the killed run's id. With another id the checks below would
    // pass without testing the mix-up.
    ASSERT_EQ(runTask(API::syncCopyJob(files.filePath("small"), files.filePath("small-copy"),
                                       JobGroupType::copy, nullptr)),
              killed);

    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }, 15000));
    const std::optional<History> run = onlyRunOf(job);
    EXPECT_EQ(run->status.value, QStringLiteral("error"));
    EXPECT_NE(run->numBytes.valueOr(0), 3333); // not the other engine's job
}

TEST_F(JobRun, TheEnginesFailedStatusMakesTheRunAnErrorEvenWithoutCountedErrors)
{
    ScriptedEngine engine;
    // The counted errors are 0, so the failed success flag alone has to turn the run into an
    // error.
    engine.status =
        QJsonObject{{"id", 7}, {"finished", true}, {"success", false}, {"error", "directory not found"}};
    engine.stats = QJsonObject{{"bytes", 0}, {"transfers", 0}, {"errors", 0}, {"transferTime", 7.9}};
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    const Job job = storedJob("/home/a/src", "/home/a/dst");
    ASSERT_EQ(runTask(runSync(job, nullptr)), 7);
    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }));
    const History run = *onlyRunOf(job);
    EXPECT_EQ(run.status.value, QStringLiteral("error"));
    // The 7.9 seconds are cut to whole seconds, not rounded to 8.
    EXPECT_EQ(run.elapsedTime.value, 7);
    EXPECT_FALSE(globalAlertProvider().state().visible); // one-way runs are never checked again
}

TEST_F(JobRun, AShortFailedTwoWayRunTellsWhyFromItsOwnStatus)
{
    ScriptedEngine engine;
    engine.status = QJsonObject{{"id", 7},
                                {"finished", true},
                                {"success", false},
                                {"error", "bisync aborted: must run --resync to recover"}};
    // Leaves out the error count and keeps the transfer time at 0.2 seconds, which makes this the
    // short failed run that is checked again.
    engine.stats = QJsonObject{{"transferTime", 0.2}};
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    const Job job = storedJob("/home/a/src", "/home/a/dst", Job::kTwoWay);
    ASSERT_EQ(runTask(runSync(job, ViewRef::global())), 7);
    ASSERT_TRUE(waitUntil([&] { return globalAlertProvider().state().visible; }));
    EXPECT_EQ(globalAlertProvider().state().message,
              QStringLiteral("Error: bisync aborted: must run --resync to recover"));
    EXPECT_EQ(onlyRunOf(job)->status.value, QStringLiteral("error"));
    // The engine's own lines are asked for by a dry run only; it gave none here, so the status
    // text is what the user reads.
    ASSERT_EQ(engine.bodiesOf("/core/command").size(), 1);
    const QJsonArray args =
        QJsonDocument::fromJson(engine.bodiesOf("/core/command")[0]).object().value("arg").toArray();
    EXPECT_TRUE(args.contains(QJsonValue("--dry-run")));
    // Still one: the search for the reason went through /core/command and did not start the
    // two-way sync a second time.
    EXPECT_EQ(engine.bodiesOf("/sync/bisync").size(), 1);
}

TEST_F(JobRun, AShortFailedTwoWayRunShowsTheEnginesOwnReasons)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("src/a.txt", "hello");
    QDir().mkpath(session.path("dst"));
    // The arguments of the dry run depend on the engine's version, as the rows below show. A run
    // started before the version is known could not be held to them.
    ASSERT_TRUE(waitUntil([] {
        const auto engine = connectionControllerProvider().selectedConnection();
        return engine && !engine->rcloneVersion.isEmpty();
    })); // the engine's version, as the selection probed it
    // A first two-way run without --resync: the engine refuses it.
    const Job job = storedJob(session.path("src"), session.path("dst"), Job::kTwoWay);
    ASSERT_GE(runTask(runSync(job, ViewRef::global())), 0);
    ASSERT_TRUE(waitUntil([] { return globalAlertProvider().state().visible; }, 20000));
    const QString message = globalAlertProvider().state().message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("--resync"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n\n"))) << message.toStdString(); // each line of its own
    EXPECT_EQ(onlyRunOf(job)->status.value, QStringLiteral("error"));
    // The reasons came from a dry run that changed nothing.
    const QList<RecordingProxy::Request> commands = session.received().requestsTo("/core/command");
    ASSERT_EQ(commands.size(), 1);
    const QJsonArray args = QJsonDocument::fromJson(commands[0].body).object().value("arg").toArray();
    EXPECT_TRUE(args.contains(QJsonValue("--dry-run")));
    // The stored job creates empty folders: the two-way sync of engines from 1.64 takes the option,
    // older ones (Debian's 1.60) do not know it and go without.
    struct Row
    {
        QVersionNumber from;
        bool createsEmptyFolders;
    };
    const Row rows[] = {{QVersionNumber(0), false}, {QVersionNumber(1, 64), true}};
    // The row is picked by the version of the engine under test: 1.60 falls under the first row
    // and expects no option, 1.64 and later fall under the second.
    EXPECT_EQ(args.contains(QJsonValue("--create-empty-src-dirs")),
              enginetest::rowForEngine(rows).createsEmptyFolders)
        << enginetest::engineVersionLine().toStdString();
    EXPECT_FALSE(session.exists("dst/a.txt"));
}

TEST_F(JobRun, ARunThatDoesNotStartLeavesNoRow)
{
    ScriptedEngine engine;
    engine.startStatus = 500;
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    const Job job = storedJob("/home/a/src", "/home/a/dst");
    // The engine refuses the start with a 500, so the caller gets -1 and the history stays empty.
    EXPECT_EQ(runTask(runSync(job, nullptr)), -1);
    EXPECT_TRUE(runTask(History::getHistoryOfJob(*job.id.value)).isEmpty());

    // Keeps the id of a stored job, so the unreadable config is the only thing that differs from
    // the run before. It and the empty Job below both give -1 without a request to the engine.
    Job unreadable = job;
    unreadable.configJson = QStringLiteral("{not json");
    EXPECT_EQ(runTask(runSync(unreadable, nullptr)), -1);
    EXPECT_EQ(runTask(runSync(Job{}, nullptr)), -1);
    EXPECT_EQ(engine.bodiesOf("/sync/sync").size(), 1); // only the first reached the engine
}

TEST_F(JobRun, AHandRunOfAJobWithChildrenSaysStartedOnlyWhenTheEngineTookIt)
{
    // Usage events are kept only while a service to send them to is set. First: a new store comes
    // with new services.
    TempPreferences prefs;
    prefs.recordUsageEvents();
    // Set again although SetUp did so, because the new preferences store above replaced the
    // services that held it.
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    ScriptedEngine engine;
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    // The events are counted below, so the list has to be empty before the run.
    UsageDataCollector::instance().clear(); // the selection's own event
    const Job parent = storedJob("/home/a/src", "/home/a/dst");
    const QList<Job> children{storedJob("/home/a/src", "/home/b"), storedJob("/home/a/src", "/home/c")};
    QStringList notices;
    const RunNotice notice = [&](const QString& title, const QString& message, bool started) {
        notices << title + "|" + message + "|" + (started ? "started" : "not started");
    };
    runTask(runSyncAndShowDialog(nullptr, parent, children, false, notice));
    // Three jobs start, the parent and its two children, but the user gets one notice, and it
    // names the parent's title. The usage events below follow the same rule: one for the whole
    // action, marked 1_to_n.
    EXPECT_EQ(notices, QStringList{"Job started|Job nightly started.|started"});
    EXPECT_EQ(engine.bodiesOf("/sync/sync").size(), 3);
    for (const Job& job : QList<Job>{parent} + children)
        EXPECT_EQ(runTask(History::getHistoryOfJob(*job.id.value)).size(), 1);
    const auto& events = UsageDataCollector::instance().events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("on_run_sync"));
    EXPECT_EQ(events[0].parameters.value("1_to_n").toBool(), true);
    // The three runs must be over before the engine is told to refuse, so that the second part
    // starts from rest.
    EXPECT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }));

    engine.startStatus = 500;
    notices.clear();
    runTask(runSyncAndShowDialog(nullptr, parent, {}, false, notice));
    EXPECT_EQ(notices, QStringList{"Error|Failed to start job|not started"});
}

TEST(JobRunOutput, CommandOutputErrorsAreCollectedInOrder)
{
    // The objects follow each other without a separator and with stray text between them. Only
    // those of level "error" add their msg to the details, in the order of the output; the notice
    // is passed over.
    const QJsonObject two = collectRunResult(
        R"({"level":"notice","msg":"x"}{"level":"error","msg":"first"} noise {"level":"error","msg":"second"})");
    EXPECT_TRUE(two.value("error").toBool());
    EXPECT_EQ(two.value("details").toArray(), (QJsonArray{"first", "second"}));

    const QJsonObject clean = collectRunResult(R"({"level":"notice","msg":"x"})");
    EXPECT_FALSE(clean.value("error").toBool());
    EXPECT_TRUE(clean.value("details").toArray().isEmpty());

    // The second object cannot be parsed. It is skipped, and the error collected before it is
    // kept.
    const QJsonObject broken = collectRunResult(R"({"level":"error","msg":"kept"}{"level":})");
    EXPECT_TRUE(broken.value("error").toBool());
    EXPECT_EQ(broken.value("details").toArray(), QJsonArray{"kept"});
    EXPECT_FALSE(collectRunResult(QString()).value("error").toBool());
}
