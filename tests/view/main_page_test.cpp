/*
 * Drives the program's main window through GoogleTest cases, from start-up to its dialogs,
 * explorer panels and job runs, against a real rclone process, a scripted HTTP server or a closed
 * port. A case sets up the process-wide services first, usually selects a connection, and then
 * builds the window, which takes its first view from that selection. Results are read from child
 * widgets found by object name, from the provider singletons, from the preferences store and from
 * recorded usage events. Engine answers and window activation arrive through the event loop, so
 * checks that depend on them go through waitUntil, while checks without a wait pin down what has
 * to happen synchronously. Engines, servers and settings are declared before the window, so that
 * it is destroyed first.
 */
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/jobs/job_run.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/job_config.h"
#include "model/sync_items_info.h"
#include "platform/process_control.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/encrypted_config.h"
#include "support/engine_version.h"
#include "support/fake_http_server.h"
#include "support/memory_secrets.h"
#include "support/rclone_engine.h"
#include "support/scoped_environment.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/alert_provider.h"
#include "util/credential_store.h"
#include "util/global.h"
#include "util/http_client.h"
#include "util/preferences.h"
#include "util/resources.h"
#include "util/talker.h"
#include "util/usage_data_collector.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/components/view_resources.h"
#include "view/connection/connection_manager_dialog.h"
#include "view/dlg_util.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_view.h"
#include "view/jobs/job_manager/job_manager.h"
#include "view/jobs/jobs_tab/jobs_tab_bar.h"
#include "view/jobs/jobs_tab/jobs_tab_content.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/main_menu_bar.h"
#include "view/main_page.h"
#include "view/root_view.h"
#include "view/settings/settings_dialog.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Matches on the name alone, over the events recorded so far: order, count and parameters play no
// part. An event from an earlier step of the same test therefore satisfies it just as well as one
// from the step before the call.
bool loggedEvent(const QString& name)
{
    for (const auto& event : UsageDataCollector::instance().events())
        if (event.name == name)
            return true;
    return false;
}

// Renders the widget itself, so a window that others cover is still drawn whole. The results of
// mkpath and save are not looked at: the pictures are for people to view, and no test outcome
// depends on them. A second run overwrites the files of the first.
void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}

// Gives a test its own preferences, secrets and settings controller. The order matters: prefs is
// built with the fixture, before SetUp, and goes after TearDown, so the settings controller made
// in SetUp finds the temporary store in place.
class MainPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCoreResources();
        initViewResources();
        // Passwords that a test gives its connections stay in memory, and a new store for each
        // test keeps them from carrying over.
        CredentialStore::setBackend(std::make_shared<MemorySecrets>());
        prefs.recordUsageEvents();
        settingsControllerProvider(); // made now, over the test's store
    }
    // GoogleTest calls this before it destroys the fixture, so the secrets backend is dropped
    // while the temporary preferences still exist.
    void TearDown() override { CredentialStore::setBackend(nullptr); }

    // Makes the running engine the selected internal connection, under the embedded engine's name
    // and with the account it was started with. The engine must have been started, because its
    // address is read here. Both tasks are run to their end, so the caller can build a window on
    // the selection at once.
    std::shared_ptr<ConnectionInfo> selectEngine(RcloneEngine& engine)
    {
        auto connection =
            std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, engine.address(),
                                             engine.options().user, engine.options().password);
        // The controller is initialised before anything is selected, so that its initial state
        // cannot replace the selection made next.
        runTask(connectionControllerProvider().init());
        runTask(connectionControllerProvider().selectConnection(connection));
        return connection;
    }

    // A member rather than a local of SetUp, so the temporary store lasts through the test body
    // and TearDown.
    TempPreferences prefs;
};

} // namespace

TEST_F(MainPageTest, ConnectedWindowShowsTitleAndEngineInStatusBar)
{
    RcloneEngine::Options options;
    // Two sections give two remotes, which is the count the wait for the remote list looks for
    // further down.
    options.configText = QStringLiteral("[photos]\ntype = local\n\n[backup]\ntype = alias\nremote = /tmp\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    selectEngine(engine);

    Velloram window;
    window.resize(1280, 800);
    window.show();
    MainPage* page = window.mainPage();
    // Asserted without a wait: with a connection selected beforehand the window has to open on the
    // main view, not switch to it later.
    ASSERT_FALSE(page->showsNoConnectionView());
    EXPECT_EQ(Velloram::frameTitle(), QStringLiteral("Velloram ") + appVersion());
    auto* title = page->findChild<QLabel*>(QStringLiteral("windowTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Velloram"));
    auto* info = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
    ASSERT_TRUE(info);
    // The platform name is part of the engine's version answer, so its appearance tells that the
    // answer is in and the whole text can be compared.
    EXPECT_TRUE(waitUntil([&] { return info->text().contains(QStringLiteral("linux")); }));
    EXPECT_EQ(info->text(),
              QStringLiteral("Connected to rclone %1 (%2, linux)")
                  .arg(connectionControllerProvider().selectedConnection()->rcloneVersion, engine.address()));
    EXPECT_TRUE(info->text().contains(QStringLiteral("v1.")));
    // The start-up check loads the remotes; the page never offers the no-connection dialog.
    EXPECT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 2; }));
    // The absence of a dialog has no condition to wait for, so the test gives a late one a fixed
    // time to turn up before it looks.
    QTest::qWait(100);
    EXPECT_FALSE(page->findChild<CustomDialog*>(QStringLiteral("noConnectionDialog")));
    saveShot(&window, QStringLiteral("main_connected_light.png"));

    settingsControllerProvider().updateThemeMode(ThemeMode::dark);
    QTest::qWait(50);
    saveShot(&window, QStringLiteral("main_connected_dark.png"));
    // The window's requests end while it is there to take their answers, not in the next test.
    EXPECT_TRUE(waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000));
}

