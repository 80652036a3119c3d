/*
 * Checks which folder revealFolderOf picks: a folder gives itself, a file its parent, where a root
 * keeps its slash ("D:/a.txt" gives "D:/") and backslashes stay as they are.
 */
#include "platform/file_manager.h"

#include <gtest/gtest.h>

TEST(RevealInFileManager, AFileIsShownInItsFolderAFolderOpensItself)
{
    const struct
    {
        const char* path;
        bool isDir;
        const char* folder;
    } cases[] = {
        {"/home/ann/run.sh", false, "/home/ann"},
        {"/home/ann", true, "/home/ann"},
        {"/a.txt", false, "/"},
        {"D:/Users/me/setup.exe", false, "D:/Users/me"},
        {"D:/a.txt", false, "D:/"},
        {"D:\\Users\\me\\x.bat", false, "D:\\Users\\me"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::revealFolderOf(c.path, c.isDir), c.folder) << c.path;
}
