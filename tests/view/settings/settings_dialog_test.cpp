/*
 * Drives the settings dialog through its real widgets and checks where each change lands: in the
 * preferences, in the credential storage or in the arguments of a restart. The fixture replaces
 * what lies outside: pickers that answer from a field, secrets kept in memory, and a restart
 * callback that only records its arguments. A test opens the dialog over the shared host window,
 * finds controls by object name, works them and reads the store, `secrets` or `restarts`. Clicks
 * and list choices are checked at once, typed texts only after a wait. The last two tests grab
 * widgets and judge their pixels.
 */
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/file_operation.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "support/async.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "util/credential_store.h"
#include "util/preferences.h"
#include "util/signal_wait.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_filled_button.h"
#include "view/components/theme_apply.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"
#include "view/root_view.h"
#include "view/settings/settings_dialog.h"
#include "view/settings/settings_rows.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Pickers that answer with a set path, or wait until released.
class FakePickers : public QObject, public FilePickDialogs
{
    Q_OBJECT
public:
    // An empty answer becomes an empty list, not a list with one empty path: that is how a
    // cancelled pick looks here.
    QCoro::Task<QStringList> pickFiles(QString, QString start) override
    {
        // Counted before the wait, so a test sees that a picker was asked for while it is still
        // held open.
        ++calls;
        starts << start;
        co_await waitIfHeld();
        co_return answer.isEmpty() ? QStringList{} : QStringList{answer};
    }
    QCoro::Task<QString> pickFolder(QString start) override
    {
        ++calls;
        starts << start;
        co_await waitIfHeld();
        // Read after the wait, so the answer that counts is the one set when the picker is
        // released. Empty means cancelled.
        co_return answer;
    }
    // `hold` is looked at once, on entry. Clearing it later does not wake a picker that already
    // waits; only released() does.
    QCoro::Task<void> waitIfHeld()
    {
        if (hold)
            co_await signalEmitted(this, &FakePickers::released);
    }
    QString answer;
    bool hold = false;
    int calls = 0;
    QStringList starts;
signals:
    void released();
};

class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        // Set before the controller is asked for, so that the password load awaited below meets
        // the memory store and not the desktop's.
        CredentialStore::setBackend(secrets);
        settings = &settingsControllerProvider();
        runTask(settings->waitUntilPasswordLoaded());
        prefs.recordUsageEvents();
        // Some tests compare the whole list of events, so nothing recorded earlier may be left in
        // it.
        UsageDataCollector::instance().clear();
        host.resize(1200, 900);
        host.show();
        // Messages told over the main window take this widget as their parent; the restart test
        // checks that.
        setScaffoldContext(&host);
    }
    void TearDown() override
    {
        // The search goes through all levels, so dialogs opened over the settings dialog are
        // closed as well.
        for (QDialog* dialog : host.findChildren<QDialog*>())
            dialog->done(QDialog::Rejected);
        // Gives work that the closing set off a turn of the event loop while the context and the
        // fake storage are still in place.
        QTest::qWait(20);
        setScaffoldContext(nullptr);
        // The language holds for the whole process, and other tests compare English texts.
        LocaleNotifier::reset();
        CredentialStore::setBackend(nullptr);
    }

    // Without a callback of its own a test gets the recorder. Each restart adds one list in a
    // fixed order: log on or off, log file, level, flags, configuration, engine location.
    // `restartSucceeds` is read when the restart runs, so a test can change it between two
    // restarts. The host owns the dialog.
    SettingsDialog* open(RestartEngine restart = {})
    {
        if (!restart)
            restart = [this](bool logEnabled, QString logFile, QString level, QString flags, QString config,
                             QString location) -> QCoro::Task<bool> {
                restarts << QStringList{logEnabled ? "on" : "off", logFile, level, flags, config, location};
                co_return restartSucceeds;
            };
        auto* dialog = new SettingsDialog(*settings, pickers, restart, &host);
        dialog->open();
        return dialog;
    }
    // Gives null when no descendant has both the name and the type. Names such as "locationField"
    // occur once in each row, so the row is found first and the field within it.
    template <class T> static T* find(QWidget* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }
    // Reads the store itself, not the controller's state, so a value seen here was really written.
    static QVariant stored(const QString& key) { return Preferences::store().value(key); }
    // A closed dialog may still be a child of the host until it is deleted, so the name alone is
    // not enough.
    QDialog* visibleDialog(const QString& name)
    {
        QDialog* found = nullptr;
        for (QDialog* d : host.findChildren<QDialog*>(name))
            if (d->isVisible())
                found = d;
        return found;
    }
    // Sends real key events, which a line edit reports as edits by the user; setText() would not.
    // The selection makes the first key replace the old text, so an empty `text` would leave the
    // field as it was.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Declared first and so destroyed last: the host, with the dialogs it owns, goes before the
    // pickers, the secrets and the temporary store.
    TempPreferences prefs;
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::shared_ptr<FakePickers> pickers = std::make_shared<FakePickers>();
    SettingsController* settings = nullptr;
    QWidget host;
    QList<QStringList> restarts;
    bool restartSucceeds = true;
};

} // namespace

