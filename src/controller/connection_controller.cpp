#include "controller/connection_controller.h"

#include "controller/api.h"
#include "controller/fetchremotelist.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/credential_store.h"
#include "util/dprint.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/service_slot.h"
#include "util/usage_data_collector.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The stored record text with its password masked, for log lines.
QString maskedRecord(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return text;
    QJsonObject object = doc.object();
    if (object.contains(QStringLiteral("password")))
        object.insert(QStringLiteral("password"), maskSecret(object.value(QStringLiteral("password")).toString()));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Whether one of the stored records already holds this connection's password in clear text.
bool storedInClearText(const QStringList& records, const ConnectionInfo& connection)
{
    for (const QString& text : records) {
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        if (object.value(QStringLiteral("displayName")).toString() == connection.displayName &&
            object.value(QStringLiteral("password")).toString() == connection.password)
            return true;
    }
    return false;
}

// Whether two records name the same engine with the same account.
bool sameEngine(const ConnectionInfo& a, const ConnectionInfo& b)
{
    return a.isInternal == b.isInternal && a.remoteAddress == b.remoteAddress && a.userName == b.userName &&
           a.password == b.password && a.useAccount == b.useAccount;
}

// What a version probe alone says of an engine: nothing more than "answers" when it got 200.
std::optional<ConnectionState> probedFailure(const API::VersionProbe& probe)
{
    if (!probe.reachable)
        return ConnectionState::unreachable;
    if (probe.refusedAccount())
        return ConnectionState::refusedAccount;
    return std::nullopt;
}

// The state after a remote list load that followed a probe that found nothing wrong.
ConnectionState listedState(const FetchRemoteList& list)
{
    if (list.remoteListState() == RemoteListState::success)
        return ConnectionState::connected;
    return list.refusedAccount() ? ConnectionState::refusedAccount : ConnectionState::listFailed;
}

} // namespace

QString connectionFailureText(ConnectionState state)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    switch (state) {
    case ConnectionState::refusedAccount:
        return l10n.engineRefusedAccount();
    case ConnectionState::unreachable:
        return l10n.engineUnreachable();
    case ConnectionState::listFailed:
        return l10n.failedToLoadRemoteList();
    case ConnectionState::checking:
    case ConnectionState::connected:
        break;
    }
    return {};
}

ConnectionController& connectionControllerProvider()
{
    return ServiceSlot<ConnectionController>::get();
}

ConnectionController::ConnectionController(int statusRefreshMs)
{
    m_statusRefresh.setInterval(statusRefreshMs);
    connect(&m_statusRefresh, &QTimer::timeout, this, [this] { refreshSelectedStatus(); });
}

void ConnectionController::stopStatusRefresh()
{
    m_statusRefresh.stop();
}

