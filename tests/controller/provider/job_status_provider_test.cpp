#include "controller/provider/job_status_provider.h"

#include "controller/core_stat_job_manager.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/qt_printers.h"
#include "support/rclone_engine.h"
#include "support/selected_engine.h"
#include "support/test_services.h"
#include "util/global.h"
#include "util/talker.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

static void PrintTo(const JobStatusItem& item, std::ostream* out)
{
    *out << item.jobId << ":" << item.path.toStdString();
}

namespace {

struct CallbackLog
{
    int calls = 0;
    JobGroupInfoPtr info;
    QStringList finalErrors; // the record's error at each call
    JobFinishedCallback callback(bool raise = false)
    {
        return [this, raise](JobGroupInfoPtr received) -> QCoro::Task<void> {
            ++calls;
            info = received;
            finalErrors << (received ? received->finalError : QString());
            if (raise)
                throw std::runtime_error("boom");
            co_return;
        };
    }
};

bool published(int jobId, const QString& path)
{
    return jobStatusProvider().state().contains(JobStatusItem{jobId, path});
}

QList<QDateTime> logTimes(const QString& message)
{
    QList<QDateTime> times;
    for (const LogEntry& entry : Global::talker().history())
        if (entry.message == message)
            times << entry.time;
    return times;
}

bool logged(const QString& message)
{
    return !logTimes(message).isEmpty();
}

class Tracker : public ::testing::Test
{
protected:
    void SetUp() override { Global::talker().clear(); }
    void TearDown() override
    {
        waitUntil([] { return jobStatusProvider().idle(); }, 5000);
    }
    static QCoro::Task<void> add(int jobId, QStringList paths, const ViewRef* ref = nullptr,
                                 JobStatusFetchOptions options = {}, QString srcRemote = {})
    {
        co_await jobStatusProvider().addJobStatusFetch(ref, jobId, paths, QStringLiteral("/"),
                                                       JobGroupType::copy, srcRemote, options);
    }
};

class TrackerWithEngine : public Tracker
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        Tracker::SetUp();
    }
    // Every transfer of the engine shares this rate, so that copies last a few polls.
    void limitRate(const char* rate) { session.engineCall("core/bwlimit", {{"rate", rate}}); }
    int slowCopy(const QString& name, int bytes)
    {
        session.writeFile("src/" + name + "/f.bin", QByteArray(bytes, 'v'));
        return runTask(API::syncCopyJob(session.path("src/" + name), session.path("dst/" + name),
                                        JobGroupType::copy, nullptr));
    }
    int quickJob(const QString& folder)
    {
        return runTask(
            API::createDirectoryJob("/", session.itemPath(folder), JobGroupType::newFolder, nullptr, true));
    }
    EngineSession session;
};

} // namespace

TEST_F(TrackerWithEngine, CopyIsPolledEverySecondShowsLiveFiguresAndPublishesItsDestination)
{
    // The engine's own limit makes the copies last about five seconds together, the watched one
    // four at least, so that a loaded machine still polls it a few times while it runs.
    limitRate("256k");
    const int watched = slowCopy("a", 1024 * 1024);
    const int unwatched = slowCopy("b", 256 * 1024);
    ASSERT_GT(watched, 0);
    ASSERT_GT(unwatched, 0);

    QSet<int> rowsSeen;
    double shownSpeed = 0;
    QObject watching; // the connection ends with the test
    QObject::connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, &watching, [&] {
        for (const JobStatsItemJobId& row : jobStatsByJobIdProvider().state()) {
            rowsSeen.insert(row.jobId);
            if (row.jobId == watched)
                shownSpeed = std::max(shownSpeed, calculateSpeed(jobGroupKey(watched), row.stats));
        }
    });

    CallbackLog done;
    JobStatusFetchOptions options;
    options.srcPath = session.itemPath("src/a");
    options.dstPath = session.itemPath("dst/a");
    options.onJobFinished = done.callback();
    const QString destination = "/:" + session.itemPath("dst/a");
    runTask(add(watched, {destination}, ViewRef::global(), options, "/"));
    runTask(add(unwatched, {"/:" + session.itemPath("dst/b")}));
    EXPECT_TRUE(jobStatsByJobIdProvider().isActive(watched));
    EXPECT_EQ(coreStatJobManager().pathsOf(watched), QStringList{destination});

    ASSERT_TRUE(waitUntil([&] { return published(watched, destination); }, 15000));
    EXPECT_EQ(done.calls, 1);
    ASSERT_TRUE(done.info);
    EXPECT_EQ(done.info->key, jobGroupKey(watched));
    EXPECT_EQ(done.info->srcRemote, "/");
    EXPECT_EQ(done.info->dstPath, session.itemPath("dst/a"));
    EXPECT_EQ(done.info->totalBytes, 1024 * 1024);
    EXPECT_GT(shownSpeed, 0);
    EXPECT_TRUE(rowsSeen.contains(watched));
    EXPECT_FALSE(rowsSeen.contains(unwatched)); // registered without a view reference
    EXPECT_EQ(session.readFile("dst/a/f.bin").size(), 1024 * 1024);

    // Forgotten, out of the live figures, its finished files read once more.
    EXPECT_FALSE(jobStatusProvider().isRegistered(watched));
    EXPECT_FALSE(coreStatJobManager().contains(watched));
    EXPECT_TRUE(waitUntil([&] { return !jobStatsByJobIdProvider().rowOf(watched); }));
    EXPECT_TRUE(waitUntil([&] { return coreTransferredJobProvider().entryOf(watched).has_value(); }));
    EXPECT_EQ(coreTransferredJobProvider().entryOf(watched)->transferredItems.size(), 1);

    // One status request a second, as the engine received them.
    QList<QDateTime> polls;
    for (const auto& request : session.received().requestsTo("/job/status"))
        if (request.body == QStringLiteral(R"({"jobid":%1})").arg(watched).toUtf8())
            polls << request.received;
    ASSERT_GE(polls.size(), 2);
    for (int i = 1; i < polls.size(); ++i)
        EXPECT_GE(polls[i - 1].msecsTo(polls[i]), 950);
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }, 15000));
    EXPECT_TRUE(published(unwatched, "/:" + session.itemPath("dst/b")));
}

