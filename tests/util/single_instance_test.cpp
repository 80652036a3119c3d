#include "util/single_instance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleInstance, OnlyTheFirstHoldsTheLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("main.lock");
    QLockFile other(path);
    {
        SingleInstance first;
        EXPECT_TRUE(first.tryBecomeFirst(path));
        // Another process cannot take it while this one holds it.
        EXPECT_FALSE(other.tryLock(50));
    }
    EXPECT_TRUE(other.tryLock(50));
}
