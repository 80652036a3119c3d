// The jobs pane over a real engine: copies started through the file operations.
#include "controller/file_operation.h"
#include "controller/job_status_watch.h"
#include "controller/jobs/job_run.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/job_config.h"
#include "model/theme_color_scheme.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/rclone_engine.h"
#include "support/recording_proxy.h"
#include "support/selected_engine.h"
#include "support/temp_database.h"
#include "support/test_services.h"
#include "util/file_size_formatter.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_tab_item.h"
#include "view/components/theme_apply.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/jobs/job_manager/job_manager_texts.h"
#include "view/jobs/jobs_tab/jobs_pane_fixture.h"
#include "view/jobs/jobs_tab/jobs_tab_bar.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"
#include "view/main_page.h"
#include "view/root_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <csignal>

namespace {

FileItemPtr localItem(const EngineSession& session, const QString& relative, bool isDir,
                      FileItemPtr parent = nullptr)
{
    auto item = std::make_shared<FileItem>();
    item->Remote = QStringLiteral("/");
    item->Path = session.itemPath(relative);
    item->Name = relative.section('/', -1);
    item->IsDir = isDir;
    item->Parent = std::move(parent);
    return item;
}

class JobsPaneWithEngine : public JobsPaneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        JobsPaneTest::SetUp();
        bar = std::make_unique<JobsTabBarView>(OpenRemotesCallback{});
        bar->resize(1500, 320);
        bar->show();
    }
    void TearDown() override
    {
        limitRate("off");
        JobsPaneTest::TearDown();
        bar.reset();
    }
    void limitRate(const char* rate) { session.engineCall("core/bwlimit", {{"rate", rate}}); }
    void writeFolder(const QString& folder, int files, int bytes)
    {
        for (int i = 0; i < files; ++i)
            session.writeFile(QStringLiteral("%1/f%2.bin").arg(folder).arg(i), QByteArray(bytes, 'j'));
        QDir().mkpath(session.path("dst"));
    }
    // Copies a folder into "dst" as the explorer does; the job id.
    int copyFolder(const QString& folder)
    {
        const FileItemPtr parent = localItem(session, "", true);
        return runTask(FileOperation::copyFileItems(
            ViewRef::global(), {localItem(session, folder, true, parent)}, localItem(session, "dst", true)));
    }
    // A stored one-way sync of a scratch folder into "dst".
    Job storedSync(const QString& folder, int retries)
    {
        Job job;
        job.title = folder;
        job.type = qint64(Job::kOneWay);
        job.srcRemote = QStringLiteral("/");
        job.srcPath = session.path(folder);
        job.dstRemote = QStringLiteral("/");
        job.dstPath = session.path("dst");
        JobConfig config;
        config.retries = retries;
        job.configJson = QString::fromUtf8(config.toJson().toJson());
        job.anotherAddTargetList = QStringLiteral("[]");
        job.isChildJob = QStringLiteral("false");
        job.id = runTask(Job::insert(job));
        return job;
    }
    // The one run of a stored job, once it has ended.
    std::optional<History> endedRun(const Job& job) const
    {
        std::optional<History> ended;
        waitUntil(
            [&] {
                const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
                if (runs.size() == 1 && runs[0].status.value != QStringLiteral("running"))
                    ended = runs[0];
                return ended.has_value();
            },
            30000);
        return ended;
    }
    // The job rows of Completed whose source is this scratch folder.
    QList<TransferredJobContent> completedOf(const QString& folder) const
    {
        QList<TransferredJobContent> rows;
        for (const TransferredJobContent& r : completed())
            if (!r.isChild && r.source == session.path(folder))
                rows << r;
        return rows;
    }
    JobsTabView* page(int index) const { return bar->pages()[index]->view(); }

    const QList<JobStatsItemContent>& transferring() const { return page(0)->jobTransferringModel()->rows(); }
    const QList<TransferredJobContent>& completed() const { return page(1)->jobCompletedModel()->rows(); }
    bool idle() const
    {
        return waitUntil([] { return jobStatusProvider().idle(); }, 20000);
    }

    EngineSession session;
    std::unique_ptr<JobsTabBarView> bar;
};

} // namespace

