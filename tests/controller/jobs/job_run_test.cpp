#include "controller/jobs/job_run.h"

#include "controller/connection_controller.h"
#include "controller/core_stat_job_manager.h"
#include "controller/job_group_info.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "db/history.h"
#include "model/job_config.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"
#include "support/scoped_environment.h"
#include "support/selected_engine.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/alert_provider.h"
#include "util/ansi_parser.h"
#include "util/preferences.h"
#include "util/usage_data_collector.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void resetTracking()
{
    waitUntil([] { return jobStatusProvider().idle(); }, 5000);
}

QString configText(const JobConfig& config)
{
    return QString::fromUtf8(config.toJson().toJson());
}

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

std::optional<History> onlyRunOf(const Job& job)
{
    const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
    if (runs.size() != 1)
        return std::nullopt;
    return runs.first();
}

bool runEnded(const Job& job)
{
    const std::optional<History> run = onlyRunOf(job);
    return run && run->status.value != QStringLiteral("running");
}

// An engine that answers as told, for replies a real one cannot be made to give.
struct ScriptedEngine
{
    FakeHttpServer server;
    QJsonObject status{{"id", 7}, {"finished", true}, {"success", true}, {"error", ""}};
    QJsonObject stats{{"bytes", 10}, {"transfers", 1}, {"transferTime", 1.5}, {"errors", 0}};
    int startStatus = 200;

    ScriptedEngine()
    {
        server.listen();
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
            return response;
        });
    }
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
        SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
        globalAlertProvider().clearAlert();
    }
    void TearDown() override
    {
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
        SelectedEngine linux(QStringLiteral("linux"));
        struct Case
        {
            const char* remote;
            const char* path;
            const char* location;
            bool local;
        };
        for (const Case& c : std::initializer_list<Case>{{"/", "/home/a/src", "/home/a/src", true},
                                                         {"work", "/docs/2024", "work:docs/2024", false},
                                                         {"work", "/", "work:", false},
                                                         {"work", "", "work:", false},
                                                         {"work:", "/a", "work:a", false},
                                                         {"/mnt/usb/", "/docs", "/mnt/usb/docs", true}}) {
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

    // The two-way delete limit: the engine command line's 50 % unless the record says otherwise.
    EXPECT_EQ(defaults->maxDelete, 50);
    for (const auto& [record, limit] :
         std::initializer_list<std::pair<const char*, int>>{{R"({"maxDelete":10})", 10},
                                                            {R"({"maxDelete":0})", 0},
                                                            {R"({"maxDelete":150})", 100},
                                                            {R"({"maxDelete":-5})", 0}}) {
        const std::optional<API::SyncOptions> o = runnerSyncOptions(QString::fromLatin1(record));
        ASSERT_TRUE(o.has_value()) << record;
        EXPECT_EQ(o->maxDelete, limit) << record;
    }

    const std::optional<API::SyncOptions> off =
        runnerSyncOptions(R"({"maxSize":"100","maxSizeEnabled":false})");
    EXPECT_FALSE(off->maxSize.has_value());
    const std::optional<API::SyncOptions> on = runnerSyncOptions(
        R"({"maxSize":"100","maxSizeEnabled":true,"maxDepth":" 3","maxDepthEnabled":true,"excludeRulesEnabled":[".pdf","Others"]})");
    EXPECT_EQ(on->maxSize, QStringLiteral("100"));
    EXPECT_EQ(on->maxDepth, QStringLiteral("3"));
    EXPECT_EQ(on->excludeRules, QStringList{"*.pdf"});

    QString error;
    for (const char* bad : {R"({"maxDepth":"deep","maxDepthEnabled":true})", R"({"transfers":"4"})",
                            R"({"maxDelete":"50%"})", "[]", "{"}) {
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
    EXPECT_EQ(
        engine.bodiesOf("/sync/sync")[0],
        QByteArray(
            R"({"srcFs":"/home/a/src","dstFs":"/home/a/dst","createEmptySrcDirs":true,"_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
            R"("_filter":{"ExcludeRule":["*.gdoc"]}})"));
    EXPECT_TRUE(waitUntil([&] { return runEnded(oneWay); }));
    resetTracking();

    JobConfig config;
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
            R"("force":true,"maxDelete":50,"checkSync":"true","_async":true,)"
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
    std::optional<History> run = onlyRunOf(job);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->status.value, QStringLiteral("running"));
    EXPECT_EQ(run->executionType.value, 0);
    EXPECT_TRUE(run->startTime.value->contains('T'));
    EXPECT_TRUE(jobStatusProvider().isRegistered(engineJob));
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(engineJob))->jobManagerJobId, static_cast<int>(*job.id.value));

    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }, 15000));
    run = onlyRunOf(job);
    EXPECT_EQ(run->status.value, QStringLiteral("completed"));
    EXPECT_EQ(run->numFiles.value, 2);
    EXPECT_EQ(run->numBytes.value, 12);
    EXPECT_GE(run->elapsedTime.valueOr(-1), 0);
    EXPECT_EQ(session.readFile("dst/sub/b.txt"), QByteArray("world!!"));
    EXPECT_TRUE(waitUntil([&] { return !runTask(Job::get(*job.id.value)).lastExecution.isNull(); }));

    // A source that is not there: the engine's job fails.
    const Job broken = storedJob(session.path("missing"), session.path("dst2"));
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
    ASSERT_TRUE(waitUntil(
        [&] {
            const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(killed));
            return record && record->totalBytes > 0;
        },
        8000));

    const int port = engine->port();
    engine->stop(); // SIGKILL
    RcloneEngine::Options again;
    again.port = port;
    again.user = engine->options().user; // the same account at the same address
    engine = std::make_unique<RcloneEngine>(again);
    ASSERT_TRUE(engine->start());
    // The new engine numbers its calls from 1 again, and the tracker's polls of the killed run
    // take numbers too, as many as the machine's pace gives: small copies that finish well are
    // started until the engine has given out the killed run's id, so that the call holding it,
    // a copy or a poll, is another engine's and ended well.
    QDir().mkpath(files.filePath("small"));
    QFile small(files.filePath("small/s.bin"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(QByteArray(3333, 's'));
    small.close();
    int last = 0;
    for (int copy = 1; last < killed && copy <= killed + 100; ++copy) {
        last = runTask(API::syncCopyJob(files.filePath("small"), files.filePath("small-copy%1").arg(copy),
                                        JobGroupType::copy, nullptr));
        ASSERT_GT(last, 0);
    }
    ASSERT_GE(last, killed);

    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }, 15000));
    const std::optional<History> run = onlyRunOf(job);
    EXPECT_EQ(run->status.value, QStringLiteral("error"));
    EXPECT_NE(run->numBytes.valueOr(0), 3333); // not the other engine's job
    // What it had done: some bytes of its one file, which never arrived whole.
    EXPECT_GT(run->numBytes.valueOr(0), 0);
    EXPECT_EQ(run->numFiles.valueOr(-1), 0);
}

