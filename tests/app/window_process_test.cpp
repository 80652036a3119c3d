// Additional windows and the second start, run as the real executable against this test's
// own inter-window server.
#include "controller/window_messages/comm_server.h"
#include "support/async.h"
#include "support/scoped_environment.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/single_instance.h"
#include "view/tray_manager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The server under test is built with this key and SetUp puts the same one in
// Global::commClientAuthKey. The first test also searches process listings for it literally, so it
// has to be a string that would not turn up there by chance.
const QString kKey = QStringLiteral("9c8b7a6f5e4d3c2b1a0f9e8d7c6b5a49");

// The environment the started programs see: their own preference and runtime folders, no
// display, no engine on the path. Put back when the test ends.
class ChildEnvironment
{
public:
    // The variables are set in this process, because a QProcess without an environment of its own
    // passes on its parent's. The folders are created first, so the store and the started programs
    // find them in place.
    ChildEnvironment()
    {
        QDir(m_home.path()).mkpath(QStringLiteral("config/Velloram"));
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        // Qt accepts XDG_RUNTIME_DIR only as a folder that its owner alone can enter, read and
        // write, so the default permissions of mkpath would not do.
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        set("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")));
        set("XDG_RUNTIME_DIR", m_home.filePath(QStringLiteral("run")));
        set("PATH", m_home.filePath(QStringLiteral("no-engine-here")));
        set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
        // This process opens the very file the started programs use, so settings can be passed to
        // them and checked afterwards.
        Preferences::setStore(std::make_unique<QSettings>(preferencesFile(), QSettings::IniFormat));
    }
    // The body runs before the members are destroyed, so the store on the scratch file is given up
    // while its folder still exists.
    ~ChildEnvironment() { Preferences::setStore(nullptr); }
    QString preferencesFile() const
    {
        return m_home.filePath(QStringLiteral("config/Velloram/Velloram.conf"));
    }

private:
    void set(const char* name, const QString& value) { m_environment.set(name, value); }

    // Declared before m_environment and therefore destroyed after it: the variables are put back
    // before the folder they point to is deleted.
    QTemporaryDir m_home;
    ScopedEnvironment m_environment;
};

// The key and the port are process-wide, so they are saved before each test and restored after it.
// As a member, m_env is built before SetUp and destroyed after TearDown, which keeps the scratch
// environment in force for the whole test.
class WindowProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedKey = Global::commClientAuthKey;
        m_savedPort = commPort();
        Global::commClientAuthKey = kKey;
    }
    void TearDown() override
    {
        Global::commClientAuthKey = m_savedKey;
        commPort() = m_savedPort;
    }

    ChildEnvironment m_env;
    QString m_savedKey;
    int m_savedPort = 0;
};

// Plays a window by hand over a plain socket and returns the server's one-line answer without its
// line end. If no full line comes within three seconds, whatever has arrived is returned, and the
// caller's comparison fails.
QByteArray askVisibleWindowCount(CommServer& server)
{
    QSignalSpy accepted(&server, &CommServer::clientAuthenticated);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
    socket.waitForConnected(3000);
    // Both lines go out in one write, so the server has to split them at the line ends and
    // authenticate before it answers the second.
    socket.write(QStringLiteral("auth_key:77:%1\nvisible_window_count\n").arg(kKey).toLatin1());
    socket.flush();
    QByteArray reply;
    waitUntil(
        [&] {
            // The answer may come in pieces, so it is collected until the line end shows up.
            reply += socket.readAll();
            return reply.endsWith('\n');
        },
        3000);
    return reply.trimmed();
}

} // namespace

