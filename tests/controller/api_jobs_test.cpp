/*
 * Starts sync, copy, move, delete and folder jobs through API and checks what was sent, what came
 * back and what happened to the files. A typical test writes files into the session, runs the call
 * with runTask, hands the job id to waitForJob, and then looks at the files, the recorded requests
 * and the job state log. A started job gives a positive id, work done within the request gives 0,
 * and a failure gives -1. The talker history and the job state log are global, so they have to be
 * cleared before a test can count or index their records. The last tests swap the engine for a
 * closed port or a fake server.
 */
#include "controller/api.h"

#include "controller/provider/job_state_log_provider.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/qt_printers.h"
#include "support/selected_engine.h"
#include "util/global.h"
#include "util/json_util.h"
#include "util/rclone_path.h"
#include "util/talker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so session is constructed anew and a
// test may count the requests recorded in its own session.
class ApiJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a session that did not come up.
        ASSERT_TRUE(session.ok());
        // Both logs outlive the fixture. A record left by an earlier test would break the isEmpty,
        // size and first checks below.
        Global::talker().clear();
        jobStateLogProvider().clear();
    }

    // The debug line logged right after the one that starts with `prefix`.
    QString lineAfter(const QString& prefix) const
    {
        // The first match that has a line after it wins. A match at the very end of the history is
        // passed over, because there is no next line to return.
        const auto& history = Global::talker().history();
        for (auto it = history.begin(); it != history.end(); ++it)
            if (it->message.startsWith(prefix) && std::next(it) != history.end())
                return std::next(it)->message;
        // With no match the caller gets an empty string, which shows up as a failed comparison and
        // not as a read past the end.
        return {};
    }

    EngineSession session;
};

} // namespace

// The body is compared as text and not as parsed JSON, so the order of the keys and the difference
// between a number and a string are part of the check.
TEST_F(ApiJobs, OneWaySyncBodyWithDefaultsAndItsJob)
{
    session.writeFile("src/a.txt", "alpha");
    // A file two folders down shows that the sync creates the missing parent folders on the other
    // side.
    session.writeFile("src/sub/deep/b.txt", "beta");
    const int id = runTask(API::syncSyncJob(session.path("src"), session.path("dst"), ViewRef::global(), {}));
    // The id is used for waitForJob further down, and 0 or -1 would name no job to wait for.
    ASSERT_GT(id, 0);
    const auto sent = session.received().requestsTo("/sync/sync");
    // This has to be an ASSERT: sent[0] below would be out of range on an empty list.
    ASSERT_EQ(sent.size(), 1);
    // The two-argument form of arg fills %1 and %2 in one pass, so a path that happens to contain
    // "%2" is not substituted a second time.
    EXPECT_EQ(
        QString::fromUtf8(sent[0].body),
        QStringLiteral(
            R"({"srcFs":"%1","dstFs":"%2","createEmptySrcDirs":false,"_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
            R"("_filter":{"ExcludeRule":[]}})")
            .arg(session.path("src"), session.path("dst")));
    EXPECT_EQ(sent[0].headers.value("content-type"), "application/json");
    // success is optional. A job without a verdict counts as failed here, so a wait that ends with
    // no outcome cannot pass.
    EXPECT_TRUE(session.waitForJob(id).success.value_or(false));
    EXPECT_EQ(session.readFile("dst/sub/deep/b.txt"), "beta");
    // The engine taking the job is not yet its outcome: the job state log has its line from whoever
    // follows the job to its end.
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty());
}

