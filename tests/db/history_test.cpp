/*
 * Drives the history store against a temporary database and reads the rows back to check what each
 * call did. The store calls take no database argument, so a test that touches rows constructs its
 * TempDatabase before the first of them, and runTask hands back the result of every call. Ids
 * returned by insert feed the later steps, which makes the order of statements within a test
 * matter. One test also opens the database file directly, to count rows in a table.
 */
#include "db/history.h"

#include "db/sqlite_fixture.h"
#include "support/async.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

namespace {

// Sets only job, start and status. The id comes from the insert, and other cells stay unset, which
// is why executionType later reads as its column default of 0.
History run(qint64 jobId, const QString& start, const QString& status = QStringLiteral("completed"))
{
    History h;
    h.jobId = jobId;
    h.startTime = start;
    h.status = status;
    return h;
}

QStringList startsOf(const QList<History>& rows)
{
    QStringList starts;
    for (const History& h : rows)
        starts << *h.startTime.value;
    // Sorting makes the comparisons independent of the order in which rows are returned. The texts
    // share one fixed-width format, so text order is also time order.
    starts.sort();
    return starts;
}

} // namespace

TEST(HistoryStore, LookupsOfMissingRows)
{
    TempDatabase db;
    // Absence has three forms here: an empty optional for a lookup by id, an empty record for the
    // latest run, and an empty list for a job's runs.
    EXPECT_FALSE(runTask(History::getHistory(42)).has_value());
    EXPECT_TRUE(runTask(History::getLatestHistoryOfJob(42)).isEmpty());
    EXPECT_TRUE(runTask(History::getHistoryOfJob(42)).isEmpty());
}

