#include "controller/embedded_rclone_manager.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/json_read.h"
#include "model/rclone_settings.h"
#include "model/settings_state.h"
#include "platform/engine_executable.h"
#include "platform/process_control.h"
#include "platform/run_as_admin.h"
#include "util/alert_provider.h"
#include "util/credential_store.h"
#include "util/dprint.h"
#include "util/engine_capabilities.h"
#include "util/global.h"
#include "util/http_client.h"
#include "util/preferences.h"
#include "util/service_slot.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <limits>

using namespace std::chrono_literals;

namespace {

const QString kS3DirectoryMarkers = QStringLiteral("--s3-directory-markers");
// The version of the engine executable last started, with what tells that file apart (its
// path, size and modification time): an engine known to refuse a flag is started without it.
const QString kStartedEngineKey = QStringLiteral("qorin.startedRcloneEngine");

QJsonObject executableIdentity(const QString& path)
{
    const QFileInfo file(path);
    return QJsonObject{
        {QStringLiteral("path"), file.absoluteFilePath()},
        {QStringLiteral("size"), static_cast<double>(file.size())},
        {QStringLiteral("modified"), static_cast<double>(file.lastModified().toMSecsSinceEpoch())}};
}

// The version that the executable at `path` answered with when it last ran; empty when that
// file was not started before or has changed since.
QString knownEngineVersion(const QString& path)
{
    const QJsonObject stored =
        QJsonDocument::fromJson(Preferences::store().value(kStartedEngineKey).toString().toUtf8()).object();
    QJsonObject identity = stored;
    identity.remove(QStringLiteral("version"));
    if (identity != executableIdentity(path))
        return {};
    return stored.value(QStringLiteral("version")).toString();
}

void rememberEngineVersion(const QString& path, const QString& version)
{
    if (version.isEmpty())
        return;
    QJsonObject record = executableIdentity(path);
    record.insert(QStringLiteral("version"), version);
    Preferences::store().setValue(kStartedEngineKey,
                                  QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

QString randomText(int length)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(static_cast<int>(QRandomGenerator::system()->bounded(alphabet.size()))));
    return text;
}

QString accountCredentials(const EngineAccount& account)
{
    return QString::fromLatin1((account.user + QLatin1Char(':') + account.password).toUtf8().toBase64());
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The engine's environment: the user's own, without any remote-control setting that could
// change how our engine listens or whom it lets in, plus our account.
QProcessEnvironment engineEnvironment(const EngineAccount& account)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("RCLONE_RC_"), Qt::CaseInsensitive))
            environment.remove(name);
    environment.insert(QStringLiteral("RCLONE_RC_USER"), account.user);
    environment.insert(QStringLiteral("RCLONE_RC_PASS"), account.password);
    return environment;
}

// Why an engine ended at its start, in its own words: the text of its "Fatal error: " line,
// else of its "Error: " line, else its last line without the time stamp (the rest of what it
// wrote is its usage text).
QString engineRefusalText(const QByteArray& output)
{
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\s+(?:[A-Z]+\\s*:\\s*)?"));
    const QString fatal = QStringLiteral("Fatal error: ");
    QString error;
    QString last;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype at = text.indexOf(fatal);
        if (at >= 0)
            return text.mid(at + fatal.size()).trimmed().left(500);
        if (error.isEmpty() && text.startsWith(QLatin1String("Error: ")))
            error = text.mid(7).trimmed();
        last = text;
    }
    if (!error.isEmpty())
        return error.left(500);
    last.remove(stamp);
    return last.left(500);
}

} // namespace

QStringList engineStartNotices(const EngineStartNotes& notes)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    QStringList notices;
    if (!notes.missingEngine.isEmpty())
        notices << l10n.rcloneLocationMissing(notes.missingEngine, notes.usedEngine);
    const QString flags = leftOffFlagsText(notes);
    if (!flags.isEmpty())
        notices << flags;
    return notices;
}

QString engineStartFailureText(const EngineStartNotes& notes, bool restart)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const QString reason = notes.failure.isEmpty() ? QStringLiteral("rclone did not start") : notes.failure;
    QString text =
        restart ? l10n.failedToRestartRcloneReason(reason) : l10n.failedToStartRcloneReason(reason);
    if (notes.configLocked)
        text += QStringLiteral("\n\n") + l10n.tryUsingPassword();
    if (restart && notes.previousKept)
        text += QStringLiteral("\n\n") + l10n.rclonePreviousKept();
    return text;
}