// The options hold text, but the engine wants types and units: "2" becomes the number 2 under
// _config, "1" becomes "1M" under _filter, and "1d" goes through unchanged.
TEST_F(ApiJobs, FiltersAndDepthReachTheEngineInTheirTypes)
{
    session.writeFile("src/top.txt", "t");
    session.writeFile("src/skip.tmp", "x");
    // 2 MiB is 2,097,152 bytes, above the 1M limit of 1,048,576, so this file has to stay behind.
    session.writeFile("src/big.bin", QByteArray(2 * 1024 * 1024, 'b'));
    session.writeFile("src/d1/d2/deep.txt", "d");
    API::SyncOptions options;
    options.maxDepth = QStringLiteral("2");
    options.maxSize = QStringLiteral("1");
    options.maxAge = QStringLiteral("1d");
    options.excludeRules = {QStringLiteral("*.tmp")};
    // syncBody builds the object without sending anything, so made-up remotes will do here.
    const OrderedJsonObject body = API::syncBody("a:", "b:", options, false);
    EXPECT_EQ(
        body.toJson(),
        QByteArray(
            R"({"srcFs":"a:","dstFs":"b:","createEmptySrcDirs":false,"_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false,)"
            R"("MaxDepth":2},"_filter":{"MaxAge":"1d","MaxSize":"1M","ExcludeRule":["*.tmp"]}})"));

    // The engine refuses a depth sent as text; as a number it runs the job with every limit.
    const int id = runTask(API::syncSyncJob(session.path("src"), session.path("dst"), nullptr, options));
    ASSERT_GT(id, 0);
    EXPECT_TRUE(session.waitForJob(id).success.value_or(false));
    EXPECT_TRUE(session.exists("dst/top.txt"));
    EXPECT_FALSE(session.exists("dst/skip.tmp"));
    EXPECT_FALSE(session.exists("dst/big.bin"));
    // Depth 1 is the top folder and depth 2 the files directly in d1. deep.txt lies at depth 3,
    // one level beyond the limit.
    EXPECT_FALSE(session.exists("dst/d1/d2/deep.txt"));
}

TEST_F(ApiJobs, TwoWaySyncCarriesItsCheckModeAndRuns)
{
    session.writeFile("one/a.txt", "a");
    session.writeFile("two/b.txt", "b");
    API::SyncOptions options;
    // A first two-way run has no listings from an earlier run to compare with, and rclone refuses
    // it unless resync is set.
    options.resync = true;
    const int id = runTask(API::syncBisyncJob(session.path("one"), session.path("two"), nullptr, options));
    const auto sent = session.received().requestsTo("/sync/bisync");
    ASSERT_EQ(sent.size(), 1);
    // This fragment holds what a two-way body has beyond a one-way one. Note that checkSync goes
    // out as the text "true", while resync and force are JSON booleans.
    EXPECT_TRUE(sent[0].body.contains(
        R"("resync":true,"createEmptySrcDirs":false,"force":false,"maxDelete":50,"checkSync":"true")"));
    // The log line of its own form: the body follows "syncBiSyncJob: ".
    EXPECT_EQ(
        lineAfter(">>> API: syncBisyncJob: src="),
        QStringLiteral(
            R"(syncBiSyncJob: {"path1":"%1","path2":"%2","resync":true,"createEmptySrcDirs":false,)"
            R"("force":false,"maxDelete":50,"checkSync":"true","_async":true,"_config":{"Transfers":4,"Checkers":8,)"
            R"("MultiThreadStreams":4,"Retries":3,"CheckSum":false},"_filter":{"ExcludeRule":[]}})")
            .arg(session.path("one"), session.path("two")));
    ASSERT_GT(id, 0);
    const JobStatus status = session.waitForJob(id);
    EXPECT_TRUE(status.success.value_or(false)) << status.toString().toStdString();
    // A resync brings each side the files it lacks, so one file has to arrive in each direction.
    EXPECT_TRUE(session.exists("one/b.txt"));
    EXPECT_TRUE(session.exists("two/a.txt"));
}

