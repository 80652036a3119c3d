#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One active mount: what is mounted ("remote:path") and where.
struct MountPoint
{
    QString fs;         // "Fs"
    QString mountPoint; // "MountPoint"

    // Both keys are required texts.
    static std::optional<MountPoint> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    bool operator==(const MountPoint&) const = default;
};
