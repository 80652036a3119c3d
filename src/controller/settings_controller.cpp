/*
 * Reads the stored preferences into one SettingsState, keeps that state current and writes changes
 * back. The constructor publishes the state at once and starts loadPassword(), which fetches the
 * engine configuration password from the credential storage and finishes later. Most setters go
 * through update(), which ignores an unchanged value, replaces the state and then saves a storable
 * form that readState() can turn back. The password takes its own path: it goes to the credential
 * storage, and a lock keeps its load and its writes from overlapping. Free functions at file level
 * handle a few values outside the state and find the current controller.
 */
#include "controller/settings_controller.h"

#include "util/credential_store.h"
#include "util/dprint.h"
#include "util/preference_value.h"
#include "util/preferences.h"
#include "util/rclone_path.h"
#include "util/service_slot.h"
#include "util/signal_wait.h"

#include <QSettings>

#include <limits>

namespace {

// The fallback applies when the helper yields no value.
bool readBool(const QSettings& prefs, const QString& key, bool fallback)
{
    return readBoolPreference(prefs, key).value_or(fallback);
}

// The fallback replaces only a missing value. A text that is present but empty is returned empty.
QString readText(const QSettings& prefs, const QString& key, const QString& fallback = QString())
{
    return readTextPreference(prefs, key).value_or(fallback);
}

// The stored number as a colour. The value is the unsigned 32-bit ARGB number; a store that
// hands a 32-bit value back as a signed int (the registry's DWORD) gives the same bits.
QColor readColor(const QSettings& prefs, const QString& key, quint32 fallback)
{
    // The accepted range joins the signed and unsigned 32-bit ranges, so both spellings of a
    // colour pass. Opaque black, 0xFF000000, may come back as 4278190080 or as -16777216; the cast
    // to quint32 turns either into the same bits.
    const std::optional<qint64> value = readIntPreference(prefs, key, std::numeric_limits<qint32>::min(),
                                                          std::numeric_limits<quint32>::max());
    return QColor::fromRgba(value ? static_cast<quint32>(*value) : fallback);
}

} // namespace

// ---- reading ----------------------------------------------------------------------------------

SettingsState SettingsController::readState(const QSettings& prefs)
{
    // Builds a complete state without touching the store or telling anyone. The password is not
    // filled in here; the constructor and loadPassword() supply it. A default changed here usually
    // has a twin in restoreAll().
    SettingsState s;
    s.checkForUpdatesAutomatically = readBool(prefs, SettingsKey::checkForUpdatesAutomatically, true);
    s.startRcloneAutomatically = readBool(prefs, SettingsKey::startRcloneAutomatically, false);
    // Limited to valid TCP ports: a stored 0 or 70000 gives the default port.
    s.localRclonePort = int(
        readIntPreference(prefs, SettingsKey::localRclonePort, 1, 65535).value_or(kDefaultLocalRclonePort));
    // The language is stored as its position in kUILanguages, so reordering that list changes what
    // existing stores mean. The range keeps at() within bounds, and a missing or out-of-range
    // number selects the first entry.
    const qint64 language =
        readIntPreference(prefs, SettingsKey::uiLanguage, 0, kUILanguages.size() - 1).value_or(0);
    s.uiLanguage = kUILanguages.at(language);
    // Derived from the language and not stored, so the two cannot disagree after a load.
    s.locale = uiLanguageLocale(s.uiLanguage);
    // Also a position in its list, with the same dependence on the list's order.
    const qint64 layout =
        readIntPreference(prefs, SettingsKey::explorerViewLayout, 0, kExplorerViewLayouts.size() - 1)
            .value_or(0);
    s.explorerViewLayout = kExplorerViewLayouts.at(layout);
    s.localRcloneLocation = readText(prefs, SettingsKey::localRcloneLocation);
    s.localRcloneConfigLocation = readText(prefs, SettingsKey::localRcloneConfigLocation);
    s.defaultDownloadFolder = readText(prefs, SettingsKey::defaultDownloadFolder);
    s.defaultUploadFolder = readText(prefs, SettingsKey::defaultUploadFolder);
    s.brightness = readBool(prefs, SettingsKey::brightness, false) ? Brightness::dark : Brightness::light;
    s.confirmDragAndDrop = readBool(prefs, SettingsKey::confirmDragAndDrop, true);
    s.showComparisonCompleted = readBool(prefs, SettingsKey::showComparisonCompleted, true);
    s.themeColor = readColor(prefs, SettingsKey::themeColor, kDefaultThemeColor);
    // Stored by name, unlike the language and the layout: reordering the modes does no harm, but
    // renaming one makes old stores fall back to the system mode.
    s.themeMode = enumByName(kThemeModes, readTextPreference(prefs, SettingsKey::themeMode))
                      .value_or(ThemeMode::system);
    s.showDownloadJobs = readBool(prefs, SettingsKey::showDownloadJobs, true);
    s.showUploadJobs = readBool(prefs, SettingsKey::showUploadJobs, true);
    s.showSyncJobs = readBool(prefs, SettingsKey::showSyncJobs, true);
    s.showJobStateLog = readBool(prefs, SettingsKey::showJobStateLog, true);
    // A stored empty folder stays empty: the engine's start puts the default in.
    s.rcloneLogFolder = readText(prefs, SettingsKey::rcloneLogFolder, getDefaultLogFolderPath());
    s.rcloneLogFileName = readText(prefs, SettingsKey::rcloneLogFileName, kDefaultRcloneLogFileName);
    s.rcloneGlobalFlags = readText(prefs, SettingsKey::rcloneGlobalFlags, kDefaultRcloneGlobalFlags);
    s.rcloneConfigPasswordCommand = readText(prefs, SettingsKey::rcloneConfigPasswordCommand);
    s.rcloneLogLevel = enumByName(kRcloneLogLevels, readTextPreference(prefs, SettingsKey::rcloneLogLevel))
                           .value_or(RcloneLogLevel::notice);
    s.rcloneLogEnabled = readBool(prefs, SettingsKey::rcloneLogEnabled, false);
    s.killRcloneWithApp = readBool(prefs, SettingsKey::killRcloneWithApp, true);
    return s;
}

