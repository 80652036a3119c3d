#pragma once

#include "model/text_editing_controller.h"
#include "util/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One connection to an engine: the program's own (internal) or an engine server that runs
// elsewhere (external).
class ConnectionInfo
{
public:
    static inline const QString kEmbeddedName = QStringLiteral("Embedded Rclone");
    static inline const QString kDefaultAddress = QStringLiteral("http://127.0.0.1:5572");

    explicit ConnectionInfo(bool isInternal = false, QString displayName = {},
                            QString remoteAddress = kDefaultAddress, QString userName = {},
                            QString password = {}, bool useAccount = true, QString os = {},
                            QString rcloneVersion = {});

    // A copy: the stored fields, not connected, editors holding the stored values.
    ConnectionInfo(const ConnectionInfo& other);
    ConnectionInfo& operator=(const ConnectionInfo& other);
    static ConnectionInfo copy(const ConnectionInfo& other) { return ConnectionInfo(other); }

    // Missing keys take their defaults; a value of another type makes the record unreadable.
    static std::optional<ConnectionInfo> fromJson(const QJsonObject& json);
    // Commits the editors' texts into the fields, then writes every stored field in order.
    OrderedJsonObject toJson();
    // The record as it goes to the preference store: `toJson` without "password".
    QByteArray toStoredJson();

    bool operator==(const ConnectionInfo& other) const;
    bool operator!=(const ConnectionInfo& other) const { return !(*this == other); }
    // Text form with the password masked.
    QString toString() const;

    bool isInternal = false;
    QString displayName;
    QString remoteAddress;
    QString userName;
    QString password;
    bool useAccount = true;
    const QString& os() const { return m_os; }
    void setOs(const QString& os); // "darwin" is kept as "macos"
    QString rcloneVersion;

    bool isConnected = false;
    TextEditingController displayNameController;
    TextEditingController remoteAddressController;
    TextEditingController userNameController;
    TextEditingController passwordController;

    // The credential storage entry that holds this connection's password.
    QString credentialKey() const;

private:
    void resetControllers();
    QString m_os;
};

size_t qHash(const ConnectionInfo& info, size_t seed = 0);

// "****" in place of a non-empty secret, for log lines.
QString maskSecret(const QString& secret);
