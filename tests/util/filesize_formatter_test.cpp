/*
 * Checks how whole byte counts become short size texts, mainly at the limits between units.
 */
#include "util/filesize_formatter.h"

#include <gtest/gtest.h>

TEST(FileSizeFormatter, ReadableSizes)
{
    const qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {-5, "-5"},
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {KB, "1 KB"},
        {KB + KB / 2, "2 KB"}, // no decimal below a megabyte, rounded half up
        {KB + KB / 2 - 1, "1 KB"},
        {MB - 1, "1024 KB"},
        {MB + MB / 2, "1.5 MB"},
        {3 * MB, "3 MB"},
        {MB + MB / 4, "1.3 MB"}, // 1.25 rounds up
        {GB * 3 / 2, "1.5 GB"},
        {MB * 1023 + MB * 99 / 100, "1024 MB"}, // just under a gigabyte
        {TB * 2, "2 TB"},
        {TB * 1024 * 3, "3072 TB"}, // nothing above terabytes
        {std::numeric_limits<qint64>::max(), "8388608 TB"},
    };
    // Megabytes and above get one decimal, and a zero decimal is dropped: 1023.99 MB rounds to
    // 1024.0 and reads "1024 MB", because the unit was chosen before rounding.
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeFormatter::readableFileSize(c.bytes).toStdString(), c.text) << c.bytes;
}
