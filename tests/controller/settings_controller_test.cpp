/*
 * Exercises the settings controller against a temporary preference file and an in-memory
 * credential storage: defaults, stored forms, tolerant reading of malformed values, restoring, and
 * the handling of the configuration password. The fixture puts both stores in place before a test
 * body runs, and create() then hands out the controller once its password has loaded. A test that
 * plays a restart calls testservices::fresh() before it asks for the controller again. Log
 * messages are collected globally and searched to check that the password does not appear in them.
 */
#include "controller/settings_controller.h"

#include "support/async.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/rclone_path.h"
#include "util/talker.h"

#include <QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kSecret = QStringLiteral("pa55-w0rd-never-logged");

// A credential storage whose reads take a turn of the event loop, as the platform's do.
class SlowSecrets : public MemorySecrets
{
public:
    // The key is taken by value, so the coroutine owns its copy while it is suspended; a reference
    // could be left dangling. The wait comes before the base read, which leaves a gap in which a
    // test can act while the load is still pending.
    QCoro::Task<SecretRead> read(QString key) override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1);
        co_await timer;
        co_return co_await MemorySecrets::read(key);
    }
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own preference
// file and an empty credential storage. The backend and the log are global and outlive the object,
// which is why they are set and cleared by hand.
class SettingsControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CredentialStore::setBackend(m_secrets);
        Global::talker().clear();
    }
    void TearDown() override { CredentialStore::setBackend(nullptr); }

    // Returns the controller of the current service set after running the event loop until the
    // password load has ended. Without that wait a test could look at a state that still lacks the
    // stored password. Calling it twice without testservices::fresh() in between gives the same
    // object.
    SettingsController& create()
    {
        auto& controller = settingsControllerProvider();
        runTask(controller.waitUntilPasswordLoaded());
        return controller;
    }

    // Replaces the store by a new file holding exactly `lines`, as a hand-edited file. (A new
    // file each time: the store would not notice a rewrite of the same size in the same
    // instant.)
    void writeStoreFile(const QString& lines)
    {
        // The old object has to go first. With the assignment alone, the new one would be built
        // while the old one still existed, and the old destructor would run last.
        m_prefs.reset();
        m_prefs = std::make_unique<TempPreferences>();
        QFile file(m_prefs->filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The store keeps keys without a section under [General], so the header is added here and
        // `lines` must not bring its own.
        file.write("[General]\n" + lines.toUtf8());
        file.close();
        // Reopened only after the file is closed, so that the store reads the finished lines.
        m_prefs->reopen();
    }

    // Reads the raw file instead of asking the store, which shows the form on disk and not a
    // converted value. Changes may still be in memory, so sync() comes first. A file that cannot
    // be opened gives an empty text.
    QString storeFileText()
    {
        Preferences::store().sync();
        QFile file(m_prefs->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    bool logMentions(const QString& text) const
    {
        for (const LogEntry& entry : Global::talker().history())
            if (entry.message.contains(text))
                return true;
        return false;
    }

    std::unique_ptr<TempPreferences> m_prefs = std::make_unique<TempPreferences>();
    std::shared_ptr<MemorySecrets> m_secrets = std::make_shared<MemorySecrets>();
};

// Every setting with a value other than its default, the key it goes to and how it is kept
// in the preference file.
struct KeyCase
{
    QString key;
    QString fileForm;
    std::function<void(SettingsController&)> apply;
};

// A row whose value equalled the default would write nothing and upset the count of one key per
// update. The stored forms differ: language and layout are kept as an index (japanese is 6),
// brightness as a bool that is true for dark, the theme mode as a lower-case word, the log level
// in capitals and the colour as a decimal ARGB number, where 0xFFFF9800 becomes 4294940672. The
// password has no row because it does not belong in the preference file.
QList<KeyCase> nonDefaultUpdates()
{
    using C = SettingsController;
    return {
        {"qorin.checkForUpdatesAutomatically", "false",
         [](C& c) { c.updateCheckForUpdatesAutomatically(false); }},
        {"qorin.startRcloneAutomatically", "true", [](C& c) { c.updateStartRcloneAutomatically(true); }},
        {"qorin.localRclonePort", "6000", [](C& c) { c.updateLocalRclonePort(6000); }},
        {"qorin.uiLanguage", "6", [](C& c) { c.updateUILanguage(UILanguage::japanese); }},
        {"qorin.explorerViewLayout", "1",
         [](C& c) { c.updateExplorerViewLayout(ExplorerViewLayout::vertical); }},
        {"qorin.rcloneLocation", "/opt/rclone", [](C& c) { c.updateLocalRcloneLocation("/opt/rclone"); }},
        {"qorin.rcloneConfigLocation", "/etc/r.conf",
         [](C& c) { c.updateLocalRcloneConfigLocation("/etc/r.conf"); }},
        {"qorin.defaultDownloadFolder", "/dl", [](C& c) { c.updateDefaultDownloadFolder("/dl"); }},
        {"qorin.defaultUploadFolder", "/ul", [](C& c) { c.updateDefaultUploadFolder("/ul"); }},
        {"qorin.brightness", "true", [](C& c) { c.updateBrightness(Brightness::dark); }},
        {"qorin.confirmDragAndDrop", "false", [](C& c) { c.updateConfirmDragAndDrop(false); }},
        {"qorin.showComparisonCompleted", "false", [](C& c) { c.updateShowComparisonCompleted(false); }},
        {"qorin.themeColor", "4294940672", [](C& c) { c.updateThemeColor(QColor::fromRgba(0xFFFF9800)); }},
        {"qorin.themeMode", "dark", [](C& c) { c.updateThemeMode(ThemeMode::dark); }},
        {"qorin.showDownloadJobs", "false", [](C& c) { c.updateShowDownloadJobs(false); }},
        {"qorin.showUploadJobs", "false", [](C& c) { c.updateShowUploadJobs(false); }},
        {"qorin.showSyncJobs", "false", [](C& c) { c.updateShowSyncJobs(false); }},
        {"qorin.showJobStateLog", "false", [](C& c) { c.updateShowJobStateLog(false); }},
        {"qorin.rcloneLogFolder", "/var/log/v", [](C& c) { c.updateRcloneLogFolder("/var/log/v"); }},
        {"qorin.rcloneLogFileName", "e.log", [](C& c) { c.updateRcloneLogFileName("e.log"); }},
        {"qorin.rcloneGlobalFlags", "--fast-list", [](C& c) { c.updateRcloneGlobalFlags("--fast-list"); }},
        {"qorin.rcloneConfigPasswordCommand", "pass",
         [](C& c) { c.updateRcloneConfigPasswordCommand("pass"); }},
        {"qorin.rcloneLogLevel", "ERROR", [](C& c) { c.updateRcloneLogLevel(RcloneLogLevel::error); }},
        {"qorin.rcloneLogEnabled", "true", [](C& c) { c.updateRcloneLogEnabled(true); }},
        {"qorin.killRcloneWithApp", "false", [](C& c) { c.updateKillRcloneWithApp(false); }},
    };
}

} // namespace

// Compares with literals field by field and not with a default-constructed SettingsState, so a
// changed default is noticed here even though other tests use SettingsState{} as their
// expectation.
TEST_F(SettingsControllerTest, FreshStoreYieldsTheDefaults)
{
    const SettingsState& s = create().state();
    EXPECT_TRUE(s.checkForUpdatesAutomatically);
    EXPECT_FALSE(s.startRcloneAutomatically);
    EXPECT_EQ(s.localRclonePort, 5572);
    EXPECT_EQ(s.uiLanguage, UILanguage::english);
    EXPECT_EQ(s.locale.name(), QStringLiteral("en_US"));
    EXPECT_EQ(s.explorerViewLayout, ExplorerViewLayout::horizontal);
    EXPECT_EQ(s.localRcloneLocation, QString());
    EXPECT_EQ(s.localRcloneConfigLocation, QString());
    EXPECT_EQ(s.defaultDownloadFolder, QString());
    EXPECT_EQ(s.defaultUploadFolder, QString());
    EXPECT_EQ(s.brightness, Brightness::light);
    EXPECT_TRUE(s.confirmDragAndDrop);
    EXPECT_TRUE(s.showComparisonCompleted);
    EXPECT_EQ(s.themeColor.rgba(), 0xFF2196F3u);
    EXPECT_EQ(s.themeMode, ThemeMode::system);
    EXPECT_TRUE(s.showDownloadJobs);
    EXPECT_TRUE(s.showUploadJobs);
    EXPECT_TRUE(s.showSyncJobs);
    EXPECT_TRUE(s.showJobStateLog);
    EXPECT_EQ(s.rcloneLogFolder, getDefaultLogFolderPath());
    EXPECT_EQ(s.rcloneLogFileName, QStringLiteral("rclone.log"));
    EXPECT_EQ(s.rcloneGlobalFlags, QStringLiteral("--s3-directory-markers"));
    EXPECT_EQ(s.rcloneConfigPassword, QString());
    EXPECT_EQ(s.rcloneConfigPasswordCommand, QString());
    EXPECT_EQ(s.rcloneLogLevel, RcloneLogLevel::notice);
    EXPECT_FALSE(s.rcloneLogEnabled);
    EXPECT_TRUE(s.killRcloneWithApp);
    // Loading writes nothing.
    EXPECT_TRUE(Preferences::store().allKeys().isEmpty());
    EXPECT_TRUE(m_secrets->values.isEmpty());
}

// Applies the updates one after another to the same controller, so the store must grow by exactly
// one key each time. An update that wrote a second key, or none, makes the size differ from
// written.size() at that row.
TEST_F(SettingsControllerTest, EachUpdateWritesItsOneKeyInItsStoredForm)
{
    auto& controller = create();
    QSignalSpy changed(&controller, &NotifierBase::changed);
    QStringList written;
    for (const KeyCase& c : nonDefaultUpdates()) {
        const SettingsState before = controller.state();
        c.apply(controller);
        written << c.key;
        EXPECT_EQ(Preferences::store().allKeys().size(), written.size()) << c.key.toStdString();
        EXPECT_TRUE(Preferences::store().contains(c.key)) << c.key.toStdString();
        EXPECT_NE(controller.state(), before) << c.key.toStdString();
    }
    EXPECT_EQ(changed.count(), written.size());
    // The member is called localRcloneLocation but its key is qorin.rcloneLocation; a value
    // written under the member's name would not be found by the next start.
    EXPECT_FALSE(Preferences::store().contains(QStringLiteral("qorin.localRcloneLocation")));

    // The file as another process reads it: every value in its stored form.
    const QString text = storeFileText();
    for (const KeyCase& c : nonDefaultUpdates())
        EXPECT_TRUE(text.contains(c.key + "=" + c.fileForm + "\n")) << c.key.toStdString() << "\n"
                                                                    << text.toStdString();

    // Read back from the file, every setting comes out as it was set.
    const SettingsState written_state = controller.state();
    testservices::fresh(); // a new process
    // writeStoreFile() puts the section header in front itself, so the first line of the saved
    // text is cut off here, line break included.
    writeStoreFile(text.mid(text.indexOf('\n') + 1));
    EXPECT_EQ(create().state(), written_state);
}

TEST_F(SettingsControllerTest, EqualValuesWriteNothingAndTellNoOne)
{
    auto& controller = create();
    QSignalSpy changed(&controller, &NotifierBase::changed);
    QSignalSpy locale(&controller, &SettingsController::localeChanged);
    controller.restoreAll(); // every operation, each with its current (default) value
    controller.updateConfirmDragAndDrop(true);
    controller.updateShowComparisonCompleted(true);
    controller.updateThemeColor(QColor(0x21, 0x96, 0xF3));
    // QColor's own == also compares the colour specification, so Rgb and ExtendedRgb objects of
    // one colour are unequal. The controller has to compare by value, or this call would write the
    // key and signal a change.
    controller.updateThemeColor(QColor(0x21, 0x96, 0xF3).toExtendedRgb()); // same value, other form
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(locale.count(), 0);
    EXPECT_TRUE(Preferences::store().allKeys().isEmpty());
    EXPECT_TRUE(m_secrets->values.isEmpty());
}

TEST_F(SettingsControllerTest, LanguageStoresItsIndexAndSwitchesTheLocaleAtOnce)
{
    auto& controller = create();
    QSignalSpy changed(&controller, &NotifierBase::changed);
    QSignalSpy locale(&controller, &SettingsController::localeChanged);
    controller.updateUILanguage(UILanguage::japanese);
    EXPECT_EQ(controller.state().uiLanguage, UILanguage::japanese);
    EXPECT_EQ(controller.state().locale.name(), QStringLiteral("ja_JP"));
    EXPECT_EQ(Preferences::store().value(QStringLiteral("qorin.uiLanguage")).toInt(), 6);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(locale.count(), 1);
    EXPECT_EQ(locale.at(0).at(0).value<QLocale>().name(), QStringLiteral("ja_JP"));
    controller.updateUILanguage(UILanguage::japanese);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(locale.count(), 1);
}

// The double and the list are dropped without an error, so a caller cannot count on saveSetting()
// for other types.
TEST_F(SettingsControllerTest, SaveSettingWritesOnlyBoolsIntegersAndTexts)
{
    auto& controller = create();
    controller.saveSetting(QStringLiteral("qorin.x.bool"), true);
    controller.saveSetting(QStringLiteral("qorin.x.int"), 3);
    controller.saveSetting(QStringLiteral("qorin.x.text"), QStringLiteral("t"));
    controller.saveSetting(QStringLiteral("qorin.x.double"), 1.5);
    controller.saveSetting(QStringLiteral("qorin.x.list"), QStringList{"a"});
    QStringList keys = Preferences::store().allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"qorin.x.bool", "qorin.x.int", "qorin.x.text"}));
}