TEST_F(JobRun, TheEnginesFailedStatusMakesTheRunAnErrorEvenWithoutCountedErrors)
{
    ScriptedEngine engine;
    engine.status =
        QJsonObject{{"id", 7}, {"finished", true}, {"success", false}, {"error", "directory not found"}};
    engine.stats = QJsonObject{{"bytes", 0}, {"transfers", 0}, {"errors", 0}, {"transferTime", 7.9}};
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    JobConfig once;
    once.retries = 1;
    const Job job = storedJob("/home/a/src", "/home/a/dst", Job::kOneWay, once);
    ASSERT_EQ(runTask(runSync(job, nullptr)), 7);
    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }));
    const History run = *onlyRunOf(job);
    EXPECT_EQ(run.status.value, QStringLiteral("error"));
    EXPECT_EQ(run.elapsedTime.value, 7);
    EXPECT_FALSE(globalAlertProvider().state().visible); // one-way runs are never checked again
}

TEST_F(JobRun, AShortFailedTwoWayRunTellsWhyFromItsOwnStatus)
{
    // What the engine's job said about its run: the reasons come from there, nothing is run
    // again to find them.
    const QString textLog = QStringLiteral(
        "2026/01/02 10:00:00 ERROR : \x1b[31mBisync critical error: cannot find prior Path1 or Path2 "
        "listings\n\x1b[35mTip: Path1: /w/s.path1.lst\x1b[0m\n"
        "2026/01/02 10:00:00 NOTICE: Bisync aborted. Please try again.\n"
        "2026/01/02 10:00:00 ERROR : Bisync aborted. Must run --resync to recover.\n");
    const QString jsonLog = QStringLiteral(
        R"({"level":"warning","msg":"bisync is EXPERIMENTAL"})"
        "\n"
        R"({"level":"error","msg":"too many deletes (>50%, 4 of 6) on Path2","object":"Safety abort"})"
        "\n2026/01/02 10:00:00 Failed to bisync: too many deletes\n");
    struct Case
    {
        const char* name;
        QJsonObject status;
        QString message;
    };
    const QList<Case> cases{
        {"no output: the status text",
         {{"id", 7}, {"finished", true}, {"success", false}, {"error", "bisync aborted"}},
         "Error: bisync aborted"},
        {"the two-way sync's log",
         {{"id", 7},
          {"finished", true},
          {"success", false},
          {"error", "bisync aborted"},
          {"output", QJsonObject{{"output", textLog}}}},
         "Error: \x1b[31mBisync critical error: cannot find prior Path1 or Path2 listings\n"
         "\x1b[35mTip: Path1: /w/s.path1.lst\x1b[0m\n\nBisync aborted. Must run --resync to recover."},
        // An engine command job says success once its command has run; the command failed.
        {"an engine command job's failed command",
         {{"id", 7},
          {"finished", true},
          {"success", true},
          {"error", ""},
          {"output", QJsonObject{{"error", true}, {"result", jsonLog}}}},
         "Error: Safety abort: too many deletes (>50%, 4 of 6) on Path2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globalAlertProvider().clearAlert();
        ScriptedEngine engine;
        engine.status = c.status;
        engine.stats = QJsonObject{{"transferTime", 0.2}};
        SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
        const Job job = storedJob("/home/a/src", "/home/a/dst", Job::kTwoWay);
        ASSERT_EQ(runTask(runSync(job, ViewRef::global())), 7);
        ASSERT_TRUE(waitUntil([&] { return globalAlertProvider().state().visible; }));
        EXPECT_EQ(globalAlertProvider().state().message, c.message);
        EXPECT_EQ(onlyRunOf(job)->status.value, QStringLiteral("error"));
        // The alert draws the colours; what is stored, and shown in the history and Completed, is
        // the plain text.
        const QString plain = AnsiParser::plainText(c.message.mid(QStringLiteral("Error: ").size()));
        EXPECT_EQ(onlyRunOf(job)->failureDetails.value, plain);
        ASSERT_TRUE(getJobGroupInfo(jobGroupKey(7)));
        EXPECT_EQ(getJobGroupInfo(jobGroupKey(7))->finalError, plain);
        EXPECT_TRUE(engine.bodiesOf("/core/command").isEmpty());
        EXPECT_EQ(engine.bodiesOf("/sync/bisync").size(), 1);
        resetTracking();
    }
}

namespace {

// Fresh services of a process whose tracker never sees a job end, as if it were killed before.
void startKilledProcess()
{
    ServiceSeams killed = testservices::defaults();
    killed.jobStatusSource = [](int jobId) -> QCoro::Task<API::JobStatusReply> {
        API::JobStatusReply reply;
        reply.status.id = jobId;
        reply.status.finished = false;
        co_return reply;
    };
    testservices::fresh(killed);
}

QString selectedEngineVersion()
{
    waitUntil([] {
        const auto engine = connectionControllerProvider().selectedConnection();
        return engine && !engine->rcloneVersion.isEmpty();
    }); // as the selection probed it
    const auto engine = connectionControllerProvider().selectedConnection();
    return engine ? engine->rcloneVersion : QString();
}

} // namespace

// An earlier dry run with --resync left its ".lst-dry" listings; the run itself finds no prior
// listings of its own. What the user reads is that run's reason, naming its own listing files.
TEST_F(JobRun, AShortFailedTwoWayRunShowsItsOwnReasonsNotAnEarlierDryRuns)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("src/a.txt", "hello");
    QDir().mkpath(session.path("dst"));
    const QString version = selectedEngineVersion();
    API::SyncOptions resync;
    resync.resync = true;
    ASSERT_FALSE(runTask(API::runSyncJobWithCoreCommand(session.path("src"), session.path("dst"), nullptr,
                                                        resync, session.engine().configPath(), true, true))
                     .isEmpty());
    const qsizetype commandsBefore = session.received().requestsTo("/core/command").size();

    const Job job = storedJob(session.path("src"), session.path("dst"), Job::kTwoWay);
    ASSERT_GE(runTask(runSync(job, ViewRef::global())), 0);
    ASSERT_TRUE(waitUntil([] { return globalAlertProvider().state().visible; }, 20000));
    const QString message = globalAlertProvider().state().message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("cannot find prior Path1 or Path2 listings")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("--resync"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n\n"))) << message.toStdString(); // each reason of its own
    EXPECT_FALSE(message.contains(QStringLiteral(".lst-dry"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Empty prior"))) << message.toStdString();
    if (bisyncRemoteControlTakesMaxDelete(version)) // this engine's tip names the listings it sought
        EXPECT_TRUE(message.contains(QStringLiteral(".path1.lst"))) << message.toStdString();
    EXPECT_EQ(onlyRunOf(job)->status.value, QStringLiteral("error"));
    // 1.75 colours these lines; the stored reason, which the history and Completed show, is plain.
    const QString stored = onlyRunOf(job)->failureDetails.valueOr(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("cannot find prior Path1 or Path2 listings")))
        << stored.toStdString();
    EXPECT_FALSE(stored.contains(QChar(0x1b))) << stored.toStdString();
    EXPECT_EQ(stored, AnsiParser::plainText(message.mid(QStringLiteral("Error: ").size())));
    // Nothing was run again to find the reasons: the only engine command after the dry run is
    // the run itself, on an engine whose two-way runs are commands.
    const QList<RecordingProxy::Request> commands =
        session.received().requestsTo("/core/command").mid(commandsBefore);
    EXPECT_EQ(commands.size(), bisyncRemoteControlTakesMaxDelete(version) ? 0 : 1) << version.toStdString();
    for (const RecordingProxy::Request& command : commands)
        EXPECT_FALSE(QJsonDocument::fromJson(command.body)
                         .object()
                         .value("arg")
                         .toArray()
                         .contains(QJsonValue("--dry-run")));
    EXPECT_FALSE(session.exists("dst/a.txt"));
}

// On either engine a two-way run is an engine job the jobs pane lists and the user can stop;
// a stopped run ends as an error.
TEST_F(JobRun, ATwoWayRunIsTrackedAndCanBeStopped)
{
    ScopedEnvironment slow; // the engine and the commands it starts inherit it
    slow.set("RCLONE_BWLIMIT", QStringLiteral("256k"));
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("src/big.bin", QByteArray(4 * 1024 * 1024, 'b'));
    QDir().mkpath(session.path("dst"));
    const QString version = selectedEngineVersion();
    const Job job = storedJob(session.path("src"), session.path("dst"), Job::kTwoWay);
    RunSyncOptions resync;
    resync.withResync = true;
    const int engineJob = runTask(runSync(job, ViewRef::global(), resync));
    ASSERT_GT(engineJob, 0);
    const QString endpoint = bisyncRemoteControlTakesMaxDelete(version) ? "/sync/bisync" : "/core/command";
    EXPECT_EQ(session.received().requestsTo(endpoint.toUtf8()).size(), 1) << version.toStdString();
    const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(engineJob));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->jobManagerJobId, static_cast<int>(*job.id.value));
    EXPECT_TRUE(jobStatusProvider().isRegistered(engineJob));

    QTest::qWait(1500); // under way
    EXPECT_FALSE(runEnded(job));
    EXPECT_TRUE(runTask(jobStatusProvider().cancelJob(engineJob)));
    ASSERT_TRUE(waitUntil([&] { return runEnded(job); }, 15000));
    EXPECT_EQ(onlyRunOf(job)->status.value, QStringLiteral("error"));
    EXPECT_FALSE(record->finalError.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !jobStatusProvider().isRegistered(engineJob); }));
    EXPECT_NE(session.readFile("dst/big.bin").size(), 4 * 1024 * 1024);
}