void ConnectionController::setState(ConnectionState state)
{
    if (m_selectedConnection)
        m_selectedConnection->isConnected = state == ConnectionState::connected;
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

bool ConnectionController::selectionCovers(const ConnectionInfo& connection) const
{
    if (!m_selectedConnection || !sameEngine(*m_selectedConnection, connection))
        return false;
    return m_flowRunning ||
           (m_state == ConnectionState::connected && m_flowGeneration == API::engineGeneration());
}

QCoro::Task<bool> ConnectionController::testSelectedConnection()
{
    const std::shared_ptr<ConnectionInfo> selected = m_selectedConnection;
    if (!selected)
        co_return false;
    const API::VersionProbe probe = co_await API::probeVersion(selected);
    const std::optional<ConnectionState> failure = probedFailure(probe);
    if (failure) {
        if (m_selectedConnection == selected)
            setState(*failure);
        co_return false;
    }
    if (selected->isInternal)
        co_await setInternalConnection(selected);
    co_return true;
}

QCoro::Task<void> ConnectionController::refreshSelectedStatus()
{
    const std::shared_ptr<ConnectionInfo> selected = m_selectedConnection;
    // A selection flow finds out for itself; one refresh at a time.
    if (!selected || m_flowRunning || m_refreshing)
        co_return;
    m_refreshing = true;
    const QString version = selected->rcloneVersion;
    const QString os = selected->os();
    const API::VersionProbe probe = co_await API::probeVersion(selected);
    std::optional<ConnectionState> next = probedFailure(probe);
    if (!next && m_selectedConnection == selected &&
        (selected->rcloneVersion != version || selected->os() != os)) {
        // Another engine answers at the same address (an update, a restart with another
        // release): what is shown and stored of it follows.
        writeSelected();
        emit changed();
    }
    if (!next && m_state != ConnectionState::connected && m_selectedConnection == selected) {
        // The engine is back: what it knows is read again.
        co_await fetchRemoteListProvider().fetchAllRemoteDetails();
        next = listedState(fetchRemoteListProvider());
    }
    m_refreshing = false;
    if (next && m_selectedConnection == selected && !m_flowRunning)
        setState(*next);
}

void ConnectionController::reportCommandFailure(bool accountRefused)
{
    if (!m_selectedConnection)
        return;
    const ConnectionState state =
        accountRefused ? ConnectionState::refusedAccount : ConnectionState::unreachable;
    setState(state);
    // One notice for a burst of failures (a command on many items fails item by item).
    if (m_lastFailureNotice.isValid() && m_lastFailureNotice.elapsed() < 3000)
        return;
    m_lastFailureNotice.start();
    globalAlertProvider().showAlert(AppLocalizations::current().connectionFailed() + QStringLiteral(": ") +
                                    connectionFailureText(state) + QStringLiteral(" (") +
                                    m_selectedConnection->remoteAddress + QStringLiteral(")"));
}

bool ConnectionController::osIs(const QString& os) const
{
    return m_selectedConnection && m_selectedConnection->os() == os;
}

QCoro::Task<std::shared_ptr<ConnectionInfo>> ConnectionController::readStoredRecord(QByteArray text, bool* rewrite)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    std::optional<ConnectionInfo> info;
    if (error.error == QJsonParseError::NoError && doc.isObject())
        info = ConnectionInfo::fromJson(doc.object());
    if (!info) {
        appLogError(QStringLiteral("Skipping a stored connection record that cannot be read: ") +
                    maskedRecord(QString::fromUtf8(text)));
        co_return std::shared_ptr<ConnectionInfo>();
    }
    auto connection = std::make_shared<ConnectionInfo>(*info);
    if (!connection->password.isEmpty()) {
        // A record from an earlier version: move the password into the credential storage,
        // and drop it from the record only once it is safely there.
        const bool stored = co_await CredentialStore::write(connection->credentialKey(), connection->password);
        if (stored) {
            if (rewrite)
                *rewrite = true;
        } else {
            appLogWarning(QStringLiteral("Could not move the password of connection \"%1\" into the credential "
                                         "storage; it stays in the stored record.")
                              .arg(connection->displayName));
        }
    } else {
        const std::optional<QString> secret = co_await CredentialStore::read(connection->credentialKey());
        if (secret) {
            connection->password = *secret;
            connection->passwordController.text = *secret;
        }
    }
    co_return connection;
}

QCoro::Task<void> ConnectionController::storePassword(std::shared_ptr<ConnectionInfo> connection)
{
    if (connection->password.isEmpty())
        co_await CredentialStore::remove(connection->credentialKey());
    else
        co_await CredentialStore::write(connection->credentialKey(), connection->password);
}

QCoro::Task<void> ConnectionController::init()
{
    m_prefs = &Preferences::store();
    QSettings& prefs = *m_prefs;

    if (prefs.contains(kConnectionsKey)) {
        const QStringList stored = prefs.value(kConnectionsKey).toStringList();
        QStringList masked;
        for (const QString& text : stored)
            masked << maskedRecord(text);
        appLogDebug(QStringLiteral("connectionsStrList = [") + masked.join(QStringLiteral(", ")) +
                    QStringLiteral("]"));
        QList<std::shared_ptr<ConnectionInfo>> loaded;
        bool rewrite = false;
        for (const QString& text : stored) {
            auto connection = co_await readStoredRecord(text.toUtf8(), &rewrite);
            if (connection)
                loaded.append(connection);
        }
        m_connections = loaded;
        if (rewrite)
            co_await saveConnections();
    }

    const bool firstInit = !m_initialised;
    m_initialised = true;
    bool internalAnswers = false;
    if (prefs.contains(kInternalConnectionKey)) {
        const QString text = prefs.value(kInternalConnectionKey).toString();
        appLogDebug(QStringLiteral("internalConnectionStr = ") + maskedRecord(text));
        bool rewrite = false;
        auto internal = co_await readStoredRecord(text.toUtf8(), &rewrite);
        if (internal) {
            m_internalConnection = internal;
            // Only an engine that takes the stored account is ours: one that refuses it may be
            // any program's on that port, and our own engine is started elsewhere.
            const API::VersionProbe probe = co_await API::probeVersion(internal);
            internalAnswers = !probedFailure(probe);
            if (rewrite)
                prefs.setValue(kInternalConnectionKey, QString::fromUtf8(internal->toStoredJson()));
        }
    }

    if (prefs.contains(kSelectedConnectionKey)) {
        const QString text = prefs.value(kSelectedConnectionKey).toString();
        bool rewrite = false;
        auto selected = co_await readStoredRecord(text.toUtf8(), &rewrite);
        if (selected && firstInit && selected->isInternal && !internalAnswers) {
            // The program's own engine is not running yet: starting it selects it. Until then it
            // is the selection, not known to answer.
            m_selectedConnection = selected;
            API::setSelectedConnection(m_selectedConnection);
            API::updateConnectionInfo(selected.get());
            setState(ConnectionState::unreachable);
        } else if (selected) {
            setSelectedConnection(selected);
        }
    }
}

