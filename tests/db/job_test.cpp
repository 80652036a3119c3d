/*
 * Stores jobs in a temporary database and reads them back to check partial updates, child lists,
 * parent links and changes of connection. Records come from makeJob, go through the static Job
 * calls by way of runTask, and are compared cell by cell. The tests that store rows construct a
 * TempDatabase first, because those calls act on the current database without being given one. The
 * test of the JSON form works on a record in memory and needs no database.
 */
#include "db/job.h"

#include "db/sqlite_fixture.h"
#include "support/async.h"
#include "support/temp_database.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Leaves id, the dates and parentId unset. The child flag and the child list are text cells,
// holding "false" and a JSON array, not a bool and a list.
Job makeJob(const QString& title, const QString& connection = QStringLiteral("nas"))
{
    Job job;
    job.title = title;
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = QStringLiteral("/home/a");
    job.dstRemote = QStringLiteral("work");
    job.dstPath = QStringLiteral("/docs");
    job.configJson = QStringLiteral("{}");
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = connection;
    return job;
}

} // namespace

TEST(JobStore, InsertGetUpdateAndDelete)
{
    TempDatabase db;
    // Must be attached before the insert, since a spy records only signals emitted after it is
    // connected.
    QSignalSpy changed(&DatabaseProvider::instance(), &DatabaseProvider::jobsChanged);
    const qint64 id = runTask(Job::insert(makeJob("a")));
    EXPECT_GT(id, 0);
    EXPECT_EQ(changed.count(), 1);

    Job stored = runTask(Job::get(id));
    EXPECT_EQ(stored.id.value, id);
    EXPECT_EQ(stored.title.value, QStringLiteral("a"));
    // isSet says the column was read and isNull that it held no value. A record for a missing row
    // differs in having isSet false, as checked after the delete below.
    EXPECT_TRUE(stored.lastExecution.isSet && stored.lastExecution.isNull());

    // Only the cells that were set reach the row.
    Job change;
    change.id = id;
    change.lastExecution = QStringLiteral("2024-05-01 10:00:00");
    runTask(Job::update(change));
    stored = runTask(Job::get(id));
    EXPECT_EQ(stored.title.value, QStringLiteral("a"));
    EXPECT_EQ(stored.lastExecution.value, QStringLiteral("2024-05-01 10:00:00"));

    // A value with quotes and SQL in it is stored as it is.
    change.title = QStringLiteral("x'); DROP TABLE job; --");
    // The record still carries the id and lastExecution from the first update, so this one writes
    // both cells.
    runTask(Job::update(change));
    EXPECT_EQ(runTask(Job::get(id)).title.value, QStringLiteral("x'); DROP TABLE job; --"));

    runTask(Job::deleteJob(id));
    const Job missing = runTask(Job::get(id));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_FALSE(missing.id.isSet);
    EXPECT_TRUE(runTask(Job::getAll()).isEmpty());
}

TEST(JobStore, ChildJobsComeInListOrderWithAnEmptyRecordForAMissingId)
{
    TempDatabase db;
    const qint64 first = runTask(Job::insert(makeJob("child 1")));
    const qint64 second = runTask(Job::insert(makeJob("child 2")));
    Job parent = makeJob("parent");

    // The first list reverses the insertion order, so the result can match only by following the
    // list. An id without a row, 999, keeps its place as an empty record. Text that is empty or
    // not JSON, and a number that is not whole, give no children.
    for (const auto& [list, titles] : std::initializer_list<std::pair<QString, QStringList>>{
             {QStringLiteral("[%1,%2]").arg(second).arg(first), {"child 2", "child 1"}},
             {QStringLiteral("[%1,999]").arg(first), {"child 1", ""}},
             {"[]", {}},
             {"", {}},
             {"not json", {}},
             {"[1.5]", {}}}) {
        SCOPED_TRACE(list.toStdString());
        parent.anotherAddTargetList = list;
        QStringList got;
        // The parent is never inserted: the list is read from the record passed in. An empty
        // record has no title, which valueOr turns into the "" expected for id 999.
        for (const Job& child : runTask(Job::getChildJobs(parent)))
            got << child.title.valueOr(QString());
        EXPECT_EQ(got, titles);
    }
    EXPECT_TRUE(runTask(Job::getChildJobs(Job{})).isEmpty());
}

TEST(JobStore, ChildLinksAndConnectionOperations)
{
    TempDatabase db;
    const qint64 parent = runTask(Job::insert(makeJob("parent")));
    Job childJob = makeJob("child");
    childJob.isChildJob = QStringLiteral("true");
    const qint64 child = runTask(Job::insert(childJob));
    runTask(Job::updateParentId(child, parent));
    // The parent's id is passed as a number but stored as text.
    EXPECT_EQ(runTask(Job::get(child)).parentId.value, QString::number(parent));
    runTask(Job::insert(makeJob("elsewhere", QStringLiteral("other"))));

    // Parent and child are on "nas" and move, giving 2, while "elsewhere" stays on its own
    // connection. The apostrophe would break a statement built by pasting the name between quotes.
    runTask(Job::updateConnectionName(QStringLiteral("nas"), QStringLiteral("O'Brien NAS")));
    int moved = 0;
    for (const Job& job : runTask(Job::getAll()))
        moved += job.connectionName.value == QStringLiteral("O'Brien NAS");
    EXPECT_EQ(moved, 2);

    // The parent's own child list is still "[]", so the link in play is the parentId written
    // above. The parent must remain, as the next step removes it by its connection.
    runTask(Job::deleteChildJobs(parent));
    EXPECT_TRUE(runTask(Job::get(child)).isEmpty());
    EXPECT_FALSE(runTask(Job::get(parent)).isEmpty());

    runTask(Job::deleteJobByConnectionName(QStringLiteral("O'Brien NAS")));
    const QList<Job> left = runTask(Job::getAll());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].title.value, QStringLiteral("elsewhere"));
}

TEST(JobStore, JsonFormHasAllFieldsInTableOrder)
{
    Job job = makeJob("a");
    job.id = qint64(3);
    const QByteArray json = job.toJson().toJson();
    // Compares bytes instead of parsed objects, because parsing would hide the order of the keys.
    // Cells that were never set appear as null, not left out.
    EXPECT_EQ(json, QByteArray(
                        "{\"id\":3,\"title\":\"a\",\"type\":7,\"lastUpdated\":null,\"lastExecution\":null,"
                        "\"created\":null,\"srcRemote\":\"/\",\"srcPath\":\"/home/a\",\"dstRemote\":\"work\","
                        "\"dstPath\":\"/docs\",\"configJson\":\"{}\",\"anotherAddTargetList\":\"[]\","
                        "\"isChildJob\":\"false\",\"parentId\":null,\"connectionName\":\"nas\"}"));
    EXPECT_EQ(job.toString(),
              QStringLiteral("Job{id: 3, title: a, type: 7, lastUpdated: null, created: null}"));
    Job sameId;
    sameId.id = qint64(3);
    // The second record shares nothing but the id, so the hash must depend on the id alone.
    EXPECT_EQ(qHash(job), qHash(sameId));
}
