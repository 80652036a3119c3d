#include "util/rclone_path.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(DefaultLogFolder, IsTheDocumentsFolderThePlatformReports)
{
    // The account name is not the profile folder: a different USERNAME changes nothing.
    const QByteArray saved = qgetenv("USERNAME");
    qputenv("USERNAME", "someone-else");
    const QString folder = getDefaultLogFolderPath();
    if (saved.isNull())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", saved);

    EXPECT_EQ(folder,
              QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.contains(QStringLiteral("someone-else")));
}