void ConnectionController::writeSelected()
{
    if (!m_prefs || !m_selectedConnection)
        return;
    m_prefs->setValue(kSelectedConnectionKey, QString::fromUtf8(m_selectedConnection->toStoredJson()));
}

void ConnectionController::setSelectedConnection(std::shared_ptr<ConnectionInfo> connection)
{
    // Callers that do not wait get the same flow; the task runs on by itself.
    selectConnection(std::move(connection));
}

void ConnectionController::rescheduleJobs()
{
    if (m_followers.rescheduleJobs)
        m_followers.rescheduleJobs();
}

QCoro::Task<void> ConnectionController::selectConnection(std::shared_ptr<ConnectionInfo> connection)
{
    m_selectedConnection = connection;
    API::setSelectedConnection(m_selectedConnection);
    for (const auto& other : m_connections)
        if (!connection || *other != *connection)
            other->isConnected = false;
    if (m_internalConnection)
        m_internalConnection->isConnected = false;

    m_state = ConnectionState::checking;
    const quint64 serial = ++m_flowSerial;
    m_flowRunning = false;

    if (!connection) {
        m_statusRefresh.stop();
        API::updateConnectionInfo(nullptr);
        // The jobs of the connection that was selected must not keep running on schedule.
        rescheduleJobs();
        emit changed();
        co_return;
    }

    m_flowRunning = true;
    UsageDataCollector::instance().logEvent(QStringLiteral("connection_selected"),
                                            QJsonObject{{QStringLiteral("is_internal"), connection->isInternal}});
    // The probe runs beside the list load; both are needed to tell a refused account.
    QCoro::Task<API::VersionProbe> probing = API::probeVersion(connection);
    writeSelected();
    API::updateConnectionInfo(connection.get());
    m_flowGeneration = API::engineGeneration();

    co_await fetchRemoteListProvider().fetchAllRemoteDetails();
    const API::VersionProbe probe = co_await std::move(probing);
    // A later selection decides for itself.
    if (serial == m_flowSerial && m_selectedConnection) {
        m_flowRunning = false;
        const std::optional<ConnectionState> failure = probedFailure(probe);
        m_state = failure ? *failure : listedState(fetchRemoteListProvider());
        m_selectedConnection->isConnected = m_state == ConnectionState::connected;
        m_statusRefresh.start();
    }
    rescheduleJobs();
    emit changed();

    if (m_followers.selectionFlowEnded)
        m_followers.selectionFlowEnded();
}

QCoro::Task<void> ConnectionController::setInternalConnection(std::shared_ptr<ConnectionInfo> connection)
{
    m_internalConnection = connection;
    // An additional window uses the main window's engine; that process keeps the record.
    if (m_prefs && Global::isMainWindow()) {
        co_await storePassword(connection);
        m_prefs->setValue(kInternalConnectionKey, QString::fromUtf8(connection->toStoredJson()));
    }
    if (m_selectedConnection && m_selectedConnection->isInternal && selectionCovers(*connection)) {
        // The same engine with the same account is being selected or is selected: the record
        // takes what the probe learnt, without running the selection again.
        if (m_selectedConnection != connection) {
            connection->isConnected = m_selectedConnection->isConnected;
            m_selectedConnection = connection;
            API::setSelectedConnection(m_selectedConnection);
            writeSelected();
            emit changed();
        }
        co_return;
    }
    if (!m_selectedConnection || m_selectedConnection->displayName.isEmpty() || m_selectedConnection->isInternal)
        setSelectedConnection(connection);
}

