#include "util/filesize_formatter.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

TEST(FileSizeFormatter, UnitsAndDigits)
{
    const std::pair<qint64, QString> cases[] = {
        {-1, "-1"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"}, // whole kilobytes
        {1024 * 1024 * 3 / 2, "1.5 MB"},
        {1024LL * 1024 * 1024, "1 GB"},
        {1024LL * 1024 * 1024 * 1024 * 1024 * 3, "3072 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FileSizeFormatter::readableFileSize(bytes), text) << bytes;
}