TEST_F(JobsPaneWithEngine, ARunningCopyShowsLiveAndStopsOnlyAfterProceed)
{
    limitRate("256k");
    writeFolder("live", 4, 512 * 1024);
    const int id = copyFolder("live");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] { return !transferring().isEmpty() && transferring().first().bytes > 0; }));
    const JobStatsItemContent job = transferring().first();
    EXPECT_EQ(job.jobId, id);
    EXPECT_EQ(job.jobType, "Copy");
    EXPECT_EQ(job.total, 4 * 512 * 1024);
    EXPECT_EQ(job.getSrcRemotePath(), session.path("live"));
    EXPECT_EQ(job.getDstRemotePath(), session.path("dst"));
    ASSERT_TRUE(waitUntil([&] { return transferring().size() > 1; })); // its files in flight
    EXPECT_TRUE(transferring()[1].isChild);
    EXPECT_EQ(transferring()[1].getDstRemotePath(), "(New)");
    saveShot(bar.get(), "jobs_pane_transferring.png");

    // Cancel in the warning leaves the job running.
    clickCell(page(0)->table(), 0, TransferringTableModel::Cancel);
    auto* dialog = bar->window()->findChild<CustomDialog*>("cancelJobDialog");
    ASSERT_TRUE(dialog);
    saveShot(dialog, "jobs_pane_cancel_dialog.png");
    dialog->findChild<CustomFilledButton*>("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }, 2000));
    QTest::qWait(1200);
    EXPECT_FALSE(session.engineCall("job/status", {{"jobid", id}}).value("finished").toBool());
    EXPECT_TRUE(jobStatusProvider().isRegistered(id));

    // Proceed stops it; it leaves the Transfer tab and reads as cancelled in Completed, not as the
    // engine's error, its files in flight as well.
    clickCell(page(0)->table(), 0, TransferringTableModel::Cancel);
    dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* d : bar->window()->findChildren<CustomDialog*>("cancelJobDialog"))
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        },
        2000));
    dialog->findChild<CustomFilledButton*>("proceedButton")->click();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(waitUntil([&] { return page(0)->showsEmptyText(); }));
    ASSERT_TRUE(waitUntil([&] { return !completed().isEmpty(); }));
    EXPECT_EQ(completed().first().jobId, id);
    const QString cancelled = AppLocalizations::current().cancelled();
    const CompletedTableModel* done = page(1)->jobCompletedModel();
    EXPECT_EQ(done->index(0, CompletedTableModel::Status).data().toString(), cancelled);
    EXPECT_EQ(done->index(0, CompletedTableModel::Status).data(Qt::ToolTipRole).toString(), cancelled);
    clickCell(page(1)->table(), 0, CompletedTableModel::Expand);
    ASSERT_TRUE(waitUntil([&] { return done->rowCount() > 1; }));
    for (int row = 1; row < done->rowCount(); ++row) {
        const QString status = done->index(row, CompletedTableModel::Status).data().toString();
        EXPECT_TRUE(status == "Success" || status == cancelled) << status.toStdString();
    }
    EXPECT_FALSE(session.engineCall("job/status", {{"jobid", id}}).value("success").toBool());

    // The job state log lists the copy while the setting is on: by how its job ended, stopped, with
    // the engine's reason, not as the success of the accepted request.
    bar->selectTab(2);
    const JobStateLogTableModel* log = page(2)->jobStateLogModel();
    ASSERT_TRUE(waitUntil([&] { return log->rowCount() > 0; }));
    EXPECT_EQ(log->index(log->rowCount() - 1, JobStateLogTableModel::JobType).data().toString(), "Copy");
    EXPECT_EQ(log->index(log->rowCount() - 1, JobStateLogTableModel::Message).data().toString(),
              "Copy: Error");
    EXPECT_FALSE(log->index(log->rowCount() - 1, JobStateLogTableModel::Details).data().toString().isEmpty());
    saveShot(bar.get(), "jobs_pane_log.png");
    settingsControllerProvider().updateShowJobStateLog(false);
    EXPECT_FALSE(bar->tabs()[2]->isVisible());
}

TEST_F(JobsPaneWithEngine, AFinishedCopyMovesToCompletedWithItsFiles)
{
    writeFolder("done", 3, 2000);
    const int id = copyFolder("done");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(waitUntil([&] { return !completed().isEmpty(); }));
    EXPECT_TRUE(page(0)->showsEmptyText());
    const TransferredJobContent job = completed().first();
    EXPECT_EQ(job.jobId, id);
    EXPECT_EQ(job.statusText(), "Success");
    EXPECT_EQ(job.getFiles(), "3/3");
    EXPECT_EQ(job.displaySize(), "6 KB");
    EXPECT_EQ(completed().size(), 1); // collapsed

    bar->selectTab(1);
    clickCell(page(1)->table(), 0, CompletedTableModel::Expand);
    ASSERT_EQ(completed().size(), 4);
    QStringList names;
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(completed()[i].getDstRemotePath(), "(New)");
        EXPECT_EQ(completed()[i].statusText(), "Success");
        names << completed()[i].getSrcRemotePath();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"f0.bin", "f1.bin", "f2.bin"}));
    saveShot(bar.get(), "jobs_pane_completed.png");
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::dark, QLocale()));
    EXPECT_EQ(JobsTableDelegate::rowColor(1, currentAppTheme().isDark()), QColor(0xFF424242));
    saveShot(bar.get(), "jobs_pane_completed_dark.png");
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale()));
    EXPECT_EQ(session.readFile("dst/done/f2.bin").size(), 2000);
}