TEST_F(TrackerWithEngine, FiveJobsAreWatchedAtMostFourAtATime)
{
    limitRate("1M");
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << slowCopy(QString::number(i), 400 * 1024);
    for (int id : ids)
        runTask(add(id, {"/:dst/" + QString::number(id)}));
    EXPECT_EQ(jobStatusProvider().queuedJobIds(), ids);

    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().runningMonitors() > 0; }));
    EXPECT_EQ(jobStatusProvider().runningMonitors(), 4);
    EXPECT_EQ(jobStatusProvider().queuedJobIds(), QList<int>{ids.last()});
    int most = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            most = std::max(most, jobStatusProvider().runningMonitors());
            return jobStatusProvider().idle();
        },
        20000));
    EXPECT_EQ(most, 4);
    for (int id : ids)
        EXPECT_TRUE(published(id, "/:dst/" + QString::number(id))) << id;
}

TEST_F(TrackerWithEngine, AJobThatEndsWhileItWaitsForAMonitorGetsItsRealEnd)
{
    // The engine forgets a finished call soon, as the program has it do while it follows its jobs.
    session.engineCall("options/set",
                       {{"rc", QJsonObject{{"JobExpireDuration", 3e9}, {"JobExpireInterval", 1e9}}}});
    jobStatusProvider().setQueuedPeekInterval(1000);
    limitRate("100k");
    QList<int> slow;
    for (int i = 0; i < 4; ++i)
        slow << slowCopy("w" + QString::number(i), 400 * 1024);
    for (int id : slow)
        runTask(add(id, {"/:dst/w" + QString::number(id)}));
    const int waiting = slowCopy("waited", 16);
    CallbackLog done;
    JobStatusFetchOptions options;
    options.onJobFinished = done.callback();
    runTask(add(waiting, {"/:dst/waited"}, ViewRef::global(), options));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().runningMonitors() == 4; }));
    ASSERT_EQ(jobStatusProvider().queuedJobIds(), QList<int>{waiting});
    // Until the waiting job has been ended, or the engine no longer knows it.
    const bool settled = waitUntil(
        [&] {
            if (done.calls > 0)
                return true;
            const QJsonObject status = session.engineCall("job/status", {{"jobid", waiting}});
            return !status.contains("finished");
        },
        60000);
    limitRate("off");
    jobStatusProvider().setQueuedPeekInterval(JobStatusNotifier::kQueuedPeekMs);
    ASSERT_TRUE(settled);
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 60000));
    EXPECT_EQ(done.calls, 1);
    ASSERT_TRUE(done.info);
    EXPECT_EQ(done.info->errors, 0);
    EXPECT_EQ(done.finalErrors, QStringList{QString()});
    EXPECT_TRUE(published(waiting, "/:dst/waited"));
}

TEST_F(TrackerWithEngine, EveryJobPublishesItsOwnFoldersWhateverOtherJobsWriteThere)
{
    const int first = quickJob("m1");
    const int second = quickJob("m2");
    runTask(add(first, {"r:A", "r:B"}));
    runTask(add(second, {"r:B"}));
    // The jobs may end in any order: each end brings files of its own into B.
    EXPECT_EQ(jobStatusProvider().pathsOf(first), (QStringList{"r:A", "r:B"}));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    EXPECT_EQ(jobStatusProvider().state().size(), 3);
    EXPECT_TRUE(published(first, "r:A"));
    EXPECT_TRUE(published(first, "r:B"));
    EXPECT_TRUE(published(second, "r:B"));
}

