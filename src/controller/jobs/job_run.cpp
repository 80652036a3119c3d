#include "controller/jobs/job_run.h"

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetch_child_file_items.h"
#include "controller/fetchremotelist.h"
#include "controller/job_group_info.h"
#include "controller/job_status_watch.h"
#include "controller/location_resolver.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/engine_log.h"
#include "model/filter_tree_node.h"
#include "model/job_config.h"
#include "model/sync_items_info.h"
#include "platform/process_control.h"
#include "util/alert_provider.h"
#include "util/ansi_parser.h"
#include "util/dprint.h"
#include "util/engine_capabilities.h"
#include "util/json_util.h"
#include "util/rclone_path.h"
#include "util/signal_wait.h"
#include "util/usage_data_collector.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

struct LiveFigures
{
    qint64 files = -1;
    qint64 bytes = -1;
    qint64 seconds = -1;
    bool operator==(const LiveFigures&) const = default;
};

// What one run keeps until its end has been recorded.
struct RunState
{
    Job job;
    QString source;
    QString destination;
    API::SyncOptions options;
    bool twoWay = false;
    const ViewRef* ref = nullptr;
    int engineJobId = -1;
    EngineIdentity engine; // the engine the job was started on
    qint64 historyId = -1;
    bool dstLocal = false;
    // A two-way run on an engine whose remote control cannot take it runs as an engine command
    // job: its statistics group stays empty, its output holds its figures.
    bool commandJob = false;
    // A one-way sync that fails is run again, as the engine's command line does, up to its
    // retry count in all; the row of the run ends with its last attempt's result.
    int attempt = 1;
    int attempts = 1;
    // The attempts before the current one: their figures and their failures as the Log names
    // them, which the current attempt's record carries for its Completed row.
    JobGroupInfo::EarlierAttempts earlier;
    JobGroupInfoPtr attemptRecord; // the record of the attempt that ended last
    bool attemptEnding = false;    // the current attempt's end is being handled
    bool ended = false;            // the run's end is recorded
    bool keepsJobEnds = false;     // our engine keeps finished calls for a later start until its end
    // Writes the figures of each statistics row the tracker publishes for the run's job into its
    // history row, so that a run whose program ends before it does keeps what the engine last
    // reported.
    QMetaObject::Connection liveFigures;
    LiveFigures written; // the figures last written
};

