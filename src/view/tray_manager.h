#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class CommClient;
class CommServer;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The close path of every window, the main window's tray icon and its menu, and the quit
// flow. Closing the main window hides it to the tray; where the desktop has no tray it quits,
// as Exit in the tray menu does: the program ends after asking when jobs still run in any
// window. Closing an additional window ends its process.
class TrayManager : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // This process's window.
        std::function<QWidget*()> window;
        // The main window's server / an additional window's client (default: the process's own).
        CommServer* server = nullptr;
        CommClient* client = nullptr;
        // Whether the desktop shows tray icons.
        std::function<bool()> trayAvailable;
        // Stops the engine's unfinished jobs as Cancel does and waits, bounded, for their end.
        std::function<QCoro::Task<void>()> stopTransfers;
        // Stops the embedded engine.
        std::function<QCoro::Task<void>()> killEngine;
        // Prepares the embedded engine to run on without the program.
        std::function<QCoro::Task<void>()> leaveEngine;
        // Ends the process.
        std::function<void(int)> exit;
    };

    static constexpr const char* kTrayAlreadyWarnedKey = "tray_already_warned";

    // Whether the quit flow may ask the user (Exit, a close without tray) or must not (the
    // session ends the program).
    enum class QuitQuestions { ask, none };

    explicit TrayManager(Dependencies dependencies, QObject* parent = nullptr);
    ~TrayManager() override;

    // A close request of the window: the background notice, then closeWindow.
    QCoro::Task<void> requestClose();
    // Shows the background notice once per installation when the closing window is the last
    // visible one; always true.
    QCoro::Task<bool> trayNotice();
    QCoro::Task<bool> isLastWindow();
    // Main window: hides it to the tray, or quits where there is no tray. Additional window:
    // tells the main window and ends.
    void closeWindow();
    // Installs the tray icon and its menu, once per process.
    void setTrayMenu();
    // Shows every window of the program.
    void showAllWindow();
    void onTrayMenuItemClick(const QString& key);
    // The quit flow; false when the program ends or the user kept it running, true when it was
    // abandoned on a failure. Without questions it does not ask whether jobs run anywhere and
    // goes on even while a question of an earlier quit is open.
    QCoro::Task<bool> processMainAppQuit(QuitQuestions questions = QuitQuestions::ask);
    static QString prepareDialogContent(bool killRclone);
    QCoro::Task<void> closeAppAndKillRclone(bool killRclone);

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_menu; }

private:
    QWidget* window() const;
    bool trayAvailable() const;

    Dependencies m_deps;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_menu = nullptr;
    bool m_trayMenuSet = false;
    bool m_closing = false;
    bool m_quitting = false;
};
