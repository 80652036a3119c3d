// Saving, editing and running from the sync-job dialog, against a job store and engine of the
// test's own.
#include "controller/connection_controller.h"
#include "controller/core_stat_job_manager.h"
#include "controller/job_group_info.h"
#include "controller/jobs/job_run.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/task_scheduler.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/recording_presenter.h"
#include "support/selected_engine.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "util/engine_duration.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/view_resources.h"
#include "view/jobs/job_manager/job_manager.h"
#include "view/jobs/sync_job_dlg/filter_tree_view.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fills in the form as a user would, saves or runs it, then checks the rows in a temporary
// database, the engine's files or the requests sent to a fake server. The fixture's form()
// supplies the folder choices and, where set, the dry-run presenter. Saves by button finish later,
// so tests wait for closeRequested before reading rows back. The pattern tree, SyncItemsInfo and
// job tracking are shared by the process, so a test sets or resets what it depends on;
// resetTracking waits, up to a limit, until no run is being tracked.
void resetTracking()
{
    waitUntil([] { return jobStatusProvider().idle(); }, 5000);
}

// A stored one-way job from "/a" to "/b" on the local disk with these options.
Job storedLocalJob(const QString& title, const QString& configJson)
{
    Job job;
    job.title = title;
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = QStringLiteral("/a");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = QStringLiteral("/b");
    job.isChildJob = QStringLiteral("false");
    // Stored as given, so a test can plant a record with missing keys or values the form would
    // refuse to save.
    job.configJson = configJson;
    // The new row's id goes into the returned job, so it can be updated, opened for editing and
    // read back.
    job.id = runTask(Job::insert(job));
    return job;
}

class SyncJobStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
        host.resize(1000, 800);
        host.show();
    }
    void TearDown() override
    {
        // Runs are left to finish before any dialog is deleted, so that none reports to a window
        // already gone.
        resetTracking();
        // Deleting one dialog can delete another that it owns. The QPointer for that one then
        // turns null, and deleting null does nothing; plain pointers would be deleted twice.
        QList<QPointer<QWidget>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                dialogs << w;
        for (const QPointer<QWidget>& w : dialogs)
            delete w.data();
    }
    // The callbacks capture the fixture, so a form must not outlive it. The tests keep the
    // returned pointer in a local variable, which is destroyed before TearDown.
    std::unique_ptr<SyncJobState> form(SyncJobDlgType type, std::optional<Job> job = std::nullopt)
    {
        SyncJobState::Collaborators c;
        // Each call takes the next entry of answers, so the order of the list is the order of the
        // destinations; an empty list answers with no choice.
        c.browse = [this](QWidget*, SyncInfo) -> QCoro::Task<std::optional<SyncInfo>> {
            co_return answers.isEmpty() ? std::nullopt : std::optional<SyncInfo>(answers.takeFirst());
        };
        // Read when the form is built: a test that wants to watch a dry run has to set presenter
        // before it calls form().
        if (presenter)
            c.dryRunPresenter = [this](QWidget*) { return presenter; };
        auto f = std::make_unique<SyncJobState>(
            type, 0, [this] { ++refreshed; }, c, std::move(job));
        f->show();
        return f;
    }
    // Looks through every widget of the process, so a message counts in whichever window it
    // appears. The visibility check leaves out labels on steps that are not showing.
    static bool visibleText(const QString& part)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && l->text().contains(part))
                return true;
        return false;
    }

    QWidget host;
    QList<SyncInfo> answers;
    std::shared_ptr<RecordingPresenter> presenter;
    int refreshed = 0;
    TempDatabase database;
    TempPreferences prefs;
};

} // namespace

