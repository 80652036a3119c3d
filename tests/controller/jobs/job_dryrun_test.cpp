/*
 * Tests how a dry run turns job records into engine commands, and how the engine's log turns into
 * results or an error message. The first groups call the parsing and option-building functions
 * directly with fixed text. The later ones drive dryRunSync through a RecordingPresenter, wait for
 * its ended flag and compare what was shown with the requests that a recording proxy saw. Several
 * of them also start the real run of the same job, so that both are held to the same folders, the
 * same configuration file and the same refusals. Process-wide state such as the selected
 * connection, the alert and the engine manager is shared between tests, so it has to be set before
 * a run and cleared or put back afterwards.
 */
#include "controller/jobs/job_dryrun.h"

#include "l10n/app_localizations.h"

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/jobs/job_run.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "db/job.h"
#include "model/job_config.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/engine_version.h"
#include "support/memory_secrets.h"
#include "support/qt_printers.h"
#include "support/scoped_environment.h"
#include "support/selected_engine.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/alert_provider.h"
#include "util/credential_store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what the run shows.
class RecordingPresenter : public DryRunPresenter
{
public:
    // The cancel callback is kept instead of being tied to a button, so a test can call it at a
    // moment of its own choosing.
    void showProgress(bool twoWay, std::function<void()> cancel) override
    {
        progressShown = true;
        progressTwoWay = twoWay;
        cancelRun = std::move(cancel);
    }
    void closeProgress() override { progressClosed = true; }
    // Showing results and showing a message are the two ways a run can end, so both set ended. A
    // test waits on that one flag and then reads messageShown to learn which of the two happened.
    void showResults(const QList<DryRunResult>& r, const QList<DryRunSetup>& s) override
    {
        results = r;
        setups = s;
        ended = true;
    }
    // The spans are joined into plain text because the tests compare wording, not styling.
    // Clearing first means that message holds the latest call alone.
    void showMessage(const QList<TextSpan>& spans) override
    {
        message.clear();
        for (const TextSpan& span : spans)
            message += span.text;
        messageShown = true;
        ended = true;
    }
    bool darkTheme() const override { return false; }

    bool progressShown = false;
    bool progressTwoWay = false;
    bool progressClosed = false;
    // Stays false when a run is cancelled, which is how the cancel test tells a dropped run from
    // one that reported something.
    bool ended = false;
    bool messageShown = false;
    QString message;
    // Empty until showProgress has been called, and calling an empty std::function throws, so
    // check progressShown before using it.
    std::function<void()> cancelRun;
    QList<DryRunResult> results;
    QList<DryRunSetup> setups;
};

// Builds the options text of a job in the form it is stored, so a case can name just the keys it
// cares about and leave the rest to the defaults.
QString record(const QJsonObject& values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// The fields go in by position: source remote, source path, destination remote, destination path,
// type, options. Type 7 is a one-way sync; the two-way tests overwrite it with 8. The default "{}"
// is a valid record without any keys, unlike an empty string, which is refused.
DryRunJob localJob(const QString& src, const QString& dst, const QString& config = QStringLiteral("{}"))
{
    return {QStringLiteral("/"), src, QStringLiteral("/"), dst, 7, config};
}

} // namespace

TEST(DryRunOutput, ReadsOneJsonLogObjectPerLine)
{
    // Names with braces and quotes would cut a brace counter's pieces wrongly.
    const QString output = QString::fromUtf8(
        R"j({"level":"warning","msg":"Skipped copy as --dry-run is set (size 2)","object":"{x}}.txt"})j"
        "\n"
        R"j({"level":"warning","msg":"Skipped delete: as --dry-run is set","object":"q\"u{o.txt"})j"
        "\n\n"
        R"j({"level":"notice","msg":"no object here"})j"
        "\n"
        R"j({"level":"warning","msg":"1 B","stats":{"bytes":1,"transfers":1,"totalTransfers":2}})j"
        "\n"
        R"j({"level":"warning","msg":"6 B","stats":{"bytes":6,"transfers":3,"totalTransfers":10,)j"
        R"("deletes":1,"deletedDirs":2,"totalChecks":4,"elapsedTime":0.25}})");
    // The sample holds five log objects and one empty line. Adjacent literals are joined by the
    // compiler, so the last object, though written in two pieces, is still a single line of
    // output.
    const DryRunResult r = collectDryRunResult(output, false);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.failure.isEmpty());
    // The last stats object counts.
    EXPECT_EQ(r.bytes, 6);
    // The later stats replace the earlier ones and are not added to them: the two objects report 1
    // and 3 transfers, and a sum would give 4 here.
    EXPECT_EQ(r.transfers, 3);
    // The total comes from totalTransfers, the number of files planned, while transfers counts
    // those already handled.
    EXPECT_EQ(r.totalFiles, 10);
    EXPECT_EQ(r.deletes, 1);
    EXPECT_EQ(r.deletedDirs, 2);
    EXPECT_EQ(r.totalChecks, 4);
    EXPECT_DOUBLE_EQ(r.elapsedTime, 0.25);
    // Each entry is the object's name, a colon and the message. A line without an object keeps the
    // colon, so ":1 B" has an empty name in front. The empty line adds no entry.
    EXPECT_EQ(r.logDetails, (QStringList{"{x}}.txt:Skipped copy as --dry-run is set (size 2)",
                                         "q\"u{o.txt:Skipped delete: as --dry-run is set", ":no object here",
                                         ":1 B", ":6 B"}));
    QString text;
    for (const TextSpan& span : r.spans)
        text += span.text;
    // The displayed text begins with the message itself, without the object name that logDetails
    // puts in front.
    EXPECT_TRUE(text.startsWith("Skipped copy as --dry-run is set (size 2)\n"));
}

