/*
 * Checks how the job store opens, upgrades and replaces its SQLite file, and on which thread its
 * work and its memory are handled. Upgrade tests lay down a file with plain SQL first and then
 * make an ordinary request such as Job::getAll(), since the first use opens the store and brings
 * the file to version 6. Results are read back through a separate SqliteFile, so they show what is
 * on disk and not what the store remembers. TempDatabase has to be made before the file is written
 * or the store is used, as it supplies the path.
 */
#include "db/database_provider.h"

#include "db/history.h"
#include "db/job.h"
#include "db/sqlite_fixture.h"
#include "model/connection_info.h"
#include "support/async.h"
#include "support/temp_database.h"
#include "util/alert_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The names come in the table's column order, so comparing the lists checks the order as well as
// the presence of the columns.
QStringList columnsOf(SqliteFile& file, const QString& table)
{
    return file.column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
}

// Columns that later versions brought stand at the end, in the order they came, so a new file and
// an upgraded one must give the same list.
const QStringList kJobColumns{
    "id",         "title",    "type",          "lastUpdated", "lastExecution", "created",
    "srcRemote",  "srcPath",  "dstRemote",     "dstPath",     "configJson",    "anotherAddTargetList",
    "isChildJob", "parentId", "connectionName"};
const QStringList kHistoryColumns{"id",       "jobId",    "startTime",     "elapsedTime",   "status",
                                  "numFiles", "numBytes", "executionType", "failureDetails"};

// A database file as a program of schema `version` left it, with one job and one run.
void writeOldFile(const QString& path, int version, const QString& connectionName = QStringLiteral("nas"))
{
    SqliteFile file(path);
    QStringList job{"id INTEGER PRIMARY KEY AUTOINCREMENT",
                    "title TEXT",
                    "type INTEGER",
                    "lastUpdated TEXT",
                    "lastExecution TEXT",
                    "created TEXT",
                    "srcRemote TEXT",
                    "srcPath TEXT",
                    "dstRemote TEXT",
                    "dstPath TEXT",
                    "configJson TEXT"};
    // Version 2 adds the target list, 3 the child and parent columns, 4 the connection name. A
    // version 5 file has the same columns as version 4 and differs only in its number.
    if (version >= 2)
        job << "anotherAddTargetList TEXT";
    if (version >= 3)
        job << "isChildJob TEXT"
            << "parentId TEXT";
    if (version >= 4)
        job << "connectionName TEXT";
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with a half-written file.
    ASSERT_TRUE(file.exec(QStringLiteral("CREATE TABLE job (%1)").arg(job.join(", "))));
    ASSERT_TRUE(file.exec(
        "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, "
        "elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER)"));
    // Both lists grow together below: a column added to one needs its value at the same place in
    // the other.
    QString columns = "title, type, srcRemote, srcPath, dstRemote, dstPath, configJson";
    QString values = "'backup', 7, '/', '/home/a', 'work', '/docs', '{}'";
    if (version >= 2) {
        columns += ", anotherAddTargetList";
        values += ", '[5]'";
    }
    if (version >= 3) {
        columns += ", isChildJob, parentId";
        values += ", 'false', NULL";
    }
    if (version >= 4) {
        columns += ", connectionName";
        // The name is pasted into the statement as it is, so it must not contain a single quote.
        values += ", '" + connectionName + "'";
    }
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO job (%1) VALUES (%2)").arg(columns, values)));
    // The run refers to job 1, the id that the first insert into the new table gets.
    ASSERT_TRUE(file.exec("INSERT INTO history (jobId, startTime, elapsedTime, status, numFiles, numBytes) "
                          "VALUES (1, '2024-01-02T03:04:05.000', 12, 'completed', 3, 4096)"));
    ASSERT_TRUE(file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
}

} // namespace

TEST(DatabaseProvider, FirstStartCreatesTheWholeSchemaAtVersion6)
{
    TempDatabase db;
    Database* database = runTask(DatabaseProvider::instance().database());
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->path(), db.file());
    // No file was there before, so none was put aside.
    EXPECT_TRUE(database->keptBackup().isEmpty());
    // A second use gets the same open database.
    EXPECT_EQ(runTask(DatabaseProvider::instance().database()), database);

    SqliteFile file(db.file());
    EXPECT_EQ(file.value("PRAGMA user_version"), "6");
    EXPECT_EQ(columnsOf(file, "job"), kJobColumns);
    EXPECT_EQ(columnsOf(file, "history"), kHistoryColumns);
}