TEST_F(SyncJobStore, AJobWithTwoExtraDestinationsIsSavedAndRunsAsItsChildren)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // The name holds braces, double quotes and non-ASCII letters, so it also tests that a path
    // survives quoting on its way to the engine and back.
    session.writeFile(QStringLiteral("src/{x} \"q\" 日本.txt"), "hello");
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), session.path("src"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), session.path("dst"));
    prefs.recordUsageEvents();
    // The collector is shared by the process and may still hold events of earlier tests.
    UsageDataCollector::instance().clear();

    auto f = form(SyncJobDlgType::add);
    // The first click on addDestination takes dst2 and the second dst3; dst, set above as side 1,
    // stays the parent's own destination.
    answers = {SyncInfo{"/", session.path("dst2")}, SyncInfo{"/", session.path("dst3")}};
    QTest::mouseClick(f->button("addDestination"), Qt::LeftButton);
    QTest::mouseClick(f->button("addDestination"), Qt::LeftButton);
    f->field("jobName")->setText("three places");
    QSignalSpy closed(f.get(), &SyncJobState::closeRequested);
    f->goToStep(4);
    QTest::mouseClick(f->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(refreshed, 1);

    const QList<Job> all = runTask(Job::getAll());
    // One parent row for dst and one child row each for dst2 and dst3.
    ASSERT_EQ(all.size(), 3);
    Job parent;
    for (const Job& j : all)
        if (!j.isChild())
            parent = j;
    EXPECT_EQ(parent.title.value, "three places");
    const QList<Job> children = runTask(Job::getChildJobs(parent));
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].dstPath.value, session.path("dst2"));
    // The parent's id is a number in its own row but text in the child's, hence the conversion.
    EXPECT_EQ(children[1].parentId.value, QString::number(*parent.id.value));
    bool eventSeen = false;
    for (const auto& e : UsageDataCollector::instance().events())
        if (e.name == "on_sync_job_dlg_save_job") {
            eventSeen = true;
            EXPECT_EQ(e.parameters.value("job_type").toString(), "SyncJobDlgType.add");
            EXPECT_TRUE(e.parameters.value("1_to_n").toBool());
        }
    EXPECT_TRUE(eventSeen);

    // Running the stored job runs the parent and each child as a sync of its own.
    bool started = false;
    // The children are passed along with the parent; the callback's last argument tells whether
    // the start succeeded, not whether the copying is over, so the files are awaited below.
    runTask(runSyncAndShowDialog(ViewRef::global(), parent, children, false,
                                 [&](const QString&, const QString&, bool ok) { started = ok; }));
    EXPECT_TRUE(started);
    for (const char* dst : {"dst", "dst2", "dst3"})
        EXPECT_TRUE(waitUntil([&] { return session.exists(QString(dst) + "/{x} \"q\" 日本.txt"); }, 15000))
            << dst;
}

TEST_F(SyncJobStore, EditKeepsTheJobAndAFailedLoadTurnsSaveOff)
{
    Job broken;
    broken.id = qint64(42);
    broken.title = QStringLiteral("broken");
    // Text stands where a number belongs, which is what makes this load fail. The job is handed to
    // the form without being inserted.
    broken.configJson = QStringLiteral("{\"transfers\": \"many\"}");
    auto f = form(SyncJobDlgType::edit, broken);
    ASSERT_TRUE(waitUntil([&] { return f->loadFailed(); }));
    f->goToStep(4);
    EXPECT_FALSE(f->button("save")->isEnabled());
    EXPECT_TRUE(visibleText("Error loading job data"));

    // Editing with no job at all has to end as a failed load as well, not as a blank form that
    // could be saved.
    auto none = form(SyncJobDlgType::edit, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return none->loadFailed(); }));

    // A readable job loads, and its edit keeps the row and its creation time.
    Job stored = storedLocalJob(
        QStringLiteral("nightly"),
        R"({"source":"/","sourcePath":"/a","target":"/","targetPath":"/b","retries":7,"excludeRules":["*.bak"]})");
    // Both times are set far back, so that the save must visibly move lastUpdated while created
    // stays; with fresh stamps both could fall in the same second.
    stored.created = QStringLiteral("2020-01-01 00:00:00");
    stored.lastUpdated = QStringLiteral("2020-01-01 00:00:00");
    runTask(Job::update(stored));
    auto edit = form(SyncJobDlgType::edit, stored);
    ASSERT_TRUE(waitUntil([&] { return edit->values().jobName == "nightly"; }));
    EXPECT_FALSE(edit->loadFailed());
    EXPECT_EQ(edit->values().retries, "7");
    EXPECT_EQ(edit->values().numEqualityCheckers, "8"); // missing key
    EXPECT_TRUE(edit->values().excludeRules.contains("*.bak"));
    edit->field("jobName")->setText("nightly two");
    QSignalSpy closed(edit.get(), &SyncJobState::closeRequested);
    // Runs the save to its end without the button, so the signal count can be checked at once with
    // no wait.
    runTask(edit->saveJob());
    EXPECT_EQ(closed.count(), 1);
    const Job after = runTask(Job::get(*stored.id.value));
    EXPECT_EQ(after.title.value, "nightly two");
    EXPECT_EQ(after.created.value, "2020-01-01 00:00:00");
    EXPECT_NE(after.lastUpdated.value, "2020-01-01 00:00:00");
    // Still one row: the edit updated the job and did not insert a second one.
    EXPECT_EQ(runTask(Job::getAll()).size(), 1);

    // An empty name stops the save with its message.
    edit->field("jobName")->clear();
    // closeRequested is only a signal and the test owns the form, so the same form can be saved
    // again after it has asked to close.
    runTask(edit->saveJob());
    EXPECT_TRUE(visibleText("Job name cannot be empty"));
}