TEST_F(TrackerWithEngine, ARegistrationTwiceUnitesPathsAndRunsTheFirstCallbackOnce)
{
    const int id = quickJob("twice");
    CallbackLog first, second;
    JobStatusFetchOptions one;
    one.onJobFinished = first.callback();
    JobStatusFetchOptions two;
    two.onJobFinished = second.callback();
    runTask(add(id, {"r:target"}, nullptr, one, "one"));
    runTask(add(id, {"r:source", "r:target"}, nullptr, two, "two"));
    EXPECT_EQ(jobStatusProvider().pathsOf(id), (QStringList{"r:target", "r:source"}));
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(id))->srcRemote, "two");
    EXPECT_EQ(jobStatusProvider().queuedJobIds(), (QList<int>{id, id})); // two monitors
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(first.info->srcRemote, "two");
    EXPECT_EQ(jobStatusProvider().state(), (QList<JobStatusItem>{{id, "r:target"}, {id, "r:source"}}));
}

TEST_F(TrackerWithEngine, ACallbackThatRaisesIsCountedAndTheJobStillEnds)
{
    const int id = quickJob("raise");
    CallbackLog done;
    JobStatusFetchOptions options;
    options.onJobFinished = done.callback(true);
    runTask(add(id, {"r:x"}, nullptr, options));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(published(id, "r:x"));
    EXPECT_FALSE(jobStatusProvider().isRegistered(id));
    EXPECT_TRUE(
        logged(QStringLiteral("Error fetching job status for job %1: boom (Error count: 1)").arg(id)));
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(id))->errors, 0); // the engine's job did not fail
}

TEST_F(TrackerWithEngine, AJobTheEngineDoesNotKnowEndsAsFinishedWithAnError)
{
    CallbackLog done;
    JobStatusFetchOptions options;
    options.onJobFinished = done.callback();
    runTask(add(987654, {"r:gone"}, ViewRef::global(), options));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    EXPECT_EQ(done.calls, 1);
    ASSERT_TRUE(done.info);
    EXPECT_GE(done.info->errors, 1);
    EXPECT_TRUE(published(987654, "r:gone"));
    EXPECT_FALSE(jobStatusProvider().isRegistered(987654));
    EXPECT_TRUE(waitUntil([] { return !jobStatsByJobIdProvider().isActive(987654); }));
    EXPECT_FALSE(jobStatsByJobIdProvider().rowOf(987654));
}

TEST_F(TrackerWithEngine, ACancelledJobEndsWithTheEnginesErrorAndCountsAsFailed)
{
    limitRate("100k");
    const int id = slowCopy("cancelled", 2 * 1024 * 1024);
    ASSERT_GT(id, 0);
    CallbackLog done;
    JobStatusFetchOptions options;
    options.onJobFinished = done.callback();
    runTask(add(id, {"r:cancelled"}, ViewRef::global(), options));
    ASSERT_TRUE(waitUntil([&] { return jobStatsByJobIdProvider().rowOf(id).has_value(); }));
    EXPECT_TRUE(runTask(jobStatusProvider().cancelJob(id)));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    EXPECT_EQ(done.calls, 1);
    ASSERT_TRUE(done.info);
    // The engine's statistics need not have counted the stop; the job still is no success.
    EXPECT_GE(done.info->errors, 1);
    EXPECT_FALSE(done.info->finalError.isEmpty());
    EXPECT_EQ(session.engineCall("job/status", {{"jobid", id}}).value("error").toString(),
              done.info->finalError);
    EXPECT_FALSE(runTask(jobStatusProvider().cancelJob(999999))); // no such job
}

TEST_F(Tracker, AFinishedStatusWithAnErrorMarksTheJob)
{
    ServiceSeams seams = testservices::defaults();
    seams.jobStatusSource = [](int jobId) -> QCoro::Task<API::JobStatusReply> {
        API::JobStatusReply reply;
        reply.status.id = jobId;
        reply.status.finished = true;
        reply.status.success = jobId != 1;
        if (jobId == 1)
            reply.status.error = QStringLiteral("directory not found");
        co_return reply;
    };
    testservices::fresh(seams);
    QList<CallbackLog> logs(2);
    for (int id : {1, 2}) {
        JobStatusFetchOptions options;
        options.onJobFinished = logs[id - 1].callback();
        runTask(add(id, {QStringLiteral("r:%1").arg(id)}, nullptr, options));
    }
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    ASSERT_TRUE(logs[0].info && logs[1].info);
    EXPECT_EQ(logs[0].info->errors, 1);
    EXPECT_EQ(logs[0].info->finalError, "directory not found");
    EXPECT_EQ(logs[1].info->errors, 0);
    EXPECT_TRUE(logs[1].info->finalError.isEmpty());
}

