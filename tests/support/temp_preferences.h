#pragma once

#include <QTemporaryDir>
#include <memory>

// Puts an empty preference store in a temporary folder in place of the user's store, and
// the user's back when it goes; each change of store gives the test fresh services over it.
class TempPreferences
{
public:
    TempPreferences();
    ~TempPreferences();
    QString filePath() const;
    // Reopens the store from its file, with fresh services, as a new process would.
    void reopen();
    // Gives the usage collector a service address (a closed loopback port), so that it records
    // events; it takes none while no service is set.
    void recordUsageEvents();

private:
    QTemporaryDir m_dir;
};
