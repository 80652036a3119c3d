// Engine operations for jobs and files.
#include "controller/api.h"
#include "model/json_read.h"
#include "util/dprint.h"
#include "util/rclone_path.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

namespace {

QString idText(int jobId)
{
    return QString::number(jobId);
}

// Reads "jobid": 0 when the engine finished the work without a job.
std::optional<int> readJobId(const ApiReply& reply, QString* error)
{
    // A missing or null id is a valid answer and gives 0; a wrong type or an out-of-range number
    // gives nullopt with the reason in `error`. That pointer is written without a check, so
    // callers must pass a real string.
    const QJsonValue id = reply.json.value(QStringLiteral("jobid"));
    if (id.isUndefined() || id.isNull())
        return 0;
    if (!id.isDouble()) {
        *error = QStringLiteral("TypeError: \"jobid\" is not a number");
        return std::nullopt;
    }
    const std::optional<qint64> number = jsonread::truncatedInteger(id);
    // The JSON number is wider than the int that job ids have in this program. 2147483648, one
    // above the int maximum, is refused here instead of being cut down by the cast below into the
    // id of some other job.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        *error = QStringLiteral("TypeError: \"jobid\" is out of range");
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// Posts the call and reduces the answer to one int: a job's id, 0 when the engine names no job, or
// -1 on failure. `refusal` is filled in solely when the engine answers with a status other than
// 200; with no reply or an unreadable id it keeps what the caller had in it. `call` is a reference
// held across a suspension, so it must outlive this task; `startJob` keeps it in its own frame
// while waiting.
QCoro::Task<int> startAsyncJob(const ApiCall& call, QString* refusal)
{
    const std::optional<ApiReply> reply = co_await API::post(call);
    if (!reply)
        co_return -1;
    if (reply->status != 200) {
        API::logStatus(call, *reply);
        if (refusal)
            *refusal = API::refusalText(*reply);
        co_return -1;
    }
    QString error;
    const std::optional<int> jobId = readJobId(*reply, &error);
    if (!jobId) {
        API::logException(call, error.isEmpty() ? QStringLiteral("unexpected reply") : error);
        co_return -1;
    }
    co_return *jobId;
}

// `outcomeAtJobEnd`: the engine taking the job is not yet its success; the job state log's line
// for it is written by whoever follows the job to its end (`addJobEndLog`). Refusals are written
// here as always. Every asynchronous job is started so; a request the engine answers with the
// work done is logged by its answer.
QCoro::Task<int> startJob(ApiCall call, bool outcomeAtJobEnd = false, QString* refusal = nullptr)
{
    // Set before the paths part, so both kinds of start carry the flag.
    call.userCommand = true;
    // On this path `refusal` is not passed on and stays as it was; a failed request shows up as -1
    // alone.
    if (!outcomeAtJobEnd)
        co_return co_await API::request<int>(std::move(call), -1, readJobId);
    // Its end is read later: the engine is to keep it until then.
    const QString address = API::addressOf(call);
    // This must come before the first wait: other work can run while the request is under way, and
    // by then the start has to be known. The address is taken once, so both notes name the same
    // engine.
    API::noteJobStarting(address);
    const int jobId = co_await startAsyncJob(call, refusal);
    // Reported for a failed start as well, with -1, and with 0 when no job was made. An early
    // return above this line would leave a start that was announced but not concluded.
    API::noteJobStarted(address, jobId);
    co_return jobId;
}

// Gathers what the operations here have in common. The body is turned into JSON bytes at this
// point, so later changes to `body` do not reach the call. `endpoint` and `operation` are read as
// Latin-1, which suits the plain literals passed in. Fields without a parameter, such as the
// timeout, are set by the caller on the returned value.
ApiCall jobCall(const char* endpoint, const OrderedJsonObject& body, const char* operation, QString failText,
                const ViewRef* ref, QString category)
{
    ApiCall call;
    call.endpoint = QLatin1String(endpoint);
    call.body = body.toJson();
    call.operation = QLatin1String(operation);
    call.failText = std::move(failText);
    call.ref = ref;
    call.category = std::move(category);
    return call;
}

// Keeps the order of the texts. An empty list gives an empty array, not a missing value.
OrderedJsonArray textArray(const QStringList& texts)
{
    OrderedJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

// The engine reads the depth as an integer; a text that is not one is passed on as it is,
// so that the engine refuses the job rather than it running without the limit.
QJsonValue depthValue(const QString& depth)
{
    bool ok = false;
    // " 3 " becomes the number 3, while "3x", "2.5" and an empty text fail the conversion and go
    // out unchanged, untrimmed, as strings.
    const int value = depth.trimmed().toInt(&ok);
    return ok ? QJsonValue(value) : QJsonValue(depth);
}

OrderedJsonObject jobIdBody(int jobId)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("jobid"), jobId);
    return body;
}

// Job 42 gives the group "job/42", the name under which the engine keeps the statistics of that
// one job. Without a group the statistics calls would answer for the whole engine.
OrderedJsonObject groupBody(int jobId)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("group"), QStringLiteral("job/") + idText(jobId));
    return body;
}

} // namespace

