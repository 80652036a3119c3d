/*
 * Exercises saveSyncJob against a real database: a job with extra destinations is stored as one
 * parent row plus one child row per destination, linked both ways by the parent's id list and the
 * child's parentId. The helpers build the rows, decode the id list and make chosen inserts fail;
 * the tests then read the tables back to compare. Each test creates its TempDatabase before the
 * first save, and the row counts rely on the job table starting empty.
 */
#include "controller/jobs/sync_job_save.h"

#include "db/history.h"
#include "support/async.h"
#include "support/temp_database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

Job parentRow(const QString& title, const QString& time)
{
    Job job;
    job.title = title;
    job.type = qint64(Job::kOneWay);
    job.lastUpdated = time;
    // An edit built with a later time therefore also offers a new creation time, which lets the
    // edit test prove that the stored one wins.
    job.created = time;
    job.srcRemote = QStringLiteral("/");
    job.srcPath = QStringLiteral("/home/a");
    job.dstRemote = QStringLiteral("work");
    job.dstPath = QStringLiteral("/docs");
    job.configJson = QStringLiteral("{}");
    job.connectionName = QStringLiteral("nas");
    return job;
}

Job childOf(const Job& parent, const QString& remote)
{
    Job child = parent;
    // The copied parent may be an edited job that already has an id, and a child keeping it would
    // name the parent's row.
    child.id.unset();
    child.dstRemote = remote;
    child.dstPath = QStringLiteral("/x");
    return child;
}

QList<qint64> idList(const Job& job)
{
    QList<qint64> ids;
    // An unset list parses to an empty array and gives no ids. Stored order is kept, so "[5,6]"
    // gives 5 then 6.
    for (const QJsonValue& v : QJsonDocument::fromJson(job.anotherAddTargetList.valueOr("").toUtf8()).array())
        ids << qint64(v.toDouble());
    return ids;
}

void failInsertsTo(const QString& remote)
{
    // The name is passed as a parameter so the coroutine frame holds its own copy; a capture would
    // live in the temporary lambda object.
    runTask([](QString r) -> QCoro::Task<void> {
        Database* db = co_await DatabaseProvider::instance().database();
        // ABORT undoes only the refused statement, so rows written earlier in the same save
        // disappear only if the save itself rolls back. The trigger ignores updates and stays in
        // force for later saves in the test.
        co_await db->exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON job WHEN NEW.dstRemote = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(r));
    }(remote));
}

// True when the save failed with the database's error (caught inside the task: an exception
// must not leave a task that the test waits for).
bool saveFails(SyncJobSave save)
{
    return runTask([](SyncJobSave s) -> QCoro::Task<bool> {
        try {
            co_await saveSyncJob(s);
        } catch (const DbError&) {
            co_return true;
        }
        co_return false;
    }(save));
}

} // namespace

TEST(SyncJobSaving, NewJobWithTwoExtraDestinationsIsOneParentAndTwoChildren)
{
    TempDatabase db;
    const Job base = parentRow("two", "2030-01-01 10:00:00");
    const Job stored = runTask(saveSyncJob({base, {childOf(base, "b1"), childOf(base, "b2")}, {}}));
    ASSERT_TRUE(stored.id.value);
    EXPECT_EQ(stored.isChildJob.value, "false");
    const QList<qint64> ids = idList(stored);
    ASSERT_EQ(ids.size(), 2);
    const QList<Job> children = runTask(Job::getChildJobs(stored));
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].dstRemote.value, "b1");
    EXPECT_EQ(children[1].dstRemote.value, "b2");
    for (const Job& c : children) {
        EXPECT_EQ(c.isChildJob.value, "true");
        EXPECT_EQ(c.parentId.value, QString::number(*stored.id.value));
        EXPECT_EQ(c.title.value, "two");
    }
    // One parent and two children, with no stray row.
    EXPECT_EQ(runTask(Job::getAll()).size(), 3);
}

TEST(SyncJobSaving, EditKeepsTheChildRowsWithTheirHistoryAndTheCreation)
{
    TempDatabase db;
    const Job base = parentRow("job", "2030-01-01 10:00:00");
    const Job first = runTask(saveSyncJob({base, {childOf(base, "b1")}, {}}));
    const qint64 oldChild = idList(first).first();
    History run;
    run.jobId = oldChild;
    run.startTime = QStringLiteral("2030-01-02T00:00:00");
    run.status = QStringLiteral("completed");
    runTask(History::insert(run));

    Job edited = parentRow("job renamed", "2031-05-05 05:05:05");
    edited.id = *first.id.value;
    // The new b1 entry has no id, so in this argument only the third member names the existing
    // child row.
    const Job second = runTask(saveSyncJob({edited, {childOf(edited, "b1")}, {oldChild}}));
    EXPECT_EQ(second.id.value, first.id.value);
    EXPECT_EQ(second.title.value, "job renamed");
    EXPECT_EQ(second.created.value, "2030-01-01 10:00:00"); // kept
    EXPECT_EQ(second.lastUpdated.value, "2031-05-05 05:05:05");
    const QList<qint64> ids = idList(second);
    // The destination kept is the same row, with its run history.
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids.first(), oldChild);
    EXPECT_EQ(runTask(Job::get(oldChild)).title.value, "job renamed");
    EXPECT_EQ(runTask(History::getHistoryOfJob(ids.first())).size(), 1);
    EXPECT_EQ(runTask(Job::getAll()).size(), 2);
}

TEST(SyncJobSaving, AFailedSaveLeavesTheStoredJobAsItWas)
{
    TempDatabase db;
    const Job base = parentRow("job", "2030-01-01 10:00:00");
    const Job first = runTask(saveSyncJob({base, {childOf(base, "b1")}, {}}));
    failInsertsTo("boom");

    Job edited = parentRow("changed", "2031-01-01 00:00:00");
    edited.id = *first.id.value;
    // The valid b2 precedes the refused one, so the failure can come after the parent and a child
    // have been written.
    EXPECT_TRUE(saveFails({edited, {childOf(edited, "b2"), childOf(edited, "boom")}, {}}));
    const Job after = runTask(Job::get(*first.id.value));
    EXPECT_EQ(after, first);
    EXPECT_EQ(runTask(Job::getChildJobs(after)).size(), 1);
    // Still the first parent and its b1 child; a leftover b2 would make three.
    EXPECT_EQ(runTask(Job::getAll()).size(), 2);

    // A new job whose child fails is not stored at all.
    EXPECT_TRUE(saveFails({base, {childOf(base, "boom")}, {}}));
    EXPECT_EQ(runTask(Job::getAll()).size(), 2);
}