TEST_F(MainPageTest, UnreachableEngineOffersTheNoConnectionDialogAndTheLog)
{
    // A port with nothing listening refuses the connection at once, which spares the test a
    // network timeout. The first argument marks the connection as external, unlike the engine that
    // the fixture helper selects.
    auto gone = std::make_shared<ConnectionInfo>(false, QStringLiteral("gone"),
                                                 QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    runTask(connectionControllerProvider().init());
    runTask(connectionControllerProvider().selectConnection(gone));

    Velloram window;
    window.resize(1280, 800);
    window.show();
    CustomDialog* dialog = nullptr;
    // The dialog does not exist when the window is shown; it follows from the failed start-up
    // check. The search is therefore repeated on every poll and the pointer kept from the one that
    // succeeds.
    EXPECT_TRUE(waitUntil(
        [&] {
            dialog = window.mainPage()->findChild<CustomDialog*>(QStringLiteral("noConnectionDialog"));
            return dialog != nullptr;
        },
        10000));
    // The wait above only records a failure and goes on; this assertion stops the test before the
    // null pointer would be used.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(loggedEvent(QStringLiteral("show_no_connection_dialog")));
    saveShot(dialog, QStringLiteral("no_connection_dialog.png"));

    auto* logButton = dialog->findChild<QPushButton*>(QStringLiteral("applicationLogButton"));
    ASSERT_TRUE(logButton);
    logButton->click();
    EXPECT_TRUE(loggedEvent(QStringLiteral("click_application_log")));
    // Looked up straight after the click and below the first dialog: the log has to open
    // synchronously, as a child of the dialog it was called from.
    auto* logDialog = dialog->findChild<CustomDialog*>(QStringLiteral("applicationLogDialog"));
    ASSERT_TRUE(logDialog);
    EXPECT_TRUE(dialog->isVisible()); // stays open underneath
    saveShot(logDialog, QStringLiteral("application_log_dialog.png"));
    logDialog->accept();

    // The manager button closes the dialog and opens the connection manager.
    dialog->findChild<QPushButton*>(QStringLiteral("connectionManagerButton"))->click();
    EXPECT_TRUE(loggedEvent(QStringLiteral("click_connection_manager")));
    EXPECT_TRUE(loggedEvent(QStringLiteral("show_connection_manager_dlg")));
    // The manager is searched below the page, not below the dialog whose button opened it, since
    // that dialog closes on the click and would take its children with it.
    auto* manager = window.mainPage()->findChild<CustomDialog*>(QStringLiteral("connectionManagerDialog"));
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isVisible());
    manager->reject();
    // Success or error would both do here. What counts is that the load started by the window has
    // come to an end.
    EXPECT_TRUE(
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; }));
    // The window's requests to the closed port end while it is there to take their answers, not
    // as the test program ends.
    EXPECT_TRUE(waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000));
}

TEST_F(MainPageTest, NoConnectionConsoleSwitchesToTheMainViewOnceOneIsSelected)
{
    // Logged before the window exists, so the entry is already part of the history when the
    // no-connection view is built and its picture taken.
    Global::talker().log(LogLevel::error, QStringLiteral("engine not found"));
    Velloram window;
    window.resize(1280, 800);
    window.show();
    EXPECT_TRUE(window.mainPage()->showsNoConnectionView());
    saveShot(&window, QStringLiteral("main_no_connection.png"));

    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    // The selection is made under a window that is already open. The page has to swap its view by
    // the time the selection task ends, as the next check does not wait.
    selectEngine(engine);
    EXPECT_FALSE(window.mainPage()->showsNoConnectionView());
}

TEST_F(MainPageTest, ViewCountAndLayoutSwitches)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    // Written straight to the store, past the page's own methods, to give the page a value it
    // would not write itself. It has to be there before the page is built.
    Preferences::store().setValue(QStringLiteral("viewCount"), 3);
    MainPage page;
    QTest::qWait(10);
    EXPECT_EQ(page.viewCount(), 2); // a stored 3 reads as 2
    // From 2 the toggle goes to 1, and the new count must reach three places: the page, the stored
    // preference and the shared SyncItemsInfo.
    page.toggleViewCount();
    EXPECT_EQ(page.viewCount(), 1);
    EXPECT_EQ(Preferences::store().value(QStringLiteral("viewCount")).toInt(), 1);
    EXPECT_EQ(SyncItemsInfo::instance().viewCount, 1);
    // The toggle's event must be the latest one, and it carries the count after the change: 1, not
    // 2.
    EXPECT_EQ(UsageDataCollector::instance().events().last().parameters.value("viewCount").toString(),
              QStringLiteral("1"));

    // Raises the count from 1 to 2 for this page while the stored value stays 1, so the next start
    // would still open with the one view the user chose.
    page.updateViewCountAndAddTabs(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(page.viewCount(), 2);
    EXPECT_EQ(Preferences::store().value(QStringLiteral("viewCount")).toInt(), 1); // not stored

    // Sets a known starting point through the controller, so that the call on the page has a
    // definite layout to switch away from.
    settingsControllerProvider().updateExplorerViewLayout(ExplorerViewLayout::vertical);
    page.updateExplorerLayout();
    // The event names the layout that was in force before the switch: it says vertical, while the
    // settings end on horizontal. The view count event above works the other way round and reports
    // the new value.
    EXPECT_EQ(UsageDataCollector::instance().events().last().parameters.value("layout").toString(),
              QStringLiteral("ExplorerViewLayout.vertical"));
    EXPECT_EQ(settingsControllerProvider().state().explorerViewLayout, ExplorerViewLayout::horizontal);
}

TEST_F(MainPageTest, JobsPaneHandleKeepsItsBounds)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    Velloram window;
    // The pane's limits are computed from the window's height, so the test needs exactly 1080.
    // Without a minimum size the window can take the height asked for, and the assertion below
    // stops the test if it did not.
    window.setMinimumSize(0, 0);
    window.resize(1200, 1080);
    window.show();
    MainPage* page = window.mainPage();
    ASSERT_EQ(window.height(), 1080);
    struct Step
    {
        // Vertical movement in pixels; positive is downwards and makes the pane smaller.
        double delta;
        // Height of the pane after this step, not the change it makes.
        int expected;
    };
    // Up grows the pane; once it is 680 or more (1080 - 400) dragging up does nothing; a step
    // never goes above 880; down never below 100; at 110 or less dragging down does nothing.
    const QList<Step> steps = {{-100, 340}, {-300, 640}, {-300, 880}, {-50, 880},
                               {800, 100},  {-5, 105},   {3, 105},    {50, 105}};
    // Each step starts from the height the one before it left. The pane begins at 240, so -100
    // gives 340 and -300 gives 640. As 640 is below 680, the next -300 still counts: 940 is cut to
    // 880. From there +800 would give 80 and is raised to 100, -5 gives 105, and at 105 neither +3
    // nor +50 changes anything.
    for (const Step& step : steps) {
        page->dragJobsPaneHandle(step.delta);
        EXPECT_EQ(page->jobsPaneHeight(), step.expected) << step.delta;
    }
}

