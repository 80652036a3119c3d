/*
 * Checks the size texts for fractional and whole byte counts. The unit is chosen first and the
 * number rounded afterwards, so a value just below a limit can read as 1024 of the smaller unit.
 */
#include "util/file_size_formatter.h"

#include <gtest/gtest.h>

#include <limits>

TEST(FileSizeFormatter, UnitsRoundingAndEdges)
{
    const struct
    {
        // Fractions are allowed: 0.4 rounds to "0 B". Negative values come back as a bare number
        // without a unit.
        double bytes;
        const char* text;
    } cases[] = {
        {-1, "-1"},
        {-5, "-5"},
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1.5 * 1048576, "1.5 MB"},
        {1.25 * 1048576, "1.3 MB"},
        {5.0 * 1024 * 1024 * 1024, "5 GB"},
        {1024.0 * 1024 * 1024 * 1024, "1 TB"},
        {3.0 * 1024 * 1024 * 1024 * 1024 * 1024, "3072 TB"},
        {0.4, "0 B"},
    };
    // 1048575 is still below a megabyte, so it is divided by 1024 to 1023.999 and rounds to "1024
    // KB".
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeFormatter::readableFileSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(FileSizeFormatter, WholeByteCounts)
{
    // 64-bit constants, because the products soon exceed 32 bits. The largest value, 2^63 - 1,
    // divided by 2^40 rounds to 2^23, which is 8388608 TB.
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
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeFormatter::readableFileSize(c.bytes).toStdString(), c.text) << c.bytes;
}