// The program is killed during runs and started again while its engine runs on: a run that
// engine finished meanwhile is recorded with its own outcome and figures, one it still runs is
// followed to its end, and only runs whose engine is gone, or that name no engine, end as errors.
TEST_F(JobRun, ANewStartReadsTheEndOfRunsLeftRunningFromTheEngineThatStillRunsThem)
{
    // The earlier processes: their trackers never see a job end, as if they were killed before.
    // Each is retired before its engine is deselected: a killed process does not see that, and a
    // tracker that did would record its runs as ended with their engine.
    startKilledProcess();

    QTemporaryDir files;
    const auto write = [&](const QString& name, qsizetype size) {
        QDir().mkpath(QFileInfo(files.filePath(name)).path());
        QFile file(files.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'v')) == size;
    };
    ASSERT_TRUE(write("gone/g.bin", 4 * 1024 * 1024));
    ASSERT_TRUE(write("small/s.bin", 777));
    ASSERT_TRUE(write("big/b.bin", 3 * 1024 * 1024));

    // A run on an engine that is killed while the program is away.
    RcloneEngine::Options slow;
    slow.extraArgs = {QStringLiteral("--bwlimit=64k")};
    auto goneEngine = std::make_unique<RcloneEngine>(slow);
    ASSERT_TRUE(goneEngine->start());
    auto selected =
        std::make_unique<SelectedEngine>(QStringLiteral("linux"), goneEngine->address(),
                                         goneEngine->options().user, goneEngine->options().password);
    const Job onGone = storedJob(files.filePath("gone"), files.filePath("gone-dst"));
    ASSERT_GT(runTask(runSync(onGone, nullptr)), 0);
    startKilledProcess();
    selected.reset();
    goneEngine->stop();

    // Runs on an engine that outlives the program: one ends well and one fails while the program
    // is away, one still runs when it starts again.
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine.address(),
                                                engine.options().user, engine.options().password);
    const Job small = storedJob(files.filePath("small"), files.filePath("small-dst"));
    const Job failing = storedJob(files.filePath("missing"), files.filePath("missing-dst"));
    const int smallJob = runTask(runSync(small, nullptr));
    const int failingJob = runTask(runSync(failing, nullptr));
    ASSERT_GT(smallJob, 0);
    ASSERT_GT(failingJob, 0);
    for (int id : {smallJob, failingJob})
        ASSERT_TRUE(waitUntil(
            [&] {
                return engine.call("job/status", {{"jobid", id}}).value("finished").toBool();
            },
            15000));
    engine.call("core/bwlimit", {{"rate", "1k"}}); // holds the big copy back until it is let go
    const Job big = storedJob(files.filePath("big"), files.filePath("big-dst"));
    const int bigJob = runTask(runSync(big, nullptr));
    ASSERT_GT(bigJob, 0);

    // A run of an older version, which did not record its engine.
    History older;
    older.jobId = *small.id.value;
    older.startTime = History::isoText(QDateTime::currentDateTime().addSecs(-60));
    older.status = QStringLiteral("running");
    older.executionType = 0;
    const qint64 olderRow = runTask(History::insert(older));
    ASSERT_GT(olderRow, 0);

    // The next start.
    testservices::fresh();
    selected.reset();
    database.reopen();
    selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine.address(),
                                                engine.options().user, engine.options().password);
    runTask(closeRunsOfEarlierProcesses());

    const auto rowOf = [&](const Job& job) {
        const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
        return runs.isEmpty() ? History{} : runs.first();
    };
    const History goneRow = rowOf(onGone);
    EXPECT_EQ(goneRow.status.value, QStringLiteral("error"));
    EXPECT_EQ(goneRow.failureDetails.value,
              QStringLiteral("The rclone engine that ran it was ended before its end could be read"));
    EXPECT_EQ(runTask(History::getHistory(olderRow))->status.value, QStringLiteral("error"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(small).status.value != QStringLiteral("running"); }, 10000));
    const History smallRow = rowOf(small);
    EXPECT_EQ(smallRow.status.value, QStringLiteral("completed"));
    EXPECT_EQ(smallRow.numFiles.value, 1);
    EXPECT_EQ(smallRow.numBytes.value, 777);
    ASSERT_TRUE(waitUntil([&] { return rowOf(failing).status.value != QStringLiteral("running"); }, 10000));
    EXPECT_EQ(rowOf(failing).status.value, QStringLiteral("error"));

    // The big copy is still under way: it is followed as a run of this start, to its end.
    EXPECT_EQ(rowOf(big).status.value, QStringLiteral("running"));
    EXPECT_TRUE(jobStatusProvider().isRegistered(bigJob));
    engine.call("core/bwlimit", {{"rate", "off"}});
    ASSERT_TRUE(waitUntil([&] { return rowOf(big).status.value != QStringLiteral("running"); }, 20000));
    const History bigRow = rowOf(big);
    EXPECT_EQ(bigRow.status.value, QStringLiteral("completed"));
    EXPECT_EQ(bigRow.numFiles.value, 1);
    EXPECT_EQ(bigRow.numBytes.value, 3 * 1024 * 1024);
    EXPECT_EQ(QFileInfo(files.filePath("big-dst/b.bin")).size(), 3 * 1024 * 1024);
}