bool showSyncJobs()
{
    return settingsControllerProvider().state().showSyncJobs;
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The engine's own words for a failed run: the error lines of the run's log (a two-way run's job
// output holds them), or, without them, the status text of the run's job.
QString runFailureText(const JobStatus& status, bool sameEngine, qint64 errors)
{
    QStringList reasons;
    if (sameEngine) {
        for (const QString& line : engineLogErrors(jobLogOutput(status)))
            if (!line.trimmed().isEmpty())
                reasons << line;
    }
    if (reasons.isEmpty() && !status.error.value_or(QString()).isEmpty())
        reasons << *status.error;
    if (reasons.isEmpty())
        reasons << (errors > 0 ? QStringLiteral("The engine counted %1 errors in the sync").arg(errors)
                               : QStringLiteral("The engine reported that the sync failed"));
    return reasons.join(QStringLiteral("\n\n"));
}

// Writes the end of a run into its history row (its figures those of every attempt) and the
// job's last-execution time.
QCoro::Task<std::optional<History>> recordRunEnd(std::shared_ptr<RunState> run, bool failed, QString failure,
                                                 qint64 files, qint64 bytes, double seconds)
{
    run->ended = true;
    QObject::disconnect(run->liveFigures);
    std::optional<History> history;
    try {
        history = co_await History::getHistory(run->historyId);
        if (history) {
            history->elapsedTime =
                static_cast<qint64>(std::floor(std::max(0.0, run->earlier.seconds + std::max(0.0, seconds))));
            history->status = failed ? QStringLiteral("error") : QStringLiteral("completed");
            history->numBytes = run->earlier.bytes + std::max<qint64>(0, bytes);
            history->numFiles = run->earlier.files + std::max<qint64>(0, files);
            history->failureDetails = failed ? std::optional<QString>(failure) : std::nullopt;
            co_await History::update(*history);
        }
        if (run->job.id.value) {
            Job job = co_await Job::get(*run->job.id.value);
            if (!job.isEmpty()) {
                job.lastExecution = nowText();
                co_await Job::update(job);
            }
        }
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to record the end of a run: ") + e.message());
    }
    if (run->keepsJobEnds) {
        run->keepsJobEnds = false;
        co_await EmbeddedRcloneManager::instance().runUnderWayEnded();
    }
    co_return history;
}

QCoro::Task<void> retryRun(std::shared_ptr<RunState> run, QString lastFailure);
void followLiveFigures(std::shared_ptr<RunState> run);

QCoro::Task<void> onRunFinished(std::shared_ptr<RunState> run, JobGroupInfoPtr group)
{
    run->attemptEnding = true;
    // The run's own final status and statistics, not only what the last poll saw; but only of
    // the engine that ran it: a restarted engine numbers its jobs again, so the same id would
    // name another job there.
    API::JobStatusReply reply;
    StatsItem stats;
    const bool sameEngine = co_await JobStatusWatch::currentEngine() == run->engine;
    if (sameEngine) {
        reply = co_await API::fetchJobStatus(run->engineJobId);
        stats = co_await API::coreStatsJob(run->engineJobId);
    } else {
        reply.status.finished = true;
        reply.status.success = false;
        reply.status.error =
            group && !group->finalError.isEmpty() ? group->finalError : JobStatusWatch::engineStoppedText();
    }
    const bool statusKnown = reply.status.isFinished();
    if (sameEngine && run->commandJob) {
        // The command ran in a process of its own, whose figures its output holds; its record
        // takes them, so that its Completed row shows what it moved.
        if (std::optional<StatsItem> logged = engineLogStats(jobLogOutput(reply.status))) {
            logged->errors = std::max(logged->errors.value_or(0), stats.errors.value_or(0));
            stats = *logged;
            if (group) {
                setJobGroupFinalFigures(*group, stats, reply.status);
                coreTransferredJobProvider().addEndedJob(run->engineJobId, run->engine, group, {});
            }
        }
    }
    const bool engineFailed = statusKnown && (!reply.status.success.value_or(false) ||
                                              !reply.status.error.value_or(QString()).isEmpty());
    const qint64 errors = std::max(stats.errors.value_or(0), group ? group->errors : 0);
    const bool failed = engineFailed || errors > 0;
    // The run's end is the outcome of its request: its line in the job state log, and for a failed
    // run the engine's words on its record, which its Completed row shows. A job whose engine went
    // away has had both from the tracker.
    // The alert draws the engine's colours; everything else stores and shows its plain text.
    const QString colouredFailure = failed ? runFailureText(reply.status, sameEngine, errors) : QString();
    const QString failure = AnsiParser::plainText(colouredFailure);
    if (group && failed) {
        group->errors = std::max<qint64>(group->errors, 1);
        if (!group->endLogged)
            group->finalError = failure;
    }
    // Another attempt follows a failure, unless the user stopped the run or its engine is gone.
    const bool cancelled = (group && group->cancelRequested) ||
                           reply.status.error.value_or(QString()).contains(QLatin1String("context canceled"));
    const bool again = failed && sameEngine && statusKnown && !cancelled && run->attempt < run->attempts;
    // An attempt is named only where there were or will be others; a stopped run is no attempt
    // that failed.
    const QString attemptFailure =
        failed && !cancelled && (again || run->attempt > 1)
            ? QStringLiteral("Attempt %1/%2 failed: ").arg(run->attempt).arg(run->attempts) + failure
            : failure;
    if (!group || !group->endLogged)
        addJobEndLog(run->ref, run->engineJobId, jobGroupTypeLabel(JobGroupType::sync), attemptFailure);

    // The engine may report the group's transfer time as 0 once the job has ended; the job's own
    // duration then tells how long it took.
    const double seconds = sameEngine && statusKnown ? finishedJobSeconds(stats, reply.status)
                                                     : (group ? group->transferTime : 0.0);
    const qint64 bytes = stats.bytes ? *stats.bytes : (group ? group->bytes : 0);
    // The files it moved, not those it had announced.
    const qint64 files = stats.transfers ? *stats.transfers : (group ? group->transfers : 0);

    if (again) {
        run->earlier.files += std::max<qint64>(0, files);
        run->earlier.bytes += std::max<qint64>(0, bytes);
        // A failed attempt's transfer time leaves out its listing and checking: it took as long
        // as its job ran.
        run->earlier.seconds +=
            std::max({0.0, seconds, statusKnown ? jobDurationSeconds(reply.status) : 0.0});
        run->earlier.failures << attemptFailure;
        run->attemptRecord = group;
        ++run->attempt;
        // Not awaited: the tracker holds its lock while this handler runs, and the next attempt
        // registers with it.
        retryRun(run, failure);
        co_return;
    }

    const std::optional<History> history = co_await recordRunEnd(run, failed, failure, files, bytes, seconds);

    // A two-way run that ended quickly has usually refused to start, and its status says only
    // that it aborted. The run's own log lines, which its job's output holds, say why.
    if (run->twoWay && history && history->elapsedTime.valueOr(0) < 5 && engineFailed)
        globalAlertProvider().showAlert(QStringLiteral("Error: ") + colouredFailure);
}

// A run's record names each side by its remote (a local root for a local folder) and the path
// in it, as the explorer does, so that the jobs pane can open the folders the run worked on.
struct RecordSides
{
    QString srcRemote, srcPath, dstRemote, dstPath;
};

RecordSides recordSides(const Job& job)
{
    const auto side = [](const QString& remote, const QString& path) {
        bool local = false;
        jobFsString(remote, path, &local);
        if (!local)
            return std::pair{deleteColonInString(remote), path};
        QString inner = path;
        while (inner.startsWith(QLatin1Char('/')))
            inner.remove(0, 1);
        return std::pair{remote, inner};
    };
    const auto [srcRemote, srcPath] = side(job.srcRemote.valueOr(QString()), job.srcPath.valueOr(QString()));
    const auto [dstRemote, dstPath] = side(job.dstRemote.valueOr(QString()), job.dstPath.valueOr(QString()));
    return {srcRemote, srcPath, dstRemote, dstPath};
}

// Hands a started run to the job tracker, which records its end in the run's history row.
QCoro::Task<void> trackRun(std::shared_ptr<RunState> run)
{
    const Job& job = run->job;
    const QString trackedPath = run->dstLocal ? QStringLiteral("/:") + run->destination : run->destination;
    JobStatusFetchOptions fetch;
    const auto [srcRemote, srcPath, dstRemote, dstPath] = recordSides(job);
    fetch.srcPath = srcPath;
    fetch.dstPath = dstPath;
    fetch.jobGroupVisible = showSyncJobs();
    fetch.onJobFinished = [run](JobGroupInfoPtr group) { return onRunFinished(run, group); };
    // Tracked to its end whether or not a view watches it: the history row depends on it.
    co_await jobStatusProvider().addJobStatusFetch(run->ref, run->engineJobId, QStringList{trackedPath},
                                                   dstRemote, JobGroupType::sync, srcRemote, fetch);
    setJobGroupJobManagerJobId(jobGroupKey(run->engineJobId), static_cast<int>(job.id.valueOr(0)));
}

// A run whose end a later start would read from our engine has it keep finished calls for that
// start until the run has ended: the program may be killed meanwhile.
QCoro::Task<void> keepJobEndsForLaterStart(std::shared_ptr<RunState> run)
{
    EmbeddedRcloneManager& embedded = EmbeddedRcloneManager::instance();
    if (run->keepsJobEnds || embedded.port() < 0 || !API::targetsLoopbackPort(embedded.port()))
        co_return;
    run->keepsJobEnds = true;
    co_await embedded.keepJobEndsWhileRunUnderWay();
}

// Records the engine job that runs the run of its history row, for a later start to ask.
QCoro::Task<void> recordRunEngine(std::shared_ptr<RunState> run)
{
    if (run->historyId < 0 || run->engine.pid <= 0)
        co_return;
    RunEngine engine;
    engine.engineJobId = run->engineJobId;
    engine.pid = run->engine.pid;
    if (API::targetsLoopback())
        engine.processStart = platform::processStartTime(run->engine.pid);
    try {
        co_await History::recordEngine(run->historyId, engine);
        co_await keepJobEndsForLaterStart(run);
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to record the engine of a run: ") + e.message());
    }
}

QCoro::Task<void> retryRun(std::shared_ptr<RunState> run, QString lastFailure)
{
    appLogInfo(QStringLiteral("Run %1 failed; attempt %2/%3")
                   .arg(run->historyId)
                   .arg(run->attempt)
                   .arg(run->attempts));
    const int jobId = co_await API::syncSyncJob(run->source, run->destination, run->ref, run->options);
    if (jobId < 0) {
        // The attempt did not start: the run ends with the last one's result.
        co_await recordRunEnd(run, true, lastFailure, 0, 0, 0);
        co_return;
    }
    const int earlierJobId = run->engineJobId;
    const EngineIdentity earlierEngine = run->engine;
    run->engineJobId = jobId;
    run->engine = co_await JobStatusWatch::currentEngine();
    co_await recordRunEngine(run);
    run->attemptEnding = false;
    co_await trackRun(run);
    // One Completed row for the run: this attempt's, with the earlier ones' figures and failures.
    if (const JobGroupInfoPtr record = getJobGroupInfo(jobGroupKey(jobId)))
        record->earlierAttempts = run->earlier;
    if (run->attemptRecord)
        run->attemptRecord->triedAgain = true;
    coreTransferredJobProvider().removeTransferredItem(earlierJobId, earlierEngine);
    followLiveFigures(run);
}

QCoro::Task<void> writeLiveFigures(History figures)
{
    try {
        co_await History::update(figures);
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to record the figures of a run: ") + e.message());
    }
}

// Writes the figures of a running run into its history row each time the tracker publishes its
// job's live row, until the run ends: they are the last the engine reported, should the program
// end before the run does. The live row follows the engine that runs the job (a run that no
// view watches has none).
void followLiveFigures(std::shared_ptr<RunState> run)
{
    QObject::disconnect(run->liveFigures);
    if (run->historyId < 0 || run->commandJob)
        return; // an engine command job has no figures of its own until it ends
    JobStatsByJobIdNotifier& holder = jobStatsByJobIdProvider();
    // Not queued: a write starts as the row is published.
    run->liveFigures = QObject::connect(&holder, &NotifierBase::changed, &holder, [run, &holder] {
        if (run->ended || API::engineGeneration() != run->engine.generation) {
            QObject::disconnect(run->liveFigures);
            return;
        }
        if (run->attemptEnding)
            return;
        const std::optional<JobStatsItemJobId> row = holder.rowOf(run->engineJobId, run->engine);
        if (!row || !row->stats.bytes)
            return;
        const StatsItem& stats = row->stats;
        const double transferTime = stats.transferTime.value_or(0);
        const double seconds = transferTime > 0 ? transferTime : stats.elapsedTime.value_or(0);
        const LiveFigures now{run->earlier.files + std::max<qint64>(0, stats.transfers.value_or(0)),
                              run->earlier.bytes + std::max<qint64>(0, *stats.bytes),
                              static_cast<qint64>(std::floor(run->earlier.seconds + std::max(0.0, seconds)))};
        if (now == run->written)
            return;
        run->written = now;
        History figures;
        figures.id = run->historyId;
        figures.elapsedTime = now.seconds;
        figures.numFiles = now.files;
        figures.numBytes = now.bytes;
        writeLiveFigures(figures); // runs on by itself
    });
}

} // namespace

QString jobFsString(const QString& remoteOrRoot, const QString& path, bool* isLocal)
{
    const bool local = SyncItemsInfo::instance().localPaths.contains(remoteOrRoot) || isLocalFs(remoteOrRoot);
    if (isLocal)
        *isLocal = local;
    if (local) {
        QString root = remoteOrRoot;
        if (connectionControllerProvider().isWindows()) {
            root.remove(QStringLiteral(":/"));
            root += QLatin1Char(':');
        } else if (root == QLatin1String("/")) {
            root.clear();
        } else if (root.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) {
            root.chop(1);
        }
        return root + path;
    }
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return listingFs(remoteOrRoot) + rest;
}

QString jobFolderRefusal(const QString& remoteOrRoot, const QString& path, bool localRemotePathsAbsolute)
{
    if (localRemotePathsAbsolute || SyncItemsInfo::instance().localPaths.contains(remoteOrRoot) ||
        isLocalFs(remoteOrRoot) || !isLocalTypeRemote(remoteOrRoot))
        return {};
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const QString remote = deleteColonInString(remoteOrRoot);
    if (rest.isEmpty())
        return AppLocalizations::current().jobOnLocalRemoteRoot(remote);
    return AppLocalizations::current().jobOnLocalRemoteWorkingFolder(remote);
}

QCoro::Task<void> remoteTypesRead(QStringList sides)
{
    if (std::all_of(sides.begin(), sides.end(), [](const QString& side) {
            return SyncItemsInfo::instance().localPaths.contains(side) || isLocalFs(side);
        }))
        co_return;
    FetchRemoteList& list = fetchRemoteListProvider();
    if (list.remoteListState() == RemoteListState::initial)
        co_await list.fetchAllRemoteDetails();
    while (list.remoteListState() == RemoteListState::loading)
        co_await signalEmitted(&list, &FetchRemoteList::changed);
}

void clampSyncOptions(API::SyncOptions& o)
{
    o.transfers = std::clamp(o.transfers, 1, 64);
    o.multiThreadStreams = std::clamp(o.multiThreadStreams, 0, 8);
    o.checkers = std::max(o.checkers, 1);
    o.retries = std::max(o.retries, 1);
    o.maxDelete = std::clamp(o.maxDelete, 0, 100);
}

namespace {

QString selectedEngineVersion()
{
    const std::shared_ptr<ConnectionInfo> engine = connectionControllerProvider().selectedConnection();
    return engine ? engine->rcloneVersion : QString();
}

} // namespace

bool bisyncTakesCreateEmptySrcDirs(const QString& engineVersion)
{
    return engine::bisyncTakesCreateEmptySrcDirs(engineVersion);
}

bool bisyncRemoteControlTakesMaxDelete(const QString& engineVersion)
{
    return engine::bisyncRemoteControlTakesMaxDelete(engineVersion);
}

API::SyncOptions engineSyncOptions(API::SyncOptions options, bool twoWay)
{
    if (!twoWay) {
        options.resync = false;
        options.force = false;
        return options;
    }
    if (!bisyncTakesCreateEmptySrcDirs(selectedEngineVersion()))
        options.createEmptySrcDirs = false;
    return options;
}

std::optional<API::SyncOptions> runnerSyncOptions(const QString& configJson, QString* error)
{
    std::optional<JobConfigReader> reader = JobConfigReader::parse(configJson, error);
    if (!reader)
        return std::nullopt;
    API::SyncOptions o;
    o.transfers = reader->integer(QStringLiteral("transfers"), 4);
    o.checkers = reader->integer(QStringLiteral("numEqualityCheckers"), 8);
    o.retries = reader->integer(QStringLiteral("retries"), 3);
    o.multiThreadStreams = reader->integer(QStringLiteral("multiThreadStreams"), 0);
    o.resync = reader->boolean(QStringLiteral("resyncEnabled"), false);
    o.checksum = reader->boolean(QStringLiteral("checkSumEnabled"), false);
    o.force = reader->boolean(QStringLiteral("forceSync"), false);
    o.maxDelete = reader->integer(QLatin1String(kMaxDeleteKey), 50);
    // The dialog always stores it; a hand-made record runs as a new job would.
    o.createEmptySrcDirs = reader->boolean(QStringLiteral("createEmptyDir"), true);
    o.excludeRules = engineExcludeRules(reader->texts(QStringLiteral("excludeRulesEnabled")),
                                        storedOwnPatterns(reader->json()));
    if (reader->boolean(QStringLiteral("maxAgeEnabled"), false))
        o.maxAge = reader->text(QStringLiteral("maxAge"));
    if (reader->boolean(QStringLiteral("maxSizeEnabled"), false))
        o.maxSize = reader->text(QStringLiteral("maxSize"));
    if (reader->boolean(QStringLiteral("maxDepthEnabled"), false)) {
        if (const std::optional<QString> depth = reader->text(QStringLiteral("maxDepth"))) {
            bool ok = false;
            const int value = depth->trimmed().toInt(&ok);
            if (!ok && error)
                *error = QStringLiteral("TypeError: \"maxDepth\" is not a whole number");
            if (!ok)
                return std::nullopt;
            o.maxDepth = QString::number(value);
        }
    }
    if (!reader->ok()) {
        if (error)
            *error = reader->error();
        return std::nullopt;
    }
    clampSyncOptions(o);
    return o;
}

QCoro::Task<int> runSync(Job job, const ViewRef* ref, RunSyncOptions runOptions, QString* refusal)
{
    if (job.isEmpty())
        co_return -1;
    if (job.srcRemote.isNull() || job.dstRemote.isNull() || job.configJson.isNull()) {
        appLogError(QStringLiteral("runSync: the job has no source, destination or options: ") +
                    job.toString());
        co_return -1;
    }
    // The sides' engine forms depend on their remotes' types; a side that can no longer be
    // told from another folder is refused before anything is sent.
    co_await remoteTypesRead({*job.srcRemote.value, *job.dstRemote.value});
    const bool absolute = JobConfig::localRemotePathsAbsoluteIn(*job.configJson.value);
    for (const auto& [remote, path] : {std::pair{*job.srcRemote.value, job.srcPath.valueOr(QString())},
                                       std::pair{*job.dstRemote.value, job.dstPath.valueOr(QString())}}) {
        const QString folderRefusal = jobFolderRefusal(remote, path, absolute);
        if (!folderRefusal.isEmpty()) {
            appLogError(QStringLiteral("runSync: refused: ") + folderRefusal);
            // A hand run says it in its own notice; nothing else would.
            if (refusal)
                *refusal = folderRefusal;
            else
                globalAlertProvider().showAlert(folderRefusal);
            co_return -1;
        }
    }
    // A destination that is the source or a folder inside it, under whatever names, would take
    // the run into its own output.
    LocationResolver resolver;
    if (co_await resolver.holds(*job.srcRemote.value, job.srcPath.valueOr(QString()), *job.dstRemote.value,
                                job.dstPath.valueOr(QString()))) {
        const QString srcPath =
            job.srcPath.valueOr(QString()).section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        const QString intoItself = AppLocalizations::current().dropIntoItself(
            srcPath.isEmpty() ? deleteColonInString(*job.srcRemote.value) : srcPath);
        appLogError(QStringLiteral("runSync: refused: ") + intoItself);
        if (refusal)
            *refusal = intoItself;
        else
            globalAlertProvider().showAlert(intoItself);
        co_return -1;
    }
    auto run = std::make_shared<RunState>();
    run->job = job;
    run->ref = ref;
    bool dstLocal = false;
    run->source = jobFsString(*job.srcRemote.value, job.srcPath.valueOr(QString()));
    run->destination = jobFsString(*job.dstRemote.value, job.dstPath.valueOr(QString()), &dstLocal);
    QString error;
    std::optional<API::SyncOptions> options = runnerSyncOptions(*job.configJson.value, &error);
    if (!options) {
        appLogError(QStringLiteral("runSync: the job's options cannot be read: ") + error);
        co_return -1;
    }
    run->twoWay = job.type.value == Job::kTwoWay;
    options->resync = options->resync || runOptions.withResync;
    run->options = engineSyncOptions(*options, run->twoWay);
    // The engine's command line makes one attempt of a two-way sync, whatever its retry count.
    run->attempts = run->twoWay ? 1 : std::max(1, run->options.retries);
    run->dstLocal = dstLocal;
    appLogDebug(QStringLiteral("srcFs = ") + run->source);
    appLogDebug(QStringLiteral("dstFs = ") + run->destination);
    appLogDebug(QStringLiteral("createEmptySrcDirs = ") +
                (run->options.createEmptySrcDirs ? QStringLiteral("true") : QStringLiteral("false")));

    int jobId = -1;
    if (!run->twoWay) {
        jobId = co_await API::syncSyncJob(run->source, run->destination, ref, run->options, refusal);
    } else if (bisyncRemoteControlTakesMaxDelete(selectedEngineVersion())) {
        jobId = co_await API::syncBisyncJob(run->source, run->destination, ref, run->options, refusal);
    } else {
        // The engine's command takes the delete limit; it runs as an engine job all the same,
        // tracked, stoppable and read for its outcome like the remote control's own.
        const QString configPath = co_await API::getConfigPath();
        jobId = co_await API::bisyncCommandJob(run->source, run->destination, ref, run->options, configPath,
                                               refusal);
        run->commandJob = true;
    }
    appLogDebug(QStringLiteral("jobid = ") + QString::number(jobId));
    if (jobId < 0)
        co_return -1;
    run->engineJobId = jobId;
    run->engine = co_await JobStatusWatch::currentEngine();

    History history;
    history.jobId = job.id.valueOr(0);
    history.startTime = History::isoText(QDateTime::currentDateTime());
    history.status = QStringLiteral("running");
    history.executionType = runOptions.scheduledRun ? 1 : 0;
    run->historyId = co_await History::insert(history);
    // A later start asks this engine for the run's end, should the program end before it.
    co_await recordRunEngine(run);
    co_await trackRun(run);
    followLiveFigures(run);
    co_return jobId;
}

QCoro::Task<bool> refuseScheduledRunOfGoneRemote(Job job, QList<Job> children, const ViewRef* ref)
{
    QStringList remotes;
    for (const Job& each : QList<Job>{job} + children)
        remotes << each.srcRemote.valueOr(QString()) << each.dstRemote.valueOr(QString());
    const QString gone = co_await firstGoneRemote(remotes);
    if (gone.isEmpty())
        co_return false;
    const QString text = AppLocalizations::current().remoteNoLongerExists(gone);
    appLogError(QStringLiteral("Scheduled run of job %1 not started: ").arg(job.title.valueOr(QString())) +
                text);
    // Its Completed row and Log line, under an id no engine job has.
    static int nextRowId = -2; // -1 is a failed request
    const int rowId = nextRowId--;
    const RecordSides sides = recordSides(job);
    auto info = std::make_shared<JobGroupInfo>();
    info->key = jobGroupKey(rowId);
    info->srcRemote = sides.srcRemote;
    info->srcPath = sides.srcPath;
    info->dstRemote = sides.dstRemote;
    info->dstPath = sides.dstPath;
    info->jobGroupType = JobGroupType::sync;
    info->startTime = QDateTime::currentDateTime();
    info->errors = 1;
    info->finalError = text;
    info->figuresFinal = true;
    info->jobGroupVisible = showSyncJobs();
    info->jobManagerJobId = static_cast<int>(job.id.valueOr(0));
    coreTransferredJobProvider().addEndedJob(rowId, EngineIdentity{}, info, {});
    addJobEndLog(ref, rowId, jobGroupTypeLabel(JobGroupType::sync), text);
    // The job's history keeps the scheduled run that could not start.
    History history;
    history.jobId = job.id.valueOr(0);
    history.startTime = History::isoText(info->startTime);
    history.status = QStringLiteral("error");
    history.executionType = 1;
    history.elapsedTime = 0;
    history.numBytes = 0;
    history.numFiles = 0;
    history.failureDetails = text;
    try {
        co_await History::insert(history);
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to record a scheduled run that could not start: ") + e.message());
    }
    co_return true;
}

QJsonObject collectRunResult(const QString& output)
{
    bool failed = false;
    QJsonArray details;
    for (const QString& piece : extractJsonStrings(output)) {
        if (piece.trimmed().isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(piece.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            failed = true;
            break;
        }
        const QJsonObject entry = doc.object();
        if (entry.value(QStringLiteral("level")).toString() == QLatin1String("error")) {
            details.append(entry.value(QStringLiteral("msg")).toString());
            failed = true;
        }
    }
    return QJsonObject{{QStringLiteral("error"), failed}, {QStringLiteral("details"), details}};
}

QCoro::Task<void> runSyncAndShowDialog(const ViewRef* ref, std::optional<Job> job, QList<Job> children,
                                       bool withResync, RunNotice notice)
{
    if (!job)
        co_return;
    QJsonObject parameters{{QStringLiteral("src"), job->srcRemote.valueOr(QString())},
                           {QStringLiteral("dst"), job->dstRemote.valueOr(QString())},
                           {QStringLiteral("1_to_n"), !children.isEmpty()}};
    UsageDataCollector::instance().logEvent(QStringLiteral("on_run_sync"), parameters);
    // A job whose remote was deleted says so in plain words, before the engine is asked.
    QStringList remotes;
    for (const Job& each : QList<Job>{*job} + children)
        remotes << each.srcRemote.valueOr(QString()) << each.dstRemote.valueOr(QString());
    if (const QString gone = co_await firstGoneRemote(remotes); !gone.isEmpty()) {
        if (notice)
            notice(AppLocalizations::current().error(),
                   AppLocalizations::current().remoteNoLongerExists(gone), false);
        co_return;
    }
    RunSyncOptions options;
    options.withResync = withResync;
    QString refusal;
    const int started = co_await runSync(*job, ref, options, &refusal);
    for (const Job& child : children)
        co_await runSync(child, ref, options);
    if (!notice)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::current();
    if (started >= 0)
        notice(l10n.jobStarted(), l10n.jobStartedMessage(job->title.valueOr(QString())), true);
    else
        notice(l10n.error(),
               refusal.isEmpty() ? l10n.failedToStartJob()
                                 : l10n.failedToStartJob() + QStringLiteral("\n\n") + refusal,
               false);
}

namespace {

// Follows a run that an earlier process of the program started on the engine that still runs
// (`engine`): its end is recorded as if this process had started it. False when the engine
// cannot give it (it no longer knows the job, or the run's job is gone).
QCoro::Task<bool> resumeRun(RunningRun left, EngineIdentity engine)
{
    const int engineJobId = static_cast<int>(left.engine->engineJobId);
    const API::JobStatusReply reply = co_await API::fetchJobStatus(engineJobId);
    // A status that could not be read this once is no end: the tracker's watch sees the engine
    // through a short outage as it does for any run.
    if (reply.jobNotFound) {
        appLogInfo(QStringLiteral("The engine no longer holds the end of run %1 (job %2)")
                       .arg(left.run.id.valueOr(-1))
                       .arg(engineJobId));
        co_return false;
    }
    auto run = std::make_shared<RunState>();
    run->ref = ViewRef::global();
    run->engineJobId = engineJobId;
    run->engine = engine;
    run->historyId = left.run.id.valueOr(-1);
    if (left.run.jobId.valueOr(0) > 0)
        run->job = co_await Job::get(*left.run.jobId.value);
    run->twoWay = run->job.type.value == Job::kTwoWay;
    if (run->job.isEmpty() || run->job.srcRemote.isNull() || run->job.dstRemote.isNull()) {
        // Nothing to show it by: only an end already reached can be recorded.
        if (reply.failed || !reply.status.isFinished())
            co_return false;
        co_await onRunFinished(run, nullptr);
        co_return true;
    }
    run->source = jobFsString(*run->job.srcRemote.value, run->job.srcPath.valueOr(QString()));
    run->destination =
        jobFsString(*run->job.dstRemote.value, run->job.dstPath.valueOr(QString()), &run->dstLocal);
    appLogInfo(QStringLiteral("Following run %1 (job %2) that an earlier start left running")
                   .arg(run->historyId)
                   .arg(engineJobId));
    co_await keepJobEndsForLaterStart(run);
    co_await trackRun(run);
    co_return true;
}

} // namespace

QCoro::Task<void> closeRunsOfEarlierProcesses()
{
    try {
        const QList<RunningRun> runs = co_await History::runningRuns();
        // Runs whose engine process still runs and is the selected one are followed to their
        // end; only the others can end no more.
        QList<qint64> followed;
        const bool anyEngine =
            std::any_of(runs.begin(), runs.end(), [](const RunningRun& r) { return r.engine.has_value(); });
        if (anyEngine) {
            const EngineIdentity engine = co_await JobStatusWatch::currentEngine();
            const QString processStart =
                API::targetsLoopback() ? platform::processStartTime(engine.pid) : QString();
            for (const RunningRun& left : runs) {
                if (!left.engine || engine.pid <= 0 || left.engine->pid != engine.pid ||
                    left.engine->processStart != processStart || left.engine->engineJobId < 0)
                    continue;
                if (co_await resumeRun(left, engine))
                    followed << left.run.id.valueOr(-1);
            }
        }
        // Their end is that of their engine: the figures they have are the last it reported.
        const int closed = co_await History::closeStaleRuns(
            followed, QStringLiteral("The rclone engine that ran it was ended before its end could be read"),
            nowText());
        if (closed > 0)
            appLogInfo(QStringLiteral("Closed %1 runs left running by an earlier start").arg(closed));
    } catch (const DbError& e) {
        appLogError(QStringLiteral("Failed to close earlier runs: ") + e.message());
    }
}