QString leftOffFlagsText(const EngineStartNotes& notes)
{
    if (notes.leftOffFlags.isEmpty())
        return {};
    return AppLocalizations::current().rcloneFlagsLeftOff(notes.leftOffFlags.join(QStringLiteral(" ")),
                                                          notes.leftOffReason);
}

EmbeddedRcloneManager& EmbeddedRcloneManager::instance()
{
    return ServiceSlot<EmbeddedRcloneManager>::get();
}

QString EmbeddedRcloneManager::applicationDir() const
{
    return m_applicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_applicationDir;
}

// ---- the account ------------------------------------------------------------------------------

ApiCall EmbeddedRcloneManager::ownEngineCall(int port, const EngineAccount& account, const char* endpoint,
                                             int timeoutMs)
{
    ApiCall call;
    call.endpoint = QLatin1String(endpoint);
    call.address = QStringLiteral("http://127.0.0.1:%1").arg(port);
    call.credentials = accountCredentials(account);
    call.timeoutMs = timeoutMs;
    return call;
}

QCoro::Task<EngineAccount> EmbeddedRcloneManager::engineAccount()
{
    // Returned as a copy: QCoro moves from a non-const lvalue given to co_return.
    if (m_account)
        co_return EngineAccount(*m_account);
    const std::optional<QString> stored = co_await CredentialStore::read(kAccountCredentialKey);
    if (stored) {
        const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
        const QString user = json.value(QStringLiteral("user")).toString();
        const QString password = json.value(QStringLiteral("password")).toString();
        if (!user.isEmpty() && !password.isEmpty()) {
            m_account = EngineAccount{user, password};
            co_return EngineAccount(*m_account);
        }
    }
    EngineAccount account{QStringLiteral("velloram-") + randomText(8), randomText(32)};
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("user"), account.user},
                                                      {QStringLiteral("password"), account.password}})
                                .toJson(QJsonDocument::Compact);
    if (!co_await CredentialStore::write(kAccountCredentialKey, QString::fromUtf8(text)))
        appLogWarning(QStringLiteral("The engine account could not be stored; it holds for this run only."));
    m_account = account;
    co_return account;
}

EmbeddedRcloneManager::EmbeddedRcloneManager(QString applicationDir,
                                             std::chrono::milliseconds silentEngineWait)
    : m_applicationDir(std::move(applicationDir)), m_silentEngineWait(silentEngineWait)
{}

void EmbeddedRcloneManager::useMainWindowEngine(int port, EngineAccount account)
{
    m_port = port;
    m_pid = 0;
    m_account = std::move(account);
}

// ---- locating and probing ---------------------------------------------------------------------

QString EmbeddedRcloneManager::getRcloneExecutablePath(const QString& settingsSavedPath) const
{
    if (!settingsSavedPath.isEmpty() && QFileInfo(settingsSavedPath).isFile())
        return settingsSavedPath;
    const QString beside =
        QDir::toNativeSeparators(QDir(applicationDir()).filePath(platform::bundledEngineFileName()));
    if (QFileInfo(beside).isFile())
        return beside;
    const QString onSearchPath = platform::engineOnSearchPath();
    if (!onSearchPath.isEmpty())
        return onSearchPath;
    appLogDebug(QStringLiteral("rclone path = ") + beside);
    return beside;
}

bool EmbeddedRcloneManager::isPortInUse(int port)
{
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        server.close();
        return false;
    }
    return true;
}

int EmbeddedRcloneManager::getAvailablePort(int from) const
{
    for (int port = from; port <= kLastPort; ++port)
        if (!isPortInUse(port))
            return port;
    appLogError(QStringLiteral("No free port for rclone from %1 to %2").arg(from).arg(kLastPort));
    return -1;
}

QCoro::Task<bool> EmbeddedRcloneManager::answersOurAccount(int port, int timeoutMs)
{
    const EngineAccount account = co_await engineAccount();
    const HttpResult result = co_await API::send(ownEngineCall(port, account, "core/version", timeoutMs));
    if (!result.answered() || result.status != 200)
        co_return false;
    const QJsonObject reply =
        API::readReply(result.body, result.contentType, nullptr).value_or(QJsonObject());
    const QJsonValue version = reply.value(QStringLiteral("version"));
    if (!version.isString() || version.toString().isEmpty())
        co_return false;
    m_answeredVersion = version.toString();
    co_return true;
}

