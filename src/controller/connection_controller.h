#pragma once

#include "model/connection_info.h"
#include "util/rclone_path.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>

class QSettings;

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
    // stored again with what the probe learnt. False without a selection.
    QCoro::Task<bool> testSelectedConnection();

    bool isWindows() const override { return osIs(QStringLiteral("windows")); }
    bool isMacOS() const { return osIs(QStringLiteral("macos")); }
    bool isLinux() const { return osIs(QStringLiteral("linux")); }
    bool isAndroid() const { return osIs(QStringLiteral("android")); }
    bool isIOS() const { return osIs(QStringLiteral("ios")); }

signals:
    void changed();

private:
    friend class Services;
    ConnectionController() = default;
    bool osIs(const QString& os) const;
    // Reads one stored record and its password; moves a clear-text password it still holds
    // into the credential storage. No value when the record cannot be read.
    QCoro::Task<std::shared_ptr<ConnectionInfo>> readStoredRecord(QByteArray text, bool* rewrite);
    QCoro::Task<void> storePassword(std::shared_ptr<ConnectionInfo> connection);
    void writeSelected();

    QList<std::shared_ptr<ConnectionInfo>> m_connections;
    std::shared_ptr<ConnectionInfo> m_internalConnection;
    std::shared_ptr<ConnectionInfo> m_selectedConnection;
    QSettings* m_prefs = nullptr;
};

ConnectionController& connectionControllerProvider();
