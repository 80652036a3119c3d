/*
 * Runs real copies through an engine session and checks how finished files are grouped per job:
 * newest entry first, refreshed in place, with zero-byte files left out. The fixture writes files,
 * copies them, waits for the job and registers its record, which the holder then links to the
 * entry it fetches. A second test needs no engine: it sets the state directly to check the error
 * count.
 */
#include "controller/provider/core_transferred_provider.h"

#include "controller/api.h"
#include "support/async.h"
#include "support/engine_session.h"

#include <gtest/gtest.h>

namespace {

class FinishedFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(session.ok()); }
    int finishedCopy(const QString& folder, const QMap<QString, int>& files)
    {
        for (auto it = files.begin(); it != files.end(); ++it)
            session.writeFile(folder + "/" + it.key(), QByteArray(it.value(), 'x'));
        // This yields a job id while the copy may still be running, hence the wait before anything
        // reads its transfers.
        const int id = runTask(API::syncCopyJob(session.path(folder), session.path(folder + "-copy"),
                                                JobGroupType::copy, nullptr));
        session.waitForJob(id);
        runTask(addJobGroupInfo("", "", jobGroupKey(id), JobGroupType::copy, "", "",
                                QDateTime::currentDateTime(), true));
        return id;
    }
    EngineSession session;
};

} // namespace

TEST_F(FinishedFiles, NewestJobFirstAndRefreshKeepsPlace)
{
    auto& holder = coreTransferredJobProvider();
    const int first = finishedCopy("one", {{"a", 5}, {"b", 6}});
    const int second = finishedCopy("two", {{"c", 7}});
    const int emptyOnly = finishedCopy("three", {{"zero", 0}});

    runTask(holder.fetchTransferredByJob(first));
    runTask(holder.fetchTransferredByJob(second));
    ASSERT_EQ(holder.state().size(), 2);
    EXPECT_EQ(holder.state()[0].jobId, second);
    EXPECT_EQ(holder.state()[1].jobId, first);
    EXPECT_EQ(holder.state()[1].transferredItems.size(), 2);
    EXPECT_FALSE(holder.state()[1].expanded);
    EXPECT_EQ(holder.state()[1].jobGroupInfo, getJobGroupInfo(jobGroupKey(first)));
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(first))->transfers, 2);

    // Expanding the older entry before fetching it again shows that a refresh neither resets the
    // flag nor moves the entry to the front.
    holder.toggleExpand(first);
    runTask(holder.fetchTransferredByJob(first));
    EXPECT_EQ(holder.state()[1].jobId, first);
    EXPECT_TRUE(holder.state()[1].expanded);

    // Only files of 0 bytes: nothing changes, not even the record's count.
    getJobGroupInfo(jobGroupKey(emptyOnly))->transfers = 9;
    runTask(holder.fetchTransferredByJob(emptyOnly));
    EXPECT_EQ(holder.state().size(), 2);
    // The planted 9 differs from any real count here, so a write to the record would show.
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(emptyOnly))->transfers, 9);

    holder.removeTransferredItem(second);
    ASSERT_EQ(holder.state().size(), 1);
    holder.clear();
    EXPECT_TRUE(holder.state().isEmpty());
}

TEST(FinishedFilesErrors, CountsFilesWithAnErrorText)
{
    auto& holder = coreTransferredJobProvider();
    TransferredItem ok, failed, blank;
    ok.name = "ok";
    failed.error = "permission denied";
    blank.error = "";
    holder.setState({TransferredJob{4, {ok, failed, blank, failed}, nullptr, false}});
    // Only the two uses of failed count: ok has no error set and blank holds an empty text.
    EXPECT_EQ(holder.countErrorsForJob(4), 2);
    EXPECT_EQ(holder.countErrorsForJob(5), 0);
}