bool EmbeddedRcloneManager::mayReceiveAccount(const QString& address, const QString& credentials)
{
    if (!m_account || credentials != accountCredentials(*m_account))
        return true;
    const QUrl url(address);
    const QString host = url.host().toLower();
    // The account belongs to an engine on this machine; it never goes anywhere else.
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))
        return false;
    return ownEngineListens(url.port());
}

bool EmbeddedRcloneManager::ownEngineListens(int port)
{
    if (port <= 0)
        return false;
    // Where the system cannot tell who listens, the engine's answer is all there is to go by.
    if (!platform::canTellLoopbackListener())
        return true;
    // The engine found before, as long as that very process runs: it holds its port until it ends.
    if (m_known.port == port && m_known.pid > 0 && platform::processStartTime(m_known.pid) == m_known.started)
        return true;
    const qint64 pid = platform::loopbackListenerProcess(port);
    if (pid <= 0 ||
        platform::processEnvironmentValue(pid, QStringLiteral("RCLONE_RC_USER")) != m_account->user)
        return false;
    m_known = KnownEngine{port, pid, platform::processStartTime(pid)};
    return true;
}

QCoro::Task<bool> EmbeddedRcloneManager::checkCurrentRcloneProcess()
{
    const std::shared_ptr<ConnectionInfo> internal = connectionControllerProvider().internalConnection();
    if (!internal)
        co_return false;
    const QUrl address(internal->remoteAddress);
    const QString host = address.host();
    const int port = address.port();
    // Only an engine on this machine can be ours.
    if (port <= 0 || (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")))
        co_return false;
    // Only the process that listens there with our account in its environment is ours (another
    // program's server, or an engine not started with our account, is not sent the account at
    // all); where that cannot be told, the engine has the whole probe time to answer.
    const EngineAccount account = co_await engineAccount();
    const qint64 pid = platform::loopbackListenerProcess(port);
    const bool ours =
        pid > 0 && platform::processEnvironmentValue(pid, QStringLiteral("RCLONE_RC_USER")) == account.user;
    if (!co_await answersOurAccount(port, ours ? 2000 : 10000) &&
        (!ours || !co_await waitForSilentEngine(port, pid)))
        co_return false;
    m_port = port;
    co_return true;
}

QCoro::Task<bool> EmbeddedRcloneManager::waitForSilentEngine(int port, qint64 pid)
{
    // It may still end the runs it holds: it is asked again before anything else is decided.
    appLogWarning(QStringLiteral("rclone on port %1 (process %2) does not answer; waiting up to %3 s for it")
                      .arg(port)
                      .arg(pid)
                      .arg(std::chrono::duration_cast<std::chrono::seconds>(m_silentEngineWait).count()));
    m_silent.setState(SilentEngine{port, pid});
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    while (!answered && platform::isProcessRunning(pid) &&
           std::chrono::milliseconds(waited.elapsed()) < m_silentEngineWait) {
        answered = co_await answersOurAccount(port, 2000);
        if (!answered)
            co_await QCoro::sleepFor(500ms);
    }
    m_silent.setState(SilentEngine{});
    if (answered) {
        appLogInfo(QStringLiteral("rclone on port %1 answers again").arg(port));
        co_return true;
    }
    // Given up: it is ended, so that it cannot go on unseen beside the engine started next.
    if (platform::isProcessRunning(pid)) {
        appLogError(
            QStringLiteral("rclone on port %1 (process %2) did not answer; it is ended").arg(port).arg(pid));
        co_await endProcess(pid);
    }
    co_return false;
}

QString EmbeddedRcloneManager::ownEngineConfigPath() const
{
    // The engine this manager started or found reads the file it was started with, or its
    // default one when none was named: a file chosen in the settings since then waits for the
    // engine's restart.
    if (m_startedWithConfig)
        return m_configPath;
    // A window on the main window's engine: the setting the main window started it with.
    try {
        return settingsControllerProvider().state().localRcloneConfigLocation;
    } catch (const PreferencesUnavailableError&) {
        return {};
    }
}

// ---- starting ---------------------------------------------------------------------------------

QStringList EmbeddedRcloneManager::buildArguments(int port, const QString& configPath, bool logEnabled,
                                                  const QString& logLevel, const QString& logFilePath,
                                                  const QString& globalFlags,
                                                  const QString& passwordCommandProgram)
{
    QStringList arguments{QStringLiteral("rcd"), QStringLiteral("--rc-addr=127.0.0.1:%1").arg(port)};
    // The engine outlives the program: it starts keeping a finished job's outcome for a day, so
    // that the program's next start can still record the end of a run it started; once that is
    // read, the time is shortened while the program follows the engine (`followJobEndsClosely`).
    // Flags of the user's that follow may set another time, which is then kept.
    arguments << QStringLiteral("--rc-job-expire-duration=24h");
    if (!configPath.trimmed().isEmpty())
        arguments << QStringLiteral("--config") << configPath;
    if (logEnabled) {
        if (!logLevel.trimmed().isEmpty())
            arguments << QStringLiteral("--log-level") << logLevel;
        if (!logFilePath.trimmed().isEmpty())
            arguments << QStringLiteral("--log-file") << logFilePath;
    }
    if (!globalFlags.trimmed().isEmpty())
        arguments << globalFlags.split(QLatin1Char(';'));
    if (!passwordCommandProgram.isEmpty()) {
        // The engine splits this value at blanks unless they stand inside double quotes.
        QString program = passwordCommandProgram;
        program.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        arguments << QStringLiteral("--password-command")
                  << QLatin1Char('"') + program + QStringLiteral("\" --password-command");
    }
    return arguments;
}

QCoro::Task<bool> EmbeddedRcloneManager::tryStartProcess(QString path, QStringList arguments, int port,
                                                         EngineAccount account, QString* refusal)
{
    // What the engine writes before it listens tells why it ended. The file of an engine that
    // runs is kept while this process does: what the engine says to its user (the sign-in
    // address it waits at) is read there when its log is off.
    auto output = std::make_unique<QTemporaryFile>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("velloram-rclone-XXXXXX.err")));
    QTemporaryFile& errors = *output;
    errors.setAutoRemove(true);
    const bool capture = errors.open();
    if (capture)
        errors.close();
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessEnvironment(engineEnvironment(account));
    // A local remote's root and every relative path resolve in the engine's working folder: one
    // fixed folder, whatever folder the program was started from.
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(capture ? errors.fileName() : QProcess::nullDevice());
    platform::prepareBackgroundProcess(process);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        // The system's words alone ("execve: Permission denied") do not say which file.
        *refusal = QDir::toNativeSeparators(path) + QStringLiteral(": ") + process.errorString();
        appLogError(QStringLiteral("Failed to start rclone process: ") + *refusal);
        co_return false;
    }
    m_pid = pid;
    for (int check = 0; check < kListenChecks; ++check) {
        co_await QCoro::sleepFor(kListenInterval);
        // An engine that has ended (an unknown flag, a port taken meanwhile) will not answer;
        // whatever listens on the port then is not ours.
        if (!platform::isProcessRunning(pid)) {
            if (capture && errors.open()) {
                *refusal = engineRefusalText(errors.readAll());
                errors.close();
            }
            if (refusal->isEmpty())
                *refusal = QStringLiteral("rclone ended at its start");
            appLogError(QStringLiteral("rclone refused to start: ") + *refusal);
            co_return false;
        }
        if (co_await answersOurAccount(port, 2000)) {
            // An engine that cannot read its configuration would serve no remote at all.
            if (!co_await readsItsConfig(port, account, pid, capture ? errors.fileName() : QString(),
                                         refusal)) {
                appLogError(QStringLiteral("rclone cannot read its config: ") + *refusal);
                co_return false;
            }
            m_port = port;
            if (capture)
                m_engineOutput = std::move(output);
            co_return true;
        }
    }
    *refusal = QStringLiteral("rclone did not answer on port %1").arg(port);
    co_return false;
}