TEST_F(Tracker, AMonitorThatLostContactEndsItsJobAndFreesItsSlot)
{
    static ManualClock clock;
    int requests = 0;
    ServiceSeams seams = testservices::defaults();
    // Each unreadable answer comes after more than 30 s without one.
    seams.jobStatusSource = [&](int) -> QCoro::Task<API::JobStatusReply> {
        ++requests;
        clock.advance(std::chrono::seconds(31));
        throw std::runtime_error("unreadable");
        co_return API::JobStatusReply{};
    };
    seams.jobStatusClock = &clock;
    testservices::fresh(seams);
    QList<CallbackLog> logs(5);
    for (int i = 0; i < 5; ++i) {
        JobStatusFetchOptions options;
        options.onJobFinished = logs[i].callback();
        runTask(add(100 + i, {QStringLiteral("r:%1").arg(i)}, ViewRef::global(), options));
    }
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    EXPECT_EQ(requests, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(logs[i].calls, 1) << i;
        ASSERT_TRUE(logs[i].info);
        EXPECT_EQ(logs[i].info->errors, 1);
        EXPECT_TRUE(logs[i].info->finalError.startsWith(JobStatusWatch::contactLostText()));
        EXPECT_TRUE(published(100 + i, QStringLiteral("r:%1").arg(i)));
        EXPECT_FALSE(jobStatusProvider().isRegistered(100 + i));
    }
    EXPECT_TRUE(logged(QStringLiteral("Error fetching job status for job 104: ") +
                       JobStatusWatch::contactLostText() + QStringLiteral(" (unreadable) (Error count: 1)")));
    EXPECT_TRUE(waitUntil([&] { return !jobStatsByJobIdProvider().isActive(104); }));
}

TEST_F(Tracker, PublishedFoldersAndTheTimer)
{
    auto& tracker = jobStatusProvider();
    tracker.setState({{1, "r:a"}, {2, "r:a"}, {2, "r:b"}});
    tracker.removePath("r:a");
    EXPECT_EQ(tracker.state(), (QList<JobStatusItem>{{2, "r:b"}}));

    tracker.removePathAfterDelay("r:b");
    EXPECT_EQ(tracker.state().size(), 1); // not yet
    EXPECT_TRUE(waitUntil([&] { return tracker.state().isEmpty(); }, 1000));

    EXPECT_FALSE(tracker.timerActive());
    runTask(tracker.startFetchJobStatus());
    EXPECT_TRUE(tracker.timerActive());
    runTask(tracker.stopFetchJobStatus());
    EXPECT_FALSE(tracker.timerActive());
    runTask(tracker.startFetchJobStatus());
    EXPECT_TRUE(tracker.timerActive());
    tracker.dispose();
    EXPECT_TRUE(waitUntil([&] { return !tracker.timerActive(); }, 1000));
}

namespace {

// Follows a job's live row until the job has ended (`ended` says so; a later job may take its id
// and its row): whether its figures ever went back once they were shown.
struct RowWatch
{
    explicit RowWatch(
        int jobId, std::function<bool()> ended = [] { return false; })
        : jobId(jobId), ended(std::move(ended))
    {
        QObject::connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, &context, [this] {
            if (this->ended())
                return;
            const std::optional<JobStatsItemJobId> row = jobStatsByJobIdProvider().rowOf(this->jobId);
            if (!row)
                return;
            const qint64 bytes = row->stats.bytes.value_or(0);
            if (bytes < shownBytes)
                dropped = true;
            shownBytes = std::max(shownBytes, bytes);
        });
    }
    int jobId;
    std::function<bool()> ended;
    qint64 shownBytes = 0;
    bool dropped = false;
    QObject context; // the watch ends with the test's loop pass
};

// A real engine of its own, so that the test can kill it and start another on its port. Every
// transfer is slowed down so that a copy lasts a few polls.
class TrackerKilledEngine : public Tracker
{
protected:
    void SetUp() override
    {
        Tracker::SetUp();
        ServiceSeams seams = testservices::defaults();
        seams.jobStatusClock = &clock();
        testservices::fresh(seams);
        engine = std::make_unique<RcloneEngine>(slowEngine(0));
        ASSERT_TRUE(engine->start());
        selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine->address(),
                                                    engine->options().user, engine->options().password);
    }
    static RcloneEngine::Options slowEngine(int port)
    {
        RcloneEngine::Options options;
        options.port = port;
        options.extraArgs = {QStringLiteral("--bwlimit=512k")};
        return options;
    }
    int copy(const QString& name, int bytes)
    {
        QDir().mkpath(files.filePath(name));
        QFile file(files.filePath(name + "/f.bin"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'k'));
        file.close();
        return runTask(API::syncCopyJob(files.filePath(name), files.filePath("dst-" + name),
                                        JobGroupType::copy, nullptr));
    }
    static ManualClock& clock()
    {
        static ManualClock clock;
        return clock;
    }
    QTemporaryDir files;
    std::unique_ptr<RcloneEngine> engine;
    std::unique_ptr<SelectedEngine> selected;
};

} // namespace