// A stored job whose destination is its source, or a folder inside it under another name, is
// refused before anything is sent: by hand in its own notice, on schedule in the global alert.
TEST_F(JobRun, AJobIntoItsOwnSourceUnderAnotherNameIsRefused)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("src/sub1/deep"));
    EngineSession session(QStringLiteral("[a]\ntype = alias\nremote = %1\n\n[sub]\ntype = alias\nremote = "
                                         "a:sub1\n\n[disk]\ntype = local\n")
                              .arg(dir.filePath("src")));
    ASSERT_TRUE(session.ok());
    const struct
    {
        const char* srcRemote;
        QString srcPath;
        const char* dstRemote;
        QString dstPath;
    } cases[] = {
        {"a", "sub1", "sub", "deep"},
        {"a", "/sub1", "sub", ""},
        {"sub", "", "/", dir.filePath("src/sub1/deep")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.srcRemote) + ":" + c.srcPath.toStdString() + " > " + c.dstRemote + ":" +
                     c.dstPath.toStdString());
        Job job = storedJob(c.srcPath, c.dstPath);
        job.srcRemote = QString::fromLatin1(c.srcRemote);
        job.dstRemote = QString::fromLatin1(c.dstRemote);
        QString refusal;
        EXPECT_EQ(runTask(runSync(job, nullptr, {}, &refusal)), -1);
        const QString name =
            c.srcPath.isEmpty() ? QString::fromLatin1(c.srcRemote) : c.srcPath.section('/', -1);
        EXPECT_EQ(refusal, "A folder cannot be copied or moved into itself or into a folder inside it, so "
                           "nothing was sent: " +
                               name);
        EXPECT_TRUE(runTask(History::getHistoryOfJob(*job.id.value)).isEmpty());
    }
    globalAlertProvider().clearAlert();
    Job scheduled = storedJob("sub1", "deep");
    scheduled.srcRemote = QStringLiteral("a");
    scheduled.dstRemote = QStringLiteral("sub");
    EXPECT_EQ(runTask(runSync(scheduled, nullptr)), -1);
    EXPECT_TRUE(globalAlertProvider().state().message.endsWith("nothing was sent: sub1"));
    EXPECT_TRUE(session.received().requestsTo("/sync/sync").isEmpty());
    EXPECT_EQ(QDir(dir.filePath("src/sub1/deep")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());

    // Beside each other, the same remotes sync.
    Job beside = storedJob("sub1/deep", "other");
    beside.srcRemote = QStringLiteral("a");
    beside.dstRemote = QStringLiteral("a");
    EXPECT_GE(runTask(runSync(beside, nullptr)), 0);
    EXPECT_EQ(session.received().requestsTo("/sync/sync").size(), 1);
}