TEST_F(JobsPaneWithEngine, ACopyWhoseSourceVanishesEndsAsAnErrorWithTheEnginesText)
{
    limitRate("512k");
    writeFolder("vanish", 12, 256 * 1024);
    const int id = copyFolder("vanish");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] { return !transferring().isEmpty() && transferring().first().bytes > 0; }));
    // Files already open finish; the others are gone before the engine gets to them.
    QDir source(session.path("vanish"));
    for (const QString& name : source.entryList(QDir::Files))
        QFile::remove(source.filePath(name));
    ASSERT_TRUE(idle());
    const QJsonObject status = session.engineCall("job/status", {{"jobid", id}});
    const QString engineError = status.value("error").toString();
    ASSERT_FALSE(engineError.isEmpty());

    bar->selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return !completed().isEmpty(); }));
    const TransferredJobContent job = completed().first();
    EXPECT_EQ(job.statusText(), "Error");
    const CompletedTableModel* model = page(1)->jobCompletedModel();
    EXPECT_EQ(model->index(0, CompletedTableModel::Status).data(Qt::ToolTipRole).toString(), engineError);
    saveShot(bar.get(), "jobs_pane_vanished.png");
}

// Copies the engine takes and then fails before any file moved (the compare window's copies and the
// job manager's export go the same way): each has its failed Completed row and one ERROR line in the
// Log, both with the engine's text, and no line of success.
TEST_F(JobsPaneWithEngine, ACopyThatFailsBeforeAnyFileMovedHasAFailedRowAndItsLogLine)
{
    settingsControllerProvider().updateShowJobStateLog(true);
    QDir().mkpath(session.path("dst"));
    const FileItemPtr parent = localItem(session, "", true);
    struct Case
    {
        const char* name;
        bool isDir;
    };
    for (const Case& c : {Case{"no such folder", true}, Case{"no such file.txt", false}}) {
        SCOPED_TRACE(c.name);
        bar->clearCompleted();
        bar->clearJobStateLogs();
        const int id = runTask(FileOperation::copyFileItems(ViewRef::global(),
                                                            {localItem(session, c.name, c.isDir, parent)},
                                                            localItem(session, "dst", true)));
        ASSERT_GT(id, 0);
        ASSERT_TRUE(idle());
        const QString engineError =
            session.engineCall("job/status", {{"jobid", id}}).value("error").toString();
        ASSERT_FALSE(engineError.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !completed().isEmpty(); }));
        EXPECT_EQ(completed().first().jobId, id);
        EXPECT_EQ(completed().first().statusText(), "Error");
        EXPECT_EQ(page(1)
                      ->jobCompletedModel()
                      ->index(0, CompletedTableModel::Status)
                      .data(Qt::ToolTipRole)
                      .toString(),
                  engineError);
        const JobStateLogTableModel* log = page(2)->jobStateLogModel();
        ASSERT_EQ(log->rowCount(), 1);
        EXPECT_EQ(log->index(0, JobStateLogTableModel::EventType).data().toString(), "ERROR");
        EXPECT_EQ(log->index(0, JobStateLogTableModel::Message).data().toString(), "Copy: Error");
        EXPECT_EQ(log->index(0, JobStateLogTableModel::Details).data().toString(), engineError);
    }
}

TEST_F(JobsPaneWithEngine, DoubleClickingAJobRowOpensItsRemotesInThePanels)
{
    bar.reset();
    Velloram window;
    window.resize(1400, 900);
    window.show();
    MainPage* page = window.mainPage();
    page->saveViewCount(1);
    ASSERT_EQ(page->viewCount(), 1);
    auto* pane = page->findChild<JobsTabBarView*>();
    ASSERT_TRUE(pane);
    registerJob(31, JobGroupType::copy, "work", "docs", "box", "in");
    registerJob(32, JobGroupType::copy, "photos", "2024", "", "");
    JobStatsItemJobId first, second;
    first.jobId = 31;
    second.jobId = 32;
    jobStatsByJobIdProvider().setState({first, second});
    JobsTableView* table = pane->pages()[0]->view()->table();
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));

    const auto panel = [&](int index) -> ExplorerPanelView* {
        for (auto* p : page->findChildren<ExplorerPanelView*>())
            if (p->panelIndex() == index)
                return p;
        return nullptr;
    };
    clickCell(table, 0, TransferringTableModel::Source, true);
    EXPECT_EQ(page->viewCount(), 2);
    ASSERT_TRUE(panel(0) && panel(1));
    EXPECT_EQ(panel(0)->selectedRemote(), "work");
    EXPECT_EQ(panel(1)->selectedRemote(), "box");

    // An empty destination selects only the source's tab, in the first panel.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    clickCell(table, 1, TransferringTableModel::Source, true);
    EXPECT_EQ(panel(0)->selectedRemote(), "photos");
    EXPECT_EQ(page->viewCount(), 2);
    saveShot(&window, "main_window_jobs_pane.png");
}

