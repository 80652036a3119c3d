#pragma once

#include <QLockFile>
#include <memory>

// Whether this is the only main window of the user. The first one keeps its lock until it
// ends; a later start finds it taken.
class SingleInstance
{
public:
    // True when this process is the first main window: it then holds the lock until this
    // object goes.
    bool tryBecomeFirst(const QString& lockPath = QString());
    static QString defaultLockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
};
