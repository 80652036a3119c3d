#include "app/startup.h"

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/file_operation.h"
#include "controller/jobs/job_run.h"
#include "controller/services.h"
#include "controller/settings_controller.h"
#include "controller/task_scheduler.h"
#include "controller/window_messages/comm_client.h"
#include "controller/window_messages/comm_server.h"
#include "l10n/app_localizations.h"
#include "platform/termination_request.h"
#include "util/dprint.h"
#include "util/exit_app.h"
#include "util/font_util.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/resources.h"
#include "util/single_instance.h"
#include "util/update_feed.h"
#include "util/usage_data_collector.h"
#include "view/components/file_pick_dialogs.h"
#include "view/components/view_resources.h"
#include "view/dlg_util.h"
#include "view/engine_wait_window.h"
#include "view/explorer/explorer_operations.h"
#include "view/main_page.h"
#include "view/root_view.h"
#include "view/tray_manager.h"
#include "view/update_check.h"
#include "view/window_placement_widget.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <sqlite3.h>

namespace {

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velloram"));
    QCoreApplication::setApplicationName(QStringLiteral("Velloram"));
    QCoreApplication::setApplicationVersion(appVersion());
}

// Proves the SQLite library loads and opens a database before the job store needs it.
bool initDatabase()
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(":memory:", &db);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        appLogError(QStringLiteral("initDatabase: SQLite could not open a database (%1)").arg(rc));
        return false;
    }
    return true;
}

QCoro::Task<void> clearPreferences()
{
    QSettings& prefs = Preferences::store();
    prefs.clear();
    prefs.sync();
    co_await deleteRcloneConfigPassword();
}

QPointer<Velloram>& rootWindow()
{
    static QPointer<Velloram> window;
    return window;
}

QPointer<TrayManager>& trayManager()
{
    static QPointer<TrayManager> manager;
    return manager;
}

// The session asked the main window's process to end before its quit flow existed.
bool& terminationPending()
{
    static bool pending = false;
    return pending;
}

// The session ends the program (a SIGTERM at logout): the quit flow runs without asking, so
// the engine stops as its setting says and the additional windows end.
void quitOnTerminationRequest()
{
    if (trayManager())
        trayManager()->processMainAppQuit(TrayManager::QuitQuestions::none);
    else
        terminationPending() = true;
}

void showRootWindow()
{
    Velloram* root = rootWindow();
    if (!root)
        return;
    if (root->isMinimized())
        root->showNormal();
    else
        root->show();
    root->raise();
    root->activateWindow();
}

// The main window's server, or an additional window's link to it; neither is waited for.
void startInterWindowChannel()
{
    if (Global::isMainWindow()) {
        CommServer::Hooks hooks;
        hooks.activateApp = [] {
            if (trayManager())
                trayManager()->showAllWindow();
            else
                showRootWindow();
        };
        hooks.isMainWindowVisible = [] { return rootWindow() && rootWindow()->isVisible(); };
        hooks.engineAccount = []() -> std::optional<CommEngineAccount> {
            const EmbeddedRcloneManager& engine = EmbeddedRcloneManager::instance();
            if (engine.port() < 0 || !engine.heldAccount())
                return std::nullopt;
            return CommEngineAccount{engine.port(), engine.heldAccount()->user,
                                     engine.heldAccount()->password};
        };
        Global::commServer = new CommServer(commPort(), Global::commClientAuthKey, hooks, {}, qApp);
        followWindowsUsingEngine(*Global::commServer);
        Global::commServer->start();
        return;
    }
    CommClient::Hooks hooks;
    hooks.showWindow = [] { showRootWindow(); };
    hooks.connectionAbandoned = [] {
        showAlertDialog(
            QStringLiteral("OK"),
            QStringLiteral("Failed to connect to the main window. Please restart the application."),
            scaffoldContext(), QStringLiteral("Error"));
    };
    Global::commClient = new CommClient(QStringLiteral("localhost"), commPort(), hooks, {}, qApp);
    Global::commClient->connectToServer(Global::commClientAuthKey);
}

