#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

// The stored sync jobs (table `job`): the calls that connections make on them.
class Job
{
public:
    // Gives the jobs of a connection its new display name.
    static QCoro::Task<void> updateConnectionName(QString oldName, QString newName);
    // Deletes the jobs of a connection.
    static QCoro::Task<void> deleteJobByConnectionName(QString connectionName);
    // How many stored jobs belong to a connection (the count a deletion would remove).
    static QCoro::Task<int> countJobsByConnectionName(QString connectionName);

    // Where the calls go until the job database is opened; tests watch them here.
    struct Hooks
    {
        std::function<void(const QString&, const QString&)> updateConnectionName;
        std::function<void(const QString&)> deleteJobByConnectionName;
        std::function<int(const QString&)> countJobsByConnectionName;
    };
    static Hooks& hooks();
};
