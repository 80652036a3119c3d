/*
 * Builds the process's long-lived services in dependency order, publishes them through ServiceSlot
 * and takes them down again. The constructor makes the objects one after another; the settings
 * controller alone waits for the first call of settings() and is reached through the SettingsHome
 * slot. The engine client reports to these services through lambdas that find their target when
 * called. Teardown has two stages: retire() stops timers and empties the slots while the objects
 * live on, then the destructor frees them. A service added here needs a member, an installed()
 * call and a cleared slot in retire().
 */
#include "controller/services.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/core_stat_job_manager.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/job_group_info.h"
#include "controller/mount_controller.h"
#include "controller/provider/compare_retrieving_provider.h"
#include "controller/provider/compare_transferitem_provider.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/remote_controller.h"
#include "controller/settings_controller.h"
#include "controller/task_scheduler.h"
#include "model/cut_copy_paste.h"
#include "model/sync_items_info.h"
#include "util/service_slot.h"

namespace {

// Returns a reference to the one static pointer, so the constructor and retire() assign through
// the same call that current() reads.
Services*& currentSet()
{
    static Services* set = nullptr;
    return set;
}

// Gives one entry per remote in list order and keeps duplicates: two remotes of type "drive" yield
// "drive" twice.
QStringList selectedRemoteTypes()
{
    QStringList types;
    for (const RemoteItem& item : fetchRemoteListProvider().remoteItems())
        types.append(item.type);
    return types;
}

// What the engine client hands up: its job state lines to the log, a refused or unreachable
// engine under a user command to the connection controller, a folder's file count to the view
// that asked.
ApiSinks engineClientSinks()
{
    ApiSinks sinks;
    sinks.jobStateLine = addJobStateLog;
    sinks.commandFailure = [](bool accountRefused) {
        // The slot is read at each call, not captured. The sinks can therefore be installed before
        // this controller exists, and a report that arrives after retire() is dropped instead of
        // reaching a retired object.
        if (ConnectionController* connections = ServiceSlot<ConnectionController>::current())
            connections->reportCommandFailure(accountRefused);
    };
    sinks.fileCount = [](const ViewRef* ref, int count) { ref->compareRetrieving().addFileCount(count); };
    sinks.ownEngineConfigPath = [] { return EmbeddedRcloneManager::instance().ownEngineConfigPath(); };
    sinks.largeAnswer = [](const QString& address) {
        if (EmbeddedRcloneManager* engine = ServiceSlot<EmbeddedRcloneManager>::current())
            engine->noteLargeAnswer(address);
    };
    // There is no job id at this point, so only the address is passed; the started and end-read
    // notices below carry both.
    sinks.jobStarting = [](const QString& address) {
        if (EmbeddedRcloneManager* engine = ServiceSlot<EmbeddedRcloneManager>::current())
            engine->noteJobStarting(address);
    };
    sinks.jobStarted = [](const QString& address, int jobId) {
        if (EmbeddedRcloneManager* engine = ServiceSlot<EmbeddedRcloneManager>::current())
            engine->noteJobStarted(address, jobId);
    };
    sinks.jobEndRead = [](const QString& address, int jobId) {
        if (EmbeddedRcloneManager* engine = ServiceSlot<EmbeddedRcloneManager>::current())
            engine->noteJobEndRead(address, jobId);
    };
    return sinks;
}

} // namespace

// In the order they are made; members are freed in reverse.
struct Services::Members
{
    // Declared first and so freed last, although it is made on demand: the other services are
    // destroyed while the settings controller still exists.
    std::unique_ptr<SettingsController> settings; // made at first use
    std::unique_ptr<UsageDataCollector> usage;
    std::unique_ptr<SyncItemsInfo> syncItems;
    std::unique_ptr<CutCopyPaste> clipboard;
    std::unique_ptr<ApiClientState> api;
    std::unique_ptr<ConnectionController> connections;
    std::unique_ptr<FetchRemoteList> remoteList;
    std::unique_ptr<RemoteController> remotes;
    std::unique_ptr<MountController> mounts;
    std::unique_ptr<EmbeddedRcloneManager> engine;
    std::unique_ptr<TaskScheduler> scheduler;
    std::unique_ptr<JobGroupInfos> jobGroups;
    std::unique_ptr<CoreStatJobManager> coreStats;
    std::unique_ptr<JobStatsByJobIdNotifier> jobStats;
    std::unique_ptr<CoreTransferredNotifier> transferred;
    std::unique_ptr<JobStatusNotifier> tracker;
    std::unique_ptr<TransferItemsNotifier> compareCopies;
};

// Hands ownership to the member and publishes the raw pointer under the object's own type. An
// interface the object also serves has a slot of its own, which the constructor sets separately
// and retire() must clear as well.
template <class T> static T* installed(std::unique_ptr<T>& member, T* made)
{
    member.reset(made);
    ServiceSlot<T>::set(made);
    return made;
}

