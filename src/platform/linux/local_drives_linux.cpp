/*
 * Reports the root as the single drive; its free space is set only when the volume is valid and
 * ready.
 */
#include "platform/local_drives.h"

#include <QStorageInfo>

namespace platform {
QCoro::Task<QList<WindowsDrive>> localDrives()
{
    WindowsDrive root;
    root.driveLetter = QStringLiteral("/");
    const QStorageInfo storage(QStringLiteral("/"));
    if (storage.isValid() && storage.isReady())
        root.freeSpace = storage.bytesAvailable();
    co_return QList<WindowsDrive>{root};
}
} // namespace platform
