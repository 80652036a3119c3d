#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

// The engine's "core/du" reply: the folder asked about and its figures ("Free" among them).
class DiskUsage
{
public:
    DiskUsage(QString dir, QMap<QString, qint64> info) : m_dir(std::move(dir)), m_info(std::move(info)) {}

    const QString& dir() const { return m_dir; }
    const QMap<QString, qint64>& info() const { return m_info; }

    // "dir" must be a text and "info" an object of whole numbers.
    static std::optional<DiskUsage> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    bool operator==(const DiskUsage&) const = default;
    QString toString() const;

private:
    QString m_dir;
    QMap<QString, qint64> m_info;
};