// A record written before the paths under a local-type remote were the disk's own carries no
// word on them; saving it from the dialog, where the user saw its folders, gives that word.
TEST_F(SyncJobStore, SavingAnOldJobOnALocalTypeRemoteMarksItsPathsAsTheDisksOwn)
{
    Job old;
    old.title = QStringLiteral("documents");
    old.type = qint64(Job::kOneWay);
    old.srcRemote = QStringLiteral("loc");
    old.srcPath = QStringLiteral("/Documents");
    old.dstRemote = QStringLiteral("/");
    old.dstPath = QStringLiteral("/backup");
    old.isChildJob = QStringLiteral("false");
    // The record has no localRemotePathsAbsolute key, which is what marks it as an old one.
    old.configJson = QStringLiteral(
        R"({"source":"loc","sourcePath":"/Documents","target":"/","targetPath":"/backup","retries":5})");
    old.id = runTask(Job::insert(old));

    auto edit = form(SyncJobDlgType::edit, old);
    ASSERT_TRUE(waitUntil([&] { return edit->values().jobName == "documents"; }));
    EXPECT_EQ(edit->values().srcPath, "/Documents");
    edit->goToStep(4);
    QSignalSpy closed(edit.get(), &SyncJobState::closeRequested);
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));

    const Job after = runTask(Job::get(*old.id.value));
    const QJsonObject record = QJsonDocument::fromJson(after.configJson.valueOr(QString()).toUtf8()).object();
    // Compared as a JSON value, so a missing key or the text "true" would fail; only the boolean
    // passes.
    EXPECT_EQ(record.value("localRemotePathsAbsolute"), QJsonValue(true));
    EXPECT_EQ(record.value("sourcePath").toString(), "/Documents");
    // The setting that was not touched comes through the rewrite: 5 went in and 5 comes out.
    EXPECT_EQ(record.value("retries").toInt(), 5);
    EXPECT_EQ(after.srcRemote.value, "loc");
    EXPECT_EQ(after.srcPath.value, "/Documents");
}