TEST_F(TrackerKilledEngine, AKilledEngineEndsItsCopyAsAnErrorAndANewCopyUnderItsIdIsTrackedOnItsOwn)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "a new engine on the same port" : "no engine after it");
        // Without an engine after it the job ends once contact has been lost for 30 s: here
        // every reading of the clock lasts 11 s, so three polls without answer make them. A new
        // engine on the port ends it at once, with the clock standing still.
        clock().setStep(restart ? std::chrono::seconds(0) : std::chrono::seconds(11));
        if (restart) {
            engine = std::make_unique<RcloneEngine>(slowEngine(0));
            ASSERT_TRUE(engine->start());
            selected.reset();
            selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine->address(),
                                                        engine->options().user, engine->options().password);
        }
        const int killed = copy(restart ? "r" : "k", 8 * 1024 * 1024);
        ASSERT_GT(killed, 0);
        CallbackLog done;
        JobStatusFetchOptions options;
        options.onJobFinished = done.callback();
        RowWatch figures(killed, [&done] { return done.calls > 0; });
        runTask(add(killed, {"/:killed"}, ViewRef::global(), options));
        ASSERT_TRUE(waitUntil([&] { return figures.shownBytes > 0; }, 8000));
        const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(killed));

        const int port = engine->port();
        engine->stop(); // SIGKILL
        QElapsedTimer sinceKill;
        sinceKill.start();

        CallbackLog again;
        int second = 0;
        if (restart) {
            RcloneEngine::Options same = slowEngine(port);
            same.user = engine->options().user; // the same account at the same address
            engine = std::make_unique<RcloneEngine>(same);
            ASSERT_TRUE(engine->start());
            // The client reaches the new engine with the same address and account. It numbers
            // its jobs from 1 again, every request of the program's included: a few folders bring
            // its count up to the killed copy's id, their ids read as they come. They and the copy
            // go straight to the engine without turning the event loop, so no poll of the
            // program's comes in between.
            int filler = 0;
            for (int i = 1; filler < killed - 1; ++i) {
                filler = engine
                             ->callBlocking(QStringLiteral("operations/mkdir"),
                                            {{"fs", "/"},
                                             {"remote", files.filePath("filler%1").arg(i).mid(1)},
                                             {"_async", true}})
                             .value("jobid")
                             .toInt();
                ASSERT_GT(filler, 0);
            }
            const QString againFolder = files.filePath("again");
            QDir().mkpath(againFolder);
            QFile file(againFolder + "/f.bin");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(200 * 1024, 'k'));
            file.close();
            second = engine
                         ->callBlocking(QStringLiteral("sync/copy"), {{"srcFs", againFolder},
                                                                      {"dstFs", files.filePath("dst-again")},
                                                                      {"_async", true}})
                         .value("jobid")
                         .toInt();
            ASSERT_EQ(second, killed); // the new engine numbers its jobs from 1 again
            JobStatusFetchOptions own;
            own.onJobFinished = again.callback();
            runTask(add(second, {"/:again"}, ViewRef::global(), own));
        }

        ASSERT_TRUE(waitUntil([&] { return done.calls > 0; }, 8000));
        EXPECT_LT(sinceKill.elapsed(), 5500);
        ASSERT_TRUE(done.info);
        EXPECT_EQ(done.info, record); // its own record, not the new job's
        EXPECT_GE(done.info->errors, 1);
        EXPECT_FALSE(done.info->finalError.isEmpty());
        EXPECT_TRUE(published(killed, "/:killed"));
        EXPECT_FALSE(figures.dropped);
        EXPECT_GT(record->totalBytes, 0); // the last figures stay in the record

        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 15000));
        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(jobStatusProvider().isRegistered(killed));
        EXPECT_TRUE(waitUntil([&] { return !jobStatsByJobIdProvider().rowOf(killed); }, 3000));
        if (restart) {
            EXPECT_EQ(again.calls, 1);
            ASSERT_TRUE(again.info);
            EXPECT_NE(again.info, record);
            EXPECT_EQ(again.info->errors, 0);
            EXPECT_TRUE(again.info->finalError.isEmpty());
            EXPECT_EQ(QFileInfo(files.filePath("dst-again/f.bin")).size(), 200 * 1024);
            EXPECT_TRUE(published(second, "/:again"));
        }
    }
}

namespace {

const QByteArray kRunningStatus = R"({"id":7,"finished":false,"startTime":"2026-01-01T10:00:00.1Z"})";
const QByteArray kStats = R"({"bytes":1000,"totalBytes":5000,"transfers":0,"totalTransfers":1,"errors":0})";

} // namespace

