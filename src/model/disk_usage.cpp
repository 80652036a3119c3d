/*
 * Converts a folder's figures between JSON and a map sorted by name. Reading is all or nothing:
 * one bad figure refuses the whole reply, so a caller never gets a partial set.
 */
#include "model/disk_usage.h"

#include "model/json_read.h"

#include <QStringList>

std::optional<DiskUsage> DiskUsage::fromJson(const QJsonObject& json)
{
    const std::optional<QString> dir = jsonread::text(json.value(QStringLiteral("dir")));
    const QJsonValue infoValue = json.value(QStringLiteral("info"));
    // An empty "info" object passes and gives an empty map; a missing one is refused.
    if (!dir || !infoValue.isObject())
        return std::nullopt;
    QMap<QString, qint64> info;
    const QJsonObject infoObject = infoValue.toObject();
    for (auto it = infoObject.begin(); it != infoObject.end(); ++it) {
        const std::optional<qint64> number = jsonread::integer(it.value());
        if (!number)
            return std::nullopt;
        info.insert(it.key(), *number);
    }
    return DiskUsage(*dir, info);
}

QJsonObject DiskUsage::toJson() const
{
    QJsonObject info;
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        info.insert(it.key(), it.value());
    return {{QStringLiteral("dir"), m_dir}, {QStringLiteral("info"), info}};
}

QString DiskUsage::toString() const
{
    QStringList entries;
    // QMap walks its keys in ascending order, so equal values give equal text, such as
    // "DiskUsage(dir: /data, info: {Free: 10, Used: 5})".
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        entries << it.key() + QStringLiteral(": ") + QString::number(it.value());
    return QStringLiteral("DiskUsage(dir: ") + m_dir + QStringLiteral(", info: {") +
           entries.join(QStringLiteral(", ")) + QStringLiteral("})");
}