TEST(HistoryStore, InsertUpdateLatestAndDeletes)
{
    TempDatabase db;
    const qint64 first = runTask(History::insert(run(1, "2024-01-01T10:00:00.000", "running")));
    const qint64 second = runTask(History::insert(run(1, "2024-01-02T10:00:00.000")));
    runTask(History::insert(run(2, "2024-01-03T10:00:00.000")));
    // Job 2 has the newest start in the table, so getting the second row back also shows that the
    // search stays within job 1.
    EXPECT_EQ(runTask(History::getLatestHistoryOfJob(1)).id.value, second);
    EXPECT_EQ(runTask(History::getHistory(first))->executionType.value, 0); // the column's default

    // A partial record: startTime is left unset and must survive the update. The byte count is
    // above the 32-bit range, so a narrower type anywhere on the way would change it.
    History end;
    end.id = first;
    end.status = QStringLiteral("completed");
    end.numBytes = qint64(5'000'000'000);
    runTask(History::update(end));
    const History updated = *runTask(History::getHistory(first));
    EXPECT_EQ(updated.numBytes.value, 5'000'000'000);
    EXPECT_EQ(updated.startTime.value, QStringLiteral("2024-01-01T10:00:00.000"));

    runTask(History::updateJobId(1, 7));
    EXPECT_EQ(runTask(History::getHistoryOfJob(7)).size(), 2);
    runTask(History::deleteHistory(first));
    EXPECT_EQ(runTask(History::getHistoryOfJob(7)).size(), 1);
    runTask(History::deleteAll(7));
    EXPECT_TRUE(runTask(History::getHistoryOfJob(7)).isEmpty());
    EXPECT_EQ(runTask(History::getHistoryOfJob(2)).size(), 1);
}

TEST(HistoryStore, DateRangeBoundsAreInclusiveAndDefaultToTheCentury)
{
    TempDatabase db;
    for (const char* start : {"1999-12-31T23:00:00.000", "2024-01-01T00:00:00.000", "2024-06-01T12:00:00.000",
                              "2024-06-02T00:00:00.000"})
        runTask(History::insert(run(1, QString::fromLatin1(start))));
    // Equal to the third row's start to the millisecond, so that row turns up in both one-sided
    // ranges below only if each bound is inclusive.
    const QDateTime june1(QDate(2024, 6, 1), QTime(12, 0));
    // With just an upper bound the 1999 row is left out although it lies before June, so the
    // missing lower bound is not unlimited. With neither bound, all 4 rows come back, the 1999 one
    // included.
    EXPECT_EQ(startsOf(runTask(History::getHistoryOfJobWithDateRange(1, std::nullopt, june1))),
              (QStringList{"2024-01-01T00:00:00.000", "2024-06-01T12:00:00.000"}));
    EXPECT_EQ(startsOf(runTask(History::getHistoryOfJobWithDateRange(1, june1, std::nullopt))),
              (QStringList{"2024-06-01T12:00:00.000", "2024-06-02T00:00:00.000"}));
    EXPECT_EQ(runTask(History::getHistoryOfJobWithDateRange(1, std::nullopt, std::nullopt)).size(), 4);
}

TEST(HistoryStore, RunsLeftRunningAreClosedAsErrorsButThoseFollowed)
{
    TempDatabase db;
    const qint64 stale = runTask(History::insert(run(1, "2024-01-01T10:00:00.000", "running")));
    const qint64 done = runTask(History::insert(run(1, "2024-01-01T11:00:00.000", "completed")));
    const qint64 followed = runTask(History::insert(run(1, "2024-01-01T12:00:00.000", "running")));
    // Returns the number of rows closed. Of the three, one is already completed and one is in the
    // list to spare, which leaves 1.
    EXPECT_EQ(runTask(History::closeStaleRuns({followed}, QStringLiteral("its engine was ended"),
                                              QStringLiteral("2024-01-02 08:00:00"))),
              1);
    EXPECT_EQ(runTask(History::getHistory(stale))->status.value, QStringLiteral("error"));
    EXPECT_EQ(runTask(History::getHistory(stale))->failureDetails.value,
              QStringLiteral("its engine was ended"));
    EXPECT_EQ(runTask(History::getHistory(done))->status.value, QStringLiteral("completed"));
    EXPECT_EQ(runTask(History::getHistory(followed))->status.value, QStringLiteral("running"));
    // Nothing is spared this time, and the followed run is the last one still running, so the
    // count is 1 again.
    EXPECT_EQ(runTask(History::closeStaleRuns({}, {}, {})), 1);
}

// A running run keeps the engine it was started on beside its row, until it ends or goes.
TEST(HistoryStore, ARunningRunKeepsItsEngineUntilItEnds)
{
    TempDatabase db;
    const qint64 older = runTask(History::insert(run(1, "2024-01-01T09:00:00.000", "running")));
    const qint64 first = runTask(History::insert(run(1, "2024-01-01T10:00:00.000", "running")));
    const qint64 second = runTask(History::insert(run(2, "2024-01-01T11:00:00.000", "running")));
    const RunEngine engine{12, 4321, QStringLiteral("boot/98765")};
    runTask(History::recordEngine(first, engine));
    // Differs from the first engine in its leading number alone, so the comparison for the first
    // run would fail if the two records were mixed up.
    runTask(History::recordEngine(second, RunEngine{13, 4321, QStringLiteral("boot/98765")}));

    const QList<RunningRun> runs = runTask(History::runningRuns());
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].run.id.value, older);
    EXPECT_FALSE(runs[0].engine.has_value()); // written before engines were recorded
    EXPECT_EQ(runs[1].run.id.value, first);
    EXPECT_EQ(runs[1].run.startTime.value, QStringLiteral("2024-01-01T10:00:00.000"));
    EXPECT_EQ(runs[1].engine, engine);

    // Two engine records must go by different routes: the first when its run is updated to
    // completed, the second when its row is deleted. Closing stale runs then ends the oldest run,
    // which had no engine, so no running run is left.
    History ended = runs[1].run;
    ended.status = QStringLiteral("completed");
    runTask(History::update(ended));
    runTask(History::deleteHistory(second));
    runTask(History::closeStaleRuns({}, {}, {}));
    SqliteFile file(db.file());
    EXPECT_EQ(file.value("SELECT COUNT(*) FROM run_engine"), "0");
    EXPECT_TRUE(runTask(History::runningRuns()).isEmpty());
}

TEST(HistoryStore, StartTimeTextHasMilliseconds)
{
    EXPECT_EQ(History::isoText(QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 7))),
              QStringLiteral("2024-05-01T12:34:56.007"));
}
