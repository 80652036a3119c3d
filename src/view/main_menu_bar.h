#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class CustomMainMenuButton;
class CustomMenuItem;
class QHBoxLayout;
class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

// The ribbon under the title bar: four tabs (Home, Remote, Settings, Help) and the command
// panel of the selected tab. Pinned, the panel always shows; unpinned, it opens when a tab is
// clicked and closes after a command, a second click on that tab or a click on its empty area.
// The pin state is kept in "isMenuVisible". Every command records its usage event first.
class MainMenuBar : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kMenuVisibleKey = QStringLiteral("isMenuVisible");
    static constexpr int kTabRowHeight = 30;
    static constexpr int kPanelHeight = 52;

    enum Tab { none = -1, home = 0, remote = 1, settings = 2, help = 3 };

    MainMenuBar(int viewCount, std::function<void()> toggleViewCount,
                std::function<void()> updateExplorerLayout, QWidget* parent = nullptr);

    int selectedTab() const { return m_selectedTab; }
    bool isPinned() const { return m_pinned; }
    bool isShownWhileUnpinned() const { return m_shownWhileUnpinned; }
    // Whether the command panel shows (pinned, or opened while unpinned).
    bool isPanelShown() const { return m_pinned || m_shownWhileUnpinned; }

    void setViewCount(int count);
    // The action of "New Window" (an additional window of the program); without one the command
    // is not offered.
    void setNewWindowAction(std::function<void()> action);

    void loadMenuVisibility();
    void selectMenu(int index);
    void toggleMenuVisibility();
    void saveMenuVisibility(bool pinned);
    // A click on a command or on the panel's empty area: an unpinned panel closes.
    void afterClick();

    // The command buttons of the panel shown now, left to right.
    QList<CustomMainMenuButton*> commandButtons() const;
    QToolButton* pinButton() const { return m_pinButton; }
    QList<CustomMenuItem*> tabItems() const { return m_tabs; }

    // The width of `text` in one line at 12 points bold.
    static int calculateTextWidth(const QString& text);

private:
    void rebuild();
    void rebuildTabs();
    void rebuildPanel();
    void showPanel(bool shown);
    CustomMainMenuButton* command(const QString& objectName, const QIcon& icon, const QString& label,
                                  std::function<void()> action, bool rotated = false);
    void addSeparator();
    QIcon icon(const QString& path, bool accent = false) const;

    int m_viewCount = 2;
    std::function<void()> m_toggleViewCount;
    std::function<void()> m_updateExplorerLayout;
    std::function<void()> m_newWindow;
    int m_selectedTab = home;
    bool m_pinned = true;
    bool m_shownWhileUnpinned = false;
    bool m_panelWasShown = true;

    QWidget* m_tabRow = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    QList<CustomMenuItem*> m_tabs;
    QWidget* m_panelHolder = nullptr;
    QWidget* m_panel = nullptr;
    QHBoxLayout* m_panelLayout = nullptr;
    QWidget* m_commandsRow = nullptr;
    QHBoxLayout* m_commandsLayout = nullptr;
    QToolButton* m_pinButton = nullptr;
    QWidget* m_line = nullptr;
    QPointer<QPropertyAnimation> m_animation;
};
