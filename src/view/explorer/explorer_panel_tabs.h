#pragma once

#include "model/file_item.h"
#include "model/remote_item.h"

#include <QList>
#include <QString>

// One tab of a panel: one remote, or the local disk roots.
struct ExplorerTabViewContent
{
    QString tabLabel;
    int tabBarViewIndex = 0;
    int tabIndex = 0;
    QList<RemoteItem> rootItems; // never empty; the first root stands for the tab
    FileItemPtr selectedFolder;  // the folder its pane shows, once known
    QString key;                 // unique to the tab

    QString remoteType() const { return rootItems.isEmpty() ? QString() : rootItems.first().type; }
    QString provider() const
    {
        return rootItems.isEmpty() ? QString() : rootItems.first().provider.value_or(QString());
    }
    bool isLocal() const { return !rootItems.isEmpty() && rootItems.first().isLocal; }
    // The stored form: "label/type/provider".
    QString storedText() const;
};

// What the folder lists, the file commands and the remote cards ask of the explorer panel at an
// index: its tabs, the selected one, and a new tab for a remote. Each panel registers itself
// under its index while it lives.
class ExplorerPanelTabs
{
public:
    virtual ~ExplorerPanelTabs() = default;
    virtual void addTab(const QString& remoteName, const QString& remoteType = {},
                        const QString& provider = {}, bool save = true) = 0;
    virtual const QList<ExplorerTabViewContent>& tabs() const = 0;
    virtual int selectedTabIndex() const = 0;
};

// The panel registered at `index` (0 to 2), or null.
ExplorerPanelTabs* explorerPanelTabsAt(int index);
// Registers `panel` at `index` (0 to 2; others are ignored); null clears the place.
void setExplorerPanelTabsAt(int index, ExplorerPanelTabs* panel);
