/*
 * Checks the path helpers against a table of literal inputs and results, then the default log
 * folder against Qt's Documents location. Each row names its helper as text; run() calls that
 * helper and flattens the result to one string, which the first test compares with the row. How a
 * drive is treated depends on two pieces of shared state, the localPaths of the SyncItemsInfo
 * singleton and the engine chosen by a SelectedEngine object, so both are set before the rows of a
 * system run. A further test covers a registered drive while no such engine object is in scope.
 */
#include "util/rclone_path.h"

#include "model/sync_items_info.h"
#include "support/qt_printers.h"
#include "support/selected_engine.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// One row of the table. For helpers that take one argument, second is left empty and run() does
// not pass it on.
struct PathCase
{
    const char* os;   // "windows" or "linux"
    const char* call; // function under test
    QString first;
    QString second;
    QString expected; // for pairs: "first|second" (makeFsString's flag as "true"/"false")
};

// A misspelt call gives "unknown call", which no row expects, so a bad row fails instead of
// passing unnoticed.
QString run(const PathCase& c)
{
    const QString call = QString::fromLatin1(c.call);
    if (call == "makeFsString") {
        const auto [fs, local] = makeFsString(c.first, c.second);
        return fs + "|" + (local ? "true" : "false");
    }
    if (call == "getFsPath") {
        const auto [fs, path] = getFsPath(c.first, c.second);
        return fs + "|" + path;
    }
    if (call == "isLocalFs")
        return isLocalFs(c.first) ? "true" : "false";
    if (call == "getParentPath")
        return getParentPath(c.first);
    if (call == "removePrefix")
        return removePrefix(c.first, c.second);
    if (call == "deleteColonInString")
        return deleteColonInString(c.first);
    if (call == "addLeadingSlash")
        return addLeadingSlash(c.first);
    return "unknown call";
}

// isLocalFs is expected to accept "Z:/" under linux although only "/" is registered there, so it
// must not depend on localPaths for drive roots. "C:" and "C:/Users" show that a drive counts only
// as letter, colon and slash with nothing after them.
const PathCase kCases[] = {
    // Local roots registered by the Local Disk tab: C:/ and D:/ on Windows, / elsewhere.
    {"windows", "makeFsString", "D:/", "/Users/ann", "D:/Users/ann|true"},
    {"windows", "makeFsString", "C:/", "", "C:|true"},
    {"windows", "makeFsString", "X:/", "/a", "X:/:/a|false"}, // not registered: a remote name
    {"windows", "makeFsString", "gdrive", "Photos", "gdrive:Photos|false"},
    {"linux", "makeFsString", "/", "/home", "/home|true"},
    {"linux", "makeFsString", "/", "/home/ann", "/home/ann|true"},
    {"linux", "makeFsString", "D:/", "/x", "D:/:/x|false"},
    {"linux", "makeFsString", "work", "", "work:|false"},

    {"windows", "getFsPath", "gdrive", "/Photos/a.jpg", "gdrive:|Photos/a.jpg"},
    {"windows", "getFsPath", "gdrive:", "Photos/a.jpg", "gdrive:|Photos/a.jpg"},
    {"windows", "getFsPath", "D:/", "/Users/ann/a.txt", "D:/|Users/ann/a.txt"},
    {"windows", "getFsPath", "D:/", "E:/x/y.txt", "E:/|x/y.txt"},
    {"windows", "getFsPath", "/", "C:/Users/a.txt", "C:/|Users/a.txt"},
    {"windows", "getFsPath", "D:/", "E:", "D:/|E:"},
    {"linux", "getFsPath", "/", "/home/ann/a.txt", "/|home/ann/a.txt"},
    {"linux", "getFsPath", "D:/", "E:/x/y.txt", "D:/|E:/x/y.txt"}, // the drive is never taken from the path
    {"linux", "getFsPath", "work:", "", "work:|"},
    {"linux", "getFsPath", "work", "//a", "work:|/a"}, // one leading "/" only

    {"linux", "isLocalFs", "C:/", "", "true"},
    {"linux", "isLocalFs", "Z:/", "", "true"},
    {"linux", "isLocalFs", "C:", "", "false"},
    {"linux", "isLocalFs", "C:/Users", "", "false"},
    {"linux", "isLocalFs", "/", "", "true"},
    {"linux", "isLocalFs", "gdrive", "", "false"},

    {"linux", "getParentPath", "a/b/c", "", "a/b"},
    {"linux", "getParentPath", "a", "", ""},
    {"linux", "getParentPath", "/a", "", ""},
    {"linux", "getParentPath", "/a/b", "", "/a"},
    {"linux", "getParentPath", "a/b/", "", "a"},
    {"linux", "getParentPath", "", "", ""},

    {"linux", "removePrefix", "gdrive:Photos", "Photos/2020/a.jpg", "2020/a.jpg"},
    {"linux", "removePrefix", "gdrive:", "Photos/a.jpg", "Photos/a.jpg"},
    {"linux", "removePrefix", "/home/ann", "/home/ann/docs/a.txt", "docs/a.txt"},
    {"linux", "removePrefix", "gdrive:Music", "Photos/a.jpg", "Photos/a.jpg"},

    {"linux", "deleteColonInString", "gdrive:", "", "gdrive"},
    {"linux", "deleteColonInString", "gdrive::", "", "gdrive:"},
    {"linux", "deleteColonInString", "gdrive", "", "gdrive"},
    {"linux", "addLeadingSlash", "a/b", "", "/a/b"},
    {"linux", "addLeadingSlash", "/a/b", "", "/a/b"},
};

} // namespace