TEST_F(WindowProcessTest, NewWindowsAuthenticateAreCountedAndEndOnTerminate)
{
    CommServer server(0, kKey);
    ASSERT_TRUE(server.start());
    QProcess* first = createClientWindow(QStringLiteral(VELLORAM_EXECUTABLE));
    QProcess* second = createClientWindow(QStringLiteral(VELLORAM_EXECUTABLE));
    ASSERT_TRUE(first && second);
    // The spies are attached before the first wait, so a window that ends early is still recorded.
    QSignalSpy firstEnded(first, &QProcess::finished);
    QSignalSpy secondEnded(second, &QProcess::finished);
    ASSERT_TRUE(waitUntil([&] { return server.getClients().size() == 2; }, 30000));
    const QList<int> clients = server.getClients();
    // A missing id becomes -1 and cannot pass: with a = 1 and b = -1 the distance below is 2, and
    // a = -1 fails the check for a positive id.
    const int a = server.windowIdOf(clients[0]).value_or(-1);
    const int b = server.windowIdOf(clients[1]).value_or(-1);
    EXPECT_GT(a, 0);
    EXPECT_EQ(qAbs(a - b), 1); // consecutive ids, in whichever order they connected

    // The key is nowhere in the process list, while the windows run.
    for (QProcess* window : {first, second}) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(window->processId()));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        const QByteArray arguments = commandLine.readAll();
        // The kernel separates the arguments with NUL bytes, so this pins the role switch as the
        // very first argument after the program.
        EXPECT_TRUE(
            arguments.startsWith(QByteArray(VELLORAM_EXECUTABLE) + '\0' + "--client-window-standalone"))
            << arguments.constData();
        EXPECT_FALSE(arguments.contains(kKey.toLatin1()));
        // Nor in what the process started with (its initial environment block).
        QFile environment(QStringLiteral("/proc/%1/environ").arg(window->processId()));
        ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
        const QByteArray variables = environment.readAll();
        // An empty read would let the two checks below pass without having looked at anything.
        EXPECT_FALSE(variables.isEmpty());
        EXPECT_FALSE(variables.contains(kKey.toLatin1()));
        EXPECT_FALSE(variables.contains("VELLORAM_WINDOW_KEY"));
    }
    QProcess ps;
    ps.start(QStringLiteral("/bin/ps"),
             {QStringLiteral("-eo"), QStringLiteral("args")}); // PATH holds no tools here
    ASSERT_TRUE(ps.waitForFinished(10000));
    const QByteArray listed = ps.readAllStandardOutput();
    // Shows that the listing really includes the windows, without which the missing key would
    // prove nothing.
    EXPECT_TRUE(listed.contains("--client-window-standalone"));
    EXPECT_FALSE(listed.contains(kKey.toLatin1()));

    // Both windows and the asking one; the main window here has no window of its own.
    EXPECT_EQ(askVisibleWindowCount(server), QByteArray("3"));

    server.broadcastMessage(QStringLiteral("terminate"));
    ASSERT_TRUE(waitUntil([&] { return firstEnded.count() == 1 && secondEnded.count() == 1; }, 10000));
    // The arguments of finished are the exit code at index 0 and the exit status at index 1.
    EXPECT_EQ(firstEnded.at(0).at(0).toInt(), 0);
    EXPECT_EQ(secondEnded.at(0).at(0).toInt(), 0);
    EXPECT_EQ(firstEnded.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
}

TEST_F(WindowProcessTest, AWindowWithAWrongKeyEndsWithOne)
{
    CommServer server(0, kKey);
    ASSERT_TRUE(server.start());
    // Changed after the server was built with kKey and before the window is created, so the two
    // sides disagree. TearDown puts the saved key back.
    Global::commClientAuthKey = QStringLiteral("not-the-key");
    QProcess* window = createClientWindow(QStringLiteral(VELLORAM_EXECUTABLE));
    ASSERT_TRUE(window);
    QSignalSpy ended(window, &QProcess::finished);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 30000));
    EXPECT_EQ(ended.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(server.getClients().isEmpty());
}

// The request travels from the second process to this server, through the activateApp hook to the
// tray manager, and ends in the hidden widget becoming visible.
TEST_F(WindowProcessTest, ASecondStartShowsTheRunningWindowAndExitsZero)
{
    // This test plays the running main window: it holds the lock and listens.
    SingleInstance first;
    ASSERT_TRUE(first.tryBecomeFirst(SingleInstance::defaultLockPath()));
    QWidget window;
    TrayManager::Dependencies deps;
    deps.window = [&window] { return &window; };
    deps.trayAvailable = [] { return true; };
    TrayManager tray(deps);
    CommServer::Hooks hooks;
    hooks.activateApp = [&tray] { tray.showAllWindow(); };
    CommServer server(0, kKey, hooks);
    ASSERT_TRUE(server.start()); // stores "serverPort" where the second start reads it
    Preferences::store().setValue(QStringLiteral("viewCount"), 1);
    // The second start is another process and reads the file, so the value must be written out now
    // and not at some later flush.
    Preferences::store().sync();

    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--clear-preferences")}}) {
        // Hidden again for each round, so that visibility is the work of this start and not left
        // over from the one before.
        window.hide();
        QProcess second;
        second.start(QStringLiteral(VELLORAM_EXECUTABLE), arguments);
        ASSERT_TRUE(second.waitForStarted(5000));
        // This process is also the server the second start talks to, so it polls the state through
        // waitUntil and does not block in waitForFinished.
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000))
            << arguments.join(' ').toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }, 3000)) << arguments.join(' ').toStdString();
        // A second start clears nothing.
        QSettings check(m_env.preferencesFile(), QSettings::IniFormat);
        // A cleared entry would read as 0 here.
        EXPECT_EQ(check.value(QStringLiteral("viewCount")).toInt(), 1);
    }
}
