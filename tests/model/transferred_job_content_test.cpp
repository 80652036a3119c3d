/*
 * Checks the texts a transfer list shows for a whole job and for one file of it. fileRow combines
 * a job with a TransferredItem: the job gives identity and start time, the file gives size, speed,
 * elapsed time and status. The last test reads the same display methods on a job row, as its
 * fields are filled step by step.
 */
#include "model/transferred_job_content.h"

#include <gtest/gtest.h>

namespace {

// Size and bytes are set alike, as for a file transferred in full.
TransferredItem file(const char* name, qint64 size, const char* start, const char* end, bool checked = false,
                     std::optional<QString> error = std::nullopt)
{
    TransferredItem item;
    item.name = QString(name);
    item.size = size;
    item.bytes = size;
    item.started_at = QString(start);
    item.completed_at = QString(end);
    item.checked = checked;
    item.error = error;
    return item;
}

} // namespace

TEST(TransferredJobContent, FileRowsTakeTheirFiguresFromTheFile)
{
    TransferredJobContent job;
    job.jobId = 7;
    job.jobType = "Copy";
    job.source = "work:docs";
    job.destination = "/out";
    // Differs from the file sizes below, so a row showing the job's total instead of its file's
    // would fail.
    job.totalBytes = 4096;
    job.startTime = QDateTime(QDate(2024, 5, 1), QTime(9, 8, 7));

    const TransferredJobContent copied = TransferredJobContent::fileRow(
        job, file("docs/a.txt", 2048, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:02.000Z"));
    EXPECT_TRUE(copied.isChild);
    EXPECT_EQ(copied.jobId, 7);
    EXPECT_EQ(copied.getFiles(), "1/1");
    // 2048 bytes in 2 seconds are 1024 B/s, shown as 1.00 kB/s.
    EXPECT_EQ(copied.displaySpeed(), "1.00 kB/s");
    EXPECT_EQ(copied.displaySize(), "2 KB");
    EXPECT_EQ(copied.elapsedTime, "00:00:02");
    EXPECT_EQ(copied.getSrcRemotePath(), "a.txt");
    EXPECT_EQ(copied.getDstRemotePath(), "(New)");
    // This is the job's start time; the file itself started at 10:00.
    EXPECT_EQ(copied.getFormattedStartTime(), "2024/05/01 09:08:07");
    EXPECT_EQ(copied.statusText(), "Success");

    const TransferredJobContent compared = TransferredJobContent::fileRow(
        job, file("docs/b.txt", 10, "2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", true));
    EXPECT_EQ(compared.getFiles(), "-");
    // Equal start and end must not lead to a division by zero.
    EXPECT_EQ(compared.displaySpeed(), "0.00 B/s"); // no time passed

    const TransferredJobContent slow = TransferredJobContent::fileRow(
        job, file("docs/c.bin", 3600, "2024-05-01T00:00:00Z", "2024-05-03T13:02:03Z"));
    EXPECT_EQ(slow.elapsedTime, "61:02:03");

    const TransferredJobContent failed = TransferredJobContent::fileRow(
        job, file("docs/d.txt", 5, "2024-05-01T10:00:00Z", "2024-05-01T10:00:01Z", false,
                  QString("<b>open</b>: no such file")));
    // The engine's message comes back verbatim, tags included, so it is not ready to be shown as
    // rich text.
    EXPECT_EQ(failed.statusText(), "<b>open</b>: no such file");

    TransferredItem sparse; // every field absent
    const TransferredJobContent empty = TransferredJobContent::fileRow(job, sparse);
    EXPECT_EQ(empty.displaySize(), "0");
    EXPECT_EQ(empty.speed, 0);
    EXPECT_EQ(empty.statusText(), "Success");
}

TEST(TransferredJobContent, JobRowTexts)
{
    TransferredJobContent job;
    EXPECT_EQ(job.displaySize(), "0");
    EXPECT_EQ(job.getFiles(), "-");
    EXPECT_EQ(job.statusText(), "Success");
    // Units step by 1024: 1536 KB are 1.5 MB.
    job.totalBytes = 1536 * 1024;
    job.transferredCount = 3;
    job.totalCount = 4;
    EXPECT_EQ(job.displaySize(), "1.5 MB");
    EXPECT_EQ(job.getFiles(), "3/4");
    job.failed = true;
    EXPECT_EQ(job.statusText(), "Error");
    // Without a jobError the detail falls back to the short text; once one is set, only
    // statusDetail shows it.
    EXPECT_EQ(job.statusDetail(), "Error");
    job.jobError = "directory not found";
    EXPECT_EQ(job.statusText(), "Error");
    EXPECT_EQ(job.statusDetail(), "directory not found");
}
