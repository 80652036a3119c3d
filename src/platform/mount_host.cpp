#include "platform/mount_host.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

bool macFuseFilesPresent(const QString& libFolder, const QString& fuseTFolder, QString* error)
{
    const QDir lib(libFolder);
    if (!lib.exists() || !lib.isReadable()) {
        if (error)
            *error = QStringLiteral("cannot list ") + libFolder;
        return false;
    }
    const QStringList entries = lib.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& entry : entries)
        if (entry.contains(QLatin1String("libosxfuse")) && entry.endsWith(QLatin1String(".dylib")))
            return true;
    return QFileInfo(fuseTFolder).exists();
}

} // namespace platform