// Each case goes through the static readState(), which needs only a store, so no controller or new
// service set is involved. The table puts good values next to bad ones to show where the limits
// lie: port 6001 is taken, while 70000 is above the largest TCP port, 65535, and the long run of
// nines overflows a 64-bit integer, so both give 5572.
TEST_F(SettingsControllerTest, MalformedStoredValuesReadAsDefaults)
{
    struct Case
    {
        const char* line;
        std::function<bool(const SettingsState&)> holds;
    };
    // Booleans and words are matched regardless of case, so FALSE and DARK count, while yes, 2 and
    // sepia fall back to the default. The store parses an unquoted `a, b` as a list and not as
    // text, so a text setting falls back too. The colour 4294967296 is one more than 32 bits can
    // hold, whereas 4279383126 is 0xFF123456 and is accepted.
    const QList<Case> cases = {
        {"qorin.uiLanguage=12",
         [](const SettingsState& s) {
             return s.uiLanguage == UILanguage::english && s.locale.name() == "en_US";
         }},
        {"qorin.uiLanguage=99", [](const SettingsState& s) { return s.uiLanguage == UILanguage::english; }},
        {"qorin.uiLanguage=-1", [](const SettingsState& s) { return s.uiLanguage == UILanguage::english; }},
        {"qorin.uiLanguage=japanese",
         [](const SettingsState& s) { return s.uiLanguage == UILanguage::english; }},
        {"qorin.uiLanguage=7", [](const SettingsState& s) { return s.locale.name() == "es_ES"; }},
        {"qorin.explorerViewLayout=2",
         [](const SettingsState& s) { return s.explorerViewLayout == ExplorerViewLayout::horizontal; }},
        {"qorin.explorerViewLayout=vertical",
         [](const SettingsState& s) { return s.explorerViewLayout == ExplorerViewLayout::horizontal; }},
        {"qorin.localRclonePort=abc", [](const SettingsState& s) { return s.localRclonePort == 5572; }},
        {"qorin.localRclonePort=70000", [](const SettingsState& s) { return s.localRclonePort == 5572; }},
        {"qorin.localRclonePort=99999999999999999999999",
         [](const SettingsState& s) { return s.localRclonePort == 5572; }},
        {"qorin.localRclonePort=6001", [](const SettingsState& s) { return s.localRclonePort == 6001; }},
        {"qorin.themeColor=blue", [](const SettingsState& s) { return s.themeColor.rgba() == 0xFF2196F3u; }},
        {"qorin.themeColor=4294967296",
         [](const SettingsState& s) { return s.themeColor.rgba() == 0xFF2196F3u; }},
        {"qorin.themeColor=4294940672",
         [](const SettingsState& s) { return s.themeColor.rgba() == 0xFFFF9800u; }},
        // An unknown colour is kept as stored; the theme builds it from the Blue row.
        {"qorin.themeColor=4279383126",
         [](const SettingsState& s) { return s.themeColor.rgba() == 0xFF123456u; }},
        {"qorin.themeMode=DARK", [](const SettingsState& s) { return s.themeMode == ThemeMode::dark; }},
        {"qorin.themeMode=Light", [](const SettingsState& s) { return s.themeMode == ThemeMode::light; }},
        {"qorin.themeMode=sepia", [](const SettingsState& s) { return s.themeMode == ThemeMode::system; }},
        {"qorin.themeMode=1", [](const SettingsState& s) { return s.themeMode == ThemeMode::system; }},
        {"qorin.rcloneLogLevel=verbose",
         [](const SettingsState& s) { return s.rcloneLogLevel == RcloneLogLevel::notice; }},
        {"qorin.rcloneLogLevel=debug",
         [](const SettingsState& s) { return s.rcloneLogLevel == RcloneLogLevel::debug; }},
        {"qorin.brightness=maybe", [](const SettingsState& s) { return s.brightness == Brightness::light; }},
        {"qorin.checkForUpdatesAutomatically=yes",
         [](const SettingsState& s) { return s.checkForUpdatesAutomatically; }},
        {"qorin.startRcloneAutomatically=2",
         [](const SettingsState& s) { return !s.startRcloneAutomatically; }},
        {"qorin.killRcloneWithApp=FALSE", [](const SettingsState& s) { return !s.killRcloneWithApp; }},
        {"qorin.rcloneGlobalFlags=a, b",
         [](const SettingsState& s) { return s.rcloneGlobalFlags == "--s3-directory-markers"; }},
        {"qorin.rcloneLogFolder=a, b",
         [](const SettingsState& s) { return s.rcloneLogFolder == getDefaultLogFolderPath(); }},
        // A stored empty folder stays empty; the log path still names a file.
        {"qorin.rcloneLogFolder=",
         [](const SettingsState& s) {
             // The state keeps the empty text as it was stored; the fallback happens only when
             // rcloneLogFilePath() puts the path together.
             return s.rcloneLogFolder.isEmpty() && s.rcloneLogFilePath().endsWith("rclone.log");
         }},
        {"qorin.rcloneLogFileName=",
         [](const SettingsState& s) {
             return s.rcloneLogFileName.isEmpty() && s.rcloneLogFilePath().endsWith("rclone.log");
         }},
    };
    for (const Case& c : cases) {
        writeStoreFile(QString::fromUtf8(c.line) + "\n");
        EXPECT_TRUE(c.holds(SettingsController::readState(Preferences::store()))) << c.line;
    }
}

