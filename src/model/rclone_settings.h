#pragma once

#include <QString>

class QSettings;

// What the embedded engine's first start needs, read straight from the preference store
// (the settings controller need not exist yet).
struct RcloneSettings
{
    bool logEnabled = false;
    QString logFilePath; // empty when logging is off
    QString logLevel;    // "DEBUG", "INFO", "NOTICE" or "ERROR"; empty when logging is off or none is stored
    QString globalFlags;
    QString configPath;
    QString rclonePath;

    bool operator==(const RcloneSettings&) const = default;
};

RcloneSettings loadRcloneSettings(const QSettings& prefs);
