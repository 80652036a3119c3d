/*
 * Checks that the log puts each new entry at the front and notifies once per entry, that a null
 * reference adds nothing, and that enum values turn into the expected texts. Both logging steps
 * work on one shared log, so it is cleared before each of them.
 */
#include "controller/provider/job_state_log_provider.h"

#include <gtest/gtest.h>

TEST(JobStateLog, NewestFirstAndNullReferenceWritesNothing)
{
    auto& log = jobStateLogProvider();
    log.clear();
    addJobStateLog(nullptr, "INFO", "Sync", OperationStatus::success, "x");
    EXPECT_TRUE(log.state().isEmpty());

    int notified = 0;
    QObject scope; // the log lives for the whole process: the counting ends with the test
    // Connected after the clear and the ignored null call, so the count covers just the three
    // additions below.
    QObject::connect(&log, &NotifierBase::changed, &scope, [&] { ++notified; });
    for (const char* details : {"1", "2", "3"})
        addJobStateLog(ViewRef::global(), "INFO", "Sync", OperationStatus::success, details);
    ASSERT_EQ(log.state().size(), 3);
    EXPECT_EQ(log.state()[0].details, QStringLiteral("3"));
    EXPECT_EQ(log.state()[2].details, QStringLiteral("1"));
    EXPECT_EQ(notified, 3);

    log.clear();
    addJobStateLog(ViewRef::global(), "ERROR", "Delete", OperationStatus::failed, "Status Code: 500");
    ASSERT_EQ(log.state().size(), 1);
    EXPECT_EQ(log.state()[0].eventType, QStringLiteral("ERROR"));
}

TEST(JobStateLog, TextForms)
{
    EXPECT_EQ(operationStatusText(OperationStatus::exception), QStringLiteral("OperationStatus.exception"));
    EXPECT_EQ(jobGroupTypeText(JobGroupType::newFolder), QStringLiteral("JobGroupType.newFolder"));
    EXPECT_EQ(jobGroupTypeLabel(JobGroupType::delete_), QStringLiteral("Delete"));
    // The trailing underscore exists because delete is a C++ keyword; the text drops it.
    EXPECT_EQ(jobGroupTypeText(JobGroupType::delete_), QStringLiteral("JobGroupType.delete"));
}
