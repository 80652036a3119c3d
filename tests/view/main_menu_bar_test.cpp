/*
 * Drives the main ribbon by tab and command and checks what follows: panel state, recorded usage
 * events, opened dialogs and requested addresses. The fixture builds a ribbon on a host widget; a
 * test selects a tab, finds a button by object name, clicks it, and then looks for the dialog
 * among the children of that host. Preferences, usage events, panel information, interface
 * language and URL handlers are shared by the whole process, so what one test leaves there can
 * reach the next. Results that arrive through the event loop, such as update checks, are polled
 * for with a wait.
 */
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/fake_http_server.h"
#include "support/memory_secrets.h"
#include "support/temp_preferences.h"
#include "support/view/text_fit.h"
#include "util/credential_store.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/update_feed.h"
#include "util/usage_data_collector.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/main_menu_bar.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Receives the addresses the ribbon asks the platform to open, in place of the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening; the command test relies on the mail address coming before the
    // web page.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it must stay a
    // slot called "open" that takes one QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

// Holds what a ribbon needs around it and counts its callbacks. Members are destroyed in reverse
// order, so host, with the ribbon and dialogs below it, goes while prefs still exists.
class MainMenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        CredentialStore::setBackend(std::make_shared<MemorySecrets>());
        settingsControllerProvider();
        prefs.recordUsageEvents();
        // The collector is one instance for the whole process: events from an earlier test would
        // otherwise turn up in lastEvent() or in a search of the list.
        UsageDataCollector::instance().clear();
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls, "open");
        host.resize(1100, 700);
        // Dialogs are opened from this context. openDialog() and TearDown() search only below
        // host, so a dialog with another parent would go unnoticed.
        setScaffoldContext(&host);
    }
    void TearDown() override
    {
        // The registration is process-wide, while the catcher it points to lives only as long as
        // this fixture.
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // A failed ASSERT leaves the test body before its own done() call, and some tests end with
        // a dialog still open, so whatever remains is closed here.
        for (QDialog* dialog : host.findChildren<QDialog*>())
            dialog->done(QDialog::Rejected);
        // host goes away with the fixture, so the context must not keep pointing at it.
        setScaffoldContext(nullptr);
        // Let dialogs that reload connections finish before the next test.
        QTest::qWait(50);
        CredentialStore::setBackend(nullptr);
    }

    // The ribbon belongs to host and is deleted with it, unless a test deletes it earlier. Its
    // callbacks capture the fixture and only count, so a test can see that a command asked for a
    // change without the change taking place.
    MainMenuBar* makeRibbon()
    {
        auto* ribbon = new MainMenuBar(
            viewCount, [this] { ++viewCountToggles; }, [this] { ++layoutSwitches; }, &host);
        ribbon->resize(1100, ribbon->sizeHint().height());
        // A child of a hidden window does not count as visible, so host has to be shown as well as
        // the ribbon.
        host.show();
        ribbon->show();
        return ribbon;
    }

    // Searches only the commands the ribbon offers at the moment, so the right tab must be
    // selected first; otherwise the result is null. jobManagerCommand, for example, exists under
    // both Home and Remote, and the chosen tab decides which one is found.
    static CustomMainMenuButton* command(MainMenuBar* ribbon, const QString& name)
    {
        for (CustomMainMenuButton* button : ribbon->commandButtons())
            if (button->objectName() == name)
                return button;
        return nullptr;
    }

    // Keeps the order of the buttons, so comparing with a list checks their sequence as well as
    // their presence.
    static QStringList commandNames(MainMenuBar* ribbon)
    {
        QStringList names;
        for (CustomMainMenuButton* button : ribbon->commandButtons())
            names << button->objectName();
        return names;
    }

    // Needs at least one recorded event, because last() may not be called on an empty list.
    static QString lastEvent() { return UsageDataCollector::instance().events().last().name; }

    // A dialog that was closed can still be a child of host, so only a visible one counts as open.
    // Null means that none with this name is showing.
    QDialog* openDialog(const QString& name)
    {
        for (QDialog* dialog : host.findChildren<QDialog*>(name))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    TempPreferences prefs;
    QWidget host;
    UrlCatcher urls;
    int viewCount = 2;
    int viewCountToggles = 0;
    int layoutSwitches = 0;
};

} // namespace