TEST_F(SettingsDialogTest, EveryControlEditsAndStoresItsSetting)
{
    SettingsDialog* dialog = open();
    struct Box
    {
        const char* name;
        const QString& key;
        bool startsChecked;
    };
    const Box boxes[] = {
        {"confirmDragAndDropBox", SettingsKey::confirmDragAndDrop, true},
        {"showDownloadJobsBox", SettingsKey::showDownloadJobs, true},
        {"showUploadJobsBox", SettingsKey::showUploadJobs, true},
        {"showSyncJobsBox", SettingsKey::showSyncJobs, true},
        {"showJobStateLogBox", SettingsKey::showJobStateLog, true},
        {"showComparisonCompletedBox", SettingsKey::showComparisonCompleted, true},
        {"killRcloneWithAppBox", SettingsKey::killRcloneWithApp, true},
        {"rcloneLogEnabledBox", SettingsKey::rcloneLogEnabled, false},
    };
    // The log box has a second use: its click turns logging on, and the log folder and file name
    // rows typed into further down are enabled only then.
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        auto* box = find<QCheckBox>(dialog, b.name);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->isChecked(), b.startsChecked);
        box->click();
        EXPECT_EQ(stored(b.key).toBool(), !b.startsChecked);
    }

    // Dark mode: unchecked while following the desktop; afterwards only light or dark.
    auto* dark = find<QCheckBox>(dialog, "darkModeBox");
    EXPECT_FALSE(dark->isChecked());
    dark->click();
    EXPECT_EQ(stored(SettingsKey::themeMode).toString(), QStringLiteral("dark"));
    dark->click();
    EXPECT_EQ(stored(SettingsKey::themeMode).toString(), QStringLiteral("light"));

    auto* color = find<QComboBox>(dialog, "themeColorList");
    EXPECT_EQ(color->currentText(), QStringLiteral("Blue"));
    const int orange = color->findText(QStringLiteral("Orange"));
    // Setting the index from code does not emit activated(), which stands for a choice by the
    // user, so the test emits it as well.
    color->setCurrentIndex(orange);
    emit color->activated(orange);
    // The number is 0xFFFF9800, opaque orange. It is beyond the range of int, hence toLongLong().
    EXPECT_EQ(stored(SettingsKey::themeColor).toLongLong(), 4294940672LL);

    auto* level = find<QComboBox>(dialog, "rcloneLogLevelList");
    EXPECT_EQ(level->currentText(), QStringLiteral("NOTICE"));
    emit level->activated(0);
    EXPECT_EQ(stored(SettingsKey::rcloneLogLevel).toString(), QStringLiteral("DEBUG"));

    // Typed texts are stored half a second after the last keystroke, as typed.
    struct Row
    {
        const char* row;
        const char* field;
        const QString& key;
        QString text;
    };
    // The backslashes of the first path must survive, unlike those of a picked path, which Browse
    // turns into forward slashes. The flags stay one string with their semicolon.
    const Row rows[] = {
        {"localRcloneLocationRow", "locationField", SettingsKey::localRcloneLocation,
         "C:\\rclone\\rclone.exe"},
        {"localRcloneConfigLocationRow", "locationField", SettingsKey::localRcloneConfigLocation,
         "/etc/rclone.conf"},
        {"defaultDownloadFolderRow", "locationField", SettingsKey::defaultDownloadFolder,
         "/home/ann/Downloads"},
        {"defaultUploadFolderRow", "locationField", SettingsKey::defaultUploadFolder, "/home/ann/Upload"},
        {"rcloneLogFolderRow", "locationField", SettingsKey::rcloneLogFolder, "/var/log/velloram"},
        {"rcloneLogFileNameRow", "locationField", SettingsKey::rcloneLogFileName, "engine.log"},
        {"globalFlagsRow", "textInputField", SettingsKey::rcloneGlobalFlags, "--fast-list;--transfers=8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        QWidget* row = find<QWidget>(dialog, r.row);
        ASSERT_TRUE(row);
        auto* edit = find<QLineEdit>(row, r.field);
        typeInto(edit, r.text);
        EXPECT_NE(stored(r.key).toString(), r.text); // not yet
        // The limit of 2 s leaves ample room above the half second of delay.
        EXPECT_TRUE(waitUntil([&] { return stored(r.key).toString() == r.text; }, 2000));
    }

    // The configuration password goes to the credential storage, never to the preferences.
    typeInto(find<QLineEdit>(find<QWidget>(dialog, "rcloneConfigPasswordRow"), "textInputField"),
             QStringLiteral("config-secret"));
    EXPECT_TRUE(waitUntil(
        [&] { return secrets->values.value(kRcloneConfigPasswordCredentialKey) == "config-secret"; }, 2000));
    // Goes through every key, so the password would be found under whatever name it had been
    // written.
    for (const QString& key : Preferences::store().allKeys())
        EXPECT_NE(stored(key).toString(), QStringLiteral("config-secret")) << key.toStdString();

    // The language list shows the English names and stores the index.
    auto* language = find<QComboBox>(dialog, "languageList");
    // The position in the list is the stored value: 6 is read back below as UILanguage::japanese,
    // so the order of the entries is part of what the preferences mean.
    EXPECT_EQ(language->itemText(6), QStringLiteral("Japanese"));
    emit language->activated(6);
    EXPECT_EQ(stored(SettingsKey::uiLanguage).toInt(), 6);

    prefs.reopen(); // what a new process reads
    // Built from the reopened store alone, so the controller's memory cannot stand in for a value
    // that was not written.
    const SettingsState reread = SettingsController::readState(Preferences::store());
    EXPECT_EQ(reread.rcloneGlobalFlags, QStringLiteral("--fast-list;--transfers=8"));
    EXPECT_EQ(reread.uiLanguage, UILanguage::japanese);
    EXPECT_EQ(reread.rcloneLogLevel, RcloneLogLevel::debug);
}

