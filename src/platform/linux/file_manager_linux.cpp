#include "platform/file_manager.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {
void openFolderInFileManager(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
} // namespace platform
