#pragma once

#include "db/job.h"

#include <QCoroTask>
#include <QList>
#include <optional>

// ---- Saving a sync job with its extra destinations ------------------------------------------
// A job with extra destinations is one parent row and one child row per extra destination.
// The dialog's save writes them all in one transaction: a failure leaves what was stored as
// it was.

struct SyncJobSave
{
    // The parent row's cells. With an id, the stored job of that id is edited: its own row is
    // updated and keeps its creation time and last run; so does each child row that a child of
    // the save replaces, and the other child rows go.
    Job parent;
    // The child rows' cells (the destination of each), in order.
    QList<Job> children;
    // For each child, the id of the stored child row it replaces: that row is updated in place
    // (a replaced id that is no longer stored gives a new row, which takes its run history).
    QList<std::optional<qint64>> replacedChildIds;
};

// The stored parent row (with its child id list); throws DbError when anything failed, and
// then nothing was changed.
QCoro::Task<Job> saveSyncJob(SyncJobSave save);
