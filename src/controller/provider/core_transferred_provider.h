#pragma once

#include "controller/job_group_info.h"
#include "model/engine_identity.h"
#include "model/transferred_item.h"
#include "util/async_lock.h"
#include "util/notifier.h"

#include <QCoroTask>
#include <QList>

// The finished files of one job.
struct TransferredJob
{
    int jobId = 0;
    QList<TransferredItem> transferredItems;
    JobGroupInfoPtr jobGroupInfo;
    bool expanded = false;
    // Files that were in flight when the job ended without its engine telling how (the engine
    // stopped or fell silent): each carries an error saying that it may be incomplete.
    QList<TransferredItem> unfinishedItems = {};
    EngineIdentity engine = {}; // an entry belongs to one job of one engine
};

// The finished files of every tracked job, newest job first.
class CoreTransferredNotifier : public Notifier<QList<TransferredJob>>
{
    Q_OBJECT
public:
    using Notifier::Notifier;

    // Refreshes the job's entry from the engine; an empty answer changes nothing, except that a
    // job whose record carries a failure gets its entry. A job is named by its id and its engine;
    // `info` is its record (null: the one under its key). A job of an engine that is no longer the
    // selected one is not read.
    QCoro::Task<void> fetchTransferredByJob(int jobId, EngineIdentity engine = {}, JobGroupInfoPtr info = {});
    // A job that ended without its engine telling how: its entry (put first when it had none)
    // takes the files that were in flight, and is shown expanded when there are any, so that
    // the user sees which files may be incomplete. The job's record carries the failure.
    void addEndedJob(int jobId, EngineIdentity engine, JobGroupInfoPtr info,
                     QList<TransferredItem> unfinished);
    // The job ended after all, with its engine telling how: its files are no longer in doubt.
    void dropUnfinishedItems(int jobId, EngineIdentity engine);
    // Without an engine: every entry of the id.
    void removeTransferredItem(int jobId, std::optional<EngineIdentity> engine = std::nullopt);
    // The job's files whose error is present and not empty.
    int countErrorsForJob(int jobId) const;
    void toggleExpand(int jobId, std::optional<EngineIdentity> engine = std::nullopt);
    void clear() { setState({}); }
    std::optional<TransferredJob> entryOf(int jobId) const;

    // Set by the jobs pane the first time it shows its Completed table.
    bool completedShown = false;

private:
    AsyncLock m_lock;
};

CoreTransferredNotifier& coreTransferredJobProvider();
