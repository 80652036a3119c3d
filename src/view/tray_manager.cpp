/*
 * Closing a window and quitting the program both run through here. A close request passes a
 * one-time notice and reaches closeWindow, which hides the main window behind a tray icon, starts
 * the quit flow where there is no tray, or ends an additional window's process. The quit flow asks
 * about running jobs, tells the other windows to terminate, then stops or leaves the engine and
 * exits. These steps are coroutines: m_closing and m_quitting turn away a repeated request while
 * an earlier one is suspended, and a QPointer to the manager is checked after a wait before
 * members are used again.
 */
#include "view/tray_manager.h"

#include "controller/embedded_rclone_manager.h"
#include "controller/engine_job_stopper.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/settings_controller.h"
#include "controller/window_messages/comm_client.h"
#include "controller/window_messages/comm_server.h"
#include "l10n/app_localizations.h"
#include "util/dprint.h"
#include "util/exit_app.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/dlg_util.h"

#include <QCursor>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <exception>

namespace {

// Long enough for the engine to end a transfer and remove its unfinished file, short enough
// for a session that ends the program.
constexpr std::chrono::milliseconds kTransferStopTimeout{5000};

// Default for stopTransfers. Jobs that are still there after the wait are only logged, so they do
// not hold up the quit.
QCoro::Task<void> stopEngineTransfers()
{
    EngineJobStopper stopper;
    stopper.timeout = kTransferStopTimeout;
    const QList<int> left = co_await stopper.stopAllRunning();
    if (!left.isEmpty())
        appLogError(
            QStringLiteral("%1 engine job(s) had not stopped when the program ended").arg(left.size()));
}

QCoro::Task<void> killEmbeddedEngine()
{
    co_await EmbeddedRcloneManager::instance().kill();
}

QCoro::Task<void> leaveEmbeddedEngine()
{
    co_await EmbeddedRcloneManager::instance().keepJobEndsForNextStart();
}

// A plain show() leaves a minimized window minimized, hence showNormal for that case. Raising
// changes the stacking order only; activateWindow asks for the keyboard focus.
void bringToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Fills each empty dependency with the process's own, so the methods can call these functions
// unchecked; calling an empty std::function would throw. The window function gets no default, and
// server and client may still be null afterwards, so those three are tested at each use.
TrayManager::TrayManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    if (!m_deps.server)
        m_deps.server = Global::commServer;
    if (!m_deps.client)
        m_deps.client = Global::commClient;
    if (!m_deps.trayAvailable)
        m_deps.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!m_deps.stopTransfers)
        m_deps.stopTransfers = stopEngineTransfers;
    if (!m_deps.killEngine)
        m_deps.killEngine = killEmbeddedEngine;
    if (!m_deps.leaveEngine)
        m_deps.leaveEngine = leaveEmbeddedEngine;
    if (!m_deps.exit)
        m_deps.exit = [](int code) { exitApp(code); };
}

// Neither object has a QObject parent, and setContextMenu does not take the menu over, so both are
// deleted here. The icon goes first because it refers to the menu. Both are null when setTrayMenu
// never ran.
TrayManager::~TrayManager()
{
    delete m_trayIcon;
    delete m_menu;
}

QWidget* TrayManager::window() const
{
    return m_deps.window ? m_deps.window() : nullptr;
}

bool TrayManager::trayAvailable() const
{
    return m_deps.trayAvailable();
}

QCoro::Task<void> TrayManager::requestClose()
{
    // Ctrl+W held down or a second click while the notice is open closes once.
    if (m_closing)
        co_return;
    m_closing = true;
    QPointer<TrayManager> self(this);
    const bool proceed = co_await trayNotice();
    if (!self)
        co_return;
    // Cleared before closeWindow, so that a window brought back from the tray can be closed again.
    m_closing = false;
    if (proceed)
        closeWindow();
}

QCoro::Task<bool> TrayManager::trayNotice()
{
    QSettings& prefs = Preferences::store();
    if (prefs.value(QLatin1String(kTrayAlreadyWarnedKey)).toBool())
        co_return true;
    // Without a tray closing the main window quits: the notice would point nowhere.
    if (Global::isMainWindow() && !trayAvailable())
        co_return true;
    QPointer<TrayManager> self(this);
    // This can wait for a reply from another process, so it comes after the cheap checks, and the
    // manager may be gone when it returns.
    const bool last = co_await isLastWindow();
    if (!self || !last)
        co_return true;
    const AppLocalizations& l10n = AppLocalizations::current();
    co_await showConfirmDialog(l10n.runInBackgroundNotice(), l10n.appRunningInBackgroundTitle(),
                               QStringLiteral("OK"), false);
    // Written after the dialog has ended: if the program dies while the notice is open, the notice
    // appears again next time. No member is used after that wait, so self needs no second check.
    Preferences::store().setValue(QLatin1String(kTrayAlreadyWarnedKey), true);
    co_return true;
}