TEST_F(MainMenuBarTest, UnpinnedPanelOpensAndClosesByItsTabs)
{
    // Must be stored before the ribbon is built, since the ribbon takes its pin state from the
    // store when it is created.
    Preferences::store().setValue(MainMenuBar::kMenuVisibleKey, false);
    MainMenuBar* ribbon = makeRibbon();
    EXPECT_FALSE(ribbon->isPinned());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::none);
    EXPECT_FALSE(ribbon->isPanelShown());

    ribbon->selectMenu(MainMenuBar::remote);
    EXPECT_TRUE(ribbon->isPanelShown());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::remote);
    EXPECT_TRUE(ribbon->tabItems()[1]->isSelected());
    ribbon->selectMenu(MainMenuBar::remote); // the same tab again closes it
    EXPECT_FALSE(ribbon->isPanelShown());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::none);

    ribbon->selectMenu(MainMenuBar::remote);
    ribbon->selectMenu(MainMenuBar::help); // another tab replaces it
    EXPECT_TRUE(ribbon->isPanelShown());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::help);

    // A click on the empty area closes an unpinned panel.
    ribbon->afterClick();
    EXPECT_FALSE(ribbon->isPanelShown());

    // Home, then Sync: the sync dialog opens and the panel closes.
    ribbon->selectMenu(MainMenuBar::home);
    command(ribbon, QStringLiteral("syncCommand"))->click();
    EXPECT_EQ(lastEvent(), QStringLiteral("show_sync_job_dlg"));
    // This dialog is left open on purpose of the check alone; TearDown() closes it.
    EXPECT_TRUE(openDialog(QStringLiteral("syncJobDialog")));
    EXPECT_FALSE(ribbon->isPanelShown());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::none);
}

TEST_F(MainMenuBarTest, PinStateSurvivesARestart)
{
    MainMenuBar* ribbon = makeRibbon();
    EXPECT_TRUE(ribbon->isPinned()); // absent: pinned, on Home
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::home);
    ribbon->toggleMenuVisibility();
    EXPECT_FALSE(ribbon->isPinned());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::none);
    // Deleted before the second ribbon is built, so the new one can take its state from nothing
    // but the store.
    delete ribbon;

    prefs.reopen(); // a new process
    ribbon = makeRibbon();
    EXPECT_FALSE(ribbon->isPinned());
    EXPECT_EQ(ribbon->selectedTab(), MainMenuBar::none);
    EXPECT_FALSE(ribbon->isPanelShown());

    // Pinning with no tab chosen leaves the panel empty until a tab is clicked.
    ribbon->toggleMenuVisibility();
    // The panel shows when the ribbon is pinned or a tab is chosen. Here it is pinned with no tab,
    // so it is shown but holds no commands; before the toggle neither was true and it was hidden.
    EXPECT_TRUE(ribbon->isPanelShown());
    EXPECT_TRUE(ribbon->commandButtons().isEmpty());
    // The ribbon is still alive here, so this proves that the pin is written at the toggle and not
    // only when the ribbon is destroyed.
    EXPECT_TRUE(Preferences::store().value(MainMenuBar::kMenuVisibleKey).toBool());
    ribbon->selectMenu(MainMenuBar::settings);
    EXPECT_EQ(ribbon->commandButtons().size(), 4);
}

