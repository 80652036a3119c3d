#include "view/jobs/job_manager/job_manager.h"

#include "controller/task_scheduler.h"
#include "db/history.h"
#include "support/async.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/jobs/job_manager/history_fake.h"
#include "view/jobs/job_manager/job_history_dlg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

namespace {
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
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = connection;
    job.created = QStringLiteral("2026-03-01 10:20:30");
    job.lastExecution = QStringLiteral("2026-03-02 11:22:33");
    return job;
}

class JobManagerTest : public ::testing::Test
{
protected:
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
        ASSERT_EQ(stored.size(), 3);
        parentId = *stored[0].id.value;
        childIds = {*stored[1].id.value, *stored[2].id.value};
        runTask(Job::insert(makeJob("Backup (1)")));
        runTask(Job::insert(makeJob("Elsewhere", QStringLiteral("other"))));
        runTask(Job::insert(makeJob("Nowhere", std::nullopt)));
        host.resize(1400, 800);
        host.show();
    }
    JobManager* open(std::optional<QString> connection = QStringLiteral("nas"))
    {
        auto* manager = new JobManager(connection, &host);
        manager->resize(1200, 520);
        manager->QWidget::show();
        EXPECT_TRUE(waitUntil([&] { return !manager->loading(); }));
        return manager;
    }
    static QStringList titles(JobManager* m)
    {
        QStringList t;
        for (const Job& job : m->model()->rows())
            t << job.title.valueOr("-") + (job.isChild() ? "*" : "");
        return t;
    }
    static int rowOf(JobManager* m, const QString& title)
    {
        for (size_t i = 0; i < m->model()->rows().size(); ++i)
            if (m->model()->rows()[i].title.value == title && !m->model()->rows()[i].isChild())
                return int(i);
        return -1;
    }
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

    TempPreferences prefs;
    TempDatabase db;
    QWidget host;
    qint64 parentId = 0;
    QList<qint64> childIds;
};
} // namespace

TEST_F(JobManagerTest, ListsTheConnectionsJobsWithChildrenOnDemand)
{
    JobManager* m = open();
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup (1)"}));
    const JobListModel& model = *m->model();
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::Expand), "\u25B8");
    EXPECT_EQ(model.cellText(model.rows()[1], JobListModel::Expand), ""); // "[]": no children
    EXPECT_TRUE(model.cellText(model.rows()[1], JobListModel::JobName).startsWith("Backup (1)"));
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::Source), "local:/home/a");
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::UpcomingSchedule), "Unscheduled");
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::LastExecution), "2026-03-02 11:22");
    EXPECT_EQ(model.cellText(model.rows()[0], JobListModel::Created), "2026-03-01 10:20");

    m->toggleExpand(parentId);
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup*", "Backup*", "Backup (1)"}));
    EXPECT_EQ(model.cellText(model.rows()[1], JobListModel::Source),
              ""); // children show their own destination
    EXPECT_EQ(model.cellText(model.rows()[1], JobListModel::Destination), "s3:docs");
    saveHistoryShot(m, "job_manager_list.png");
    m->tapRow(1);
    EXPECT_EQ(m->selectedId(), -1); // child rows cannot be selected
    m->tapRow(0);
    EXPECT_EQ(m->selectedId(), parentId);
    m->toggleExpand(parentId);
    EXPECT_EQ(titles(m), (QStringList{"Backup", "Backup (1)"}));

    EXPECT_EQ(titles(open(std::nullopt)), QStringList{"Nowhere"});
    EXPECT_TRUE(titles(open(QStringLiteral("empty"))).isEmpty());
}

TEST_F(JobManagerTest, DuplicateCopiesParentAndChildrenAndReschedules)
{
    JobManager* m = open();
    QSignalSpy rescheduled(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered);
    m->tapRow(rowOf(m, "Backup"));
    QSignalSpy read(m, &JobManager::jobsRead);
    m->duplicateJob();
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    EXPECT_EQ(m->selectedId(), -1);
    // "Backup (1)" is listed, so the copy is "Backup (2)".
    const int row = rowOf(m, "Backup (2)");
    ASSERT_GE(row, 0);
    const Job copy = m->model()->rows()[size_t(row)];
    const QList<qint64> newChildren = JobListModel::childIds(copy);
    ASSERT_EQ(newChildren.size(), 2);
    EXPECT_NE(newChildren, childIds);
    const QString created = copy.created.valueOr({});
    for (int i = 0; i < 2; ++i) {
        const Job child = runTask(Job::get(newChildren[i]));
        const Job original = runTask(Job::get(childIds[i]));
        EXPECT_EQ(child.parentId.value, QString::number(*copy.id.value));
        EXPECT_EQ(child.dstRemote.value, original.dstRemote.value);
        EXPECT_EQ(child.title.value, "Backup (2)");
        EXPECT_EQ(child.lastExecution.value, "");
        EXPECT_EQ(child.created.value, created);
    }
    EXPECT_NE(created, "2026-03-01 10:20:30");
    EXPECT_TRUE(waitUntil([&] { return rescheduled.count() >= 1; }));
}

TEST_F(JobManagerTest, DeleteAsksThenRemovesParentChildrenAndTheirRuns)
{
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
    QSignalSpy rescheduled(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered);
    QSignalSpy read(m, &JobManager::jobsRead);
    confirm->findChild<CustomFilledButton*>("confirmDeleteButton")->click();
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    EXPECT_EQ(titles(m), QStringList{"Backup (1)"});
    for (const qint64 id : {parentId, childIds[0], childIds[1]}) {
        EXPECT_TRUE(runTask(Job::get(id)).isEmpty());
        EXPECT_TRUE(runTask(History::getHistoryOfJob(id)).isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return rescheduled.count() >= 1; }));
}

TEST_F(JobManagerTest, TwoWayGuardAsksOnTheFirstRunAndAfterAFailure)
{
    const qint64 twoWay = runTask(Job::insert(makeJob("Mirror", QStringLiteral("nas"), 8)));
    JobManager* m = open();
    m->tapRow(rowOf(m, "Mirror"));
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

TEST_F(JobManagerTest, HistoryOfAChildOpensOnItsTabWithTheParentFirst)
{
    JobManager* m = open();
    m->toggleExpand(parentId);
    m->showHistory(2); // the second child: "nas2"
    ASSERT_TRUE(waitUntil([&] { return host.findChild<JobHistoryDlg*>() != nullptr; }));
    JobHistoryDlg* dlg = host.findChild<JobHistoryDlg*>();
    ASSERT_EQ(dlg->tabs().size(), 3);
    EXPECT_EQ(dlg->tabs()[0]->job().id, parentId);
    EXPECT_EQ(dlg->selectedTab(), 2);
    EXPECT_EQ(dlg->tabs()[2]->job().label(), "nas2:docs");
}
