/*
 * Drives the job manager through its buttons, menu, table and keyboard, then checks what it shows
 * against what the database, the export files and the engine hold. The fixture stores six jobs
 * before a test body runs, and the counts in the tests build on that number. A test usually adds
 * its own rows first, opens the manager, which reads the list once, chooses a row and acts. Since
 * the work behind an action runs in coroutines on the event loop, a signal spy is set up before
 * the action and waited on after it. Tests that run, export or import jobs also start an engine
 * session with a folder of its own, and put fakes in place of the browse dialog, the dry-run
 * presenter or the clock where they need to steer them.
 */
#include "view/jobs/job_manager/job_manager.h"

#include "controller/connection_controller.h"
#include "controller/jobs/job_import_export.h"
#include "controller/jobs/job_run.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "controller/task_scheduler.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/job_config.h"
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/filter_heavy_config.h"
#include "support/recording_presenter.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/view/text_fit.h"
#include "util/alert_provider.h"
#include "util/cron_runner.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/components/view_resources.h"
#include "view/jobs/job_manager/history_fake.h"
#include "view/jobs/job_manager/job_history_dlg.h"
#include "view/jobs/jobs_tab/jobs_tab_bar.h"
#include "view/jobs/jobs_tab/jobs_tab_content.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"
#include "view/jobs/sync_job_dlg/scheduling_widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
// Builds a job in memory; nothing is stored until a test inserts it. The fixed times and paths are
// what the cell tests compare with, so changing them here changes expected texts further down. A
// test makes a child from such a job by setting isChildJob to "true" and clearing the child list.
Job makeJob(const QString& title, std::optional<QString> connection = QStringLiteral("nas"), qint64 type = 7)
{
    Job job;
    job.title = title;
    job.type = type;
    job.srcRemote = QStringLiteral("local");
    job.srcPath = QStringLiteral("/home/a");
    job.dstRemote = QStringLiteral("work");
    job.dstPath = QStringLiteral("docs");
    job.configJson = QStringLiteral("{}");
    // The child list is JSON text. "[]" says the job has no children, which differs from a NULL
    // column; both forms have tests below.
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = connection;
    job.created = QStringLiteral("2026-03-01 10:20:30");
    job.lastExecution = QStringLiteral("2026-03-02 11:22:33");
    return job;
}

// Stores six jobs: "Backup" with two children and "Backup (1)" under the connection nas,
// "Elsewhere" under other and "Nowhere" under none. A manager opened on nas therefore starts with
// two rows, while the database holds six.
class JobManagerTest : public ::testing::Test
{
protected:
    // The last two arguments of insertLinked carry the links by position, since no ids exist yet:
    // {0, 0} gives the parent index of both children, and {{0, 1}} gives the child indexes of the
    // one parent. The stored jobs come back with the parent first and then the children in order.
    void SetUp() override
    {
        Job parent = makeJob("Backup");
        Job c1 = makeJob("Backup");
        c1.dstRemote = QStringLiteral("s3");
        c1.isChildJob = QStringLiteral("true");
        c1.anotherAddTargetList = std::nullopt;
        Job c2 = c1;
        c2.dstRemote = QStringLiteral("nas2");
        const QList<Job> stored = runTask(Job::insertLinked({parent}, {c1, c2}, {0, 0}, {{0, 1}}));
        // The ids are read by position just below, so a short result has to stop here. A fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_EQ(stored.size(), 3);
        parentId = *stored[0].id.value;
        childIds = {*stored[1].id.value, *stored[2].id.value};
        runTask(Job::insert(makeJob("Backup (1)")));
        runTask(Job::insert(makeJob("Elsewhere", QStringLiteral("other"))));
        runTask(Job::insert(makeJob("Nowhere", std::nullopt)));
        // The window has to be shown, as isVisible on a manager or a dialog inside it is false
        // while the host is hidden.
        host.resize(1400, 800);
        host.show();
    }
    // Returns a manager that has finished its first read, so a test can use the rows at once. The
    // host is its parent and deletes it, and a test may open several side by side. Collaborators
    // replace the dialogs that the manager would otherwise open itself.
    JobManager* open(std::optional<QString> connection = QStringLiteral("nas"),
                     JobManager::Collaborators collaborators = {})
    {
        auto* manager = new JobManager(connection, &host, std::move(collaborators));
        manager->resize(1200, 520);
        // Qualified because JobManager has a static show that takes a parent and hides the one
        // inherited from QWidget.
        manager->QWidget::show();
        EXPECT_TRUE(waitUntil([&] { return !manager->loading(); }, 120000));
        return manager;
    }
    // Gives the rows in the order shown, with a star after a child's title. "Backup*" is thus a
    // child row of "Backup", although both carry the same title.
    static QStringList titles(JobManager* m)
    {
        QStringList t;
        for (const Job& job : m->model()->rows())
            t << job.title.valueOr("-") + (job.isChild() ? "*" : "");
        return t;
    }
    // Finds the first top-level row with this title and skips children, which share their parent's
    // title. It gives -1 when there is none; a caller that turns the result into an index without
    // a check relies on the job being listed.
    static int rowOf(JobManager* m, const QString& title)
    {
        for (size_t i = 0; i < m->model()->rows().size(); ++i)
            if (m->model()->rows()[i].title.value == title && !m->model()->rows()[i].isChild())
                return int(i);
        return -1;
    }
    // The texts of a dialog's labels, one after another.
    static QString labelsOf(QWidget* dialog)
    {
        // The bar keeps neighbouring labels apart, so a text that a test looks for has to stand
        // within one label.
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(u'|');
    }
    // Counts the stored jobs of all connections, children included: 6 after SetUp.
    static int storedJobs() { return int(runTask(Job::getAll()).size()); }
    // Waits for a dialog with this object name below the host and returns null when the wait runs
    // out, so callers assert on the result. Visibility is checked because a closed dialog may
    // still be a child of the host. For the same reason a test that opens the same dialog twice
    // waits for the first to vanish.
    CustomDialog* visibleDialog(const char* name)
    {
        CustomDialog* found = nullptr;
        waitUntil([&] {
            for (auto* d : host.findChildren<CustomDialog*>(name))
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }

    // Members are destroyed in reverse order: the host goes first and takes its managers with it,
    // while the database and the preferences they read are still there.
    TempPreferences prefs;
    TempDatabase db;
    QWidget host;
    qint64 parentId = 0;
    QList<qint64> childIds;
};
} // namespace

// Checks which jobs a connection lists and how a parent unfolds. Expanding puts the children right
// below their parent, so the row numbers of later jobs shift: "Backup (1)" moves from row 1 to row
// 3.
TEST_F(JobManagerTest, ListsTheConnectionsJobsWithChildrenOnDemand)
{
    JobManager* m = open();
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup (1)"}));
    // Held as a reference through the refresh below, so the test also counts on the manager
    // filling the same model again and not replacing it.
    const JobListModel& model = *m->model();
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::Expand), "\u25B8");
    EXPECT_EQ(model.cellText(model.rows()[1], JobListModel::Expand), ""); // "[]": no children
    EXPECT_TRUE(model.cellText(model.rows()[1], JobListModel::JobName).startsWith("Backup (1)"));
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::Source), "local:/home/a");
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::UpcomingSchedule), "Unscheduled");
    // The cell drops the seconds: the stored 11:22:33 shows as 11:22.
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::LastExecution), "2026-03-02 11:22");
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::Created), "2026-03-01 10:20");
    // The icon line names the children's destinations whether or not they are shown.
    EXPECT_TRUE(
        model.cellText(model.rows()[0], JobListModel::JobName).endsWith("\nlocal \u2192 work, s3, nas2"));

    m->toggleExpand(parentId);
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup*", "Backup*", "Backup (1)"}));
    EXPECT_EQ(model.cellText(model.rows()[1], JobListModel::Source),
              ""); // children show their own destination
    EXPECT_EQ(model.cellText(model.rows()[1], JobListModel::Destination), "s3:docs");
    saveHistoryShot(m, "job_manager_list.png");
    // With the parent expanded, row 1 is the first child and no longer "Backup (1)".
    m->tapRow(1);
    EXPECT_EQ(m->selectedId(), -1); // child rows cannot be selected
    m->tapRow(0);
    EXPECT_EQ(m->selectedId(), parentId);
    m->toggleExpand(parentId);
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup (1)"}));

    // A listed child that is no longer stored adds neither a row nor an icon.
    runTask(Job::deleteJob(childIds[1]));
    // The spy has to exist before the refresh, or a read that ends quickly would go uncounted and
    // the wait would run out.
    QSignalSpy read(m, &JobManager::jobsRead);
    m->refreshJobs();
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    // The parent was folded again before the refresh, so this toggle expands it. The child list
    // still names two ids, of which one is found.
    m->toggleExpand(parentId);
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup*", "Backup (1)"}));
    // The deleted child was the one to nas2, so "work, s3, nas2" becomes "work, s3".
    EXPECT_TRUE(model.cellText(model.rows()[0], JobListModel::JobName).endsWith("work, s3"));

    // No connection is a filter of its own: it lists the jobs stored without one, not the jobs of
    // all connections. A connection without jobs gives an empty list.
    EXPECT_EQ(titles(open(std::nullopt)), QStringList{"Nowhere"});
    EXPECT_TRUE(titles(open(QStringLiteral("empty"))).isEmpty());
}

// Adds an older and a newer job around the two fixture jobs, which share both their times. That
// makes ties part of the test, and it shows that sorting moves a parent together with its
// children.
TEST_F(JobManagerTest, TimeHeadersSortTheJobsAndKeepChildrenUnderTheirParent)
{
    Job old = makeJob("Old");
    old.created = QStringLiteral("2025-01-01 08:00:00");
    // Stands for a job that has not run. As an empty text it sorts before any time.
    old.lastExecution = QString();
    runTask(Job::insert(old));
    Job recent = makeJob("New");
    recent.created = QStringLiteral("2027-01-01 08:00:00");
    recent.lastExecution = QStringLiteral("2026-03-01 09:00:00");
    runTask(Job::insert(recent));
    JobManager* m = open();
    m->toggleExpand(parentId);
    QHeaderView* header = m->table()->horizontalHeader();
    // Clicks 20 pixels into the column's header. The position is taken from the header's viewport,
    // so it holds whatever the widths of the columns before it.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 20, header->height() / 2));
    };
    // The first click on a column sorts upwards: 2025, then the two jobs of March 2026, then 2027.
    clickHeader(JobListModel::Created);
    EXPECT_EQ(titles(m), (QStringList{"Old", "Backup", "Backup*", "Backup*", "Backup (1)", "New"}));
    // The second click turns the order round. The two jobs with equal times keep "Backup" before
    // "Backup (1)" in both directions, so ties stay in list order and are not reversed.
    clickHeader(JobListModel::Created);
    EXPECT_EQ(titles(m), (QStringList{"New", "Backup", "Backup*", "Backup*", "Backup (1)", "Old"}));
    // Reading the list again must keep the chosen column and direction; otherwise the order would
    // jump whenever a job is stored or has run.
    QSignalSpy read(m, &JobManager::jobsRead);
    m->refreshJobs();
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    EXPECT_EQ(titles(m), (QStringList{"New", "Backup", "Backup*", "Backup*", "Backup (1)", "Old"}));
    // A new column starts upwards again, although the last sort was downwards. The order is empty
    // for "Old", 1 March 09:00 for "New" and 2 March 11:22 for the two backups.
    clickHeader(JobListModel::LastExecution); // a job that never ran comes first
    EXPECT_EQ(titles(m), (QStringList{"Old", "New", "Backup", "Backup*", "Backup*", "Backup (1)"}));
    clickHeader(JobListModel::JobName); // no value to sort by
    EXPECT_EQ(titles(m), (QStringList{"Old", "New", "Backup", "Backup*", "Backup*", "Backup (1)"}));
}