QCoro::Task<bool> EmbeddedRcloneManager::readsItsConfig(int port, EngineAccount account, qint64 pid,
                                                        QString errorsFile, QString* refusal)
{
    const HttpResult result = co_await API::send(ownEngineCall(port, account, "config/listremotes", 10000));
    if (result.answered() && result.status == 200)
        co_return true;
    // Some releases end on it without an answer, after they wrote why.
    for (int i = 0; i < 50 && !result.answered() && platform::isProcessRunning(pid); ++i)
        co_await QCoro::sleepFor(20ms);
    QByteArray output;
    QFile errors(errorsFile);
    if (!errorsFile.isEmpty() && errors.open(QIODevice::ReadOnly))
        output = errors.readAll();
    static const QRegularExpression decrypt(QStringLiteral("Couldn't decrypt configuration[^\n]*"));
    const QRegularExpressionMatch wrongPassword = decrypt.match(QString::fromUtf8(output));
    if (wrongPassword.hasMatch()) {
        m_pendingNotes.configLocked = true;
        *refusal = wrongPassword.captured(0).trimmed();
    } else if (output.contains("Enter configuration password")) {
        // Encrypted, and no password was given: the engine asked for one on its input.
        m_pendingNotes.configLocked = true;
        *refusal = AppLocalizations::current().rcloneConfigEncrypted();
    } else if (result.answered()) {
        const QJsonObject reply =
            API::readReply(result.body, result.contentType, nullptr).value_or(QJsonObject());
        *refusal = reply.value(QStringLiteral("error")).toString().trimmed();
        if (refusal->isEmpty())
            *refusal = QStringLiteral("rclone answered its remote list with status %1").arg(result.status);
        if (refusal->contains(QLatin1String("decrypt configuration")))
            m_pendingNotes.configLocked = true;
    } else {
        *refusal = engineRefusalText(output);
        if (refusal->isEmpty())
            *refusal = QStringLiteral("rclone ended when asked for its remote list");
    }
    co_return false;
}