// Builds the request for both sync/sync and sync/bisync. The tuning and filter parts are the same
// for the two; the names of the two locations and the accepted switches differ, so `twoWay` must
// agree with the endpoint the body is sent to. `coreCommandArgs` expresses the same options as
// command-line flags, so an option added here usually needs its counterpart there.
OrderedJsonObject API::syncBody(QString source, QString destination, SyncOptions options, bool twoWay)
{
    OrderedJsonObject config;
    config.insert(QStringLiteral("Transfers"), options.transfers)
        .insert(QStringLiteral("Checkers"), options.checkers)
        .insert(QStringLiteral("MultiThreadStreams"), options.multiThreadStreams)
        .insert(QStringLiteral("Retries"), options.retries)
        .insert(QStringLiteral("CheckSum"), options.checksum);
    // An unset option is left out altogether, so that the engine's own default applies; the age
    // and size limits below follow the same rule.
    if (options.maxDepth)
        config.insert(QStringLiteral("MaxDepth"), depthValue(*options.maxDepth));

    OrderedJsonObject filter;
    if (options.maxAge)
        filter.insert(QStringLiteral("MaxAge"), *options.maxAge);
    // The option holds a bare number and the unit is added here: "100" is sent as "100M". A value
    // that already had a unit would end up with two.
    if (options.maxSize)
        filter.insert(QStringLiteral("MaxSize"), *options.maxSize + QLatin1Char('M'));
    // Sent even without any rules, as an empty array.
    filter.insert(QStringLiteral("ExcludeRule"), textArray(options.excludeRules));

    OrderedJsonObject body;
    // The two endpoints name their locations differently: path1 and path2 here, srcFs and dstFs
    // below. The options for resync, force and the delete limit are read for a two-way job alone;
    // a one-way job ignores them.
    if (twoWay) {
        body.insert(QStringLiteral("path1"), source)
            .insert(QStringLiteral("path2"), destination)
            .insert(QStringLiteral("resync"), options.resync)
            .insert(QStringLiteral("createEmptySrcDirs"), options.createEmptySrcDirs)
            .insert(QStringLiteral("force"), options.force)
            .insert(QStringLiteral("maxDelete"), options.maxDelete)
            // Engines before 1.64 refuse a two-way job without a check mode; later ones
            // take "true" as their default.
            .insert(QStringLiteral("checkSync"), QStringLiteral("true"));
    } else {
        body.insert(QStringLiteral("srcFs"), source)
            .insert(QStringLiteral("dstFs"), destination)
            .insert(QStringLiteral("createEmptySrcDirs"), options.createEmptySrcDirs);
    }
    // Keys with a leading underscore steer the call itself. `_async` makes the engine answer at
    // once with a job id, and `_config` and `_filter` hold for this job without changing the
    // engine's global settings.
    body.insert(QStringLiteral("_async"), true)
        .insert(QStringLiteral("_config"), config)
        .insert(QStringLiteral("_filter"), filter);
    return body;
}