// The main window counts as last when no client is connected to its server, or when it has no
// server. An additional window cannot know this itself and asks the main window; only the exact
// reply "1" counts as yes.
QCoro::Task<bool> TrayManager::isLastWindow()
{
    if (Global::isMainWindow())
        co_return !m_deps.server || m_deps.server->getClients().isEmpty();
    if (!m_deps.client)
        co_return false;
    // Not connected, or no reply: the window closes without the notice.
    const CommResponse response = co_await m_deps.client->sendMessageAndReceiveResponse();
    if (!response.ok) {
        appLogWarning(QStringLiteral("Could not ask the main window for its windows: ") + response.error);
        co_return false;
    }
    co_return response.text == QLatin1String("1");
}

void TrayManager::closeWindow()
{
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_close_window"),
        QJsonObject{{QStringLiteral("isMainWindow"), Global::isMainWindow()},
                    {QStringLiteral("forceDestroy"), false}});
    QWidget* w = window();
    if (Global::isMainWindow()) {
        if (trayAvailable()) {
            // The icon must exist before the window is hidden, since its menu is the way to bring
            // the window back.
            setTrayMenu();
            if (w)
                w->hide();
        } else {
            // Nothing would bring a hidden window back: closing it is the way out.
            appLogInfo(QStringLiteral("This desktop has no system tray: closing the main window quits"));
            // Not awaited: closeWindow returns as soon as the quit flow first suspends, and the
            // flow continues from the event loop.
            processMainAppQuit();
        }
        return;
    }
    // Has to be sent before exit ends the process. A window with id 3 sends "child_closing:3".
    if (m_deps.client)
        m_deps.client->sendMessage(QStringLiteral("child_closing:%1").arg(Global::windowId));
    if (w)
        w->hide();
    m_deps.exit(0);
}

void TrayManager::setTrayMenu()
{
    // closeWindow calls this each time the main window goes to the tray; later calls keep the
    // first icon and menu.
    if (m_trayMenuSet)
        return;
    m_trayMenuSet = true;
    const AppLocalizations& l10n = AppLocalizations::current();
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QAction* show = m_menu->addAction(l10n.showWindow());
    // The handler compares this key and not the label, which changes with the language.
    show->setData(QStringLiteral("show_window"));
    m_menu->addSeparator();
    QAction* exit = m_menu->addAction(l10n.exit());
    exit->setData(QStringLiteral("exit_app"));
    connect(m_menu, &QMenu::triggered, this,
            [this](QAction* action) { onTrayMenuItemClick(action->data().toString()); });

    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/assets/images/app_icon_1024.png")));
    m_trayIcon->setToolTip(QStringLiteral("Velloram"));
    m_trayIcon->setContextMenu(m_menu);
    // A plain click has no built-in action, so the menu is opened at the cursor by hand. The
    // context click is left to setContextMenu; a popup here as well would open the menu twice.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context) {
            appLogDebug(QStringLiteral("onTrayIconRightMouseDown")); // the menu opens by itself
        } else if (reason == QSystemTrayIcon::Trigger) {
            appLogDebug(QStringLiteral("onTrayIconMouseDown"));
            m_menu->popup(QCursor::pos());
        }
    });
    m_trayIcon->show();
    if (!m_trayIcon->isVisible() && trayAvailable())
        appLogError(QStringLiteral("Error setting tray menu: the tray icon could not be shown"));
}

// Additional windows are separate processes and can only be asked by message; this process's own
// window is brought forward directly.
void TrayManager::showAllWindow()
{
    if (m_deps.server)
        m_deps.server->broadcastMessage(QStringLiteral("show_window"));
    if (QWidget* w = window())
        bringToFront(w);
}

void TrayManager::onTrayMenuItemClick(const QString& key)
{
    appLogDebug(QStringLiteral("onTrayMenuItemClick: ") + key);
    if (key == QLatin1String("show_window"))
        showAllWindow();
    else if (key == QLatin1String("exit_app"))
        processMainAppQuit();
}

QString TrayManager::prepareDialogContent(bool killRclone)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    return killRclone ? l10n.confirmQuitAppAndCancelAllActiveTransfers()
                      : l10n.confirmCloseAppWhenJobsRunning();
}