// The first part compares argument lists without running anything. The second part runs the same
// kind of command on the engine and reads its output.
TEST_F(ApiJobs, EngineCommandArgumentsForATwoWayDryRun)
{
    session.writeFile("one/a.txt", "a");
    session.writeFile("two/b.txt", "b");
    API::SyncOptions options;
    options.resync = true;
    options.force = true;
    options.checksum = true;
    options.createEmptySrcDirs = true;
    options.maxAge = "7d";
    options.maxDepth = "3";
    options.maxSize = "100";
    options.excludeRules = {"*.tmp", "cache/**"};
    // The whole list is compared, so the order counts as well. The size limit gets its unit ("100"
    // becomes 100M), and each exclude rule becomes an argument of its own.
    EXPECT_EQ(API::coreCommandArgs("one", "two", options, "/cfg/rclone.conf", true, true),
              (QStringList{"one",
                           "two",
                           "--transfers=4",
                           "--multi-thread-streams=4",
                           "--checkers=8",
                           "--retries=3",
                           "--use-json-log=true",
                           "--log-level=NOTICE",
                           "--config=/cfg/rclone.conf",
                           "--dry-run",
                           "--resync",
                           "--checksum",
                           "--force",
                           "--max-delete=50",
                           "--create-empty-src-dirs",
                           "--max-age=7d",
                           "--max-depth=3",
                           "--max-size=100M",
                           "--exclude=*.tmp",
                           "--exclude=cache/**"}));
    // One way: neither resync nor force; no configuration path, no --config.
    const QStringList oneWay = API::coreCommandArgs("one", "two", options, QString(), false, false);
    // The same options still have resync and force set to true, so their absence shows that the
    // one-way mode leaves them out whatever the options say.
    EXPECT_FALSE(oneWay.contains("--resync") || oneWay.contains("--force") || oneWay.contains("--dry-run"));
    EXPECT_FALSE(oneWay.join(' ').contains("--max-delete")); // a one-way sync has no limit of its own
    EXPECT_FALSE(oneWay.join(' ').contains("--config="));

    API::SyncOptions run;
    run.resync = true;
    const QString output =
        runTask(API::runSyncJobWithCoreCommand(session.path("one"), session.path("two"), ViewRef::global(),
                                               run, session.engine().configPath(), true, true));
    // An empty string is also what this call returns on failure, so there has to be output before
    // its content means anything.
    ASSERT_FALSE(output.isEmpty());
    const QStringList lines = extractJsonStrings(output);
    // Without this check the loop below would pass on an empty list without having looked at a
    // single line.
    ASSERT_FALSE(lines.isEmpty()) << output.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << line.toStdString();
    // A dry run changes nothing.
    EXPECT_FALSE(session.exists("one/b.txt"));
    // The same two folders with resync and no dry run would end up with both files on both sides,
    // as the two-way test above shows.
    EXPECT_FALSE(session.exists("two/a.txt"));
    // The record keeps the same text that the caller got, so the output can still be read from the
    // log later.
    EXPECT_EQ(jobStateLogProvider().state().first().details, output);
}

TEST_F(ApiJobs, SynchronousFolderIsJobZeroAndUnknownJobsAreFailureRecords)
{
    const auto [fs, path] = getFsPath("/", "/" + session.itemPath("made"));
    // Without the trailing true the engine does the work before it answers. Its reply holds no job
    // id, which gives 0, and the folder can be checked at once without waiting.
    EXPECT_EQ(runTask(API::createDirectoryJob(fs, path, JobGroupType::newFolder, ViewRef::global())), 0);
    EXPECT_TRUE(session.exists("made"));
    EXPECT_EQ(jobStateLogProvider().state().first().jobType, "New Folder");
    // The details are the reply body as it came, here an empty JSON object.
    EXPECT_EQ(jobStateLogProvider().state().first().details, "{}");
    // With the last argument true the folder is made by a job, so the id is positive and the
    // result may be checked after waitForJob and not before.
    const int async =
        runTask(API::createDirectoryJob(fs, path + "/inner", JobGroupType::newFolder, nullptr, true));
    EXPECT_GT(async, 0);
    EXPECT_TRUE(session.waitForJob(async).success.value_or(false));

    const JobStatus unknown = runTask(API::getJobStatus(987654));
    // A refusal becomes an ordinary JobStatus that carries the requested id and the HTTP status in
    // its text, so callers need no separate error path.
    EXPECT_EQ(unknown, JobStatus::failure(987654, "Failed to get job status. Status Code: 500"));
    // fetchJobStatus tells a job the engine does not know from other outcomes. The id of the
    // folder job just finished serves as the counterexample.
    EXPECT_TRUE(runTask(API::fetchJobStatus(987654)).jobNotFound);
    EXPECT_FALSE(runTask(API::fetchJobStatus(async)).jobNotFound);
    EXPECT_FALSE(runTask(API::cancelJob(987654)));
    EXPECT_EQ(runTask(API::coreStatsJob(987654)).bytes, 0); // the engine answers an empty group
}