TEST_F(SyncJobStore, SaveToJobsStoresTheOneOffSyncWithItsDestinationsAsAScheduledJob)
{
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("/home/ann"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), QStringLiteral("/mnt/backup"));
    auto f = form(SyncJobDlgType::standalone);
    answers = {SyncInfo{"/", "/mnt/second"}};
    QTest::mouseClick(f->button("addDestination"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f->values().extraDestinations.size() == 1; }));
    QSignalSpy closed(f.get(), &SyncJobState::closeRequested);
    // Closed name dialogs can remain as hidden children of the form, so only a visible one counts.
    // Gives null when none appears in time, and the callers assert that.
    const auto nameDialog = [&] {
        CustomDialog* found = nullptr;
        waitUntil(
            [&] {
                for (CustomDialog* d : f->findChildren<CustomDialog*>("saveToJobsDialog"))
                    if (d->isVisible())
                        found = d;
                return found != nullptr;
            },
            2000);
        return found;
    };

    // Cancel keeps the name typed; an empty name is refused and the dialog stays.
    QTest::mouseClick(f->button("saveToJobs"), Qt::LeftButton);
    CustomDialog* ask = nameDialog();
    ASSERT_TRUE(ask);
    QLineEdit* name = ask->findChild<QLineEdit*>("saveToJobsName");
    name->clear();
    QTest::mouseClick(ask->findChild<QPushButton*>("saveToJobsSave"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleText("Job name cannot be empty"); }, 2000));
    EXPECT_EQ(closed.count(), 0);
    QTest::mouseClick(f->button("saveToJobs"), Qt::LeftButton);
    ask = nameDialog();
    ASSERT_TRUE(ask);
    // Keys are added to what the field holds. It was cleared before, so the name must come out as
    // exactly "home backup"; the "2" typed in the next round makes it "home backup2".
    QTest::keyClicks(ask->findChild<QLineEdit*>("saveToJobsName"), "home backup");
    QTest::mouseClick(ask->findChild<QPushButton*>("saveToJobsCancel"), Qt::LeftButton);
    EXPECT_EQ(f->values().jobName, "home backup");
    // Cancel puts the name into the form only; no row may be written yet.
    EXPECT_TRUE(runTask(Job::getAll()).isEmpty());
    // Escape cancels the same way.
    QTest::mouseClick(f->button("saveToJobs"), Qt::LeftButton);
    ask = nameDialog();
    ASSERT_TRUE(ask);
    QTest::keyClicks(ask->findChild<QLineEdit*>("saveToJobsName"), "2");
    QTest::keyClick(ask->findChild<QLineEdit*>("saveToJobsName"), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ask->isVisible(); }, 2000));
    EXPECT_EQ(f->values().jobName, "home backup2");
    EXPECT_TRUE(runTask(Job::getAll()).isEmpty());
    f->field("jobName")->setText("home backup");

    QSignalSpy registered(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered);
    QTest::mouseClick(f->button("saveToJobs"), Qt::LeftButton);
    ask = nameDialog();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->findChild<QLineEdit*>("saveToJobsName")->text(), "home backup");
    // Return in the name field saves (Save is the dialog's default).
    QTest::keyClick(ask->findChild<QLineEdit*>("saveToJobsName"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));

    // The job and its extra destination are in the job manager ...
    const auto connection = connectionControllerProvider().selectedConnection();
    JobManager manager(connection ? std::optional<QString>(connection->displayName) : std::nullopt, &host);
    // Qualified so that QWidget's show is the one called, whatever JobManager declares under that
    // name.
    manager.QWidget::show();
    ASSERT_TRUE(waitUntil([&] { return !manager.loading() && !manager.model()->rows().empty(); }));
    // Two rows are stored, but the list shows one: the child for the extra destination is not a
    // row of its own.
    ASSERT_EQ(manager.model()->rows().size(), 1u);
    const Job job = manager.model()->rows()[0];
    // The title is the first line of the cell, and more text follows after the line break.
    EXPECT_TRUE(manager.model()->cellText(job, JobListModel::JobName).startsWith("home backup\n"));
    const QList<Job> children = runTask(Job::getChildJobs(job));
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].dstPath.value, "/mnt/second");
    EXPECT_EQ(job.dstPath.value, "/mnt/backup");
    // ... and the scheduler has read it.
    ASSERT_TRUE(waitUntil([&] {
        // Found by id and not by title, so the scheduler must hold this very row.
        for (const Job& j : TaskScheduler::instance().jobs())
            if (j.id.value == job.id.value)
                return true;
        return false;
    }));
}