TEST(DatabaseProvider, EveryOlderVersionUpgradesWithItsRowsIntact)
{
    for (int version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        TempDatabase db;
        writeOldFile(db.file(), version);

        // The first request opens the store, so the upgrade has run by the time the rows are
        // returned.
        const QList<Job> jobs = runTask(Job::getAll());
        ASSERT_EQ(jobs.size(), 1);
        const Job& job = jobs[0];
        EXPECT_EQ(job.title.value, QStringLiteral("backup"));
        EXPECT_EQ(job.srcPath.value, QStringLiteral("/home/a"));
        EXPECT_EQ(job.dstRemote.value, QStringLiteral("work"));
        // A version 1 file has no such column, and its row must come out with an empty list
        // instead of null.
        EXPECT_EQ(job.anotherAddTargetList.value,
                  version >= 2 ? QStringLiteral("[5]") : QStringLiteral("[]"));
        EXPECT_EQ(job.isChildJob.value, QStringLiteral("false"));
        // Being set and null together means that the column was read and held NULL; a field that
        // was never filled would not be set.
        EXPECT_TRUE(job.parentId.isSet && job.parentId.isNull());
        // Files of versions 1 to 3 could not name a connection, so their jobs are given the
        // embedded one.
        EXPECT_EQ(job.connectionName.value,
                  version >= 4 ? QStringLiteral("nas") : ConnectionInfo::kEmbeddedName);

        const std::optional<History> run = runTask(History::getHistory(1));
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->numBytes.value, 4096);
        EXPECT_EQ(run->status.value, QStringLiteral("completed"));
        // None of the old files has this column, so 0 is what the upgrade fills in.
        EXPECT_EQ(run->executionType.value, 0);
        EXPECT_TRUE(run->failureDetails.isSet && run->failureDetails.isNull());

        SqliteFile file(db.file());
        EXPECT_EQ(file.value("PRAGMA user_version"), "6");
        EXPECT_EQ(columnsOf(file, "job"), kJobColumns);
        EXPECT_EQ(columnsOf(file, "history"), kHistoryColumns);
    }
}

TEST(DatabaseProvider, TheInternalConnectionsFormerNameMovesInAnyLetterCase)
{
    // The third name only begins like the former one and must stay as it is: the whole name is
    // compared, not its start.
    for (const auto& [stored, expected] :
         {std::pair<QString, QString>{"INTERNAL RCLONE", ConnectionInfo::kEmbeddedName},
          {"Internal Rclone", ConnectionInfo::kEmbeddedName},
          {"internal rclone 2", "internal rclone 2"}}) {
        SCOPED_TRACE(stored.toStdString());
        TempDatabase db;
        writeOldFile(db.file(), 4, stored);
        const QList<Job> jobs = runTask(Job::getAll());
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(jobs[0].connectionName.value, expected);
    }
}

TEST(DatabaseProvider, AFileWhoseColumnsAreAheadOfItsVersionStillUpgrades)
{
    TempDatabase db;
    writeOldFile(db.file(), 4);
    {
        // Version 4 on record, yet the history columns of version 6 are there already.
        SqliteFile file(db.file());
        ASSERT_TRUE(file.exec("ALTER TABLE history ADD COLUMN executionType INTEGER DEFAULT 0"));
        // 1 differs from the column's default of 0, so a column that was dropped and made again
        // would show up below.
        ASSERT_TRUE(file.exec("UPDATE history SET executionType = 1"));
    }
    const std::optional<History> run = runTask(History::getHistory(1));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->executionType.value, 1);
    SqliteFile file(db.file());
    EXPECT_EQ(file.value("PRAGMA user_version"), "6");
    // Only executionType was there beforehand; failureDetails still had to be added, so a column
    // that is found must not end the upgrade.
    EXPECT_EQ(columnsOf(file, "history"), kHistoryColumns);
}