TEST_F(Tracker, ABrokenOrSwitchedEngineEndsItsJobAsAnErrorAndTheFiguresStay)
{
    enum class Fault { invalidJson, http500, noAnswer, anotherEngine };
    for (const Fault fault : {Fault::invalidJson, Fault::http500, Fault::noAnswer, Fault::anotherEngine}) {
        SCOPED_TRACE(static_cast<int>(fault));
        static ManualClock clock;
        ServiceSeams seams = testservices::defaults();
        // A short time-out in place of the 10 s, so that a silent engine costs little.
        seams.jobStatusSource = [](int jobId) { return API::fetchJobStatus(jobId, 300); };
        seams.jobStatusClock = &clock;
        testservices::fresh(seams);
        FakeHttpServer server, other;
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(other.listen());
        bool broken = false;
        server.setHandler([&](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            // Each broken status answer comes 11 s after the one before: the third makes the
            // 30 s without a readable status after which the job is given up.
            if (broken && request.path == "/job/status")
                clock.advance(std::chrono::seconds(11));
            if (request.path == "/core/pid")
                response.body = R"({"pid":77})";
            else if (broken && fault == Fault::invalidJson)
                response.body = "{ not json";
            else if (broken && fault == Fault::http500) {
                response.status = 500;
                response.body = R"({"error":"boom"})";
            } else if (broken && fault == Fault::noAnswer)
                response.hang = true;
            else if (request.path == "/job/status")
                response.body = kRunningStatus;
            else if (request.path == "/core/stats")
                response.body = kStats;
            else if (request.path == "/core/transferred")
                response.body = R"({"transferred":[]})";
            return response;
        });
        auto selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), server.address());

        CallbackLog done;
        JobStatusFetchOptions options;
        options.onJobFinished = done.callback();
        RowWatch figures(7);
        runTask(add(7, {"r:seven"}, ViewRef::global(), options));
        ASSERT_TRUE(waitUntil([&] { return figures.shownBytes == 1000; }, 5000));
        const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(7));
        ASSERT_EQ(record->totalBytes, 5000);

        QElapsedTimer sinceFault;
        sinceFault.start();
        if (fault == Fault::anotherEngine) {
            selected.reset();
            selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), other.address());
            // Counted from the switch: leaving the first selection waits for requests still on
            // their way, which a loaded machine or earlier tests of the process can make long.
            sinceFault.start();
        } else
            broken = true;
        // Ended by the tracker's clock, or at once for another engine: well before the 30 s
        // without a readable status would pass on the wall clock, however busy the machine is.
        ASSERT_TRUE(waitUntil([&] { return done.calls > 0; }, 20000));
        EXPECT_LT(sinceFault.elapsed(), 20000);
        EXPECT_EQ(done.info, record);
        EXPECT_GE(record->errors, 1);
        EXPECT_FALSE(record->finalError.isEmpty());
        EXPECT_EQ(record->totalBytes, 1000); // what had arrived by the last figures, not the total
        EXPECT_FALSE(figures.dropped);
        EXPECT_TRUE(published(7, "r:seven"));
        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 5000));
        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(jobStatusProvider().isRegistered(7));
        EXPECT_TRUE(waitUntil([] { return !jobStatsByJobIdProvider().rowOf(7); }, 3000));
        EXPECT_EQ(other.requestCount("/job/status"), 0); // no status of another engine taken
        selected.reset();
    }
}

TEST_F(Tracker, ANewJobUnderTheIdOfAJobOfAnEarlierEngineKeepsItsOwnRegistration)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    qint64 pid = 77;
    QByteArray status = kRunningStatus;
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/core/pid")
            response.body = QByteArray(R"({"pid":)") + QByteArray::number(pid) + "}";
        else if (request.path == "/job/status")
            response.body = status;
        return response;
    });
    SelectedEngine selected(QStringLiteral("linux"), server.address());

    CallbackLog first, second;
    JobStatusFetchOptions one;
    one.onJobFinished = first.callback();
    runTask(add(7, {"r:first"}, nullptr, one, "one"));
    const JobGroupInfoPtr firstRecord = getJobGroupInfo(jobGroupKey(7));
    // The engine was started again behind the same address and gave the id 7 to a new job.
    pid = 88;
    status = R"({"id":7,"finished":false,"startTime":"2026-01-01T11:00:00Z"})";
    JobStatusFetchOptions two;
    two.onJobFinished = second.callback();
    runTask(add(7, {"r:second"}, nullptr, two, "two"));
    EXPECT_EQ(jobStatusProvider().queuedJobIds(), (QList<int>{7, 7}));
    EXPECT_EQ(jobStatusProvider().pathsOf(7), QStringList{"r:second"});

    ASSERT_TRUE(waitUntil([&] { return first.calls > 0; }, 5000));
    EXPECT_EQ(first.info, firstRecord);
    EXPECT_EQ(first.info->srcRemote, "one");
    EXPECT_EQ(first.info->finalError, JobStatusWatch::engineStoppedText());
    EXPECT_EQ(second.calls, 0); // still running
    EXPECT_TRUE(jobStatusProvider().isRegistered(7));
    EXPECT_TRUE(coreStatJobManager().contains(7));

    status = R"({"id":7,"finished":true,"success":true,"startTime":"2026-01-01T11:00:00Z"})";
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 5000));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.info->srcRemote, "two");
    EXPECT_EQ(second.info->errors, 0);
    EXPECT_TRUE(second.info->finalError.isEmpty());
    EXPECT_EQ(jobStatusProvider().state(), (QList<JobStatusItem>{{7, "r:first"}, {7, "r:second"}}));
    EXPECT_FALSE(jobStatusProvider().isRegistered(7));
}