// ---- the engine configuration password --------------------------------------------------------

QCoro::Task<QString> loadRcloneConfigPassword(QSettings* prefs)
{
    // A value under the old key takes precedence over the credential storage. It is moved there on
    // the way, and an empty one is moved by removing the credential, since an empty password is
    // kept as no entry at all.
    const QString& legacyKey = SettingsKey::legacyRcloneConfigPassword;
    if (prefs && prefs->contains(legacyKey)) {
        const std::optional<QString> clearText = readTextPreference(*prefs, legacyKey);
        // An unreadable value is not deleted; control falls through to the credential storage
        // below.
        if (!clearText) {
            appLogWarning(
                QStringLiteral("The stored engine configuration password cannot be read; it is left in the "
                               "preference store."));
        } else {
            // The clear-text value goes only once the credential storage has it.
            const bool moved =
                clearText->isEmpty()
                    ? co_await CredentialStore::remove(kRcloneConfigPasswordCredentialKey)
                    : co_await CredentialStore::write(kRcloneConfigPasswordCredentialKey, *clearText);
            if (moved) {
                prefs->remove(legacyKey);
                // Writes the removal out now instead of waiting for the event loop, so the clear
                // text does not linger in the file if the program ends soon.
                prefs->sync();
                appLogInfo(
                    QStringLiteral("Moved the engine configuration password into the credential storage."));
            } else {
                appLogWarning(
                    QStringLiteral("Could not move the engine configuration password into the credential "
                                   "storage; it stays in the preference store for now."));
            }
            // Returned whether or not the move worked. After a failed move the old key is still
            // there, so the next load tries again.
            co_return *clearText;
        }
    }
    // A missing entry reads as an empty password.
    const std::optional<QString> secret = co_await CredentialStore::read(kRcloneConfigPasswordCredentialKey);
    co_return secret.value_or(QString());
}

// Removes the credential entry only. The state of a running controller and a value under the old
// preference key stay as they are.
QCoro::Task<bool> deleteRcloneConfigPassword()
{
    co_return co_await CredentialStore::remove(kRcloneConfigPasswordCredentialKey);
}