TEST_F(JobRun, ARunThatDoesNotStartLeavesNoRow)
{
    ScriptedEngine engine;
    engine.startStatus = 500;
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    const Job job = storedJob("/home/a/src", "/home/a/dst");
    EXPECT_EQ(runTask(runSync(job, nullptr)), -1);
    EXPECT_TRUE(runTask(History::getHistoryOfJob(*job.id.value)).isEmpty());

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
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    ScriptedEngine engine;
    SelectedEngine selected(QStringLiteral("linux"), engine.server.address());
    UsageDataCollector::instance().clear(); // the selection's own event
    const Job parent = storedJob("/home/a/src", "/home/a/dst");
    const QList<Job> children{storedJob("/home/a/src", "/home/b"), storedJob("/home/a/src", "/home/c")};
    QStringList notices;
    const RunNotice notice = [&](const QString& title, const QString& message, bool started) {
        notices << title + "|" + message + "|" + (started ? "started" : "not started");
    };
    runTask(runSyncAndShowDialog(nullptr, parent, children, false, notice));
    EXPECT_EQ(notices, QStringList{"Job started|Job nightly started.|started"});
    EXPECT_EQ(engine.bodiesOf("/sync/sync").size(), 3);
    for (const Job& job : QList<Job>{parent} + children)
        EXPECT_EQ(runTask(History::getHistoryOfJob(*job.id.value)).size(), 1);
    const auto& events = UsageDataCollector::instance().events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("on_run_sync"));
    EXPECT_EQ(events[0].parameters.value("1_to_n").toBool(), true);
    EXPECT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }));

    engine.startStatus = 500;
    notices.clear();
    runTask(runSyncAndShowDialog(nullptr, parent, {}, false, notice));
    EXPECT_EQ(notices, QStringList{"Error|Failed to start job|not started"});
}