// A stored sync job whose files are partly empty: the engine lists only files with bytes among a
// job's finished files, and reports the group's transfer time as 0 once the job has ended.
TEST_F(JobsPaneWithEngine, AFinishedSyncJobShowsTheWholeJobsCountAndTime)
{
    TempDatabase database;
    for (int i = 0; i < 31; ++i)
        session.writeFile(QStringLiteral("many/f%1.txt").arg(i),
                          i < 12 ? QByteArray(4000, 's') : QByteArray());
    QDir().mkpath(session.path("dst"));
    Job job;
    job.title = QStringLiteral("thirty-one");
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = session.path("many");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = session.path("dst");
    job.configJson = QString::fromUtf8(JobConfig{}.toJson().toJson());
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.id = runTask(Job::insert(job));
    limitRate("16k"); // a run of some seconds
    const int id = runTask(runSync(job, ViewRef::global()));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(idle());
    const auto row = [&]() -> std::optional<TransferredJobContent> {
        for (const TransferredJobContent& r : completed())
            if (r.jobId == id && !r.isChild)
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return row() && row()->transferredCount > 0; }));
    EXPECT_EQ(row()->getFiles(), "31/31");
    EXPECT_NE(row()->elapsedTime, "00:00:00");
    EXPECT_EQ(session.readFile("dst/f30.txt"), QByteArray());
    // The history row of the run tells the same.
    ASSERT_TRUE(waitUntil([&] {
        const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
        return runs.size() == 1 && runs[0].status.value != QStringLiteral("running");
    }));
    const History run = runTask(History::getHistoryOfJob(*job.id.value)).first();
    EXPECT_EQ(run.numFiles.value, 31);
    EXPECT_GE(run.elapsedTime.valueOr(0), 1);
}

// A sync of three files of which one cannot be written: its Completed row counts the failed
// file among the job's files, and lists it with the engine's reason.
TEST_F(JobsPaneWithEngine, ASyncWithAFailedFileCountsItInCompleted)
{
    TempDatabase database;
    session.writeFile("three/a.txt", "a");
    session.writeFile("three/b.txt", "b");
    session.writeFile("three/d/x.txt", "x");
    session.writeFile("dst/d", "a file where the source has a folder");
    Job job;
    job.title = QStringLiteral("three");
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = session.path("three");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = session.path("dst");
    JobConfig once;
    once.retries = 1;
    job.configJson = QString::fromUtf8(once.toJson().toJson());
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.id = runTask(Job::insert(job));
    const int id = runTask(runSync(job, ViewRef::global()));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(idle());
    const auto rowOf = [&](bool child) -> std::optional<TransferredJobContent> {
        for (const TransferredJobContent& r : completed())
            if (r.jobId == id && r.isChild == child && (!child || !r.error.isEmpty()))
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return rowOf(false) && rowOf(false)->transferredCount > 0; }));
    EXPECT_TRUE(rowOf(false)->failed);
    EXPECT_EQ(rowOf(false)->getFiles(), "2/3");
    clickCell(page(1)->table(), 0, CompletedTableModel::Expand);
    ASSERT_TRUE(waitUntil([&] { return rowOf(true).has_value(); }));
    EXPECT_EQ(rowOf(true)->fileName, "d/x.txt");
    EXPECT_TRUE(rowOf(true)->error.contains("not a directory")) << rowOf(true)->error.toStdString();
    EXPECT_EQ(rowOf(true)->getFiles(), "0/1");
}

// A sync stopped by hand: its Completed row shows the bytes it moved and their speed, as its
// history row does, not the size the engine had planned (rclone 1.60 plans the whole sync).
TEST_F(JobsPaneWithEngine, AStoppedSyncShowsTheBytesItMovedAndTheirSpeed)
{
    TempDatabase database;
    writeFolder("big", 8, 1024 * 1024);
    const Job job = storedSync("big", 1);
    limitRate("512k");
    const int id = runTask(runSync(job, ViewRef::global()));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil(
        [&] { return !transferring().isEmpty() && transferring().first().bytes >= 1024 * 1024; }, 20000));
    clickCell(page(0)->table(), 0, TransferringTableModel::Cancel);
    CustomDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* d : bar->window()->findChildren<CustomDialog*>("cancelJobDialog"))
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    dialog->findChild<CustomFilledButton*>("proceedButton")->click();
    const std::optional<History> run = endedRun(job);
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitUntil([&] { return completedOf("big").size() == 1; }));
    const TransferredJobContent row = completedOf("big").first();
    EXPECT_TRUE(row.cancelled);
    const qint64 moved = run->numBytes.valueOr(0);
    EXPECT_GE(moved, 1024 * 1024);
    EXPECT_LT(moved, 8 * 1024 * 1024);
    EXPECT_EQ(row.totalBytes, moved);
    EXPECT_EQ(row.displaySize(), FileSizeFormatter::readableFileSize(moved));
    // The speed of those bytes, under the limit of 512 KiB/s (not the planned 8 MiB over the time).
    EXPECT_GT(row.speed, 0);
    EXPECT_LT(row.speed, 2 * 512 * 1024) << row.displaySpeed().toStdString();
}

