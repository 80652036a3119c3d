#include "controller/provider/job_stats_provider.h"

#include "controller/api.h"
#include "controller/job_group_info.h"
#include "support/async.h"
#include "support/engine_session.h"

#include <gtest/gtest.h>

namespace {

class LiveStats : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(session.ok()); }
    // A finished copy of one file of `size` bytes; its statistics group stays with the engine.
    int finishedCopy(const QString& name, int size)
    {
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
    getJobGroupInfo(jobGroupKey(3))->errors = 2;
    holder.addActiveJobId(3);
    runTask(holder.fetchJobStatusById(3));
    ASSERT_EQ(holder.state().size(), 1);
    EXPECT_EQ(holder.state()[0].stats, StatsItem{});
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(3))->errors, 2);
}
