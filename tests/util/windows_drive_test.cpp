/*
 * Checks that comma-separated disk command output becomes a list of drives, with the free space
 * left unset where it is missing or not a number.
 */
#include "util/windows_drive.h"

#include <gtest/gtest.h>

TEST(WindowsDrive, ParsesTheDiskCommandOutput)
{
    // Blank lines, the header and the row with two fields yield no drive.
    const QString output = QStringLiteral("\r\n\r\nNode,Caption,FreeSpace\r\nPC,C:,1000\r\nPC,D:,\r\n"
                                          "PC,E:,n/a\r\nshort,line\r\n\r\n");
    const QList<WindowsDrive> drives = WindowsDrive::parseOutput(output);
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives[0], (WindowsDrive{"C:", 1000}));
    EXPECT_EQ(drives[1], (WindowsDrive{"D:", std::nullopt}));
    EXPECT_EQ(drives[2], (WindowsDrive{"E:", std::nullopt}));
    EXPECT_EQ(drives[0].toString(), QStringLiteral("DriveLetter: C:, FreeSpace: 1000"));
    EXPECT_EQ(drives[1].toString(), QStringLiteral("DriveLetter: D:, FreeSpace: null"));
    EXPECT_TRUE(WindowsDrive::parseOutput(QString()).isEmpty());
}
