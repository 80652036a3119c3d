#pragma once

#include "util/rclone_path.h"

#include <QList>
#include <QString>

struct SyncInfo
{
    QString remoteName; // without ":", or a local root
    QString path;
    bool operator==(const SyncInfo&) const = default;
};

// What each explorer panel shows, so that dialogs opened from the explorer start on the
// folder the user is looking at, and the local roots that the Local Disk tab registered.
class SyncItemsInfo : public LocalRoots
{
public:
    static SyncItemsInfo& instance();

    int viewCount = 2;
    QList<SyncInfo> syncInfos{SyncInfo{}, SyncInfo{}, SyncInfo{}};
    QStringList localPaths;
    SyncInfo localSyncInfo;

    // Throws std::out_of_range("Index out of range") for a panel index outside 0..2.
    void setSyncInfo(int panelIndex, const QString& remoteName, const QString& path);
    // The entry of a panel, or an empty one for an index outside the entries.
    SyncInfo syncInfoAt(int panelIndex) const;

    // A mounted drive or folder is a local root (its mount point and "/") from its mount until
    // it is unmounted; mounting the same place again adds no second entry.
    void addMountedRoot(const QString& mountPoint);
    void removeMountedRoot(const QString& mountPoint);
    // Every mount went: the roots that mounts added go with them.
    void removeMountedRoots();

    // One of `localPaths`.
    bool isLocalRoot(const QString& text) const override { return localPaths.contains(text); }

private:
    QStringList m_mountedRoots;
};
