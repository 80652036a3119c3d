/*
 * Checks how statistics fetched for a job become a live row and update the job's record. A row
 * appears only once its id is marked active, and a fetch then fills the row and, if one is
 * registered, the record under the same job key. The tests cover three sources: a real engine with
 * finished copies, a selection that cannot be reached, and a fake server whose answers turn bad
 * after a good one. Together they separate a first fetch that fails, which gives an empty row,
 * from a later failure, which leaves the last figures standing.
 */
#include "controller/provider/job_stats_provider.h"

#include "controller/api.h"
#include "controller/job_group_info.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/selected_engine.h"

#include <gtest/gtest.h>

namespace {

class LiveStats : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp keeps the test body from running without a working engine.
    void SetUp() override { ASSERT_TRUE(session.ok()); }
    // A finished copy of one file of `size` bytes; its statistics group stays with the engine.
    int finishedCopy(const QString& name, int size)
    {
        // The source folder is shared by the calls, so the second copy takes a.bin along with
        // b.bin; exact figures are therefore checked for the first job alone.
        session.writeFile("src/" + name, QByteArray(size, 'x'));
        const int id = runTask(
            API::syncCopyJob(session.path("src"), session.path("dst-" + name), JobGroupType::copy, nullptr));
        session.waitForJob(id);
        return id;
    }
    EngineSession session;
};

} // namespace

TEST_F(LiveStats, RowsOfActiveJobsAndTheirRecords)
{
    auto& holder = jobStatsByJobIdProvider();
    const int first = finishedCopy("a.bin", 3000);
    const int second = finishedCopy("b.bin", 10);
    runTask(addJobGroupInfo("", "", jobGroupKey(first), JobGroupType::copy, "", "",
                            QDateTime::currentDateTime(), true));

    runTask(holder.fetchJobStatusById(first)); // not active: no row
    EXPECT_TRUE(holder.state().isEmpty());

    // Both copies have already ended: a row depends on the id being active in the holder, not on
    // the engine still running the job.
    holder.addActiveJobId(first);
    holder.addActiveJobId(second);
    runTask(holder.fetchJobStatusById(first));
    runTask(holder.fetchJobStatusById(second));
    ASSERT_EQ(holder.state().size(), 2);
    EXPECT_EQ(holder.state()[0].jobId, first);
    EXPECT_TRUE(holder.state()[0].expanded);
    EXPECT_EQ(holder.state()[0].stats.bytes, 3000);
    const JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(first));
    EXPECT_EQ(info->totalBytes, 3000);
    EXPECT_EQ(info->transfers, 1);
    EXPECT_EQ(info->errors, 0);

    // A toggled row keeps its state through a refresh, and keeps its place.
    holder.toggleExpand(first);
    runTask(holder.fetchJobStatusById(first));
    EXPECT_EQ(holder.state()[0].jobId, first);
    EXPECT_FALSE(holder.state()[0].expanded);

    // Removal drops the active mark together with the row, which is why the fetch after it brings
    // nothing back.
    runTask(holder.removeFetchJobStatusById(first));
    ASSERT_EQ(holder.state().size(), 1);
    EXPECT_FALSE(holder.isActive(first));
    runTask(holder.fetchJobStatusById(first)); // removed: stays away
    EXPECT_EQ(holder.state().size(), 1);
}

TEST(LiveStatsUnreachable, FailedRequestGivesAnEmptyRowAndKeepsTheErrorCount)
{
    SelectedEngine closed(QStringLiteral("linux"));
    auto& holder = jobStatsByJobIdProvider();
    runTask(addJobGroupInfo("", "", jobGroupKey(3), JobGroupType::copy, "", "", QDateTime::currentDateTime(),
                            true));
    // A nonzero count set beforehand makes it visible if a failed fetch were to overwrite it with
    // 0.
    getJobGroupInfo(jobGroupKey(3))->errors = 2;
    holder.addActiveJobId(3);
    runTask(holder.fetchJobStatusById(3));
    ASSERT_EQ(holder.state().size(), 1);
    EXPECT_EQ(holder.state()[0].stats, StatsItem{});
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(3))->errors, 2);
}

TEST(LiveStatsOutage, AFailedRefreshKeepsTheLastFigures)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    SelectedEngine selected(QStringLiteral("linux"), server.address());
    FakeHttpServer::Response good;
    good.body =
        R"({"bytes":1000,"totalBytes":5000,"transfers":1,"totalTransfers":2,"errors":0,"transferTime":4.5})";
    server.setResponse(good);
    auto& holder = jobStatsByJobIdProvider();
    runTask(addJobGroupInfo("", "", jobGroupKey(8), JobGroupType::copy, "", "", QDateTime::currentDateTime(),
                            true));
    holder.addActiveJobId(8);
    runTask(holder.fetchJobStatusById(8));
    ASSERT_TRUE(holder.rowOf(8));
    // Taken by value, so that the later comparison is with the figures as they were and not with
    // the holder's current row.
    const JobStatsItemJobId before = *holder.rowOf(8);
    ASSERT_EQ(before.stats.bytes, 1000);

    FakeHttpServer::Response broken[2];
    // Two kinds of failure: an error status with a readable JSON body, and a body that cannot be
    // parsed under the default status.
    broken[0].status = 500;
    broken[0].body = R"({"error":"boom"})";
    broken[1].body = "not json";
    for (const auto& answer : broken) {
        server.setResponse(answer);
        runTask(holder.fetchJobStatusById(8));
        // The whole row is compared, so a lost row fails here as well as a changed figure.
        EXPECT_EQ(holder.rowOf(8), before) << answer.status;
        const JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(8));
        EXPECT_EQ(info->totalBytes, 5000);
        EXPECT_EQ(info->transfers, 1);
        EXPECT_EQ(info->totalTransfers, 2);
        EXPECT_DOUBLE_EQ(info->transferTime, 4.5);
    }
}
