#pragma once

#include <QLockFile>
#include <memory>
#include <optional>

// Whether this is the only main window of the user. The first one keeps its lock until it
// ends; a later start finds it taken.
class SingleInstance
{
public:
    // True when this process is the first main window: it then holds the lock until this
    // object goes.
    bool tryBecomeFirst(const QString& lockPath = QString());
    static QString defaultLockPath();
    // The process that holds the lock now; none when no process holds it.
    static std::optional<qint64> holderPid(const QString& lockPath = QString());

private:
    std::unique_ptr<QLockFile> m_lock;
};