TEST_F(SettingsDialogTest, BrowseStoresAtOnceWithForwardSlashesAndOnePickerAtATime)
{
    // Set explicitly because the checks on the greyed rows below depend on it.
    settings->updateRcloneLogEnabled(false);
    SettingsDialog* dialog = open();
    auto* engineRow = find<LocationRow>(dialog, "localRcloneLocationRow");
    auto* uploadRow = find<LocationRow>(dialog, "defaultUploadFolderRow");
    auto* logRow = find<LocationRow>(dialog, "rcloneLogFolderRow");

    // With logging off the log rows are greyed out and their Browse does nothing.
    EXPECT_FALSE(logRow->isRowEnabled());
    EXPECT_FALSE(logRow->field()->isEnabled());
    EXPECT_FALSE(find<QComboBox>(dialog, "rcloneLogLevelList")->isEnabled());
    // Called directly, since a click on a disabled button would do nothing anyway: the row itself
    // has to refuse.
    logRow->browse();
    EXPECT_EQ(pickers->calls, 0);
    find<QCheckBox>(dialog, "rcloneLogEnabledBox")->click();
    EXPECT_TRUE(logRow->isRowEnabled());
    // This row holds a bare file name, so it has no Browse button to show.
    EXPECT_FALSE(find<LocationRow>(dialog, "rcloneLogFileNameRow")->browseButton()->isVisibleTo(dialog));

    pickers->answer = QStringLiteral("C:\\Tools\\rclone.exe");
    // With the picker held, click() returns while the pick is still open, and the state in between
    // can be checked.
    pickers->hold = true;
    engineRow->browseButton()->click();
    EXPECT_TRUE(LocationRow::isPickerOpen());
    // The open picker is known to all rows together, so a click in another row is refused and the
    // count stays at 1.
    uploadRow->browseButton()->click(); // a second picker does not open
    EXPECT_EQ(pickers->calls, 1);
    // Cleared before the release, so that the next pick answers at once instead of waiting for a
    // signal nobody sends.
    pickers->hold = false;
    emit pickers->released();
    EXPECT_TRUE(waitUntil([] { return !LocationRow::isPickerOpen(); }, 2000));
    EXPECT_EQ(stored(SettingsKey::localRcloneLocation).toString(), QStringLiteral("C:/Tools/rclone.exe"));
    EXPECT_EQ(engineRow->field()->text(), QStringLiteral("C:/Tools/rclone.exe"));
    // Putting the picked path into the field must not count as typing, or a delayed store would
    // follow the immediate one.
    EXPECT_FALSE(engineRow->hasPendingChange());

    // A cancelled picker changes nothing.
    pickers->answer.clear();
    uploadRow->browse();
    // The second call shows that the picker did open, so it is the empty answer that left the
    // setting alone.
    EXPECT_EQ(pickers->calls, 2);
    // The key is not written at all, not even with an empty value.
    EXPECT_FALSE(Preferences::store().contains(SettingsKey::defaultUploadFolder));
}

