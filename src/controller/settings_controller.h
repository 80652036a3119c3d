#pragma once

#include "model/settings_state.h"
#include "util/async_lock.h"
#include "util/notifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QVariant>
#include <optional>
#include <stdexcept>

class QSettings;

// Raised by `settingsControllerProvider` while no preference store has been provided.
class PreferencesUnavailableError : public std::runtime_error
{
public:
    PreferencesUnavailableError() : std::runtime_error("SharedPreferences is not yet available") {}
};

// The name under which the engine configuration password is kept in the credential storage.
inline const QString kRcloneConfigPasswordCredentialKey = QStringLiteral("settings/rcloneConfigPassword");

// Owns the settings record and keeps it in the preference store, one key per setting; the
// engine configuration password lives in the credential storage. One instance per process.
// Every update ignores a value equal to the current one; otherwise it replaces the record
// (watchers hear `changed`) and starts the write of that one setting without waiting.
class SettingsController : public Notifier<SettingsState>
{
    Q_OBJECT
public:
    explicit SettingsController(QSettings& prefs);

    QSettings& preferences() const { return *m_prefs; }

    // The current engine configuration password; empty when there is none.
    const QString& rcloneConfigPassword() const { return state().rcloneConfigPassword; }
    // The password is read from the credential storage after the rest of the record; these
    // tell when that read has finished.
    bool isPasswordLoaded() const { return m_passwordLoaded; }
    QCoro::Task<void> waitUntilPasswordLoaded();

    void updateUILanguage(UILanguage value);
    void updateExplorerViewLayout(ExplorerViewLayout value);
    void updateLocalRcloneLocation(const QString& value);
    void updateLocalRcloneConfigLocation(const QString& value);
    void updateDefaultDownloadFolder(const QString& value);
    void updateDefaultUploadFolder(const QString& value);
    void updateBrightness(Brightness value);
    void updateConfirmDragAndDrop(bool value);
    void updateShowComparisonCompleted(bool value);
    void updateThemeColor(const QColor& value);
    void updateThemeMode(ThemeMode value);
    void updateShowDownloadJobs(bool value);
    void updateShowUploadJobs(bool value);
    void updateShowSyncJobs(bool value);
    void updateShowJobStateLog(bool value);
    void updateRcloneLogFolder(const QString& value);
    void updateRcloneLogFileName(const QString& value);
    void updateRcloneGlobalFlags(const QString& value);
    void updateRcloneConfigPassword(const QString& value);
    void updateRcloneConfigPasswordCommand(const QString& value);
    void updateRcloneLogLevel(RcloneLogLevel value);
    void updateRcloneLogEnabled(bool value);
    void updateKillRcloneWithApp(bool value);
    void updateLocalRclonePort(int value);
    void updateStartRcloneAutomatically(bool value);
    void updateCheckForUpdatesAutomatically(bool value);

    // Puts every setting back to its default, except the drop confirmation and the compare
    // completion message. A running engine is not touched.
    void restoreAll();

    // Writes one preference by the value's kind (bool, integer or text); a value of any
    // other kind writes nothing.
    void saveSetting(const QString& key, const QVariant& value);

    // A fresh record read from `prefs`, without the password (which the credential storage
    // holds). Out-of-range or malformed stored values read as their defaults.
    static SettingsState readState(const QSettings& prefs);

signals:
    // The interface language changed: the application switches to this locale at once.
    void localeChanged(const QLocale& locale);
    void passwordLoaded();

private:
    QCoro::Task<void> loadPassword();
    QCoro::Task<void> storePassword(QString password);
    template <class V>
    void update(V SettingsState::*field, const V& value, const QString& key, const QVariant& stored);

    QSettings* m_prefs;
    bool m_passwordLoaded = false;
    bool m_passwordChanged = false;
    AsyncLock m_credentialLock;
};

// The engine configuration password without the controller (the "--password-command" role
// and the engine's start run before it exists). Moves a clear-text value left in the
// preference store into the credential storage first. Empty when there is none.
QCoro::Task<QString> loadRcloneConfigPassword(QSettings* prefs);
// Deletes the engine configuration password's credential (when the whole preference store
// is cleared).
QCoro::Task<bool> deleteRcloneConfigPassword();

// Preferences of the main page that the settings record does not hold. The view count is 1 or 2
// (2 when none is stored or the stored one is out of range); the last update check is the
// stored text, absent when none is stored.
int storedViewCount();
void storeViewCount(int count);
std::optional<QString> storedLastUpdateCheck();
void storeLastUpdateCheck(const QDateTime& time);

// Where the providers below find the process's preference store and settings controller: the
// current service set, which puts itself here when it is made.
class SettingsHome
{
public:
    virtual ~SettingsHome() = default;
    virtual QSettings* preferences() const = 0;
    // The settings controller over `preferences`, made at first use.
    virtual SettingsController& settings() = 0;
};

// The preference store that start-up gave the service set; null until it is provided.
QSettings* sharedPreferencesProvider();

// The process's settings controller, created over `sharedPreferencesProvider` at first use.
// Throws `PreferencesUnavailableError` while no preference store has been provided.
SettingsController& settingsControllerProvider();
