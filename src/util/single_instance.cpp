#include "util/single_instance.h"

#include <QDir>
#include <QStandardPaths>

QString SingleInstance::defaultLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return QDir(folder).filePath(QStringLiteral("velloram-main-%1.lock").arg(user));
}

bool SingleInstance::tryBecomeFirst(const QString& lockPath)
{
    auto file = std::make_unique<QLockFile>(lockPath.isEmpty() ? defaultLockPath() : lockPath);
    file->setStaleLockTime(0); // a lock left by a process that died is taken over
    if (!file->tryLock(100))
        return false;
    m_lock = std::move(file);
    return true;
}
