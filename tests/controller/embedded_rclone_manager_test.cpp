#include "controller/embedded_rclone_manager.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/jobs/job_run.h"
#include "controller/provider/job_status_provider.h"
#include "controller/remote_controller.h"
#include "controller/settings_controller.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/job_config.h"
#include "platform/process_control.h"
#include "support/async.h"
#include "support/encrypted_config.h"
#include "support/engine_test_util.h"
#include "support/engine_version.h"
#include "support/fake_http_server.h"
#include "support/memory_secrets.h"
#include "support/qt_printers.h"
#include "support/scoped_environment.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/alert_provider.h"
#include "util/credential_store.h"
#include "util/http_client.h"
#include "util/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>

using namespace enginetest;

// A run that ends while it waits for a monitor is asked at least twice before our engine drops it.
static_assert(std::chrono::milliseconds(JobStatusNotifier::kQueuedPeekMs) * 2 <=
              EmbeddedRcloneManager::kJobEndsWhileFollowed);

namespace {

// Tests that start the program's engine use the fixed ports from 5582 upward; their suite
// name ends in "FixedPorts" and the test runner never runs two of them at once.
class EmbeddedEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetEngineLink();
        secrets = std::make_shared<MemorySecrets>();
        CredentialStore::setBackend(secrets);
    }
    void TearDown() override
    {
        if (HasFailure()) // the log tells why
            for (const LogEntry& entry : Global::talker().history())
                std::cerr << "  log: " << entry.message.toStdString() << "\n";
        EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
        runTask(manager.kill());
        manager.stop();
        for (qint64 pid : startedPids)
            if (platform::isProcessRunning(pid))
                platform::terminateProcess(pid);
        resetEngineLink();
        CredentialStore::setBackend(nullptr);
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
    }

    // A new process of the program: nothing in memory, the same stores.
    void restartProgram()
    {
        settle();
        prefs.reopen(); // with fresh services
    }

    // The manager of fresh services that take `appDir` as the program's folder.
    static EmbeddedRcloneManager& managerIn(const QString& appDir)
    {
        ServiceSeams seams = testservices::defaults();
        seams.applicationDir = appDir;
        testservices::fresh(std::move(seams));
        return EmbeddedRcloneManager::instance();
    }

    void hideEngineOnSearchPath()
    {
        savedPath = qgetenv("PATH");
        qputenv("PATH", "");
    }

    TempPreferences prefs;
    std::shared_ptr<MemorySecrets> secrets;
    QList<qint64> startedPids;
    QByteArray savedPath;
};

class EmbeddedEngineFixedPorts : public EmbeddedEngineTest
{
};

QStringList processCommandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList parts = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QByteArray processEnvironment(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Running processes whose command line makes them an engine listening on `port`.
int enginesOnPort(int port)
{
    const QString address = QStringLiteral("--rc-addr=127.0.0.1:%1").arg(port);
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && platform::isProcessRunning(pid) && processCommandLine(pid).contains(address))
            ++count;
    }
    return count;
}

// Running engines started with this account in their environment.
int enginesOfAccount(const QString& user)
{
    const QByteArray entry = "RCLONE_RC_USER=" + user.toUtf8();
    int count = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (isPid && platform::isProcessRunning(pid) &&
            processCommandLine(pid).contains(QStringLiteral("rcd")) &&
            processEnvironment(pid).split('\0').contains(entry))
            ++count;
    }
    return count;
}

// Holds ports so that nothing else can listen on them.
struct PortBlocker
{
    bool block(int port)
    {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
            return false;
        servers.push_back(std::move(server));
        return true;
    }
    void release() { servers.clear(); }
    std::vector<std::unique_ptr<QTcpServer>> servers;
};

bool portIsFree(int port)
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

// Why a test that needs these fixed ports free cannot run: the ones some other program holds.
std::string takenPortsReason(std::initializer_list<int> ports)
{
    QStringList taken;
    for (int port : ports)
        if (!portIsFree(port))
            taken << QString::number(port);
    return QStringLiteral("port(s) %1 on 127.0.0.1 are held by another program; the test needs %2 free")
        .arg(taken.join(QStringLiteral(", ")))
        .arg(QString::number(*ports.begin()) + QStringLiteral("-") + QString::number(*(ports.end() - 1)))
        .toStdString();
}

