#include "app/startup.h"

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/file_operation.h"
#include "controller/services.h"
#include "controller/settings_controller.h"
#include "controller/task_scheduler.h"
#include "util/common.h"
#include "util/dprint.h"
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
#include "view/main_page.h"
#include "view/root_view.h"
#include "view/update_check.h"
#include "view/window_placement_widget.h"

#include <QApplication>
#include <QCoroTimer>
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

// The main window's close: the usage data goes out, the engine stops when the settings ask,
// and the process ends.
QCoro::Task<void> closeWindow()
{
    if (Global::isMainWindow()) {
        co_await UsageDataCollector::instance().logEvent(QStringLiteral("on_process_main_app_quit"));
        co_await UsageDataCollector::instance().sendDataOnClose();
        if (settingsControllerProvider().state().killRcloneWithApp)
            co_await EmbeddedRcloneManager::instance().kill();
    }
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
    // 7. database library
    initDatabase();
    // 8. connections and the embedded engine
    co_await initEmbeddedRclone();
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
    // 11. the window
    UsageDataCollector::instance().logEvent(QStringLiteral("run_main_app"));
    UsageDataCollector::instance().startUploadTimer();
    settingsControllerProvider();
    auto* root = new Velloram;
    *window = root;
    FileOperation::setPickDialogs(
        std::make_shared<FileDialogPickers>([root] { return static_cast<QWidget*>(root); }));
    QObject::connect(root, &Velloram::closeRequested, root, [] { closeWindow(); });
    TaskScheduler::instance().startScheduler();
    restoreWindowPositionAndSizeFromPrefs(root);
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
    setApplicationNames();
    applyStartupArguments(*parsed);

    // 2. single instance (main window only)
    SingleInstance singleInstance; // holds its lock until the process ends
    if (parsed->role == ProcessRole::mainWindow && !singleInstance.tryBecomeFirst()) {
        activateCurrentApp();
        exitApp(0);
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