// Translates the options into the arguments of a command-line run, the two locations first and the
// flags after them. Each flag and its value form a single argument joined by "=", so a value with
// spaces or a leading "-" stays with its flag. The locations have no such protection, which is why
// both callers turn away one that begins with "-".
QStringList API::coreCommandArgs(QString source, QString destination, SyncOptions options, QString configPath,
                                 bool dryRun, bool twoWay)
{
    QStringList args{source, destination};
    args << QStringLiteral("--transfers=") + QString::number(options.transfers)
         << QStringLiteral("--multi-thread-streams=") + QString::number(options.multiThreadStreams)
         << QStringLiteral("--checkers=") + QString::number(options.checkers)
         << QStringLiteral("--retries=") + QString::number(options.retries);
    // The output is made up of JSON log lines, and NOTICE keeps out the more talkative levels
    // below it.
    args << QStringLiteral("--use-json-log=true") << QStringLiteral("--log-level=NOTICE");
    // A run logs its final figures only at the statistics' own level (INFO unless told); a dry run
    // logs them at NOTICE by itself. Its job's output is then where they are read.
    if (!dryRun)
        args << QStringLiteral("--stats-log-level=NOTICE");
    // With an empty path the flag is left out and the command finds its configuration by its usual
    // rules.
    if (!configPath.isEmpty())
        args << QStringLiteral("--config=") + configPath;
    if (dryRun)
        args << QStringLiteral("--dry-run");
    // `--resync` and `--force` belong to bisync; a plain sync would stop at them as unknown flags.
    // They are therefore tied to `twoWay` even when the option is set.
    if (twoWay && options.resync)
        args << QStringLiteral("--resync");
    if (options.checksum)
        args << QStringLiteral("--checksum");
    if (twoWay && options.force)
        args << QStringLiteral("--force");
    if (twoWay)
        args << QStringLiteral("--max-delete=") + QString::number(options.maxDelete);
    if (options.createEmptySrcDirs)
        args << QStringLiteral("--create-empty-src-dirs");
    if (options.maxAge)
        args << QStringLiteral("--max-age=") + *options.maxAge;
    // A command line is text anyway, so the depth goes out as typed, without the conversion the
    // JSON body needs.
    if (options.maxDepth)
        args << QStringLiteral("--max-depth=") + *options.maxDepth;
    // The same unit rule as in `syncBody`: "100" becomes "--max-size=100M".
    if (options.maxSize)
        args << QStringLiteral("--max-size=") + *options.maxSize + QLatin1Char('M');
    // One flag for each rule, in the order given, since rclone tries its filter rules in sequence.
    for (const QString& rule : options.excludeRules)
        args << QStringLiteral("--exclude=") + rule;
    return args;
}

// Starts a one-way sync as a job and gives its id, or -1 on failure; the outcome of the sync
// itself has to be followed through `fetchJobStatus`. The strings and options are taken by value
// so that the coroutine owns them while it is suspended. `ref` and `refusal` are plain pointers,
// and what they point to is the caller's to keep alive until the task is done.
QCoro::Task<int> API::syncSyncJob(QString srcFs, QString dstFs, const ViewRef* ref, SyncOptions options,
                                  QString* refusal)
{
    appLogDebug(QStringLiteral(">>> API: sync/sync: src=") + srcFs + QStringLiteral(", dst=") + dstFs);
    const OrderedJsonObject body = syncBody(srcFs, dstFs, options, false);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("sync/sync", body, "syncSyncJob",
                                        QStringLiteral("Failed to sync/sync"), ref, QStringLiteral("Sync")),
                                true, refusal);
}

// The two-way counterpart of `syncSyncJob`, with the same results and lifetimes. The last argument
// of `syncBody` is what selects the path1/path2 form that sync/bisync expects.
QCoro::Task<int> API::syncBisyncJob(QString path1, QString path2, const ViewRef* ref, SyncOptions options,
                                    QString* refusal)
{
    appLogDebug(QStringLiteral(">>> API: syncBisyncJob: src=") + path1 + QStringLiteral(", dst=") + path2);
    const OrderedJsonObject body = syncBody(path1, path2, options, true);
    appLogDebug(QStringLiteral("syncBiSyncJob: ") + QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("sync/bisync", body, "syncBisyncJob",
                                        QStringLiteral("Failed to sync/bisync"), ref, QStringLiteral("Sync")),
                                true, refusal);
}