// A copy has to be a full tree of new rows. Had it kept the old child ids, deleting the copy would
// take the original's children with it, so ids, back links and times are compared one by one.
TEST_F(JobManagerTest, DuplicateCopiesParentAndChildrenAndReschedules)
{
    JobManager* m = open();
    QSignalSpy rescheduled(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered);
    m->tapRow(rowOf(m, "Backup"));
    // Counts reads from here on, so the first read done by open is not mistaken for the one that
    // follows the duplication.
    QSignalSpy read(m, &JobManager::jobsRead);
    m->duplicateJob();
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    // The choice is dropped after the new read, so a second press does not act on the job chosen
    // before.
    EXPECT_EQ(m->selectedId(), -1);
    // "Backup (1)" is listed, so the copy is "Backup (2)".
    const int row = rowOf(m, "Backup (2)");
    ASSERT_GE(row, 0);
    // A copy of the row, so the checks below do not depend on the model's rows staying in place
    // while tasks run.
    const Job copy = m->model()->rows()[size_t(row)];
    const QList<qint64> newChildren = JobListModel::childIds(copy);
    ASSERT_EQ(newChildren.size(), 2);
    EXPECT_NE(newChildren, childIds);
    const QString created = copy.created.valueOr({});
    // Children are compared by position: the first new child has to match the s3 original and the
    // second the nas2 one, so the order of the list is kept as well.
    for (int i = 0; i < 2; ++i) {
        const Job child = runTask(Job::get(newChildren[i]));
        const Job original = runTask(Job::get(childIds[i]));
        EXPECT_EQ(child.parentId.value, QString::number(*copy.id.value));
        EXPECT_EQ(child.dstRemote.value, original.dstRemote.value);
        EXPECT_EQ(child.title.value, "Backup (2)");
        // The original child has a last execution, but its copy has not run yet and so starts with
        // an empty one.
        EXPECT_EQ(child.lastExecution.value, "");
        EXPECT_EQ(child.created.value, created);
    }
    EXPECT_NE(created, "2026-03-01 10:20:30");
    // The scheduler registers its tasks anew, as a copy brings its schedule with it. The signal
    // may come more than once, hence at least one.
    EXPECT_TRUE(waitUntil([&] { return rescheduled.count() >= 1; }));
}

// Covers both forms of "no children": "[]" in "Backup (1)" and NULL in "Old". The name cell holds
// the title, a line break and the icon line, so a title that is found but not followed by a break
// would fail here.
TEST_F(JobManagerTest, ChildlessJobsKeepTheirNamesWhenDuplicatedOrReadFromAnOlderFile)
{
    // An older file left the child list of a job without extra destinations NULL.
    Job old = makeJob("Old");
    old.anotherAddTargetList = std::nullopt;
    runTask(Job::insert(old));
    JobManager* m = open();
    const auto nameCell = [&](const QString& title) {
        const int row = rowOf(m, title);
        // A missing row gives an empty text, which fails the comparison in place of indexing with
        // -1.
        return row < 0 ? QString()
                       : m->model()->cellText(m->model()->rows()[size_t(row)], JobListModel::JobName);
    };
    EXPECT_TRUE(nameCell("Old").startsWith("Old\n"));
    // A title that ends in a number counts on from it, and one without a number gets "(1)".
    for (const auto& [original, copyTitle] :
         {std::pair{"Backup (1)", "Backup (2)"}, std::pair{"Old", "Old (1)"}}) {
        SCOPED_TRACE(original);
        m->tapRow(rowOf(m, original));
        // Made anew in each round, so its count starts at zero for each duplication.
        QSignalSpy read(m, &JobManager::jobsRead);
        m->duplicateJob();
        ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
        const int row = rowOf(m, copyTitle);
        ASSERT_GE(row, 0);
        EXPECT_TRUE(nameCell(copyTitle).startsWith(QString::fromLatin1(copyTitle) + "\n"));
        EXPECT_EQ(m->model()->cellText(m->model()->rows()[size_t(row)], JobListModel::Source),
                  "local:/home/a");
        // Read from the database and not from the model: the copy stores "[]" even when its
        // original had NULL.
        EXPECT_EQ(runTask(Job::get(*m->model()->rows()[size_t(row)].id.value)).anotherAddTargetList.value,
                  "[]");
    }
}

// Two stored schedules that cannot be met and one that can. The row has to say so in words, since
// an empty cell would look like a job without a schedule.
TEST_F(JobManagerTest, AStoredScheduleThatCannotRunSaysSoInUpcomingSchedule)
{
    // Minutes end at 59, so 99 is out of range; weekdays 6-9 run past the end of the week. Minute
    // 30 and hour 2 give a nightly run at 02:30.
    for (const auto& [title, config] :
         {std::pair{"minute 99", R"({"enableScheduling":true,"minutes":"99"})"},
          std::pair{"weekday 6-9", R"({"enableScheduling":true,"minutes":"0","daysOfWeek":"6-9"})"},
          std::pair{"nightly", R"({"enableScheduling":true,"minutes":"30","hours":"2"})"}}) {
        Job job = makeJob(title);
        job.configJson = QString::fromLatin1(config);
        runTask(Job::insert(job));
    }
    JobManager* m = open();
    const auto upcoming = [&](const QString& title) {
        return m->model()->cellText(m->model()->rows()[size_t(rowOf(m, title))],
                                    JobListModel::UpcomingSchedule);
    };
    EXPECT_EQ(upcoming("minute 99"), "Schedule cannot be read");
    EXPECT_EQ(upcoming("weekday 6-9"), "Schedule cannot be read");
    // Compares the end of the text, because the date before it depends on the day the test runs.
    EXPECT_TRUE(upcoming("nightly").endsWith("02:30"));
}

// Deleting a parent has to take its children and the runs of both along, or rows would remain that
// no list shows. Nothing is removed before the question is answered.
TEST_F(JobManagerTest, DeleteAsksThenRemovesParentChildrenAndTheirRuns)
{
    // One child gets a run and the other none, so a child with an empty history is deleted too.
    for (const qint64 id : {parentId, childIds[0]}) {
        History run;
        run.jobId = id;
        run.startTime = QStringLiteral("2026-03-01T10:00:00.000");
        run.status = QStringLiteral("completed");
        run.executionType = qint64(0);
        runTask(History::insert(run));
    }
    JobManager* m = open();
    m->tapRow(rowOf(m, "Backup"));
    m->deleteJob();
    CustomDialog* confirm = visibleDialog("confirmDeleteJobDialog");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QLabel*>("deleteJobMessage")->text(),
              "Are you sure you want to delete Backup?");
    // Both spies are set up before the click that starts the deletion; the question itself reads
    // nothing again.
    QSignalSpy rescheduled(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered);
    QSignalSpy read(m, &JobManager::jobsRead);
    confirm->findChild<CustomFilledButton*>("confirmDeleteButton")->click();
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    // "Backup (1)" stays, although its title begins like that of the deleted job: the deletion
    // goes by id.
    EXPECT_EQ(titles(m), QStringList{"Backup (1)"});
    for (const qint64 id : {parentId, childIds[0], childIds[1]}) {
        EXPECT_TRUE(runTask(Job::get(id)).isEmpty());
        EXPECT_TRUE(runTask(History::getHistoryOfJob(id)).isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return rescheduled.count() >= 1; }));
}

// A two-way job needs a resync on its first run and after a failed one, so the Run action asks
// first. What decides is the job's history: no run at all, or a latest run that ended in "error".
TEST_F(JobManagerTest, TwoWayGuardAsksOnTheFirstRunAndAfterAFailure)
{
    // Type 8 is the two-way kind here, while the default 7 runs one way and gets no such question.
    const qint64 twoWay = runTask(Job::insert(makeJob("Mirror", QStringLiteral("nas"), 8)));
    JobManager* m = open();
    m->tapRow(rowOf(m, "Mirror"));
    // Starts a run, reads the question and cancels it. No run begins, so the history stays as the
    // test left it and the second question depends only on the row stored in between. Without a
    // dialog it returns an empty text, which fails the caller's comparison.
    const auto ask = [&] {
        m->runJob();
        CustomDialog* guard = visibleDialog("resyncDialog");
        EXPECT_TRUE(guard);
        if (!guard)
            return QString();
        const QString text = guard->findChild<QLabel*>("resyncMessage")->text();
        EXPECT_TRUE(guard->findChild<QLabel*>("resyncLink"));
        EXPECT_TRUE(guard->findChild<CustomFilledButton*>("runWithResyncButton"));
        guard->findChild<CustomFilledButton*>("cancelButton")->click();
        // The next round looks for a visible dialog of the same name and would otherwise find this
        // one while it closes.
        waitUntil([&] { return !guard->isVisible(); }, 2000);
        return text;
    };
    EXPECT_TRUE(ask().startsWith("This is the first run of the bisync job."));
    History failed;
    failed.jobId = twoWay;
    failed.startTime = QStringLiteral("2026-03-01T10:00:00.000");
    failed.status = QStringLiteral("error");
    failed.executionType = qint64(0);
    runTask(History::insert(failed));
    EXPECT_TRUE(ask().startsWith("The bisync job failed on the last run."));
}