Services::Services(ServiceSeams seams) : m_seams(std::move(seams)), m(std::make_unique<Members>())
{
    currentSet() = this;
    // Set before the first service is made, so a constructor below that asks for the settings
    // already finds this set.
    ServiceSlot<SettingsHome>::set(this);
    // The function itself is passed, not its result, because the remote list it reads is made only
    // further down.
    installed(m->usage, new UsageDataCollector(selectedRemoteTypes, m_seams.usageTiming));
    installed(m->syncItems, new SyncItemsInfo);
    ServiceSlot<LocalRoots>::set(m->syncItems.get());
    installed(m->clipboard, new CutCopyPaste);
    installed(m->api, new ApiClientState);
    API::installSinks(engineClientSinks());
    installed(m->connections, new ConnectionController(m_seams.connectionStatusRefreshMs));
    ServiceSlot<SelectedEngineSystem>::set(m->connections.get());
    installed(m->remoteList, new FetchRemoteList);
    ServiceSlot<ConfiguredRemoteTypes>::set(m->remoteList.get());
    installed(m->remotes, new RemoteController);
    installed(m->mounts, new MountController);
    // Captured by raw pointer below, which holds because the engine manager stays allocated until
    // the destructor. The guard thus still has its engine after retire() has emptied the slots.
    installed(m->engine, new EmbeddedRcloneManager(m_seams.applicationDir, m_seams.silentEngineWait));
    // The engine account goes to no engine but the program's own.
    if (m_seams.ownEngineAccountOnly)
        m->api->accountGuard = [engine = m->engine.get()](const QString& address,
                                                          const QString& credentials) {
            return engine->mayReceiveAccount(address, credentials);
        };
    installed(m->scheduler, new TaskScheduler);
    installed(m->jobGroups, new JobGroupInfos);
    installed(m->coreStats, new CoreStatJobManager);
    installed(m->jobStats, new JobStatsByJobIdNotifier);
    installed(m->transferred, new CoreTransferredNotifier);
    installed(m->tracker, new JobStatusNotifier(m_seams.jobStatusSource, m_seams.enginePidSource,
                                                m_seams.jobStatusClock));
    installed(m->compareCopies, new TransferItemsNotifier);
    // Connected last, because these callbacks use the scheduler, the remotes and the mounts, which
    // must all be in their slots by then.
    m->connections->setFollowers({
        .rescheduleJobs = [] { TaskScheduler::instance().rescheduleTasks(); },
        .selectionFlowEnded =
            [] {
                RemoteController::instance().init();
                MountController::instance().init();
            },
    });
}

Services::~Services()
{
    // The slots must be empty before anything is freed, or an accessor used during destruction
    // could return a deleted service. After an earlier explicit retire() this call does nothing.
    retire();
    // Members go in reverse order of their making.
    m.reset();
}

Services* Services::current()
{
    return currentSet();
}

SettingsController& Services::settings()
{
    // Without a store this throws and leaves the member empty. The controller keeps a pointer to
    // the store, which this set does not own, so the store has to outlive the set.
    if (!m->settings) {
        if (!m_seams.preferences)
            throw PreferencesUnavailableError();
        m->settings = std::make_unique<SettingsController>(*m_seams.preferences);
    }
    return *m->settings;
}

void Services::retire()
{
    // Makes a second call harmless. If a set is retired, a new one made and the old one then
    // destroyed, the destructor's call must not empty slots that now belong to the new set.
    if (m_retired)
        return;
    m_retired = true;
    // The self-running work is stopped while the slots are still filled; only then are they
    // cleared, in reverse order of their setting.
    m->tracker->dispose();
    m->usage->stopTimers();
    m->connections->stopStatusRefresh();
    m->scheduler->setRunsScheduledJobs(false); // no scheduled run from a set that is gone
    ServiceSlot<TransferItemsNotifier>::set(nullptr);
    ServiceSlot<JobStatusNotifier>::set(nullptr);
    ServiceSlot<CoreTransferredNotifier>::set(nullptr);
    ServiceSlot<JobStatsByJobIdNotifier>::set(nullptr);
    ServiceSlot<CoreStatJobManager>::set(nullptr);
    ServiceSlot<JobGroupInfos>::set(nullptr);
    ServiceSlot<TaskScheduler>::set(nullptr);
    ServiceSlot<EmbeddedRcloneManager>::set(nullptr);
    ServiceSlot<MountController>::set(nullptr);
    ServiceSlot<RemoteController>::set(nullptr);
    ServiceSlot<ConfiguredRemoteTypes>::set(nullptr);
    ServiceSlot<FetchRemoteList>::set(nullptr);
    ServiceSlot<SelectedEngineSystem>::set(nullptr);
    ServiceSlot<ConnectionController>::set(nullptr);
    ServiceSlot<ApiClientState>::set(nullptr);
    ServiceSlot<CutCopyPaste>::set(nullptr);
    ServiceSlot<LocalRoots>::set(nullptr);
    ServiceSlot<SyncItemsInfo>::set(nullptr);
    ServiceSlot<UsageDataCollector>::set(nullptr);
    // A newer set may already have put itself here, and then both the pointer and the SettingsHome
    // slot are left to it.
    if (currentSet() == this) {
        currentSet() = nullptr;
        ServiceSlot<SettingsHome>::set(nullptr);
    }
}