// An engine beside the program that runs the system's engine, except for "selfupdate",
// which ends at once with `updateCode`; with `launches` false every other start fails too.
QString writeStubEngine(const QTemporaryDir& dir, int updateCode, bool launches = true)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    const QString path = dir.filePath(QStringLiteral("rclone"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("#!/bin/sh\nif [ \"$1\" = selfupdate ]; then exit %1; fi\n%2\n")
                   .arg(updateCode)
                   .arg(launches ? QStringLiteral("exec \"%1\" \"$@\"").arg(real) : QStringLiteral("exit 1"))
                   .toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST_F(EmbeddedEngineTest, CommandLineFromTheSettings)
{
    struct Case
    {
        const char* title;
        QString configPath;
        bool logEnabled;
        QString logLevel;
        QString logFile;
        QString flags;
        QString passwordProgram;
        QStringList expected;
    };
    const QStringList base{"rcd", "--rc-addr=127.0.0.1:5590", "--rc-job-expire-duration=24h"};
    const QList<Case> cases = {
        {"empty settings", {}, false, {}, {}, {}, {}, base},
        {"blank config path and flags", "  ", false, {}, {}, " ", {}, base},
        {"config path untrimmed",
         " /c/rclone.conf",
         false,
         {},
         {},
         {},
         {},
         base + QStringList{"--config", " /c/rclone.conf"}},
        {"logging off ignores level and file", {}, false, "INFO", "/l/rclone.log", {}, {}, base},
        {"logging on",
         {},
         true,
         "INFO",
         "/l/rclone.log",
         {},
         {},
         base + QStringList{"--log-level", "INFO", "--log-file", "/l/rclone.log"}},
        {"logging on without a level",
         {},
         true,
         "",
         "/l/rclone.log",
         {},
         {},
         base + QStringList{"--log-file", "/l/rclone.log"}},
        {"two flags",
         {},
         false,
         {},
         {},
         "--no-check-certificate;--s3-directory-markers",
         {},
         base + QStringList{"--no-check-certificate", "--s3-directory-markers"}},
        {"flags ending in ;", {}, false, {}, {}, "--a;--b;", {}, base + QStringList{"--a", "--b", ""}},
        {"flags untrimmed, empty piece kept",
         {},
         false,
         {},
         {},
         "--a ;;--b",
         {},
         base + QStringList{"--a ", "", "--b"}},
        {"password command quotes the program",
         {},
         false,
         {},
         {},
         {},
         "C:\\Program Files\\Velloram\\velloram.exe",
         base + QStringList{"--password-command",
                            "\"C:\\Program Files\\Velloram\\velloram.exe\" --password-command"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmbeddedRcloneManager::buildArguments(5590, c.configPath, c.logEnabled, c.logLevel,
                                                        c.logFile, c.flags, c.passwordProgram),
                  c.expected)
            << c.title;
}

TEST_F(EmbeddedEngineTest, ExecutableLocation)
{
    QTemporaryDir appDir;
    EmbeddedRcloneManager& manager = managerIn(appDir.path());
    const QString beside = appDir.filePath(QStringLiteral("rclone"));
    const QString saved = writeStubEngine(appDir, 0).replace("/rclone", "/saved-rclone");
    QFile(appDir.filePath("rclone")).rename(saved);

    // Nothing beside the program: the engine on the search path.
    EXPECT_EQ(manager.getRcloneExecutablePath(), QStandardPaths::findExecutable(QStringLiteral("rclone")));
    EXPECT_EQ(manager.getRcloneExecutablePath(saved), saved);
    EXPECT_EQ(manager.getRcloneExecutablePath(appDir.filePath("missing")),
              QStandardPaths::findExecutable(QStringLiteral("rclone")));

    writeStubEngine(appDir, 0);
    EXPECT_EQ(manager.getRcloneExecutablePath(appDir.filePath("missing")), beside);
    QFile::remove(beside);

    // No engine anywhere: the path beside the program all the same.
    hideEngineOnSearchPath();
    EXPECT_EQ(manager.getRcloneExecutablePath(), beside);
    EXPECT_TRUE(logContains(QStringLiteral("rclone path = ") + beside));
}

TEST_F(EmbeddedEngineTest, AMissingEngineFailsTheStartAndItsPathIsStored)
{
    QTemporaryDir appDir;
    EmbeddedRcloneManager& manager = managerIn(appDir.path());
    hideEngineOnSearchPath();

    EXPECT_FALSE(runTask(manager.start({}, QStringLiteral("--s3-directory-markers"), {},
                                       appDir.filePath(QStringLiteral("nowhere/rclone")))));
    EXPECT_EQ(manager.port(), -1);
    EXPECT_TRUE(logContains(QStringLiteral("Failed to start rclone process: ")));
    EXPECT_TRUE(logContains(QStringLiteral("Retrying without --s3-directory-markers")));
    EXPECT_TRUE(logContains(QStringLiteral("Failed to start rclone on port ")));
    EXPECT_EQ(Preferences::store().value(QStringLiteral("qorin.rcloneLocation")).toString(),
              appDir.filePath(QStringLiteral("rclone")));
}

TEST_F(EmbeddedEngineTest, AStoredConfigPasswordMakesTheEngineAskTheProgram)
{
    QTemporaryDir appDir;
    EmbeddedRcloneManager& manager = managerIn(appDir.path());
    hideEngineOnSearchPath();
    const QString password = QStringLiteral("conf-Pa55-word");
    secrets->values.insert(kRcloneConfigPasswordCredentialKey, password);

    EXPECT_FALSE(runTask(manager.start({}, {}, {}, {})));
    EXPECT_TRUE(logContains(QStringLiteral("--password-command, \"") +
                            QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                            QStringLiteral("\" --password-command]")));
    for (const LogEntry& entry : Global::talker().history())
        EXPECT_FALSE(entry.message.contains(password)) << entry.message.toStdString();
}

TEST_F(EmbeddedEngineTest, PortSearchSkipsTakenPortsAndStopsAt65535)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    PortBlocker blocker;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int taken = probe.serverPort();
    EXPECT_GT(manager.getAvailablePort(taken), taken);

    if (!blocker.block(65535) && portIsFree(65535))
        GTEST_SKIP() << "port 65535 cannot be held";
    EXPECT_EQ(manager.getAvailablePort(65535), -1);
    EXPECT_TRUE(logContains(QStringLiteral("No free port for rclone from 65535 to 65535")));
}

TEST_F(EmbeddedEngineTest, TheEngineAccountIsMadeOnceAndKept)
{
    const EngineAccount first = runTask(EmbeddedRcloneManager::instance().engineAccount());
    EXPECT_GE(first.user.size(), 8);
    EXPECT_GE(first.password.size(), 32);
    ASSERT_TRUE(secrets->values.contains(EmbeddedRcloneManager::kAccountCredentialKey));
    EXPECT_TRUE(secrets->values.value(EmbeddedRcloneManager::kAccountCredentialKey).contains(first.password));

    // Asked again and again, the kept account stays whole.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(runTask(EmbeddedRcloneManager::instance().engineAccount()).password, first.password);

    testservices::fresh(); // a new process
    const EngineAccount again = runTask(EmbeddedRcloneManager::instance().engineAccount());
    EXPECT_EQ(again.user, first.user);
    EXPECT_EQ(again.password, first.password);
}

TEST_F(EmbeddedEngineFixedPorts, NoSettingsTakenPortsAndASecondStart)
{
    if (!portIsFree(5582) || !portIsFree(5583) || !portIsFree(5584))
        GTEST_SKIP() << takenPortsReason({5582, 5583, 5584});
    PortBlocker blocker;
    ASSERT_TRUE(blocker.block(5582) && blocker.block(5583));

    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const qint64 pid = manager.startedProcessId();
    startedPids << pid;
    EXPECT_EQ(manager.port(), 5584);
    EXPECT_TRUE(logContains(QStringLiteral("Local Rclone started at port = 5584")));
    // The default global flag: an engine that does not know it (Debian's 1.60) gets a second
    // launch without it; the current release takes it at once.
    EXPECT_EQ(logContains(QStringLiteral("Retrying without --s3-directory-markers")),
              !engineTakesFlag(QStringLiteral("--s3-directory-markers")));

    const auto internal = connectionControllerProvider().internalConnection();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->displayName, QStringLiteral("Embedded Rclone"));
    EXPECT_EQ(internal->remoteAddress, QStringLiteral("http://127.0.0.1:5584"));
    EXPECT_TRUE(internal->isInternal);
    EXPECT_TRUE(internal->useAccount);
    const auto selected = connectionControllerProvider().selectedConnection();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->remoteAddress, QStringLiteral("http://127.0.0.1:5584"));
    EXPECT_TRUE(selected->isConnected);

    // The account reaches the engine in its environment, never on its command line.
    const EngineAccount account = runTask(manager.engineAccount());
    const QStringList commandLine = processCommandLine(pid);
    ASSERT_FALSE(commandLine.isEmpty());
    EXPECT_TRUE(commandLine.contains(QStringLiteral("--rc-addr=127.0.0.1:5584")));
    EXPECT_FALSE(commandLine.join(' ').contains(account.password));
    EXPECT_FALSE(commandLine.join(' ').contains(QStringLiteral("--rc-pass")));
    EXPECT_TRUE(processEnvironment(pid).contains(("RCLONE_RC_PASS=" + account.password).toUtf8()));
    for (const LogEntry& entry : Global::talker().history())
        EXPECT_FALSE(entry.message.contains(account.password)) << entry.message.toStdString();
    EXPECT_EQ(internal->password, account.password);

    // The program starts again: the engine is found and reused.
    restartProgram();
    Global::talker().clear();
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& again = EmbeddedRcloneManager::instance();
    EXPECT_TRUE(logContains(QStringLiteral("Rclone is already running on port 5584")));
    EXPECT_EQ(again.port(), 5584);
    EXPECT_EQ(again.startedProcessId(), 0);
    EXPECT_EQ(enginesOnPort(5584), 1);
    EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
              QStringLiteral("http://127.0.0.1:5584"));

    // Ending the engine found running: the one that answered our account, and no other.
    runTask(again.kill());
    EXPECT_EQ(again.port(), -1);
    EXPECT_FALSE(platform::isProcessRunning(pid));
}