// Asking for the history of a child opens the dialog for the whole family: the parent's tab comes
// first, then the children in list order, with the child's own tab selected.
TEST_F(JobManagerTest, HistoryOfAChildOpensOnItsTabWithTheParentFirst)
{
    JobManager* m = open();
    m->toggleExpand(parentId);
    // The argument is a row, not an id. Expanded, the rows are 0 "Backup", 1 to s3, 2 to nas2 and
    // 3 "Backup (1)".
    m->showHistory(2); // the second child: "nas2"
    ASSERT_TRUE(waitUntil([&] { return host.findChild<JobHistoryDlg*>() != nullptr; }));
    JobHistoryDlg* dlg = host.findChild<JobHistoryDlg*>();
    ASSERT_EQ(dlg->tabs().size(), 3);
    EXPECT_EQ(dlg->tabs()[0]->job().id, parentId);
    EXPECT_EQ(dlg->selectedTab(), 2);
    EXPECT_EQ(dlg->tabs()[2]->job().label(), "nas2:docs");
}

// The history of a run that failed tells why; a run of no whole second shows no speed rather
// than its size as one, and the others the speed of their bytes over their time.
TEST_F(JobManagerTest, HistoryTellsWhyARunFailedAndShowsSpeedsOnlyForRunsThatTookTime)
{
    const qint64 jobId = runTask(Job::insert(makeJob("Photos")));
    // One stored run and, in the last two fields, what its row has to show for speed and for the
    // status tooltip. An empty shownReason means no tooltip.
    struct Stored
    {
        const char* start;
        const char* status;
        qint64 seconds, bytes;
        std::optional<QString> reason;
        const char* speed;
        QString shownReason;
    };
    // 4194304 bytes in 4 seconds are 1 MB/s, and no bytes in 2 seconds are 0 B/s. With zero
    // seconds there is nothing to divide by: a run that moved bytes shows "-" and one that moved
    // none shows "0".
    const QList<Stored> runs{
        {"2026-03-01T10:00:00.000", "completed", 0, 549888, std::nullopt, "-", {}},
        {"2026-03-02T10:00:00.000", "completed", 4, 4 * 1048576, std::nullopt, "1 MB/s", {}},
        {"2026-03-03T10:00:00.000", "error", 2, 0, QStringLiteral("directory not found"), "0 B/s",
         QStringLiteral("directory not found")},
        // As an earlier release stored a coloured two-way refusal: shown without its colour codes.
        {"2026-03-04T10:00:00.000", "error", 0, 0,
         QStringLiteral("\x1b[31mBisync critical error: cannot find prior Path1 or Path2 listings\x1b[0m"),
         "0", QStringLiteral("Bisync critical error: cannot find prior Path1 or Path2 listings")},
    };
    for (const Stored& stored : runs) {
        History run;
        run.jobId = jobId;
        run.startTime = QString::fromLatin1(stored.start);
        run.status = QString::fromLatin1(stored.status);
        run.elapsedTime = stored.seconds;
        run.numBytes = stored.bytes;
        run.numFiles = qint64(1);
        run.executionType = qint64(0);
        run.failureDetails = stored.reason;
        runTask(History::insert(run));
    }
    JobManager* m = open();
    m->showHistory(rowOf(m, "Photos"));
    ASSERT_TRUE(waitUntil([&] { return host.findChild<JobHistoryDlg*>() != nullptr; }));
    // value gives null for an empty list of tabs, so the assertion below catches it where an index
    // would crash.
    JobHistoryTabContent* tab = host.findChild<JobHistoryDlg*>()->tabs().value(0);
    ASSERT_TRUE(tab);
    const JobHistoryTableModel* model = tab->model();
    // The runs are read after the dialog appears, so its table may still be empty at first.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == int(runs.size()); }));
    // Row and entry share an index because the runs are listed above from the oldest start to the
    // newest and the table shows them in that order.
    for (int row = 0; row < int(runs.size()); ++row) {
        SCOPED_TRACE(row);
        const Stored& stored = runs[row];
        EXPECT_EQ(model->data(model->index(row, JobHistoryTableModel::Speed), Qt::DisplayRole).toString(),
                  stored.speed);
        const QString tip =
            model->data(model->index(row, JobHistoryTableModel::Status), Qt::ToolTipRole).toString();
        EXPECT_EQ(tip, stored.shownReason);
    }
}

namespace {
// Answers the browse dialog with prepared items (null when none is left) and notes what it was
// asked.
struct FakeBrowse
{
    // Used from the front, one for each dialog that would have opened. A test sets this right
    // before it triggers an action.
    QList<FileItemPtr> answers;
    QList<BrowseRemoteFolderDialog::Config> asked;
    // The function holds a pointer to this object, so the object has to outlive any use of the
    // picker by the manager.
    JobManager::Collaborators collaborators()
    {
        JobManager::Collaborators c;
        c.browse = [this](QWidget*, BrowseRemoteFolderDialog::Config config) -> QCoro::Task<FileItemPtr> {
            asked << config;
            // A null item is what a cancelled picker answers, so an unexpected second question
            // ends the action and does not hang the test.
            co_return answers.isEmpty() ? FileItemPtr() : answers.takeFirst();
        };
        return c;
    }
};

// An item below the local root "/", as the browse dialog answers it.
FileItemPtr localItem(const QString& path, bool isDir)
{
    // Splits an absolute path: "/tmp/x/out" becomes the remote "/", the path "tmp/x/out" and the
    // name "out". A path without a leading slash would lose its first letter.
    auto item = std::make_shared<FileItem>();
    item->Remote = QStringLiteral("/");
    item->Path = path.mid(1);
    item->Name = path.section(u'/', -1);
    item->IsDir = isDir;
    return item;
}

// Points the system temporary folder elsewhere while it lives, so that the files the export and
// the import leave there go with the test.
class TempFolderOverride
{
public:
    // Qt takes the temporary folder from TMPDIR on Unix. The variable belongs to the whole
    // process, so the old value is kept and put back even when an assertion leaves the test early.
    explicit TempFolderOverride(const QString& folder) : m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", folder.toUtf8());
    }
    ~TempFolderOverride()
    {
        // An unset variable and an empty one read the same here, and both end up unset.
        if (m_previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previous);
    }

private:
    QByteArray m_previous;
};

// Finds a menu entry by its object name, which stays the same in each language. It gives null for
// an unknown name, and callers trigger the result directly.
QAction* menuEntry(JobManager* m, const char* name)
{
    return m->settingsButton()->menu()->findChild<QAction*>(QString::fromLatin1(name));
}
} // namespace

// Goes round once: export to a folder, then import the same file into the same database. The links
// between parent and children are what is hard to carry over, as the ids in the file are already
// taken by the originals.
TEST_F(JobManagerTest, ExportWritesEveryConnectionsJobsAndImportAddsThemAgainLinked)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // The fixture's database folder serves as temporary folder, so it can be searched for leftover
    // copies and is removed with the fixture.
    const TempFolderOverride temp(db.folder());
    ASSERT_TRUE(QDir().mkpath(session.path("out")));
    FakeBrowse browse;
    JobManager* m = open(QStringLiteral("nas"), browse.collaborators());
    const QList<QAction*> entries = m->settingsButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Export");
    EXPECT_EQ(entries[1]->text(), "Import");

    // The export asks for a folder, hence an item marked as a directory; the import further down
    // gets a file.
    browse.answers = {localItem(session.path("out"), true)};
    menuEntry(m, "exportJobsAction")->trigger();
    QString exported;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList files =
                QDir(session.path("out")).entryList({"rclone_jobs_*.json"}, QDir::Files);
            // The name has a part that changes from export to export, so it is found by its
            // pattern and kept for the import.
            exported = files.isEmpty() ? QString() : files.first();
            // The file may appear before its bytes do, so the wait goes on until it has content.
            return !exported.isEmpty() && !session.readFile("out/" + exported).isEmpty();
        },
        15000));
    ASSERT_EQ(browse.asked.size(), 1);
    EXPECT_EQ(browse.asked[0].title, "Select export location");
    EXPECT_FALSE(browse.asked[0].selectFile);
    EXPECT_FALSE(browse.asked[0].closesOnOutsideClick);
    // The copy in the temporary folder goes once the engine has copied it.
    const auto tempCopies = [&] { return QDir(db.folder()).entryList({"rclone_jobs_*.json"}, QDir::Files); };
    EXPECT_TRUE(waitUntil([&] { return tempCopies().isEmpty(); }, 15000))
        << tempCopies().join(' ').toStdString();
    // The file is one flat JSON array. Children are rows of their own, which is why "Backup"
    // stands in it three times.
    const QJsonArray rows = QJsonDocument::fromJson(session.readFile("out/" + exported)).array();
    QStringList titlesInFile;
    for (const QJsonValue& row : rows)
        titlesInFile << row["title"].toString();
    // Not only the listed jobs: those of other connections and of none go too.
    EXPECT_EQ(titlesInFile,
              (QStringList{"Backup", "Backup", "Backup", "Backup (1)", "Elsewhere", "Nowhere"}));

    QSignalSpy rescheduled(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered);
    // The signal carries the number of jobs that were stored, children included, and 0 when
    // nothing was imported.
    QSignalSpy finished(m, &JobManager::importFinished);
    browse.answers = {localItem(session.path("out/" + exported), false)};
    menuEntry(m, "importJobsAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 15000));
    EXPECT_EQ(finished[0][0].toInt(), 6);
    EXPECT_TRUE(tempCopies().isEmpty()) << tempCopies().join(' ').toStdString();
    EXPECT_EQ(browse.asked[1].title, "Select file to import");
    EXPECT_TRUE(browse.asked[1].selectFile);
    EXPECT_FALSE(browse.asked[1].closesOnOutsideClick);
    // Six jobs came in, but the nas list grows by two rows only: the new "Backup", whose children
    // are folded, and the new "Backup (1)". The other two went to their own connections.
    ASSERT_TRUE(waitUntil([&] { return !m->loading() && m->model()->rows().size() == 4; }));
    // Imported jobs keep their titles and stay last in the list; unlike a duplicate they get no
    // new number.
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup (1)", "Backup", "Backup (1)"}));
    EXPECT_TRUE(waitUntil([&] { return rescheduled.count() >= 1; }));
    // The imported job without children shows its name and stores an empty child list.
    for (const Job& row : m->model()->rows())
        EXPECT_TRUE(m->model()->cellText(row, JobListModel::JobName).startsWith(*row.title.value + "\n"));
    EXPECT_EQ(runTask(Job::get(*m->model()->rows()[3].id.value)).anotherAddTargetList.value, "[]");

    // The imported parent lists its own new children, and they point back at it.
    const Job copy = m->model()->rows()[2];
    // Makes sure that row 2 is the imported parent and not the original, or the link checks below
    // would prove nothing.
    ASSERT_NE(copy.id.value, parentId);
    const QList<qint64> newChildren = JobListModel::childIds(copy);
    ASSERT_EQ(newChildren.size(), 2);
    for (const qint64 id : newChildren) {
        EXPECT_FALSE(childIds.contains(id));
        EXPECT_EQ(runTask(Job::get(id)).parentId.value, QString::number(*copy.id.value));
    }
    // Six stored by the fixture and six imported.
    EXPECT_EQ(storedJobs(), 12);
}