TEST_F(SettingsDialogTest, LanguageSwitchRelabelsTheDialogAtOnce)
{
    // Without this link the choice would be stored but not applied to the running application. The
    // host is the context object, so the connection ends with it even if the controller lives on.
    QObject::connect(settings, &NotifierBase::changed, &host, [] { applySettingsToApplication(); });
    SettingsDialog* dialog = open();
    // Collects the titles anew on each call; value() then gives an empty string for an index that
    // is not there, and the comparison fails without a crash.
    auto titles = [&] {
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            texts << label->text();
        return texts;
    };
    EXPECT_EQ(titles().value(0), QStringLiteral("General"));
    emit find<QComboBox>(dialog, "languageList")->activated(3); // German
    EXPECT_EQ(titles().value(0), QStringLiteral("Allgemein"));
    EXPECT_EQ(find<QLabel>(dialog, "dialogTitle")->text(), AppLocalizations::current().settings());
    EXPECT_EQ(find<CustomFilledButton>(dialog, "restartRcloneButton")->text(),
              AppLocalizations::current().restartRclone());
    EXPECT_EQ(titles().value(5), QStringLiteral("Etc")); // the same in every language
    // The list keeps its English names after the switch, so the entry reads "German" in the German
    // dialog too.
    EXPECT_EQ(find<QComboBox>(dialog, "languageList")->currentText(), QStringLiteral("German"));
}

TEST_F(SettingsDialogTest, RestoreAsksFirstThenRestoresAndRemovesThePassword)
{
    // Everything set here differs from its default, so a restored value can be told from one left
    // alone. The drag and drop confirmation is the one that must survive.
    settings->updateRcloneGlobalFlags(QStringLiteral("--fast-list"));
    settings->updateRcloneConfigPassword(QStringLiteral("config-secret"));
    settings->updateConfirmDragAndDrop(false);
    settings->updateThemeMode(ThemeMode::dark);
    // The password must be settled first: the declined round below expects to find it in the
    // storage.
    runTask(settings->waitUntilPasswordLoaded());
    SettingsDialog* dialog = open();
    auto* flags = find<QLineEdit>(find<QWidget>(dialog, "globalFlagsRow"), "textInputField");
    EXPECT_EQ(flags->text(), QStringLiteral("--fast-list"));

    // Declined first, then accepted: the first round must change nothing, which leaves the second
    // something to restore.
    for (const bool proceed : {false, true}) {
        // The task runs up to its question and stops there. It is kept and awaited only after the
        // answer, since waiting for it here would block before anyone could press a button.
        QCoro::Task<void> restore = dialog->restoreSettings();
        QDialog* confirm = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // Found by its message, and only while visible, so that the closed question of the
                // first round is not taken for the second.
                for (QDialog* d : host.findChildren<QDialog*>())
                    for (QLabel* label : d->findChildren<QLabel*>())
                        if (d->isVisible() &&
                            label->text() == AppLocalizations::current().confirmRestoreSettings())
                            confirm = d;
                return confirm != nullptr;
            },
            3000));
        confirm->done(proceed ? QDialog::Accepted : QDialog::Rejected);
        runTask(std::move(restore));
        EXPECT_EQ(settings->state().rcloneGlobalFlags,
                  proceed ? kDefaultRcloneGlobalFlags : QStringLiteral("--fast-list"));
        EXPECT_EQ(secrets->values.contains(kRcloneConfigPasswordCredentialKey), !proceed);
    }
    // Shown at once; the drop confirmation keeps its value.
    EXPECT_EQ(flags->text(), kDefaultRcloneGlobalFlags);
    EXPECT_FALSE(find<QCheckBox>(dialog, "darkModeBox")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(dialog, "confirmDragAndDropBox")->isChecked());
    EXPECT_FALSE(settings->state().confirmDragAndDrop);
    // "system" follows the desktop, which the dark mode box shows as unchecked.
    EXPECT_EQ(stored(SettingsKey::themeMode).toString(), QStringLiteral("system"));
}