TEST_F(MainPageTest, MonthlyUpdateCheckRunsOnlyAfterThirtyDays)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    MainPage page;
    QSettings& store = Preferences::store();
    // Writes local time with milliseconds and without an offset, the form in which the check finds
    // its date in the store.
    const auto iso = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); };

    // Thirty days of elapsed time, not of calendar: a daylight-saving change within them would
    // make thirty calendar days an hour longer or shorter.
    constexpr qint64 thirtyDays = 30 * 86400;
    // One hour short of the limit: 2,592,000 - 3,600 seconds ago, or 29 days and 23 hours. The
    // check must leave the stored text exactly as it was.
    const QString recent = iso(QDateTime::currentDateTime().addSecs(-thirtyDays + 3600));
    store.setValue(QStringLiteral("lastUpdateCheck"), recent);
    runTask(page.checkForMonthlyUpdate());
    EXPECT_EQ(store.value(QStringLiteral("lastUpdateCheck")).toString(), recent);

    // Exactly thirty days ago when written, and slightly more by the time the check reads it, so
    // the limit itself counts as due.
    store.setValue(QStringLiteral("lastUpdateCheck"), iso(QDateTime::currentDateTime().addSecs(-thirtyDays)));
    runTask(page.checkForMonthlyUpdate());
    // The exact new value depends on the clock, so the test accepts any time from the last minute
    // onwards. The old value lies thirty days back and cannot pass.
    EXPECT_GT(QDateTime::fromString(store.value(QStringLiteral("lastUpdateCheck")).toString(), Qt::ISODate),
              QDateTime::currentDateTime().addSecs(-60));

    // Empties the history, so a matching message found below can only come from the check that
    // follows.
    Global::talker().clear();
    // A text that cannot be read as a date must not stop the check. It is logged, and the stored
    // value is replaced, or the same failure would come back at every start.
    store.setValue(QStringLiteral("lastUpdateCheck"), QStringLiteral("yesterday"));
    runTask(page.checkForMonthlyUpdate());
    bool logged = false;
    for (const LogEntry& entry : Global::talker().history())
        logged |= entry.message.startsWith(QStringLiteral("Failed to parse last update check date: "));
    EXPECT_TRUE(logged);
    EXPECT_NE(store.value(QStringLiteral("lastUpdateCheck")).toString(), QStringLiteral("yesterday"));
}

TEST_F(MainPageTest, LanguageChangeRelabelsTheOpenWindow)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    Velloram window;
    window.show();
    auto* info = window.mainPage()->findChild<QLabel*>(QStringLiteral("connectionInfo"));
    MainMenuBar* ribbon = window.mainPage()->menuBar();
    // Both pointers are used after the language change as well, so the open window must relabel
    // these same widgets rather than be built anew.
    ASSERT_TRUE(info && ribbon);
    EXPECT_TRUE(info->text().startsWith(QStringLiteral("Connected to rclone ")));
    settingsControllerProvider().updateUILanguage(UILanguage::german);
    // No wait between the change and this check: the new language has to reach the labels before
    // the setter returns.
    EXPECT_TRUE(info->text().startsWith(QStringLiteral("Verbunden mit rclone ")))
        << info->text().toStdString();
    EXPECT_EQ(ribbon->tabItems().value(0)->label(), QStringLiteral("Startseite"));
    // The locale outlives the window and this test, and other tests compare English texts.
    LocaleNotifier::reset();
}

TEST_F(MainPageTest, GlobalAlertIsShownInTheRichTextDialogAndCleared)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    Velloram window;
    window.show();
    // A run's failure while the Job Manager is open with its "Job started" notice over it.
    QPointer<DraggableDialog> manager = JobManager::show(MainPage::instance());
    QPointer<CustomDialog> notice = showAlertDialog(QStringLiteral("Close"), QStringLiteral("Job started"),
                                                    manager->child(), QStringLiteral("Job started"));
    // A window becomes active through the event loop, some time after it is shown. The alert is
    // raised only after the notice has settled on top, so that a late activation of the notice
    // cannot be mistaken for a wrong order.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == notice; }, 3000));
    // The escape sequences are the terminal codes for red text and for reset, as command line
    // programs write them. The dialog has to turn them into markup.
    globalAlertProvider().showAlert(QStringLiteral("\x1b[31mfailed\x1b[0m job"));
    CustomDialog* dialog = nullptr;
    // Any visible CustomDialog other than the notice is taken to be the alert, since nothing else
    // in this window should open one at this point.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (auto* d : window.findChildren<CustomDialog*>())
                if (d->isVisible() && d != notice)
                    dialog = d;
            return dialog != nullptr;
        },
        3000));
    ASSERT_TRUE(dialog);
    // The provider's state is cleared once the dialog has taken the alert over, while the dialog
    // itself stays open.
    EXPECT_FALSE(globalAlertProvider().state().visible);
    bool colouredText = false;
    // The word and a colour must be in the same label; the word alone would also be found in
    // plain, unconverted text.
    for (auto* label : dialog->findChildren<QLabel*>())
        colouredText |= label->text().contains(QStringLiteral("failed")) &&
                        label->text().contains(QStringLiteral("color"));
    EXPECT_TRUE(colouredText);

    // The alert is the newest: over the notice and the manager, with the input; Return closes it
    // and the notice has the input again, then the manager.
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }, 3000));
    // Activation could still bounce back to the notice shortly after the alert got it, so the
    // active window is read a second time after a pause.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), dialog);
    // The list of open dialogs runs from the oldest to the newest, so the last entry is the one on
    // top.
    EXPECT_EQ(ModalBarrierDialog::openDialogs(), (QList<ModalBarrierDialog*>{manager, notice, dialog}));
    // The key goes to whichever widget has the focus instead of to a particular dialog. That way
    // it closes the right one only if the focus has moved along with the active window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == notice; }, 3000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == manager; }, 3000));
    manager->reject();
}

// An engine whose mount options cannot be read: the other start-up loads still count and the
// start-up record is still sent.
TEST_F(MainPageTest, AnUnreadableStartUpAnswerStopsNothingElse)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // One server plays both the engine and the usage service. Paths not named here get an empty
    // JSON object, so the window's other requests succeed without telling it anything.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/options/get")
            response.body = R"({"mount":{"AllowOther":false,"VolumeName":"v"},"vfs":{}})"; // no vfs fields
        else if (request.path == "/core/version")
            response.body = R"({"version":"v1.60.1","os":"linux","arch":"amd64"})";
        else if (request.path == "/config/listremotes")
            response.body = R"({"remotes":[]})";
        else
            response.body = "{}";
        return response;
    });
    // Points the usage service at the same server, which makes the start-up record countable as a
    // request to /telemetry.
    Preferences::store().setValue(QLatin1String(UsageDataCollector::kServiceUrlKey), server.address());
    auto connection = std::make_shared<ConnectionInfo>(false, QStringLiteral("fake"), server.address(),
                                                       QStringLiteral("u"), QStringLiteral("p"));
    runTask(connectionControllerProvider().init());
    runTask(connectionControllerProvider().selectConnection(connection));

    Velloram window;
    window.show();
    // One request would prove nothing, as the selection has already made it before the window
    // exists. The second shows that the start-up load has met the unreadable answer too.
    EXPECT_TRUE(
        waitUntil([&] { return server.requestCount("/options/get") >= 2; })); // selection and start-up
    // The record is sent although the mount options could not be read, so one failed load must not
    // end the start-up sequence.
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/telemetry") >= 1; }));
}

