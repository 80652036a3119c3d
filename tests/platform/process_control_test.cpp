/*
 * Checks that processStartTime is steady while a process runs and empty once it has ended, so that
 * a process id together with its start time can tell a process from a later one with the same id.
 */
#include "platform/process_control.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

// A running process has one start time; an ended one has none.
TEST(ProcessControl, AStartTimeNamesOneRunningProcess)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QString mine = platform::processStartTime(self);
    EXPECT_FALSE(mine.isEmpty());
    EXPECT_EQ(platform::processStartTime(self), mine); // read again: the same

    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    ASSERT_TRUE(platform::isProcessRunning(pid));
    const QString childStart = platform::processStartTime(pid);
    EXPECT_FALSE(childStart.isEmpty());
    EXPECT_EQ(platform::processStartTime(pid), childStart);

    child.kill();
    // Waiting also collects the ended child; until then a killed process can still be listed under
    // its id.
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(platform::isProcessRunning(pid));
    EXPECT_TRUE(platform::processStartTime(pid).isEmpty());
    // Zero and negative numbers name process groups in POSIX calls, not a single process.
    EXPECT_TRUE(platform::processStartTime(0).isEmpty());
    EXPECT_TRUE(platform::processStartTime(-5).isEmpty());
}