QCoro::Task<void> SettingsController::loadPassword()
{
    // Holding the lock keeps a password typed meanwhile from being written before this read
    // (and a move of an old value) has finished.
    auto guard = co_await m_credentialLock.lock();
    const QString password = co_await loadRcloneConfigPassword(m_prefs);
    // A password set while the read was suspended wins over the one read. If the user enters "b"
    // while "a" is being fetched, the flag is set, the state stays "b", and storePassword() writes
    // "b" once this coroutine releases the lock. The comparison avoids a state change when the
    // constructor already had the same value.
    if (!m_passwordChanged && password != state().rcloneConfigPassword) {
        SettingsState next = state();
        next.rcloneConfigPassword = password;
        setState(std::move(next));
    }
    // Set before the signal and even when the password did not change, so a caller that checks
    // during or after the signal does not start waiting.
    m_passwordLoaded = true;
    emit passwordLoaded();
}

QCoro::Task<void> SettingsController::waitUntilPasswordLoaded()
{
    // The flag is checked first because a wait begun after the signal has gone out would miss it.
    if (!m_passwordLoaded)
        co_await signalEmitted(this, &SettingsController::passwordLoaded);
}

// The password is taken by value because the coroutine may suspend on the lock, by which time the
// caller's string can be gone. An empty password removes the entry, which
// loadRcloneConfigPassword() reads back as empty.
QCoro::Task<void> SettingsController::storePassword(QString password)
{
    auto guard = co_await m_credentialLock.lock();
    if (password.isEmpty())
        co_await CredentialStore::remove(kRcloneConfigPasswordCredentialKey);
    else
        co_await CredentialStore::write(kRcloneConfigPasswordCredentialKey, password);
}

// ---- the instance -----------------------------------------------------------------------------

SettingsController::SettingsController(QSettings& prefs) : m_prefs(&prefs)
{
    // The store is kept by pointer and not owned, so it must outlive the controller.
    SettingsState initial = readState(prefs);
    // An old clear-text value is the password until it has been moved.
    if (const std::optional<QString> clearText =
            readTextPreference(prefs, SettingsKey::legacyRcloneConfigPassword))
        initial.rcloneConfigPassword = *clearText;
    // The state has to be in place before loadPassword() starts, since that compares its result
    // with state(). Settings are usable from here on, while the password may still be on its way.
    setState(std::move(initial));
    loadPassword(); // runs on by itself; `passwordLoaded` tells when it is done
}

// Returns 1 or 2 whatever the store holds: a missing value, text that is no number, or a 3 all
// give 2.
int storedViewCount()
{
    bool ok = false;
    const int count = Preferences::store().value(SettingsKey::viewCount, 2).toInt(&ok);
    return ok && count >= 1 && count <= 2 ? count : 2;
}

// Stores the count unchecked; the limits are applied on reading.
void storeViewCount(int count)
{
    Preferences::store().setValue(SettingsKey::viewCount, count);
}

// Nothing means that no check was ever recorded. A recorded time is returned as its stored text,
// without being parsed.
std::optional<QString> storedLastUpdateCheck()
{
    QSettings& prefs = Preferences::store();
    if (!prefs.contains(SettingsKey::lastUpdateCheck))
        return std::nullopt;
    return prefs.value(SettingsKey::lastUpdateCheck).toString();
}