// The steps build on one another: g/a.txt comes from the copy, h/b.txt from moving it, and g still
// holds empty.txt at the end, which is why its removal is refused. Reordering them changes what
// the later checks mean.
TEST_F(ApiJobs, SingleFileOperationsAndTheirFigures)
{
    // Ten characters, so the finished copy has to report 10 bytes in 1 transfer.
    session.writeFile("f/a.txt", "0123456789");
    session.writeFile("f/empty.txt", "");
    const int copy =
        runTask(API::copyFileJob("/", "/" + session.itemPath("f/a.txt"), "/",
                                 "/" + session.itemPath("g/a.txt"), true, JobGroupType::copy, nullptr));
    ASSERT_GT(copy, 0);
    EXPECT_TRUE(session.waitForJob(copy).success.value_or(false));
    EXPECT_EQ(session.readFile("g/a.txt"), "0123456789");
    const StatsItem stats = runTask(API::coreStatsJob(copy));
    EXPECT_EQ(stats.bytes, 10);
    EXPECT_EQ(stats.transfers, 1);
    const QList<TransferredItem> transferred = runTask(API::fetchTransferredJob(copy));
    ASSERT_EQ(transferred.size(), 1);
    // The paths went in with a leading slash, but the engine reports the name relative to the root
    // "/", so it comes back without one.
    EXPECT_EQ(transferred[0].name, session.itemPath("f/a.txt"));
    // The engine groups its figures by job: a copy with id 3 belongs to "job/3".
    EXPECT_EQ(transferred[0].group, QStringLiteral("job/%1").arg(copy));
    EXPECT_FALSE(transferred[0].getTransferTime().isEmpty());

    const int empty =
        runTask(API::copyFileJob("/", session.itemPath("f/empty.txt"), "/", session.itemPath("g/empty.txt"),
                                 false, JobGroupType::copy, nullptr));
    // With the flag false the copy is done within the request, so the result is 0 and the file can
    // be checked straight away.
    EXPECT_EQ(empty, 0);
    EXPECT_TRUE(session.exists("g/empty.txt"));

    const int move = runTask(API::moveFileJob("/", session.itemPath("g/a.txt"), "/",
                                              session.itemPath("h/b.txt"), JobGroupType::move, nullptr));
    ASSERT_GT(move, 0);
    EXPECT_TRUE(session.waitForJob(move).success.value_or(false));
    EXPECT_FALSE(session.exists("g/a.txt"));
    EXPECT_TRUE(session.exists("h/b.txt"));

    const int del = runTask(API::deleteFileJob("/", session.itemPath("h/b.txt"), ViewRef::global()));
    ASSERT_GT(del, 0);
    EXPECT_TRUE(session.waitForJob(del).success.value_or(false));
    EXPECT_FALSE(session.exists("h/b.txt"));
    // An accepted file job is not yet a success: whoever follows it to its end writes its line.
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty());

    const int purge = runTask(API::deleteDirectoryJob("/", session.itemPath("f"), nullptr));
    ASSERT_GT(purge, 0);
    EXPECT_TRUE(session.waitForJob(purge).success.value_or(false));
    EXPECT_FALSE(session.exists("f"));
    // h is empty by now, because its one file was deleted above, so the engine removes it within
    // the request.
    EXPECT_EQ(runTask(API::deleteEmptyDirectoryJob("/", session.itemPath("h"), nullptr)), 0);
    EXPECT_FALSE(session.exists("h"));
    // Not empty: refused.
    EXPECT_EQ(runTask(API::deleteEmptyDirectoryJob("/", session.itemPath("g"), ViewRef::global())), -1);
    // One record for two calls: removing h had a null ref and left no record, while the refused
    // removal of g had the global one.
    ASSERT_EQ(jobStateLogProvider().state().size(), 1);
    EXPECT_EQ(jobStateLogProvider().state().first().jobType, "Delete");
    // failed means that the engine answered with an error. A request that got no usable answer is
    // logged as exception, as in the unreachable test below.
    EXPECT_EQ(jobStateLogProvider().state().first().operationStatus, OperationStatus::failed);
}

TEST_F(ApiJobs, FolderCopyAndMove)
{
    session.writeFile("src/x/1.txt", "1");
    // A file of 0 bytes is copied like any other but is missing from the finished list, so two
    // files arrive and one is listed.
    session.writeFile("src/x/empty/.keep", "");
    const int copy =
        runTask(API::syncCopyJob(session.path("src/x"), session.path("dst/x"), JobGroupType::copy, nullptr));
    ASSERT_GT(copy, 0);
    EXPECT_TRUE(session.waitForJob(copy).success.value_or(false));
    EXPECT_EQ(session.readFile("dst/x/1.txt"), "1");
    EXPECT_TRUE(session.exists("dst/x/empty/.keep"));
    // The file of 0 bytes is left out of the finished files.
    const QList<TransferredItem> transferred = runTask(API::fetchTransferredJob(copy));
    ASSERT_EQ(transferred.size(), 1);
    // The name is relative to the copied folder, so it is "1.txt" and not "x/1.txt".
    EXPECT_EQ(transferred[0].name, "1.txt");
    const int move = runTask(API::syncMoveJob(session.path("dst/x"), session.path("moved/x"),
                                              JobGroupType::move, ViewRef::global()));
    ASSERT_GT(move, 0);
    EXPECT_TRUE(session.waitForJob(move).success.value_or(false));
    EXPECT_EQ(session.readFile("moved/x/1.txt"), "1");
    EXPECT_FALSE(session.exists("dst/x/1.txt"));
    // Accepted is not done: the line comes from whoever follows the job to its end.
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty());
}