// Runs the command inside the request, without a job, and gives back its whole output as text for
// the caller to interpret. An empty text can mean a refused location, a failed request or a
// command that printed nothing.
QCoro::Task<QString> API::runSyncJobWithCoreCommand(QString source, QString destination, const ViewRef* ref,
                                                    SyncOptions options, QString configPath, bool dryRun,
                                                    bool twoWay)
{
    appLogDebug(QStringLiteral(">>> API: core/command: src=") + source + QStringLiteral(", dst=") +
                destination);
    // The command line takes a location that begins with "-" for an option of its own.
    if (source.startsWith(QLatin1Char('-')) || destination.startsWith(QLatin1Char('-'))) {
        // Stops before any request is made; the caller sees just the empty text.
        appLogError(QStringLiteral("core/command: a location cannot begin with \"-\""));
        co_return QString();
    }
    // With `_async` false there is no job id to follow: the reply body is the command's own
    // output.
    OrderedJsonObject body;
    body.insert(QStringLiteral("command"), twoWay ? QStringLiteral("bisync") : QStringLiteral("sync"))
        .insert(QStringLiteral("arg"),
                textArray(coreCommandArgs(source, destination, options, configPath, dryRun, twoWay)))
        .insert(QStringLiteral("_async"), false)
        .insert(QStringLiteral("returnType"), QStringLiteral("STREAM"));
    ApiCall call = jobCall("core/command", body, "runSyncJobWithCoreCommand",
                           QStringLiteral("Failed to dry run"), ref, QStringLiteral("Sync"));
    call.replyIsJson = false; // the command's output as it streams
    call.userCommand = true;
    // The reader hands the body on untouched and cannot fail, so what the command printed is not
    // judged here, whether it reports success or errors.
    co_return co_await request<QString>(
        call, QString(),
        [](const ApiReply& reply, QString*) -> std::optional<QString> { return reply.bodyText(); },
        [](const ApiReply& reply) { return reply.bodyText(); });
}

// Runs bisync through core/command as a job, unlike `runSyncJobWithCoreCommand`, which waits for
// the output. The result is a job id as from `syncBisyncJob`, and the output is read with the
// job's status once it has ended.
QCoro::Task<int> API::bisyncCommandJob(QString path1, QString path2, const ViewRef* ref, SyncOptions options,
                                       QString configPath, QString* refusal)
{
    appLogDebug(QStringLiteral(">>> API: core/command: src=") + path1 + QStringLiteral(", dst=") + path2);
    if (path1.startsWith(QLatin1Char('-')) || path2.startsWith(QLatin1Char('-'))) {
        // Gives -1 without asking the engine, so `refusal` stays as the caller left it and the
        // reason is found in the log alone.
        appLogError(QStringLiteral("core/command: a location cannot begin with \"-\""));
        co_return -1;
    }
    // The arguments are built for a real, two-way run, so they include `--stats-log-level=NOTICE`;
    // the final figures are then part of the output kept with the job.
    OrderedJsonObject body;
    body.insert(QStringLiteral("command"), QStringLiteral("bisync"))
        .insert(QStringLiteral("arg"),
                textArray(coreCommandArgs(path1, path2, options, configPath, false, true)))
        .insert(QStringLiteral("_async"), true)
        // The whole output once the command has ended: a streamed reply of a job outlives its
        // request, which an engine of 1.60 does not survive.
        .insert(QStringLiteral("returnType"), QStringLiteral("COMBINED_OUTPUT"));
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("core/command", body, "bisyncCommandJob",
                                        QStringLiteral("Failed to core/command"), ref,
                                        QStringLiteral("Sync")),
                                true, refusal);
}