TEST_F(SettingsDialogTest, RestartUsesTheSettingsOfTheMomentItWasConfirmed)
{
    settings->updateRcloneLogEnabled(true);
    settings->updateRcloneLogFolder(QString());
    settings->updateRcloneLogFileName(QStringLiteral("engine.log"));
    settings->updateRcloneGlobalFlags(QStringLiteral("--fast-list"));
    settings->updateLocalRcloneLocation(QStringLiteral("/opt/rclone"));
    SettingsDialog* dialog = open();
    find<CustomFilledButton>(find<QWidget>(dialog, "locationsSection"), "restartRcloneButton")->click();
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("click_restart_rclone"));
    QDialog* confirm = visibleDialog(QStringLiteral("confirmRestartDialog"));
    ASSERT_TRUE(confirm);

    // Flags typed after the confirmation opened are not in this restart.
    typeInto(find<QLineEdit>(find<QWidget>(dialog, "globalFlagsRow"), "textInputField"),
             QStringLiteral("--late"));
    // Pressed while "--late" still waits out its half second: the settings hold "--fast-list" at
    // this point, and that is what the restart gets.
    find<QPushButton>(confirm, "proceedButton")->click();
    ASSERT_TRUE(waitUntil([&] { return visibleDialog(QStringLiteral("rcloneRestartedDialog")) != nullptr; }));
    ASSERT_EQ(restarts.size(), 1);
    // An empty log folder gives the file name alone.
    EXPECT_EQ(restarts[0], (QStringList{"on", "engine.log", "NOTICE", "--fast-list", "", "/opt/rclone"}));
    EXPECT_EQ(UsageDataCollector::instance().events().last().name,
              QStringLiteral("click_confirm_restart_rclone"));
    EXPECT_TRUE(dialog->isVisible());

    // A failed restart is told over the main window; the settings stay open beneath.
    ASSERT_TRUE(
        waitUntil([&] { return settings->state().rcloneGlobalFlags == QLatin1String("--late"); }, 2000));
    // Changed only after the typed flags have reached the settings, so the second restart is
    // certain to carry them.
    restartSucceeds = false;
    find<CustomFilledButton>(dialog->embeddedSection(), "restartRcloneButton")->click();
    find<QPushButton>(visibleDialog(QStringLiteral("confirmRestartDialog")), "proceedButton")->click();
    QDialog* failed = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (failed = visibleDialog(QStringLiteral("restartFailedDialog"))) != nullptr; }));
    // The parent is the scaffold context set in SetUp, not the settings dialog.
    EXPECT_EQ(failed->parentWidget(), &host);
    // The message has several labels; one of them must read exactly this.
    bool told = false;
    for (QLabel* label : failed->findChildren<QLabel*>())
        told |= label->text() == QStringLiteral("Failed to restart rclone");
    EXPECT_TRUE(told);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(restarts.size(), 2);
    // Index 3 is the place of the flags in the list that open() records.
    EXPECT_EQ(restarts[1][3], QStringLiteral("--late"));

    // Cancel restarts nothing.
    find<CustomFilledButton>(dialog->embeddedSection(), "restartRcloneButton")->click();
    find<QPushButton>(visibleDialog(QStringLiteral("confirmRestartDialog")), "cancelButton")->click();
    // A restart would begin from the event loop, so the loop gets a turn before the count is
    // trusted to be final.
    QTest::qWait(20);
    EXPECT_EQ(restarts.size(), 2);
}