// Runs one import for each way a file can be bad, from a missing file to an option out of range.
// Common to them all is that the dialog names the reason, the count is 0 and the database is as
// before.
TEST_F(JobManagerTest, ABadImportFileSaysWhyAndStoresNothing)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    const TempFolderOverride temp(db.folder());
    QJsonObject good = makeJob("Good").toJson().toJsonObject();
    // The id belongs to a stored row, and the cases use this record as a job yet to be added.
    good.remove("id");
    // Written without spaces, because the cases below replace pieces such as "dstRemote":"work" in
    // the text and would find nothing in an indented form.
    const QByteArray goodText = QJsonDocument(good).toJson(QJsonDocument::Compact);
    // The good job with options the sync-job dialog refuses, and the dialog's words for them.
    const auto withOptions = [&](const char* record) {
        // Works on a copy, so the good record stays as it is for the next case. The options go in
        // as a JSON text within the JSON, just as configJson is stored.
        QJsonObject job = good;
        job["configJson"] = QString::fromUtf8(record);
        return "[" + QJsonDocument(job).toJson(QJsonDocument::Compact) + "]";
    };
    // The expected messages are built from the same translated texts that the program uses, so
    // they follow a change of wording.
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString refused = QStringLiteral("Failed to import jobs: job 1: \"Good\": ");
    // The message is the refusal, a line break, the title of the field and its range, for example
    // "... 1 ~ 64" for the number of transfers.
    const auto outOfRange = [&](const QString& title, const char* range) {
        return refused + l10n.valueOutOfRange() + "\n" + title + " " + range;
    };
    // The cases go from the outside inwards: reading the file, parsing it, its outer shape, the
    // fields of a job and finally its options. Among the options, 500 transfers lie above 64, 0
    // checkers below 1 and a depth of -1 below 0, while a size of "abc" is no number and gets the
    // range message too.
    const struct
    {
        const char* name;
        QByteArray content; // empty: no such file
        // A part of the message is enough: where the parser or the field check adds details, the
        // start is compared.
        QString says;
    } cases[] = {
        {"missing.json", {}, "Failed to read file"},
        {"broken.json", "[{\"title\": ", "Failed to import jobs: not JSON"},
        {"foreign.json", "{\"remotes\": []}", "Failed to import jobs: not a list of jobs"},
        {"photos.json", "[{\"name\": \"a.jpg\", \"size\": 3}]", "Failed to import jobs: job 1: \"type\""},
        // A good first job is not kept when a later one is bad.
        {"half.json", "[" + goodText + ", {\"title\": 5, \"type\": 7}]", "Failed to import jobs: job 2:"},
        {"nul.json", "[" + QByteArray(goodText).replace("\"Good\"", "\"Go\\u0000od\"") + "]",
         "Failed to import jobs: job 1: \"title\" holds a control character"},
        {"nowhere.json",
         "[" + QByteArray(goodText).replace("\"dstRemote\":\"work\"", "\"dstRemote\":null") + "]",
         "Failed to import jobs: job 1: \"dstRemote\" is missing"},
        {"week.json", withOptions(R"({"maxAge":"1 week","maxAgeEnabled":true})"),
         refused + l10n.invalidMaxAge("1 week")},
        {"size.json", withOptions(R"({"maxSize":"abc","maxSizeEnabled":true})"),
         outOfRange(l10n.dontSyncFilesOver() + " MB", "0 ~ 1073741824")},
        {"depth.json", withOptions(R"({"maxDepth":"-1","maxDepthEnabled":true})"),
         outOfRange(l10n.dontSyncFolderOverThisDepth(), "0 ~ 65536")},
        {"transfers.json", withOptions(R"({"transfers":500})"),
         outOfRange(l10n.advancedSettings1Title(), "1 ~ 64")},
        {"checkers.json", withOptions(R"({"numEqualityCheckers":0})"),
         outOfRange(l10n.advancedSettings3Title(), "1 ~ 256")},
    };
    FakeBrowse browse;
    JobManager* m = open(QStringLiteral("nas"), browse.collaborators());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without content writes nothing, so its path leads to no file.
        if (!c.content.isEmpty())
            session.writeFile(QString::fromLatin1(c.name), c.content);
        browse.answers = {localItem(session.path(QString::fromLatin1(c.name)), false)};
        // New spies for each case, so that one import and no new read are counted from zero.
        QSignalSpy finished(m, &JobManager::importFinished);
        QSignalSpy read(m, &JobManager::jobsRead);
        menuEntry(m, "importJobsAction")->trigger();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 15000));
        EXPECT_EQ(finished[0][0].toInt(), 0);
        CustomDialog* error = visibleDialog("importErrorDialog");
        ASSERT_TRUE(error);
        EXPECT_TRUE(labelsOf(error).contains(c.says)) << labelsOf(error).toStdString();
        error->reject();
        // All cases use the same dialog name. If the next search met this one while it closes, it
        // would compare the old message.
        waitUntil([&] { return !error->isVisible(); }, 2000);
        // A failed import stores nothing, so there is no reason to read the list again.
        EXPECT_EQ(read.count(), 0);
        // Six even after half.json, whose first job is good: the file is checked as a whole before
        // a job is stored.
        EXPECT_EQ(storedJobs(), 6);
        // The file's copy in the temporary folder goes whatever the outcome.
        EXPECT_TRUE(QDir(db.folder()).entryList({"rclone_jobs_*.json"}, QDir::Files).isEmpty());
    }
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup (1)"}));
}

// The size in the folder listing is enough to refuse a file, so neither the engine nor the disk
// has to handle it. The test proves this by the copy request that does not arrive.
TEST_F(JobManagerTest, AHugeImportFileIsRefusedBeforeAnyOfItIsCopied)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    const TempFolderOverride temp(db.folder());
    {
        // The inner block closes the file before the import starts.
        QFile huge(session.path("huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte above the limit, the smallest size that has to be refused.
        ASSERT_TRUE(huge.resize(kMaxImportFileBytes + 1)); // sparse: nothing written
    }
    FakeBrowse browse;
    JobManager* m = open(QStringLiteral("nas"), browse.collaborators());
    FileItemPtr item = localItem(session.path("huge.json"), false);
    // The manager learns the size from the chosen item, so the fake has to fill it in just as a
    // real listing would.
    item->Size = kMaxImportFileBytes + 1; // as the listing reports it
    browse.answers = {item};
    QSignalSpy finished(m, &JobManager::importFinished);
    menuEntry(m, "importJobsAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished[0][0].toInt(), 0);
    CustomDialog* error = visibleDialog("importErrorDialog");
    ASSERT_TRUE(error);
    // The limit appears in the message in whole megabytes, worked out from the same constant that
    // the check uses.
    EXPECT_TRUE(labelsOf(error).contains(
        QStringLiteral("The file is too large to import: an import reads at most %1 MB.")
            .arg(kMaxImportFileBytes / (1024 * 1024))))
        << labelsOf(error).toStdString();
    EXPECT_TRUE(session.received().requestsTo("/operations/copyfile").isEmpty());
    EXPECT_TRUE(QDir(db.folder()).entryList({"rclone_jobs_*.json"}, QDir::Files).isEmpty());
    EXPECT_EQ(storedJobs(), 6);
}

// Checks that the size limit for imports leaves room for what an export can write: a large export
// with long filter lists has to come back without a loss.
TEST_F(JobManagerTest, TenThousandFilterHeavyJobsExportedComeBackWholeThroughImport)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    const TempFolderOverride temp(db.folder());
    ASSERT_TRUE(QDir().mkpath(session.path("out")));
    QList<Job> many;
    for (int n = 1; n <= 10000; ++n) {
        // Stored under other, so the open nas list keeps its two rows and the time goes into the
        // export and the import.
        Job job = makeJob(QStringLiteral("Nightly %1").arg(n), QStringLiteral("other"));
        job.configJson = filterHeavyConfigJson(n);
        many << job;
    }
    // One empty child list for each job. The fourth argument runs parallel to the parents, so it
    // needs their length even when there are no links.
    runTask(Job::insertLinked(many, {}, {}, QList<QList<int>>(many.size())));
    FakeBrowse browse;
    JobManager* m = open(QStringLiteral("nas"), browse.collaborators());

    browse.answers = {localItem(session.path("out"), true)};
    menuEntry(m, "exportJobsAction")->trigger();
    const auto tempCopies = [&] { return QDir(db.folder()).entryList({"rclone_jobs_*.json"}, QDir::Files); };
    QString exported;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList files =
                QDir(session.path("out")).entryList({"rclone_jobs_*.json"}, QDir::Files);
            exported = files.isEmpty() ? QString() : files.first();
            // The file's name alone does not prove that the copy is complete. The temporary file
            // is removed after the engine has copied it, so its absence marks the end.
            return !exported.isEmpty() && tempCopies().isEmpty();
        },
        240000)); // ten thousand jobs take a while when every core is busy
    const qint64 size = QFileInfo(session.path("out/" + exported)).size();
    // Makes sure the file is really large; with shorter filters the test would pass without trying
    // the limit.
    EXPECT_GT(size, 16 * 1024 * 1024);

    QSignalSpy finished(m, &JobManager::importFinished);
    FileItemPtr file = localItem(session.path("out/" + exported), false);
    file->Size = size; // as the listing reports it
    browse.answers = {file};
    menuEntry(m, "importJobsAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 240000));
    // Comes before the count, so that a refused import prints its reason and not merely a wrong
    // number.
    for (auto* d : host.findChildren<CustomDialog*>("importErrorDialog"))
        EXPECT_FALSE(d->isVisible()) << labelsOf(d).toStdString();
    // The export takes the jobs of all connections: 10000 new ones and the 6 of the fixture.
    // Importing them doubles the database to 20012.
    EXPECT_EQ(finished[0][0].toInt(), 10006);
    EXPECT_EQ(storedJobs(), 2 * 10006);
}