TEST_F(SyncJobStore, SaveNamesAStoredScheduleFieldThatCannotRunAndKeepsTheJob)
{
    // An older file or an import brought a day of week the scheduler cannot read.
    const Job stored = storedLocalJob(
        QStringLiteral("weekly"),
        R"({"source":"/","sourcePath":"/a","target":"/","targetPath":"/b","enableScheduling":true,"minutes":"30","daysOfWeek":"6-9"})");
    auto edit = form(SyncJobDlgType::edit, stored);
    // The form still loads with a value that cannot run; it is the save that has to refuse it.
    ASSERT_TRUE(waitUntil([&] { return edit->values().jobName == "weekly"; }));
    EXPECT_EQ(edit->field("daysOfWeek")->text(), "6-9"); // shown as stored, to be mended
    edit->goToStep(4);
    QSignalSpy closed(edit.get(), &SyncJobState::closeRequested);
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    // The message gives both the field's label and the stored text, so the user can find what to
    // mend.
    ASSERT_TRUE(waitUntil([&] { return visibleText("Day of Week: \"6-9\""); }, 2000));
    EXPECT_EQ(closed.count(), 0);
    // The record is compared as text, so the refused save must not have rewritten it at all.
    EXPECT_EQ(runTask(Job::get(*stored.id.value)).configJson.value, stored.configJson.value);

    // The same form saves once the field is mended, so a refusal does not leave it stuck.
    edit->field("daysOfWeek")->setText("6");
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(runTask(Job::get(*stored.id.value)).configJson.valueOr({}).contains(R"("daysOfWeek":"6")"));
}

TEST_F(SyncJobStore, StandaloneRunsSendTheEngineTheirBodies)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Both kinds of sync get job id 7 and the first status request already calls it finished, so
    // tracking ends quickly. Every other path gets an empty transfer list.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/sync/sync" || request.path == "/sync/bisync")
            response.body = R"({"jobid":7})";
        else if (request.path == "/job/status")
            response.body = R"({"id":7,"finished":true,"success":true,"error":""})";
        else if (request.path == "/core/stats")
            response.body = R"({"bytes":0,"transfers":0,"errors":0})";
        else
            response.body = R"({"transferred":[]})";
        return response;
    });
    SelectedEngine selected(QStringLiteral("linux"), server.address());
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("/home/a/src"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), QStringLiteral("/home/a/dst"));
    // Status and statistics requests reach the server as well, so bodies are picked by path before
    // they are counted.
    const auto bodiesOf = [&](const QByteArray& path) {
        QList<QByteArray> bodies;
        for (const auto& r : server.requests())
            if (r.path == path)
                bodies << r.body;
        return bodies;
    };

    // The shared pattern tree keeps its ticks for the process: one ticked pattern here.
    checkEnabledExcludeRules(clonedFilters(), {".gdoc"});
    auto oneWay = form(SyncJobDlgType::standalone);
    oneWay->goToStep(3);
    QTest::mouseClick(oneWay->button("run"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bodiesOf("/sync/sync").size() == 1; }));
    // Compared byte for byte, so the order of keys counts too. The tick on .gdoc goes out as the
    // pattern *.gdoc, and the _config numbers are the form's own defaults.
    EXPECT_EQ(
        bodiesOf("/sync/sync")[0],
        QByteArray(
            R"({"srcFs":"/home/a/src","dstFs":"/home/a/dst","createEmptySrcDirs":true,"_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
            R"("_filter":{"ExcludeRule":["*.gdoc"]}})"))
        << bodiesOf("/sync/sync")[0].toStdString();
    // Both runs are given id 7, so the first must no longer be tracked when the second starts.
    resetTracking();

    auto twoWay = form(SyncJobDlgType::standalone);
    twoWay->findChild<QRadioButton*>("twoWay")->setChecked(true);
    twoWay->findChild<QCheckBox*>("forceSync")->setChecked(true);
    twoWay->goToStep(3);
    QTest::mouseClick(twoWay->button("run"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bodiesOf("/sync/bisync").size() == 1; }));
    // The force box appears as true, while checkSync is the text "true" and not a boolean. The
    // second form has the .gdoc rule without ticking it, because the pattern tree is shared.
    EXPECT_EQ(
        bodiesOf("/sync/bisync")[0],
        QByteArray(
            R"({"path1":"/home/a/src","path2":"/home/a/dst","resync":false,"createEmptySrcDirs":true,)"
            R"("force":true,"maxDelete":50,"checkSync":"true","_async":true,)"
            R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
            R"("_filter":{"ExcludeRule":["*.gdoc"]}})"))
        << bodiesOf("/sync/bisync")[0].toStdString();
    EXPECT_TRUE(runTask(Job::getAll()).isEmpty()); // nothing stored
}