// Another release of the engine takes over the same address: the status refresh reads its version
// and the status bar shows it.
TEST_F(MainPageTest, TheStatusBarFollowsAnotherEngineVersionAtTheSameAddress)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The handler captures this by reference and reads it for each request, so a later assignment
    // changes what the same server answers from then on.
    QByteArray version = "v1.60.1";
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        // The two raw strings end and begin inside the JSON quotes, so the version lands between
        // them: {"version":"v1.60.1","os":"linux", and so on.
        if (request.path == "/core/version")
            response.body = R"({"version":")" + version + R"(","os":"linux","arch":"amd64"})";
        else if (request.path == "/config/listremotes")
            response.body = R"({"remotes":[]})";
        else
            response.body = "{}";
        return response;
    });
    auto connection = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), server.address(),
                                                       QStringLiteral("u"), QStringLiteral("p"));
    runTask(connectionControllerProvider().init());
    runTask(connectionControllerProvider().selectConnection(connection));

    Velloram window;
    window.show();
    auto* info = window.mainPage()->findChild<QLabel*>(QStringLiteral("connectionInfo"));
    ASSERT_TRUE(info);
    // The window's start-up check is through.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/core/version") >= 2; }));
    // The count rises when a request arrives, not when its answer has been used. The pause lets
    // the old version reach the label, so it cannot arrive late and overwrite the new one.
    QTest::qWait(200);
    EXPECT_TRUE(info->text().contains(QStringLiteral("v1.60.1"))) << info->text().toStdString();
    version = "v1.75.2";
    runTask(connectionControllerProvider().refreshSelectedStatus()); // what the 10 s refresh runs
    // The refresh task has ended here, but the label may follow through the event loop. The
    // selected connection is checked afterwards, as the label and the stored version have to
    // agree.
    EXPECT_TRUE(waitUntil([&] { return info->text().contains(QStringLiteral("v1.75.2")); }))
        << info->text().toStdString();
    EXPECT_EQ(connectionControllerProvider().selectedConnection()->rcloneVersion, QStringLiteral("v1.75.2"));
}

TEST_F(MainPageTest, ARefusedAccountAtStartIsShownAsRefused)
{
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[photos]\ntype = local\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    // The previous run selected a connection whose password the engine no longer takes.
    auto wrong = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), engine.address(),
                                                  options.user, QStringLiteral("wrong"));
    runTask(connectionControllerProvider().init());
    runTask(connectionControllerProvider().addConnection(wrong));
    // Lets the failed load of the first run end before the stores are reopened, so that its result
    // does not fall into the second run.
    waitUntil([] { return fetchRemoteListProvider().remoteListState() == RemoteListState::error; });
    prefs.reopen(); // a new process over the same stores
    // Nothing is selected by hand after the reopening. The connection must come back from the
    // stores, with its wrong password.
    runTask(connectionControllerProvider().init());

    Velloram window;
    window.resize(1280, 800);
    window.show();
    const AppLocalizations& l10n = AppLocalizations::current();
    // The expected texts are taken from the localisation, so the checks hold in whichever language
    // is current.
    const QString refused = l10n.engineRefusedAccount();
    auto* info = window.mainPage()->findChild<QLabel*>(QStringLiteral("connectionInfo"));
    ASSERT_TRUE(info);
    // Reason first, then the address in brackets. The address tells the user which engine turned
    // the account down.
    EXPECT_TRUE(
        waitUntil([&] { return info->text() == refused + QStringLiteral(" (") + engine.address() + ")"; }));
    EXPECT_FALSE(info->text().contains(l10n.connectedTo()));
    // The remote list shows the failure, not an empty engine.
    QLabel* listError = nullptr;
    // The label comes with the failed load and may not exist yet, so each poll looks it up again
    // before reading its text.
    EXPECT_TRUE(waitUntil([&] {
        listError = window.mainPage()->findChild<QLabel*>(QStringLiteral("remoteListError"));
        return listError && listError->text().contains(refused);
    }));
    // The card that invites the user to add a first storage belongs to an engine with an empty
    // list. Here the list is unknown, not empty.
    EXPECT_FALSE(window.mainPage()->findChild<QWidget*>(QStringLiteral("addYourStorageCard")));
    saveShot(&window, QStringLiteral("main_refused_account.png"));
    // The start's "No connection" dialog says why, as the status bar does.
    CustomDialog* noConnection = nullptr;
    // An assertion, not an expectation, because the dialog is used right below.
    ASSERT_TRUE(waitUntil([&] {
        noConnection = window.mainPage()->findChild<CustomDialog*>(QStringLiteral("noConnectionDialog"));
        return noConnection != nullptr;
    }));
    auto* why = noConnection->findChild<QLabel*>(QStringLiteral("noConnectionMessage"));
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->text().startsWith(l10n.noValidConnection()));
    // The general message comes first and the reason after it, in the same form as in the status
    // bar.
    EXPECT_TRUE(why->text().contains(refused + QStringLiteral(" (") + engine.address() + ")"))
        << why->text().toStdString();
    saveShot(noConnection, QStringLiteral("no_connection_refused_account.png"));
    noConnection->reject();

    // The connection manager, after its reload, says so on the selected card.
    auto* manager = ConnectionManagerDialog::show(window.mainPage());
    // Waiting for the reload makes sure that the card picked below belongs to the reloaded list.
    ASSERT_TRUE(waitUntil([&] { return manager->hasReloaded(); }));
    // Checking is a passing state. The failure text and the button's label depend on what the
    // check ends with.
    ASSERT_TRUE(waitUntil(
        [] { return connectionControllerProvider().selectedState() != ConnectionState::checking; }));
    QWidget* card = nullptr;
    // The selected connection's card is recognised by its highlighted property; the object name is
    // shared by the external cards.
    for (QWidget* candidate : manager->findChildren<QWidget*>(QStringLiteral("externalCard")))
        if (candidate->property("highlighted").toBool())
            card = candidate;
    ASSERT_TRUE(card);
    auto* failure = card->findChild<QLabel*>(QStringLiteral("connectionFailure"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), refused);
    auto* connect = card->findChild<QWidget*>(QStringLiteral("connectButton"));
    ASSERT_TRUE(connect);
    // A selected connection is not necessarily a working one, so the button must not claim that it
    // is connected.
    EXPECT_NE(connect->property("text").toString(), l10n.connected());
    saveShot(manager, QStringLiteral("connection_manager_refused.png"));
    manager->reject();
    // A load may have been started by the manager. It should end while the engine and the window
    // are still there.
    waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
}

