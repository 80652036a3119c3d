/*
 * Reads the engine's mount options from JSON and makes copies and defaults of them. Each option
 * record holds its values next to controller texts, and the functions here set those texts from
 * the values as their last step. Parsing goes from the outer object to its mount and vfs parts,
 * stops at the first failure and passes that message up through the shared error pointer. A result
 * is returned only when both parts were read.
 */
#include "model/mount_options.h"

#include "model/json_read.h"

#include <QJsonArray>

namespace {

// Returns false so that a reader can report and fail in one statement. The error pointer may be
// null; the message is then dropped.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// A missing key reads as undefined, which is no bool either, so both cases share one message. The
// target is written only on success.
bool readBool(const QJsonObject& json, const char* key, bool* target, QString* error)
{
    const std::optional<bool> value = jsonread::boolean(json.value(QLatin1String(key)));
    if (!value)
        return fail(error, QStringLiteral("\"%1\" is missing or not a bool").arg(QLatin1String(key)));
    *target = *value;
    return true;
}

// Fractions are refused, not cut: 1.5 fails, since jsonread::integer takes whole numbers only.
bool readInt(const QJsonObject& json, const char* key, qint64* target, QString* error)
{
    const std::optional<qint64> value = jsonread::integer(json.value(QLatin1String(key)));
    if (!value)
        return fail(error, QStringLiteral("\"%1\" is missing or not a whole number").arg(QLatin1String(key)));
    *target = *value;
    return true;
}

// Accepts the mode as a name or as a number and cannot fail. A name is passed on unchecked, even
// one that is not in the list below.
QString cacheModeOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // The position in the list is the number's meaning, so the order must stay: 2 gives
        // "writes".
        static const QStringList modes{QStringLiteral("off"), QStringLiteral("minimal"),
                                       QStringLiteral("writes"), QStringLiteral("full")};
        const std::optional<qint64> index = jsonread::integer(value);
        if (index && *index >= 0 && *index < modes.size())
            return modes.at(static_cast<int>(*index));
    }
    // Reached by a missing key, another type, a fraction or an index outside 0 to 3.
    return QStringLiteral("writes");
}

} // namespace

std::optional<MountOption> MountOption::fromJson(const QJsonObject& json, QString* error)
{
    MountOption option;
    if (!readBool(json, "AllowOther", &option.allowOther, error))
        return std::nullopt;
    const std::optional<QString> volumeName = jsonread::text(json.value(QStringLiteral("VolumeName")));
    if (!volumeName) {
        fail(error, QStringLiteral("\"VolumeName\" is missing or not a text"));
        return std::nullopt;
    }
    option.volumeName = *volumeName;
    const QJsonValue networkMode = json.value(QStringLiteral("NetworkMode"));
    // This key is optional, unlike the two above: missing or null keeps the member's default, but
    // any other type than bool still fails.
    if (!networkMode.isUndefined() && !networkMode.isNull() &&
        !readBool(json, "NetworkMode", &option.networkMode, error))
        return std::nullopt;
    option.volumeNameController.text = option.volumeName;
    return option;
}

std::optional<VFSOption> VFSOption::fromJson(const QJsonObject& json, QString* error)
{
    VFSOption option;
    // The first reader that fails ends the chain, so its message is not overwritten by a later
    // one.
    if (!readBool(json, "ReadOnly", &option.readOnly, error) ||
        !readInt(json, "DirCacheTime", &option.dirCacheTime, error) ||
        !readInt(json, "CacheMaxAge", &option.cacheMaxAge, error) ||
        !readInt(json, "CacheMaxSize", &option.cacheMaxSize, error) ||
        !readInt(json, "DirPerms", &option.dirPerms, error) ||
        !readInt(json, "FilePerms", &option.filePerms, error))
        return std::nullopt;
    option.cacheMode = cacheModeOf(json.value(QStringLiteral("CacheMode")));
    option.resetControllers();
    return option;
}

// Call this after changing any of the five numbers, or the texts keep the old values. They are
// decimal, permissions included: octal 0777 becomes "511".
void VFSOption::resetControllers()
{
    cacheMaxAgeController.text = QString::number(cacheMaxAge);
    cacheMaxSizeController.text = QString::number(cacheMaxSize);
    dirCacheTimeController.text = QString::number(dirCacheTime);
    dirPermsController.text = QString::number(dirPerms);
    filePermsController.text = QString::number(filePerms);
}

MountOption MountOption::copy(const MountOption& source)
{
    MountOption option = source;
    // The text comes from the stored name, so an edit held only in the source's controller is not
    // carried over.
    option.volumeNameController.text = source.volumeName;
    return option;
}

VFSOption VFSOption::copy(const VFSOption& source)
{
    VFSOption option = source;
    // As with the mount part, the copy's texts restart from its numbers, whatever the source's
    // controllers held.
    option.resetControllers();
    return option;
}

// Goes through the two copy functions, since plain assignment would take over the source's
// controller texts.
MountOptions MountOptions::copy(const MountOptions& source)
{
    MountOptions options;
    options.mount = MountOption::copy(source.mount);
    options.vfs = VFSOption::copy(source.vfs);
    options.mountTypes = source.mountTypes;
    return options;
}

MountOptions MountOptions::builtInDefaults()
{
    MountOptions options;
    // The durations are in nanoseconds: 300 seconds times 1,000,000,000.
    options.vfs.dirCacheTime = 300'000'000'000; // 5 minutes
    options.vfs.cacheMode = QStringLiteral("off");
    options.vfs.cacheMaxAge = 3'600'000'000'000; // 1 hour
    options.vfs.cacheMaxSize = -1;
    // The leading zero makes these octal: 0777 is 511 and 0666 is 438.
    options.vfs.dirPerms = 0777;
    options.vfs.filePerms = 0666;
    // Must follow the assignments above, as it takes the texts from them.
    options.vfs.resetControllers();
    return options;
}

std::optional<MountOptions> MountOptions::fromJson(const QJsonObject& json, QString* error)
{
    const QJsonValue mount = json.value(QStringLiteral("mount"));
    const QJsonValue vfs = json.value(QStringLiteral("vfs"));
    const QJsonValue types = json.value(QStringLiteral("mountTypes"));
    // The shape of all three members is checked before any content is read, so a missing
    // "mountTypes" is reported ahead of a bad field inside "mount".
    if (!mount.isObject()) {
        fail(error, QStringLiteral("\"mount\" is missing or not an object"));
        return std::nullopt;
    }
    if (!vfs.isObject()) {
        fail(error, QStringLiteral("\"vfs\" is missing or not an object"));
        return std::nullopt;
    }
    if (!types.isArray()) {
        fail(error, QStringLiteral("\"mountTypes\" is missing or not a list"));
        return std::nullopt;
    }
    MountOptions options;
    // An empty list passes; one entry that is not a text fails the whole record.
    for (const QJsonValue& type : types.toArray()) {
        if (!type.isString()) {
            fail(error, QStringLiteral("an entry of \"mountTypes\" is not a text"));
            return std::nullopt;
        }
        options.mountTypes << type.toString();
    }
    // The part's reader has already set the error, so a failure is only passed on here.
    std::optional<MountOption> mountOption = MountOption::fromJson(mount.toObject(), error);
    if (!mountOption)
        return std::nullopt;
    std::optional<VFSOption> vfsOption = VFSOption::fromJson(vfs.toObject(), error);
    if (!vfsOption)
        return std::nullopt;
    options.mount = *mountOption;
    options.vfs = *vfsOption;
    return options;
}
