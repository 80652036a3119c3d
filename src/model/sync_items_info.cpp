#include "model/sync_items_info.h"

#include "util/service_slot.h"

#include <stdexcept>

SyncItemsInfo& SyncItemsInfo::instance()
{
    return ServiceSlot<SyncItemsInfo>::get();
}

void SyncItemsInfo::setSyncInfo(int panelIndex, const QString& remoteName, const QString& path)
{
    if (panelIndex < 0 || panelIndex >= syncInfos.size())
        throw std::out_of_range("Index out of range");
    syncInfos[panelIndex] = SyncInfo{remoteName, path};
    if (localPaths.contains(remoteName))
        localSyncInfo = SyncInfo{remoteName, path};
}

SyncInfo SyncItemsInfo::syncInfoAt(int panelIndex) const
{
    if (panelIndex < 0 || panelIndex >= syncInfos.size())
        return {};
    return syncInfos[panelIndex];
}
