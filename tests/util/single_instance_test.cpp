#include "util/single_instance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleInstance, OnlyTheFirstHoldsTheLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("main.lock");
    EXPECT_TRUE(SingleInstance::tryBecomeFirst(path));
    // Another process cannot take it while this one holds it.
    QLockFile other(path);
    EXPECT_FALSE(other.tryLock(50));
    SingleInstance::releaseForTests();
    EXPECT_TRUE(other.tryLock(50));
}
