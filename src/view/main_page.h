#pragma once

#include "controller/connection_controller.h"
#include "model/connection_info.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;
class LogViewer;
class CustomDialog;
class MainMenuBar;

// The only screen of every window: its own title bar, the ribbon, one or two explorer panels,
// the resizable jobs pane and the status bar; a log console when no connection is selected.
class MainPage : public QWidget
{
    Q_OBJECT
public:
    explicit MainPage(QWidget* parent = nullptr);
    ~MainPage() override;

    static MainPage* instance(); // the page of this process, once made

    int viewCount() const { return m_viewCount; }
    MainMenuBar* menuBar() const { return m_menuBar; }
    int jobsPaneHeight() const { return m_jobsPaneHeight; }
    bool showsNoConnectionView() const;
    QString statusConnectionText() const;

    // One panel, two panels, and back.
    void toggleViewCount();
    void saveViewCount(int count);
    void updateExplorerLayout();
    // Shows both panels, each on its side of a job: the remote's tab at the path in it.
    void updateViewCountAndAddTabs(const QString& sourceRemote, const QString& destinationRemote,
                                   const QString& sourcePath = {}, const QString& destinationPath = {});
    // One drag step of the jobs pane handle, `delta` positive downwards.
    void dragJobsPaneHandle(double delta);

    // Start-up checks.
    QCoro::Task<void> initializeControllers();
    QCoro::Task<bool> testSelectedConnection();
    CustomDialog* showNoConnectionDialog();
    QCoro::Task<void> checkForMonthlyUpdate();
    void loadViewCount();

    // The page's window frame buttons.
    void minimizeWindow();
    void toggleMaximized();
    void requestClose();

signals:
    void closeRequested();
    void viewCountChanged(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMainView();
    void buildNoConnectionView();
    QWidget* buildCustomTitleBar();
    QWidget* buildCustomMenuBar();
    QWidget* buildStatusBar(bool withConnection);
    QWidget* buildResizeHandle();
    void rebuildPanels();
    void onConnectionChanged();
    void updateStatusBar();
    void retranslate();
    void applyTheme();

    int m_viewCount = 1;
    int m_jobsPaneHeight = 240;
    std::shared_ptr<ConnectionInfo> m_rememberedConnection;
    // What the panels were last shown with: the connection's state and the engine process.
    ConnectionState m_shownState = ConnectionState::checking;
    quint64 m_shownEngine = 0;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_mainView = nullptr;
    QWidget* m_noConnectionView = nullptr;
    QWidget* m_titleBar = nullptr;
    MainMenuBar* m_menuBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_homeIcon = nullptr;
    QWidget* m_panelsRow = nullptr;
    QHBoxLayout* m_panelsLayout = nullptr;
    QWidget* m_jobsPane = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_noConnectionVersionLabel = nullptr;
    QLabel* m_connectionLabel = nullptr;
    QPushButton* m_noConnectionSettingsButton = nullptr;
    QPushButton* m_noConnectionManagerButton = nullptr;
    QPointer<CustomDialog> m_noConnectionDialog;
    bool m_noConnectionShown = false;
};