// The selected external connection is deleted in the connection manager: the program's own engine
// takes its place, and nothing of the deleted one stays on show.
// An engine whose encrypted configuration it cannot read (a wrong config password) has no remote
// list to give: the panel says so, in the engine's words where it gave them, and never offers to
// add a first storage as if the engine had none.
TEST_F(MainPageTest, AnEngineThatCannotReadItsConfigIsNotShownAsHavingNoRemotes)
{
    // Declared before the engine for two reasons: the process inherits the variable when it
    // starts, and the environment is put back only after the engine object is gone.
    ScopedEnvironment environment;
    environment.set("RCLONE_CONFIG_PASS", QStringLiteral("wrong"));
    RcloneEngine::Options options;
    options.configText = QString::fromLatin1(enginetest::kEncryptedConfig);
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    auto locked = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), engine.address(),
                                                   options.user, options.password);
    runTask(connectionControllerProvider().init());
    runTask(connectionControllerProvider().addConnection(locked));

    const AppLocalizations& l10n = AppLocalizations::current();
    Velloram window;
    window.resize(1280, 800);
    window.show();
    // An engine that goes on answering gives its reason; an older one ends on the first request,
    // or waits on its input for a password, and has no list to give at all.
    QLabel* listError = nullptr;
    // Two different ends are accepted, an error label or an engine process that has exited, so the
    // result is not checked here. An engine that sits waiting for a password brings neither, and
    // the wait then lasts its full 15 seconds.
    waitUntil(
        [&] {
            listError = window.mainPage()->findChild<QLabel*>(QStringLiteral("remoteListError"));
            return listError || !platform::isProcessRunning(engine.pid());
        },
        15000);
    // Whether the engine knows this flag tells which kind of release is installed. Only for the
    // current one is a definite error text required.
    if (enginetest::engineTakesFlag(QStringLiteral("--s3-directory-markers"))) { // the current release
        ASSERT_TRUE(listError);
        EXPECT_TRUE(listError->text().startsWith(l10n.failedToLoadRemoteList()))
            << listError->text().toStdString();
        EXPECT_TRUE(listError->text().contains(QStringLiteral("unable to decrypt configuration")))
            << listError->text().toStdString();
    }
    // Holds for either release. Both error and loading pass, since an engine that waits for input
    // may leave the load open.
    EXPECT_NE(fetchRemoteListProvider().remoteListState(), RemoteListState::success);
    EXPECT_FALSE(window.mainPage()->findChild<QWidget*>(QStringLiteral("addYourStorageCard")));
    saveShot(&window, QStringLiteral("main_config_cannot_be_read.png"));
}

TEST_F(MainPageTest, DeletingTheSelectedConnectionLetsGoOfItsEngine)
{
    TempDatabase database;
    RcloneEngine::Options ownOptions;
    ownOptions.configText = QStringLiteral("[mine]\ntype = local\n");
    // The two engines have one remote each, under different names. From here on "mine" or "theirs"
    // in a list, a tab or a form tells which engine it came from.
    RcloneEngine own(ownOptions);
    ASSERT_TRUE(own.start());
    RcloneEngine::Options otherOptions;
    otherOptions.configText = QStringLiteral("[theirs]\ntype = local\n");
    RcloneEngine other(otherOptions);
    ASSERT_TRUE(other.start());
    ConnectionController& connections = connectionControllerProvider();
    runTask(connections.init());
    // Registers the program's own engine without selecting it, so that there is something to fall
    // back on once the external connection is deleted.
    runTask(connections.setInternalConnection(std::make_shared<ConnectionInfo>(
        true, ConnectionInfo::kEmbeddedName, own.address(), ownOptions.user, ownOptions.password)));
    auto external = std::make_shared<ConnectionInfo>(false, QStringLiteral("office"), other.address(),
                                                     otherOptions.user, otherOptions.password);
    runTask(connections.addConnection(external));
    runTask(connections.selectConnection(external));
    // Stored before the window is built, so that it opens with two panels and both can hold on to
    // the remote of the deleted engine.
    Preferences::store().setValue(QStringLiteral("viewCount"), 2);

    Velloram window;
    window.resize(1280, 800);
    window.show();
    MainPage* page = window.mainPage();
    auto* info = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(waitUntil([&] { return info->text().contains(other.address()); }));
    // Both panels show the external engine's remote.
    QList<ExplorerPanelView*> panels;
    // These pointers are used again after the deletion. The panels themselves have to survive the
    // change of engine, with only their tabs replaced.
    ASSERT_TRUE(waitUntil([&] {
        panels = page->findChildren<ExplorerPanelView*>();
        return panels.size() == 2;
    }));
    ASSERT_TRUE(waitUntil(
        [] { return fetchRemoteListProvider().getRemoteItem(QStringLiteral("theirs")).has_value(); }));
    // The window's own start-up tabs say nothing about the external engine, so each panel gets a
    // tab on its remote. A new tab is added at the end, hence the index size() - 1.
    for (ExplorerPanelView* panel : panels) {
        panel->addTab(QStringLiteral("theirs"), QStringLiteral("local"));
        panel->selectTab(panel->tabs().size() - 1);
    }
    // True if at least one tab in either panel is rooted in the external engine's remote, whether
    // that tab is selected or not. The test is on a prefix, so a name that goes on after "theirs"
    // counts too.
    const auto showsTheirs = [&] {
        for (ExplorerPanelView* panel : panels)
            for (const ExplorerTabViewContent& tab : panel->tabs())
                if (tab.rootItems.first().currentRemoteName.startsWith(QStringLiteral("theirs")))
                    return true;
        return false;
    };
    ASSERT_TRUE(showsTheirs());
    // Shows that the Sync dialog would start on the external remote before the deletion. Without
    // this the checks at the end could pass even if the dialog never took anything from the
    // panels.
    EXPECT_EQ(SyncJobDlg::standaloneStart(0).destination.remoteName, QStringLiteral("theirs"));

    // The manager's Delete on the selected card, confirmed.
    auto* manager = ConnectionManagerDialog::show(page);
    ASSERT_TRUE(waitUntil([&] { return manager->hasReloaded(); }));
    QWidget* card = nullptr;
    // Cards are told apart by their connectionName property, so the test deletes the connection it
    // means, wherever it stands in the list.
    for (QWidget* candidate : manager->findChildren<QWidget*>(QStringLiteral("externalCard")))
        if (candidate->property("connectionName").toString() == QStringLiteral("office"))
            card = candidate;
    ASSERT_TRUE(card);
    auto* remove = card->findChild<QWidget*>(QStringLiteral("deleteButton"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    QPushButton* proceed = nullptr;
    // The confirmation appears after the click on Delete. The search takes a visible button, so a
    // hidden one with the same name does not count.
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* button : window.findChildren<QPushButton*>(QStringLiteral("confirmDeleteButton")))
            if (button->isVisible())
                proceed = button;
        return proceed != nullptr;
    }));
    QTest::mouseClick(proceed, Qt::LeftButton);

    // The program's own engine is selected, with its remote list.
    ASSERT_TRUE(waitUntil([&] {
        // The null check comes first because there may be no selected connection between the
        // deletion and the switch to the internal engine.
        return connections.selectedConnection() && connections.selectedConnection()->isInternal &&
               connections.selectedState() == ConnectionState::connected;
    }));
    EXPECT_TRUE(waitUntil([&] { return info->text().contains(own.address()); }))
        << info->text().toStdString();
    EXPECT_FALSE(info->text().contains(other.address()));
    // The answers are optional values used as conditions: the list must hold the own engine's
    // remote and have lost the other one.
    EXPECT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("mine")));
    EXPECT_FALSE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("theirs")));
    EXPECT_FALSE(showsTheirs());
    manager->reject();

    // The Sync dialog from the ribbon starts on nothing of the deleted engine.
    page->menuBar()->selectMenu(MainMenuBar::home);
    CustomMainMenuButton* sync = nullptr;
    // The ribbon hands out the buttons of the menu that is selected, so home has to be chosen
    // before the Sync button can be found among them.
    for (CustomMainMenuButton* button : page->menuBar()->commandButtons())
        if (button->objectName() == QStringLiteral("syncCommand"))
            sync = button;
    ASSERT_TRUE(sync);
    QTest::mouseClick(sync, Qt::LeftButton);
    SyncJobState* form = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        form = window.findChild<SyncJobState*>();
        return form != nullptr;
    }));
    EXPECT_NE(form->values().srcRemote, QStringLiteral("theirs"));
    EXPECT_NE(form->values().dstRemote, QStringLiteral("theirs"));
    saveShot(&window, QStringLiteral("main_after_deleting_the_selected_connection.png"));
    // Closes the open dialogs as a cancel would, so that no job is saved or started from the form.
    for (QDialog* dialog : window.findChildren<QDialog*>())
        dialog->done(QDialog::Rejected);
    waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
}

