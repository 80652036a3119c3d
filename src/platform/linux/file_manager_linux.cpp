#include "platform/file_manager.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {
void openFolderInFileManager(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void revealInFileManager(const QString& path, bool isDir)
{
    // Only a folder is handed to the desktop: a file's own URL would start the program
    // registered for it.
    openFolderInFileManager(revealFolderOf(path, isDir));
}
} // namespace platform