// An import of many jobs must not block the event loop or swap the list for a loading page. The
// test acts as a user who keeps pressing a key during the import and notes whether the list ever
// fails to react.
TEST_F(JobManagerTest, TheListStaysOnScreenAndAnswersWhileManyJobsAreImported)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    const TempFolderOverride temp(db.folder());
    QList<Job> many;
    for (int n = 1; n <= 3000; ++n)
        many << makeJob(QStringLiteral("Nightly %1").arg(n));
    // Writes the jobs straight to a file without storing them, so they are new to the database
    // when they are imported. An empty path means that the file could not be written.
    const QString file = runTask(exportJobsToTempFile(many, session.path())).path;
    ASSERT_FALSE(file.isEmpty());
    FakeBrowse browse;
    JobManager* m = open(QStringLiteral("nas"), browse.collaborators());
    ASSERT_EQ(m->model()->rows().size(), 2u);
    // The list is one page of this stack. Had another page been shown even for a moment, the
    // signal below would count it.
    auto* pages = m->findChild<QStackedWidget*>();
    ASSERT_TRUE(pages);
    QSignalSpy pageShown(pages, &QStackedWidget::currentChanged);
    QSignalSpy finished(m, &JobManager::importFinished);
    QSignalSpy listed(m, &JobManager::jobsRead);

    browse.answers = {localItem(file, false)};
    menuEntry(m, "importJobsAction")->trigger();
    // Every turn of the event loop until the new rows are listed: the list is there, and the
    // keyboard moves in it.
    bool hidden = false;
    bool answered = true;
    // The condition is also the probe: it runs again and again while the import is under way, so
    // each call presses a key. Both flags keep the first failure, and a later good turn does not
    // wipe it out.
    ASSERT_TRUE(waitUntil(
        [&] {
            hidden = hidden || !m->table()->isVisible() || m->loading();
            const int rows = int(m->model()->rows().size());
            m->table()->setFocus();
            // Back to row 0 each time, so that one press of Down has to end on row 1. Without this
            // the selection would wander down and the expected row would change.
            m->table()->setCurrentIndex(m->model()->index(0, JobListModel::JobName));
            QTest::keyClick(m->table(), Qt::Key_Down);
            answered = answered && rows > 1 && m->table()->currentIndex().row() == 1;
            // Two rows were there before and 3000 are added. The count of rows is needed besides
            // the signals, as the import may finish before the new list is in the model.
            return finished.count() == 1 && listed.count() >= 1 && rows == 3002;
        },
        120000));
    EXPECT_EQ(finished[0][0].toInt(), 3000);
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(answered);
    EXPECT_EQ(pageShown.count(), 0);
    // The fixture's six jobs and the imported ones; the file was made without storing its jobs.
    EXPECT_EQ(storedJobs(), 6 + 3000);
}

// Uses the real dialog and not the fake, to check how it is set up. A click outside would lose the
// folder the user has browsed to, so it has to keep the dialog open.
TEST_F(JobManagerTest, ImportAsksWithTheBrowseDialogThatAClickOutsideKeepsOpen)
{
    JobManager* m = open();
    menuEntry(m, "importJobsAction")->trigger();
    CustomDialog* browse = visibleDialog("browseRemoteFolderDialog");
    ASSERT_TRUE(browse);
    EXPECT_FALSE(browse->barrierDismissible());
    EXPECT_TRUE(labelsOf(browse).contains("Select file to import"));
    QSignalSpy finished(m, &JobManager::importFinished);
    // A cancelled picker ends the import as well: the signal comes with 0, so whoever waits for it
    // is not left waiting.
    browse->reject();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(storedJobs(), 6);
}

// Both pickers have to answer to Escape, and the action behind each has to come to an end. The
// export has written its temporary file before it asks for a folder, so a cancelled export has
// something to clear away.
TEST_F(JobManagerTest, EscapeInTheExportAndImportPickersCancelsThem)
{
    const TempFolderOverride temp(db.folder());
    JobManager* m = open();
    QSignalSpy imported(m, &JobManager::importFinished);
    for (const char* entry : {"exportJobsAction", "importJobsAction"}) {
        SCOPED_TRACE(entry);
        menuEntry(m, entry)->trigger();
        // The dialog may be deleted once it is closed, and the guarded pointer then turns null in
        // place of dangling.
        QPointer<CustomDialog> browse = visibleDialog("browseRemoteFolderDialog");
        ASSERT_TRUE(browse);
        // Key presses go to the active window, so the focus widget means nothing before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(browse));
        QWidget* focus = QApplication::focusWidget();
        // Sends the key to where the user's focus is, so that a field which swallows Escape would
        // be noticed. If the focus lies outside the dialog, the dialog itself gets the key.
        QTest::keyClick(focus && focus->window() == browse ? focus : browse.data(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !browse || !browse->isVisible(); }, 3000));
    }
    // Nothing was imported, and the export's file in the temporary folder went with its picker.
    ASSERT_TRUE(waitUntil([&] { return imported.count() == 1; }));
    // One signal from two rounds: the export does not send this one, and the import sends 0.
    EXPECT_EQ(imported[0][0].toInt(), 0);
    EXPECT_TRUE(waitUntil(
        [&] { return QDir(db.folder()).entryList({"rclone_jobs_*.json"}, QDir::Files).isEmpty(); }));
    EXPECT_EQ(storedJobs(), 6);
}

// The file is written first and the folder is asked for afterwards, so a user does not choose a
// place for an export that has already failed.
TEST_F(JobManagerTest, AnExportThatCannotBeWrittenIsReportedBeforeAnyFolderIsAsked)
{
    const TempFolderOverride unwritable(QStringLiteral("/proc")); // no new file there, even for root
    FakeBrowse browse;
    JobManager* m = open(QStringLiteral("nas"), browse.collaborators());
    menuEntry(m, "exportJobsAction")->trigger();
    // The message has to hold the full path, so the user can tell which folder refused the file.
    CustomDialog* error = visibleDialog("exportErrorDialog");
    ASSERT_TRUE(error);
    // With the reason: the file system's refusal and the path.
    EXPECT_TRUE(labelsOf(error).contains("Error exporting jobs: cannot write /proc/rclone_jobs_"))
        << labelsOf(error).toStdString();
    // An empty list of questions shows that the picker was not reached.
    EXPECT_TRUE(browse.asked.isEmpty());
}

// The preview has two ways in, the next run in its column and the icon before the name. Both act
// as links and leave the selection alone, while the name beside the icon selects the row.
TEST_F(JobManagerTest, SchedulePreviewOpensFromTheIconAndTheNextRunAndKeepsTheChosenMonth)
{
    Job nightly = makeJob("Nightly");
    nightly.configJson = QStringLiteral(R"({"enableScheduling":true,"minutes":"20","hours":"2"})");
    runTask(Job::insert(nightly));
    // Scheduling is on but no field is filled, so it has a next run but no expression to lay out
    // in a calendar.
    Job empty = makeJob("Any minute");
    empty.configJson = QStringLiteral(R"({"enableScheduling":true,"minutes":null})");
    runTask(Job::insert(empty));
    JobManager* m = open();
    // Clicks a number of pixels into a cell. Within the name column the distance decides: 8 hits
    // the icon and 120 the name.
    const auto click = [&](const QString& title, int column, int x) {
        const QRect cell = m->table()->visualRect(m->model()->index(rowOf(m, title), column));
        QTest::mouseClick(m->table()->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + x, cell.center().y()));
    };
    // Looks once and does not wait, unlike visibleDialog. That suits the checks that no preview is
    // open, which would otherwise sit out the whole wait.
    const auto openPreview = [&] {
        CustomDialog* found = nullptr;
        for (auto* d : host.findChildren<CustomDialog*>("schedulingDialog"))
            if (d->isVisible())
                found = d;
        return found;
    };

    click("Nightly", JobListModel::UpcomingSchedule, 20);
    CustomDialog* preview = visibleDialog("schedulingDialog");
    ASSERT_TRUE(preview);
    EXPECT_EQ(m->selectedId(), -1); // the link does not select the row
    QStringList fields;
    for (QLineEdit* field : preview->findChildren<QLineEdit*>("scheduleField"))
        fields << field->text();
    // The five fields of the schedule from the minute on; the three that the job leaves out stay
    // blank and are not filled with a star.
    EXPECT_EQ(fields, (QStringList{"20", "2", "", "", ""}));
    QList<QPushButton*> tabs = preview->findChildren<QPushButton*>("monthTab");
    // A nightly job has runs in each month shown, so there is a second tab to choose.
    ASSERT_GE(tabs.size(), 3); // every day at 2:20 for three months
    tabs[1]->click();
    EXPECT_EQ(m->preview().selectedMonth, 1);
    QApplication::processEvents(); // the tab strip is redrawn after the click
    saveHistoryShot(preview->frame(), "job_manager_schedule_preview.png");
    preview->accept();
    // The preview is opened again below under the same name, so this one has to be gone first.
    ASSERT_TRUE(waitUntil([&] { return !openPreview(); }, 2000));

    // The icon before the name opens it again, on the month chosen before; the name selects.
    click("Nightly", JobListModel::JobName, 8);
    preview = visibleDialog("schedulingDialog");
    ASSERT_TRUE(preview);
    EXPECT_EQ(m->selectedId(), -1);
    // The months are worked out from the current day, so the expected one is read from the preview
    // and not written down.
    const QDate second = m->preview().months[1].date();
    // The new dialog starts on the second month: the choice is kept by the manager and not by the
    // dialog, which was closed in between.
    EXPECT_EQ(preview->findChild<ScheduleCalendar*>()->monthShown(), second.month());
    EXPECT_TRUE(preview->findChildren<QPushButton*>("monthTab")[1]->isChecked());
    preview->accept();
    ASSERT_TRUE(waitUntil([&] { return !openPreview(); }, 2000));
    click("Nightly", JobListModel::JobName, 120);
    EXPECT_FALSE(openPreview());
    // The same click that opens no preview selects the row.
    EXPECT_EQ(m->model()->rows()[size_t(rowOf(m, "Nightly"))].id.value, m->selectedId());

    // Scheduling on without any field: its next run shows, but there is nothing to preview.
    EXPECT_FALSE(
        m->model()
            ->cellText(m->model()->rows()[size_t(rowOf(m, "Any minute"))], JobListModel::UpcomingSchedule)
            .isEmpty());
    click("Any minute", JobListModel::UpcomingSchedule, 20);
    // Gives a dialog the chance to appear before its absence is checked.
    QApplication::processEvents();
    EXPECT_FALSE(openPreview());
}