// A second start: the running main window shows itself and this process ends. When nothing
// answers as this user's main window (it hangs, or the stored port now leads to another
// user's program), the user is told so rather than left with nothing happening; a second main
// window is not started beside the one that holds the lock.
QCoro::Task<void> handOverToRunningWindow()
{
    if (co_await activateCurrentApp(SingleInstance::holderPid()))
        exitApp(0);
    std::fputs("Velloram: no running main window answered the hand-over\n", stderr);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velloram"),
                                AppLocalizations::current().mainWindowNotReached(), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("mainWindowNotReached"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    co_await qCoro(box, &QMessageBox::finished);
    exitApp(0);
}

QCoro::Task<void> startWindow(StartupArguments arguments, Velloram** window,
                              std::unique_ptr<Services>* services)
{
    // 5. the preference store cleared on request
    if (arguments.clearPreferences)
        co_await clearPreferences();
    // 6. the services, over the preference store as it now is
    *services = std::make_unique<Services>(ServiceSeams{.preferences = &Preferences::store()});
    // Scheduled jobs run in the main window's process only: one run per due job.
    TaskScheduler::instance().setRunsScheduledJobs(Global::isMainWindow());
    // 7. database library
    initDatabase();
    // 8. connections and the embedded engine; an additional window uses the main window's,
    // which it asks for on the inter-window channel (started first there). Until the window is
    // built, a small one says that the program waits for its engine.
    QPointer<EngineWaitWindow> waiting = new EngineWaitWindow;
    waiting->setAttribute(Qt::WA_DeleteOnClose);
    waiting->show();
    if (Global::isMainWindow()) {
        co_await initEmbeddedRclone();
    } else {
        startInterWindowChannel();
        const std::optional<CommEngineAccount> engine =
            co_await Global::commClient->askEngineAccount(std::chrono::seconds(15));
        co_await initMainWindowEngine(engine ? std::optional<int>(engine->port) : std::nullopt,
                                      engine ? EngineAccount{engine->user, engine->password}
                                             : EngineAccount{});
    }
    // 9. the update feed checks by itself once a day (main window only)
    if (Global::isMainWindow()) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(UpdateFeed::kScheduledIntervalSeconds * 1000);
        QObject::connect(timer, &QTimer::timeout, qApp, [] {
            if (MainPage::instance())
                checkForUpdatesInForeground(MainPage::instance());
        });
        timer->start();
    }
    // 10. the inter-window channel (the main window's server)
    if (Global::isMainWindow())
        startInterWindowChannel();
    // 11. the window
    UsageDataCollector::instance().logEvent(QStringLiteral("run_main_app"));
    UsageDataCollector::instance().startUploadTimer();
    settingsControllerProvider();
    auto* root = new Velloram;
    *window = root;
    rootWindow() = root;
    TrayManager::Dependencies tray;
    tray.window = [] { return static_cast<QWidget*>(rootWindow().data()); };
    trayManager() = new TrayManager(tray, qApp);
    FileOperation::setPickDialogs(
        std::make_shared<FileDialogPickers>([root] { return static_cast<QWidget*>(root); }));
    FileOperation::setWriteQuestion(
        std::make_shared<ExplorerWriteQuestion>([root] { return static_cast<QWidget*>(root); }));
    QObject::connect(root, &Velloram::closeRequested, root, [] {
        if (trayManager())
            trayManager()->requestClose();
    });
    if (terminationPending())
        quitOnTerminationRequest();
    restoreWindowPositionAndSizeFromPrefs(root);
    if (waiting)
        waiting->close();
    if (Global::isMainWindow()) {
        co_await closeRunsOfEarlierProcesses();
        // What an earlier start left is read: finished calls need not be kept long any more.
        co_await EmbeddedRcloneManager::instance().followJobEndsClosely();
    }
    TaskScheduler::instance().startScheduler();
}

} // namespace

int runVelloram(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // 1. the process role
    const std::optional<StartupArguments> parsed = parseStartupArguments(arguments);
    if (!parsed) {
        std::fprintf(stderr, "Malformed additional window arguments\n");
        return 1;
    }

    if (parsed->role == ProcessRole::passwordCommand) {
        // Runs without a display: the engine calls it to unlock its configuration.
        QCoreApplication app(argc, argv);
        setApplicationNames();
        applyStartupArguments(*parsed);
        const QString password = QCoro::waitFor(loadRcloneConfigPassword(&Preferences::store()));
        std::fputs((password.isEmpty() ? QStringLiteral("N/A") : password).toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        exitApp(0);
    }

    QApplication app(argc, argv);
    // The main window hides to the tray: only the quit flow ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    setApplicationNames();
    applyStartupArguments(*parsed);

    // 2. single instance (main window only)
    SingleInstance singleInstance; // holds its lock until the process ends
    if (parsed->role == ProcessRole::mainWindow && !singleInstance.tryBecomeFirst()) {
        handOverToRunningWindow();
        return app.exec();
    }
    // From here on the main window's process ends through its quit flow, also when the session
    // ends it.
    if (parsed->role == ProcessRole::mainWindow) {
        auto* termination = new platform::TerminationRequestWatcher(&app);
        QObject::connect(termination, &platform::TerminationRequestWatcher::requested, &app,
                         [] { quitOnTerminationRequest(); });
    }
    initCoreResources();
    initViewResources();
    registerAppFonts();

    // 4. preference store
    Preferences::store();

    Velloram* window = nullptr;
    std::unique_ptr<Services> services;
    startWindow(*parsed, &window, &services);
    const int code = app.exec();
    services.reset(); // freed in reverse order of their making
    return code;
}
