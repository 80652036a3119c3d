/*
 * Looks a stored name up among the remotes, then among the local roots, and returns the match's
 * icon as an image or a pixmap.
 */
#include "view/explorer/remote_icon.h"

#include "controller/fetchremotelist.h"
#include "model/remote_item.h"
#include "model/sync_items_info.h"
#include "view/explorer/item_display.h"

QImage remoteIconImage(const QString& name, int size)
{
    if (name.isEmpty())
        return {};
    std::optional<RemoteItem> item = fetchRemoteListProvider().getRemoteItem(name);
    // The remote list wins when both know the name. This item exists only to supply its icon.
    if (!item && SyncItemsInfo::instance().localPaths.contains(name))
        item = RemoteItem(name, QStringLiteral("local"), true);
    return item ? item->getIconImage(size) : QImage();
}

QPixmap remoteIconPixmap(const QString& name, int size)
{
    const QImage image = remoteIconImage(name, size);
    return image.isNull() ? unknownRemoteIcon(size) : QPixmap::fromImage(image);
}