namespace {

// The main window's jobs pane, read where the user reads it: its Completed rows and Log lines.
class JobsPaneReader
{
public:
    // The order matters: the view resources and the setting that turns the Log on come before the
    // pane is built. The pane has to exist before a run starts, so that it follows the run from
    // the beginning.
    JobsPaneReader()
    {
        initViewResources();
        settingsControllerProvider().updateShowJobStateLog(true);
        m_bar = std::make_unique<JobsTabBarView>(OpenRemotesCallback{});
        m_bar->resize(1500, 320);
        m_bar->show();
    }
    // Empties both tables, so that the counts of the next run do not include earlier ones.
    void clear()
    {
        m_bar->clearCompleted();
        m_bar->clearJobStateLogs();
    }
    // The Completed table's job rows of sync runs.
    QList<TransferredJobContent> syncRows() const
    {
        QList<TransferredJobContent> rows;
        // A run gives a row for the job and rows for its files; the files are marked as children
        // and left out.
        for (const TransferredJobContent& row : completed()->rows())
            if (!row.isChild && row.jobType == QStringLiteral("Sync"))
                rows << row;
        return rows;
    }
    // The whole status of a job row, as its tooltip shows it.
    QString statusOf(int jobId) const
    {
        // Searches by the engine's job number. The tooltip is used because the cell may show a
        // shorter text. A missing row gives a text that contains no reason, so the caller reports
        // it.
        for (int i = 0; i < int(completed()->rows().size()); ++i)
            if (!completed()->rows()[i].isChild && completed()->rows()[i].jobId == jobId)
                return completed()->index(i, CompletedTableModel::Status).data(Qt::ToolTipRole).toString();
        return QStringLiteral("(no row)");
    }
    // The Log table's lines of sync requests: event type, message and details, newest first.
    QList<QStringList> syncLog() const
    {
        // The pages are taken by position: 1 is Completed, 2 is the Log.
        const JobStateLogTableModel* log = m_bar->pages()[2]->view()->jobStateLogModel();
        QList<QStringList> lines;
        for (int i = 0; i < log->rowCount(); ++i) {
            const auto text = [&](int column) { return log->index(i, column).data().toString(); };
            if (text(JobStateLogTableModel::JobType) == QStringLiteral("Sync"))
                lines << QStringList{text(JobStateLogTableModel::EventType),
                                     text(JobStateLogTableModel::Message),
                                     text(JobStateLogTableModel::Details)};
        }
        return lines;
    }
    // Counts by the exact message, so a change to the Log's wording has to be made here too.
    int syncSuccesses() const
    {
        int count = 0;
        for (const QStringList& line : syncLog())
            count += line[1] == QStringLiteral("Sync request completed successfully.");
        return count;
    }
    // The Completed row of the latest sync job: the engine numbers its jobs in order, and the late
    // last reading of an earlier run's files may bring that run's row back after a clear.
    std::optional<TransferredJobContent> latestRun() const
    {
        // The highest number wins, whatever the order of the rows. Empty when no sync run is
        // shown.
        std::optional<TransferredJobContent> latest;
        for (const TransferredJobContent& row : syncRows())
            if (!latest || row.jobId > latest->jobId)
                latest = row;
        return latest;
    }
    // Whether the latest sync run shows as failed with `reason` both in its Completed row and in
    // the one Log line of sync requests since the last clear; what the pane shows otherwise.
    // `attempts`: the ERROR lines of the run, one per attempt, each with the reason.
    ::testing::AssertionResult showsFailedRun(const QString& reason, int attempts = 1) const
    {
        const std::optional<TransferredJobContent> row = latestRun();
        if (!row)
            return ::testing::AssertionFailure() << "no sync row in Completed";
        // Checks from the coarse to the fine: is there a row, does it say Error, does its status
        // hold the reason, does the Log agree. The first mismatch is returned together with what
        // the pane shows.
        if (row->statusText() != QStringLiteral("Error"))
            return ::testing::AssertionFailure() << "Completed says " << row->statusText().toStdString();
        const QString status = statusOf(row->jobId);
        if (!status.contains(reason))
            return ::testing::AssertionFailure() << "Completed status: " << status.toStdString();
        const QList<QStringList> log = syncLog();
        QStringList all;
        for (const QStringList& line : log)
            all << line.join(u'|');
        // An exact count, so an additional line of another kind, such as a success, fails as well
        // as a missing one.
        bool asExpected = log.size() == attempts;
        for (const QStringList& line : log)
            asExpected = asExpected && line[0] == QStringLiteral("ERROR") &&
                         line[1] == QStringLiteral("Sync: Error") && line[2].contains(reason);
        if (!asExpected)
            return ::testing::AssertionFailure() << "Log: " << all.join(u'\n').toStdString();
        return ::testing::AssertionSuccess();
    }

private:
    const CompletedTableModel* completed() const { return m_bar->pages()[1]->view()->jobCompletedModel(); }
    std::unique_ptr<JobsTabBarView> m_bar;
};

// The scheduler's clock: New Year's Day 2026, half a minute past midnight.
class NewYearClock : public Clock
{
public:
    // Thirty seconds before 00:01 on 1 January, so a schedule for that minute is the next one due
    // whatever the real date is.
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 1), QTime(0, 0, 30)); }
};

} // namespace

// A dry run of a parent has to report on the children's destinations too and leave the disk as it
// was. The source is shared and the two destinations differ, so each result can be told from the
// other by its numbers.
TEST_F(JobManagerTest, DryRunOfAStoredJobCoversItsChildrenAndChangesNothing)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // Two files to copy. The first destination holds one file that the source lacks, the second is
    // empty: that gives 2 transfers and 1 deletion, then 2 transfers and none.
    session.writeFile("src/a.txt", "12345");
    session.writeFile("src/b.txt", "12");
    session.writeFile("one/old.txt", "x");
    ASSERT_TRUE(QDir().mkpath(session.path("two")));
    Job parent = makeJob("Local");
    parent.srcRemote = QStringLiteral("/");
    parent.srcPath = session.path("src");
    parent.dstRemote = QStringLiteral("/");
    parent.dstPath = session.path("one");
    // Copies the parent after its paths are set, so source and type agree and the destination
    // alone differs.
    Job child = parent;
    child.dstPath = session.path("two");
    child.isChildJob = QStringLiteral("true");
    child.anotherAddTargetList = std::nullopt;
    runTask(Job::insertLinked({parent}, {child}, {0}, {{0}}));

    // Shared with the factory below, so the test keeps access to what the manager reports.
    auto presenter = std::make_shared<RecordingPresenter>();
    JobManager::Collaborators c;
    c.dryRunPresenter = [presenter](QWidget*) { return presenter; };
    JobManager* m = open(QStringLiteral("nas"), c);
    // The first press comes before a job is chosen. It has to do nothing, which the untouched
    // progress count shows.
    m->findChild<CustomFilledButton*>("dryRunButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(presenter->progress, 0); // nothing selected: nothing runs

    m->tapRow(rowOf(m, "Local"));
    m->findChild<CustomFilledButton*>("dryRunButton")->click();
    ASSERT_TRUE(waitUntil([&] { return presenter->done; }, 30000));
    // A message would mean that the dry run ended with an error; the results are indexed only
    // after their number is known.
    ASSERT_TRUE(presenter->message.isEmpty());
    ASSERT_EQ(presenter->results.size(), 2);
    // The parent comes first and its child after it, in the order of the setups and of the
    // results.
    EXPECT_TRUE(presenter->setups[0].dstFs.endsWith("/one"));
    EXPECT_TRUE(presenter->setups[1].dstFs.endsWith("/two"));
    EXPECT_EQ(presenter->results[0].transfers, 2);
    EXPECT_EQ(presenter->results[0].deletes, 1);
    EXPECT_EQ(presenter->results[1].transfers, 2);
    EXPECT_EQ(presenter->results[1].deletes, 0);
    // The file that would be copied is not there and the one that would be deleted still is.
    EXPECT_FALSE(session.exists("one/a.txt"));
    EXPECT_TRUE(session.exists("one/old.txt"));
    EXPECT_FALSE(session.exists("two/a.txt"));
}