TEST_F(EmbeddedEngineFixedPorts, AForeignServerOnTheStoredPortIsNotReused)
{
    FakeHttpServer foreign;
    ASSERT_TRUE(foreign.listen());
    FakeHttpServer::Response refused;
    refused.status = 401;
    foreign.setResponse(refused);
    ConnectionInfo stored(true, ConnectionInfo::kEmbeddedName, foreign.address(), QStringLiteral("old"),
                          QString(), true);
    Preferences::store().setValue(ConnectionController::kInternalConnectionKey,
                                  QString::fromUtf8(stored.toStoredJson()));

    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    startedPids << manager.startedProcessId();
    EXPECT_FALSE(logContains(QStringLiteral("Rclone is already running")));
    EXPECT_GT(manager.startedProcessId(), 0);
    EXPECT_NE(manager.port(), foreign.port());
    EXPECT_GE(manager.port(), EmbeddedRcloneManager::kFirstPort);
    EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
              QStringLiteral("http://127.0.0.1:%1").arg(manager.port()));
}

// Only an engine that does not know "--s3-directory-markers" (Debian's 1.60) is launched a
// second time without it; the current release keeps it.
TEST_F(EmbeddedEngineFixedPorts, TheDirectoryMarkersFlagIsDroppedOnASecondLaunchWhereItIsUnknown)
{
    const bool known = engineTakesFlag(QStringLiteral("--s3-directory-markers"));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    QTemporaryDir configDir;
    const QString configPath = configDir.filePath(QStringLiteral("my rclone.conf"));
    {
        QFile config(configPath);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    }
    const QString flags = QStringLiteral("--no-check-certificate;--s3-directory-markers");
    ASSERT_TRUE(runTask(manager.start(configPath, flags, {}, {})));
    startedPids << manager.startedProcessId();
    EXPECT_EQ(logContains(QStringLiteral("Retrying without --s3-directory-markers")), !known);
    EXPECT_TRUE(logContains(
        QStringLiteral("args: [rcd, --rc-addr=127.0.0.1:%1, --rc-job-expire-duration=24h, --config, %2, "
                       "--no-check-certificate, --s3-directory-markers]")
            .arg(manager.port())
            .arg(configPath)));
    const QStringList commandLine = processCommandLine(manager.startedProcessId());
    EXPECT_TRUE(commandLine.contains(QStringLiteral("--no-check-certificate")));
    EXPECT_TRUE(commandLine.contains(configPath));
    EXPECT_EQ(commandLine.contains(QStringLiteral("--s3-directory-markers")), known);
    EXPECT_EQ(manager.globalFlags(), flags);

    // The settings store takes the paths the engine was started with.
    EXPECT_EQ(settingsControllerProvider().state().localRcloneConfigLocation, configPath);
    EXPECT_EQ(Preferences::store().value(QStringLiteral("qorin.rcloneConfigLocation")).toString(),
              configPath);
    EXPECT_EQ(Preferences::store().value(QStringLiteral("qorin.rcloneLocation")).toString(),
              QStandardPaths::findExecutable(QStringLiteral("rclone")));
}

