// The main window ended by the session (a SIGTERM at logout), run as the real executable with
// its own embedded engine, on a display without a tray.
#include "platform/process_control.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A process can end between being listed and being read, so a file that cannot be opened gives an
// empty array, which the callers treat as no match.
QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The running engines (`rclone rcd`) with `variable` in their environment.
QList<qint64> enginesWithEnvironment(const QByteArray& variable)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || !platform::isProcessRunning(pid))
            continue;
        // The kernel separates the arguments with NUL bytes. The program may be given with its
        // full path, hence endsWith for the first one.
        const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
        if (arguments.size() < 2 || !arguments[0].endsWith("rclone") || arguments[1] != "rcd")
            continue;
        // Compares whole entries. The scratch folder in the variable tells this round's engine
        // from any other engine on the machine.
        if (procFile(pid, "environ").split('\0').contains(variable))
            found << pid;
    }
    return found;
}

// Tests the condition before looking at the clock, so one that already holds succeeds without a
// sleep. Afterwards it is polled about every 50 ms.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

// The embedded engine takes the fixed ports from 5582 upward.
TEST(SessionEndFixedPorts, ASigtermEndsTheProgramThroughItsQuitFlowAndTheEngineFollowsItsSetting)
{
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "stop the engine with the program" : "keep the engine");
        // A new home for each round, so the second starts without the settings and database of the
        // first.
        QTemporaryDir home;
        QDir dir(home.path());
        for (const char* folder : {"config/Velloram", "data", "docs", "run"})
            dir.mkpath(QLatin1String(folder));
        // The runtime folder is meant to be accessible to its owner alone, and Qt checks its
        // permissions.
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            // The job database goes to the scratch home's documents folder.
            QFile dirs(dir.filePath(QStringLiteral("config/user-dirs.dirs")));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            // Qt looks up the documents folder in this file under XDG_CONFIG_HOME.
            dirs.write("XDG_DOCUMENTS_DIR=\"" + dir.filePath(QStringLiteral("docs")).toUtf8() + "\"\n");
        }
        {
            // The inner block matters: the destructor of QSettings writes the file, which must be
            // on disk before the program starts and reads it.
            QSettings prefs(dir.filePath(QStringLiteral("config/Velloram/Velloram.conf")),
                            QSettings::IniFormat);
            prefs.setValue(QStringLiteral("qorin.killRcloneWithApp"), kill);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")); // no tray there
        const QByteArray configVariable =
            "XDG_CONFIG_HOME=" + dir.filePath(QStringLiteral("config")).toLocal8Bit();

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELLORAM_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        // Its engine runs, and its database is open: the window is up.
        const bool up = waitFor(
            [&] {
                // No event loop runs here, so QProcess learns of an early exit only through this
                // call. Without it, state() would go on saying Running after a crash.
                program.waitForFinished(0);
                return program.state() == QProcess::Running &&
                       enginesWithEnvironment(configVariable).size() == 1 &&
                       !QDir(dir.filePath(QStringLiteral("docs"))).isEmpty();
            },
            60000);
        if (!up) {
            program.kill();
            program.waitForFinished(5000);
            FAIL() << program.readAllStandardError().toStdString();
        }
        // Taken before the signal, to compare process ids afterwards.
        const QList<qint64> engine = enginesWithEnvironment(configVariable);

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished(30000));
        // A SIGTERM left to its default action would be reported as CrashExit. A normal exit with
        // code 0 shows that the program handled the signal and ended by itself.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        if (kill) {
            // The engine is a process of its own and may disappear a little after the program, so
            // its end is polled for.
            EXPECT_TRUE(waitFor([&] { return enginesWithEnvironment(configVariable).isEmpty(); }, 15000));
        } else {
            // The engine goes on after the program: its transfers with it.
            QThread::msleep(500);
            // Equal lists mean the same process id, not merely that some engine is running.
            EXPECT_EQ(enginesWithEnvironment(configVariable), engine);
        }
        // In the round that keeps the engine it is still running here; ending it stops it from
        // outliving the test and holding its port in later runs.
        for (qint64 pid : enginesWithEnvironment(configVariable))
            platform::terminateProcess(pid);
        // Reached with a live program only when the wait after the signal ran out.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
}
