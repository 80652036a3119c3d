/*
 * Checks how the platform layer detects mount drivers and counts what is in use below a mount
 * folder. Both are run against temporary folders: one laid out like a library folder with an
 * optional FUSE-T folder beside it, the other like /proc with its links for each process. The
 * results therefore do not depend on the drivers or programs of the machine, except in the WinFsp
 * test, which asks the running system.
 */
#include "platform/mount_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::macFuseFilesPresent;

TEST(MountHost, MacFuseOrFuseTFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lib = dir.filePath(QStringLiteral("lib"));
    const QString fuseT = dir.filePath(QStringLiteral("fuse-t"));
    QDir().mkpath(lib);
    // Only the names matter, so the files stay empty. A failed ASSERT leaves just this lambda, not
    // the test.
    auto touch = [&](const QString& name) {
        QFile file(QDir(lib).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    QString error;
    // Two near misses: a driver's name with a further suffix, and another library's name.
    touch(QStringLiteral("libosxfuse.2.dylib.txt"));
    touch(QStringLiteral("libfuse.dylib"));
    EXPECT_FALSE(macFuseFilesPresent(lib, fuseT, &error));
    touch(QStringLiteral("libosxfuse.2.dylib"));
    EXPECT_TRUE(macFuseFilesPresent(lib, fuseT, &error));

    // Empties the library folder so that only FUSE-T can account for the next result.
    QDir(lib).removeRecursively();
    QDir().mkpath(lib);
    QDir().mkpath(fuseT);
    EXPECT_TRUE(macFuseFilesPresent(lib, fuseT, &error)); // FUSE-T alone

    // A library folder that cannot be listed counts as no driver, FUSE-T or not.
    error.clear();
    EXPECT_FALSE(macFuseFilesPresent(dir.filePath(QStringLiteral("missing")), fuseT, &error));
    EXPECT_FALSE(error.isEmpty());
}

#ifndef Q_OS_WIN
TEST(MountHost, ThisSystemHasNoWinFsp)
{
    QString error;
    EXPECT_FALSE(platform::systemMountHost().isWinFspInstalled(&error));
    EXPECT_FALSE(error.isEmpty());
}
#endif

TEST(MountHost, OpenFilesAreThoseInsideTheMountFolderEachCountedOnce)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // The targets need not exist: the links dangle, so the count has to come from the link text.
    const auto link = [&](const QString& at, const QString& target) {
        const QString path = proc.filePath(at);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    };
    link(QStringLiteral("12/fd/3"), QStringLiteral("/mnt/gd/a.bin"));
    link(QStringLiteral("12/fd/4"), QStringLiteral("/mnt/gd/a.bin"));     // the same file twice
    link(QStringLiteral("12/fd/5"), QStringLiteral("/mnt/gdrive/b.bin")); // beside the mount, not in it
    link(QStringLiteral("12/cwd"), QStringLiteral("/home/ann"));
    link(QStringLiteral("13/fd/0"), QStringLiteral("/mnt/gd/a.bin")); // and by another program
    link(QStringLiteral("13/fd/1"), QStringLiteral("/mnt/gd/docs/c.txt"));
    link(QStringLiteral("13/cwd"), QStringLiteral("/mnt/gd/docs")); // a shell working in it
    link(QStringLiteral("14/fd/7"), QStringLiteral("/mnt/gd"));     // the mount folder itself
    link(QStringLiteral("self/fd/9"), QStringLiteral("/mnt/gd/not-a-process.bin"));
    QDir().mkpath(proc.filePath(QStringLiteral("15/fd"))); // nothing open

    // The four are a.bin, docs/c.txt, the working folder docs and the mount folder itself; a.bin
    // counts once although two programs hold it.
    EXPECT_EQ(platform::openFilesUnderIn(proc.path(), QStringLiteral("/mnt/gd")), 4);
    EXPECT_EQ(platform::openFilesUnderIn(proc.path(), QStringLiteral("/mnt/gd/")), 4);
    // c.txt and docs itself, which is in use as a working folder.
    EXPECT_EQ(platform::openFilesUnderIn(proc.path(), QStringLiteral("/mnt/gd/docs")), 2);
    EXPECT_EQ(platform::openFilesUnderIn(proc.path(), QStringLiteral("/mnt/other")), 0);
    EXPECT_EQ(platform::openFilesUnderIn(proc.filePath(QStringLiteral("missing")), QStringLiteral("/mnt/gd")),
              0);
}
