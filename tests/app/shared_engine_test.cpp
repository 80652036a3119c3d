// An additional window started from the main window, as the real executable, on a desktop
// whose credential storage refuses: it uses the main window's engine.
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/window_messages/comm_server.h"
#include "platform/process_control.h"
#include "support/async.h"
#include "support/memory_secrets.h"
#include "support/scoped_environment.h"
#include "support/test_services.h"
#include "util/credential_store.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/talker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <iostream>

namespace {

QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The engines (`rclone rcd`) started by this test or by the programs it starts: they run with
// this test's configuration folder in their environment.
int enginesWithEnvironment(const QByteArray& variable)
{
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || !platform::isProcessRunning(pid))
            continue;
        const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
        if (arguments.size() < 2 || !arguments[0].endsWith("rclone") || arguments[1] != "rcd")
            continue;
        if (procFile(pid, "environ").split('\0').contains(variable))
            ++count;
    }
    return count;
}

// Engines use the fixed ports from 5582 upward: the suite's name keeps it apart from the
// others that do.
//
// The started window is a whole program: on a busy machine it may take minutes to start and
// build its window, and the waits for it are bounded for that.
constexpr int kWindowStartBoundMs = 90000;
constexpr int kWindowBuiltBoundMs = 150000;

class SharedEngineFixedPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir home(m_home.path());
        for (const char* folder : {"config/Velloram", "data", "run"})
            home.mkpath(QLatin1String(folder));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
        set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
        set("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")));
        set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
        // No secret service for the started window: its credential storage refuses.
        set("DBUS_SESSION_BUS_ADDRESS",
            QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        Preferences::setStore(std::make_unique<QSettings>(preferencesFile(), QSettings::IniFormat));
        testservices::fresh();
        m_secrets->failReads = true;
        m_secrets->failWrites = true;
        CredentialStore::setBackend(m_secrets);
        m_savedKey = Global::commClientAuthKey;
        m_savedPort = commPort();
        Global::commClientAuthKey = generateAuthKey();
        Global::talker().clear();
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const LogEntry& entry : Global::talker().history())
                std::cerr << "  log: " << entry.message.toStdString() << "\n";
        EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
        runTask(manager.kill());
        manager.stop();
        CredentialStore::setBackend(nullptr);
        Preferences::setStore(nullptr);
        testservices::fresh();
        Global::commClientAuthKey = m_savedKey;
        commPort() = m_savedPort;
    }
    QString preferencesFile() const
    {
        return m_home.filePath(QStringLiteral("config/Velloram/Velloram.conf"));
    }
    QByteArray configVariable() const
    {
        return "XDG_CONFIG_HOME=" + m_home.filePath(QStringLiteral("config")).toLocal8Bit();
    }

    std::shared_ptr<MemorySecrets> m_secrets = std::make_shared<MemorySecrets>();

private:
    void set(const char* name, const QString& value) { m_environment.set(name, value); }

    QTemporaryDir m_home;
    ScopedEnvironment m_environment;
    QString m_savedKey;
    int m_savedPort = 0;
};

// How long the engine at `port` keeps a finished call, in seconds, as it says itself.
qint64 jobEndsKeptFor(int port, const EngineAccount& account)
{
    ApiCall call;
    call.endpoint = QStringLiteral("options/get");
    call.address = QStringLiteral("http://127.0.0.1:%1").arg(port);
    call.credentials =
        QString::fromLatin1((account.user + QLatin1Char(':') + account.password).toUtf8().toBase64());
    const HttpResult result = runTask(API::send(call));
    const QJsonObject rc =
        QJsonDocument::fromJson(result.body).object().value(QStringLiteral("rc")).toObject();
    return static_cast<qint64>(rc.value(QStringLiteral("JobExpireDuration")).toDouble()) / 1000000000;
}

} // namespace

// The new window's jobs on the shared engine are not known to the main window: while the window
// is open, the engine keeps finished calls as long as it does for the main window's own jobs.
TEST_F(SharedEngineFixedPorts, ANewWindowUsesTheMainWindowsEngineAndStoresNothing)
{
    // This test plays the main window: its engine, its server.
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const int enginePort = manager.port();
    ASSERT_TRUE(manager.heldAccount());
    const EngineAccount account = *manager.heldAccount();
    EXPECT_TRUE(CredentialStore::isHeldInMemory(EmbeddedRcloneManager::kAccountCredentialKey));
    ASSERT_EQ(enginesWithEnvironment(configVariable()), 1);

    CommServer::Hooks hooks;
    int asked = 0;
    hooks.engineAccount = [&]() -> std::optional<CommEngineAccount> {
        ++asked;
        return CommEngineAccount{enginePort, account.user, account.password};
    };
    CommServer server(0, Global::commClientAuthKey, hooks);
    followWindowsUsingEngine(server);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(runTask(manager.followJobEndsClosely()));
    const auto keptFor = [&] { return jobEndsKeptFor(enginePort, account); };
    EXPECT_EQ(keptFor(), 5);
    const QString storedBefore =
        Preferences::store().value(ConnectionController::kInternalConnectionKey).toString();
    ASSERT_TRUE(storedBefore.contains(QStringLiteral(":%1").arg(enginePort)));

    QProcess* window = createClientWindow(QStringLiteral(VELLORAM_EXECUTABLE));
    ASSERT_TRUE(window);
    QSignalSpy ended(window, &QProcess::finished);
    ASSERT_TRUE(window->waitForStarted(kWindowStartBoundMs));
    const qint64 windowPid = window->processId();
    ASSERT_TRUE(waitUntil([&] { return server.getClients().size() == 1; }, kWindowStartBoundMs));
    // Its window is built, so its engine step is behind it, once it can say whether jobs run.
    const int client = server.getClients().first();
    const bool built = waitUntil(
        [&] {
            const CommResponse answer = runTask(server.sendMessageAndReceiveResponse(client));
            return answer.ok && answer.text != QStringLiteral("unknown");
        },
        kWindowBuiltBoundMs);
    ASSERT_TRUE(built);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(waitUntil([&] { return keptFor() == 30; }, 10000));

    // One engine for both windows.
    EXPECT_EQ(enginesWithEnvironment(configVariable()), 1);
    // Nothing secret on the window's command line.
    const QByteArray commandLine = procFile(windowPid, "cmdline");
    EXPECT_TRUE(commandLine.contains("--client-window-standalone"));
    EXPECT_FALSE(commandLine.contains(account.password.toLatin1()));
    EXPECT_FALSE(commandLine.contains(Global::commClientAuthKey.toLatin1()));

    server.broadcastMessage(QStringLiteral("terminate"));
    EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return keptFor() == 5; }, 10000));

    // The stored internal connection still names the main window's engine; no secret is stored
    // or logged.
    QSettings stored(preferencesFile(), QSettings::IniFormat);
    const QString internal = stored.value(ConnectionController::kInternalConnectionKey).toString();
    EXPECT_EQ(
        QUrl(QJsonDocument::fromJson(internal.toUtf8()).object().value("remoteAddress").toString()).port(),
        enginePort)
        << internal.toStdString();
    QFile file(preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray preferences = file.readAll();
    EXPECT_FALSE(preferences.contains(account.password.toLatin1()));
    EXPECT_FALSE(preferences.contains(Global::commClientAuthKey.toLatin1()));
    for (const LogEntry& entry : Global::talker().history()) {
        EXPECT_FALSE(entry.message.contains(account.password)) << entry.message.toStdString();
        EXPECT_FALSE(entry.message.contains(Global::commClientAuthKey)) << entry.message.toStdString();
    }
}