// Separates two outcomes: error marks a log that reports trouble, while failure carries a text
// when the output holds no log line at all. No case here has both.
TEST(DryRunOutput, ErrorsAndOutputThatIsNoEngineLog)
{
    struct Case
    {
        const char* name;
        QString output;
        bool error;
        bool failure;
    };
    // A stray line after a valid log object sets error but leaves failure empty, since some log
    // was read. Valid JSON such as {"result":"ok"} is still a failure because it is not a log
    // object.
    const QList<Case> cases{
        {"no stats: zero counts", R"({"level":"notice","msg":"nothing to do"})", false, false},
        {"error level", R"({"level":"error","msg":"directory not found","object":"/x"})", true, false},
        {"a line that is not JSON", "{\"level\":\"notice\",\"msg\":\"a\"}\nFailed to sync: oops", true,
         false},
        {"empty output", "", false, true},
        {"blanks only", "  \n \n", false, true},
        {"JSON but no log line", R"({"result":"ok"})", false, true},
    };
    for (const Case& c : cases) {
        const DryRunResult r = collectDryRunResult(c.output, false);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(!r.failure.isEmpty(), c.failure) << c.name;
        // None of the outputs carries a stats object, so the counts have to stay at their zero
        // defaults in the failing cases as well.
        EXPECT_EQ(r.bytes, 0) << c.name;
        EXPECT_EQ(r.totalFiles, 0) << c.name;
    }
    // What is not the engine's log is shown as it came.
    QString text;
    // The text is kept even though the output failed to parse, with a newline added at the end of
    // the line.
    for (const TextSpan& span : collectDryRunResult("Failed to sync: oops", false).spans)
        text += span.text;
    EXPECT_EQ(text, "Failed to sync: oops\n");
}

TEST(DryRunSetupOf, RecordValuesAndDefaults)
{
    // The list of local roots belongs to a singleton, so it is set to the one root these jobs use.
    // The guard puts the old list back even when an ASSERT leaves the test early.
    const QStringList roots = SyncItemsInfo::instance().localPaths;
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    auto restore = qScopeGuard([&] { SyncItemsInfo::instance().localPaths = roots; });
    // The second argument receives the reason for a refusal. A null pointer is accepted when the
    // caller does not want it.
    const std::optional<DryRunSetup> defaults = prepareSyncSetup(localJob("/a", "/b"), nullptr);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->srcFs, "/a");
    EXPECT_EQ(defaults->dstFs, "/b");
    EXPECT_FALSE(defaults->isBisync);
    EXPECT_EQ(defaults->options.transfers, 4);
    EXPECT_EQ(defaults->options.multiThreadStreams, 4);
    EXPECT_EQ(defaults->options.checkers, 8);
    EXPECT_EQ(defaults->options.retries, 1);
    EXPECT_FALSE(defaults->options.createEmptySrcDirs);
    EXPECT_TRUE(defaults->options.excludeRules.isEmpty()); // a missing list is no rules
    // An unset limit is false in a boolean context, so one check covers all three: none of them
    // may be set by an empty record.
    EXPECT_FALSE(defaults->options.maxAge || defaults->options.maxDepth || defaults->options.maxSize);
    EXPECT_EQ(defaults->options.maxDelete, 50); // the engine's command line's own limit

    // Several keys are here to prove that they are left out: maxAge has a value but its switch is
    // false, and "*.iso" is in excludeRules but not in excludeRulesEnabled. Neither may reach the
    // command line.
    DryRunJob twoWay = localJob("/a", "/b",
                                record({{"transfers", 16},
                                        {"multiThreadStreams", 2},
                                        {"numEqualityCheckers", 3},
                                        {"retries", 5},
                                        {"createEmptyDir", true},
                                        {"resyncEnabled", true},
                                        {"forceSync", true},
                                        {"maxDelete", 30},
                                        {"checkSumEnabled", true},
                                        {"maxSize", "100"},
                                        {"maxSizeEnabled", true},
                                        {"maxAge", "7d"},
                                        {"maxAgeEnabled", false},
                                        {"maxDepth", "2"},
                                        {"maxDepthEnabled", true},
                                        {"excludeRules", QJsonArray{"*.iso"}},
                                        {"excludeRulesEnabled", QJsonArray{"*.tmp", ".git/"}}}));
    // Type 8 is what turns the setup into a two-way sync, seen below as isBisync.
    twoWay.type = 8;
    const std::optional<DryRunSetup> s = prepareSyncSetup(twoWay, nullptr);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isBisync);
    // The whole list is compared in order, so a lost, added or moved option fails here. The two
    // folders come first as positional arguments. The size limit "100" gains its unit and becomes
    // --max-size=100M, while the depth "2" is passed as it stands.
    EXPECT_EQ(API::coreCommandArgs(s->srcFs, s->dstFs, s->options, QString(), true, s->isBisync),
              (QStringList{"/a", "/b", "--transfers=16", "--multi-thread-streams=2", "--checkers=3",
                           "--retries=5", "--use-json-log=true", "--log-level=NOTICE", "--dry-run",
                           "--resync", "--checksum", "--force", "--max-delete=30", "--create-empty-src-dirs",
                           "--max-depth=2", "--max-size=100M", "--exclude=*.tmp", "--exclude=.git/"}));
}