// A run tried again reads the same in Completed and in its history: one row, its last attempt's
// end, the figures and time of all its attempts, the earlier attempts' failures in its tooltip.
// In the first case every attempt fails; in the second the file in the way goes before the
// second attempt reaches the engine.
TEST_F(JobsPaneWithEngine, ARetriedRunShowsOneCompletedRowThatAgreesWithItsHistory)
{
    TempDatabase database;
    struct Case
    {
        const char* folder;
        bool clearedForTheSecondAttempt;
        const char* status; // stored
        int attempts;
    };
    for (const Case& c : {Case{"never", false, "error", 3}, Case{"then", true, "completed", 2}}) {
        SCOPED_TRACE(c.folder);
        const QString folder = QString::fromLatin1(c.folder);
        QDir(session.path("dst")).removeRecursively();
        session.writeFile(folder + "/a.txt", "a");
        session.writeFile(folder + "/b.txt", "bb");
        session.writeFile(folder + "/d/x.txt", "x");
        session.writeFile("dst/d", "a file where the source has a folder");
        const Job job = storedSync(folder, 3);
        const qsizetype before = session.received().requestsTo("/sync/sync").size();
        const QMetaObject::Connection clearing =
            QObject::connect(&session.received(), &RecordingProxy::requestArrived,
                             [&](const RecordingProxy::Request& request) {
                                 if (c.clearedForTheSecondAttempt && request.path == "/sync/sync" &&
                                     session.received().requestsTo("/sync/sync").size() - before == 2)
                                     QFile::remove(session.path("dst/d"));
                             });
        ASSERT_GT(runTask(runSync(job, ViewRef::global())), 0);
        const std::optional<History> run = endedRun(job);
        QObject::disconnect(clearing);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status.value, QString::fromLatin1(c.status));
        ASSERT_TRUE(idle());
        EXPECT_EQ(session.received().requestsTo("/sync/sync").size() - before, c.attempts);

        ASSERT_TRUE(waitUntil([&] { return !completedOf(folder).isEmpty(); }));
        const QList<TransferredJobContent> rows = completedOf(folder);
        ASSERT_EQ(rows.size(), 1);
        const TransferredJobContent& row = rows.first();
        EXPECT_EQ(row.failed, !c.clearedForTheSecondAttempt);
        EXPECT_EQ(row.transferredCount, run->numFiles.valueOr(-1));
        EXPECT_EQ(row.totalBytes, run->numBytes.valueOr(-1));
        EXPECT_EQ(row.elapsedTime, JobManagerTexts::formatDuration(run->elapsedTime.valueOr(-1)));
        const QString tip = cell(page(1)->jobCompletedModel(), int(completed().indexOf(row)),
                                 CompletedTableModel::Status, Qt::ToolTipRole);
        for (int attempt = 1; attempt < c.attempts; ++attempt)
            EXPECT_TRUE(tip.contains(QStringLiteral("Attempt %1/3 failed: ").arg(attempt)))
                << tip.toStdString();
        EXPECT_EQ(tip.startsWith(QStringLiteral("Success")), c.clearedForTheSecondAttempt)
            << tip.toStdString();
        if (c.clearedForTheSecondAttempt)
            EXPECT_EQ(session.readFile("dst/d/x.txt"), QByteArray("x"));
        coreTransferredJobProvider().clear();
    }
}

namespace {

// A copy whose engine goes away while it runs, against an engine of the test's own: killed, or
// still there but silent.
class JobsPaneLostEngine : public JobsPaneTest
{
protected:
    void SetUp() override
    {
        JobsPaneTest::SetUp();
        ServiceSeams seams = testservices::defaults();
        // A short status time-out in place of the 10 s, so that a silent engine costs little;
        // a test gives the engine its whole time again once it answers again.
        seams.jobStatusSource = [timeout = statusTimeoutMs](int jobId) {
            return API::fetchJobStatus(jobId, timeout->load());
        };
        seams.jobStatusClock = &clock;
        testservices::fresh(seams);
        settingsControllerProvider().updateShowJobStateLog(true);
        bar = std::make_unique<JobsTabBarView>(OpenRemotesCallback{});
        bar->resize(1500, 320);
        bar->show();
    }
    void TearDown() override
    {
        JobsPaneTest::TearDown();
        bar.reset();
    }
    FileItemPtr local(const QString& path, bool isDir, FileItemPtr parent = nullptr) const
    {
        auto item = std::make_shared<FileItem>();
        item->Remote = QStringLiteral("/");
        item->Path = path.mid(1);
        item->Name = path.section('/', -1);
        item->IsDir = isDir;
        item->Parent = std::move(parent);
        return item;
    }
    JobsTabView* page(int index) const { return bar->pages()[index]->view(); }
    const QList<TransferredJobContent>& completed() const { return page(1)->jobCompletedModel()->rows(); }

    ManualClock clock;
    std::shared_ptr<std::atomic<int>> statusTimeoutMs = std::make_shared<std::atomic<int>>(300);
    QTemporaryDir files;
    std::unique_ptr<JobsTabBarView> bar;
};

} // namespace