// There is no fixture here, so the test clears the job state log itself before counting its
// records.
TEST(ApiJobsUnreachable, FailuresAreFailureValues)
{
    // The calls below take no connection and use the selected one, so this object has to stay
    // alive until the end of the test.
    SelectedEngine closed(QStringLiteral("linux")); // a closed port
    jobStateLogProvider().clear();
    EXPECT_EQ(runTask(API::syncCopyJob("a:x", "b:x", JobGroupType::copy, ViewRef::global())), -1);
    ASSERT_EQ(jobStateLogProvider().state().size(), 1);
    EXPECT_EQ(jobStateLogProvider().state().first().operationStatus, OperationStatus::exception);
    EXPECT_EQ(jobStateLogProvider().state().first().jobType, "Copy");
    const JobStatus status = runTask(API::getJobStatus(5));
    // The record keeps the id that was asked for, so a caller can still match the failure to its
    // job.
    EXPECT_EQ(status.id, 5);
    EXPECT_EQ(status.finished, false);
    EXPECT_FALSE(status.error.value_or(QString()).isEmpty());
    // No answer says nothing about whether the job exists, so jobNotFound stays false here, unlike
    // with an engine that answers and does not know the id.
    EXPECT_FALSE(runTask(API::fetchJobStatus(5)).jobNotFound);
    EXPECT_EQ(runTask(API::coreStatsJob(5)), StatsItem{});
    EXPECT_TRUE(runTask(API::fetchTransferredJob(5)).isEmpty());
    EXPECT_EQ(runTask(API::runSyncJobWithCoreCommand("a", "b", nullptr, {}, {}, true, false)), QString());
}

// A job id has to fit an int. The first two cases show that 7 and 7.0 are the same JSON number;
// the others are numbers too, but too large to use.
TEST(ApiJobsBadReplies, JobIdsThatAreNoJobNumberFailTheRequest)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    SelectedEngine selected(QStringLiteral("linux"), server.address());
    API::updateConnectionInfo(selected.connection().get());
    // 2147483648 is one more than the largest int, 2147483647, and a plain cast would typically
    // wrap it to a negative id. 10 to the power of 19 is above the signed 64-bit maximum of about
    // 9.22 times 10 to the power of 18, in either spelling.
    const struct
    {
        QByteArray body;
        int expected;
    } cases[] = {
        {R"({"jobid":7})", 7},
        {R"({"jobid":7.0})", 7},
        {R"({"jobid":2147483648})", -1},           // beyond a job number
        {R"({"jobid":10000000000000000000})", -1}, // beyond 64 bits
        {R"({"jobid":1e19})", -1},
    };
    for (const auto& c : cases) {
        FakeHttpServer::Response response;
        response.body = c.body;
        server.setResponse(response);
        EXPECT_EQ(runTask(API::syncCopyJob("a:x", "b:x", JobGroupType::copy, nullptr)), c.expected)
            << c.body.constData();
    }
    // This guards last() and shows that requests did reach the server, so the results above are
    // about replies.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().last().path, "/sync/copy");
}

TEST(ApiJobsCommand, LocationsThatReadLikeOptionsNeverReachTheEngine)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    SelectedEngine selected(QStringLiteral("linux"), server.address());
    // Each pair has one location that begins with a dash and one plain path, so the source and the
    // destination are checked separately.
    for (const auto& [source, destination] : {std::pair{"-vv:", "/b"}, std::pair{"/a", "--config=/x"}})
        EXPECT_EQ(runTask(API::runSyncJobWithCoreCommand(source, destination, nullptr, {}, {}, true, false)),
                  QString());
    // The empty result alone could also come from a failed request. The count of 0 shows that
    // nothing was sent.
    EXPECT_EQ(server.requestCount("/core/command"), 0);
    // The counterpart: two plain paths do produce a request with the same setup, so the 0 above
    // comes from the locations.
    runTask(API::runSyncJobWithCoreCommand("/a", "/b", nullptr, {}, {}, true, false));
    EXPECT_EQ(server.requestCount("/core/command"), 1);
}
