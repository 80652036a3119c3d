#pragma once

#include "model/text_editing_controller.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The engine's "mount" option group.
struct MountOption
{
    bool allowOther = false;  // "AllowOther"
    QString volumeName;       // "VolumeName"
    bool networkMode = false; // "NetworkMode"; false when absent or null
    TextEditingController volumeNameController;

    static std::optional<MountOption> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The values of `source`; the volume name's edit text starts again from the value.
    static MountOption copy(const MountOption& source);
};

// The engine's "vfs" option group. Times in nanoseconds, sizes in bytes (-1: no limit).
struct VFSOption
{
    bool readOnly = false;   // "ReadOnly"
    qint64 dirCacheTime = 0; // "DirCacheTime"
    QString cacheMode;       // "CacheMode": "off", "minimal", "writes" or "full"
    qint64 cacheMaxAge = 0;  // "CacheMaxAge"
    qint64 cacheMaxSize = 0; // "CacheMaxSize"
    qint64 dirPerms = 0;     // "DirPerms", permission bits as a plain number
    qint64 filePerms = 0;    // "FilePerms"
    TextEditingController cacheMaxAgeController;
    TextEditingController cacheMaxSizeController;
    TextEditingController dirCacheTimeController;
    TextEditingController dirPermsController;
    TextEditingController filePermsController;

    // "CacheMode" comes as a number (0 off, 1 minimal, 2 writes, 3 full, other writes) or as
    // a text taken unchanged; anything else reads as "writes".
    static std::optional<VFSOption> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The values of `source`; the five edit texts start again from the numbers, so what
    // another dialog typed is not carried over.
    static VFSOption copy(const VFSOption& source);
    void resetControllers();
};

// The engine's mount defaults: its "mount" and "vfs" groups and the mount implementations
// it was built with.
struct MountOptions
{
    MountOption mount;
    VFSOption vfs;
    QStringList mountTypes;
    QString selectedMountType;
    QStringList cacheModes{QStringLiteral("off"), QStringLiteral("minimal"), QStringLiteral("writes"),
                           QStringLiteral("full")};
    QString selectedCacheMode;

    // Reads "mount", "vfs" and "mountTypes" of the merged "options/get" and "mount/types"
    // answer; every other entry is ignored. A required entry that is missing or of another
    // type gives no value.
    static std::optional<MountOptions> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The copy one dialog edits: both selections empty, every edit text fresh.
    static MountOptions copy(const MountOptions& source);
    // What a dialog starts from while the engine has given no defaults: the engine's own
    // documented defaults, without mount types.
    static MountOptions builtInDefaults();
};