QString EmbeddedRcloneManager::engineOutputPath() const
{
    return m_engineOutput && m_port >= 0 ? m_engineOutput->fileName() : QString();
}

QCoro::Task<QString> EmbeddedRcloneManager::executeEmbeddedRclone()
{
    const QString path = getRcloneExecutablePath(m_rclonePath);
    if (!m_rclonePath.isEmpty() && path != m_rclonePath) {
        m_pendingNotes.missingEngine = m_rclonePath;
        m_pendingNotes.usedEngine = path;
        appLogWarning(QStringLiteral("The rclone set in the settings, ") + m_rclonePath +
                      QStringLiteral(", does not exist; ") + path + QStringLiteral(" is used instead"));
    }
    appLogInfo(QStringLiteral("Embedded Rclone Path = ") + path + QStringLiteral(", logEnabled = ") +
               boolText(m_logEnabled) + QStringLiteral(", logFilePath = ") + m_logFilePath +
               QStringLiteral(", logLevel = ") + m_logLevel + QStringLiteral(", globalFlags = ") +
               m_globalFlags + QStringLiteral(", configPath = ") + m_configPath);
    const int port = getAvailablePort();
    if (port < 0) {
        appLogError(QStringLiteral("Failed to start rclone: no free port"));
        m_pendingNotes.failure = QStringLiteral("no free port from %1").arg(kFirstPort);
        stop();
        co_return path;
    }
    const EngineAccount account = co_await engineAccount();

    SettingsController& settings = settingsControllerProvider();
    co_await settings.waitUntilPasswordLoaded();
    const QString passwordCommand = settings.rcloneConfigPassword().isEmpty()
                                        ? QString()
                                        : QDir::toNativeSeparators(QCoreApplication::applicationFilePath());

    const QStringList arguments = buildArguments(port, m_configPath, m_logEnabled, m_logLevel, m_logFilePath,
                                                 m_globalFlags, passwordCommand);
    // The account travels in the engine's environment, so this line holds no secret.
    appLogDebug(QStringLiteral("args: [") + arguments.join(QStringLiteral(", ")) + QLatin1Char(']'));

    // An engine of a version known to refuse the directory markers flag is started without it at
    // once, with the note that a refusal would have given.
    QStringList firstArguments = arguments;
    const QString knownVersion = knownEngineVersion(path);
    if (!knownVersion.isEmpty() && !engine::takesS3DirectoryMarkers(knownVersion) &&
        firstArguments.removeAll(kS3DirectoryMarkers) > 0) {
        m_pendingNotes.leftOffFlags = QStringList{kS3DirectoryMarkers};
        m_pendingNotes.leftOffReason = QStringLiteral("unknown flag: ") + kS3DirectoryMarkers;
        appLogWarning(QStringLiteral("The global flag ") + kS3DirectoryMarkers +
                      QStringLiteral(" is not passed to rclone ") + knownVersion +
                      QStringLiteral(", which does not know it"));
    }

    QString refusal;
    m_answeredVersion.clear();
    bool started = co_await tryStartProcess(path, firstArguments, port, account, &refusal);
    // A second launch without the flag cannot mend a configuration the engine cannot read.
    if (!started && firstArguments.contains(kS3DirectoryMarkers) && !m_pendingNotes.configLocked) {
        appLogInfo(QStringLiteral("Retrying without ") + kS3DirectoryMarkers);
        stop();
        QStringList retry = arguments;
        retry.removeAll(kS3DirectoryMarkers);
        const QString firstRefusal = refusal;
        refusal.clear();
        started = co_await tryStartProcess(path, retry, port, account, &refusal);
        if (started) {
            // The engine runs, without a flag the user asked for: that is said, with its reason.
            m_pendingNotes.leftOffFlags = QStringList{kS3DirectoryMarkers};
            m_pendingNotes.leftOffReason = firstRefusal;
            appLogWarning(QStringLiteral("The global flag ") + kS3DirectoryMarkers +
                          QStringLiteral(" is not passed to rclone, which refused it: ") + firstRefusal);
        }
    }
    if (!started) {
        appLogError(QStringLiteral("Failed to start rclone on port %1").arg(port));
        m_pendingNotes.failure = refusal;
        stop();
    } else {
        rememberEngineVersion(path, m_answeredVersion);
        if (API::targetsLoopbackPort(port)) {
            // A new process where the client already points: job ids of an earlier one are void.
            API::advanceEngineGeneration();
        }
    }
    co_return path;
}

