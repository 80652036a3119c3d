#include "db/job.h"

Job::Hooks& Job::hooks()
{
    static Hooks h;
    return h;
}

QCoro::Task<void> Job::updateConnectionName(QString oldName, QString newName)
{
    if (hooks().updateConnectionName)
        hooks().updateConnectionName(oldName, newName);
    co_return;
}

QCoro::Task<void> Job::deleteJobByConnectionName(QString connectionName)
{
    if (hooks().deleteJobByConnectionName)
        hooks().deleteJobByConnectionName(connectionName);
    co_return;
}

QCoro::Task<int> Job::countJobsByConnectionName(QString connectionName)
{
    if (hooks().countJobsByConnectionName)
        co_return hooks().countJobsByConnectionName(connectionName);
    co_return 0;
}