TEST(DryRunSetupOf, JobsThatCannotRun)
{
    // Remotes and paths end up as words on a command line, so a remote beginning with a dash would
    // be read as an option. Values of the wrong type are refused, not converted: counts must be
    // whole numbers, so "4" and 1.5 both fail, and a size limit must be text, so the number 0
    // fails.
    const QList<std::pair<const char*, DryRunJob>> cases{
        {"source remote as an option", {"-vv", "/", "/", "/b", 7, "{}"}},
        {"destination remote as an option", {"/", "/a", "--config=/tmp/x", "/", 7, "{}"}},
        {"no destination", {"/", "/a", "", "/b", 7, "{}"}},
        {"no options", localJob("/a", "/b", QString())},
        {"options not an object", localJob("/a", "/b", "[1]")},
        {"a number as text", localJob("/a", "/b", record({{"transfers", "4"}}))},
        {"a fraction", localJob("/a", "/b", record({{"retries", 1.5}}))},
        {"a ticked list of numbers", localJob("/a", "/b", record({{"excludeRulesEnabled", QJsonArray{1}}}))},
        {"a size that is a number", localJob("/a", "/b", record({{"maxSize", 0}, {"maxSizeEnabled", true}}))},
    };
    for (const auto& [name, job] : cases) {
        // Declared inside the loop so that the text of an earlier case cannot satisfy the check of
        // a later one.
        QString error;
        EXPECT_FALSE(prepareSyncSetup(job, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

// Gives each test a running engine and a small file tree. Googletest builds a new fixture object
// per test, so no files or recorded requests carry over. A failed ASSERT in SetUp skips the test
// body.
class DryRunEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        // The contents are chosen for their sizes: 5, 3 and 2 bytes for the three files to copy,
        // 10 in total, and another 10 for skip.tmp. A run that forgot the exclusion would
        // therefore report 20 bytes.
        session.writeFile(QStringLiteral("src/{a}.txt"), "12345");
        session.writeFile(QStringLiteral("src/q\"uote}{.txt"), "123");
        session.writeFile(QStringLiteral("src/日本語/ファイル.txt"), "12");
        session.writeFile(QStringLiteral("src/skip.tmp"), "1234567890");
        // Neither old.txt nor keep.txt exists in src, so a sync into either folder has exactly one
        // file to delete.
        session.writeFile(QStringLiteral("dst/old.txt"), "x");
        session.writeFile(QStringLiteral("dst2/keep.txt"), "y");
    }
    EngineSession session;
};

TEST_F(DryRunEngine, ParentAndChildrenGiveOneBlockEachAndChangeNothing)
{
    auto presenter = std::make_shared<RecordingPresenter>();
    const QString config = record({{"excludeRulesEnabled", QJsonArray{"*.tmp"}}});
    // The parent job and its children run as one dry run, and the results and setups come back in
    // that order, parent first. The third destination does not exist yet.
    runTask(dryRunSync(presenter, ViewRef::global(),
                       localJob(session.path("src"), session.path("dst"), config),
                       {localJob(session.path("src"), session.path("dst2"), config),
                        localJob(session.path("src"), session.path("dst3"), config)}));
    ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
    EXPECT_TRUE(presenter->progressShown);
    EXPECT_TRUE(presenter->progressClosed);
    // This has to be fatal: after a message the result lists are empty, and indexing them below
    // would go out of bounds.
    ASSERT_FALSE(presenter->messageShown) << presenter->message.toStdString();
    ASSERT_EQ(presenter->results.size(), 3);
    ASSERT_EQ(presenter->setups.size(), 3);
    EXPECT_EQ(presenter->setups[0].dstFs, session.path("dst"));
    EXPECT_EQ(presenter->setups[1].dstFs, session.path("dst2"));
    EXPECT_EQ(presenter->setups[2].dstFs, session.path("dst3"));
    const DryRunResult& first = presenter->results[0];
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.transfers, 3); // the .tmp file is excluded
    EXPECT_EQ(first.totalFiles, 3);
    // 5 + 3 + 2 bytes, the .tmp file left out.
    EXPECT_EQ(first.bytes, 10);
    EXPECT_EQ(first.deletes, 1);
    EXPECT_EQ(presenter->results[1].deletes, 1);
    // A destination that does not exist has nothing to delete, unlike the two before it.
    EXPECT_EQ(presenter->results[2].deletes, 0);
    const QString details = first.logDetails.join('\n');
    // Brackets, quotes and non-ASCII names have to survive the way from the engine's JSON log to
    // the details unchanged.
    EXPECT_TRUE(details.contains("{a}.txt:")) << details.toStdString();
    EXPECT_TRUE(details.contains("q\"uote}{.txt:")) << details.toStdString();
    EXPECT_TRUE(details.contains("日本語/ファイル.txt:")) << details.toStdString();
    EXPECT_TRUE(details.contains("old.txt:")) << details.toStdString();
    EXPECT_FALSE(details.contains("skip.tmp")) << details.toStdString();
    // Nothing changed.
    EXPECT_FALSE(session.exists("dst/{a}.txt"));
    EXPECT_TRUE(session.exists("dst/old.txt"));
    // The engine would create this folder in a real sync, so its absence shows that the third job
    // was a dry run too.
    EXPECT_FALSE(session.exists("dst3"));
}

TEST_F(DryRunEngine, EngineErrorEndsTheRunWithItsMessages)
{
    auto presenter = std::make_shared<RecordingPresenter>();
    // Only the parent's source is missing; the child could run. One failing job still ends the
    // whole run in a message, without partial results.
    runTask(dryRunSync(presenter, ViewRef::global(), localJob(session.path("missing"), session.path("dst")),
                       {localJob(session.path("src"), session.path("dst2"))}));
    ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
    EXPECT_TRUE(presenter->messageShown);
    EXPECT_TRUE(presenter->results.isEmpty());
    EXPECT_TRUE(presenter->message.contains("directory not found")) << presenter->message.toStdString();
}

TEST_F(DryRunEngine, AJobWhoseRemoteIsGoneSaysSoAndSendsNothing)
{
    // A child on a deleted remote: the run stops there in plain words.
    auto presenter = std::make_shared<RecordingPresenter>();
    // The parent is a valid job and the child's remote "gone" is not one the engine knows, so the
    // check of the child has to stop the run after the parent's command.
    runTask(dryRunSync(
        presenter, ViewRef::global(), localJob(session.path("src"), session.path("dst")),
        {{QStringLiteral("gone"), QString(), QStringLiteral("/"), session.path("dst2"), 7, "{}"}}));
    ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
    ASSERT_TRUE(presenter->messageShown);
    // Trimmed because the shown message starts with blank lines before "Error: ".
    EXPECT_EQ(presenter->message.trimmed(),
              QStringLiteral("Error: ") +
                  AppLocalizations::current().remoteNoLongerExists(QStringLiteral("gone")));
    EXPECT_EQ(session.received().requestsTo("/core/command").size(), 1); // the parent's alone
}

TEST_F(DryRunEngine, TwoWayRunSendsBisync)
{
    // As the dialog stores it: with empty folders created, which the two-way sync of engines
    // before 1.64 (Debian's 1.60) does not know as an option.
    struct Row
    {
        QVersionNumber from; // this row holds for engines from this version on
        bool createsEmptyFolders;
    };
    // The rows are ordered by the version they start from: engine 1.60 falls under the first row
    // and 1.68 under the second. The expectation follows the engine under test, so the same test
    // holds on both sides of 1.64.
    const Row rows[] = {{QVersionNumber(0), false}, {QVersionNumber(1, 64), true}};
    const QVersionNumber version = enginetest::engineVersion();
    ASSERT_FALSE(version.isNull()) << enginetest::engineVersionLine().toStdString();
    const Row& row = enginetest::rowForEngine(rows);
    DryRunJob job = localJob(session.path("src"), session.path("dst"),
                             record({{"resyncEnabled", true}, {"createEmptyDir", true}}));
    job.type = 8;
    // An empty version counts as a recent engine in bisyncTakesCreateEmptySrcDirs. A run started
    // before the version is known could send an older engine an option it does not have.
    ASSERT_TRUE(waitUntil([] {
        const auto engine = connectionControllerProvider().selectedConnection();
        return engine && !engine->rcloneVersion.isEmpty();
    })); // the engine's version, as the selection probed it
    // Compared as a prefix because the engine's own text may carry a suffix, as in "v1.60.1-DEV".
    EXPECT_TRUE(connectionControllerProvider().selectedConnection()->rcloneVersion.startsWith(
        QLatin1Char('v') + version.toString()));
    auto presenter = std::make_shared<RecordingPresenter>();
    runTask(dryRunSync(presenter, ViewRef::global(), job, {}));
    ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
    EXPECT_TRUE(presenter->progressTwoWay);
    ASSERT_FALSE(presenter->messageShown) << presenter->message.toStdString();
    ASSERT_EQ(presenter->setups.size(), 1);
    EXPECT_TRUE(presenter->setups[0].isBisync);
    EXPECT_EQ(presenter->results.size(), 1);
    const QList<RecordingProxy::Request> commands = session.received().requestsTo("/core/command");
    ASSERT_EQ(commands.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(commands[0].body).object();
    EXPECT_EQ(body.value("command").toString(), "bisync");
    const QJsonArray args = body.value("arg").toArray();
    EXPECT_TRUE(args.contains(QJsonValue("--resync")));
    // Compares two booleans, so it checks both directions: the option has to be there on a recent
    // engine and has to be missing on an older one.
    EXPECT_EQ(args.contains(QJsonValue("--create-empty-src-dirs")), row.createsEmptyFolders);
    EXPECT_FALSE(session.exists("dst/{a}.txt"));
}

// Engines before 1.64 know no --create-empty-src-dirs in their two-way sync, and their remote
// control's two-way sync ignores "maxDelete" (their runs go through the engine's command).
TEST(EngineSyncOptions, TwoWayOptionsFollowTheEnginesVersion)
{
    // The border lies between 1.63.1 and 1.64.0, and a suffix such as "-DEV" does not disturb the
    // comparison. Text that holds no version, "N/A" or empty, counts as recent.
    const std::pair<const char*, bool> versions[] = {
        {"v1.60.1-DEV", false}, {"v1.63.1", false}, {"v1.64.0", true}, {"v1.68.2", true},
        {"v1.75.2", true},      {"v2.0.0", true},   {"N/A", true},     {"", true},
    };
    for (const auto& [version, recent] : versions) {
        // Both questions have the same border, so one table serves the two functions.
        EXPECT_EQ(bisyncTakesCreateEmptySrcDirs(QString::fromLatin1(version)), recent) << version;
        EXPECT_EQ(bisyncRemoteControlTakesMaxDelete(QString::fromLatin1(version)), recent) << version;
    }
}

// Each kind of location: what the dry run hands the engine names the folders the run syncs.
TEST(DryRunAndRun, NameTheSameSourceAndDestinationOnTheWire)
{
    // The alias remote points at this empty folder. Looking into it at the end shows whether a run
    // or a dry run wrote anything through the alias.
    QTemporaryDir aliasTarget;
    const QString config =
        QStringLiteral("[loc]\ntype = local\n\n[al]\ntype = alias\nremote = %1\n").arg(aliasTarget.path());
    EngineSession session(config);
    ASSERT_TRUE(session.ok());
    // The real run below needs a stored job, which goes into this temporary database and not the
    // user's own.
    TempDatabase database;
    struct Case
    {
        const char* name;
        QString remote;
        QString srcPath;
        QString dstPath;
        QString srcFs; // what both must post
        QString dstFs;
        QString configJson = QStringLiteral("{}");
        QString dstRemote = {}; // the source's remote when empty
    };
    // What the sync-job dialog writes: the paths under a local-type remote are the disk's own.
    const QString absolute = QStringLiteral(R"({"localRemotePathsAbsolute":true})");
    // The folders do not exist: the engine refuses both at once and changes nothing.
    const QList<Case> cases{
        {"local root", "/", session.path("no-src"), session.path("no-dst"), session.path("no-src"),
         session.path("no-dst")},
        // "loc:" alone is the engine's working folder; the folders the explorer shows are below "loc:/".
        {"local-type remote", "loc", session.path("no-src"), session.itemPath("no-dst"),
         "loc:" + session.path("no-src"), "loc:" + session.path("no-dst"), absolute},
        {"alias", "al", "/no-src/a", "/no-dst", "al:no-src/a", "al:no-dst"},
        {"path without a leading slash", "al", "no-src", "no-dst", "al:no-src", "al:no-dst"},
        // (a folder inside the root would be the run's own source: refused)
        {"the remote's root", "al", "/", session.path("no-dst"), "al:", session.path("no-dst"), "{}", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The proxy's record grows over the whole loop, so each case notes the counts first and
        // later expects exactly one more of each request.
        const int runsBefore = session.received().requestsTo("/sync/sync").size();
        const int dryRunsBefore = session.received().requestsTo("/core/command").size();
        Job job;
        job.title = QStringLiteral("kinds");
        job.type = qint64(Job::kOneWay);
        job.srcRemote = c.remote;
        job.srcPath = c.srcPath;
        const QString dstRemote = c.dstRemote.isEmpty() ? c.remote : c.dstRemote;
        job.dstRemote = dstRemote;
        job.dstPath = c.dstPath;
        // The retry setting is added to the real run's options alone. The dry run gets the case's
        // own text, where a missing value already means one attempt.
        QJsonObject config = QJsonDocument::fromJson(c.configJson.toUtf8()).object();
        config.insert(QStringLiteral("retries"), 1); // the run fails: one attempt
        job.configJson = QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
        job.anotherAddTargetList = QStringLiteral("[]");
        job.isChildJob = QStringLiteral("false");
        job.id = runTask(Job::insert(job));
        // A number of zero or more means that the engine accepted the job; a refused job gives -1.
        // The copy itself fails later, because the folders do not exist.
        EXPECT_GE(runTask(runSync(job, nullptr)), 0);

        auto presenter = std::make_shared<RecordingPresenter>();
        runTask(dryRunSync(presenter, ViewRef::global(),
                           DryRunJob{c.remote, c.srcPath, dstRemote, c.dstPath, 7, c.configJson}, {}));
        // Waits for any ending, as the missing folders make the dry run end in an error. What
        // matters here is the request it sent.
        ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));

        const QList<RecordingProxy::Request> runs = session.received().requestsTo("/sync/sync");
        const QList<RecordingProxy::Request> dryRuns = session.received().requestsTo("/core/command");
        ASSERT_EQ(runs.size(), runsBefore + 1);
        ASSERT_EQ(dryRuns.size(), dryRunsBefore + 1);
        // The last recorded request belongs to this case, since the counts above were just shown
        // to have grown by one.
        const QJsonObject run = QJsonDocument::fromJson(runs.last().body).object();
        const QJsonArray args = QJsonDocument::fromJson(dryRuns.last().body).object().value("arg").toArray();
        EXPECT_EQ(run.value("srcFs").toString(), c.srcFs);
        EXPECT_EQ(run.value("dstFs").toString(), c.dstFs);
        // In the dry run's argument list the folders are positional: index 0 is the source and
        // index 1 the destination. The real run names them srcFs and dstFs instead.
        EXPECT_EQ(args.at(0).toString(), c.srcFs);
        EXPECT_EQ(args.at(1).toString(), c.dstFs);
    }
    // The runs started above are still being followed after runSync returns. Let that settle
    // before the alias folder is looked at and the session and database are destroyed.
    waitUntil([] { return jobStatusProvider().idle(); }, 15000);
    EXPECT_TRUE(QDir(aliasTarget.path()).isEmpty());

    // A job whose record lacks the dialog's word on a local-type remote's paths read them in the
    // engine's working folder ("loc" with "/x" ran on that folder's x): neither the run nor the
    // dry run sends it, and both say why. Its bare root keeps its own text.
    const QString rootRefusal =
        "This job's folder is the root of \"loc\". Jobs saved there ran in the engine's "
        "working folder, and that root now stands for the root of the disk, so the job "
        "was not run. Choose the job's folder again: a folder below that root, or \"/\" "
        "on the local disk.";
    const QString belowRefusal =
        "This job was saved when its folders on \"loc\" were read in the engine's working "
        "folder; the folders under \"loc\" are now the disk's own folders, so the job was "
        "not run. Open the job, check its folders and save it again.";
    struct Refused
    {
        const char* name;
        QString srcRemote;
        QString srcPath;
        QString dstRemote;
        QString dstPath;
        QString configJson;
        QString message;
    };
    // Makes a record without the key by cutting it out of the default one. The removal matches
    // exact text, including the leading comma and the compact form, so it depends on how JobConfig
    // writes its keys.
    const QString oldRecord = QString::fromUtf8(JobConfig{}.toJson().toJson())
                                  .remove(QStringLiteral(R"(,"localRemotePathsAbsolute":false)"));
    // Just the boolean true lets a job on "loc" run: a missing key, false and the text "true" are
    // all refused. One end on "loc" is enough, whether source or destination. A bare root, written
    // "/" or as an empty path, gets its own message.
    const QList<Refused> refused{
        {"bare root as source", "loc", "/", "loc", session.path("no-dst"), "{}", rootRefusal},
        {"bare root as destination", "/", session.path("no-src"), "loc", "", "{}", rootRefusal},
        {"below the root, record without the key", "loc", session.path("no-src"), "loc",
         session.path("no-dst"), oldRecord, belowRefusal},
        {"destination below the root, source on the disk", "/", session.path("no-src"), "loc", "Documents",
         "{}", belowRefusal},
        {"key false", "/", session.path("no-src"), "loc", session.path("no-dst"),
         R"({"localRemotePathsAbsolute":false})", belowRefusal},
        {"key of another type", "loc", session.path("no-src"), "/", session.path("no-dst"),
         R"({"localRemotePathsAbsolute":"true"})", belowRefusal},
    };
    // If the key were renamed or moved to the front, the removal above would match nothing and the
    // case would test a different record without notice.
    ASSERT_FALSE(oldRecord.contains("localRemotePathsAbsolute"));
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const int runsBefore = session.received().requestsTo("/sync/sync").size();
        const int dryRunsBefore = session.received().requestsTo("/core/command").size();
        // The alert is global, so a message left by the case before could otherwise pass for this
        // one's.
        globalAlertProvider().clearAlert();
        Job job;
        job.type = qint64(Job::kOneWay);
        job.srcRemote = c.srcRemote;
        job.srcPath = c.srcPath;
        job.dstRemote = c.dstRemote;
        job.dstPath = c.dstPath;
        job.configJson = c.configJson;
        EXPECT_EQ(runTask(runSync(job, nullptr)), -1);
        EXPECT_EQ(globalAlertProvider().state().message, c.message);
        // A run by hand says it once, in its own notice.
        globalAlertProvider().clearAlert();
        QStringList notices;
        // The lambda captures by reference, which works because runTask returns after the task has
        // finished, while notices is still alive.
        runTask(runSyncAndShowDialog(nullptr, job, {}, false,
                                     [&](const QString&, const QString& message, bool started) {
                                         notices << message;
                                         EXPECT_FALSE(started);
                                     }));
        // Fatal because first() on an empty list is not allowed.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first(), AppLocalizations::current().failedToStartJob() + "\n\n" + c.message);
        EXPECT_TRUE(globalAlertProvider().state().message.isEmpty());
        auto presenter = std::make_shared<RecordingPresenter>();
        runTask(dryRunSync(presenter, ViewRef::global(),
                           DryRunJob{c.srcRemote, c.srcPath, c.dstRemote, c.dstPath, 7, c.configJson}, {}));
        ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
        // Only contained, not equal, since the presenter's text has the error heading in front of
        // the reason.
        EXPECT_TRUE(presenter->message.contains(c.message)) << presenter->message.toStdString();
        // The counts must be unchanged: a refused job is stopped before any request to start it
        // goes out.
        EXPECT_EQ(session.received().requestsTo("/sync/sync").size(), runsBefore);
        EXPECT_EQ(session.received().requestsTo("/core/command").size(), dryRunsBefore);
    }
    // Leaves no message behind for the tests that run after this one in the same process.
    globalAlertProvider().clearAlert();
}