TEST_F(SyncJobStore, AnAgeTheEngineCannotReadStopsTheSaveAndTheHintShowsAgesItCan)
{
    const Job stored = storedLocalJob(QStringLiteral("recent"),
                                      R"({"source":"/","sourcePath":"/a","target":"/","targetPath":"/b"})");
    auto edit = form(SyncJobDlgType::edit, stored);
    ASSERT_TRUE(waitUntil([&] { return edit->values().jobName == "recent"; }));
    edit->goToStep(3);

    // Every example the hint gives is an age the engine takes.
    const QString hint = AppLocalizations::current().dontSyncFilesOlderThanThisSample();
    ASSERT_TRUE(visibleText(hint));
    QStringList examples;
    // Takes what stands between "(e.g. " and the closing bracket: "(e.g. 24h)" would give 24h.
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral(R"(\(e\.g\. ([^)]+)\))")).globalMatch(hint))
        examples << m.captured(1);
    // A hint worded differently would leave the list empty; the loop would then check nothing, and
    // examples.first() below needs an entry.
    ASSERT_FALSE(examples.isEmpty());
    for (const QString& example : examples)
        EXPECT_TRUE(isEngineDuration(example)) << example.toStdString();

    QTest::mouseClick(edit->findChild<QCheckBox*>("maxAgeEnabled"), Qt::LeftButton);
    // A unit spelled out after a space is not an age the engine reads; the message must quote it
    // as typed.
    QTest::keyClicks(edit->field("maxAge"), "1 week");
    edit->goToStep(4);
    QSignalSpy closed(edit.get(), &SyncJobState::closeRequested);
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return visibleText(AppLocalizations::current().invalidMaxAge("1 week")); }, 2000));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(runTask(Job::get(*stored.id.value)).configJson.value, stored.configJson.value);

    edit->goToStep(3);
    // Cleared first, since typed keys would otherwise be added to "1 week".
    edit->field("maxAge")->clear();
    QTest::keyClicks(edit->field("maxAge"), examples.first());
    edit->goToStep(4);
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    const QJsonObject config =
        QJsonDocument::fromJson(runTask(Job::get(*stored.id.value)).configJson.valueOr({}).toUtf8()).object();
    EXPECT_EQ(config.value("maxAge").toString(), examples.first());
    EXPECT_TRUE(config.value("maxAgeEnabled").toBool());
}

namespace {

// Needs the group as well as the name, because two groups can hold the same pattern. Gives the
// shared node itself, so its ticks can be read later as they then stand; null when there is no
// such group or pattern.
FilterTreeNodePtr filterNode(const QString& group, const QString& name)
{
    for (const FilterTreeNodePtr& g : clonedFilters())
        if (g->name == group)
            for (const FilterTreeNodePtr& n : g->children)
                if (n->name == name)
                    return n;
    return {};
}

// Ticks or unticks `node` in the dialog's tree as a click on its box does.
void setTicked(SyncJobState& form, const FilterTreeNodePtr& node, bool ticked)
{
    QTreeWidgetItem* item = form.filterTree()->itemFor(node.get());
    ASSERT_TRUE(item);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    // The item is looked up again on each try, as the tree may have replaced it after the tick. A
    // failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(waitUntil([&] {
        QTreeWidgetItem* now = form.filterTree()->itemFor(node.get());
        return now && (now->checkState(0) == Qt::Checked) == ticked;
    }));
}

// A job without a record gives an empty object, so a lookup in it finds nothing and the caller's
// expectation fails instead of the test crashing.
QJsonObject storedRecord(qint64 id)
{
    return QJsonDocument::fromJson(runTask(Job::get(id)).configJson.valueOr({}).toUtf8()).object();
}

} // namespace

