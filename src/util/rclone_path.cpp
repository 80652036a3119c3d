#include "util/rclone_path.h"

#include <QDir>
#include <QStandardPaths>

QString getDefaultLogFolderPath()
{
    // Ask the platform rather than build "C:\Users\<name>\Documents": the Documents folder
    // can be redirected, and the account name need not be the profile folder's name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(folder);
}