// The program's own engine runs on a configuration file of the user's choice: the command the
// dry run has the engine run reads that same file, and so does the run.
TEST(DryRunAndRunFixedPorts, ReadTheConfigFileTheProgramStartedItsEngineWith)
{
    TempPreferences prefs;
    CredentialStore::setBackend(std::make_shared<MemorySecrets>());
    TempDatabase database;
    QTemporaryDir dir;
    // The space in the name is deliberate: the path has to reach the engine as one argument and
    // not be split in two.
    const QString configPath = dir.filePath(QStringLiteral("my rclone.conf"));
    {
        // The inner block closes the file, which writes out its buffer, before the engine is
        // started and reads it.
        QFile config(configPath);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[al]\ntype = alias\nremote = %1\n").arg(dir.path()).toUtf8());
    }
    QDir().mkpath(dir.filePath(QStringLiteral("src")));
    {
        QFile file(dir.filePath(QStringLiteral("src/a.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    // The wire is read through a proxy in front of the program's engine, which is no engine of its
    // own: the account goes to it all the same.
    ServiceSeams seams = testservices::defaults();
    seams.ownEngineAccountOnly = false;
    testservices::fresh(std::move(seams));
    // The manager is a singleton that outlives the test. The guard stops its engine on every way
    // out, and as it is declared after dir it runs before the folder with the configuration file
    // is removed.
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const auto end = qScopeGuard([&] {
        runTask(manager.kill());
        CredentialStore::setBackend(nullptr);
    });
    ASSERT_TRUE(runTask(manager.start(configPath, {}, {}, {})));
    // The program's own connection, read on the wire.
    RecordingProxy wire(manager.port());
    // The proxy has to be listening before its address is put into the connection below.
    ASSERT_TRUE(wire.listen());
    ASSERT_TRUE(manager.heldAccount());
    // The connection carries the embedded engine's name and account but the proxy's address, so
    // requests reach the program's own engine and are recorded on the way.
    runTask(connectionControllerProvider().selectConnection(
        std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, wire.address(),
                                         manager.heldAccount()->user, manager.heldAccount()->password)));
    ASSERT_EQ(connectionControllerProvider().selectedState(), ConnectionState::connected);

    auto presenter = std::make_shared<RecordingPresenter>();
    runTask(dryRunSync(presenter, ViewRef::global(),
                       DryRunJob{"al", "/src", "al", "/dst", 7, QStringLiteral("{}")}, {}));
    ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
    EXPECT_FALSE(presenter->messageShown) << presenter->message.toStdString();
    ASSERT_EQ(presenter->results.size(), 1);
    // The remote "al" is defined in the chosen file alone, so one transfer shows that the command
    // could read it.
    EXPECT_EQ(presenter->results[0].transfers, 1);
    const QList<RecordingProxy::Request> dryRuns = wire.requestsTo("/core/command");
    ASSERT_EQ(dryRuns.size(), 1);
    const QJsonArray args = QJsonDocument::fromJson(dryRuns[0].body).object().value("arg").toArray();
    // Looks for the option and the path as a single list element, which holds only when the space
    // is kept inside it.
    EXPECT_TRUE(args.contains(QJsonValue(QStringLiteral("--config=") + configPath)))
        << QJsonDocument(args).toJson().toStdString();

    Job job;
    job.title = QStringLiteral("own config");
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("al");
    job.srcPath = QStringLiteral("/src");
    job.dstRemote = QStringLiteral("al");
    job.dstPath = QStringLiteral("/dst");
    job.configJson = QStringLiteral("{}");
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.id = runTask(Job::insert(job));
    EXPECT_GE(runTask(runSync(job, nullptr)), 0);
    // The real run carries no path to a configuration file to check in this test, so the evidence
    // is the copied file and the engine's own command line below.
    EXPECT_EQ(wire.requestsTo("/sync/sync").size(), 1);
    // The run is the engine's own: it reads the file the engine was started with.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath(QStringLiteral("dst/a.txt"))); }));
    // Linux lists a process's arguments in this file, separated by NUL bytes. Splitting on them
    // finds the path as a whole argument, not as part of another.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(manager.startedProcessId()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    EXPECT_TRUE(commandLine.readAll().split('\0').contains(configPath.toUtf8()));
    // Lets the followed job finish before the guard stops the engine and the database goes away.
    waitUntil([] { return jobStatusProvider().idle(); }, 15000);
}

// The engine was started on its default configuration file; a file typed in the settings since
// then is read only after the engine's restart. Until then the dry run reads what the run reads.
TEST(DryRunAndRunFixedPorts, ATypedConfigFileWaitsForTheEnginesRestart)
{
    TempPreferences prefs;
    CredentialStore::setBackend(std::make_shared<MemorySecrets>());
    TempDatabase database;
    QTemporaryDir dir;
    ScopedEnvironment environment;
    // The environment must be set before the engine starts, because a child process inherits it at
    // that moment. rclone looks for its default file in rclone/rclone.conf below XDG_CONFIG_HOME.
    environment.set("HOME", dir.path());
    environment.set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg")));
    // Returns nothing because ASSERT needs a void function. A failed ASSERT in here leaves the
    // lambda, not the test around it.
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The default file knows the remote; the typed one does not.
    writeFile(dir.filePath(QStringLiteral("xdg/rclone/rclone.conf")),
              QStringLiteral("[al]\ntype = alias\nremote = %1\n").arg(dir.path()).toUtf8());
    const QString typed = dir.filePath(QStringLiteral("typed.conf"));
    // Lacking the remote "al", this file would make the dry run fail if it were read, so reading
    // the wrong file cannot go unnoticed.
    writeFile(typed, "[other]\ntype = memory\n");
    writeFile(dir.filePath(QStringLiteral("src/a.txt")), "12345");
    // The wire is read through a proxy in front of the program's engine, which is no engine of its
    // own: the account goes to it all the same.
    ServiceSeams seams = testservices::defaults();
    seams.ownEngineAccountOnly = false;
    testservices::fresh(std::move(seams));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const auto end = qScopeGuard([&] {
        runTask(manager.kill());
        CredentialStore::setBackend(nullptr);
    });
    // The empty first argument starts the engine on its default file. The setting is changed after
    // this line; the other way round there would be no difference between the typed and the
    // running file to test.
    ASSERT_TRUE(runTask(manager.start({}, {}, {}, {})));
    settingsControllerProvider().updateLocalRcloneConfigLocation(typed);
    RecordingProxy wire(manager.port());
    ASSERT_TRUE(wire.listen());
    ASSERT_TRUE(manager.heldAccount());
    runTask(connectionControllerProvider().selectConnection(
        std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, wire.address(),
                                         manager.heldAccount()->user, manager.heldAccount()->password)));
    ASSERT_EQ(connectionControllerProvider().selectedState(), ConnectionState::connected);
    // Reports the file the running engine was started with, not the one in the settings. An empty
    // answer stands for the engine's default.
    const QString readsFile = runTask(API::getConfigPath());
    EXPECT_TRUE(readsFile.isEmpty()) << readsFile.toStdString(); // the engine's default file

    auto presenter = std::make_shared<RecordingPresenter>();
    runTask(dryRunSync(presenter, ViewRef::global(),
                       DryRunJob{"al", "/src", "al", "/dst", 7, QStringLiteral("{}")}, {}));
    ASSERT_TRUE(waitUntil([&] { return presenter->ended; }));
    EXPECT_FALSE(presenter->messageShown) << presenter->message.toStdString();
    ASSERT_EQ(presenter->results.size(), 1);
    EXPECT_EQ(presenter->results[0].transfers, 1);
    const QList<RecordingProxy::Request> dryRuns = wire.requestsTo("/core/command");
    ASSERT_EQ(dryRuns.size(), 1);
    const QJsonArray args = QJsonDocument::fromJson(dryRuns[0].body).object().value("arg").toArray();
    // No configuration option may be sent at all, so the command falls back to the same default
    // file as the running engine.
    for (const QJsonValue& arg : args)
        EXPECT_FALSE(arg.toString().startsWith(QStringLiteral("--config"))) << arg.toString().toStdString();
}

TEST(DryRunFailures, RefusedRequestsAndUnrunnableJobsEndInTheErrorMessage)
{
    SelectedEngine closed(QStringLiteral("linux")); // nobody answers
    // The first job is valid and fails when its request gets no answer. The second is refused
    // while its setup is prepared. Both have to end in the same kind of message.
    const QList<std::pair<const char*, DryRunJob>> cases{
        {"request fails", localJob("/a", "/b")},
        {"remote name like an option", {"-x", "/a", "/", "/b", 7, "{}"}},
    };
    for (const auto& [name, job] : cases) {
        auto presenter = std::make_shared<RecordingPresenter>();
        runTask(dryRunSync(presenter, ViewRef::global(), job, {}));
        ASSERT_TRUE(waitUntil([&] { return presenter->ended; })) << name;
        EXPECT_TRUE(presenter->messageShown) << name;
        // The message opens with two newlines before the heading, which is why another test trims
        // it before comparing.
        EXPECT_TRUE(presenter->message.startsWith("\n\nError: ")) << name << presenter->message.toStdString();
        EXPECT_TRUE(presenter->results.isEmpty()) << name;
    }
    // Without both remotes nothing starts.
    auto presenter = std::make_shared<RecordingPresenter>();
    // An empty remote and a missing job both return before the progress is shown. One presenter
    // serves both calls, as neither may touch it.
    runTask(dryRunSync(presenter, ViewRef::global(), DryRunJob{"", "/a", "/", "/b", 7, "{}"}, {}));
    runTask(dryRunSync(presenter, ViewRef::global(), std::nullopt, {}));
    EXPECT_FALSE(presenter->progressShown);
}

TEST_F(DryRunEngine, CancelDropsTheOutputAndStartsNoFurtherJob)
{
    auto presenter = std::make_shared<RecordingPresenter>();
    // The progress is already shown when this call returns, before runTask waits for anything, so
    // the task starts running at once. That leaves room to cancel between the start and the first
    // answer.
    auto task = dryRunSync(presenter, ViewRef::global(), localJob(session.path("src"), session.path("dst")),
                           {localJob(session.path("src"), session.path("dst2"))});
    ASSERT_TRUE(presenter->progressShown);
    presenter->cancelRun();
    // A cancelled task still has to be run to its end, so that nothing of it is left over after
    // the test.
    runTask(std::move(task));
    // Handles events that are still queued, so a late attempt to show something would be caught by
    // the checks below.
    QCoreApplication::processEvents();
    // Still false means that neither results nor a message was shown: cancelling is a silent end,
    // not an error.
    EXPECT_FALSE(presenter->ended);
    EXPECT_TRUE(presenter->results.isEmpty());
}
