#include "platform/file_manager.h"

#include <QProcess>

namespace platform {
void openFolderInFileManager(const QString& path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QProcess::startDetached(QStringLiteral("explorer"), {native});
}

void revealInFileManager(const QString& path, bool isDir)
{
    if (isDir) {
        openFolderInFileManager(path);
        return;
    }
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // "/select," shows the file selected in its folder instead of opening it.
    QProcess::startDetached(QStringLiteral("explorer"), {QStringLiteral("/select,") + native});
}
} // namespace platform
