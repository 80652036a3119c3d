#include "platform/file_manager.h"

#include <algorithm>

namespace platform {
QString revealFolderOf(const QString& path, bool isDir)
{
    if (isDir)
        return path;
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return path;
    // A file at a root ("/a.txt", "D:/a.txt") is shown in that root.
    return path.left(cut == 0 || path.at(cut - 1) == QLatin1Char(':') ? cut + 1 : cut);
}
} // namespace platform