TEST_F(MainMenuBarTest, EveryCommandRecordsItsEventAndOpensItsDialog)
{
    // No pin state is stored, so the ribbon starts pinned and its panel stays open from row to
    // row.
    MainMenuBar* ribbon = makeRibbon();
    struct Case
    {
        MainMenuBar::Tab tab;
        const char* command;
        const char* event; // null: the main page records it
        const char* dialog;
    };
    // The order of the rows matters: feedback comes before the homepage, and the address checks
    // after the loop rely on that. The layout, view count and new window commands open no dialog
    // and are checked separately.
    const Case cases[] = {
        {MainMenuBar::home, "syncCommand", "show_sync_job_dlg", "syncJobDialog"},
        {MainMenuBar::home, "compareCommand", "show_sync_folder_compare_dlg", "syncFolderCompareDialog"},
        {MainMenuBar::home, "jobManagerCommand", "show_job_manager", "jobManagerDialog"},
        {MainMenuBar::remote, "newRemoteCommand", "show_remote_dialog", "remoteConfigDialog"},
        {MainMenuBar::remote, "remoteManagerCommand", "show_remote_manager", "remoteManagerDialog"},
        {MainMenuBar::remote, "mountManagerCommand", "show_mount_manager", "mountManagerDialog"},
        {MainMenuBar::remote, "jobManagerCommand", "show_job_manager", "jobManagerDialog"},
        {MainMenuBar::settings, "connectManagerCommand", "show_connection_manager",
         "connectionManagerDialog"},
        {MainMenuBar::settings, "generalSettingsCommand", "show_settings_dialog", "settingsDialog"},
        {MainMenuBar::help, "checkForUpdatesCommand", "click_check_for_updates", nullptr},
        {MainMenuBar::help, "feedbackCommand", "click_feedback", nullptr},
        {MainMenuBar::help, "homepageCommand", "click_homepage", nullptr},
        {MainMenuBar::help, "aboutCommand", "click_about", "aboutDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Neighbouring rows often select the tab that is already chosen. On a pinned ribbon that
        // keeps the panel open, whereas an unpinned one would close it.
        ribbon->selectMenu(c.tab);
        CustomMainMenuButton* button = command(ribbon, QString::fromLatin1(c.command));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_TRUE(ribbon->isPanelShown()); // pinned: the panel stays
        bool recorded = false;
        // The whole list is searched, so the event counts wherever it stands among others recorded
        // by the same click.
        for (const auto& event : UsageDataCollector::instance().events())
            recorded |= event.name == QLatin1String(c.event);
        EXPECT_TRUE(recorded);
        // Three rows have no dialog to check: feedback and homepage open an address instead, and
        // the update check has tests of its own.
        if (c.dialog) {
            QDialog* dialog = openDialog(QString::fromLatin1(c.dialog));
            EXPECT_TRUE(dialog);
            if (dialog)
                dialog->done(QDialog::Rejected);
        }
        // show_job_manager is expected by two rows, so without this the event from Home would also
        // satisfy the row under Remote. It also leaves the list empty after the loop, which makes
        // first() below the event of the New Remote click.
        UsageDataCollector::instance().clear();
    }
    // New Remote says it is not an edit.
    ribbon->selectMenu(MainMenuBar::remote);
    command(ribbon, QStringLiteral("newRemoteCommand"))->click();
    EXPECT_EQ(UsageDataCollector::instance().events().first().parameters.value(QStringLiteral("is_edit")),
              false);
    // Exactly two of the thirteen rows may open an address. value() returns an empty QUrl for a
    // missing index, so a short list fails the scheme checks instead of stopping the run.
    EXPECT_EQ(urls.urls.size(), 2);
    EXPECT_EQ(urls.urls.value(0).scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(urls.urls.value(1).scheme(), QStringLiteral("https"));
    // New Window starts an additional window (here a stand-in for it).
    ribbon->selectMenu(MainMenuBar::home);
    EXPECT_EQ(commandNames(ribbon),
              (QStringList{"syncCommand", "compareCommand", "jobManagerCommand", "newWindowCommand"}));
    int windows = 0;
    ribbon->setNewWindowAction([&windows] { ++windows; });
    command(ribbon, QStringLiteral("newWindowCommand"))->click();
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(lastEvent(), QStringLiteral("click_new_window"));
}

TEST_F(MainMenuBarTest, LayoutAndViewCountCommandsFollowTheirState)
{
    MainMenuBar* ribbon = makeRibbon();
    ribbon->selectMenu(MainMenuBar::settings);
    EXPECT_EQ(commandNames(ribbon), (QStringList{"connectManagerCommand", "generalSettingsCommand",
                                                 "layoutCommand", "viewCountCommand"}));
    command(ribbon, QStringLiteral("viewCountCommand"))->click();
    command(ribbon, QStringLiteral("layoutCommand"))->click();
    EXPECT_EQ(viewCountToggles, 1);
    EXPECT_EQ(layoutSwitches, 1);

    // The layout command has just been clicked, yet the button is not rotated: the click only runs
    // the callback, and the rotation follows the stored setting.
    EXPECT_FALSE(command(ribbon, QStringLiteral("layoutCommand"))->rotated());
    settingsControllerProvider().updateExplorerViewLayout(ExplorerViewLayout::vertical);
    // The button is looked up again rather than kept in a variable, so the check also holds if the
    // ribbon rebuilds its buttons after the change.
    EXPECT_TRUE(command(ribbon, QStringLiteral("layoutCommand"))->rotated());

    // QIcon has no equality operator, so both icons are rendered at the same size and compared as
    // images. This one has to be taken before the count changes.
    const QImage two = command(ribbon, QStringLiteral("viewCountCommand"))->icon().pixmap(20).toImage();
    ribbon->setViewCount(1);
    const QImage one = command(ribbon, QStringLiteral("viewCountCommand"))->icon().pixmap(20).toImage();
    EXPECT_NE(one, two);

    // The picture is for people to look at; no expectation depends on it.
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    QTest::qWait(20);
    ribbon->grab().save(QDir(folder).filePath(QStringLiteral("ribbon_settings_light.png")));
}

TEST_F(MainMenuBarTest, WithTheSecondPanelEmptySyncAndCompareOfferNoDestination)
{
    SyncItemsInfo& panels = SyncItemsInfo::instance();
    // The panel information is shared by the whole process, so the list and the count are copied
    // here and put back at the end.
    const QList<SyncInfo> kept = panels.syncInfos;
    const int keptCount = panels.viewCount;
    panels.viewCount = 2;
    // Panel 0 supplies the source and panel 1 the destination. "/" is itself a valid remote, so a
    // panel without a tab must arrive as an empty remote and not as "/", which would aim the job
    // at the root.
    panels.setSyncInfo(0, QStringLiteral("/"), QDir::homePath());
    panels.setSyncInfo(1, QString(), QString()); // a panel without a tab
    MainMenuBar* ribbon = makeRibbon();
    ribbon->selectMenu(MainMenuBar::home);

    command(ribbon, QStringLiteral("syncCommand"))->click();
    QDialog* dialog = openDialog(QStringLiteral("syncJobDialog"));
    ASSERT_TRUE(dialog);
    auto* form = dialog->findChild<SyncJobState*>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->values().srcRemote, QStringLiteral("/"));
    EXPECT_TRUE(form->values().dstRemote.isEmpty());
    form->goToStep(form->stepCount());
    for (const char* name : {"run", "dryRun", "saveToJobs"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(form->button(QString::fromLatin1(name)));
        EXPECT_FALSE(form->button(QString::fromLatin1(name))->isEnabled());
    }
    form->grab().save(QDir::temp().filePath(QStringLiteral("velloram-sync-without-destination.png")));
    QTest::mouseClick(form->button(QStringLiteral("run")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible()); // nothing started, nothing closed
    // Once a destination is chosen, the three are offered.
    SyncJobValues chosen = form->values();
    // Starts from the form's present values, so the source stays as it was and only the
    // destination is added. The buttons must follow setValues() by themselves, as the form is not
    // moved to another step.
    chosen.dstRemote = QStringLiteral("/");
    chosen.dstPath = QDir::tempPath();
    form->setValues(chosen);
    for (const char* name : {"run", "dryRun", "saveToJobs"})
        EXPECT_TRUE(form->button(QString::fromLatin1(name))->isEnabled()) << name;
    dialog->done(QDialog::Rejected);

    // Compare asks for the missing side instead of listing the root.
    command(ribbon, QStringLiteral("compareCommand"))->click();
    // The cast gives null both when no such dialog is open and when it is of another type, so the
    // one assertion below covers both.
    auto* compare =
        qobject_cast<SyncFolderCompareDlg*>(openDialog(QStringLiteral("syncFolderCompareDialog")));
    ASSERT_TRUE(compare);
    EXPECT_TRUE(compare->session().rightRemote.isEmpty());
    const QString ask = AppLocalizations::current().compareSelectRemoteAndPath();
    // Looks for the exact prompt in a visible label anywhere below host. It is polled, because the
    // text need not be there as soon as the click returns.
    const auto asked = [&] {
        for (QLabel* label : host.findChildren<QLabel*>())
            if (label->text() == ask && label->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(asked));
    // Seeing the prompt is not enough: no comparison may be running behind it.
    EXPECT_FALSE(compare->session().isComparing());
    panels.syncInfos = kept;
    panels.viewCount = keptCount;
}

TEST_F(MainMenuBarTest, CheckForUpdatesTellsEveryOutcome)
{
    // Builds a feed with a single item in which only the version varies. Its links use the
    // reserved .invalid domain, which never resolves, so following one by mistake would fetch
    // nothing.
    auto feedOf = [](const QString& version) {
        FakeHttpServer::Response response;
        response.contentType = "application/xml";
        response.body =
            QStringLiteral(
                R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" version="2.0"><channel>)"
                R"(<item><link>https://example.invalid/download</link><enclosure url="https://example.invalid/a.exe" sparkle:version="%1"/></item>)"
                R"(</channel></rss>)")
                .arg(version)
                .toUtf8();
        return response;
    };
    FakeHttpServer current;
    ASSERT_TRUE(current.listen());
    // Offering the version that is already running must count as up to date; 99.0.0 on the other
    // server plays the newer release.
    current.setResponse(feedOf(appVersion()));
    FakeHttpServer newer;
    ASSERT_TRUE(newer.listen());
    newer.setResponse(feedOf(QStringLiteral("99.0.0")));

    const AppLocalizations& l10n = AppLocalizations::current();
    struct Case
    {
        const char* name;
        QString server; // empty: none set
        QString text;   // shown in the dialog
    };
    // The first two rows separate a missing setting from a server that does not answer: each has
    // its own message, so the user can tell what to correct.
    const Case cases[] = {
        {"no update server", {}, l10n.noUpdateServerSet()},
        {"feed unreachable", QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
         l10n.updateServerUnreachable()},
        {"up to date", current.address(), l10n.latestVersionInUse()},
        {"newer version", newer.address(), QStringLiteral("99.0.0")},
    };
    MainMenuBar* ribbon = makeRibbon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without a server removes the key altogether, which also drops the address
        // stored by an earlier round.
        if (c.server.isEmpty())
            Preferences::store().remove(UpdateFeed::kServerKey);
        else
            Preferences::store().setValue(UpdateFeed::kServerKey, c.server);
        ribbon->selectMenu(MainMenuBar::help);
        command(ribbon, QStringLiteral("checkForUpdatesCommand"))->click();
        QDialog* dialog = nullptr;
        // The condition stores the dialog it finds, so the pointer is ready for use once the wait
        // succeeds. The result arrives only after a network exchange, hence the polling.
        ASSERT_TRUE(
            waitUntil([&] { return (dialog = openDialog(QStringLiteral("updateCheckDialog"))) != nullptr; }));
        // Tests for a part of the label, since the version number may stand inside a longer
        // sentence.
        bool told = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            told |= label->text().contains(c.text);
        EXPECT_TRUE(told);
        const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
        QDir().mkpath(folder);
        // Spaces become underscores in the file name: "up to date" is saved as
        // update_check_up_to_date.png.
        host.grab().save(QDir(folder).filePath(
            QStringLiteral("update_check_%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_'))));
        // All four outcomes use the same dialog name, so one left open would be taken for the
        // result of the next round.
        dialog->done(QDialog::Rejected);
        QTest::qWait(20);
    }
}

// The update server takes the request and never answers: the check shows that it runs, and the
// user can close that notice; the late end of the check then shows nothing.
TEST_F(MainMenuBarTest, CheckForUpdatesShowsThatItChecksAndCanBeClosed)
{
    FakeHttpServer silent;
    ASSERT_TRUE(silent.listen());
    FakeHttpServer::Response hang;
    hang.hang = true;
    silent.setResponse(hang);
    Preferences::store().setValue(UpdateFeed::kServerKey, silent.address());
    MainMenuBar* ribbon = makeRibbon();
    ribbon->selectMenu(MainMenuBar::help);
    QTest::mouseClick(command(ribbon, QStringLiteral("checkForUpdatesCommand")), Qt::LeftButton);

    QDialog* checking = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (checking = openDialog(QStringLiteral("updateCheckingDialog"))) != nullptr; }, 1000));
    // Waits until the server has received the request, so the notice is closed while a check is
    // really under way and not before it began. The path also shows what the check appends to the
    // stored server address.
    ASSERT_TRUE(waitUntil([&] { return silent.requestCount("/appcast/appcast-win.xml") == 1; }));
    bool told = false;
    for (QLabel* label : checking->findChildren<QLabel*>())
        told |= label->text() == AppLocalizations::current().checkingForUpdates();
    EXPECT_TRUE(told);
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    checking->grab().save(QDir(folder).filePath(QStringLiteral("update_check_checking.png")));

    // Found by object name and not by its text, so the lookup does not depend on the interface
    // language.
    auto* close = checking->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !openDialog(QStringLiteral("updateCheckingDialog")); }, 1000));
    // The result dialog has a different name from the notice, so this shows that closing the
    // notice did not bring up a result in its place.
    EXPECT_FALSE(openDialog(QStringLiteral("updateCheckDialog")));
}