QCoro::Task<void> ConnectionController::addConnection(std::shared_ptr<ConnectionInfo> connection)
{
    m_connections.append(connection);
    co_await saveConnections();
    if (!m_selectedConnection)
        setSelectedConnection(connection);
}

QCoro::Task<void> ConnectionController::editConnection(std::shared_ptr<ConnectionInfo> oldConnection,
                                                       std::shared_ptr<ConnectionInfo> newConnection)
{
    int index = -1;
    for (int i = 0; i < m_connections.size(); ++i) {
        if (*m_connections[i] == *oldConnection) {
            index = i;
            break;
        }
    }
    if (index < 0)
        co_return;
    const QString oldName = oldConnection->displayName;
    // The new record's edit texts are what the user typed: commit them before comparing names.
    newConnection->toJson();
    try {
        co_await Job::updateConnectionName(oldName, newConnection->displayName);
    } catch (const DbError& e) {
        // The connection is saved all the same; its jobs keep the old name.
        appLogError(QStringLiteral("Failed to move the jobs of a renamed connection: ") + e.message());
    }
    if (oldConnection->credentialKey() != newConnection->credentialKey())
        co_await CredentialStore::remove(oldConnection->credentialKey());
    m_connections[index] = newConnection;
    co_await saveConnections();
    if (m_selectedConnection && m_selectedConnection->displayName == oldName)
        setSelectedConnection(newConnection);
}

QCoro::Task<void> ConnectionController::removeConnection(std::shared_ptr<ConnectionInfo> connection)
{
    for (int i = 0; i < m_connections.size(); ++i) {
        if (*m_connections[i] == *connection) {
            m_connections.removeAt(i);
            break;
        }
    }
    try {
        co_await Job::deleteJobByConnectionName(connection->displayName);
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to delete the jobs of a removed connection: ") + e.message());
    }
    co_await CredentialStore::remove(connection->credentialKey());
    co_await saveConnections();
    if (m_selectedConnection && m_selectedConnection->displayName == connection->displayName) {
        // Nothing may keep showing or talking to the removed engine: the program's own engine
        // takes its place, or nothing is selected.
        if (m_internalConnection) {
            co_await selectConnection(m_internalConnection);
            co_return;
        }
        m_selectedConnection = nullptr;
        API::setSelectedConnection(m_selectedConnection);
        for (const auto& other : m_connections)
            other->isConnected = false;
        if (m_internalConnection)
            m_internalConnection->isConnected = false;
        if (m_prefs)
            m_prefs->remove(kSelectedConnectionKey);
        m_state = ConnectionState::checking;
        m_statusRefresh.stop();
        // Nothing may keep talking to the removed engine with its account.
        API::updateConnectionInfo(nullptr);
        rescheduleJobs();
        fetchRemoteListProvider().clear();
        emit changed();
    }
}

QCoro::Task<void> ConnectionController::saveConnections()
{
    if (!m_prefs)
        co_return;
    const QStringList previous = m_prefs->value(kConnectionsKey).toStringList();
    QStringList texts;
    QStringList masked;
    for (const auto& connection : m_connections) {
        connection->toJson(); // commit the edit texts
        bool stored = true;
        if (connection->password.isEmpty())
            co_await CredentialStore::remove(connection->credentialKey());
        else
            stored = co_await CredentialStore::write(connection->credentialKey(), connection->password);
        // A password the credential storage refused lives in memory for this run. Only one that
        // an earlier version already left in the record stays there, rather than be lost; a new
        // one is never written in clear text.
        const bool keepClearText = !stored && storedInClearText(previous, *connection);
        const QString text = keepClearText ? QString::fromUtf8(connection->toJson().toJson())
                                           : QString::fromUtf8(connection->toStoredJson());
        texts << text;
        masked << maskedRecord(text);
    }
    m_prefs->setValue(kConnectionsKey, texts);
    appLogDebug(QStringLiteral("saveConnections : connectionsStrList = [") + masked.join(QStringLiteral(", ")) +
                QStringLiteral("]"));
}

QCoro::Task<void> ConnectionController::updateInternalConnectionInfo()
{
    if (!m_internalConnection)
        co_return;
    auto copy = std::make_shared<ConnectionInfo>(*m_internalConnection);
    const bool wasSelected = m_selectedConnection && *m_selectedConnection == *m_internalConnection;
    co_await API::getVersion(copy);
    m_internalConnection = copy;
    if (m_prefs)
        m_prefs->setValue(kInternalConnectionKey, QString::fromUtf8(copy->toStoredJson()));
    if (wasSelected)
        setSelectedConnection(copy);
}
