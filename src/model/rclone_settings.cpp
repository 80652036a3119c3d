#include "model/rclone_settings.h"

#include "model/settings_state.h"
#include "util/preference_value.h"

RcloneSettings loadRcloneSettings(const QSettings& prefs)
{
    RcloneSettings settings;
    settings.logEnabled = readBoolPreference(prefs, SettingsKey::rcloneLogEnabled).value_or(false);
    if (settings.logEnabled) {
        // An empty folder or file name gets its default, so the engine never receives a
        // folder as its log file.
        settings.logFilePath =
            rcloneLogFilePath(readTextPreference(prefs, SettingsKey::rcloneLogFolder).value_or(QString()),
                              readTextPreference(prefs, SettingsKey::rcloneLogFileName).value_or(QString()));
        // The engine knows only the four upper-case labels; a name it would refuse is left
        // out and the engine keeps its own default level.
        const std::optional<RcloneLogLevel> level =
            enumByName(kRcloneLogLevels, readTextPreference(prefs, SettingsKey::rcloneLogLevel));
        if (level)
            settings.logLevel = rcloneLogLevelLabel(*level);
    }
    settings.globalFlags =
        readTextPreference(prefs, SettingsKey::rcloneGlobalFlags).value_or(kDefaultRcloneGlobalFlags);
    settings.configPath =
        readTextPreference(prefs, SettingsKey::localRcloneConfigLocation).value_or(QString());
    settings.rclonePath = readTextPreference(prefs, SettingsKey::localRcloneLocation).value_or(QString());
    return settings;
}