// An engine whose version is known to refuse "--s3-directory-markers" (Debian's 1.60) starts
// once: after the first start has learnt that, every later start of the same executable leaves
// the flag out at once, with the same note. The current release takes it every time.
TEST_F(EmbeddedEngineFixedPorts, AnEngineKnownToRefuseTheDirectoryMarkersFlagIsLaunchedOnce)
{
    const bool known = engineTakesFlag(QStringLiteral("--s3-directory-markers"));
    // The engine behind a script that counts its launches.
    QTemporaryDir folder;
    const QString launches = folder.filePath(QStringLiteral("launches"));
    const QString engine = folder.filePath(QStringLiteral("rclone"));
    {
        QFile script(engine);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho launched >> '%1'\nexec '%2' \"$@\"\n")
                         .arg(launches, QStandardPaths::findExecutable(QStringLiteral("rclone")))
                         .toUtf8());
    }
    QFile::setPermissions(engine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto launchCount = [&] {
        QFile file(launches);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    const QString flags = QStringLiteral("--no-check-certificate;--s3-directory-markers");
    const QString leftOff = known ? QString()
                                  : AppLocalizations::current().rcloneFlagsLeftOff(
                                        QStringLiteral("--s3-directory-markers"),
                                        QStringLiteral("unknown flag: --s3-directory-markers"));

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        QFile::remove(launches);
        EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
        ASSERT_TRUE(runTask(manager.start({}, flags, {}, engine)));
        startedPids << manager.startedProcessId();
        // Only the very first start of an engine that refuses the flag needs a second launch.
        EXPECT_EQ(launchCount(), start == 1 && !known ? 2 : 1);
        const QStringList commandLine = processCommandLine(manager.startedProcessId());
        EXPECT_TRUE(commandLine.contains(QStringLiteral("--no-check-certificate")));
        EXPECT_EQ(commandLine.contains(QStringLiteral("--s3-directory-markers")), known);
        EXPECT_EQ(leftOffFlagsText(manager.startNotes().state()), leftOff);
        EXPECT_EQ(manager.globalFlags(), flags);
        runTask(manager.kill());
        restartProgram();
    }
}

