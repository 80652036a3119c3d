// The jobs pane over a real engine: copies started through the file operations.
#include "controller/file_operation.h"
#include "db/history.h"
#include "db/job.h"
#include "model/job_config.h"
#include "model/theme_color_scheme.h"
#include "support/engine_session.h"
#include "support/temp_database.h"
#include "util/job_run.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_tab_item.h"
#include "view/components/theme_apply.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/jobs/jobs_tab/jobs_pane_fixture.h"
#include "view/jobs/jobs_tab/jobs_tab_bar.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"
#include "view/main_page.h"
#include "view/root_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>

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

    // Proceed stops it; it leaves the Transfer tab and shows as an error in Completed.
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
    EXPECT_EQ(completed().first().statusText(), "Error");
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