QCoro::Task<bool> EmbeddedRcloneManager::startWithStoredSettings()
{
    m_pendingNotes = EngineStartNotes{};
    if (co_await checkCurrentRcloneProcess()) {
        appLogInfo(QStringLiteral("Rclone is already running on port %1").arg(m_port));
        m_notes.setState(m_pendingNotes);
        co_return true;
    }
    // An engine on a file that is not there would show every remote as gone.
    if (!m_configPath.trimmed().isEmpty() && !QFileInfo(m_configPath).isFile()) {
        appLogError(QStringLiteral("Failed to start rclone: the config file ") + m_configPath +
                    QStringLiteral(" does not exist"));
        m_pendingNotes.failure = AppLocalizations::current().rcloneConfigMissing(m_configPath);
        m_notes.setState(m_pendingNotes);
        co_return false;
    }
    const QString path = co_await executeEmbeddedRclone();
    Preferences::store().setValue(SettingsKey::localRcloneLocation, path);
    if (m_port == -1 && m_pendingNotes.failure.isEmpty())
        m_pendingNotes.failure = QStringLiteral("rclone did not start");
    m_notes.setState(m_pendingNotes);
    co_return m_port != -1;
}

QCoro::Task<bool> EmbeddedRcloneManager::start(QString configPath, QString globalFlags, QString logFilePath,
                                               QString rclonePath, bool logEnabled, QString logLevel)
{
    // Made before the engine path is written straight into the preference store, so that
    // its record still holds the setting and the update below does not undo that write.
    SettingsController& settings = settingsControllerProvider();
    m_configPath = configPath;
    m_globalFlags = globalFlags;
    m_logFilePath = logFilePath;
    m_rclonePath = rclonePath;
    m_logEnabled = logEnabled;
    m_logLevel = logLevel;
    const bool started = co_await startWithStoredSettings();
    if (started) {
        m_startedWithConfig = true;
        settings.updateLocalRcloneConfigLocation(configPath);
        settings.updateLocalRcloneLocation(rclonePath);
    }
    co_return started;
}

// ---- ending -----------------------------------------------------------------------------------

QCoro::Task<void> EmbeddedRcloneManager::endProcess(qint64 pid)
{
    if (!platform::isProcessRunning(pid))
        co_return;
    if (!platform::terminateProcess(pid)) {
        appLogError(QStringLiteral("Failed to end rclone (process %1)").arg(pid));
        co_return;
    }
    // Wait briefly for the end, so that the port is free and nothing answers on it anymore.
    for (int i = 0; i < 100 && platform::isProcessRunning(pid); ++i)
        co_await QCoro::sleepFor(20ms);
}

void EmbeddedRcloneManager::stop()
{
    if (API::targetsLoopbackPort(m_port))
        API::advanceEngineGeneration();
    if (m_pid > 0 && platform::isProcessRunning(m_pid) && !platform::terminateProcess(m_pid))
        appLogError(QStringLiteral("Failed to end rclone (process %1)").arg(m_pid));
    m_pid = 0;
    m_port = -1;
    m_awaitedJobs.clear(); // their ends went with the engine
}

QCoro::Task<qint64> EmbeddedRcloneManager::askEnginePid(int port)
{
    const EngineAccount account = co_await engineAccount();
    const HttpResult result = co_await API::send(ownEngineCall(port, account, "core/pid", 10000));
    if (!result.answered() || result.status != 200)
        co_return 0;
    const std::optional<QJsonObject> reply = API::readReply(result.body, result.contentType, nullptr);
    co_return reply ? jsonread::integer(reply->value(QStringLiteral("pid"))).value_or(0) : 0;
}

