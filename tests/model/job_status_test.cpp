/*
 * Reads job status answers, writes them back and builds the value that reports a failed query. An
 * answer needs an id, while the other fields may be absent and are then kept as unset. Equality
 * and hash cover the contents of the output, so both must follow when a field is added.
 */
#include "model/job_status.h"

#include "support/qt_printers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
std::optional<JobStatus> read(const char* text)
{
    return JobStatus::fromJson(QJsonDocument::fromJson(text).object());
}
} // namespace

TEST(JobStatus, ReadingRules)
{
    // A null "finished" means not finished, as does an absent one; the unknown "duration" does no
    // harm.
    const auto running = read(R"({"id": 7, "finished": null, "duration": 1.5})");
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->isFinished());
    EXPECT_FALSE(read(R"({"id": 7})")->isFinished());
    EXPECT_TRUE(read(R"({"id": 7, "finished": true})")->isFinished());
    EXPECT_FALSE(read(R"({"finished": true})")); // no id
    // The id is there, but a list as output fails the read.
    EXPECT_FALSE(read(R"({"id": 7, "output": []})"));

    const auto done =
        read(R"({"id": 3, "finished": true, "success": true, "group": "job/3", "output": {"b": 1}})");
    ASSERT_TRUE(done);
    EXPECT_EQ(JobStatus::fromJson(done->toJson().toJsonObject()), done);
    // Fields without a value are written too, so the keys are the same for each status.
    EXPECT_EQ(done->toJson().keys(),
              (QStringList{"id", "startTime", "endTime", "finished", "success", "error", "group", "output"}));
    EXPECT_EQ(qHash(*done),
              qHash(*read(
                  R"({"output": {"b": 1}, "id": 3, "finished": true, "success": true, "group": "job/3"})")));
    EXPECT_NE(*done,
              *read(R"({"id": 3, "finished": true, "success": true, "group": "job/3", "output": {"b": 2}})"));
}

TEST(JobStatus, FailureValue)
{
    const JobStatus failure = JobStatus::failure(9, "Failed to get job status. Status Code: 500");
    EXPECT_EQ(failure.id, 9);
    // A failure says false outright; unset would print as null below.
    EXPECT_EQ(failure.finished, false);
    EXPECT_EQ(failure.success, false);
    EXPECT_FALSE(failure.group || failure.output || failure.startTime);
    EXPECT_EQ(failure.toString(),
              "JobStatus(id: 9, startTime: null, endTime: null, finished: false, success: false, "
              "error: Failed to get job status. Status Code: 500, group: null, output: null)");
}
