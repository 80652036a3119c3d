#pragma once

#include "model/connection_info.h"
#include "util/rclone_path.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class QSettings;

// What the program knows of the selected connection's engine: still being checked, connected
// (its remote list loaded), refusing the account, not answering, or answering without a
// readable remote list.
enum class ConnectionState { checking, connected, refusedAccount, unreachable, listFailed };

// The words for a state the user must know about; empty for checking and connected.
QString connectionFailureText(ConnectionState state);

// What follows the selection in the services that depend on it; the service set gives them at
// start-up.
struct ConnectionFollowers
{
    // The stored jobs' schedules follow the selected engine (or its absence).
    std::function<void()> rescheduleJobs;
    // A selection flow ended, its remote list loaded or failed and its listeners told: the remote
    // and mount services start on the selected engine.
    std::function<void()> selectionFlowEnded;
};

// Owns the external connections, the internal connection and the selection, keeps them in
// the preference store, and turns a change of the selection into everything that depends
// on it. Observable: `changed` tells listeners.
class ConnectionController : public QObject, public SelectedEngineSystem
{
    Q_OBJECT
public:
    static inline const QString kConnectionsKey = QStringLiteral("connections");
    static inline const QString kInternalConnectionKey = QStringLiteral("internalConnection");
    static inline const QString kSelectedConnectionKey = QStringLiteral("selectedConnection");

    // Loads the stored connections, probes the internal engine and re-applies the stored
    // selection.
    QCoro::Task<void> init();

    const QList<std::shared_ptr<ConnectionInfo>>& connections() const { return m_connections; }
    std::shared_ptr<ConnectionInfo> internalConnection() const { return m_internalConnection; }
    std::shared_ptr<ConnectionInfo> selectedConnection() const { return m_selectedConnection; }

    // The selection flow. Listeners are told once, after the remote list has loaded or failed.
    void setSelectedConnection(std::shared_ptr<ConnectionInfo> connection);
    // Same, for callers that want to await the whole flow.
    QCoro::Task<void> selectConnection(std::shared_ptr<ConnectionInfo> connection);

    QCoro::Task<void> setInternalConnection(std::shared_ptr<ConnectionInfo> connection);
    QCoro::Task<void> addConnection(std::shared_ptr<ConnectionInfo> connection);
    QCoro::Task<void> editConnection(std::shared_ptr<ConnectionInfo> oldConnection,
                                     std::shared_ptr<ConnectionInfo> newConnection);
    QCoro::Task<void> removeConnection(std::shared_ptr<ConnectionInfo> connection);
    QCoro::Task<void> saveConnections();
    QCoro::Task<void> updateInternalConnectionInfo();
    // Probes the selected connection's engine (its version); a reachable internal connection is
    // stored again with what the probe learnt. False without a selection, when the engine does
    // not answer and when it refuses the account.
    QCoro::Task<bool> testSelectedConnection();

    ConnectionState selectedState() const { return m_state; }
    // One status refresh: probes the selected engine and follows what it answers; an engine that
    // answers properly again after a failure has its remote list loaded again.
    QCoro::Task<void> refreshSelectedStatus();
    // A command the user gave failed on the selected engine: it refused the account, or it could
    // not be reached. The state follows, and the user is told why.
    void reportCommandFailure(bool accountRefused);
    // The refresh runs every `statusRefreshMs` while a connection is selected; this stops it.
    void stopStatusRefresh();
    void setFollowers(ConnectionFollowers followers) { m_followers = std::move(followers); }

    bool isWindows() const override { return osIs(QStringLiteral("windows")); }
    bool isMacOS() const { return osIs(QStringLiteral("macos")); }
    bool isLinux() const { return osIs(QStringLiteral("linux")); }
    bool isAndroid() const { return osIs(QStringLiteral("android")); }
    bool isIOS() const { return osIs(QStringLiteral("ios")); }

signals:
    void changed();

private:
    friend class Services;
    explicit ConnectionController(int statusRefreshMs);
    bool osIs(const QString& os) const;
    // Reads one stored record and its password; moves a clear-text password it still holds
    // into the credential storage. No value when the record cannot be read.
    QCoro::Task<std::shared_ptr<ConnectionInfo>> readStoredRecord(QByteArray text, bool* rewrite);
    QCoro::Task<void> storePassword(std::shared_ptr<ConnectionInfo> connection);
    void writeSelected();
    void setState(ConnectionState state);
    // Whether a selection flow for `connection`'s engine runs, or succeeded with the engine the
    // client talks to now: selecting it again would only repeat it.
    bool selectionCovers(const ConnectionInfo& connection) const;
    void rescheduleJobs();

    QList<std::shared_ptr<ConnectionInfo>> m_connections;
    std::shared_ptr<ConnectionInfo> m_internalConnection;
    std::shared_ptr<ConnectionInfo> m_selectedConnection;
    QSettings* m_prefs = nullptr;
    ConnectionState m_state = ConnectionState::checking;
    bool m_flowRunning = false;
    quint64 m_flowSerial = 0;
    quint64 m_flowGeneration = 0;
    bool m_initialised = false;
    bool m_refreshing = false;
    QTimer m_statusRefresh;
    QElapsedTimer m_lastFailureNotice;
    ConnectionFollowers m_followers;
};

ConnectionController& connectionControllerProvider();