// The pattern carries no time zone or offset, so the text keeps the clock time of the value passed
// in and not which zone it was in.
void storeLastUpdateCheck(const QDateTime& time)
{
    Preferences::store().setValue(SettingsKey::lastUpdateCheck,
                                  time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

// Gives null when there is no current home or it has no store, where settingsControllerProvider()
// throws.
QSettings* sharedPreferencesProvider()
{
    SettingsHome* home = ServiceSlot<SettingsHome>::current();
    return home ? home->preferences() : nullptr;
}

SettingsController& settingsControllerProvider()
{
    SettingsHome* home = ServiceSlot<SettingsHome>::current();
    // Both cases are tested before settings() is called, so callers meet a single exception type
    // for a missing home and a missing store.
    if (!home || !home->preferences())
        throw PreferencesUnavailableError();
    return home->settings();
}

// ---- writing ----------------------------------------------------------------------------------

void SettingsController::saveSetting(const QString& key, const QVariant& value)
{
    // Only these plain types are written; anything else is dropped without a message. A setter
    // must therefore convert enums and colours to a number or text before it passes them on.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        // The store keeps the value in memory and writes its file from the event loop.
        m_prefs->setValue(key, value);
        break;
    default:
        break;
    }
}

// Changes one field chosen by member pointer. The stored form is a separate argument because it
// can differ from the field's type, as with an enum kept as an index. An equal value returns
// early, with no state change and no write, so a default that was never changed need not appear in
// the store. The new state is set before the value is saved.
template <class V>
void SettingsController::update(V SettingsState::*field, const V& value, const QString& key,
                                const QVariant& stored)
{
    if (state().*field == value)
        return;
    SettingsState next = state();
    next.*field = value;
    setState(std::move(next));
    saveSetting(key, stored);
}

// Does not use update() because language and locale must change in one step; otherwise a listener
// could see the new language with the old locale. The locale signal follows once both the state
// and the store have the new value.
void SettingsController::updateUILanguage(UILanguage value)
{
    if (state().uiLanguage == value)
        return;
    SettingsState next = state();
    next.uiLanguage = value;
    next.locale = uiLanguageLocale(value);
    setState(std::move(next));
    saveSetting(SettingsKey::uiLanguage, int(kUILanguages.indexOf(value)));
    emit localeChanged(state().locale);
}

void SettingsController::updateExplorerViewLayout(ExplorerViewLayout value)
{
    // The index written here is the one readState() looks up in the same list.
    update(&SettingsState::explorerViewLayout, value, SettingsKey::explorerViewLayout,
           int(kExplorerViewLayouts.indexOf(value)));
}

void SettingsController::updateLocalRcloneLocation(const QString& value)
{
    update(&SettingsState::localRcloneLocation, value, SettingsKey::localRcloneLocation, value);
}

void SettingsController::updateLocalRcloneConfigLocation(const QString& value)
{
    update(&SettingsState::localRcloneConfigLocation, value, SettingsKey::localRcloneConfigLocation, value);
}

void SettingsController::updateDefaultDownloadFolder(const QString& value)
{
    update(&SettingsState::defaultDownloadFolder, value, SettingsKey::defaultDownloadFolder, value);
}

void SettingsController::updateDefaultUploadFolder(const QString& value)
{
    update(&SettingsState::defaultUploadFolder, value, SettingsKey::defaultUploadFolder, value);
}

void SettingsController::updateBrightness(Brightness value)
{
    // Kept as a boolean that is true for dark, matching the test in readState().
    update(&SettingsState::brightness, value, SettingsKey::brightness, value == Brightness::dark);
}

void SettingsController::updateConfirmDragAndDrop(bool value)
{
    update(&SettingsState::confirmDragAndDrop, value, SettingsKey::confirmDragAndDrop, value);
}

void SettingsController::updateShowComparisonCompleted(bool value)
{
    update(&SettingsState::showComparisonCompleted, value, SettingsKey::showComparisonCompleted, value);
}

void SettingsController::updateThemeColor(const QColor& value)
{
    // Colours are compared, and kept, by their ARGB value alone.
    const QColor color = QColor::fromRgba(value.rgba());
    // Widened to qlonglong so that the number stays positive: opaque black is 4278190080, above
    // the largest 32-bit signed int, 2147483647.
    update(&SettingsState::themeColor, color, SettingsKey::themeColor, qlonglong(color.rgba()));
}

void SettingsController::updateThemeMode(ThemeMode value)
{
    // The name saved here must be one that enumByName() finds in kThemeModes when the store is
    // read.
    update(&SettingsState::themeMode, value, SettingsKey::themeMode, enumName(value));
}

void SettingsController::updateShowDownloadJobs(bool value)
{
    update(&SettingsState::showDownloadJobs, value, SettingsKey::showDownloadJobs, value);
}

void SettingsController::updateShowUploadJobs(bool value)
{
    update(&SettingsState::showUploadJobs, value, SettingsKey::showUploadJobs, value);
}

void SettingsController::updateShowSyncJobs(bool value)
{
    update(&SettingsState::showSyncJobs, value, SettingsKey::showSyncJobs, value);
}

void SettingsController::updateShowJobStateLog(bool value)
{
    update(&SettingsState::showJobStateLog, value, SettingsKey::showJobStateLog, value);
}

void SettingsController::updateRcloneLogFolder(const QString& value)
{
    // An empty folder is saved as empty and is read back empty, because readText() falls back only
    // on a missing value.
    update(&SettingsState::rcloneLogFolder, value, SettingsKey::rcloneLogFolder, value);
}

void SettingsController::updateRcloneLogFileName(const QString& value)
{
    update(&SettingsState::rcloneLogFileName, value, SettingsKey::rcloneLogFileName, value);
}

void SettingsController::updateRcloneGlobalFlags(const QString& value)
{
    update(&SettingsState::rcloneGlobalFlags, value, SettingsKey::rcloneGlobalFlags, value);
}

void SettingsController::updateRcloneConfigPassword(const QString& value)
{
    if (state().rcloneConfigPassword == value)
        return;
    // Tells a load still in progress to leave the state alone. It must be set before anything else
    // here, so that the old password cannot replace the new one.
    m_passwordChanged = true;
    SettingsState next = state();
    next.rcloneConfigPassword = value;
    setState(std::move(next));
    // Returns before the write is finished; the state already has the new password, and the
    // preference store is not involved.
    storePassword(value); // runs on by itself, after any earlier credential write
}

void SettingsController::updateRcloneConfigPasswordCommand(const QString& value)
{
    update(&SettingsState::rcloneConfigPasswordCommand, value, SettingsKey::rcloneConfigPasswordCommand,
           value);
}

void SettingsController::updateRcloneLogLevel(RcloneLogLevel value)
{
    // Saved as label text, which readState() looks up by name; text it does not find there reads
    // as notice.
    update(&SettingsState::rcloneLogLevel, value, SettingsKey::rcloneLogLevel, rcloneLogLevelLabel(value));
}

void SettingsController::updateRcloneLogEnabled(bool value)
{
    update(&SettingsState::rcloneLogEnabled, value, SettingsKey::rcloneLogEnabled, value);
}

void SettingsController::updateKillRcloneWithApp(bool value)
{
    update(&SettingsState::killRcloneWithApp, value, SettingsKey::killRcloneWithApp, value);
}

void SettingsController::updateLocalRclonePort(int value)
{
    // The range 1 to 65535 is applied when the store is read, not here, so callers pass a port
    // already within it.
    update(&SettingsState::localRclonePort, value, SettingsKey::localRclonePort, value);
}

void SettingsController::updateStartRcloneAutomatically(bool value)
{
    update(&SettingsState::startRcloneAutomatically, value, SettingsKey::startRcloneAutomatically, value);
}

void SettingsController::updateCheckForUpdatesAutomatically(bool value)
{
    update(&SettingsState::checkForUpdatesAutomatically, value, SettingsKey::checkForUpdatesAutomatically,
           value);
}

void SettingsController::restoreAll()
{
    // Each line is an ordinary update: a setting already at its default costs nothing, while a
    // changed one causes its own state change and write. Language and layout are named here,
    // whereas readState() takes the first entry of their lists, so the order of those lists
    // decides whether both agree.
    updateUILanguage(UILanguage::english);
    updateBrightness(Brightness::light);
    updateCheckForUpdatesAutomatically(true);
    updateStartRcloneAutomatically(false);
    updateLocalRclonePort(kDefaultLocalRclonePort);
    updateExplorerViewLayout(ExplorerViewLayout::horizontal);
    updateLocalRcloneLocation(QString());
    updateLocalRcloneConfigLocation(QString());
    updateDefaultDownloadFolder(QString());
    updateDefaultUploadFolder(QString());
    updateThemeColor(QColor::fromRgba(kDefaultThemeColor));
    updateThemeMode(ThemeMode::system);
    updateShowDownloadJobs(true);
    updateShowUploadJobs(true);
    updateShowSyncJobs(true);
    updateShowJobStateLog(true);
    updateRcloneLogFolder(getDefaultLogFolderPath());
    updateRcloneLogFileName(kDefaultRcloneLogFileName);
    updateRcloneGlobalFlags(kDefaultRcloneGlobalFlags);
    // Clears the state at once; the credential entry is removed afterwards by storePassword().
    updateRcloneConfigPassword(QString());
    updateRcloneConfigPasswordCommand(QString());
    updateRcloneLogLevel(RcloneLogLevel::notice);
    updateRcloneLogEnabled(false);
    updateKillRcloneWithApp(true);
}
