/*
 * Records the folder each explorer panel shows and keeps the list of local roots. setSyncInfo
 * looks the remote name up in localPaths, so localSyncInfo follows a panel only if its root was
 * registered first. Roots added by mounts are listed a second time in m_mountedRoots, which
 * decides what an unmount may remove.
 */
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

namespace {
QString rootOf(const QString& mountPoint)
{
    // Both "/mnt/a" and "/mnt/a/" become "/mnt/a/", so mounting and unmounting agree on the entry.
    return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
}
} // namespace

void SyncItemsInfo::addMountedRoot(const QString& mountPoint)
{
    const QString root = rootOf(mountPoint);
    if (!localPaths.contains(root)) {
        localPaths.append(root);
        m_mountedRoots.append(root);
    }
}

void SyncItemsInfo::removeMountedRoot(const QString& mountPoint)
{
    const QString root = rootOf(mountPoint);
    // A root the explorer found on its own (a drive) is not the mount's to take.
    if (m_mountedRoots.removeAll(root) > 0)
        localPaths.removeAll(root);
}

void SyncItemsInfo::removeMountedRoots()
{
    for (const QString& root : std::as_const(m_mountedRoots))
        localPaths.removeAll(root);
    m_mountedRoots.clear();
}
