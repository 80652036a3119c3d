#pragma once

#include "util/rclone_path.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

// The interface languages, in index order (the index is what the preference store keeps).
enum class UILanguage {
    english,
    korean,
    french,
    german,
    chineseSimplified,
    chineseTraditional,
    japanese,
    spanish
};

// How the explorer places its two panels.
enum class ExplorerViewLayout { horizontal, vertical };

enum class Brightness { light, dark };

// Follow the desktop, or force the light or the dark theme.
enum class ThemeMode { system, light, dark };

// Log levels of the engine, in this order.
enum class RcloneLogLevel { debug, info, notice, error };

extern const QList<UILanguage> kUILanguages;
extern const QList<ExplorerViewLayout> kExplorerViewLayouts;
extern const QList<ThemeMode> kThemeModes;
extern const QList<RcloneLogLevel> kRcloneLogLevels;

// The enumeration's own names ("english", "chineseSimplified", "vertical", "system", "notice", ...).
QString enumName(UILanguage value);
QString enumName(ExplorerViewLayout value);
QString enumName(Brightness value);
QString enumName(ThemeMode value);
QString enumName(RcloneLogLevel value);

// The text shown in the language list ("English", "Chinese Simplified", ...).
QString uiLanguageLabel(UILanguage language);
// en_US, ko_KR, fr_FR, de_DE, zh_CN, zh_TW, ja_JP, es_ES.
QLocale uiLanguageLocale(UILanguage language);
// "DEBUG", "INFO", "NOTICE", "ERROR": shown, stored and handed to the engine.
QString rcloneLogLevelLabel(RcloneLogLevel level);

// The value of `values` whose name equals `text` ignoring letter case; none when the text is
// missing or matches no value.
template <class E> std::optional<E> enumByName(const QList<E>& values, const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    for (const E value : values) {
        if (enumName(value).compare(*text, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Preference keys of the settings.
namespace SettingsKey {
inline const QString checkForUpdatesAutomatically = QStringLiteral("qorin.checkForUpdatesAutomatically");
inline const QString startRcloneAutomatically = QStringLiteral("qorin.startRcloneAutomatically");
inline const QString localRclonePort = QStringLiteral("qorin.localRclonePort");
inline const QString uiLanguage = QStringLiteral("qorin.uiLanguage");
inline const QString explorerViewLayout = QStringLiteral("qorin.explorerViewLayout");
inline const QString localRcloneLocation = QStringLiteral("qorin.rcloneLocation");
inline const QString localRcloneConfigLocation = QStringLiteral("qorin.rcloneConfigLocation");
inline const QString defaultDownloadFolder = QStringLiteral("qorin.defaultDownloadFolder");
inline const QString defaultUploadFolder = QStringLiteral("qorin.defaultUploadFolder");
inline const QString brightness = QStringLiteral("qorin.brightness");
inline const QString confirmDragAndDrop = QStringLiteral("qorin.confirmDragAndDrop");
inline const QString showComparisonCompleted = QStringLiteral("qorin.showComparisonCompleted");
inline const QString themeColor = QStringLiteral("qorin.themeColor");
inline const QString themeMode = QStringLiteral("qorin.themeMode");
inline const QString showDownloadJobs = QStringLiteral("qorin.showDownloadJobs");
inline const QString showUploadJobs = QStringLiteral("qorin.showUploadJobs");
inline const QString showSyncJobs = QStringLiteral("qorin.showSyncJobs");
inline const QString showJobStateLog = QStringLiteral("qorin.showJobStateLog");
inline const QString rcloneLogFolder = QStringLiteral("qorin.rcloneLogFolder");
inline const QString rcloneLogFileName = QStringLiteral("qorin.rcloneLogFileName");
inline const QString rcloneGlobalFlags = QStringLiteral("qorin.rcloneGlobalFlags");
inline const QString rcloneConfigPasswordCommand = QStringLiteral("qorin.rcloneConfigPasswordCommand");
inline const QString rcloneLogLevel = QStringLiteral("qorin.rcloneLogLevel");
inline const QString rcloneLogEnabled = QStringLiteral("qorin.rcloneLogEnabled");
inline const QString killRcloneWithApp = QStringLiteral("qorin.killRcloneWithApp");
// Where earlier installations kept the engine configuration password in clear text. Only
// read, to move the value into the credential storage.
inline const QString legacyRcloneConfigPassword = QStringLiteral("qorin.rcloneConfigPassword");
// Kept by the main page, outside the settings record.
inline const QString viewCount = QStringLiteral("viewCount");
inline const QString lastUpdateCheck = QStringLiteral("lastUpdateCheck");
// The inter-window port of the running main window.
inline const QString serverPort = QStringLiteral("serverPort");
} // namespace SettingsKey

// Default values that other parts of the program repeat.
inline constexpr int kDefaultLocalRclonePort = 5572;
inline constexpr quint32 kDefaultThemeColor = 0xFF2196F3; // Blue
inline const QString kDefaultRcloneLogFileName = QStringLiteral("rclone.log");
inline const QString kDefaultRcloneGlobalFlags = QStringLiteral("--s3-directory-markers");

// The user's settings. Immutable by convention: a change is a copy with fields assigned,
// handed to the settings controller. A default-built record holds every default.
struct SettingsState
{
    bool checkForUpdatesAutomatically = true;
    bool startRcloneAutomatically = false;
    int localRclonePort = kDefaultLocalRclonePort;
    UILanguage uiLanguage = UILanguage::english;
    QLocale locale = uiLanguageLocale(UILanguage::english);
    ExplorerViewLayout explorerViewLayout = ExplorerViewLayout::horizontal;
    QString localRcloneLocation;
    QString localRcloneConfigLocation;
    QString defaultDownloadFolder;
    QString defaultUploadFolder;
    Brightness brightness = Brightness::light;
    bool confirmDragAndDrop = true;
    bool showComparisonCompleted = true;
    QColor themeColor = QColor::fromRgba(kDefaultThemeColor);
    ThemeMode themeMode = ThemeMode::system;
    bool showDownloadJobs = true;
    bool showUploadJobs = true;
    bool showSyncJobs = true;
    bool showJobStateLog = true;
    QString rcloneLogFolder = getDefaultLogFolderPath();
    QString rcloneLogFileName = kDefaultRcloneLogFileName;
    QString rcloneGlobalFlags = kDefaultRcloneGlobalFlags;
    QString rcloneConfigPassword; // a secret: never logged, never in the preference store
    QString rcloneConfigPasswordCommand;
    RcloneLogLevel rcloneLogLevel = RcloneLogLevel::notice;
    bool rcloneLogEnabled = false;
    bool killRcloneWithApp = true;

    bool operator==(const SettingsState&) const = default;

    // The engine's log file as these settings name it, with the defaults put in for an empty
    // folder or file name, so that the engine is never handed a folder as its log file.
    QString rcloneLogFilePath() const;
};

// The engine's log file for a folder and a file name: an empty folder means the default log
// folder, an empty name "rclone.log"; the two are joined by the platform's path rules.
QString rcloneLogFilePath(const QString& folder, const QString& fileName);