TEST(RclonePath, WindowsAndLinuxEngines)
{
    for (const char* os : {"windows", "linux"}) {
        // The singleton outlives each pass and each test, so it is replaced whole before
        // localPaths is set; otherwise state from earlier use would leak into the rows.
        SyncItemsInfo::instance() = SyncItemsInfo();
        SyncItemsInfo::instance().localPaths =
            QString::fromLatin1(os) == "windows" ? QStringList{"C:/", "D:/"} : QStringList{"/"};
        // Lives for one pass of the outer loop, so the object for windows is destroyed before the
        // one for linux is made.
        SelectedEngine engine(QString::fromLatin1(os));
        for (const PathCase& c : kCases) {
            // Both sides become QString because == on two const char pointers would compare
            // addresses, not text.
            if (QString::fromLatin1(c.os) != QString::fromLatin1(os))
                continue;
            EXPECT_EQ(run(c), c.expected) << os << " " << c.call << "(" << c.first.toStdString() << ", "
                                          << c.second.toStdString() << ")";
        }
    }
}

TEST(RclonePath, NoSelectedConnectionIsNotWindows)
{
    // The drive is registered, yet no engine object names a system, so the windows rules of the
    // table must not apply: "D:/" with "/x" keeps both slashes, where a windows row would merge
    // them.
    SyncItemsInfo::instance().localPaths = {"D:/"};
    EXPECT_EQ(makeFsString("D:/", "/x").first, "D://x"); // the root stays, the path is appended
    EXPECT_EQ(getFsPath("D:/", "E:/x").first, "D:/");
    EXPECT_FALSE(isLocalFs(std::nullopt));
}

TEST(DefaultLogFolder, IsTheDocumentsFolderThePlatformReports)
{
    // The account name is not the profile folder: a different USERNAME changes nothing.
    const QByteArray saved = qgetenv("USERNAME");
    qputenv("USERNAME", "someone-else");
    const QString folder = getDefaultLogFolderPath();
    // qgetenv gives a null array for an unset variable and an empty, non-null one for a variable
    // set to nothing, so isNull() decides between removing it and writing the old value back. This
    // happens before the checks, so later tests see the environment as it was.
    if (saved.isNull())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", saved);

    // Qt reports locations with forward slashes, so the expected side is converted to the
    // separators of the platform, as the helper's result must be.
    EXPECT_EQ(folder,
              QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.contains(QStringLiteral("someone-else")));
}
