#include "platform/file_manager.h"

#include <QProcess>

namespace platform {
void openFolderInFileManager(const QString& path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QProcess::startDetached(QStringLiteral("explorer"), {native});
}
} // namespace platform
