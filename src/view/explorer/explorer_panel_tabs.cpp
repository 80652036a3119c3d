/*
 * Keeps one table of three panel pointers, without owning them, so other code can reach a panel by
 * index; a tab's stored text joins its parts with slashes.
 */
#include "view/explorer/explorer_panel_tabs.h"

#include <array>

namespace {

std::array<ExplorerPanelTabs*, 3>& panels()
{
    static std::array<ExplorerPanelTabs*, 3> registered{};
    return registered;
}

} // namespace

QString ExplorerTabViewContent::storedText() const
{
    return tabLabel + QLatin1Char('/') + remoteType() + QLatin1Char('/') + provider();
}

ExplorerPanelTabs* explorerPanelTabsAt(int index)
{
    return index >= 0 && index < 3 ? panels()[index] : nullptr;
}

void setExplorerPanelTabsAt(int index, ExplorerPanelTabs* panel)
{
    if (index >= 0 && index < 3)
        panels()[index] = panel;
}