// All the keys are damaged in the same file, so the test also covers a bad entry that disturbs the
// reading of the lines after it.
TEST_F(SettingsControllerTest, HandEditedFileWithGarbageEverywhereGivesTheDefaults)
{
    const QStringList valueKeys = {"qorin.checkForUpdatesAutomatically",
                                   "qorin.startRcloneAutomatically",
                                   "qorin.localRclonePort",
                                   "qorin.uiLanguage",
                                   "qorin.explorerViewLayout",
                                   "qorin.brightness",
                                   "qorin.confirmDragAndDrop",
                                   "qorin.showComparisonCompleted",
                                   "qorin.themeColor",
                                   "qorin.themeMode",
                                   "qorin.showDownloadJobs",
                                   "qorin.showUploadJobs",
                                   "qorin.showSyncJobs",
                                   "qorin.showJobStateLog",
                                   "qorin.rcloneLogLevel",
                                   "qorin.rcloneLogEnabled",
                                   "qorin.killRcloneWithApp"};
    const QStringList textKeys = {"qorin.rcloneLocation",        "qorin.rcloneConfigLocation",
                                  "qorin.defaultDownloadFolder", "qorin.defaultUploadFolder",
                                  "qorin.rcloneLogFolder",       "qorin.rcloneLogFileName",
                                  "qorin.rcloneGlobalFlags",     "qorin.rcloneConfigPasswordCommand"};
    // What a hand edit leaves behind: words, nothing, huge or fractional numbers, lists and
    // the store's own type markers around nonsense.
    const QStringList valueGarbage = {"abc",
                                      "",
                                      "-99999999999",
                                      "1.5",
                                      "a, b",
                                      "@Rect(1 2 3 4)",
                                      "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)",
                                      "@ByteArray(\\xff)",
                                      "\"\"\"",
                                      "@Variant("};
    // Words such as abc or 1.5 would be valid texts, so the text keys need garbage of their own:
    // values that the store turns into something other than a text.
    const QStringList textGarbage = {"a, b", "@Rect(1 2 3 4)", "@Size(1 2)"};
    for (const QString& garbage : valueGarbage) {
        QString lines;
        for (const QString& key : valueKeys)
            lines += key + "=" + garbage + "\n";
        // The remainder cycles through the text garbage: with eight keys and three entries, i = 3
        // takes entry 0 again and i = 7 takes entry 1.
        for (int i = 0; i < textKeys.size(); ++i)
            lines += textKeys[i] + "=" + textGarbage[i % textGarbage.size()] + "\n";
        writeStoreFile(lines);
        EXPECT_EQ(create().state(), SettingsState{}) << garbage.toStdString();
        // Without a new set, create() would return the controller of the previous round, and the
        // next garbage would not be tested at all.
        testservices::fresh(); // a new process
    }
}

