/*
 * Holds the details of one connection in two forms: the fields, and the controllers' texts, which
 * can be edited apart from them. Building, copying and assigning fill the controllers from the
 * fields; toJson goes the other way and takes the texts over into the fields before it writes
 * them. Until then comparison, hashing, toString and credentialKey see the old values. fromJson
 * builds a connection from a JSON object, and toStoredJson gives the form without the password.
 */
#include "model/connection_info.h"

#include <QHash>

ConnectionInfo::ConnectionInfo(bool isInternal_, QString displayName_, QString remoteAddress_,
                               QString userName_, QString password_, bool useAccount_, QString os_,
                               QString rcloneVersion_)
    : isInternal(isInternal_), displayName(std::move(displayName_)), remoteAddress(std::move(remoteAddress_)),
      userName(std::move(userName_)), password(std::move(password_)), useAccount(useAccount_),
      rcloneVersion(std::move(rcloneVersion_))
{
    // Goes through setOs so that darwin is kept as macos; copies take m_os as it is, already
    // converted.
    setOs(os_);
    resetControllers();
}

ConnectionInfo::ConnectionInfo(const ConnectionInfo& other)
    : isInternal(other.isInternal), displayName(other.displayName), remoteAddress(other.remoteAddress),
      userName(other.userName), password(other.password), useAccount(other.useAccount),
      rcloneVersion(other.rcloneVersion), m_os(other.m_os)
{
    // The controllers start from the copied fields, so edits pending in the other object do not
    // come along, and neither does its isConnected.
    resetControllers();
}

ConnectionInfo& ConnectionInfo::operator=(const ConnectionInfo& other)
{
    // Without this test, assigning an object to itself would drop its connected state and its
    // pending edits.
    if (this != &other) {
        isInternal = other.isInternal;
        displayName = other.displayName;
        remoteAddress = other.remoteAddress;
        userName = other.userName;
        password = other.password;
        useAccount = other.useAccount;
        m_os = other.m_os;
        rcloneVersion = other.rcloneVersion;
        isConnected = false;
        resetControllers();
    }
    return *this;
}

void ConnectionInfo::resetControllers()
{
    displayNameController.text = displayName;
    remoteAddressController.text = remoteAddress;
    userNameController.text = userName;
    passwordController.text = password;
}

void ConnectionInfo::setOs(const QString& os)
{
    m_os = os == QLatin1String("darwin") ? QStringLiteral("macos") : os;
}

std::optional<ConnectionInfo> ConnectionInfo::fromJson(const QJsonObject& json)
{
    // Cleared by either reader below on a value of the wrong type. A missing or null value takes
    // the fallback instead: no useAccount gives true, but the string "yes" there rejects the whole
    // object.
    bool ok = true;
    auto text = [&](const char* key, const QString& fallback) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isString()) {
            ok = false;
            return fallback;
        }
        return v.toString();
    };
    auto flag = [&](const char* key, bool fallback) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isBool()) {
            ok = false;
            return fallback;
        }
        return v.toBool();
    };
    ConnectionInfo info(flag("isInternal", false), text("displayName", {}), text("remoteAddress", kDefaultAddress),
                        text("userName", {}), text("password", {}), flag("useAccount", true), text("os", {}),
                        text("rcloneVersion", {}));
    if (!ok)
        return std::nullopt;
    // The name decides here, even over an isInternal of false in the JSON.
    if (info.displayName == kEmbeddedName)
        info.isInternal = true;
    return info;
}

OrderedJsonObject ConnectionInfo::toJson()
{
    // This changes the object itself, so its hash and its equality with others can differ after
    // the call.
    displayName = displayNameController.text;
    remoteAddress = remoteAddressController.text;
    userName = userNameController.text;
    password = passwordController.text;
    OrderedJsonObject json;
    json.insert(QStringLiteral("isInternal"), isInternal)
        .insert(QStringLiteral("displayName"), displayName)
        .insert(QStringLiteral("remoteAddress"), remoteAddress)
        .insert(QStringLiteral("userName"), userName)
        .insert(QStringLiteral("password"), password)
        .insert(QStringLiteral("useAccount"), useAccount)
        .insert(QStringLiteral("os"), m_os)
        .insert(QStringLiteral("rcloneVersion"), rcloneVersion);
    return json;
}

QByteArray ConnectionInfo::toStoredJson()
{
    OrderedJsonObject json = toJson();
    // Only the JSON loses the password; the field keeps it.
    json.remove(QStringLiteral("password"));
    return json.toJson();
}

bool ConnectionInfo::operator==(const ConnectionInfo& other) const
{
    // isConnected and the controllers' texts are left out. qHash must keep to the same fields, so
    // that equal connections hash alike.
    return isInternal == other.isInternal && displayName == other.displayName &&
           remoteAddress == other.remoteAddress && userName == other.userName && password == other.password &&
           useAccount == other.useAccount && m_os == other.m_os && rcloneVersion == other.rcloneVersion;
}

size_t qHash(const ConnectionInfo& info, size_t seed)
{
    return qHashMulti(seed, info.isInternal, info.displayName, info.remoteAddress, info.userName, info.password,
                      info.useAccount, info.os(), info.rcloneVersion);
}

// The fixed four characters do not show the secret's length, while an empty result still tells
// that none is set.
QString maskSecret(const QString& secret) { return secret.isEmpty() ? QString() : QStringLiteral("****"); }

QString ConnectionInfo::toString() const
{
    // All texts go into one arg call, so a %1 inside a name is not taken for a place marker.
    return QStringLiteral("ConnectionInfo{isInternal: %1, displayName: %2, remoteAddress: %3, userName: %4, "
                          "password: %5, useAccount: %6, os: %7, rcloneVersion: %8}")
        .arg(isInternal ? QStringLiteral("true") : QStringLiteral("false"), displayName, remoteAddress, userName,
             maskSecret(password), useAccount ? QStringLiteral("true") : QStringLiteral("false"), m_os,
             rcloneVersion);
}

QString ConnectionInfo::credentialKey() const
{
    // Internal connections share one key. An external one depends on its name: "nas" gives
    // connection/external/nas, and after a rename the key is a different one.
    return isInternal ? QStringLiteral("connection/internal") : QStringLiteral("connection/external/") + displayName;
}