// Every command's label is one line in every language: whole where the ribbon has room, cut with
// "…" where it has not, the whole text then in its tooltip.
TEST_F(MainMenuBarTest, CommandLabelsStayOnOneLineInEveryLanguage)
{
    // The language applies to the whole process, so it is remembered here and restored after the
    // loop.
    const QLocale before = LocaleNotifier::instance().locale();
    MainMenuBar* ribbon = makeRibbon();
    for (const QLocale& locale : interfaceLanguages()) {
        SCOPED_TRACE(locale.name().toStdString());
        // Applied while the ribbon exists: the same widget has to take over the new texts, and
        // their new widths, without being built again.
        applyInterfaceLanguage(locale);
        for (const int tab :
             {MainMenuBar::home, MainMenuBar::remote, MainMenuBar::settings, MainMenuBar::help}) {
            ribbon->selectMenu(tab);
            // Selecting the tab that is already open closes an unpinned panel; the second call
            // then opens it again, so there are always labels to measure.
            if (!ribbon->isPanelShown())
                ribbon->selectMenu(tab);
            // Four tabs at two widths make eight layouts for each language. 1280 stands for a
            // ribbon with room and 560 for one where labels may have to be cut.
            for (const int width : {1280, 560}) {
                SCOPED_TRACE(width);
                host.resize(width, 700);
                ribbon->resize(width, ribbon->sizeHint().height());
                // Resizing and a change of text leave layout work queued; without handling it
                // first, the labels would be measured at their old sizes.
                QApplication::processEvents();
                EXPECT_THAT(cutTexts(ribbon), ::testing::IsEmpty());
                for (CustomMainMenuButton* button : ribbon->commandButtons())
                    EXPECT_FALSE(button->shownLabel().contains(QLatin1Char('\n')))
                        << button->objectName().toStdString();
            }
        }
    }
    applyInterfaceLanguage(before);
}

#include "main_menu_bar_test.moc"
