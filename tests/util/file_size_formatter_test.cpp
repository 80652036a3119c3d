#include "util/file_size_formatter.h"

#include <gtest/gtest.h>

TEST(FileSizeFormatter, UnitsRoundingAndEdges)
{
    const struct
    {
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
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeFormatter::readableFileSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}