// Copies the contents of one directory into another as a job. `type` does not alter the request;
// it merely picks the label the call is logged under. No refusal text is handed back, so a failed
// start is known by -1 alone.
QCoro::Task<int> API::syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, const ViewRef* ref)
{
    appLogDebug(QStringLiteral(">>> API: sync/copy: src=") + srcFs + QStringLiteral(", dst=") + dstFs);
    OrderedJsonObject body;
    body.insert(QStringLiteral("srcFs"), srcFs)
        .insert(QStringLiteral("dstFs"), dstFs)
        .insert(QStringLiteral("createEmptySrcDirs"), true)
        .insert(QStringLiteral("_async"), true);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("sync/copy", body, "syncCopyJob",
                                        QStringLiteral("Failed to sync/copy"), ref, jobGroupTypeLabel(type)),
                                true);
}

// Like `syncCopyJob`, but the source is emptied as files arrive at the destination.
QCoro::Task<int> API::syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, const ViewRef* ref)
{
    appLogDebug(QStringLiteral(">>> API: sync/move: src=") + srcFs + QStringLiteral(", dst=") + dstFs);
    // Creating empty directories at the destination and deleting them at the source go together:
    // without the first, empty folders would be missing from the moved tree, and without the
    // second the source would remain as a tree of empty folders.
    OrderedJsonObject body;
    body.insert(QStringLiteral("srcFs"), srcFs)
        .insert(QStringLiteral("dstFs"), dstFs)
        .insert(QStringLiteral("createEmptySrcDirs"), true)
        .insert(QStringLiteral("deleteEmptySrcDirs"), true)
        .insert(QStringLiteral("_async"), true);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("sync/move", body, "syncMoveJob",
                                        QStringLiteral("Failed to sync/move"), ref, jobGroupTypeLabel(type)),
                                true);
}

namespace {

// Each side is split into the pair the engine works with, a file system and a path inside it.
// Copying and moving a file take the same keys, so both share this body. `async` has to match what
// the caller tells `startJob`.
OrderedJsonObject fileTransferBody(const QString& srcRemote, const QString& srcPath, const QString& dstRemote,
                                   const QString& dstPath, bool async)
{
    const auto [srcFs, srcName] = getFsPath(srcRemote, srcPath);
    const auto [dstFs, dstName] = getFsPath(dstRemote, dstPath);
    OrderedJsonObject body;
    body.insert(QStringLiteral("srcFs"), srcFs)
        .insert(QStringLiteral("srcRemote"), srcName)
        .insert(QStringLiteral("dstFs"), dstFs)
        .insert(QStringLiteral("dstRemote"), dstName)
        .insert(QStringLiteral("_async"), async);
    return body;
}

// Shows the locations as the caller gave them; the body logged afterwards shows them as split by
// `getFsPath`, so the two lines together reveal how a path was taken apart.
QString fileTransferLine(const char* endpoint, const QString& srcRemote, const QString& srcPath,
                         const QString& dstRemote, const QString& dstPath)
{
    return QStringLiteral(">>> API: ") + QLatin1String(endpoint) + QStringLiteral(": srcRemote=") +
           srcRemote + QStringLiteral(", srcPath=") + srcPath + QStringLiteral(", dstRemote=") + dstRemote +
           QStringLiteral(", dstPath=") + dstPath;
}

// Shared by the delete, purge, rmdir and mkdir calls, which all name one path within a file
// system. `async` has to match the flag given to `startJob`, or the call is logged as the wrong
// kind of request.
OrderedJsonObject fsRemoteBody(const QString& fs, const QString& path, bool async)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs)
        .insert(QStringLiteral("remote"), path)
        .insert(QStringLiteral("_async"), async);
    return body;
}

} // namespace

