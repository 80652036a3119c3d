/*
 * Checks that replacing the current service set leaves no state behind and stops the background
 * work of the set before it. Both tests build a set with testservices::fresh(), put work into it
 * through the global accessors and then call fresh() again. The accessors resolve to the current
 * set, so whatever is needed from the old one is taken as a pointer or reference before the swap.
 */
#include "controller/services.h"

#include "controller/connection_controller.h"
#include "controller/job_group_info.h"
#include "controller/provider/job_status_provider.h"
#include "controller/task_scheduler.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/test_services.h"
#include "util/usage_data_collector.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(Services, EverySetHasItsOwnServicesAndTheAccessorsReachTheCurrentOne)
{
    Services& first = testservices::fresh();
    EXPECT_EQ(Services::current(), &first);
    // The two addresses are only compared after the swap, never dereferenced.
    ConnectionController* firstConnections = &connectionControllerProvider();
    JobStatusNotifier* firstTracker = &jobStatusProvider();
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    runTask(addJobGroupInfo("b", "dst", jobGroupKey(3), JobGroupType::copy, "a", "src",
                            QDateTime::currentDateTime(), true));
    runTask(UsageDataCollector::instance().logEvent(QStringLiteral("run_main_app")));

    Services& second = testservices::fresh();
    EXPECT_EQ(Services::current(), &second);
    EXPECT_NE(&connectionControllerProvider(), firstConnections);
    EXPECT_NE(&jobStatusProvider(), firstTracker);
    // Nothing the first set held reaches the second.
    EXPECT_TRUE(SyncItemsInfo::instance().localPaths.isEmpty());
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(3)), nullptr);
    EXPECT_TRUE(UsageDataCollector::instance().events().isEmpty());
}

TEST(Services, ARetiredSetWatchesNoMoreJobs)
{
    int polls = 0;
    ServiceSeams seams = testservices::defaults();
    seams.jobStatusSource = [&polls](int jobId) -> QCoro::Task<API::JobStatusReply> {
        ++polls;
        co_return API::JobStatusReply{JobStatus::failure(jobId, QStringLiteral("still running")), false};
    };
    testservices::fresh(seams);
    runTask(jobStatusProvider().addJobStatusFetch(nullptr, 5, {QStringLiteral("r:x")}, QStringLiteral("r"),
                                                  JobGroupType::copy, QString()));
    ASSERT_TRUE(waitUntil([&] { return polls >= 1; }, 3000));
    // This reference is used after the next fresh(), so the retired set has to stay allocated
    // until then.
    TaskScheduler& oldScheduler = TaskScheduler::instance();
    ASSERT_TRUE(oldScheduler.runsScheduledJobs());

    // The next set takes over; the monitor of the old one stops at its next turn, and its
    // scheduler starts no more scheduled runs.
    testservices::fresh();
    EXPECT_FALSE(oldScheduler.runsScheduledJobs());
    EXPECT_TRUE(TaskScheduler::instance().runsScheduledJobs());
    const int seen = polls;
    // Waits one full polling interval plus 300 ms, so a monitor that was still active would have
    // polled again and raised the count.
    QTest::qWait(JobStatusNotifier::kPollMs + 300);
    EXPECT_EQ(polls, seen);
    EXPECT_TRUE(jobStatusProvider().idle());
}