TEST_F(Tracker, AJobIdOfZeroPublishesItsFoldersAtOnceWithoutPolling)
{
    int polls = 0;
    ServiceSeams seams = testservices::defaults();
    seams.jobStatusSource = [&polls](int) -> QCoro::Task<API::JobStatusReply> {
        ++polls;
        co_return API::JobStatusReply{};
    };
    testservices::fresh(seams);
    CallbackLog log;
    JobStatusFetchOptions options;
    options.onJobFinished = log.callback();
    runTask(add(0, {QStringLiteral("r:a"), QStringLiteral("r:b")}, ViewRef::global(), options));
    // Done while registering: published, the callback run, nothing queued or watched.
    EXPECT_EQ(jobStatusProvider().state(),
              (QList<JobStatusItem>{{0, QStringLiteral("r:a")}, {0, QStringLiteral("r:b")}}));
    EXPECT_TRUE(log.info);
    EXPECT_TRUE(jobStatusProvider().idle());
    EXPECT_FALSE(jobStatusProvider().isRegistered(0));
    QTest::qWait(50);
    EXPECT_EQ(polls, 0);
}

// A job given up for a long silence may still run in its engine: when the engine answers again
// the job gets its real end (here: it finished meanwhile), unless that engine no longer knows it.
TEST_F(Tracker, AShortOutageCostsNothingAndAJobGivenUpForALongOneGetsItsRealEndWhenItsEngineAnswers)
{
    using namespace std::chrono_literals;
    const QByteArray done = R"({"id":7,"finished":true,"success":true,"startTime":"2026-01-01T10:00:00.1Z"})";
    enum class After { finished, unknown };
    struct Case
    {
        std::chrono::seconds outage;
        After after;
    };
    for (const Case c : {Case{20s, After::finished}, Case{40s, After::finished}, Case{40s, After::unknown}}) {
        SCOPED_TRACE(QStringLiteral("%1 s, %2")
                         .arg(c.outage.count())
                         .arg(c.after == After::finished ? "finished" : "unknown")
                         .toStdString());
        static ManualClock clock;
        ServiceSeams seams = testservices::defaults();
        seams.jobStatusSource = [](int jobId) { return API::fetchJobStatus(jobId, 300); };
        seams.jobStatusClock = &clock;
        testservices::fresh(seams);
        FakeHttpServer server;
        ASSERT_TRUE(server.listen());
        std::optional<std::chrono::milliseconds> silentSince;
        int statusRequests = 0;
        int notFoundAnswers = 0;
        server.setHandler([&](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            if (request.path == "/core/pid") {
                response.body = R"({"pid":77})";
            } else if (request.path == "/job/status") {
                ++statusRequests;
                if (silentSince && clock.elapsed() - *silentSince < c.outage) {
                    // No answer; the next poll comes 10 s later.
                    clock.advance(10s);
                    response.hang = true;
                } else if (silentSince && c.after == After::unknown) {
                    // The engine was started again meanwhile behind the same address.
                    ++notFoundAnswers;
                    response.status = 500;
                    response.body = R"({"error":"job not found","status":500})";
                } else {
                    response.body = silentSince ? done : kRunningStatus;
                }
            } else if (request.path == "/core/stats") {
                response.body = kStats;
            } else if (request.path == "/core/transferred") {
                response.body = R"({"transferred":[]})";
            }
            return response;
        });
        SelectedEngine selected(QStringLiteral("linux"), server.address());
        jobStateLogProvider().clear();
        CallbackLog ended;
        JobStatusFetchOptions options;
        options.onJobFinished = ended.callback();
        RowWatch figures(7);
        runTask(add(7, {"r:seven"}, ViewRef::global(), options));
        ASSERT_TRUE(waitUntil([&] { return figures.shownBytes == 1000; }, 5000));
        silentSince = clock.elapsed();
        ASSERT_TRUE(waitUntil([&] { return ended.calls > 0; }, 15000));
        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 5000));
        ASSERT_TRUE(ended.info);
        const auto publications = [] {
            return std::count(jobStatusProvider().state().begin(), jobStatusProvider().state().end(),
                              JobStatusItem{7, "r:seven"});
        };
        if (c.outage == 20s) {
            // The engine's own result, once.
            EXPECT_EQ(ended.finalErrors, QStringList{QString()});
            EXPECT_EQ(ended.info->errors, 0);
            EXPECT_EQ(publications(), 1);
            QTest::qWait(1500);
            EXPECT_EQ(ended.calls, 1);
            continue;
        }
        // Given up after 30 s without an answer.
        ASSERT_FALSE(ended.finalErrors.isEmpty());
        EXPECT_TRUE(ended.finalErrors.first().startsWith(JobStatusWatch::contactLostText()))
            << ended.finalErrors.first().toStdString();
        EXPECT_FALSE(jobStatusProvider().isRegistered(7));
        const auto logOfJob = [] {
            QStringList lines;
            for (const JobStateLogItem& line : jobStateLogProvider().state())
                if (line.details.contains(QStringLiteral("Job 7 ")))
                    lines.prepend(line.details);
            return lines;
        };
        if (c.after == After::finished) {
            // Its engine answers: the job ended well, and the finish runs again with that. The
            // log tells the silence, then the end, and never that the job ended otherwise.
            ASSERT_TRUE(waitUntil([&] { return ended.calls == 2; }, 10000));
            const QStringList lines = logOfJob();
            ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_FALSE(lines[0].startsWith(QStringLiteral("Job 7 ended"))) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(JobStatusWatch::contactLostText())) << lines[0].toStdString();
            EXPECT_TRUE(ended.finalErrors[1].isEmpty()) << ended.finalErrors[1].toStdString();
            EXPECT_EQ(ended.info->errors, 0);
            EXPECT_TRUE(waitUntil([&] { return publications() == 2; }, 3000));
            const auto silence = clock.elapsed() - *silentSince;
            EXPECT_GE(silence, 40s);
        } else {
            // Its engine no longer knows it: the job stays ended as it was, and is not asked for
            // any more.
            ASSERT_TRUE(waitUntil([&] { return notFoundAnswers > 0; }, 30000));
            const int asked = statusRequests;
            QTest::qWait(2500);
            EXPECT_EQ(statusRequests, asked);
            EXPECT_EQ(ended.calls, 1);
            EXPECT_TRUE(ended.info->finalError.startsWith(JobStatusWatch::contactLostText()));
            EXPECT_EQ(publications(), 1);
        }
        EXPECT_FALSE(jobStatusProvider().isRegistered(7));
    }
}