TEST_F(SettingsDialogTest, NetworkAndEtcButtonsAndScreenshots)
{
    SettingsDialog* dialog = open();
    find<CustomFilledButton>(dialog, "proxySettingsButton")->click();
    EXPECT_TRUE(visibleDialog(QStringLiteral("featureComingDialog")));
    find<CustomFilledButton>(dialog, "connectionManagerButton")->click();
    // Searched below the settings dialog and not the host: this one opens over the settings, as
    // does the log.
    EXPECT_TRUE(dialog->findChild<QDialog*>(QStringLiteral("connectionManagerDialog")));
    find<CustomFilledButton>(dialog, "applicationLogButton")->click();
    EXPECT_TRUE(dialog->findChild<QDialog*>(QStringLiteral("applicationLogDialog")));
    QStringList names;
    for (const auto& e : UsageDataCollector::instance().events())
        names << e.name;
    // The whole list is compared, so an extra, missing or reordered event fails. The log button
    // adds its click and no "show" event.
    EXPECT_EQ(names, (QStringList{"click_proxy_settings", "show_proxy_settings_dlg",
                                  "click_rclone_connection_manager", "show_connection_manager_dlg",
                                  "click_application_log"}));
    // The settings dialog is not among its own children, so it stays open for the pictures.
    for (QDialog* d : dialog->findChildren<QDialog*>())
        d->done(QDialog::Rejected);
    // A remote listing that is still loading is waited out before the pictures are taken.
    waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });

    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    // The pictures are saved for a person to look at; nothing compares them. Two per theme cover
    // the upper and lower end of the scrolled content.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyAppTheme(createTheme(0xFF2196F3, brightness, QLocale(QLocale::English)));
        QTest::qWait(50);
        const QString tag = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        dialog->child()->grab().save(QDir(folder).filePath(QStringLiteral("settings_%1_top.png").arg(tag)));
        dialog->scrollArea()->verticalScrollBar()->setValue(
            dialog->scrollArea()->verticalScrollBar()->maximum());
        QTest::qWait(20);
        dialog->child()->grab().save(
            QDir(folder).filePath(QStringLiteral("settings_%1_bottom.png").arg(tag)));
        // Back to the top, where the first picture of the next theme starts.
        dialog->scrollArea()->verticalScrollBar()->setValue(0);
    }
    applyAppTheme(createTheme(0xFF2196F3, Brightness::light, QLocale(QLocale::English)));
}