// With `async` true the result is the id of a job to follow. With `async` false the engine copies
// before it answers, and a reply that names no job gives 0, so 0 is a success here and -1 the
// failure.
QCoro::Task<int> API::copyFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                  bool async, JobGroupType type, const ViewRef* ref,
                                  std::shared_ptr<PendingRequest> pending)
{
    appLogDebug(fileTransferLine("operations/copyfile", srcRemote, srcPath, dstRemote, dstPath));
    const OrderedJsonObject body = fileTransferBody(srcRemote, srcPath, dstRemote, dstPath, async);
    appLogDebug(QString::fromUtf8(body.toJson()));
    ApiCall call = jobCall("operations/copyfile", body, "copyFileJob", QStringLiteral("Failed to copy file"),
                           ref, jobGroupTypeLabel(type));
    call.pending = std::move(pending);
    // The same `async` went into the body above. Passing a different value here would either
    // announce a job the engine was not asked for or leave a real one unannounced.
    co_return co_await startJob(std::move(call), async);
}

// Unlike `copyFileJob` there is no choice of mode: the move is requested as a job, and its outcome
// is known when that job ends.
QCoro::Task<int> API::moveFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                  JobGroupType type, const ViewRef* ref)
{
    appLogDebug(fileTransferLine("operations/movefile", srcRemote, srcPath, dstRemote, dstPath));
    const OrderedJsonObject body = fileTransferBody(srcRemote, srcPath, dstRemote, dstPath, true);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("operations/movefile", body, "moveFileJob",
                                        QStringLiteral("Failed to move file"), ref, jobGroupTypeLabel(type)),
                                true);
}

// Removes a single file. A valid id says that the engine took the job, not that the file is gone.
QCoro::Task<int> API::deleteFileJob(QString fs, QString path, const ViewRef* ref)
{
    appLogDebug(QStringLiteral(">>> API: deleteFileJob: fs=") + fs + QStringLiteral(", remote=") + path);
    const OrderedJsonObject body = fsRemoteBody(fs, path, true);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("operations/deletefile", body, "deleteFileJob",
                                        QStringLiteral("Failed to delete file"), ref,
                                        QStringLiteral("Delete")),
                                true);
}

// Purge removes the directory together with everything in it and does not apply filters.
// `deleteEmptyDirectoryJob` is the one to use when contents must survive.
QCoro::Task<int> API::deleteDirectoryJob(QString fs, QString path, const ViewRef* ref)
{
    appLogDebug(QStringLiteral(">>> API: deleteDirectoryJob: fs=") + fs + QStringLiteral(", remote=") + path);
    const OrderedJsonObject body = fsRemoteBody(fs, path, true);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("operations/purge", body, "deleteDirectoryJob",
                                        QStringLiteral("Failed to delete directory"), ref,
                                        QStringLiteral("Delete")),
                                true);
}

// rmdir refuses a directory that still has contents. The request is not asynchronous, so the
// answer is the outcome: 0 when the engine reports no job, -1 when it refused or could not be
// reached.
QCoro::Task<int> API::deleteEmptyDirectoryJob(QString fs, QString path, const ViewRef* ref)
{
    appLogDebug(QStringLiteral(">>> API: deleteEmptyDirectoryJob: fs=") + fs + QStringLiteral(", remote=") +
                path);
    const OrderedJsonObject body = fsRemoteBody(fs, path, false);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("operations/rmdir", body, "deleteEmptyDirectoryJob",
                                        QStringLiteral("Failed to delete directory"), ref,
                                        QStringLiteral("Delete")));
}

// The caller picks the mode, with the same meaning of results as in `copyFileJob`. A caller about
// to put files into the directory can pass `async` false, so that it exists when the task
// completes.
QCoro::Task<int> API::createDirectoryJob(QString fs, QString path, JobGroupType type, const ViewRef* ref,
                                         bool async)
{
    appLogDebug(QStringLiteral(">>> API: createDirectoryJob: fs=") + fs + QStringLiteral(", remote=") + path +
                QStringLiteral(", async=") + (async ? QStringLiteral("true") : QStringLiteral("false")));
    const OrderedJsonObject body = fsRemoteBody(fs, path, async);
    appLogDebug(QString::fromUtf8(body.toJson()));
    co_return co_await startJob(jobCall("operations/mkdir", body, "createDirectoryJob",
                                        QStringLiteral("Failed to create directory"), ref,
                                        jobGroupTypeLabel(type)),
                                async);
}

// ---- Job-watching operations ------------------------------------------------------------------