TEST_F(JobsPaneLostEngine, ACopyWhoseEngineIsKilledOrFallsSilentEndsAsAFailedCompletedRowAndALogLine)
{
    enum class Loss { killed, silent };
    for (const Loss loss : {Loss::killed, Loss::silent}) {
        SCOPED_TRACE(loss == Loss::killed ? "killed" : "silent for 35 s");
        clock.setStep(std::chrono::seconds(0));
        coreTransferredJobProvider().clear();
        jobStateLogProvider().clear();
        const QString name = loss == Loss::killed ? "killed.bin" : "silent.bin";
        QDir().mkpath(files.filePath("dst"));
        QFile source(files.filePath(name));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(QByteArray(8 * 1024 * 1024, 'k'));
        source.close();

        // The killed engine is a real one; the silent one stands in for an engine that keeps
        // the connection and never answers.
        std::unique_ptr<RcloneEngine> engine;
        FakeHttpServer fake;
        bool silent = false;
        std::unique_ptr<SelectedEngine> selected;
        if (loss == Loss::killed) {
            RcloneEngine::Options options;
            options.extraArgs = {QStringLiteral("--bwlimit=512k")};
            engine = std::make_unique<RcloneEngine>(options);
            ASSERT_TRUE(engine->start());
            selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine->address(),
                                                        engine->options().user, engine->options().password);
        } else {
            ASSERT_TRUE(fake.listen());
            fake.setHandler([&](const FakeHttpServer::Request& request) {
                FakeHttpServer::Response response;
                if (silent) {
                    // Each unanswered status request stands for 12 s of silence.
                    if (request.path == "/job/status")
                        clock.advance(std::chrono::seconds(12));
                    response.hang = true;
                } else if (request.path == "/core/pid") {
                    response.body = R"({"pid":77})";
                } else if (request.path == "/job/status") {
                    response.body = R"({"id":7,"finished":false,"startTime":"2026-01-01T10:00:00.1Z"})";
                } else if (request.path == "/core/stats") {
                    // rclone 1.60 counts no transfer time while the first file is in flight.
                    response.body = QStringLiteral(R"({"bytes":3000000,"totalBytes":8388608,"transfers":0,)"
                                                   R"("totalTransfers":1,"errors":0,"elapsedTime":6.2,)"
                                                   R"("transferTime":0,"transferring":[)"
                                                   R"({"name":"%1","size":8388608,"bytes":3000000}]})")
                                        .arg(name)
                                        .toUtf8();
                } else if (request.path == "/core/transferred") {
                    response.body = R"({"transferred":[]})";
                } else {
                    response.body = R"({"jobid":7})";
                }
                return response;
            });
            selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), fake.address());
            // It stands for an engine of a version that writes no partial files, as it writes
            // none; a version that cannot be read counts as a recent engine.
            selected->connection()->rcloneVersion = QStringLiteral("v1.60.1");
        }

        const FileItemPtr folder = local(files.path(), true);
        const int id = runTask(FileOperation::copyFileItems(ViewRef::global(),
                                                            {local(files.filePath(name), false, folder)},
                                                            local(files.filePath("dst"), true)));
        ASSERT_GT(id, 0);
        // The last figures the engine gave while the copy ran.
        StatsItem last;
        const QMetaObject::Connection watching =
            QObject::connect(&jobStatsByJobIdProvider(), &NotifierBase::changed, [&] {
                if (const auto row = jobStatsByJobIdProvider().rowOf(id))
                    last = row->stats;
            });
        // Killed once half of it has arrived: the engine's average then no longer shows the burst
        // its limit lets through at the start.
        ASSERT_TRUE(waitUntil(
            [&] {
                return last.bytes.value_or(0) > (loss == Loss::killed ? 4 * 1024 * 1024 : 0) &&
                       last.transferring && !last.transferring->isEmpty();
            },
            30000));
        if (loss == Loss::killed) {
            engine->stop(); // SIGKILL, mid-copy
            clock.setStep(std::chrono::seconds(11));
        } else {
            silent = true;
        }
        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 20000));
        EXPECT_TRUE(waitUntil([&] { return page(0)->showsEmptyText(); }));
        QObject::disconnect(watching);
        const QString destination = files.filePath("dst/" + name);
        // What the engine left at the destination: on rclone 1.63 and later a partial file
        // beside it, on earlier ones the file itself, cut short.
        const QStringList partials =
            QDir(files.filePath("dst")).entryList({name + ".*.partial", name + ".partial"}, QDir::Files);
        if (loss == Loss::killed)
            EXPECT_TRUE(!partials.isEmpty() || QFileInfo(destination).size() < 8 * 1024 * 1024);

        // Completed: the job as failed with the reason, the figures it had when it was lost
        // (the bytes that had arrived, how long it had run and their average speed), and the
        // file that was in flight, which may be incomplete.
        bar->selectTab(1);
        ASSERT_TRUE(waitUntil([&] { return !completed().isEmpty(); }, 3000));
        const TransferredJobContent job = completed().first();
        EXPECT_EQ(job.jobId, id);
        EXPECT_EQ(job.statusText(), "Error");
        EXPECT_TRUE(job.jobError.startsWith(JobStatusWatch::contactLostText())) << job.jobError.toStdString();
        const qint64 arrived = last.bytes.value_or(0);
        EXPECT_EQ(job.totalBytes, arrived);
        EXPECT_EQ(job.displaySize(), FileSizeFormatter::readableFileSize(arrived));
        if (loss == Loss::silent) {
            EXPECT_EQ(job.elapsedTime, "00:00:06");
            EXPECT_EQ(job.displaySpeed(), "472.53 kB/s"); // 3,000,000 bytes in 6.2 s
        } else {
            // The engine's own average over the time it ran, near the limit of 512 kB/s.
            EXPECT_NE(job.elapsedTime, "00:00:00");
            EXPECT_GT(job.speed, 0.6 * 512 * 1024) << job.displaySpeed().toStdString();
            EXPECT_LT(job.speed, 1.4 * 512 * 1024) << job.displaySpeed().toStdString();
        }
        const CompletedTableModel* model = page(1)->jobCompletedModel();
        EXPECT_EQ(model->index(0, CompletedTableModel::Status).data(Qt::ToolTipRole).toString(),
                  job.jobError);
        ASSERT_EQ(completed().size(), 2); // shown with its file
        const TransferredJobContent file = completed()[1];
        EXPECT_TRUE(file.isChild);
        EXPECT_TRUE(file.fileName.endsWith(name)) << file.fileName.toStdString();
        EXPECT_EQ(file.getFiles(), "0/1");
        EXPECT_GT(file.bytes, 0);
        EXPECT_LT(file.bytes, 8 * 1024 * 1024);
        // Named by where it was written, not by its intact source; a partial file left beside
        // it is told of.
        EXPECT_TRUE(file.statusText().contains(destination + " was being written and may be incomplete"))
            << file.statusText().toStdString();
        EXPECT_FALSE(file.statusText().contains(files.filePath(name))) << file.statusText().toStdString();
        EXPECT_EQ(file.statusText().contains(".partial"), !partials.isEmpty())
            << file.statusText().toStdString();
        saveShot(bar.get(),
                 loss == Loss::killed ? "jobs_pane_engine_killed.png" : "jobs_pane_engine_silent.png");

        // The Log: one error line that names the job, the reason and the file.
        bar->selectTab(2);
        const JobStateLogTableModel* log = page(2)->jobStateLogModel();
        int errors = 0;
        for (const JobStateLogItem& item : jobStateLogProvider().state()) {
            if (item.eventType != "ERROR")
                continue;
            ++errors;
            EXPECT_EQ(item.jobType, "Copy");
            EXPECT_TRUE(item.details.contains(QString::number(id)));
            EXPECT_TRUE(item.details.contains(JobStatusWatch::contactLostText()))
                << item.details.toStdString();
            EXPECT_TRUE(item.details.contains(destination + " was being written"))
                << item.details.toStdString();
            EXPECT_EQ(item.details.contains(".partial"), !partials.isEmpty());
        }
        EXPECT_EQ(errors, 1);
        EXPECT_GT(log->rowCount(), 0);
        selected.reset();
    }
}