// The engine was started again behind the same address and gave a new job the id of a job of
// the earlier one, which is ended as lost: each job keeps its own live row and Completed entry.
TEST_F(Tracker, TwoEnginesJobsUnderOneIdKeepTheirOwnRowsAndEntries)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    qint64 pid = 77;
    QByteArray status = kRunningStatus;
    QByteArray stats = R"({"bytes":1000,"totalBytes":5000,"transfers":0,"totalTransfers":1,"errors":0,)"
                       R"("transferring":[{"name":"old.bin","size":5000,"bytes":1000}]})";
    QByteArray transferred = R"({"transferred":[]})";
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/core/pid")
            response.body = QByteArray(R"({"pid":)") + QByteArray::number(pid) + "}";
        else if (request.path == "/job/status")
            response.body = status;
        else if (request.path == "/core/stats")
            response.body = stats;
        else if (request.path == "/core/transferred")
            response.body = transferred;
        return response;
    });
    SelectedEngine selected(QStringLiteral("linux"), server.address());
    coreTransferredJobProvider().clear();

    // Whatever row a job shows, its figures are its own engine's.
    bool mixed = false;
    QObject watching;
    QObject::connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, &watching, [&] {
        for (const JobStatsItemJobId& row : jobStatsByJobIdProvider().state())
            if (row.jobId == 7 && row.info && row.info->srcRemote == "one" && row.stats.bytes != 1000)
                mixed = true;
    });
    CallbackLog first, second;
    JobStatusFetchOptions one;
    one.onJobFinished = first.callback();
    runTask(add(7, {"r:first"}, ViewRef::global(), one, "one"));
    ASSERT_TRUE(waitUntil([] {
        const auto row = jobStatsByJobIdProvider().rowOf(7);
        return row && row->stats.bytes == 1000;
    }));

    // A new engine behind the address, and a new job 7 on it.
    pid = 88;
    status = R"({"id":7,"finished":false,"startTime":"2026-01-01T11:00:00Z"})";
    stats = R"({"bytes":2000,"totalBytes":9000,"transfers":1,"totalTransfers":2,"errors":0})";
    transferred = R"({"transferred":[{"name":"new.bin","size":2000,"bytes":2000,"error":""}]})";
    JobStatusFetchOptions two;
    two.onJobFinished = second.callback();
    runTask(add(7, {"r:second"}, ViewRef::global(), two, "two"));
    ASSERT_TRUE(waitUntil([&] { return first.calls > 0; }, 5000));
    ASSERT_TRUE(waitUntil([] {
        const auto row = jobStatsByJobIdProvider().rowOf(7);
        return row && row->stats.bytes == 2000;
    }));
    QTest::qWait(1100); // another poll of the new job
    EXPECT_FALSE(mixed);
    QList<JobStatsItemJobId> rows;
    for (const JobStatsItemJobId& row : jobStatsByJobIdProvider().state())
        if (row.jobId == 7)
            rows << row;
    ASSERT_EQ(rows.size(), 1); // the lost job's row went with it
    ASSERT_TRUE(rows[0].info);
    EXPECT_EQ(rows[0].info->srcRemote, "two");

    status = R"({"id":7,"finished":true,"success":true,"startTime":"2026-01-01T11:00:00Z"})";
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 5000));
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(waitUntil([] { return !jobStatsByJobIdProvider().rowOf(7); }));
    // Completed: the lost job with its file in flight, and the new job with its own file.
    ASSERT_TRUE(waitUntil([] { return coreTransferredJobProvider().state().size() == 2; }));
    QStringList entries;
    for (const TransferredJob& entry : coreTransferredJobProvider().state()) {
        ASSERT_EQ(entry.jobId, 7);
        ASSERT_TRUE(entry.jobGroupInfo);
        QStringList files;
        for (const TransferredItem& item : entry.transferredItems)
            files << item.name.value_or(QString());
        for (const TransferredItem& item : entry.unfinishedItems)
            files << item.name.value_or(QString()) + "?";
        entries << entry.jobGroupInfo->srcRemote + ":" + files.join(",");
    }
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"one:old.bin?", "two:new.bin"}));
}