// The program's own engine cannot start: from the console that follows, the engine's settings
// and the internal connection are within reach, without a restart.
TEST(MainPageFixedPorts, AStartWithoutAnEngineLeadsToItsSettingsAndStartsIt)
{
    // This test does not use the fixture, so it repeats the set-up here and undoes it at the end.
    // It needs a start in which the engine is not found, and that has to be arranged before the
    // engine is first initialised.
    initCoreResources();
    initViewResources();
    TempPreferences prefs;
    prefs.recordUsageEvents();
    CredentialStore::setBackend(std::make_shared<MemorySecrets>());
    // Looked up while PATH is still intact. The result is an absolute path, so it can be used
    // later although PATH is empty by then.
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    ASSERT_FALSE(rclone.isEmpty());
    const QByteArray savedPath = qgetenv("PATH");
    // An empty PATH, an empty application folder and a location that does not exist together close
    // the places where an engine could be found, so initialising it has to report false.
    qputenv("PATH", "");
    QTemporaryDir emptyAppDir;
    ServiceSeams seams = testservices::defaults();
    seams.applicationDir = emptyAppDir.path();
    // Makes the services anew with the changed application folder. The settings are written only
    // afterwards, so that the new services see them.
    testservices::fresh(std::move(seams));
    settingsControllerProvider().updateLocalRcloneLocation(QStringLiteral("/nonexistent/rclone"));
    EXPECT_FALSE(runTask(initEmbeddedRclone()));

    {
        // The window lives in its own block: it is gone before the engine is killed and the
        // environment restored.
        Velloram window;
        window.resize(1280, 800);
        window.show();
        MainPage* page = window.mainPage();
        ASSERT_TRUE(page->showsNoConnectionView());
        auto* settingsButton = page->findChild<QPushButton*>(QStringLiteral("noConnectionSettingsButton"));
        auto* managerButton = page->findChild<QPushButton*>(QStringLiteral("noConnectionManagerButton"));
        ASSERT_TRUE(settingsButton && managerButton);
        EXPECT_TRUE(settingsButton->isVisible());
        EXPECT_TRUE(managerButton->isVisible());
        saveShot(&window, QStringLiteral("main_no_engine_console.png"));

        // The engine settings: where the engine is.
        settingsButton->click();
        auto* settings = page->findChild<SettingsDialog*>();
        ASSERT_TRUE(settings);
        EXPECT_TRUE(settings->isVisible());
        // The location goes through the controller, which keeps it at once. Rejecting the dialog
        // afterwards therefore does not take it back.
        settingsControllerProvider().updateLocalRcloneLocation(rclone);
        settings->reject();

        // The connection manager offers the program's own engine, and connecting starts it.
        managerButton->click();
        ConnectionManagerDialog* manager = nullptr;
        // The dialog and the end of its reload are awaited together, because the internal card is
        // looked up and the connection made right after.
        ASSERT_TRUE(waitUntil([&] {
            manager = page->findChild<ConnectionManagerDialog*>();
            return manager && manager->hasReloaded();
        }));
        QWidget* internalCard = manager->findChild<QWidget*>(QStringLiteral("internalCard"));
        ASSERT_TRUE(internalCard);
        saveShot(manager, QStringLiteral("connection_manager_no_engine.png"));
        // Connecting finds the engine at the new location, starts it and selects it. The task is
        // run to its end, so the selection can be read directly, while the connected state is
        // still waited for.
        runTask(manager->connectInternal());
        const auto selected = connectionControllerProvider().selectedConnection();
        ASSERT_TRUE(selected);
        EXPECT_TRUE(selected->isInternal);
        EXPECT_TRUE(waitUntil(
            [] { return connectionControllerProvider().selectedState() == ConnectionState::connected; }));
        EXPECT_FALSE(page->showsNoConnectionView());
        manager->reject();
        saveShot(&window, QStringLiteral("main_after_engine_started.png"));
    }
    // The process is ended before the manager is stopped, and only then does PATH get its old
    // value back.
    runTask(EmbeddedRcloneManager::instance().kill());
    EmbeddedRcloneManager::instance().stop();
    qputenv("PATH", savedPath);
    waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
    CredentialStore::setBackend(nullptr);
}