// A two-way job run from the job manager, each run after a change on both sides (a file changed
// and one added on side 1, one deleted and one added on side 2): every run syncs, on an engine
// whose remote control takes the delete limit and on one whose runs go through its command. A
// delete beyond the limit is refused with the engine's reason.
TEST_F(JobManagerTest, TwoWayJobSyncsAChangeOnEachSideRunAfterRunAndRefusesTooManyDeletes)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // The alert is shared by the whole program, so one left by an earlier test would be taken for
    // an alert of this job.
    globalAlertProvider().clearAlert();
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"})
        session.writeFile(QStringLiteral("one/") + name, name);
    // The second side starts empty but must exist; the first run with resync fills it.
    ASSERT_TRUE(QDir().mkpath(session.path("two")));
    Job mirror = makeJob("Mirror", QStringLiteral("nas"), 8);
    mirror.srcRemote = QStringLiteral("/");
    mirror.srcPath = session.path("one");
    mirror.dstRemote = QStringLiteral("/");
    mirror.dstPath = session.path("two");
    const qint64 id = runTask(Job::insert(mirror));
    JobsPaneReader pane;
    pane.clear();
    JobManager* m = open();
    // Chosen once for all four runs, so the test also relies on a run leaving the selection as it
    // is.
    m->tapRow(rowOf(m, "Mirror"));

    // Presses Run, answers the resync question where one is due, and waits for the end of the run.
    // It returns the status stored in the history, or a phrase that says how far it got, so a
    // failed comparison explains itself.
    const auto runFromTheManager = [&](bool firstRun) -> QString {
        // Counted before the press, since the end of the run is recognised by one more row.
        const qsizetype before = runTask(History::getHistoryOfJob(id)).size();
        QSignalSpy finished(m, &JobManager::runFinished);
        m->findChild<CustomFilledButton*>("runButton")->click();
        if (firstRun) {
            CustomDialog* guard = visibleDialog("resyncDialog");
            if (!guard)
                return QStringLiteral("no resync question");
            guard->findChild<CustomFilledButton*>("runWithResyncButton")->click();
        }
        // The signal tells whether the run started, not how it ended; the end is read from the
        // history below.
        if (!waitUntil([&] { return finished.count() == 1; }, 10000) || !finished[0][0].toBool())
            return QStringLiteral("not started");
        waitUntil(
            [&] {
                const QList<History> runs = runTask(History::getHistoryOfJob(id));
                // A row is there from the start with the status "running", so both the number and
                // the status have to be right.
                return runs.size() == before + 1 && runs.last().status.value != QStringLiteral("running");
            },
            30000);
        // The pane learns of the end through the status provider. Going on before it is idle would
        // let the last lines of this run fall into the checks of the next.
        waitUntil([] { return jobStatusProvider().idle(); }, 10000);
        return runTask(History::getLatestHistoryOfJob(id)).status.valueOr(QStringLiteral("none"));
    };
    const auto names = [&](const char* side) {
        return QDir(session.path(side)).entryList(QDir::Files, QDir::Name);
    };

    ASSERT_EQ(runFromTheManager(true), QStringLiteral("completed"));
    ASSERT_EQ(names("two"), (QStringList{"f1.txt", "f2.txt", "f3.txt", "f4.txt"}));

    // Four independent changes that do not conflict: one changed and one new file on side 1, one
    // deleted and one new on side 2. Deleting one of four files is 25 %, below the limit.
    session.writeFile("one/f1.txt", "f1 changed on side 1");
    session.writeFile("one/n1.txt", "new on side 1");
    ASSERT_TRUE(QFile::remove(session.path("two/f4.txt")));
    session.writeFile("two/n2.txt", "new on side 2");
    EXPECT_EQ(runFromTheManager(false), QStringLiteral("completed"));
    // Without f4.txt, which was deleted on side 2, and with the new file of each side.
    const QStringList afterSecond{"f1.txt", "f2.txt", "f3.txt", "n1.txt", "n2.txt"};
    EXPECT_EQ(names("one"), afterSecond);
    EXPECT_EQ(names("two"), afterSecond);
    EXPECT_EQ(session.readFile("two/f1.txt"), QByteArray("f1 changed on side 1"));

    session.writeFile("one/f2.txt", "f2 changed on side 1");
    session.writeFile("one/n3.txt", "another on side 1");
    // Deletes a file that came from the other side in the run before. This works only if that run
    // recorded it on both sides; otherwise it would come back as new.
    ASSERT_TRUE(QFile::remove(session.path("two/n1.txt")));
    session.writeFile("two/n4.txt", "another on side 2");
    EXPECT_EQ(runFromTheManager(false), QStringLiteral("completed"));
    const QStringList afterThird{"f1.txt", "f2.txt", "f3.txt", "n2.txt", "n3.txt", "n4.txt"};
    EXPECT_EQ(names("one"), afterThird);
    EXPECT_EQ(names("two"), afterThird);
    EXPECT_EQ(session.readFile("two/f2.txt"), QByteArray("f2 changed on side 1"));
    // Three good runs raise no alert, so the one after the refused run below belongs to that run.
    EXPECT_FALSE(globalAlertProvider().state().visible);
    // Each run's line in the Log tells how its job ended.
    EXPECT_EQ(pane.syncSuccesses(), 3);
    EXPECT_EQ(pane.syncLog().size(), 3);

    // Four of six deleted on side 2: beyond the 50 % the engine's command line allows.
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "n2.txt"})
        ASSERT_TRUE(QFile::remove(session.path(QStringLiteral("two/") + name)));
    // Removes the three successes; the refused run then has to account for every line in the Log.
    pane.clear();
    EXPECT_EQ(runFromTheManager(false), QStringLiteral("error"));
    // The refusal comes before any change, so the files deleted on side 2 are still on side 1.
    EXPECT_EQ(names("one"), afterThird); // nothing deleted
    ASSERT_TRUE(waitUntil([] { return globalAlertProvider().state().visible; }, 10000));
    const QString reason = globalAlertProvider().state().message;
    EXPECT_TRUE(reason.contains(QStringLiteral("too many deletes (>50%, 4 of 6)"))) << reason.toStdString();
    globalAlertProvider().clearAlert();
    // The refused run shows in Completed and in the Log with the engine's reason, and nowhere as a
    // success.
    const QString tooMany = QStringLiteral("too many deletes (>50%, 4 of 6)");
    // The row and the line may arrive after the alert, hence the wait. The check is repeated below
    // because the wait yields a plain bool and would lose the explanation.
    EXPECT_TRUE(waitUntil([&] { return bool(pane.showsFailedRun(tooMany)); }, 5000));
    EXPECT_TRUE(pane.showsFailedRun(tooMany));
}

// A stored job whose source folder was renamed away: the engine takes the job and fails it. Run
// from the Run button and as a scheduled run alike, it ends as a failed Completed row and one ERROR
// line in the Log, both with the engine's own text; nothing calls it a success.
TEST_F(JobManagerTest, AStoredJobWhoseEngineJobFailsShowsTheEnginesTextInCompletedAndTheLog)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // The program's own scheduler would otherwise be free to start the same stored job, and the
    // counts of runs and requests below would no longer hold.
    TaskScheduler::instance().setRunsScheduledJobs(false); // only the test's own scheduler runs it
    session.writeFile("photos/a.txt", "a");
    // The folder existed and was renamed, so the job's source path is well formed but leads
    // nowhere.
    ASSERT_TRUE(QDir().rename(session.path("photos"), session.path("photos renamed")));
    ASSERT_TRUE(QDir().mkpath(session.path("out")));
    // Stores a job due at 00:01 on the days of January and returns it with its id, which the
    // history is looked up by.
    const auto storedJob = [&](const char* title, const QString& connection) {
        Job job = makeJob(title, connection);
        job.srcRemote = QStringLiteral("/");
        job.srcPath = session.path("photos");
        job.dstRemote = QStringLiteral("/");
        job.dstPath = session.path("out");
        JobConfig config;
        config.enableScheduling = true;
        config.minutes = QStringLiteral("1");
        config.hours = QStringLiteral("0");
        config.months = QStringLiteral("1");
        // Written by the program's own configuration type, so the text has the form that the
        // scheduler reads.
        job.configJson = QString::fromUtf8(config.toJson().toJson());
        job.id = runTask(Job::insert(job));
        return job;
    };
    const Job byHand = storedJob("Gone", QStringLiteral("nas"));
    const Job scheduled =
        storedJob("Gone on schedule", connectionControllerProvider().selectedConnection()->displayName);
    JobsPaneReader pane;
    JobManager* m = open();
    // Declared before the scheduler that holds its address, so it is destroyed after it.
    NewYearClock clock;
    TaskScheduler scheduler(&clock);
    // Comes after the jobs are stored, as the scheduler takes its tasks from the database when it
    // starts.
    runTask(scheduler.startScheduler());

    struct Start
    {
        const char* name;
        // References to the jobs above, which live to the end of the test.
        const Job& job;
        std::function<bool()> run; // whether the run started
    };
    // The same failure reached in two ways, so that one set of checks below applies to both.
    const Start starts[] = {
        {"the Run button", byHand,
         [&] {
             // The choice is made inside the start, since it belongs to this way of running alone.
             m->tapRow(rowOf(m, "Gone"));
             QSignalSpy finished(m, &JobManager::runFinished);
             m->findChild<CustomFilledButton*>("runButton")->click();
             return waitUntil([&] { return finished.count() == 1; }, 10000) && finished[0][0].toBool();
         }},
        {"the scheduler", scheduled,
         [&] {
             // Moves the scheduler to 00:01 by hand, so nobody has to wait for the real minute. A
             // first history row shows that the run has begun.
             scheduler.cronRunner().tick(QDateTime(QDate(2026, 1, 1), QTime(0, 1)));
             return waitUntil(
                 [&] { return !runTask(History::getHistoryOfJob(*scheduled.id.value)).isEmpty(); }, 10000);
         }},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        // Each way of starting is judged by its own rows, so those of the one before have to go.
        pane.clear();
        // The session records the requests of both runs, so the number sent is taken as a
        // difference.
        const qsizetype sent = session.received().requestsTo("/sync/sync").size();
        ASSERT_TRUE(start.run());
        ASSERT_TRUE(waitUntil(
            [&] {
                // Exactly one row: the repeated attempts belong to one run and do not fill the
                // history with one row each.
                const QList<History> runs = runTask(History::getHistoryOfJob(*start.job.id.value));
                return runs.size() == 1 && runs[0].status.value != QStringLiteral("running");
            },
            15000));
        EXPECT_EQ(runTask(History::getLatestHistoryOfJob(*start.job.id.value)).status.valueOr(""), "error");
        // Tried as often as its retry count says (3 unless told), by hand and on schedule alike.
        EXPECT_EQ(session.received().requestsTo("/sync/sync").size() - sent, 3);
        ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 10000));
        // The row can first appear while the job is still under way, so the wait is for its final
        // status.
        ASSERT_TRUE(
            waitUntil([&] { return pane.latestRun() && pane.latestRun()->statusText() == "Error"; }, 5000));
        // The engine's own words for the job.
        const QString engineError =
            session.engineCall("job/status", {{"jobid", pane.latestRun()->jobId}}).value("error").toString();
        ASSERT_FALSE(engineError.isEmpty());
        // Three attempts leave three ERROR lines, and the engine's text has to stand in each of
        // them.
        EXPECT_TRUE(pane.showsFailedRun(engineError, 3));
        EXPECT_EQ(pane.syncSuccesses(), 0);
    }
    EXPECT_FALSE(session.exists("out/a.txt"));
}

// The grey look says that a job has to be chosen, yet the buttons stay enabled. The test therefore
// compares pictures of them, as isEnabled would show no difference.
TEST_F(JobManagerTest, ActionsThatNeedAJobAreGreyUntilOneIsChosen)
{
    JobManager* m = open();
    const auto look = [&](const char* name) {
        return m->findChild<CustomFilledButton*>(QString::fromLatin1(name))->grab().toImage();
    };
    const char* needSelection[] = {"editJobButton", "duplicateButton", "deleteButton", "dryRunButton",
                                   "runButton"};
    QList<QImage> unselected;
    for (const char* name : needSelection)
        unselected << look(name);
    // Adding a job needs no selection, so this button is the control: its picture must not change.
    const QImage addBefore = look("addJobButton");
    m->tapRow(rowOf(m, "Backup"));
    for (int i = 0; i < int(std::size(needSelection)); ++i) {
        SCOPED_TRACE(needSelection[i]);
        auto* button = m->findChild<CustomFilledButton*>(QString::fromLatin1(needSelection[i]));
        EXPECT_TRUE(button->isEnabled()); // pressing still records the click
        // The picture has to differ from the one without a selection, for each button of the list.
        EXPECT_NE(look(needSelection[i]), unselected[i]);
    }
    EXPECT_EQ(look("addJobButton"), addBefore);
}

