#pragma once

#include "model/file_item.h"
#include "model/remote_item.h"
#include "view/explorer/explorer_panel_tabs.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

class ExplorerView;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// An explorer panel: a strip of tabs per remote over the pane of the selected tab. The first
// panel starts with the Local Disk tab. The remote tabs are stored per panel under "tabs_" and
// the panel index and come back at the next start. Without tabs it shows the remote grid.
class ExplorerPanelView : public QWidget, public ExplorerPanelTabs
{
    Q_OBJECT
public:
    static constexpr int kTabStripHeight = 32;

    ExplorerPanelView(bool isFirst, int tabBarViewIndex, QWidget* parent = nullptr);
    ~ExplorerPanelView() override;

    int panelIndex() const { return m_tabBarViewIndex; }
    bool isFirst() const { return m_isFirst; }

    void addTab(const QString& remoteName, const QString& remoteType = {}, const QString& provider = {},
                bool save = true) override;
    void addTabWithRootItems(QList<RemoteItem> rootItems, const QString& tabLabel = {});
    void removeTabByIndex(int index);
    // "currentRemoteName" and "path" of the selected tab; empty for an index out of range.
    QVariantMap selectTab(int index);
    // Shows a job's side: the tab of its remote (the Local Disk tab for a local root), opened when
    // none is there, on the folder at `path` in it.
    void selectJobTab(const QString& remoteName, const QString& path = {});
    // The Local Disk tab holding the local root `root` ("/", "D:/"), else the first Local Disk
    // tab; -1 when the panel has none.
    int localTabIndex(const QString& root) const;
    void resetTabs();
    void loadTabs();
    void saveTabs();
    QCoro::Task<void> addLocalDiskTab();
    // Local Disk tab, stored tabs, then the first tab (the first panel's start).
    QCoro::Task<void> startFirstPanel();
    // The Local Disk tab (added when the panel has none) on the folder at `path` of `root`.
    QCoro::Task<void> showLocalFolder(QString root, QString path);

    // The add button's menu over the remote list as it is, opened at the button (none when the
    // remote list is empty: the remote dialog opens instead).
    QMenu* showAddMenu();
    // The add button: the remote list is read again from the engine, then the menu opens.
    QCoro::Task<void> openAddMenu();
    // An entry's data: a remote's name opens its tab; none (the wizard's entry) opens the wizard.
    void handleMenuSelection(const QVariant& remoteName);

    const QList<ExplorerTabViewContent>& tabs() const override { return m_tabs; }
    int selectedTabIndex() const override { return m_selectedTabIndex; }
    ExplorerView* paneAt(int index) const;
    ExplorerView* selectedPane() const { return paneAt(m_selectedTabIndex); }
    QString selectedRemote() const;
    bool showsRemoteGrid() const;

    static int tabWidth(int panelWidth, int tabCount);
    static int gridColumns(int panelWidth);

signals:
    void tabsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleSelectedItemChanged(const QString& tabKey, FileItemPtr folder);
    void rebuildStrip();
    void rebuildGrid();
    void showSelected();
    void applyTheme();
    QWidget* makePaneFrame(const ExplorerTabViewContent& tab);
    // The tab's content: its pane, or the text that its remote is gone.
    void fillPaneFrame(QWidget* frame, const ExplorerTabViewContent& tab, bool remoteGone);
    // Follows the remote list: a tab whose remote the engine no longer has says so; one whose
    // remote is back, or whose remote's set-up changed, shows it anew.
    void followRemoteList();

    bool m_isFirst = false;
    int m_tabBarViewIndex = 0;
    QList<ExplorerTabViewContent> m_tabs;
    QList<QPointer<QWidget>> m_frames; // one per tab, in tab order
    int m_selectedTabIndex = 0;
    quint64 m_nextKey = 1;
    quint64 m_resetGeneration = 0;
    bool m_addMenuPending = false;              // the add button's menu waits for the remote list
    QSet<QString> m_goneTabs;                   // keys of the tabs whose remote is gone
    QHash<QString, QJsonObject> m_knownRemotes; // each remote's set-up as the list last read it

    QScrollArea* m_stripArea = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_stripLayout = nullptr;
    QToolButton* m_addButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_gridPage = nullptr;
};

// The panels of this window by index 0, 1 and 2 (null where none is shown).
ExplorerPanelView* explorerPanelAt(int index);