TEST_F(SettingsDialogTest, RowsThatAreOffLookOffAndButtonsFitTheirTextInEveryLanguage)
{
    // The program's own style, as it runs.
    applyAppTheme(createTheme(0xFF2196F3, Brightness::light, QLocale(QLocale::English)));
    QObject::connect(settings, &NotifierBase::changed, &host, [] { applySettingsToApplication(); });
    SettingsDialog* dialog = open();
    ASSERT_FALSE(settings->state().rcloneLogEnabled);
    auto* row = find<QWidget>(dialog, "rcloneLogFolderRow");
    ASSERT_TRUE(row);
    QLabel* label = row->findChild<QLabel*>();
    auto* field = row->findChild<QLineEdit*>(QStringLiteral("locationField"));
    auto* level = find<QComboBox>(dialog, "rcloneLogLevelList");
    ASSERT_TRUE(label && field && level);
    // An empty field would have no dark pixels and would pass as faded without any text to judge.
    ASSERT_FALSE(field->text().isEmpty());
    // The darkest pixel of a control's text (inside its frame, left of a drop-down's arrow) is
    // the faded text colour, not the full one.
    const auto darkest = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        // Cutting 3 pixels off each side removes the frame, which could be darker than the text.
        QRect text = QRect(QPoint(0, 0), image.size()).adjusted(3, 3, -3, -3);
        if (qobject_cast<QComboBox*>(widget))
            text.setWidth(text.width() / 2);
        int least = 255;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                least = qMin(least, qGray(image.pixel(x, y)));
        return least;
    };
    // The line lies 60 grey levels above the full text colour: with a text grey of 30, the darkest
    // pixel must be above 90 when off and below 90 when on. This works only with dark text on a
    // light ground, hence the light theme.
    const int faded = qGray(currentAppTheme().textColor.rgb()) + 60;
    for (QWidget* off : std::initializer_list<QWidget*>{label, field, level}) {
        ASSERT_FALSE(off->isEnabled()) << off->metaObject()->className();
        EXPECT_GT(darkest(off), faded) << off->metaObject()->className();
    }
    // The same three widgets are measured again, so only their state can account for the
    // difference.
    find<QCheckBox>(dialog, "rcloneLogEnabledBox")->click();
    for (QWidget* on : std::initializer_list<QWidget*>{label, field, level}) {
        ASSERT_TRUE(on->isEnabled()) << on->metaObject()->className();
        EXPECT_LT(darkest(on), faded) << on->metaObject()->className();
    }

    auto* languages = find<QComboBox>(dialog, "languageList");
    // Makes sure that the loop below really passes through the whole set of languages.
    ASSERT_EQ(languages->count(), 8);
    for (int language = 0; language < languages->count(); ++language) {
        emit languages->activated(language);
        // The new texts change the size hints; the layout needs this pass before the widths mean
        // anything.
        QApplication::processEvents();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // isVisibleTo() also counts buttons that are scrolled out of sight. Buttons without
            // text have nothing to fit.
            if (!button->isVisibleTo(dialog) || button->text().isEmpty())
                continue;
            EXPECT_GE(button->width(), button->sizeHint().width())
                << languages->itemText(language).toStdString() << ": " << button->text().toStdString();
        }
        // A "&" of a text ("Drag & Drop") is shown, not taken for a shortcut's mark.
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            QString shown = button->text();
            // Qt shows "&&" as one "&" and takes a single one as the mark of a shortcut. With the
            // pairs removed, "Drag && Drop" has none left, while "Drag & Drop" keeps its own and
            // fails.
            shown.replace(QStringLiteral("&&"), QString());
            EXPECT_FALSE(shown.contains('&'))
                << languages->itemText(language).toStdString() << ": " << button->text().toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, ThemeColourNamesAreWrittenInTheirOwnColour)
{
    applyAppTheme(createTheme(0xFF2196F3, Brightness::light, QLocale(QLocale::English)));
    SettingsDialog* dialog = open();
    auto* colours = find<QComboBox>(dialog, "themeColorList");
    ASSERT_TRUE(colours);
    // Pixels near `colour` right of the 24 px square: the name's letters.
    const auto inkOf = [](const QImage& image, QRect area, const QColor& colour) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The differences of the three channels are added, so smoothed edges count in
                // part. For the red 244, 67, 54 a pixel of 250, 90, 80 is 55 away and counts; 250,
                // 90, 90 is 65 away and does not.
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    60)
                    ++count;
            }
        return count;
    };
    colours->setCurrentIndex(4); // Red, as shown in the closed box
    QApplication::processEvents();
    const QColor red = QColor::fromRgba(0xFFF44336);
    const QImage closed = colours->grab().toImage();
    // Starts at x 36, past the square, which has the same colour and would be counted as ink. Two
    // pixels at the top and bottom are left to the frame.
    EXPECT_GT(inkOf(closed, QRect(36, 2, closed.width() / 2, closed.height() - 4), red), 10);
    colours->showPopup();
    QAbstractItemView* list = colours->view();
    // The popup is a window of its own and has to be on screen before its rows can be grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QImage shown = list->viewport()->grab().toImage();
    for (int row = 0; row < colours->count(); ++row) {
        if (row == colours->currentIndex())
            continue; // the highlighted entry
        // The expected colour comes from the entry itself, so the check follows the list when its
        // colours change.
        const QColor colour = colours->itemData(row, Qt::ForegroundRole).value<QColor>();
        // visualRect() is in the coordinates of the viewport, which is why the viewport was
        // grabbed and not the whole list.
        QRect area = list->visualRect(colours->model()->index(row, 0));
        // Skips the square at the left of the row, as in the closed box.
        area.setLeft(area.left() + 34);
        EXPECT_GT(inkOf(shown, area, colour), 10) << colours->itemText(row).toStdString();
    }
    colours->hidePopup();
}

#include "settings_dialog_test.moc"