// A button under a resting pointer gets no leave event when it turns grey. It has to drop the
// hover colours by itself, or it would go on looking ready to press.
TEST_F(JobManagerTest, AnActionThatTurnsGreyUnderThePointerDropsItsHoverLook)
{
    JobManager* m = open();
    auto* duplicate = m->findChild<CustomFilledButton*>(QStringLiteral("duplicateButton"));
    // The picture to return to, taken while the button is grey and not hovered.
    const QImage grey = duplicate->grab().toImage(); // no job chosen, the pointer elsewhere
    m->tapRow(rowOf(m, "Backup"));
    const QPoint centre(duplicate->width() / 2, duplicate->height() / 2);
    QTest::mouseMove(duplicate, centre);
    ASSERT_TRUE(waitUntil([&] { return duplicate->underMouse(); }));
    const QImage hovered = duplicate->grab().toImage();
    // Makes sure that hovering is visible in the picture at all; otherwise the last comparison
    // would prove nothing.
    EXPECT_NE(hovered, grey);
    // Duplicating reads the list again and no job is chosen any more: the pointer has not moved.
    const int before = storedJobs();
    QTest::mouseClick(duplicate, Qt::LeftButton, {}, centre);
    // More jobs show that the copy is stored, and the muted label shows that the selection has
    // been dropped.
    ASSERT_TRUE(waitUntil([&] { return storedJobs() > before && duplicate->labelMuted(); }));
    // Rules out that the look changed because the pointer had left the button.
    EXPECT_TRUE(duplicate->underMouse());
    EXPECT_EQ(duplicate->grab().toImage(), grey);
}

TEST_F(JobManagerTest, TheDialogMovesWhenItsTitleIsDragged)
{
    // The static show wraps the manager in a dialog and returns at once, so the test can go on.
    // The dialog may be deleted when it closes, hence the guarded pointer.
    QPointer<QDialog> dialog = JobManager::show(&host);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    auto* manager = dialog->findChild<JobManager*>();
    ASSERT_TRUE(waitUntil([&] { return !manager->loading(); }));
    QLabel* title = nullptr;
    // The title has no object name to go by, so it is found by its text.
    for (QLabel* label : manager->findChildren<QLabel*>())
        if (label->text() == "Jobs")
            title = label;
    ASSERT_TRUE(title);
    // The press lands on the title; the dialog follows the pointer from there.
    const QPoint before = title->mapTo(dialog, QPoint(5, 5));
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    // Positions are given in the dialog's coordinates, where the starting point is the place of
    // the press. Two steps, as in a real drag, show that the way adds up and does not start anew
    // with each move.
    QTest::mouseMove(dialog, before + QPoint(30, 20));
    QTest::mouseMove(dialog, before + QPoint(60, 40));
    QTest::mouseRelease(dialog, Qt::LeftButton, {}, before + QPoint(60, 40));
    // The title has moved within the dialog's own window: the window stays where it is and its
    // content follows the pointer, by 60 to the right and 40 down.
    EXPECT_EQ(title->mapTo(dialog, QPoint(5, 5)) - before, QPoint(60, 40));
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
}

// Longer words in another language can be cut off or push the last column out of view. Each
// language gets a new manager, so its widths are worked out from that language's texts.
TEST_F(JobManagerTest, HeadersAndButtonsShowTheirWholeTextInEveryLanguage)
{
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        JobManager* m = open();
        // The headers keep the style's own margin at each side.
        const int margin = m->style()->pixelMetric(QStyle::PM_HeaderMargin);
        EXPECT_THAT(cutTexts(m, margin), ::testing::IsEmpty()) << locale.name().toStdString();
        // Every column, the history one last, lies within the list: none is pushed out of view.
        auto* table = m->findChild<QTableView*>(QStringLiteral("jobList"));
        ASSERT_TRUE(table);
        QHeaderView* header = table->horizontalHeader();
        const int last = JobListModel::ColumnCount - 1;
        // The right edge of the last column, its start plus its width, has to lie within the
        // visible part of the table.
        EXPECT_LE(header->sectionPosition(last) + header->sectionSize(last), table->viewport()->width())
            << locale.name().toStdString();
        // Deleted at once, or a manager for each language would pile up in the host until the end
        // of the test.
        delete m;
    }
    // The language holds for the whole process, and other tests compare English texts.
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A scheduled run that ends while the list is open shows its last-execution time in it.
TEST_F(JobManagerTest, AScheduledRunThatEndsWhileTheListIsOpenShowsItsLastExecution)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("plan/a.txt", "scheduled");
    QDir().mkpath(session.path("out"));
    Job job = makeJob("Scheduled");
    job.srcRemote = QStringLiteral("/");
    job.srcPath = session.path("plan");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = session.path("out");
    // Empty at the start, so that anything in the cell later comes from this run.
    job.lastExecution = QString();
    job.id = runTask(Job::insert(job));
    JobManager* manager = open();
    // Gives "-" for a missing row and an empty text for a listed job that has not run, so the two
    // can be told apart.
    const auto shown = [&] {
        const int row = rowOf(manager, "Scheduled");
        return row < 0 ? QString("-")
                       : manager->model()->cellText(manager->model()->rows()[size_t(row)],
                                                    JobListModel::LastExecution);
    };
    ASSERT_EQ(shown(), "");

    RunSyncOptions options;
    // Starts the run past the manager, as the scheduler would. The list has to learn of its end
    // without having started it.
    options.scheduledRun = true;
    ASSERT_GT(runTask(runSync(job, ViewRef::global(), options)), 0);
    // Waiting in stages shows where a failure lies: in the run, in the stored time or in the list.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
            return runs.size() == 1 && runs[0].status.value != QStringLiteral("running");
        },
        15000));
    // The run's end is stored in two writes: the history row, then the job's last execution.
    ASSERT_TRUE(waitUntil(
        [&] { return !runTask(Job::get(*job.id.value)).lastExecution.valueOr(QString()).isEmpty(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !shown().isEmpty() && shown() != "-"; }, 3000))
        << shown().toStdString();
    EXPECT_EQ(session.readFile("out/a.txt"), "scheduled");
}

// By keyboard alone: the arrows and Space choose a job in the list, Tab goes on from the list to
// the buttons, and Space on Delete asks about the chosen job.
TEST_F(JobManagerTest, TheKeyboardChoosesAJobAndReachesItsButtons)
{
    JobManager* m = open();
    // Keyboard focus works in an active window only, so the test waits for the host before it
    // sends keys.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    m->table()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m->table(), Qt::Key_Down);
    QTest::keyClick(m->table(), Qt::Key_Space);
    // Read from the table and not assumed, as the row that Down leads to depends on where the
    // focus started.
    const int row = m->table()->currentIndex().row();
    ASSERT_GE(row, 0);
    const Job chosen = m->model()->rows()[size_t(row)];
    EXPECT_EQ(m->selectedId(), chosen.id.valueOr(-1));
    QWidget* remove = m->findChild<QWidget*>("deleteButton");
    // The limit of 12 steps ends the loop when Delete is not in the tab order; the assertion below
    // then fails and the test does not run on.
    for (int i = 0; i < 12 && QApplication::focusWidget() != remove; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), remove);
    QTest::keyClick(remove, Qt::Key_Space);
    CustomDialog* confirm = visibleDialog("confirmDeleteJobDialog");
    ASSERT_TRUE(confirm);
    // The title in the question shows that Space in the table chose the same job that the button
    // acts on.
    EXPECT_EQ(confirm->findChild<QLabel*>("deleteJobMessage")->text(),
              "Are you sure you want to delete " + chosen.title.valueOr({}) + "?");
}

TEST_F(JobManagerTest, ARunWhoseStartTheEngineRefusesShowsTheEnginesReason)
{
    // This failure comes earlier than that of a missing source folder: the engine turns the
    // request down, so there is no job to follow. The reason has to reach the user in an alert, as
    // neither a status nor a history row will carry it.
    EngineSession session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(QDir().mkpath(session.path("from")));
    // Stored before the dialog checked ages, or brought by an import.
    Job job = makeJob("Last week", QStringLiteral("nas"), Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = session.path("from");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = session.path("to");
    JobConfig config;
    // The age limit has to be switched on as well, or its text would not be sent. "1 week" is no
    // duration the engine can read.
    config.maxAgeEnabled = true;
    config.maxAge = QStringLiteral("1 week");
    job.configJson = QString::fromUtf8(config.toJson().toJson());
    job.id = runTask(Job::insert(job));
    JobManager* m = open();

    m->tapRow(rowOf(m, "Last week"));
    QSignalSpy finished(m, &JobManager::runFinished);
    m->findChild<CustomFilledButton*>("runButton")->click();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
    // The signal comes for a failed start too, with false.
    EXPECT_FALSE(finished[0][0].toBool());
    // The engine's own words for the same filter.
    const QString reason =
        session
            .engineCall("operations/list", {{"fs", session.path("from")},
                                            {"remote", ""},
                                            {"_filter", QJsonObject{{"MaxAge", "1 week"}}}})
            .value("error")
            .toString();
    // Guards against an empty reason, which any alert would contain.
    ASSERT_TRUE(reason.contains("1 week")) << reason.toStdString();
    bool shown = false;
    // The alert need not be below the host, so the open windows are searched. A window may itself
    // be such a dialog, and findChildren leaves out the widget it starts from; hence the second
    // look.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<CustomDialog*> dialogs = top->findChildren<CustomDialog*>();
        if (auto* d = qobject_cast<CustomDialog*>(top))
            dialogs << d;
        for (CustomDialog* d : dialogs)
            shown |= d->isVisible() && labelsOf(d).contains("Failed to start job\n\n" + reason);
    }
    EXPECT_TRUE(shown) << "no alert gave the engine's reason " << reason.toStdString();
    // No job began, so no run is recorded that would stay "running" for good.
    EXPECT_TRUE(runTask(History::getHistoryOfJob(*job.id.value)).isEmpty());
}

// The selected row's text reads 4.5 : 1 on its fill in both themes, whatever the theme colour.
TEST_F(JobManagerTest, TheSelectedRowCanBeRead)
{
    // Tries each offered theme colour with both brightnesses on the same selected row. Fill and
    // text are taken from the model, which the table asks for its colours.
    JobManager* m = open();
    m->tapRow(0);
    // If the row were not selected, the colours of an ordinary row would be measured.
    ASSERT_EQ(m->selectedId(), parentId);
    const JobListModel& model = *m->model();
    for (const NamedThemeColor& named : namedThemeColors())
        for (Brightness brightness : {Brightness::dark, Brightness::light}) {
            // The model is not told of the change; asking it again has to give the colours of the
            // new theme.
            appThemeProvider().setState(createTheme(named.color, brightness, QLocale(QLocale::English)));
            const QColor fill =
                model.data(model.index(0, JobListModel::JobName), Qt::BackgroundRole).value<QColor>();
            const QColor text =
                model.data(model.index(0, JobListModel::JobName), Qt::ForegroundRole).value<QColor>();
            EXPECT_GE(contrastRatio(text, fill), 4.5)
                << named.label.toStdString() << (brightness == Brightness::dark ? " dark: " : " light: ")
                << text.name().toStdString() << " on " << fill.name().toStdString();
        }
    // The theme belongs to the whole program, so it is set to blue and light for the tests that
    // follow.
    appThemeProvider().setState(
        createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English, QLocale::UnitedStates)));
}