TEST_F(MainPageTest, ADoubleClickOnAFinishedRunOpensTheFoldersItRanOn)
{
    QTemporaryDir scratch;
    for (const char* folder : {"x", "y", "z", "docs", "mirror"})
        QDir().mkpath(scratch.filePath(folder));
    // One small file gives the first run, from x to docs, something to transfer.
    QFile file(scratch.filePath("x/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("run");
    file.close();
    RcloneEngine::Options options;
    // Both remotes are aliases into the same scratch folder, so docs on "work" and the folder docs
    // on disk are one place. Runs between local folders and remotes need no further storage.
    options.configText =
        QStringLiteral("[work]\ntype = alias\nremote = %1\n\n[mirror]\ntype = alias\nremote = "
                       "%1/mirror\n")
            .arg(scratch.path());
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    TempDatabase database;
    Velloram window;
    window.resize(1280, 900);
    window.show();
    MainPage* page = window.mainPage();
    ASSERT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 2; }));
    ASSERT_TRUE(waitUntil([] { return explorerPanelAt(0) && !explorerPanelAt(0)->tabs().isEmpty(); }));
    auto* bar = page->findChild<JobsTabBarView*>();
    ASSERT_TRUE(bar);
    bar->selectTab(1);
    JobsTabView* completed = nullptr;
    // The page holds several views of this type. The one with a completed model is the list of
    // finished runs.
    for (JobsTabView* view : page->findChildren<JobsTabView*>())
        if (view->jobCompletedModel())
            completed = view;
    ASSERT_TRUE(completed);

    // A panel's shown tab and folder: "label | remote | path".
    const auto shown = [](int panel) {
        // Returns an empty text as long as the panel, its pane or its folder is not there yet. It
        // then matches no expected value, and the waits simply go on.
        ExplorerPanelView* view = explorerPanelAt(panel);
        ExplorerView* pane = view ? view->selectedPane() : nullptr;
        if (!pane || !pane->selectedFolder())
            return QString();
        return view->tabs()[view->selectedTabIndex()].tabLabel + " | " +
               pane->selectedFolder()->Remote.value_or(QString()) + " | " + pane->selectedFolder()->Path;
    };
    // Panels keep local paths without the leading slash, below the remote "/", while a job stores
    // them with it. A scratch folder /tmp/t/x is thus shown as tmp/t/x, and the table below puts
    // the slash back for the job.
    const QString localFolder = scratch.filePath("x").mid(1);
    const QString localTarget = scratch.filePath("y").mid(1);
    const QString otherTarget = scratch.filePath("z").mid(1);
    const struct
    {
        // The remote "/" stands for the local disk; other values are names from the engine's
        // configuration.
        const char* srcRemote;
        QString srcPath;
        const char* dstRemote;
        QString dstPath;
        QString source;      // what the first panel shows after the double click
        QString destination; // and the second
    } runs[] = {
        {"/", "/" + localFolder, "work", "docs", "Local Disk | / | " + localFolder, "work | work | docs"},
        {"work", "docs", "mirror", "", "work | work | docs", "mirror | mirror | "},
        // The second panel has no Local Disk tab: it gets one, on the run's folder.
        {"work", "docs", "/", "/" + localTarget, "work | work | docs", "Local Disk | / | " + localTarget},
        // Now it has one: that tab shows the next run's folder.
        {"work", "docs", "/", "/" + otherTarget, "work | work | docs", "Local Disk | / | " + otherTarget},
    };
    // The runs share one window and their order matters: the third run leaves the Local Disk tab
    // in the second panel that the fourth has to reuse.
    for (const auto& run : runs) {
        SCOPED_TRACE((run.source + " / " + run.destination).toStdString());
        Job job;
        job.title = QStringLiteral("run");
        job.type = qint64(Job::kOneWay);
        job.srcRemote = QString::fromLatin1(run.srcRemote);
        job.srcPath = run.srcPath;
        job.dstRemote = QString::fromLatin1(run.dstRemote);
        job.dstPath = run.dstPath;
        job.configJson = QString::fromUtf8(JobConfig{}.toJson().toJson());
        job.anotherAddTargetList = QStringLiteral("[]");
        job.isChildJob = QStringLiteral("false");
        // The job is saved first and its database id put into the object, so that the run belongs
        // to a stored job.
        job.id = runTask(Job::insert(job));
        // The task returns the id of the started run, by which its row is found below; a value of
        // zero or less would mean that it did not start.
        const int jobId = runTask(runSync(job, ViewRef::global()));
        ASSERT_GT(jobId, 0);
        int row = -1;
        // The rows are searched again on each poll, as newer runs can shift them. Child rows share
        // the job id and are skipped. Waiting for an idle provider as well keeps a status update
        // from moving the row between here and the click.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<TransferredJobContent>& rows = completed->jobCompletedModel()->rows();
                for (int i = 0; i < rows.size(); ++i)
                    if (rows[i].jobId == jobId && !rows[i].isChild)
                        row = i;
                return row >= 0 && jobStatusProvider().idle();
            },
            15000));
        // Puts more than the double click interval between two rounds, so the first click below is
        // not joined with the last one of the run before.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        // The cell's rectangle is in viewport coordinates, so the mouse events must go to the
        // viewport and not to the table.
        const QPoint centre =
            completed->table()
                ->visualRect(completed->jobCompletedModel()->index(row, CompletedTableModel::Source))
                .center();
        // A real double click reaches the widget as a single click followed by the double click
        // event, and the table has to cope with both.
        QTest::mouseClick(completed->table()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(completed->table()->viewport(), Qt::LeftButton, {}, centre);
        EXPECT_TRUE(waitUntil([&] { return shown(0) == run.source && shown(1) == run.destination; }))
            << shown(0).toStdString() << " / " << shown(1).toStdString();
        // No tab named after an engine path, and at most one Local Disk tab in a panel.
        for (int panel : {0, 1}) {
            int localTabs = 0;
            for (const ExplorerTabViewContent& tab : explorerPanelAt(panel)->tabs()) {
                EXPECT_FALSE(tab.tabLabel.contains('/') || tab.tabLabel.contains(':'))
                    << tab.tabLabel.toStdString();
                // Adds one for a local tab and nothing for the others. In the last two runs a
                // second Local Disk tab would give 2 and fail.
                localTabs += tab.isLocal();
            }
            EXPECT_LE(localTabs, 1) << panel;
        }
    }
    QTest::qWait(200); // the tab strips are laid out again
    saveShot(&window, QStringLiteral("main_job_double_click.png"));
}

