/*
 * Uses one lock file per user as the sign of the main window: the process that gets it keeps it,
 * and others can read its holder's id from the same file.
 */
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
    // Stored only after success: a failed attempt leaves m_lock as it was and drops its own
    // QLockFile on return.
    m_lock = std::move(file);
    return true;
}

std::optional<qint64> SingleInstance::holderPid(const QString& lockPath)
{
    QLockFile file(lockPath.isEmpty() ? defaultLockPath() : lockPath);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!file.getLockInfo(&pid, &host, &application) || pid <= 0)
        return std::nullopt;
    return pid;
}
