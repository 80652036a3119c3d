#include "util/single_instance.h"

#include <QCoreApplication>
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
        // A second start learns which process holds it, to hand over to that one only.
        EXPECT_EQ(SingleInstance::holderPid(path), QCoreApplication::applicationPid());
    }
    EXPECT_EQ(SingleInstance::holderPid(path), std::nullopt);
    EXPECT_TRUE(other.tryLock(50));
}
