#pragma once

#include <QLockFile>
#include <memory>

// Whether this is the only main window of the user. The first one keeps its lock until it
// ends; a later start finds it taken.
class SingleInstance
{
public:
    // True when this process is the first main window (it now holds the lock).
    static bool tryBecomeFirst(const QString& lockPath = QString());
    static QString defaultLockPath();
    static void releaseForTests();

private:
    static std::unique_ptr<QLockFile>& lock();
};