QCoro::Task<JobStatus> API::getJobStatus(int jobId)
{
    // Keeps the status and drops the two flags beside it. A caller that must tell a failed job
    // from a failed reading should use `fetchJobStatus`.
    const JobStatusReply reply = co_await fetchJobStatus(jobId);
    co_return reply.status;
}

// Reads a job's state once; repeating it is up to the caller. The status is filled in on every
// path, with a made-up failure if none could be read. The second field says that the engine does
// not know the job, the third that the status is such a made-up failure: no answer gives
// false/true, an unknown job true/true, a proper status false/false.
QCoro::Task<API::JobStatusReply> API::fetchJobStatus(int jobId, int timeoutMs)
{
    appLogDebug(QStringLiteral(">>> API: job/status: jobId=") + idText(jobId));
    ApiCall call = jobCall("job/status", jobIdBody(jobId), "getJobStatus",
                           QStringLiteral("Failed to get job status"), nullptr, QString());
    call.timeoutMs = timeoutMs;
    // Sent here rather than through `post`, so that the failure record can carry the
    // exception's text and a refusal can be read for the engine's reason.
    const HttpResult result = co_await send(call);
    if (!result.answered()) {
        logException(call, result.errorText);
        co_return JobStatusReply{JobStatus::failure(jobId, result.errorText), false, true};
    }
    ApiReply reply;
    reply.status = result.status;
    reply.body = result.body;
    if (result.status != 200) {
        logStatus(call, reply);
        // A refusal that cannot be parsed counts as an empty object, so it ends up as an ordinary
        // failure and not as an unknown job.
        const QJsonObject refusal =
            readReply(result.body, result.contentType, nullptr).value_or(QJsonObject());
        // The match is on the engine's exact wording. Any other text leaves the flag false, so a
        // passing error is not mistaken for a job that is gone.
        const bool notFound =
            refusal.value(QStringLiteral("error")).toString() == QLatin1String("job not found");
        // A job the engine has forgotten can never be read as finished further down, so its end is
        // reported here; otherwise the note made when it started would stay open.
        if (notFound && sinks().jobEndRead)
            sinks().jobEndRead(addressOf(call), jobId);
        co_return JobStatusReply{
            JobStatus::failure(jobId, QStringLiteral("Failed to get job status. Status Code: ") +
                                          QString::number(result.status)),
            notFound, true};
    }
    QString error;
    const std::optional<QJsonObject> json = readReply(result.body, result.contentType, &error);
    std::optional<JobStatus> status;
    // The status is parsed inside the condition, and only if the JSON could be read. In this way
    // `error` keeps the reader's message for bad JSON and gets the type message for JSON of the
    // wrong shape.
    if (json && !(status = JobStatus::fromJson(*json)))
        error = QStringLiteral("TypeError: unreadable job status");
    if (!status) {
        logException(call, error);
        co_return JobStatusReply{JobStatus::failure(jobId, error), false, true};
    }
    // Nothing here remembers earlier calls: each reading of a finished job reports its end again,
    // so the receiver has to cope with repeats.
    if (status->isFinished() && sinks().jobEndRead)
        sinks().jobEndRead(addressOf(call), jobId);
    // The end was reported from the status as the engine gave it; the command's outcome is worked
    // in just for the value returned.
    co_return JobStatusReply{withCommandOutcome(*status), false, false};
}

// Asks the engine for its process id, giving 0 when it is not known. An unanswered call, a status
// other than 200, unreadable JSON and a missing id all end in that 0, and none of them is logged
// here.
QCoro::Task<qint64> API::fetchEnginePid(int timeoutMs)
{
    ApiCall call;
    call.endpoint = QStringLiteral("core/pid");
    call.timeoutMs = timeoutMs;
    const HttpResult result = co_await send(call);
    if (!result.answered() || result.status != 200)
        co_return 0;
    const std::optional<QJsonObject> json = readReply(result.body, result.contentType, nullptr);
    const std::optional<qint64> pid =
        json ? jsonread::integer(json->value(QStringLiteral("pid"))) : std::nullopt;
    // Zero and negative numbers are treated as no id, so a caller needs to test for 0 alone.
    co_return (pid && *pid > 0) ? *pid : 0;
}