// Whichever form the engine runs a two-way sync in (its remote control's job or, on engines
// before 1.64, a command job), its history row and its Completed entry carry what it moved.
TEST_F(JobRun, TwoWayRunsRecordTheFilesAndBytesTheyMoved)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    for (int i = 0; i < 3; ++i)
        session.writeFile(QStringLiteral("src/f%1.txt").arg(i), QByteArray(100 + i, 'a'));
    QDir().mkpath(session.path("dst"));
    const QString version = selectedEngineVersion();
    const Job job = storedJob(session.path("src"), session.path("dst"), Job::kTwoWay);
    const auto lastRun = [&] {
        const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
        return runs.isEmpty() ? History{} : runs.last();
    };
    struct Case
    {
        const char* name;
        bool resync;
        QStringList newFiles; // written into the source before the run
        qint64 files, bytes;
    };
    for (const Case& c : {Case{"the first run, with resync", true, {}, 3, 303},
                          Case{"a later run", false, {"src/n1.bin", "src/n2.bin"}, 2, 2 * 4000}}) {
        SCOPED_TRACE(c.name);
        for (const QString& name : c.newFiles)
            session.writeFile(name, QByteArray(4000, 'n'));
        RunSyncOptions options;
        options.withResync = c.resync;
        const int engineJob = runTask(runSync(job, ViewRef::global(), options));
        ASSERT_GT(engineJob, 0);
        ASSERT_TRUE(
            waitUntil([&] { return lastRun().status.value.value_or("running") != "running"; }, 20000));
        const History run = lastRun();
        EXPECT_EQ(run.status.value, QStringLiteral("completed")) << version.toStdString();
        EXPECT_EQ(run.numFiles.value, c.files) << version.toStdString();
        EXPECT_EQ(run.numBytes.value, c.bytes) << version.toStdString();
        // The Completed entry of the run, with the same figures.
        const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(engineJob));
        ASSERT_TRUE(record);
        EXPECT_TRUE(waitUntil([&] {
            const auto& entries = coreTransferredJobProvider().state();
            return std::any_of(entries.begin(), entries.end(),
                               [&](const TransferredJob& entry) { return entry.jobId == engineJob; });
        }));
        EXPECT_EQ(record->transfers, c.files) << version.toStdString();
        EXPECT_EQ(record->totalBytes, c.bytes) << version.toStdString();
        resetTracking();
    }
    EXPECT_EQ(session.readFile("dst/n2.bin").size(), 4000);
}

