#pragma once

#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// One configured remote, or one local disk root, with its icon.
class RemoteItem
{
public:
    RemoteItem() = default;
    RemoteItem(QString currentRemoteName, QString type, bool isLocal = false,
               std::optional<QJsonObject> options = std::nullopt, QString path = {},
               std::optional<QString> provider = std::nullopt);

    QString currentRemoteName;
    QString type;
    bool isLocal = false;
    QString path;
    std::optional<QString> provider;
    std::optional<QJsonObject> options;
    std::optional<QString> displayName;
    QImage iconImage; // null when the type has no icon

    // The icon's resource path, or empty when the type is unknown.
    QString iconAssetPath() const;
    // The icon scaled to fit `size` x `size`, or a null image when the type is unknown.
    QImage getIconImage(int size) const;
    std::optional<QJsonValue> getOption(const QString& key) const;
    // Sets `iconImage` as the constructor does (for items filled field by field).
    void refreshIcon() { iconImage = getIconImage(30); }

    bool operator==(const RemoteItem& other) const
    {
        return currentRemoteName == other.currentRemoteName && type == other.type;
    }
    QString toString() const { return QStringLiteral("RemoteItem: ") + currentRemoteName + " (" + type + ")"; }
};

size_t qHash(const RemoteItem& item, size_t seed = 0);
