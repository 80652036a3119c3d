#include "platform/mount_host.h"

#include <QDir>
#include <QFile>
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
    auto touch = [&](const QString& name) {
        QFile file(QDir(lib).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    QString error;
    touch(QStringLiteral("libosxfuse.2.dylib.txt"));
    touch(QStringLiteral("libfuse.dylib"));
    EXPECT_FALSE(macFuseFilesPresent(lib, fuseT, &error));
    touch(QStringLiteral("libosxfuse.2.dylib"));
    EXPECT_TRUE(macFuseFilesPresent(lib, fuseT, &error));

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
