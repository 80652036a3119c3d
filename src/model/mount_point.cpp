/*
 * Translates a mount between its struct and a JSON object with the keys "Fs" and "MountPoint";
 * reading gives no value unless both texts are found.
 */
#include "model/mount_point.h"

#include "model/json_read.h"

std::optional<MountPoint> MountPoint::fromJson(const QJsonObject& json)
{
    const std::optional<QString> fs = jsonread::text(json.value(QStringLiteral("Fs")));
    const std::optional<QString> mountPoint = jsonread::text(json.value(QStringLiteral("MountPoint")));
    if (!fs || !mountPoint)
        return std::nullopt;
    return MountPoint{*fs, *mountPoint};
}

QJsonObject MountPoint::toJson() const
{
    return {{QStringLiteral("Fs"), fs}, {QStringLiteral("MountPoint"), mountPoint}};
}