namespace {

// A call of `endpoint` of our engine with its account.
ApiCall ownEngineRequest(EmbeddedRcloneManager& manager, const char* endpoint, const QJsonObject& body)
{
    const EngineAccount account = runTask(manager.engineAccount());
    ApiCall call;
    call.endpoint = QLatin1String(endpoint);
    call.address = QStringLiteral("http://127.0.0.1:%1").arg(manager.port());
    call.credentials =
        QString::fromLatin1((account.user + QLatin1Char(':') + account.password).toUtf8().toBase64());
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return call;
}

// Calls `endpoint` of our engine with time for a large answer; the whole reply.
HttpResult sendToOwnEngine(EmbeddedRcloneManager& manager, const char* endpoint, const QJsonObject& body)
{
    ApiCall call = ownEngineRequest(manager, endpoint, body);
    call.timeoutMs = 60000;
    return runTask(API::send(call));
}

// The bytes of objects our engine holds, as it tells ("HeapAlloc" of "core/memstats").
double ownEngineHeapBytes(EmbeddedRcloneManager& manager)
{
    const HttpResult result = sendToOwnEngine(manager, "core/memstats", {});
    return QJsonDocument::fromJson(result.body).object().value(QStringLiteral("HeapAlloc")).toDouble();
}

// Fills `folder` with `count` empty files, a listing's worth of entries.
void writeEmptyFiles(const QTemporaryDir& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(folder.filePath(QStringLiteral("file_%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

// Calls `endpoint` of our engine; the answer's object.
QJsonObject callOwnEngine(EmbeddedRcloneManager& manager, const char* endpoint, const QJsonObject& body = {})
{
    const HttpResult result = runTask(API::send(ownEngineRequest(manager, endpoint, body)));
    return QJsonDocument::fromJson(result.body).object();
}

// One of our engine's remote-control options, in nanoseconds, as the engine itself says.
qint64 rcOption(EmbeddedRcloneManager& manager, const char* key)
{
    return static_cast<qint64>(callOwnEngine(manager, "options/get")
                                   .value(QStringLiteral("rc"))
                                   .toObject()
                                   .value(QLatin1String(key))
                                   .toDouble());
}

// How long our engine keeps a finished call, and how often it checks for those it drops.
qint64 jobEndsKeptFor(EmbeddedRcloneManager& manager)
{
    return rcOption(manager, "JobExpireDuration");
}
qint64 jobEndsCheckedEvery(EmbeddedRcloneManager& manager)
{
    return rcOption(manager, "JobExpireInterval");
}

constexpr qint64 kSecond = 1000000000;

} // namespace

// How long our engine keeps a finished call, as the engine itself says: a day from its start,
// so that the next start can read the runs an earlier one left; five seconds, checked every
// second, while the program follows it and reads no call's end again, so that listings are not
// held; a day again (checked as the engine does by itself) when the program leaves it running.
// A time or a check the user set with the engine's own flag is kept.
TEST_F(EmbeddedEngineFixedPorts, FinishedCallsAreKeptSecondsWhileFollowedAndADayForTheNextStart)
{
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const auto keptFor = [&] { return jobEndsKeptFor(manager); };
    const auto checkedEvery = [&] { return jobEndsCheckedEvery(manager); };

    ASSERT_TRUE(runTask(manager.start({}, {}, {}, {})));
    startedPids << manager.startedProcessId();
    EXPECT_EQ(keptFor(), 24 * 3600 * kSecond);
    EXPECT_TRUE(runTask(manager.followJobEndsClosely()));
    EXPECT_EQ(keptFor(), 5 * kSecond);
    EXPECT_EQ(checkedEvery(), 1 * kSecond);
    EXPECT_TRUE(runTask(manager.keepJobEndsForNextStart()));
    EXPECT_EQ(keptFor(), 24 * 3600 * kSecond);
    EXPECT_EQ(checkedEvery(), 10 * kSecond);
    runTask(manager.kill());

    ASSERT_TRUE(runTask(manager.start({}, QStringLiteral("--rc-job-expire-interval=7s"), {}, {})));
    startedPids << manager.startedProcessId();
    EXPECT_TRUE(runTask(manager.followJobEndsClosely()));
    EXPECT_EQ(keptFor(), 5 * kSecond);
    EXPECT_EQ(checkedEvery(), 7 * kSecond);
    runTask(manager.kill());

    ASSERT_TRUE(runTask(manager.start({}, QStringLiteral("--rc-job-expire-duration=5m"), {}, {})));
    startedPids << manager.startedProcessId();
    EXPECT_FALSE(runTask(manager.followJobEndsClosely()));
    EXPECT_EQ(keptFor(), 300 * kSecond);
}

// A listing's answer is dropped by the engine a few seconds after it was given while the
// program follows the engine, so that a burst of listings is not held at once.
TEST_F(EmbeddedEngineFixedPorts, AListingsAnswerIsDroppedSecondsAfterItWasGiven)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("one.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    ASSERT_TRUE(runTask(manager.start({}, {}, {}, {})));
    startedPids << manager.startedProcessId();
    ASSERT_TRUE(runTask(manager.followJobEndsClosely()));
    const auto send = [&](const char* endpoint, const QJsonObject& body) {
        return callOwnEngine(manager, endpoint, body);
    };
    const auto jobIds = [&] {
        QSet<int> ids;
        for (const QJsonValue& id : send("job/list", {}).value(QStringLiteral("jobids")).toArray())
            ids.insert(id.toInt());
        return ids;
    };

    const QSet<int> before = jobIds();
    const QJsonObject listed = send("operations/list", {{QStringLiteral("fs"), QStringLiteral("/")},
                                                        {QStringLiteral("remote"), folder.path().mid(1)}});
    ASSERT_EQ(listed.value(QStringLiteral("list")).toArray().size(), 1);
    QElapsedTimer sinceListed;
    sinceListed.start();
    // The calls the engine knows now that it did not before: the listing first.
    const QSet<int> after = jobIds() - before;
    ASSERT_FALSE(after.isEmpty());
    const int listing = *std::min_element(after.begin(), after.end());
    const auto kept = [&] {
        return send("job/status", {{QStringLiteral("jobid"), listing}}).contains(QStringLiteral("finished"));
    };
    ASSERT_TRUE(kept());
    // The first check after the program set the keep comes as the engine had planned it, at most
    // ten seconds on.
    EXPECT_TRUE(waitUntil([&] { return !kept(); }, 20000));
    EXPECT_GE(sinceListed.elapsed(), 4500);
}

// A job of the program whose end it has yet to read keeps finished calls half a minute on our
// engine, however long the job takes, so that its end is there when it is read; once read, a
// few seconds again.
TEST_F(EmbeddedEngineFixedPorts, FinishedCallsAreKeptHalfAMinuteWhileAJobsEndIsStillToBeRead)
{
    QTemporaryDir files;
    QDir().mkpath(files.filePath(QStringLiteral("src")));
    QFile data(files.filePath(QStringLiteral("src/big.bin")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QByteArray(1024 * 1024, 'v'));
    data.close();
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    startedPids << manager.startedProcessId();
    ASSERT_TRUE(runTask(manager.followJobEndsClosely()));
    const auto keptFor = [&] { return jobEndsKeptFor(manager); };
    ASSERT_EQ(keptFor(), 5 * kSecond);

    callOwnEngine(manager, "core/bwlimit", {{"rate", "1k"}}); // holds the copy back until let go
    const int job =
        runTask(API::syncCopyJob(files.filePath(QStringLiteral("src")), files.filePath(QStringLiteral("dst")),
                                 JobGroupType::copy, nullptr));
    ASSERT_GT(job, 0);
    EXPECT_TRUE(waitUntil([&] { return keptFor() == 30 * kSecond; }, 10000));
    callOwnEngine(manager, "core/bwlimit", {{"rate", "off"}});
    // Ended at the engine, but its end is not read yet.
    const auto endedThere = [&] {
        return callOwnEngine(manager, "job/status", {{"jobid", job}})
            .value(QStringLiteral("finished"))
            .toBool();
    };
    ASSERT_TRUE(waitUntil(endedThere, 30000));
    EXPECT_EQ(keptFor(), 30 * kSecond);

    const API::JobStatusReply end = runTask(API::fetchJobStatus(job));
    ASSERT_TRUE(end.status.isFinished());
    EXPECT_EQ(end.status.success, std::optional<bool>(true));
    EXPECT_TRUE(waitUntil([&] { return keptFor() == 5 * kSecond; }, 10000));
}

// The memory large answers held goes back once the engine has dropped their calls: the program
// has the engine collect then, rather than leaving it to an idle engine's collection every two
// minutes. Here the engine drops a finished call after two seconds.
TEST_F(EmbeddedEngineFixedPorts, LargeAnswersAreCollectedOnceTheEngineHasDroppedTheirCalls)
{
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(writeEmptyFiles(folder, 30000));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    manager.setCollectDelay(std::chrono::seconds(4));
    ASSERT_TRUE(runTask(manager.start(
        {}, QStringLiteral("--rc-job-expire-duration=2s;--rc-job-expire-interval=1s"), {}, {})));
    startedPids << manager.startedProcessId();
    const auto send = [&](const char* endpoint, const QJsonObject& body) {
        return sendToOwnEngine(manager, endpoint, body);
    };
    // The bytes the engine's objects take. Asked at most twice a second, so that the asking
    // itself does not fill the engine's heap up to its next collection.
    QElapsedTimer sinceAsked;
    double heap = 0;
    const auto readHeap = [&] {
        heap = ownEngineHeapBytes(manager);
        sinceAsked.start();
        return heap;
    };

    const double before = readHeap();
    // Opened four times in a row: the engine holds them all at its collections meanwhile.
    qsizetype answer = 0;
    for (int listing = 0; listing < 4; ++listing) {
        const HttpResult listed = send("operations/list", {{QStringLiteral("fs"), QStringLiteral("/")},
                                                           {QStringLiteral("remote"), folder.path().mid(1)}});
        ASSERT_EQ(listed.status, 200);
        answer = listed.body.size();
    }
    ASSERT_GE(answer, EmbeddedRcloneManager::kLargeAnswerBytes);
    const double held = readHeap();
    ASSERT_GT(held, before + static_cast<double>(answer));
    EXPECT_TRUE(waitUntil(
        [&] {
            if (sinceAsked.elapsed() >= 500)
                readHeap();
            return heap < before + (held - before) / 4;
        },
        40000))
        << "before " << before << ", after the listings " << held << ", now " << heap;
}

// The buffer the engine wrote its last large answer in stays in its pool of reply buffers: one
// collection moves it aside and the next drops it, unless a reply took it back in between. An
// engine on one processor takes it back with every reply; the program's collection still leaves
// nothing of the answer held.
TEST_F(EmbeddedEngineFixedPorts, ACollectionLeavesNothingOfTheLastLargeAnswerHeldOnOneProcessor)
{
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(writeEmptyFiles(folder, 30000));
    ScopedEnvironment environment;
    environment.set("GOMAXPROCS", QStringLiteral("1"));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    // Only the collections this test asks for.
    manager.setCollectDelay(std::chrono::hours(1));
    ASSERT_TRUE(runTask(manager.start(
        {}, QStringLiteral("--rc-job-expire-duration=1s;--rc-job-expire-interval=1s"), {}, {})));
    startedPids << manager.startedProcessId();
    const auto send = [&](const char* endpoint, const QJsonObject& body) {
        return sendToOwnEngine(manager, endpoint, body);
    };
    ASSERT_TRUE(runTask(manager.collectGarbage()));
    const double before = ownEngineHeapBytes(manager);

    // The listing runs as a job of the engine's, so that the test can see the engine drop it.
    const HttpResult started = send("operations/list", {{QStringLiteral("fs"), QStringLiteral("/")},
                                                        {QStringLiteral("remote"), folder.path().mid(1)},
                                                        {QStringLiteral("_async"), true}});
    ASSERT_EQ(started.status, 200);
    const int job = QJsonDocument::fromJson(started.body).object().value(QStringLiteral("jobid")).toInt();
    HttpResult answer;
    ASSERT_TRUE(waitUntil(
        [&] {
            answer = send("job/status", {{QStringLiteral("jobid"), job}});
            return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("finished")).toBool();
        },
        60000));
    ASSERT_GE(answer.body.size(), EmbeddedRcloneManager::kLargeAnswerBytes);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray held = QJsonDocument::fromJson(send("job/list", {}).body)
                                        .object()
                                        .value(QStringLiteral("jobids"))
                                        .toArray();
            return !held.contains(job);
        },
        30000));

    ASSERT_TRUE(runTask(manager.collectGarbage()));
    const double after = ownEngineHeapBytes(manager);
    EXPECT_LT(after, before + static_cast<double>(answer.body.size()) / 4)
        << "before " << before << ", answer " << answer.body.size() << ", after the collection " << after;
}

TEST_F(EmbeddedEngineFixedPorts, TheEngineWorksInTheUsersHomeWhereverTheProgramStarts)
{
    // The program is started from some other folder.
    QTemporaryDir startFolder;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(startFolder.path()));
    const bool started = runTask(EmbeddedRcloneManager::instance().start({}, {}, {}, {}));
    QDir::setCurrent(before);
    ASSERT_TRUE(started);
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    startedPids << manager.startedProcessId();
    const QFileInfo cwd(QStringLiteral("/proc/%1/cwd").arg(manager.startedProcessId()));
    EXPECT_EQ(QFileInfo(cwd.symLinkTarget()).canonicalFilePath(),
              QFileInfo(QDir::homePath()).canonicalFilePath());
}