QCoro::Task<void> EmbeddedRcloneManager::kill()
{
    if (m_port == -1)
        co_return;
    qint64 pid = m_pid;
    if (pid <= 0) {
        // Found running: only the engine that answers our account on our port is ended.
        pid = co_await askEnginePid(m_port);
        if (pid <= 0)
            appLogError(
                QStringLiteral("Rclone on port %1 did not tell its process; it is not ended").arg(m_port));
    }
    // The jobs of the selected engine end with it, whatever comes up on its port next.
    if (API::targetsLoopbackPort(m_port))
        API::advanceEngineGeneration();
    if (pid > 0)
        co_await endProcess(pid);
    m_pid = 0;
    m_port = -1;
    m_awaitedJobs.clear(); // their ends went with the engine
}

// ---- restart and update -----------------------------------------------------------------------

QCoro::Task<bool> EmbeddedRcloneManager::restart(bool logEnabled, QString logFilePath, QString logLevel,
                                                 QString globalFlags, QString configPath, QString rclonePath)
{
    SettingsController& settings = settingsControllerProvider();
    // A configuration file that is not there would start an engine without any remote: the
    // running engine is kept, the user told, and the setting goes back to the file it reads.
    if (!configPath.trimmed().isEmpty() && !QFileInfo(configPath).isFile()) {
        appLogError(QStringLiteral("Failed to restart rclone: the config file ") + configPath +
                    QStringLiteral(" does not exist"));
        EngineStartNotes notes = m_notes.state();
        notes.failure = AppLocalizations::current().rcloneConfigMissing(configPath);
        notes.configLocked = false;
        notes.previousKept = m_port != -1;
        m_notes.setState(notes);
        if (m_port != -1 && m_startedWithConfig)
            settings.updateLocalRcloneConfigLocation(m_configPath);
        co_return false;
    }

    // The engine that serves now goes on until the new one serves: the new one takes another port.
    struct Running
    {
        int port;
        qint64 pid;
        bool logEnabled;
        QString logFilePath, logLevel, globalFlags, configPath, rclonePath;
        bool startedWithConfig;
    };
    const Running before{m_port,        m_pid,        m_logEnabled, m_logFilePath,      m_logLevel,
                         m_globalFlags, m_configPath, m_rclonePath, m_startedWithConfig};
    qint64 beforePid = m_pid;
    if (before.port != -1 && beforePid <= 0)
        beforePid = co_await askEnginePid(before.port); // found running: the one that answers our account
    const EngineStartNotes beforeNotes = m_notes.state();

    m_logEnabled = logEnabled;
    m_logFilePath = logFilePath;
    m_logLevel = logLevel;
    m_globalFlags = globalFlags;
    m_configPath = configPath;
    m_rclonePath = rclonePath;
    m_pendingNotes = EngineStartNotes{};
    m_port = -1;
    m_pid = 0;
    const QString path = co_await executeEmbeddedRclone();

    if (m_port == -1) {
        appLogError(QStringLiteral("Failed to restart rclone"));
        m_port = before.port;
        m_pid = before.pid;
        m_logEnabled = before.logEnabled;
        m_logFilePath = before.logFilePath;
        m_logLevel = before.logLevel;
        m_globalFlags = before.globalFlags;
        m_configPath = before.configPath;
        m_rclonePath = before.rclonePath;
        m_startedWithConfig = before.startedWithConfig;
        EngineStartNotes notes = m_pendingNotes;
        if (notes.failure.isEmpty())
            notes.failure = QStringLiteral("rclone did not start");
        // What was said of the engine that goes on still holds.
        notes.leftOffFlags = beforeNotes.leftOffFlags;
        notes.leftOffReason = beforeNotes.leftOffReason;
        notes.previousKept = before.port != -1 && (beforePid <= 0 || platform::isProcessRunning(beforePid));
        if (notes.previousKept)
            appLogInfo(
                QStringLiteral("rclone on port %1 goes on with its earlier settings").arg(before.port));
        m_notes.setState(notes);
        co_return false;
    }

    Preferences::store().setValue(SettingsKey::localRcloneLocation, path);
    m_startedWithConfig = true;
    settings.updateLocalRcloneConfigLocation(configPath);
    settings.updateLocalRcloneLocation(rclonePath);
    m_notes.setState(m_pendingNotes);

    ConnectionController& connections = connectionControllerProvider();
    const std::shared_ptr<ConnectionInfo> selected = connections.selectedConnection();
    const bool externalSelected = selected && !selected->isInternal && !selected->displayName.isEmpty();
    // The internal connection follows the new engine (and is selected again when it was the
    // selection); only then does the one that served go.
    if (API::targetsLoopbackPort(before.port))
        API::advanceEngineGeneration();
    co_await setInternalConnectionForPort(m_port);
    if (externalSelected)
        connections.setSelectedConnection(std::make_shared<ConnectionInfo>(ConnectionInfo::copy(*selected)));
    if (beforePid > 0)
        co_await endProcess(beforePid);
    else if (before.port != -1)
        appLogError(
            QStringLiteral("Rclone on port %1 did not tell its process; it is not ended").arg(before.port));
    // A new engine holds no run of an earlier start.
    co_await followJobEndsClosely();
    co_return true;
}