// An engine that is stopped (SIGSTOP) for longer than the program waits for an answer, and then
// goes on: the copy it gave up on is followed again, back in Transfer and cancellable, and ends
// in Completed and the Log as the engine ends it.
TEST_F(JobsPaneLostEngine, ACopyGivenUpForAStoppedEngineIsFollowedAgainWhenTheEngineGoesOn)
{
    enum class End { runsToItsEnd, cancelled };
    for (const End end : {End::runsToItsEnd, End::cancelled}) {
        SCOPED_TRACE(end == End::runsToItsEnd ? "runs to its end" : "cancelled");
        clock.setStep(std::chrono::seconds(0));
        *statusTimeoutMs = 300;
        coreTransferredJobProvider().clear();
        jobStateLogProvider().clear();
        const QString name = end == End::runsToItsEnd ? "resumed.bin" : "cancelled.bin";
        QDir().mkpath(files.filePath("dst"));
        QFile source(files.filePath(name));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        QByteArray content(8 * 1024 * 1024, 0);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7919) >> 5);
        source.write(content);
        source.close();

        RcloneEngine::Options options;
        options.extraArgs = {QStringLiteral("--bwlimit=512k")};
        RcloneEngine engine(options);
        ASSERT_TRUE(engine.start());
        SelectedEngine selected(QStringLiteral("linux"), engine.address(), engine.options().user,
                                engine.options().password);
        const FileItemPtr folder = local(files.path(), true);
        const int id = runTask(FileOperation::copyFileItems(ViewRef::global(),
                                                            {local(files.filePath(name), false, folder)},
                                                            local(files.filePath("dst"), true)));
        ASSERT_GT(id, 0);
        // The table keeps its last rows behind its "No jobs" text.
        const auto transferRow = [&]() -> std::optional<JobStatsItemContent> {
            if (page(0)->showsEmptyText())
                return std::nullopt;
            for (const JobStatsItemContent& row : page(0)->jobTransferringModel()->rows())
                if (row.jobId == id && !row.isChild)
                    return row;
            return std::nullopt;
        };
        const auto completedRow = [&]() -> std::optional<TransferredJobContent> {
            for (const TransferredJobContent& row : completed())
                if (row.jobId == id && !row.isChild)
                    return row;
            return std::nullopt;
        };
        ASSERT_TRUE(waitUntil([&] { return transferRow() && transferRow()->bytes > 0; }));
        const auto publications = [&] {
            return std::count_if(jobStatusProvider().state().begin(), jobStatusProvider().state().end(),
                                 [&](const JobStatusItem& item) { return item.jobId == id; });
        };
        const auto publishedBefore = publications();

        // Stopped: no answer for more than 30 s (each unanswered poll stands for 11 s).
        ASSERT_EQ(::kill(pid_t(engine.pid()), SIGSTOP), 0);
        clock.setStep(std::chrono::seconds(11));
        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 20000));
        ASSERT_TRUE(waitUntil([&] { return completedRow().has_value(); }, 15000));
        EXPECT_EQ(completedRow()->statusText(), "Error");
        EXPECT_TRUE(completedRow()->jobError.startsWith(JobStatusWatch::contactLostText()));
        EXPECT_TRUE(waitUntil([&] { return page(0)->showsEmptyText(); }, 15000));

        // Going on: the copy is back in Transfer, no longer in Completed, and moves on.
        // An engine just woken on a busy machine may take longer than the short time-out to
        // answer: the next status request waits for it as the program's own would.
        clock.setStep(std::chrono::seconds(0));
        *statusTimeoutMs = API::kJobStatusTimeoutMs;
        ASSERT_EQ(::kill(pid_t(engine.pid()), SIGCONT), 0);
        ASSERT_TRUE(waitUntil([&] { return transferRow().has_value(); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return !completedRow(); }, 2000));
        const qint64 resumedAt = transferRow()->bytes;
        EXPECT_TRUE(waitUntil([&] { return transferRow() && transferRow()->bytes > resumedAt; }));
        EXPECT_TRUE(jobStatusProvider().isRegistered(id));
        bar->selectTab(0);
        saveShot(bar.get(), end == End::runsToItsEnd ? "jobs_pane_resumed_transfer.png"
                                                     : "jobs_pane_resumed_before_cancel.png");

        QString engineError;
        if (end == End::runsToItsEnd) {
            engine.call("core/bwlimit", {{"rate", "off"}});
        } else {
            // Cancelled from its row, after the warning: "job/stop" reaches the engine.
            std::optional<int> row;
            const auto& rows = page(0)->jobTransferringModel()->rows();
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i].jobId == id && !rows[i].isChild)
                    row = i;
            ASSERT_TRUE(row);
            clickCell(page(0)->table(), *row, TransferringTableModel::Cancel);
            CustomDialog* dialog = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] {
                    for (auto* d : bar->window()->findChildren<CustomDialog*>("cancelJobDialog"))
                        if (d->isVisible())
                            dialog = d;
                    return dialog != nullptr;
                },
                2000));
            dialog->findChild<CustomFilledButton*>("proceedButton")->click();
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return engine.call("job/status", {{"jobid", id}}).value("finished").toBool();
            },
            20000));
        const QJsonObject status = engine.call("job/status", {{"jobid", id}});
        engineError = status.value("error").toString();
        EXPECT_EQ(status.value("success").toBool(), end == End::runsToItsEnd);
        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 20000));
        EXPECT_TRUE(waitUntil([&] { return page(0)->showsEmptyText(); }));

        // Completed: the engine's own end, not the lost contact.
        bar->selectTab(1);
        ASSERT_TRUE(waitUntil([&] { return completedRow().has_value(); }, 5000));
        const TransferredJobContent job = *completedRow();
        if (end == End::runsToItsEnd) {
            EXPECT_EQ(job.statusText(), "Success");
            EXPECT_TRUE(job.jobError.isEmpty()) << job.jobError.toStdString();
            EXPECT_EQ(job.getFiles(), "1/1");
            EXPECT_EQ(job.totalBytes, content.size());
            QFile copied(files.filePath("dst/" + name));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
            EXPECT_TRUE(copied.readAll() == content);
        } else {
            // The user's cancel reads as such; the engine's own text stays on the record.
            const QString cancelled = AppLocalizations::current().cancelled();
            EXPECT_EQ(job.statusText(), cancelled);
            ASSERT_FALSE(engineError.isEmpty());
            EXPECT_EQ(job.jobError, engineError);
            EXPECT_EQ(page(1)
                          ->jobCompletedModel()
                          ->index(0, CompletedTableModel::Status)
                          .data(Qt::ToolTipRole)
                          .toString(),
                      cancelled);
        }
        for (const TransferredJobContent& row : completed())
            if (row.jobId == id && row.isChild)
                EXPECT_FALSE(row.statusText().contains("may be incomplete"));
        saveShot(bar.get(), end == End::runsToItsEnd ? "jobs_pane_resumed_completed.png"
                                                     : "jobs_pane_resumed_cancelled.png");

        // The explorer is told of the destination again, and the Log ends with the engine's end.
        EXPECT_EQ(publications() - publishedBefore, 2);
        bar->selectTab(2);
        const QList<JobStateLogItem> log = jobStateLogProvider().state(); // newest first
        ASSERT_FALSE(log.isEmpty());
        if (end == End::runsToItsEnd) {
            EXPECT_EQ(log.first().eventType, "INFO");
            EXPECT_EQ(log.first().operationStatus, OperationStatus::success);
        } else {
            EXPECT_EQ(log.first().eventType, "ERROR");
            EXPECT_TRUE(log.first().details.contains(engineError)) << log.first().details.toStdString();
        }
        EXPECT_EQ(log.first().jobType, "Copy");
        saveShot(bar.get(), end == End::runsToItsEnd ? "jobs_pane_resumed_log.png"
                                                     : "jobs_pane_resumed_cancelled_log.png");
    }
}