TEST(DatabaseProvider, AFailedUpgradeChangesNothing)
{
    TempDatabase db;
    writeOldFile(db.file(), 2);
    {
        // A view in place of the history table makes the last step fail, after the job
        // table's steps have run.
        SqliteFile file(db.file());
        // SQLite cannot add a column to a view, which is what stops the upgrade at the history
        // table.
        ASSERT_TRUE(file.exec("DROP TABLE history"));
        ASSERT_TRUE(file.exec("CREATE VIEW history AS SELECT 1 AS id"));
    }
    // An exception must not leave a task that the test waits for.
    const QString error = runTask([]() -> QCoro::Task<QString> {
        try {
            co_await Job::getAll();
        } catch (const DbError& e) {
            co_return e.message();
        }
        // An empty text means that nothing was thrown, and the check below then fails.
        co_return QString();
    }());
    EXPECT_FALSE(error.isEmpty());
    SqliteFile file(db.file());
    // The number is still 2 and the job table lacks the column an earlier step had added, so the
    // steps are undone together and the next start can try again from version 2.
    EXPECT_EQ(file.value("PRAGMA user_version"), "2");
    EXPECT_FALSE(columnsOf(file, "job").contains("isChildJob"));
}

TEST(DatabaseProvider, ANewerFileIsKeptAsABackupAndTheUserIsTold)
{
    TempDatabase db;
    {
        // The inner block closes this connection before the store opens the same file.
        SqliteFile file(db.file());
        ASSERT_TRUE(file.exec("CREATE TABLE job (id INTEGER PRIMARY KEY, title TEXT, future TEXT)"));
        ASSERT_TRUE(file.exec("INSERT INTO job (title, future) VALUES ('from the future', 'x')"));
        // One above the version this program writes, the smallest number that counts as newer.
        ASSERT_TRUE(file.exec("PRAGMA user_version = 7"));
    }
    // The alert state is shared by the whole process: a leftover alert would satisfy the check
    // below, and one left behind could mislead a later test.
    globalAlertProvider().clearAlert();
    Database* database = runTask(DatabaseProvider::instance().database());
    const QString backup = database->keptBackup();
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_TRUE(globalAlertProvider().state().visible);
    EXPECT_TRUE(globalAlertProvider().state().message.contains(QDir::toNativeSeparators(backup)));
    // The store goes on with a new, empty file at the usual path, while the old rows stay readable
    // in the backup.
    EXPECT_TRUE(runTask(Job::getAll()).isEmpty());
    {
        SqliteFile kept(backup);
        EXPECT_EQ(kept.value("PRAGMA user_version"), "7");
        EXPECT_EQ(kept.value("SELECT title FROM job"), "from the future");
    }
    SqliteFile file(db.file());
    EXPECT_EQ(file.value("PRAGMA user_version"), "6");
    globalAlertProvider().clearAlert();
}

// What a request is given (the records of an import, say) is freed on the database's thread
// once the request has run there, whether it succeeded or failed: freeing tens of thousands
// of records would otherwise hold up the event loop.
TEST(DatabaseProvider, WhatARequestIsGivenIsFreedOnTheDatabasesThread)
{
    TempDatabase db;
    Database* database = runTask(DatabaseProvider::instance().database());
    // Shared by every copy of the request, as a list's records are: freed with the last one.
    struct Payload
    {
        explicit Payload(std::atomic<QThread*>* freed) : freedOn(freed) {}
        ~Payload() { *freedOn = QThread::currentThread(); }
        std::atomic<QThread*>* freedOn;
    };
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed request" : "request that succeeds");
        std::atomic<QThread*> freedOn{nullptr};
        std::atomic<QThread*> ranOn{nullptr};
        // Moved on at each step from here, not copied: a reference left in this thread could be
        // the last one and free the payload here.
        auto payload = std::make_shared<Payload>(&freedOn);
        // An exception must not leave a task that the test waits for.
        const int answer = runTask([](Database* database, std::shared_ptr<Payload> payload,
                                      std::atomic<QThread*>* ranOn, bool fails) -> QCoro::Task<int> {
            // The lambda gets its data as parameters because those are copied into the coroutine's
            // frame, while captures would stay in the lambda object, which can be gone before the
            // coroutine ends.
            try {
                co_return co_await database->run<int>(
                    [payload = std::move(payload), ranOn, fails](SqlConnection& c) {
                        *ranOn = QThread::currentThread();
                        // The missing table makes exec throw inside the request, so the payload is
                        // also followed on the way out through an exception.
                        if (fails)
                            c.exec(QStringLiteral("SELECT * FROM no_such_table"));
                        return 1;
                    });
            } catch (const DbError&) {
                co_return -1;
            }
        }(database, std::move(payload), &ranOn, fails));
        EXPECT_EQ(answer, fails ? -1 : 1);
        ASSERT_NE(ranOn.load(), nullptr);
        EXPECT_NE(ranOn.load(), QThread::currentThread());
        // There is no wait here: the payload must be gone by the time the answer arrives, and if
        // it were not, freedOn would still be null.
        EXPECT_EQ(freedOn.load(), ranOn.load());
    }
}

