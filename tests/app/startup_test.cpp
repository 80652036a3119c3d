// The program's process roles, run as the real executable.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct ProcessRun
{
    int exitCode = -1;
    QByteArray out;
};

QProcessEnvironment childEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The program's job database goes to the scratch home's documents folder.
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + home.filePath(QStringLiteral("docs")).toUtf8() + "\"\n");
    dirs.close();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

ProcessRun run(const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELLORAM_EXECUTABLE), args);
    process.closeWriteChannel(); // nothing is handed over on the standard input
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

QString preferencesFile(const QTemporaryDir& home)
{
    return home.filePath(QStringLiteral("config/Velloram/Velloram.conf"));
}

} // namespace

TEST(Startup, PasswordCommandPrintsTheStoredPasswordWithoutADisplay)
{
    QTemporaryDir home;
    const QProcessEnvironment env = childEnvironment(home);
    {
        // A password left in the preference store by an earlier version.
        QSettings prefs(preferencesFile(home), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("qorin.rcloneConfigPassword"), QStringLiteral("pw-%1").arg(getpid()));
    }
    const ProcessRun first = run({QStringLiteral("--password-command")}, env);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, QStringLiteral("pw-%1\n").arg(getpid()).toUtf8());
    QSettings prefs(preferencesFile(home), QSettings::IniFormat);
    EXPECT_FALSE(prefs.contains(QStringLiteral("qorin.rcloneConfigPassword")));

    // Now it comes from the credential storage.
    const ProcessRun second = run({QStringLiteral("--password-command")}, env);
    EXPECT_EQ(second.out, QStringLiteral("pw-%1\n").arg(getpid()).toUtf8());

    // "--clear-preferences" empties the store and the stored password, then starts normally.
    {
        QSettings more(preferencesFile(home), QSettings::IniFormat);
        more.setValue(QStringLiteral("viewCount"), 1);
    }
    QProcessEnvironment windowEnv = env;
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    windowEnv.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("no-engine-here")));
    QProcess window;
    window.setProcessEnvironment(windowEnv);
    window.start(QStringLiteral(VELLORAM_EXECUTABLE), {QStringLiteral("--clear-preferences")});
    ASSERT_TRUE(window.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    bool cleared = false;
    while (!cleared && timer.elapsed() < 15000 && window.state() == QProcess::Running) {
        window.waitForFinished(200);
        QSettings check(preferencesFile(home), QSettings::IniFormat);
        cleared = !check.contains(QStringLiteral("viewCount"));
    }
    EXPECT_TRUE(cleared);
    EXPECT_EQ(window.state(), QProcess::Running); // it went on to start as a main window
    // The stored password is removed after the store is written, through the credential
    // service: wait for that rather than for a fixed time.
    QElapsedTimer removal;
    removal.start();
    while (window.state() == QProcess::Running && removal.elapsed() < 15000 &&
           run({QStringLiteral("--password-command")}, env).out != QByteArray("N/A\n"))
        window.waitForFinished(100);
    window.kill();
    window.waitForFinished(5000);

    const ProcessRun afterClear = run({QStringLiteral("--password-command")}, env);
    EXPECT_EQ(afterClear.exitCode, 0);
    EXPECT_EQ(afterClear.out, QByteArray("N/A\n"));
}

TEST(Startup, MalformedAdditionalWindowArgumentsExitWithOne)
{
    QTemporaryDir home;
    const QProcessEnvironment env = childEnvironment(home);
    EXPECT_EQ(run({QStringLiteral("--client-window-standalone"), QStringLiteral("3"), QStringLiteral("port"),
                   QStringLiteral("key")},
                  env)
                  .exitCode,
              1);
    EXPECT_EQ(run({QStringLiteral("--client-window-standalone"), QStringLiteral("3")}, env).exitCode, 1);
    // Without its key handed over on the standard input, even with one on the command line.
    EXPECT_EQ(run({QStringLiteral("--client-window-standalone"), QStringLiteral("3"), QStringLiteral("6000"),
                   QStringLiteral("key")},
                  env)
                  .exitCode,
              1);
}