// Moves the settings off their defaults first, so a key that restoreAll() forgot stays different
// and shows up in the comparison. The two it leaves alone are confirmDragAndDrop and
// showComparisonCompleted.
TEST_F(SettingsControllerTest, RestoreAllPutsEveryKeyBackButTwo)
{
    auto& controller = create();
    for (const KeyCase& c : nonDefaultUpdates())
        c.apply(controller);
    // The password is not part of nonDefaultUpdates(), so it is set separately; the assertion
    // makes sure there is a credential for restoreAll() to delete.
    controller.updateRcloneConfigPassword(kSecret);
    ASSERT_TRUE(m_secrets->values.contains(kRcloneConfigPasswordCredentialKey));

    controller.restoreAll();

    SettingsState expected;
    expected.confirmDragAndDrop = false;
    expected.showComparisonCompleted = false;
    EXPECT_EQ(controller.state(), expected);
    EXPECT_TRUE(m_secrets->values.isEmpty());
    // The store says the same as the record, as the next start reads it.
    const SettingsState reread = SettingsController::readState(Preferences::store());
    EXPECT_EQ(reread, expected);
    // Restoring writes the default under the key instead of removing the key: the blue 0xFF2196F3
    // appears as 4280391411 and english as 0. The two untouched keys keep the false they got from
    // the updates.
    const QString text = storeFileText();
    EXPECT_TRUE(text.contains("qorin.themeColor=4280391411\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("qorin.uiLanguage=0\n"));
    EXPECT_TRUE(text.contains("qorin.rcloneLogLevel=NOTICE\n"));
    EXPECT_TRUE(text.contains("qorin.confirmDragAndDrop=false\n"));
    EXPECT_TRUE(text.contains("qorin.showComparisonCompleted=false\n"));
}

TEST_F(SettingsControllerTest, PasswordLivesInTheCredentialStorageOnly)
{
    // Seeded before create(), because the controller picks up the credential during its load.
    m_secrets->values[kRcloneConfigPasswordCredentialKey] = QStringLiteral("stored");
    auto& controller = create();
    EXPECT_EQ(controller.rcloneConfigPassword(), QStringLiteral("stored"));

    QSignalSpy changed(&controller, &NotifierBase::changed);
    controller.updateRcloneConfigPassword(kSecret);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.rcloneConfigPassword(), kSecret);
    EXPECT_EQ(m_secrets->values.value(kRcloneConfigPasswordCredentialKey), kSecret);
    EXPECT_TRUE(Preferences::store().allKeys().isEmpty());
    EXPECT_FALSE(storeFileText().contains(kSecret));

    controller.updateRcloneConfigPassword(QString()); // empty: no credential at all
    EXPECT_FALSE(m_secrets->values.contains(kRcloneConfigPasswordCredentialKey));
    EXPECT_FALSE(logMentions(kSecret));
}

// The move writes the credential first and deletes the clear-text key afterwards. In the opposite
// order a refused write would lose the password for good.
TEST_F(SettingsControllerTest, ClearTextPasswordMovesAndIsRemovedOnlyAfterASuccessfulWrite)
{
    const QString legacyKey = QStringLiteral("qorin.rcloneConfigPassword");
    Preferences::store().setValue(legacyKey, kSecret);

    // The credential storage refuses: the value stays where it is and is still the password.
    m_secrets->failWrites = true;
    EXPECT_EQ(create().rcloneConfigPassword(), kSecret);
    EXPECT_TRUE(Preferences::store().contains(legacyKey));
    EXPECT_TRUE(m_secrets->values.isEmpty());
    EXPECT_TRUE(logMentions(QStringLiteral("Could not move the engine configuration password")));
    EXPECT_FALSE(logMentions(kSecret));
    testservices::fresh(); // a new process

    // The next start succeeds: moved, and gone from the store and its file.
    m_secrets->failWrites = false;
    CredentialStore::setBackend(m_secrets); // a new process: nothing held in memory
    EXPECT_EQ(create().rcloneConfigPassword(), kSecret);
    EXPECT_EQ(m_secrets->values.value(kRcloneConfigPasswordCredentialKey), kSecret);
    EXPECT_FALSE(Preferences::store().contains(legacyKey));
    EXPECT_FALSE(storeFileText().contains(kSecret));
    EXPECT_FALSE(logMentions(kSecret));
}

// A key that is present but empty counts as a choice of no password: it overrides the stored
// credential "old", which is deleted, and the key goes as well. What matters is whether the key
// exists, not whether its text is empty.
TEST_F(SettingsControllerTest, EmptyClearTextPasswordDeletesTheCredential)
{
    m_secrets->values[kRcloneConfigPasswordCredentialKey] = QStringLiteral("old");
    Preferences::store().setValue(QStringLiteral("qorin.rcloneConfigPassword"), QString());
    EXPECT_EQ(create().rcloneConfigPassword(), QString());
    EXPECT_TRUE(m_secrets->values.isEmpty());
    EXPECT_FALSE(Preferences::store().contains(QStringLiteral("qorin.rcloneConfigPassword")));
}

TEST_F(SettingsControllerTest, PasswordCommandLoadsWithoutTheController)
{
    // The role's process has no settings controller at all.
    testservices::fresh(ServiceSeams{});
    Preferences::store().setValue(QStringLiteral("qorin.rcloneConfigPassword"), kSecret);
    // The function gets the store as an argument and performs the same move as the controller's
    // load. This first call finds the clear-text key and moves it; by the second call the key is
    // gone, so the same result can only come from the credential storage.
    EXPECT_EQ(runTask(loadRcloneConfigPassword(&Preferences::store())), kSecret);
    EXPECT_THROW(settingsControllerProvider(), PreferencesUnavailableError);
    EXPECT_FALSE(Preferences::store().contains(QStringLiteral("qorin.rcloneConfigPassword")));
    EXPECT_EQ(runTask(loadRcloneConfigPassword(&Preferences::store())), kSecret);

    EXPECT_TRUE(runTask(deleteRcloneConfigPassword()));
    EXPECT_EQ(runTask(loadRcloneConfigPassword(&Preferences::store())), QString());
    EXPECT_FALSE(logMentions(kSecret));
}

TEST_F(SettingsControllerTest, PasswordTypedBeforeTheStoredOneArrivesWins)
{
    auto slow = std::make_shared<SlowSecrets>();
    slow->values[kRcloneConfigPasswordCredentialKey] = QStringLiteral("stored");
    CredentialStore::setBackend(slow);

    // Taken directly and not through create(), which would wait for the load to finish and close
    // the gap this test is about.
    auto& controller = settingsControllerProvider();
    ASSERT_FALSE(controller.isPasswordLoaded());
    controller.updateRcloneConfigPassword(QStringLiteral("typed"));
    runTask(controller.waitUntilPasswordLoaded());
    ASSERT_TRUE(waitUntil([&] { return slow->values.value(kRcloneConfigPasswordCredentialKey) == "typed"; }));
    // The slow read still comes back with "stored" after the update, so the load has to notice the
    // newer value and drop its own result.
    EXPECT_EQ(controller.rcloneConfigPassword(), QStringLiteral("typed"));
}

TEST_F(SettingsControllerTest, OneInstanceReachedThroughTheProvider)
{
    testservices::fresh(ServiceSeams{}); // no preference store provided yet
    EXPECT_EQ(sharedPreferencesProvider(), nullptr);
    try {
        settingsControllerProvider();
        FAIL() << "no error raised";
    } catch (const PreferencesUnavailableError& error) {
        EXPECT_STREQ(error.what(), "SharedPreferences is not yet available");
    }

    testservices::fresh(); // over the store
    EXPECT_EQ(sharedPreferencesProvider(), &Preferences::store());
    auto& fromProvider = settingsControllerProvider();
    // Addresses are compared, since a second controller over the same store could hold an equal
    // state and still miss the updates made through the first.
    EXPECT_EQ(&settingsControllerProvider(), &fromProvider);
    EXPECT_EQ(&fromProvider.preferences(), &Preferences::store());
    // Lets the pending load finish before the test ends, so that it is not still running when the
    // fixture takes the backend away.
    runTask(fromProvider.waitUntilPasswordLoaded());
}