TEST_F(EmbeddedEngineFixedPorts, RestartMovesTheInternalConnectionToTheNewPort)
{
    if (!portIsFree(5582) || !portIsFree(5583))
        GTEST_SKIP() << takenPortsReason({5582, 5583});
    PortBlocker blocker;
    ASSERT_TRUE(blocker.block(5582));
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const qint64 first = manager.startedProcessId();
    startedPids << first;
    ASSERT_EQ(manager.port(), 5583);

    blocker.release();
    ASSERT_TRUE(runTask(manager.restart(false, {}, {}, QStringLiteral(""), {}, {})));
    settle();
    startedPids << manager.startedProcessId();
    EXPECT_EQ(manager.port(), 5582);
    EXPECT_FALSE(platform::isProcessRunning(first));
    EXPECT_EQ(connectionControllerProvider().internalConnection()->remoteAddress,
              QStringLiteral("http://127.0.0.1:5582"));
    const auto selected = connectionControllerProvider().selectedConnection();
    EXPECT_EQ(selected->remoteAddress, QStringLiteral("http://127.0.0.1:5582"));
    EXPECT_TRUE(selected->isConnected);
}

TEST_F(EmbeddedEngineFixedPorts, SelfUpdateReportsTheUpdatesExitCode)
{
    QTemporaryDir appDir;
    EmbeddedRcloneManager& manager = managerIn(appDir.path());
    Preferences::store().setValue(QStringLiteral("qorin.rcloneGlobalFlags"), QString());

    struct Case
    {
        int updateCode;
        bool launches;
        int result;
    };
    const Case cases[] = {{0, true, 0}, {3, true, 3}, {0, false, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateCode);
        ASSERT_FALSE(writeStubEngine(appDir, c.updateCode).isEmpty());
        ASSERT_TRUE(runTask(initEmbeddedRclone()));
        settle();
        const qint64 before = manager.startedProcessId();
        startedPids << before;
        writeStubEngine(appDir, c.updateCode, c.launches);
        const quint64 generation = API::engineGeneration();

        EXPECT_EQ(runTask(manager.selfUpdate()), c.result);
        // Even on the same port, the jobs of the engine that was ended are void.
        EXPECT_GT(API::engineGeneration(), generation);
        settle();
        startedPids << manager.startedProcessId();
        EXPECT_FALSE(platform::isProcessRunning(before));
        if (c.result == -3) {
            EXPECT_EQ(manager.port(), -1);
            EXPECT_TRUE(logContains(QStringLiteral("Failed to start rclone after self update")));
            continue;
        }
        ASSERT_NE(manager.port(), -1);
        const auto internal = connectionControllerProvider().internalConnection();
        EXPECT_EQ(internal->remoteAddress, QStringLiteral("http://127.0.0.1:%1").arg(manager.port()));
        EXPECT_TRUE(internal->rcloneVersion.startsWith(QStringLiteral("v1.")));
        if (c.result != 0)
            EXPECT_TRUE(logContains(QStringLiteral("The rclone self update ended with exit code 3")));
        runTask(manager.kill());
    }
}