// A one-way sync that fails is sent to the engine again, as the engine's command line retries,
// up to its retry count; each attempt's failure is in the job state log and the run's row ends
// with the last one's result and reason. A run the user stopped is not tried again.
TEST_F(JobRun, AFailingSyncIsTriedAsOftenAsItsRetryCountSays)
{
    ScopedEnvironment slow; // for the run that is stopped
    slow.set("RCLONE_BWLIMIT", QStringLiteral("256k"));
    EngineSession session;
    ASSERT_TRUE(session.ok());
    for (const int retries : {3, 1}) {
        SCOPED_TRACE(retries);
        jobStateLogProvider().clear();
        const qsizetype before = session.received().requestsTo("/sync/sync").size();
        JobConfig config;
        config.retries = retries;
        const Job failing = storedJob(session.path("missing"), session.path("dst"), Job::kOneWay, config);
        ASSERT_GT(runTask(runSync(failing, ViewRef::global())), 0);
        ASSERT_TRUE(waitUntil([&] { return runEnded(failing); }, 30000));
        EXPECT_EQ(session.received().requestsTo("/sync/sync").size() - before, retries);
        const History run = *onlyRunOf(failing);
        EXPECT_EQ(run.status.value, QStringLiteral("error"));
        EXPECT_TRUE(run.failureDetails.valueOr(QString()).contains("directory not found"))
            << run.failureDetails.toText().toStdString();
        QStringList failures;
        for (const JobStateLogItem& item : jobStateLogProvider().state())
            if (item.eventType == QStringLiteral("ERROR"))
                failures << item.details;
        ASSERT_EQ(failures.size(), retries) << failures.join('\n').toStdString();
        if (retries == 3)
            for (int attempt = 1; attempt <= 3; ++attempt)
                EXPECT_TRUE(
                    failures.join('\n').contains(QStringLiteral("Attempt %1/3 failed: ").arg(attempt)))
                    << failures.join('\n').toStdString();
        resetTracking();
    }

    session.writeFile("big/b.bin", QByteArray(4 * 1024 * 1024, 'b'));
    jobStateLogProvider().clear();
    const qsizetype before = session.received().requestsTo("/sync/sync").size();
    const Job stopped = storedJob(session.path("big"), session.path("big-dst"));
    const int engineJob = runTask(runSync(stopped, ViewRef::global()));
    ASSERT_GT(engineJob, 0);
    QTest::qWait(1000); // under way
    EXPECT_TRUE(runTask(jobStatusProvider().cancelJob(engineJob)));
    ASSERT_TRUE(waitUntil([&] { return runEnded(stopped); }, 15000));
    EXPECT_EQ(onlyRunOf(stopped)->status.value, QStringLiteral("error"));
    EXPECT_EQ(session.received().requestsTo("/sync/sync").size() - before, 1);
    // It was stopped, not an attempt that failed, and none follows.
    QStringList logged;
    for (const JobStateLogItem& item : jobStateLogProvider().state())
        logged << item.details;
    EXPECT_FALSE(logged.join('\n').contains(QStringLiteral("Attempt"))) << logged.join('\n').toStdString();
}

