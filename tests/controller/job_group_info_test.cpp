/*
 * Stores job group records under string keys through an awaited task, then reads them back, either
 * as a shared pointer or through getters that take the key. The tests change fields through that
 * pointer, and the getters see the change because both reach the same record. A test adds its
 * record before it relies on it, while "job/404" is never added and shows what an unknown key
 * gives.
 */
#include "controller/job_group_info.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

class JobGroups : public ::testing::Test
{
protected:
    JobGroupInfoPtr add(const QString& key, const QString& srcRemote = "src", const QString& srcPath = "a",
                        const QString& dstRemote = "dst", const QString& dstPath = "b")
    {
        // The path comes before the remote here, and the destination before the source, the
        // reverse of this helper's own order. All of them are strings, so a swap would still
        // compile.
        runTask(addJobGroupInfo(dstPath, dstRemote, key, JobGroupType::upload, srcPath, srcRemote,
                                QDateTime::currentDateTime(), true));
        return getJobGroupInfo(key);
    }

    static TransferringItem inFlight(double speed)
    {
        TransferringItem item;
        item.name = "f";
        item.size = 10;
        item.speed = speed;
        return item;
    }
};

} // namespace

TEST_F(JobGroups, RecordsAreReplacedAndRead)
{
    const JobGroupInfoPtr first = add("job/1", "gdrive", "Photos", "", "/home/ann");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dstPath, "/home/ann");
    EXPECT_EQ(first->srcRemote, "gdrive");
    EXPECT_EQ(first->totalBytes, 0);
    EXPECT_FALSE(first->jobManagerJobId);
    // Marks the first record. The 0 read from the second one shows that adding under a used key
    // starts afresh and carries nothing over.
    first->transfers = 7;
    setJobGroupJobManagerJobId("job/1", 42);
    EXPECT_EQ(getJobGroupInfo("job/1")->jobManagerJobId, 42);
    setJobGroupJobManagerJobId("job/404", 1); // nothing to set

    const JobGroupInfoPtr second = add("job/1", "other");
    EXPECT_NE(second, first);
    EXPECT_EQ(second->transfers, 0);
    EXPECT_FALSE(second->jobManagerJobId);
    EXPECT_EQ(getJobGroupTypeName("job/1"), "Upload");
    EXPECT_EQ(getJobGroupTypeName("job/404"), "None");
    EXPECT_EQ(getJobGroupSrcRemote("job/1"), "other");
    EXPECT_EQ(getJobGroupDstRemote("job/1"), "dst");
    EXPECT_FALSE(getJobGroupSrcRemote("job/404"));
}

TEST_F(JobGroups, SidesAsOneText)
{
    const struct
    {
        QString remote, path, expected;
    } cases[] = {
        {"D:/", "Users/a", "D:/Users/a"},
        {"/", "home/a", "/home/a"},
        {"work", "docs", "work:docs"},
        {"work", "", "work"},
        {"", "", ""},
    };
    // Both sides get the same pair, so one expected text checks both getters. A remote ending in a
    // slash is joined as it is, a named one with a colon, which is dropped when the path is empty.
    for (const auto& c : cases) {
        add("job/1", c.remote, c.path, c.remote, c.path);
        EXPECT_EQ(getJobGroupSrcRemotePath("job/1"), c.expected) << c.remote.toStdString();
        EXPECT_EQ(getJobGroupDstRemotePath("job/1"), c.expected) << c.remote.toStdString();
    }
    EXPECT_EQ(getJobGroupSrcRemotePath("job/404"), "");
}

TEST_F(JobGroups, TransferTime)
{
    const JobGroupInfoPtr info = add("job/1");
    // Fractions are cut, not rounded: 3725.9 s is 1 h, 2 min and 5 s. Hours may grow past two
    // digits and don't roll over into days.
    const std::pair<double, QString> cases[] = {
        {0, "00:00:00"}, {3725.9, "01:02:05"}, {359999.99, "99:59:59"}, {360000.5, "100:00:00"}};
    for (const auto& [seconds, expected] : cases) {
        info->transferTime = seconds;
        EXPECT_EQ(getJobGroupTransferTime("job/1"), expected) << seconds;
    }
}

TEST_F(JobGroups, SpeedToShow)
{
    EXPECT_EQ(calculateSpeed("job/404", StatsItem{}), 0);
    const JobGroupInfoPtr info = add("job/1");
    // Differs from the item speeds below, so a result tells which source it came from.
    info->speedCalculator.average = 1234.5;

    StatsItem over;
    over.bytes = 5000;
    over.totalBytes = 4000;
    over.transferring = QList<TransferringItem>{inFlight(99)};
    EXPECT_EQ(calculateSpeed("job/1", over), 0);
    EXPECT_EQ(info->speedCalculator.lastBytes, 0); // not fed

    StatsItem one;
    one.bytes = 100;
    one.totalBytes = 4000;
    // A single transfer gives its own speed, yet the calculator is still fed the 100 bytes.
    one.transferring = QList<TransferringItem>{inFlight(1048576.0)};
    EXPECT_EQ(calculateSpeed("job/1", one), 1048576.0);
    EXPECT_EQ(info->speedCalculator.lastBytes, 100);

    StatsItem two = one;
    // With two transfers the average is used, not their sum of 3.
    two.transferring = QList<TransferringItem>{inFlight(1), inFlight(2)};
    EXPECT_EQ(calculateSpeed("job/1", two), 1234.5);
    StatsItem none = one;
    none.transferring.reset();
    EXPECT_EQ(calculateSpeed("job/1", none), 1234.5);
}