TEST(DatabaseProvider, ALargeListOfWhatWasReadIsFreedOnTheDatabasesThreadAndASmallOneAtOnce)
{
    TempDatabase db;
    // Asks the store for its thread by running a request that returns the thread it is on.
    QThread* const databaseThread = runTask([]() -> QCoro::Task<QThread*> {
        Database* database = co_await DatabaseProvider::instance().database();
        co_return co_await database->run<QThread*>([](SqlConnection&) { return QThread::currentThread(); });
    }());
    ASSERT_NE(databaseThread, QThread::currentThread());
    struct Record
    {
        explicit Record(std::atomic<QThread*>* freed) : freedOn(freed) {}
        ~Record() { *freedOn = QThread::currentThread(); }
        std::atomic<QThread*>* freedOn;
    };
    // kFreeAsideFrom itself counts as large and one less as small, so the two sizes sit on either
    // side of the limit.
    const struct
    {
        const char* what;
        qsizetype size;
        bool open;
    } cases[] = {
        {"large list, store open", kFreeAsideFrom, true},
        {"small list, store open", kFreeAsideFrom - 1, true},
        {"large list, no store open", kFreeAsideFrom, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This lets go of the store, and nothing later in the loop opens it again, so the case
        // without a store has to stay last.
        if (!c.open)
            db.reopen();
        std::atomic<QThread*> freedOn{nullptr};
        // The elements share a single Record, so its destructor runs once, when the last element
        // goes, and marks the end of the whole list.
        QList<std::shared_ptr<Record>> list(c.size, std::make_shared<Record>(&freedOn));
        freeOnStoreThread(std::move(list));
        // A large list is freed on another thread, possibly after the call has returned, so the
        // result has to be awaited.
        ASSERT_TRUE(waitUntil([&] { return freedOn.load() != nullptr; }));
        if (c.size < kFreeAsideFrom)
            EXPECT_EQ(freedOn.load(), QThread::currentThread());
        else if (c.open)
            EXPECT_EQ(freedOn.load(), databaseThread);
        else
            EXPECT_NE(freedOn.load(), QThread::currentThread());
    }
}

TEST(DatabaseProvider, ARowByRowReadThatPausesBetweenSlicesGivesEveryRowAsAQueryDoes)
{
    TempDatabase db;
    Database* database = runTask(DatabaseProvider::instance().database());
    // Everything runs in one request because the connection is only handed to code on the store's
    // thread; the results come back as copies to be checked here.
    const auto [listed, read, failed] =
        runTask(database->run<std::tuple<QList<SqlRow>, QList<SqlRow>, bool>>([](SqlConnection& c) {
            c.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER)"));
            // Stored out of id order, with a null: a read gives them by id, as a query does.
            for (const int id : {7, 3, 12, 1, 9, 4})
                c.insert(QStringLiteral("t"),
                         {{QStringLiteral("id"), id},
                          {QStringLiteral("v"), id == 9 ? QVariant() : QVariant(QString::number(id))},
                          {QStringLiteral("n"), id * 10}});
            QList<SqlRow> read;
            // A slice of no time: it pauses after every row.
            c.forEachRow(
                QStringLiteral("SELECT * FROM t WHERE id > ?"), {2},
                [&](const SqlRow& row) { read.append(row); }, 0);
            bool failed = false;
            try {
                c.forEachRow(QStringLiteral("SELECT * FROM no_such_table"), {}, [](const SqlRow&) {});
            } catch (const DbError&) {
                failed = true;
            }
            return std::tuple{c.query(QStringLiteral("SELECT * FROM t WHERE id > ?"), {2}), read, failed};
        }));
    // Six rows were stored, and the condition id > 2 leaves out id 1. The rest come as 3, 4, 7, 9,
    // 12.
    ASSERT_EQ(listed.size(), 5);
    EXPECT_EQ(read, listed);
    EXPECT_EQ(sqlRowValue(read.first(), QStringLiteral("id")).toLongLong(), 3);
    // Index 3 is id 9, the row stored with a null text.
    EXPECT_TRUE(sqlRowValue(read[3], QStringLiteral("v")).isNull());
    EXPECT_TRUE(failed);
}