// True means that the engine accepted the request to stop, not that the job has already ended;
// that has to be read from its status. The reply's content is not looked at, as the acceptance is
// all that counts.
QCoro::Task<bool> API::cancelJob(int jobId)
{
    appLogDebug(QStringLiteral(">>> API: cancelJob: jobId=") + idText(jobId));
    const bool cancelled =
        co_await request<bool>(jobCall("job/stop", jobIdBody(jobId), "cancelJob",
                                       QStringLiteral("Failed to cancel job"), nullptr, QString()),
                               false, [](const ApiReply&, QString*) -> std::optional<bool> { return true; });
    if (cancelled)
        appLogDebug(QStringLiteral("Job ") + idText(jobId) + QStringLiteral(" cancelled"));
    co_return cancelled;
}

// A failed reading comes back as a default `StatsItem`, which looks like a job without figures.
// Use `readCoreStatsJob` where the difference matters.
QCoro::Task<StatsItem> API::coreStatsJob(int jobId)
{
    const std::optional<StatsItem> stats = co_await readCoreStatsJob(jobId);
    co_return stats.value_or(StatsItem{});
}

QCoro::Task<std::optional<StatsItem>> API::readCoreStatsJob(int jobId)
{
    appLogDebug(QStringLiteral(">>> API: core/stats: jobId = ") + idText(jobId));
    // The result type is itself optional, hence the doubled optional in the reader: the outer one
    // says whether the reply could be read, the inner one is the value handed on. A failed request
    // gives the same nullopt as an unreadable reply.
    co_return co_await request<std::optional<StatsItem>>(
        jobCall("core/stats", groupBody(jobId), "coreStatsJob", QStringLiteral("Failed to fetch stats"),
                nullptr, QString()),
        std::nullopt, [](const ApiReply& reply, QString* error) -> std::optional<std::optional<StatsItem>> {
            std::optional<StatsItem> stats = StatsItem::fromJson(reply.json);
            if (!stats) {
                *error = QStringLiteral("TypeError: unreadable statistics");
                return std::nullopt;
            }
            // This wraps the filled inner optional in a filled outer one, which marks the reading
            // as a success.
            return stats;
        });
}

// Lists the files the job has dealt with, in the engine's order. An empty list can mean that
// nothing was transferred or that the reading failed; the log has the difference.
QCoro::Task<QList<TransferredItem>> API::fetchTransferredJob(int jobId)
{
    appLogDebug(QStringLiteral(">>> API: core/transferred: jobId = ") + idText(jobId));
    co_return co_await request<QList<TransferredItem>>(
        jobCall("core/transferred", groupBody(jobId), "fetchTransferredJob",
                QStringLiteral("Failed to fetch transferred"), nullptr, QString()),
        QList<TransferredItem>{},
        [](const ApiReply& reply, QString* error) -> std::optional<QList<TransferredItem>> {
            const QJsonValue list = reply.json.value(QStringLiteral("transferred"));
            if (!list.isArray()) {
                *error = QStringLiteral("TypeError: \"transferred\" is not a list");
                return std::nullopt;
            }
            QList<TransferredItem> items;
            for (const QJsonValue& entry : list.toArray()) {
                // An entry that is not an object is treated like one that cannot be parsed: the
                // whole list is given up, so a caller does not take a partial list for a complete
                // one.
                std::optional<TransferredItem> item =
                    entry.isObject() ? TransferredItem::fromJson(entry.toObject()) : std::nullopt;
                if (!item) {
                    *error = QStringLiteral("TypeError: unreadable transferred entry");
                    return std::nullopt;
                }
                // Checks move no bytes; a file that failed may not have either, and is kept.
                if (item->bytes == 0 && item->error.value_or(QString()).isEmpty())
                    continue;
                // Kept are, for example, an entry with 2048 bytes, or one with 0 bytes and the
                // error "access denied"; an entry with 0 bytes and an empty or absent error was
                // skipped above.
                items.append(std::move(*item));
            }
            return items;
        });
}