// The program and its engine end together during a run: the next start closes the run as an
// error, says why, and keeps the files and bytes the engine last reported for it; the job's last
// execution is then.
TEST_F(JobRun, ARunClosedAfterItsProgramAndEngineEndedKeepsItsLastFigures)
{
    // The program's tracker never sees the run end: it is killed before it could.
    startKilledProcess();
    QTemporaryDir files;
    QDir().mkpath(files.filePath("src"));
    for (int i = 0; i < 8; ++i) {
        QFile file(files.filePath(QStringLiteral("src/f%1.bin").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(96 * 1024, 'f'));
    }
    RcloneEngine::Options slow;
    slow.extraArgs = {QStringLiteral("--bwlimit=64k")};
    auto engine = std::make_unique<RcloneEngine>(slow);
    ASSERT_TRUE(engine->start());
    auto selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine->address(),
                                                     engine->options().user, engine->options().password);
    JobConfig oneAtATime;
    oneAtATime.transfers = 1;
    const Job job = storedJob(files.filePath("src"), files.filePath("dst"), Job::kOneWay, oneAtATime);
    const int engineJob = runTask(runSync(job, ViewRef::global()));
    ASSERT_GT(engineJob, 0);
    // The program ends right after the tracker published the run's figures.
    StatsItem last;
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<JobStatsItemJobId> row = jobStatsByJobIdProvider().rowOf(engineJob);
            if (row)
                last = row->stats;
            return last.transfers.value_or(0) >= 2;
        },
        30000));

    // Both end; the next start finds the run's engine gone.
    selected.reset();
    testservices::fresh();
    engine->stop();
    const int written = int(QDir(files.filePath("dst")).entryList(QDir::Files).size());
    // What was on its way to the store when the program ended.
    EXPECT_TRUE(waitUntil([&] { return onlyRunOf(job)->numBytes.value == last.bytes; }, 10000))
        << onlyRunOf(job)->toString().toStdString();
    database.reopen();
    runTask(closeRunsOfEarlierProcesses());
    const History run = *onlyRunOf(job);
    EXPECT_EQ(run.status.value, QStringLiteral("error"));
    EXPECT_TRUE(
        run.failureDetails.valueOr(QString()).contains(QStringLiteral("engine that ran it was ended")))
        << run.toString().toStdString();
    EXPECT_EQ(run.numFiles.value, last.transfers) << run.toString().toStdString();
    EXPECT_EQ(run.numBytes.value, last.bytes) << run.toString().toStdString();
    EXPECT_LE(run.numFiles.valueOr(0), written) << run.toString().toStdString();
    EXPECT_GE(run.elapsedTime.valueOr(0), 1);
    const QDateTime lastExecution =
        QDateTime::fromString(runTask(Job::get(*job.id.value)).lastExecution.valueOr(QString()),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(lastExecution.isValid());
    EXPECT_GE(lastExecution.addSecs(1), QDateTime::fromString(run.startTime.valueOr(QString()), Qt::ISODate));
}

TEST(JobRunOutput, CommandOutputErrorsAreCollectedInOrder)
{
    const QJsonObject two = collectRunResult(
        R"({"level":"notice","msg":"x"}{"level":"error","msg":"first"} noise {"level":"error","msg":"second"})");
    EXPECT_TRUE(two.value("error").toBool());
    EXPECT_EQ(two.value("details").toArray(), (QJsonArray{"first", "second"}));

    const QJsonObject clean = collectRunResult(R"({"level":"notice","msg":"x"})");
    EXPECT_FALSE(clean.value("error").toBool());
    EXPECT_TRUE(clean.value("details").toArray().isEmpty());

    const QJsonObject broken = collectRunResult(R"({"level":"error","msg":"kept"}{"level":})");
    EXPECT_TRUE(broken.value("error").toBool());
    EXPECT_EQ(broken.value("details").toArray(), QJsonArray{"kept"});
    EXPECT_FALSE(collectRunResult(QString()).value("error").toBool());
}