QCoro::Task<bool> TrayManager::processMainAppQuit(QuitQuestions questions)
{
    const bool ask = questions == QuitQuestions::ask;
    // With questions, a second request during a running quit returns at once, so two dialogs never
    // stack. With QuitQuestions::none it passes even while m_quitting is set, because an open
    // dialog must not block the end of the session.
    if (!Global::isMainWindow() || (m_quitting && ask))
        co_return false;
    m_quitting = true;
    QPointer<TrayManager> self(this);
    UsageDataCollector& usage = UsageDataCollector::instance();
    co_await usage.logEvent(QStringLiteral("on_process_main_app_quit"));
    co_await usage.sendDataOnClose();
    if (!self)
        co_return false;
    bool abandoned = false;
    try {
        // Without a preferences provider the setting cannot be read, and the engine is then
        // stopped with the program.
        const bool kill =
            sharedPreferencesProvider() ? settingsControllerProvider().state().killRcloneWithApp : true;
        const QList<int> clients = m_deps.server ? m_deps.server->getClients() : QList<int>();
        bool jobsRunning = !jobStatsByJobIdProvider().state().isEmpty();
        appLogDebug(QStringLiteral("jobsRunning = ") +
                    (jobsRunning ? QStringLiteral("true") : QStringLiteral("false")));
        // The other windows are asked only when this process knows of no running job, one after
        // the other, and the first "yes" ends the round. The server is held by a QPointer because
        // it can be deleted during a wait.
        if (ask && !jobsRunning && m_deps.server) {
            QPointer<CommServer> server(m_deps.server);
            for (int id : clients) {
                if (!server)
                    break;
                const CommResponse response = co_await server->sendMessageAndReceiveResponse(id);
                if (!self)
                    co_return false;
                if (!response.ok) {
                    appLogError(QStringLiteral("has_jobs_running: ") + response.error);
                    // A window that fails to answer counts as having no jobs, so it cannot block
                    // the quit.
                    continue;
                }
                if (response.text == QLatin1String("yes")) {
                    jobsRunning = true;
                    break;
                }
            }
        }
        if (ask && jobsRunning) {
            // Asked where the user sees it: a window hidden in the tray comes forward first.
            QPointer<QWidget> w = window();
            // Remembered so that a refused quit puts the window back in the tray where it was.
            const bool wasHidden = w && !w->isVisible();
            if (w)
                bringToFront(w);
            const bool proceed = co_await showConfirmDialog(prepareDialogContent(kill));
            if (!self)
                co_return false;
            if (!proceed) {
                if (w && wasHidden)
                    w->hide();
                // The program runs on after a refusal, so the timer is resumed after the
                // sendDataOnClose above, and clearing m_quitting lets the next Exit ask again.
                usage.resumeUploadTimer();
                m_quitting = false;
                co_return false;
            }
        }
        // Sent only once the quit is settled: a refusal above leaves the other windows untouched.
        // They are told before the engine is stopped.
        if (m_deps.server)
            m_deps.server->broadcastMessage(QStringLiteral("terminate"));
        co_await closeAppAndKillRclone(kill);
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("Quit abandoned: ") + QString::fromUtf8(error.what()));
        abandoned = true;
    } catch (...) {
        appLogError(QStringLiteral("Quit abandoned"));
        abandoned = true;
    }
    // Reached after a normal end as well as after a caught exception. Only the exception leaves
    // the program running, so only then is the timer resumed.
    if (self) {
        m_quitting = false;
        if (abandoned)
            usage.resumeUploadTimer();
    }
    co_return abandoned;
}

QCoro::Task<void> TrayManager::closeAppAndKillRclone(bool killRclone)
{
    QPointer<TrayManager> self(this);
    if (killRclone) {
        // The engine writes in place: ended mid-transfer it would leave a cut file under the
        // real name (or a ".partial" one). Its jobs stop first, as Cancel stops them, and the
        // engine removes what they left unfinished.
        QPointer<CustomDialog> notice;
        // With the window hidden or absent there is no notice, and the transfers are stopped
        // without one.
        if (QWidget* w = window(); w && w->isVisible()) {
            notice = showLoadingDialog(w);
            // The busy notice, saying what the quit waits for.
            for (QLabel* label : notice->findChildren<QLabel*>())
                label->setText(AppLocalizations::current().stoppingActiveTransfers());
        }
        // Must finish before killEngine, since the engine itself has to end the jobs and tidy up
        // after them. The notice may have been deleted meanwhile, which its QPointer shows.
        co_await m_deps.stopTransfers();
        if (notice)
            notice->close();
        if (!self)
            co_return;
        co_await m_deps.killEngine();
    } else {
        co_await m_deps.leaveEngine();
    }
    if (!self)
        co_return;
    // Window and icon disappear first, so nothing can be clicked while the process ends.
    if (QWidget* w = window())
        w->hide();
    if (m_trayIcon)
        m_trayIcon->hide();
    m_deps.exit(0);
}