namespace {

// A stored one-way job from `src` to `dst` on this machine.
Job storedLocalJob(const QString& src, const QString& dst)
{
    Job job;
    job.title = QStringLiteral("nightly");
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = src;
    job.dstRemote = QStringLiteral("/");
    job.dstPath = dst;
    job.configJson = QString::fromUtf8(JobConfig{}.toJson().toJson());
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = QString(ConnectionInfo::kEmbeddedName);
    job.id = runTask(Job::insert(job));
    return job;
}

History runOf(const Job& job)
{
    const QList<History> runs = runTask(History::getHistoryOfJob(*job.id.value));
    return runs.isEmpty() ? History{} : runs.first();
}

} // namespace

// The program was ended during a run and its engine stopped (SIGSTOP); the program starts
// again. It waits for its engine instead of starting another: once the engine goes on, the
// run gets its real end, and one engine runs. An engine that stays silent past the wait is
// ended before another is started, and only then is its run closed as failed.
TEST_F(EmbeddedEngineFixedPorts, AStoppedEngineIsWaitedForOrEndedButNeverLeftRunningUnseen)
{
    struct Case
    {
        const char* name;
        std::chrono::milliseconds wait; // how long the next start waits for the silent engine
        bool resumedInTime;
    };
    const Case cases[] = {{"resumed while waited for", std::chrono::seconds(60), true},
                          {"silent past the wait", std::chrono::seconds(2), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase database;
        QTemporaryDir files;
        QDir().mkpath(files.filePath(QStringLiteral("src")));
        QFile data(files.filePath(QStringLiteral("src/big.bin")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(2 * 1024 * 1024, 'v'));
        data.close();
        // Slow enough that the run still runs when its engine is stopped.
        Preferences::store().setValue(QStringLiteral("qorin.rcloneGlobalFlags"),
                                      QStringLiteral("--bwlimit=400k"));

        ASSERT_TRUE(runTask(initEmbeddedRclone()));
        settle();
        const qint64 engine = EmbeddedRcloneManager::instance().startedProcessId();
        const int port = EmbeddedRcloneManager::instance().port();
        startedPids << engine;
        const Job job =
            storedLocalJob(files.filePath(QStringLiteral("src")), files.filePath(QStringLiteral("dst")));
        ASSERT_GT(runTask(runSync(job, nullptr)), 0);
        ASSERT_EQ(runOf(job).status.value, QStringLiteral("running"));
        ASSERT_EQ(::kill(static_cast<pid_t>(engine), SIGSTOP), 0);

        // The next start of the program.
        settle();
        Preferences::store().sync();
        Preferences::setStore(std::make_unique<QSettings>(prefs.filePath(), QSettings::IniFormat));
        ServiceSeams seams = testservices::defaults();
        seams.silentEngineWait = c.wait;
        testservices::fresh(std::move(seams));
        database.reopen();
        EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
        QCoro::Task<bool> starting = initEmbeddedRclone();
        if (c.resumedInTime) {
            // Waited for by name, and then let go on.
            ASSERT_TRUE(waitUntil([&] { return manager.silentEngine().state().pid == engine; }, 30000));
            EXPECT_EQ(manager.silentEngine().state().port, port);
            EXPECT_EQ(runOf(job).status.value, QStringLiteral("running"));
            ::kill(static_cast<pid_t>(engine), SIGCONT);
        }
        ASSERT_TRUE(runTask(std::move(starting)));
        EXPECT_EQ(manager.silentEngine().state(), SilentEngine{});
        runTask(closeRunsOfEarlierProcesses());
        startedPids << manager.startedProcessId();

        if (c.resumedInTime) {
            EXPECT_EQ(manager.port(), port);
            EXPECT_EQ(manager.startedProcessId(), 0); // none started: the one found goes on
            EXPECT_TRUE(
                waitUntil([&] { return runOf(job).status.value != QStringLiteral("running"); }, 60000));
            EXPECT_EQ(runOf(job).status.value, QStringLiteral("completed"));
            EXPECT_EQ(QFileInfo(files.filePath(QStringLiteral("dst/big.bin"))).size(), 2 * 1024 * 1024);
            EXPECT_TRUE(platform::isProcessRunning(engine));
        } else {
            // Given up: ended before another was started, and only then is its run failed.
            EXPECT_FALSE(platform::isProcessRunning(engine));
            EXPECT_NE(manager.port(), -1);
            EXPECT_GT(manager.startedProcessId(), 0);
            EXPECT_NE(manager.startedProcessId(), engine);
            EXPECT_EQ(runOf(job).status.value, QStringLiteral("error"));
        }
        EXPECT_EQ(enginesOfAccount(runTask(manager.engineAccount()).user), 1);
        runTask(manager.kill());
        settle();
    }
}

// A run on our engine whose end a later start would read: while it is under way the engine keeps
// finished calls a day, so that its end is there for the next start should the program be killed
// meanwhile; once it has ended and its end was read, a few seconds again.
TEST_F(EmbeddedEngineFixedPorts, FinishedCallsAreKeptADayWhileARunIsUnderWay)
{
    TempDatabase database;
    QTemporaryDir files;
    QDir().mkpath(files.filePath(QStringLiteral("src")));
    QFile data(files.filePath(QStringLiteral("src/big.bin")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QByteArray(1024 * 1024, 'v'));
    data.close();
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    startedPids << manager.startedProcessId();
    ASSERT_TRUE(runTask(manager.followJobEndsClosely()));
    ASSERT_EQ(jobEndsKeptFor(manager), 5 * kSecond);

    callOwnEngine(manager, "core/bwlimit", {{"rate", "1k"}}); // holds the run back until let go
    const Job job =
        storedLocalJob(files.filePath(QStringLiteral("src")), files.filePath(QStringLiteral("dst")));
    ASSERT_GT(runTask(runSync(job, nullptr)), 0);
    ASSERT_EQ(runOf(job).status.value, QStringLiteral("running"));
    EXPECT_TRUE(waitUntil([&] { return jobEndsKeptFor(manager) == 24 * 3600 * kSecond; }, 10000));
    // Start-up's own shortening does not cut it while the run is under way.
    EXPECT_TRUE(runTask(manager.followJobEndsClosely()));
    EXPECT_EQ(jobEndsKeptFor(manager), 24 * 3600 * kSecond);

    callOwnEngine(manager, "core/bwlimit", {{"rate", "off"}});
    ASSERT_TRUE(waitUntil([&] { return runOf(job).status.value != QStringLiteral("running"); }, 30000));
    EXPECT_EQ(runOf(job).status.value, QStringLiteral("completed"));
    EXPECT_TRUE(waitUntil([&] { return jobEndsKeptFor(manager) == 5 * kSecond; }, 10000));
}

// The account of the program's own engine goes to that engine only: when it ended without the
// program and another program took its port, neither the status refresh nor a reconnect nor the
// next start's search for it sends the account there.
TEST_F(EmbeddedEngineFixedPorts, TheEngineAccountGoesToNoEngineButTheProgramsOwn)
{
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    ConnectionController& connections = connectionControllerProvider();
    const qint64 engine = manager.startedProcessId();
    const int port = manager.port();
    startedPids << engine;
    ASSERT_TRUE(waitUntil([&] { return connections.selectedState() == ConnectionState::connected; }));
    const EngineAccount account = runTask(manager.engineAccount());
    const QByteArray ours =
        "Basic " + (account.user + QLatin1Char(':') + account.password).toUtf8().toBase64();

    ASSERT_EQ(::kill(static_cast<pid_t>(engine), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !platform::isProcessRunning(engine); }));
    FakeHttpServer foreign;
    ASSERT_TRUE(waitUntil([&] { return foreign.listen(port); }));
    FakeHttpServer::Response refused;
    refused.status = 401;
    foreign.setResponse(refused);

    runTask(connections.refreshSelectedStatus()); // what the 10 s refresh runs
    EXPECT_NE(connections.selectedState(), ConnectionState::connected);
    EXPECT_FALSE(runTask(manager.checkCurrentRcloneProcess())); // the connection manager's Connect
    restartProgram();
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    startedPids << EmbeddedRcloneManager::instance().startedProcessId();
    EXPECT_NE(EmbeddedRcloneManager::instance().port(), port);
    for (const FakeHttpServer::Request& request : foreign.requests())
        EXPECT_NE(request.headers.value("authorization"), ours) << request.path.toStdString();
}

// A start whose engine would serve no remote says why and leaves no engine running: a config file
// that is not there is refused before anything starts, and an encrypted one the engine cannot
// decrypt fails the start with the engine's words and the password hint.
TEST_F(EmbeddedEngineFixedPorts, AStartOnAConfigItCannotReadSaysWhyAndLeavesNoEngine)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("gone/rclone.conf"));
    const QString locked = folder.filePath(QStringLiteral("locked.conf"));
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kEncryptedConfig);
    }
    struct Case
    {
        const char* name;
        QString config;
        QStringList said;
        bool launched; // whether an engine was started at all
    };
    const Case cases[] = {
        {"a config file that is not there",
         missing,
         {l10n.failedToStartRcloneReason(l10n.rcloneConfigMissing(missing))},
         false},
        {"an encrypted config with a wrong password",
         locked,
         {l10n.failedToStartRcloneReason(
              QStringLiteral("Couldn't decrypt configuration, most likely wrong password.")),
          l10n.tryUsingPassword()},
         true},
    };
    ScopedEnvironment environment;
    environment.set("RCLONE_CONFIG_PASS", QStringLiteral("wrong"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartProgram();
        Global::talker().clear();
        globalAlertProvider().clearAlert();
        Preferences::store().setValue(QStringLiteral("qorin.rcloneConfigLocation"), c.config);
        EXPECT_FALSE(runTask(initEmbeddedRclone()));
        const QString alert = globalAlertProvider().state().message;
        for (const QString& text : c.said)
            EXPECT_TRUE(alert.contains(text)) << alert.toStdString();
        EXPECT_EQ(logContains(QStringLiteral("Embedded Rclone Path = ")), c.launched);
        const QString user = runTask(EmbeddedRcloneManager::instance().engineAccount()).user;
        EXPECT_TRUE(waitUntil([&] { return enginesOfAccount(user) == 0; }));
        EXPECT_EQ(EmbeddedRcloneManager::instance().port(), -1);
    }
}