// A user's pattern that a built-in group holds too is its own tick: saving, reopening and
// unticking it leave the built-in group as the user left it, and the dry run excludes nothing.
TEST_F(SyncJobStore, AUsersPatternEqualToABuiltInOneIsTickedAndUntickedOnItsOwn)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // Other tests leave ticks in the shared tree, so this one starts from a fresh copy.
    resetClonedFilters();
    // A guard rather than a last line, because a failed ASSERT returns early and the added pattern
    // would stay for later tests.
    const auto restore = qScopeGuard([] { resetClonedFilters(); });
    session.writeFile(QStringLiteral("src/song.mp3"), "12345");
    session.writeFile(QStringLiteral("src/a.txt"), "12");
    QDir().mkpath(session.path("dst"));
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), session.path("src"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), session.path("dst"));

    auto add = form(SyncJobDlgType::add);
    add->field("jobName")->setText("songs");
    add->goToStep(3);
    QTest::keyClicks(add->field("customRule"), "*.mp3");
    QTest::mouseClick(add->button("addRule"), Qt::LeftButton);
    // Two separate nodes with the same name: the one just added by hand and the one that comes
    // with Music.
    const FilterTreeNodePtr own = filterNode(kOthersGroupTitle, "*.mp3");
    const FilterTreeNodePtr builtIn = filterNode("Music", "*.mp3");
    ASSERT_TRUE(own && builtIn);
    setTicked(*add, own, true);
    add->goToStep(4);
    QSignalSpy closed(add.get(), &SyncJobState::closeRequested);
    QTest::mouseClick(add->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    const QList<Job> all = runTask(Job::getAll());
    ASSERT_EQ(all.size(), 1);
    const Job stored = all.first();
    EXPECT_TRUE(storedRecord(*stored.id.value).value("excludeRulesEnabled").toArray().contains("*.mp3"));

    const FilterTreeNodePtr music = clonedFilters().first();
    ASSERT_EQ(music->name, "Music");
    // Reads the row afresh and waits until it is loaded. Loading sets the ticks of the shared
    // tree, so after it own and builtIn show what the record says, not what the last form left.
    const auto reopen = [&] {
        auto edit = form(SyncJobDlgType::edit, runTask(Job::get(*stored.id.value)));
        EXPECT_TRUE(waitUntil([&] { return edit->values().jobName == "songs"; }));
        edit->goToStep(3);
        return edit;
    };
    auto edit = reopen();
    EXPECT_TRUE(own->isChecked);
    EXPECT_FALSE(builtIn->isChecked);
    EXPECT_FALSE(music->isChecked || music->isIndeterminate);
    // The box on screen is checked besides the node, since the two could disagree.
    EXPECT_EQ(edit->filterTree()->itemFor(music.get())->checkState(0), Qt::Unchecked);

    setTicked(*edit, own, false);
    edit->goToStep(4);
    QSignalSpy editClosed(edit.get(), &SyncJobState::closeRequested);
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return editClosed.count() == 1; }));
    EXPECT_FALSE(storedRecord(*stored.id.value).value("excludeRulesEnabled").toArray().contains("*.mp3"));

    // Reopened once more: nothing of Music is ticked, and the dry run excludes no song.
    presenter = std::make_shared<RecordingPresenter>();
    auto again = reopen();
    EXPECT_FALSE(own->isChecked || builtIn->isChecked || music->isIndeterminate);
    QTest::mouseClick(again->button("dryRun"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return presenter->done; }, 20000));
    ASSERT_EQ(presenter->setups.size(), 1);
    // Two checks on the dry run: its options must not hold the pattern, and its log must name the
    // song, which an exclusion would have kept out.
    EXPECT_FALSE(presenter->setups[0].options.excludeRules.contains("*.mp3"));
    ASSERT_EQ(presenter->results.size(), 1);
    EXPECT_TRUE(presenter->results[0].logDetails.join('|').contains("song.mp3"))
        << presenter->results[0].logDetails.join('|').toStdString();

    // Ticked under Music alone, it stays Music's; a record that names no groups loads by
    // name as it always did.
    setTicked(*again, builtIn, true);
    EXPECT_FALSE(own->isChecked);
    // The record is made from the form's values and handed to the next form directly; the stored
    // row stays without it.
    const std::optional<QString> musicOnly = buildConfigJson(again->values());
    ASSERT_TRUE(musicOnly);
    Job byGroup = stored;
    byGroup.configJson = *musicOnly;
    auto third = form(SyncJobDlgType::edit, byGroup);
    ASSERT_TRUE(waitUntil([&] { return third->values().jobName == "songs"; }));
    EXPECT_TRUE(builtIn->isChecked);
    EXPECT_FALSE(own->isChecked);
    Job old = stored;
    // Only names, no groups, so the pattern has to be ticked wherever it occurs: under the user's
    // own group and under Music.
    old.configJson = QStringLiteral(R"({"excludeRules":["*.mp3"],"excludeRulesEnabled":["*.mp3"]})");
    auto fourth = form(SyncJobDlgType::edit, old);
    // Waits for the tick as well as the name.
    ASSERT_TRUE(waitUntil([&] { return fourth->values().jobName == "songs" && own->isChecked; }));
    EXPECT_TRUE(builtIn->isChecked);
}