// The engine's restart from the settings fails, the panels fail to list; a restart that works
// then lists every panel again, without Reload.
TEST(MainPageFixedPorts, AFailedRestartLeavesEveryPanelListingAndAWorkingOneListsThemAgain)
{
    initCoreResources();
    initViewResources();
    TempPreferences prefs;
    CredentialStore::setBackend(std::make_shared<MemorySecrets>());
    QTemporaryDir scratch;
    const QString config = scratch.filePath("rclone.conf");
    {
        // The block closes the file before the engine is started, so that the engine reads the
        // complete configuration.
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[mine]\ntype = alias\nremote = " + scratch.path().toUtf8() + "\n");
    }
    QDir().mkpath(scratch.filePath("shown"));
    {
        // The folder must hold at least one entry, since the test tells a listed folder by having
        // a row in it.
        QFile file(scratch.filePath("shown/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a");
    }
    // The location and the empty flags have to be in the settings before the engine starts,
    // because it is started from them.
    settingsControllerProvider().updateLocalRcloneConfigLocation(config);
    settingsControllerProvider().updateRcloneGlobalFlags(QString());
    Preferences::store().setValue(QStringLiteral("viewCount"), 2);
    ASSERT_TRUE(runTask(initEmbeddedRclone()));
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    // The engine ends with the test, whichever way it leaves.
    const std::shared_ptr<void> endEngine(nullptr, [&manager](void*) {
        // A shared_ptr runs its deleter even for a null pointer, which turns it into a guard for
        // the end of the scope. A failed assertion leaves the function early, and this still runs
        // after the window's block is gone and before the scratch folder is removed.
        runTask(manager.kill());
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
        CredentialStore::setBackend(nullptr);
    });
    {
        Velloram window;
        window.resize(1280, 800);
        window.show();
        MainPage* page = window.mainPage();
        ASSERT_TRUE(waitUntil(
            [] { return fetchRemoteListProvider().getRemoteItem(QStringLiteral("mine")).has_value(); }));
        QList<ExplorerPanelView*> panels;
        ASSERT_TRUE(waitUntil([&] {
            panels = page->findChildren<ExplorerPanelView*>();
            return panels.size() == 2;
        }));
        // The panes are kept across both restarts: these same ones must list again, not new ones
        // in their place.
        QList<ExplorerView*> panes;
        for (ExplorerPanelView* panel : panels) {
            panel->addTab(QStringLiteral("mine"), QStringLiteral("alias"));
            panel->selectTab(panel->tabs().size() - 1);
            ASSERT_TRUE(panel->selectedPane());
            panel->selectedPane()->showFolder(QStringLiteral("mine"), QStringLiteral("shown"));
            panes << panel->selectedPane();
        }
        // A pane counts as listed when it shows no error and has at least one row. Checking only
        // the error would also accept a pane that is still empty.
        const auto listed = [&] {
            for (ExplorerView* pane : panes)
                if (!pane->listView()->errorText().isEmpty() || pane->listView()->model()->rowCount() < 1)
                    return false;
            return true;
        };
        // The text after the assertion is built only if the wait fails. It then names the error,
        // the row count and the folder of each pane.
        ASSERT_TRUE(waitUntil(listed, 15000)) << [&] {
            std::string why;
            for (ExplorerView* pane : panes)
                why += pane->listView()->errorText().toStdString() + " rows " +
                       std::to_string(pane->listView()->model()->rowCount()) + " at " +
                       (pane->selectedFolder() ? pane->selectedFolder()->Path.toStdString() : std::string()) +
                       "; ";
            return why;
        }();

        // A restart with a flag the engine refuses: the engine that served goes on, and every
        // panel still lists.
        const int servingPort = manager.port();
        // The refused flag makes the new engine fail to start, so the restart reports false. The
        // unchanged port shows that the earlier engine is still the one in use.
        EXPECT_FALSE(runTask(manager.restart(false, {}, {}, QStringLiteral("--bogus-flag"), config, {})));
        EXPECT_EQ(manager.port(), servingPort);
        // Reloading sends a new request to the engine. Without it the rows from before the restart
        // would still be there and prove nothing.
        for (ExplorerView* pane : panes) {
            auto* reload = pane->findChild<QToolButton*>(QStringLiteral("reloadButton"));
            ASSERT_TRUE(reload);
            reload->click();
        }
        // Waits for the reloads to be answered before the panes are judged, as the old rows could
        // satisfy the check too early.
        waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000);
        EXPECT_TRUE(waitUntil(listed, 15000));
        EXPECT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("mine")).has_value());

        // One that works: every panel lists again by itself.
        EXPECT_TRUE(runTask(manager.restart(false, {}, {}, QString(), config, {})));
        EXPECT_TRUE(waitUntil(listed, 15000));
        saveShot(&window, QStringLiteral("main_after_a_working_restart.png"));
        // The requests still under way end while the window is there to receive them.
        waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000);
    }
}

// A tab opened from the first panel's "+" menu is the place the ribbon's Sync and Compare start
// from at once; a hidden tab that moves to another folder is not.
TEST_F(MainPageTest, TheRibbonStartsOnTheTabTheAddMenuOpenedInTheFirstPanel)
{
    QTemporaryDir scratch;
    QDir().mkpath(scratch.filePath("docs"));
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[work]\ntype = alias\nremote = %1\n").arg(scratch.path());
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    selectEngine(engine);
    TempDatabase database;
    Preferences::store().setValue(QStringLiteral("viewCount"), 2);
    Velloram window;
    window.resize(1280, 900);
    window.show();
    MainPage* page = window.mainPage();
    ASSERT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 1; }));
    ExplorerPanelView* left = nullptr;
    // The panel, its first tab and the pane behind that tab are all needed later, so the wait
    // covers the three together.
    ASSERT_TRUE(waitUntil([&] {
        left = explorerPanelAt(0);
        return left && left->tabs().size() == 1 && left->paneAt(0);
    }));
    // The panel starts on the local disk. When the dialogs later start on "work", that can only
    // come from the tab opened below.
    ASSERT_TRUE(left->tabs().first().isLocal());

    auto* add = left->findChild<QToolButton*>(QStringLiteral("addTabButton"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = left->findChild<QMenu*>(QStringLiteral("addRemoteMenu"));
        return menu && menu->isVisible();
    }));
    QAction* work = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QLatin1String("work"))
            work = action;
    ASSERT_TRUE(work);
    // Clicks on the entry's place in the menu instead of triggering the action, so the menu closes
    // and the tab opens as they do for a user.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(work).center());
    ASSERT_TRUE(waitUntil([&] { return left->tabs().size() == 2 && left->selectedTabIndex() == 1; }));

    // Selects the home menu first, because the ribbon's buttons depend on the menu shown. A name
    // that matches no button clicks nothing, and the wait after the call then fails.
    const auto ribbon = [&](const QString& name) {
        page->menuBar()->selectMenu(MainMenuBar::home);
        for (CustomMainMenuButton* button : page->menuBar()->commandButtons())
            if (button->objectName() == name)
                QTest::mouseClick(button, Qt::LeftButton);
    };
    // Opens the Sync dialog, reads its source remote and cancels it again. It uses EXPECT and not
    // ASSERT because the lambda returns a value, which an ASSERT cannot do; a missing form gives
    // an empty text.
    const auto syncSource = [&] {
        ribbon(QStringLiteral("syncCommand"));
        SyncJobState* form = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            form = window.findChild<SyncJobState*>();
            return form != nullptr;
        }));
        const QString source = form ? form->values().srcRemote : QString();
        for (QDialog* dialog : window.findChildren<QDialog*>())
            dialog->done(QDialog::Rejected);
        // A closed dialog is deleted later through the event loop. Without this wait the next call
        // could find the old form and read its values.
        EXPECT_TRUE(waitUntil([&] { return !window.findChild<SyncJobState*>(); }));
        return source;
    };
    EXPECT_EQ(syncSource(), QStringLiteral("work"));
    ribbon(QStringLiteral("compareCommand"));
    SyncFolderCompareDlg* compare = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        compare = window.findChild<SyncFolderCompareDlg*>();
        return compare != nullptr;
    }));
    EXPECT_EQ(compare->session().leftRemote, QStringLiteral("work"));
    // The comparison is stopped before the dialog closes, so it does not go on while the dialog is
    // being taken down.
    compare->stopComparison();
    static_cast<QDialog*>(compare)->done(QDialog::Rejected);
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<SyncFolderCompareDlg*>(); }));

    // The hidden Local Disk tab goes to another folder: the panel still shows "work".
    left->paneAt(0)->showFolder(QStringLiteral("/"), scratch.path().mid(1));
    // Tab 0 was changed last, but tab 1 is still the selected one: the source follows the
    // selection and not the latest change of folder.
    EXPECT_EQ(syncSource(), QStringLiteral("work"));
}