QCoro::Task<int> EmbeddedRcloneManager::selfUpdate()
{
    if (m_port != -1) {
        co_await kill();
        co_await QCoro::sleepFor(1s);
    }
    const QString path = getRcloneExecutablePath();
    int code = co_await runCommandAsAdminWin(path);
    if (co_await startWithStoredSettings()) {
        // Rebuilt with the port the engine listens on now, carrying the new engine version.
        std::shared_ptr<ConnectionInfo> internal = co_await makeInternalConnection(m_port);
        co_await API::getVersion(internal);
        co_await connectionControllerProvider().setInternalConnection(internal);
    } else {
        appLogError(QStringLiteral("Failed to start rclone after self update"));
        code = -3;
    }
    co_return code;
}

// ---- the internal connection ------------------------------------------------------------------

QCoro::Task<QList<MountPoint>> ownEngineMounts()
{
    const int port = EmbeddedRcloneManager::instance().port();
    if (port == -1 || !API::targetsLoopbackPort(port))
        co_return QList<MountPoint>{};
    co_return co_await API::fetchMountList();
}

QCoro::Task<std::shared_ptr<ConnectionInfo>> makeInternalConnection(int port)
{
    const EngineAccount account = co_await EmbeddedRcloneManager::instance().engineAccount();
    co_return std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName,
                                               QStringLiteral("http://127.0.0.1:%1").arg(port), account.user,
                                               account.password, true, platform::localEngineOs());
}

QCoro::Task<void> setInternalConnectionForPort(int port)
{
    std::shared_ptr<ConnectionInfo> internal = co_await makeInternalConnection(port);
    co_await connectionControllerProvider().setInternalConnection(internal);
}

QCoro::Task<bool> initEmbeddedRclone()
{
    // Known before the stored connections are probed: it goes to no engine but ours.
    co_await EmbeddedRcloneManager::instance().engineAccount();
    co_await connectionControllerProvider().init();
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    const bool started =
        co_await manager.start(settings.configPath, settings.globalFlags, settings.logFilePath,
                               settings.rclonePath, settings.logEnabled, settings.logLevel);
    if (!started) {
        appLogError(QStringLiteral("Failed to start Embedded Rclone"));
        globalAlertProvider().showAlert(engineStartFailureText(manager.startNotes().state(), false));
        co_return false;
    }
    appLogInfo(QStringLiteral("Local Rclone started at port = %1").arg(manager.port()));
    // Another engine than the settings name is said at once; flags left off are told in the
    // log and beside the flags in the settings.
    const EngineStartNotes& notes = manager.startNotes().state();
    if (!notes.missingEngine.isEmpty())
        globalAlertProvider().showAlert(
            AppLocalizations::current().rcloneLocationMissing(notes.missingEngine, notes.usedEngine));
    co_await setInternalConnectionForPort(manager.port());
    co_return true;
}

QCoro::Task<bool> initMainWindowEngine(std::optional<int> port, EngineAccount account)
{
    if (port) {
        EmbeddedRcloneManager::instance().useMainWindowEngine(*port, std::move(account));
        // The stored internal connection is this engine's; its password is the account handed
        // over, kept in this process's memory: only the main window's process stores it.
        const std::shared_ptr<ConnectionInfo> internal = co_await makeInternalConnection(*port);
        CredentialStore::holdForThisRun(internal->credentialKey(), internal->password);
    }
    co_await connectionControllerProvider().init();
    if (!port) {
        appLogError(QStringLiteral("No engine of the main window to use"));
        co_return false;
    }
    appLogInfo(QStringLiteral("Using the main window's rclone at port = %1").arg(*port));
    co_await setInternalConnectionForPort(*port);
    co_return true;
}