// Saving an edit that changes nothing keeps the extra destinations' rows as they were: their
// ids, their last execution and their run history; a destination taken out goes.
TEST_F(SyncJobStore, AnUnchangedEditKeepsTheExtraDestinationsLastRunAndHistory)
{
    const QString record =
        QStringLiteral(R"({"source":"/","sourcePath":"/a","target":"/","targetPath":"/b"})");
    Job parent = storedLocalJob(QStringLiteral("fan out"), record);
    QList<qint64> childIds;
    for (const char* path : {"/c", "/d"}) {
        // The child starts as a copy of the parent, so its id has to be cleared or it would still
        // carry the parent's.
        Job child = parent;
        child.id = std::nullopt;
        child.dstPath = QString::fromLatin1(path);
        child.isChildJob = QStringLiteral("true");
        child.parentId = QString::number(*parent.id.value);
        child.lastExecution = QStringLiteral("2026-03-02 11:22:33");
        childIds << runTask(Job::insert(child));
        History run;
        run.jobId = childIds.last();
        run.startTime = QStringLiteral("2026-03-02T11:22:33.000");
        run.status = QStringLiteral("completed");
        runTask(History::insert(run));
    }
    // Can be written only now, when the children have their ids: ids 2 and 3 give "[2,3]".
    parent.anotherAddTargetList = QStringLiteral("[%1,%2]").arg(childIds[0]).arg(childIds[1]);
    runTask(Job::update(parent));

    // Opens the stored parent and waits until both extra destinations are there; the caller does
    // the saving.
    const auto save = [&] {
        auto edit = form(SyncJobDlgType::edit, runTask(Job::get(*parent.id.value)));
        EXPECT_TRUE(waitUntil([&] { return edit->values().extraDestinations.size() == 2; }));
        return edit;
    };
    auto edit = save();
    QSignalSpy closed(edit.get(), &SyncJobState::closeRequested);
    edit->goToStep(4);
    QTest::mouseClick(edit->button("save"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    // The same ids in the same order show that the rows were updated in place. Rows deleted and
    // inserted again would get new ids, and the history, which is tied to the job id, would no
    // longer belong to them.
    EXPECT_EQ(runTask(Job::get(*parent.id.value)).anotherAddTargetList.value,
              QStringLiteral("[%1,%2]").arg(childIds[0]).arg(childIds[1]));
    for (qint64 id : childIds) {
        const Job child = runTask(Job::get(id));
        EXPECT_EQ(child.lastExecution.value, "2026-03-02 11:22:33") << id;
        EXPECT_EQ(runTask(History::getHistoryOfJob(id)).size(), 1) << id;
    }
    // The parent and its two children, with none added.
    EXPECT_EQ(runTask(Job::getAll()).size(), 3);

    // The first destination taken out: its row goes, the second keeps its own.
    auto second = save();
    SyncJobValues v = second->values();
    // Takes out /c and leaves /d; the changed copy counts only once setValues puts it back into
    // the form.
    v.extraDestinations.removeFirst();
    second->setValues(v);
    QSignalSpy closedAgain(second.get(), &SyncJobState::closeRequested);
    runTask(second->saveJob());
    ASSERT_EQ(closedAgain.count(), 1);
    EXPECT_TRUE(runTask(Job::get(childIds[0])).isEmpty());
    EXPECT_EQ(runTask(Job::get(childIds[1])).lastExecution.value, "2026-03-02 11:22:33");
    // With ids 2 and 3 the list shrinks from "[2,3]" to "[3]", so the parent no longer names the
    // removed row.
    EXPECT_EQ(runTask(Job::get(*parent.id.value)).anotherAddTargetList.value,
              QStringLiteral("[%1]").arg(childIds[1]));
}
