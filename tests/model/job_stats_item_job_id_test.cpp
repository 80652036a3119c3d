/*
 * Checks the texts and figures of one row in a transfer list, using tables of inputs and expected
 * cells. A row is filled field by field and its getters then work out size, percentage, time left
 * and the two path cells from those fields. Whether the row stands for a whole job or for one file
 * in it decides which form the path cells take.
 */
#include "model/job_stats_item_job_id.h"

#include <gtest/gtest.h>

TEST(JobStatsItemContent, FiguresOfARow)
{
    // A total of zero gives "0%" without a decimal and avoids the division; 0 of 3725 gives
    // "0.0%". Time left is the remaining bytes over the speed: 3725 s is 1 h, 2 min and 5 s, and
    // 400000 s stays at 111 hours instead of turning into days. Without speed, or with more bytes
    // than announced, the time is zero.
    const struct
    {
        qint64 bytes;
        qint64 total;
        double speed;
        const char* received; // "received/ size"
        const char* percentage;
        double progress;
        const char* timeLeft;
    } cases[] = {
        {0, 0, 0, "0 B/ 0 B", "0%", 0, "00:00:00"},
        {0, 0, 100, "0 B/ 0 B", "0%", 0, "00:00:00"},
        {1536 * 1024, 3 * 1024 * 1024, 0, "1.5 MB/ 3 MB", "50.0%", 0.5, "00:00:00"},
        {425, 1000, 0, "425 B/ 1000 B", "42.5%", 0.425, "00:00:00"},
        {0, 3725, 1, "0 B/ 4 KB", "0.0%", 0, "01:02:05"},
        {0, 400000, 1, "0 B/ 391 KB", "0.0%", 0, "111:06:40"},
        {10, 21, 4, "10 B/ 21 B", "47.6%", 10.0 / 21, "00:00:02"}, // 11 / 4 rounds down
        {300, 200, 50, "300 B/ 200 B", "150.0%", 1.5, "00:00:00"}, // more than announced
    };
    for (const auto& c : cases) {
        JobStatsItemContent row;
        row.bytes = c.bytes;
        row.total = c.total;
        row.speed = c.speed;
        // Names the row of the table in a failure message, since all rows share the same lines of
        // code.
        SCOPED_TRACE(::testing::Message() << c.bytes << "/" << c.total << " at " << c.speed);
        EXPECT_EQ((row.receivedSize() + "/ " + row.displaySize()).toStdString(), c.received);
        EXPECT_EQ(row.displayPercentage().toStdString(), c.percentage);
        EXPECT_DOUBLE_EQ(row.getProgress(), c.progress);
        EXPECT_EQ(row.getRemainingTime().toStdString(), c.timeLeft);
    }
    JobStatsItemContent crawl;
    crawl.total = std::numeric_limits<qint64>::max();
    crawl.speed = 1e-300; // a time beyond any clock is capped, not overflowed
    // Dividing the largest total by so small a speed exceeds any integer; converting it uncapped
    // could give a negative time.
    EXPECT_FALSE(crawl.getRemainingTime().startsWith('-'));
}

TEST(JobStatsItemContent, SpeedTexts)
{
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // kB and rounds up to 1024.00. MB is the largest unit, and a negative speed reads as zero.
    const struct
    {
        double speed;
        const char* text;
    } cases[] = {{0, "0.00 B/s"},
                 {-3, "0.00 B/s"},
                 {1023.994, "1023.99 B/s"},
                 {1024, "1.00 kB/s"},
                 {1536, "1.50 kB/s"},
                 {1048575, "1024.00 kB/s"},
                 {1048576 * 1.5, "1.50 MB/s"},
                 {1048576.0 * 2048, "2048.00 MB/s"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatTransferSpeed(c.speed).toStdString(), c.text) << c.speed;
}

TEST(JobStatsItemContent, SourceAndDestinationCells)
{
    // File names come relative to the root of the remote, so the job's folder is cut off:
    // "docs/a/b.txt" under "work:docs" leaves "a/b.txt". For a sync the file lies under the
    // destination, so "dst/" is cut in the destination cell only. Download and rename name a file
    // as destination: the job row shows its folder, the file row its last segment, with a
    // backslash also taken as a separator.
    const struct
    {
        const char* type;
        const char* source;
        const char* destination;
        const char* file; // empty: the job row
        const char* sourceCell;
        const char* destinationCell;
    } cases[] = {
        {"Copy", "work:docs", "/home/me/out", "", "work:docs", "/home/me/out"},
        {"Copy", "work:docs", "/home/me/out", "docs/a/b.txt", "a/b.txt", "(New)"},
        {"Move", "work:docs", "box:x", "docs/b.txt", "b.txt", "(New)"},
        {"Delete", "work:docs", "work:docs", "docs/old.txt", "old.txt", "(Delete)"},
        {"Upload", "/home/me/pic.jpg", "work:photos", "", "/home/me/pic.jpg", "work:photos"},
        {"Upload", "/home/me/pic.jpg", "work:photos", "home/me/pic.jpg", "pic.jpg", "(New)"},
        {"Download", "work:docs/a.txt", "/home/me/Downloads/a.txt", "", "work:docs/a.txt",
         "/home/me/Downloads"},
        {"Download", "work:docs", "/home/me/Downloads/a.txt", "docs/a.txt", "a.txt", "a.txt"},
        {"Rename", "work:docs", "work:docs/new.txt", "", "work:docs", "work:docs"},
        {"Rename", "work:docs", "work:docs\\new.txt", "docs/old.txt", "old.txt", "new.txt"},
        {"Sync", "work:src", "box:dst", "", "work:src", "box:dst"},
        {"Sync", "work:src", "box:dst", "dst/sub/f.txt", "dst/sub/f.txt", "sub/f.txt"},
        {"None", "", "", "", "", ""},
        // A leading "//" or ":" loses its first character.
        {"Copy", "//server/share", ":memory:x", "", "/server/share", "memory:x"},
        // A file outside the source folder stays as the engine named it.
        {"Copy", "work:docs", "box:", "other/c.txt", "other/c.txt", "(New)"},
    };
    for (const auto& c : cases) {
        JobStatsItemContent row;
        row.jobType = c.type;
        row.source = c.source;
        row.destination = c.destination;
        row.fileName = c.file;
        // Set from the file name, so a table row without one is tested as the job itself.
        row.isChild = *c.file != '\0';
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.file);
        EXPECT_EQ(row.getSrcRemotePath().toStdString(), c.sourceCell);
        EXPECT_EQ(row.getDstRemotePath().toStdString(), c.destinationCell);
    }
}
