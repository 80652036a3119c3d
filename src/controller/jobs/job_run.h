#pragma once

#include "controller/api.h"
#include "db/job.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// ---- Runs of stored jobs -------------------------------------------------------------------
// A run turns a stored job into one engine request, records it in the history table, and
// hands the engine job to the job tracker; when the tracker reports the end, the history row
// and the job's last-execution time are completed.

struct RunSyncOptions
{
    bool scheduledRun = false; // started by the task scheduler
    bool withResync = false;   // two-way: resynchronise whatever the record says
};

// The engine location of one side of a stored job: a local root as the engine host writes
// it ("/home/a", "D:/Data"), a remote as the folder listing names it ("work:docs", without a
// "/" after the colon). `isLocal` tells which.
QString jobFsString(const QString& remoteOrRoot, const QString& path, bool* isLocal = nullptr);

// Why a stored job may not run on this side of it, or the empty text. A side on a local-type
// remote ("loc") of a record written before its paths there were the disk's own
// (`localRemotePathsAbsolute` false) was read in the engine's working folder, which "loc:"
// names: "loc" with "/Documents" ran on that folder's Documents, and now names the disk's
// /Documents. Such a job waits until it is saved again, with its own text for the bare root.
// Reads the remote list as it is.
QString jobFolderRefusal(const QString& remoteOrRoot, const QString& path, bool localRemotePathsAbsolute);

// Until the remote list is read (or could not be) when one of `sides` names a remote rather
// than a local root: the engine forms of remotes depend on their types. Returns at once when
// the list is read.
QCoro::Task<void> remoteTypesRead(QStringList sides);

// The engine options of a stored option record with the runner's values for missing keys,
// clamped to what the engine accepts; no value (and `error` set) for a record that cannot be
// read.
std::optional<API::SyncOptions> runnerSyncOptions(const QString& configJson, QString* error = nullptr);
// Transfers 1-64, multi-thread streams 0-8, checkers and retries at least 1, the delete limit
// 0-100 %.
void clampSyncOptions(API::SyncOptions& options);

// Whether the two-way sync of an engine of this version ("v1.60.1-DEV") takes
// --create-empty-src-dirs: 1.64 and later. A version that cannot be read counts as a recent one.
bool bisyncTakesCreateEmptySrcDirs(const QString& engineVersion);
// Whether the remote control's "sync/bisync" of an engine of this version honours "maxDelete":
// 1.64 and later. Earlier ones ignore it and refuse any delete, so their two-way runs start as
// an engine command job ("core/command" with --max-delete) instead. A version that cannot be read
// counts as a recent one.
bool bisyncRemoteControlTakesMaxDelete(const QString& engineVersion);
// `options` as the selected engine takes them for a run of this kind, for the run, its dry run
// and its check alike: a one-way run carries no resync or force; a two-way run creates empty
// folders only where the engine's two-way sync knows the option.
API::SyncOptions engineSyncOptions(API::SyncOptions options, bool twoWay);

// Starts a run of `job`: the engine job id, or -1 when the run did not start (no job, a job
// that cannot be read, a failed engine request). A start refused, by the engine or because the
// job's folders can no longer be told apart, leaves its reason in `refusal`; without one to take
// it, this program's own refusal is the global alert. The history row and the tracking are in
// place when it returns; the run's end is handled later.
QCoro::Task<int> runSync(Job job, const ViewRef* ref, RunSyncOptions options = {},
                         QString* refusal = nullptr);

// A scheduled run of `job` and its children when one of their remotes was deleted: nothing is
// sent to the engine; the run leaves one failed Completed row, one Log line and one history row
// that say in plain words which remote is gone. False (and nothing done) when every remote is
// there.
QCoro::Task<bool> refuseScheduledRunOfGoneRemote(Job job, QList<Job> children, const ViewRef* ref);

// The record key of a two-way job's delete limit in per cent; a record without it runs with
// the engine command line's own 50.
inline constexpr char kMaxDeleteKey[] = "maxDelete";

// The error messages of an engine command's JSON log output: {"error": bool, "details": [..]}.
QJsonObject collectRunResult(const QString& output);

// What a hand run tells the user: a title and a message (an error when the job did not start).
using RunNotice = std::function<void(const QString& title, const QString& message, bool started)>;

// A run by hand of a job and its children: one usage event, one run per job, and one notice:
// "Job started" when the engine took the job, an error otherwise.
QCoro::Task<void> runSyncAndShowDialog(const ViewRef* ref, std::optional<Job> job, QList<Job> children,
                                       bool withResync, RunNotice notice);

// Runs that an earlier process left "running" (main window, start-up): a run whose engine
// process still runs and is the selected engine is followed to its end there, or has its end
// recorded when that engine finished it meanwhile; every other one is closed as "error".
QCoro::Task<void> closeRunsOfEarlierProcesses();