// With its log off (the default), what the engine tells its user on its standard error stays
// readable while it runs: the address of a browser sign-in it waits for, which the remote
// wizard shows.
TEST_F(EmbeddedEngineFixedPorts, WithoutALogFileTheEnginesSignInAddressCanBeRead)
{
    if (!portIsFree(5582) || !portIsFree(53682))
        GTEST_SKIP() << takenPortsReason({5582, 53682});
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    settle();
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    startedPids << manager.startedProcessId();
    ASSERT_FALSE(manager.logEnabled());
    const QString output = manager.engineOutputPath();
    ASSERT_FALSE(output.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(output));

    const EngineAccount account = runTask(manager.engineAccount());
    const HttpHeaders headers{
        {"Content-Type", "application/json"},
        {"Authorization", "Basic " + (account.user + ':' + account.password).toUtf8().toBase64()}};
    QCoro::Task<HttpResult> create =
        HttpClient::post(QUrl(QStringLiteral("http://127.0.0.1:%1/config/create").arg(manager.port())),
                         headers, R"({"name":"dbx","type":"dropbox","parameters":{}})");
    auto readOutput = [&] {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return !RemoteController::signInAddress(readOutput()).isEmpty(); }, 30000))
        << readOutput().toStdString();
    runTask(API::getRequestOnAuthWebServer());
    runTask(std::move(create));
}
