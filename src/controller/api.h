#pragma once

#include "model/connection_info.h"
#include "model/disk_usage.h"
#include "model/job_state_log_item.h"
#include "model/job_status.h"
#include "model/mount_point.h"
#include "model/pending_uploads.h"
#include "model/remote_about.h"
#include "model/stats_item.h"
#include "model/transferred_item.h"
#include "util/http_client.h"
#include "util/ordered_json.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Raised by the few operations whose failures reach their callers.
class ApiError : public std::runtime_error
{
public:
    explicit ApiError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The engine answered, but refused the account (401 or 403).
class AccountRefusedError : public ApiError
{
public:
    using ApiError::ApiError;
};

// The engine answered the remote list with another status than 200, in its own words (an engine
// that cannot read its configuration file answers 500 to it).
class RemoteListRefusedError : public ApiError
{
public:
    RemoteListRefusedError(const QString& message, QString reason)
        : ApiError(message), m_reason(std::move(reason))
    {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// One engine request as the remote-control convention posts it.
struct ApiCall
{
    QString endpoint;       // "job/status"
    QByteArray body = "{}"; // JSON text; null sends no body
    QString operation;      // name in exception log lines: "<operation> - Error: ..."
    QString failText;       // error line on another status: "<failText>. Status Code: <code>"
    const ViewRef* ref = nullptr;
    QString category;          // job state log category; empty writes no line
    bool freshHeaders = false; // build the headers from the selected connection now
    bool authorizationOnly = false;
    int timeoutMs = 0;
    bool replyIsJson = true; // decode the body as a JSON object
    bool logErrorsAtDebug = false;
    // Work the user asked for (a run, a file command, a mount): when the selected engine refuses
    // the account or cannot be reached, the user is told so.
    bool userCommand = false;
    HttpClient::Pool pool = HttpClient::Pool::general; // folder listings have their own
    // Another engine than the connection's: its address (no trailing "/") and the Base64 of its
    // account's "user:password" (empty: no account). Each overrides only itself.
    std::optional<QString> address;
    std::optional<QString> credentials;
    // Lets the caller take the request back while it has not been sent.
    std::shared_ptr<PendingRequest> pending;
};

struct ApiReply
{
    int status = 0;
    QByteArray body;
    QByteArray reasonPhrase;
    QJsonObject json;
    QString bodyText() const { return QString::fromUtf8(body); }
};

// The address and account every later request of the client uses, as the last selection left
// them. One per process, held by the service set.
struct ApiClientState
{
    bool initialised = false; // read from the selected connection at the first request
    QString serverURL;
    QString credentials;
    // Advanced whenever the engine behind the client may be another process: another address
    // or account, or the program's own engine ended or started. Engine job ids belong to one
    // generation.
    quint64 engineGeneration = 1;
    // Asked before every request that carries an account: one it refuses is not sent and fails
    // as if nothing listened there (the program's own engine account goes only to an engine of
    // its own). None: every request is sent.
    std::function<bool(const QString& address, const QString& credentials)> accountGuard;
    // The connection the user selected, as whoever selects it last pushed it: the first request
    // reads its address and account, and requests that build their headers now read them again.
    std::shared_ptr<ConnectionInfo> selected;
};

// Where the client hands what it learns to the services above it. The service set installs
// them at start-up; one that is not installed drops what it would take.
struct ApiSinks
{
    // A job state log line of a request that names a category; `ref` as the caller gave it.
    std::function<void(const ViewRef* ref, const QString& eventType, const QString& jobType,
                       OperationStatus status, const QString& details)>
        jobStateLine;
    // A user command's request that the selected engine refused (true) or that reached no
    // engine (false).
    std::function<void(bool accountRefused)> commandFailure;
    // The file count that a folder size request read, for the view that asked for it.
    std::function<void(const ViewRef* ref, int count)> fileCount;
    // The configuration file that the program's own engine reads.
    std::function<QString()> ownEngineConfigPath;
    // An answer of at least `API::kLargeAnswerBytes` came from the engine at `address`.
    std::function<void(const QString& address)> largeAnswer;
    // An asynchronous job of the program is being started at the engine at `address`; then the
    // start was answered (`jobId` > 0: the job runs there; else it was not started); then a
    // status read found that job ended, or unknown to the engine.
    std::function<void(const QString& address)> jobStarting;
    std::function<void(const QString& address, int jobId)> jobStarted;
    std::function<void(const QString& address, int jobId)> jobEndRead;
};

// The client of the engine's remote-control server: the address and headers of the selected
// connection, the request convention shared by every operation, and one operation per
// endpoint.
class API
{
public:
    static QString serverURL();
    static QMap<QString, QString> headers();

    // The Base64 of "user:password" (UTF-8) when the connection uses an account, else empty.
    static QString getCredentials(const ConnectionInfo* connectionInfo = nullptr);
    // Points every later request at this connection's engine; null resets to nothing. Another
    // address or account begins a new engine generation.
    static void updateConnectionInfo(const ConnectionInfo* connection);
    // The connection the user selected now (null: none); its address and account reach the
    // requests through updateConnectionInfo.
    static void setSelectedConnection(std::shared_ptr<ConnectionInfo> connection);
    // Where every later failure, job state line and file count goes.
    static void installSinks(ApiSinks sinks);
    // An answer this large (a listing of many files) is reported to the sink `largeAnswer`.
    static constexpr qsizetype kLargeAnswerBytes = 1024 * 1024;
    static quint64 engineGeneration();
    // The engine behind the client stopped or was started again: every job id it gave is void.
    static void advanceEngineGeneration();
    // True when the client's requests go to 127.0.0.1 (or localhost) on `port`.
    static bool targetsLoopbackPort(int port);
    // True when the client's requests go to an engine on this machine (a loopback address).
    static bool targetsLoopback();

    // The version probe: true when the engine answered at all. Fills in the connection's
    // operating system and engine version.
    static QCoro::Task<bool> getVersion(std::shared_ptr<ConnectionInfo> connection,
                                        const ViewRef* ref = nullptr);
    // The same probe with the HTTP status it got (0 without an answer), for callers that must
    // tell a refused account (401, 403) from an engine that answers.
    struct VersionProbe
    {
        bool reachable = false;
        int status = 0;
        bool refusedAccount() const { return status == 401 || status == 403; }
    };
    static QCoro::Task<VersionProbe> probeVersion(std::shared_ptr<ConnectionInfo> connection,
                                                  const ViewRef* ref = nullptr);

    // ---- Request frame -----------------------------------------------------------------------
    // Posts `call` and reads a 200 reply with `read`, which returns no value (and sets the
    // error text) when a field has another type than expected. Every failure is logged,
    // written to the job state log and turned into `failure`.
    template <class T>
    static QCoro::Task<T> request(ApiCall call, T failure,
                                  std::function<std::optional<T>(const ApiReply&, QString* error)> read,
                                  std::function<QString(const ApiReply&)> successDetails = {});

    // The raw exchange: an answer (any status) or no value after an exception, which is
    // logged and written to the job state log.
    static QCoro::Task<std::optional<ApiReply>> post(ApiCall call);
    // The one transport of every engine request: the call's address, headers, body and time-out,
    // nothing logged. For operations whose Parts log the outcome in their own words.
    static QCoro::Task<HttpResult> send(ApiCall call);
    // The one reader of engine replies: the body as a JSON object, decoded by the charset the
    // reply declares (UTF-8 when none). Integers stay exact to 64 bits; a number that does not fit
    // is left for the field readers to refuse. No value, and `error` set, when the body is no
    // JSON object.
    static std::optional<QJsonObject> readReply(const QByteArray& body, const QByteArray& contentType,
                                                QString* error);
    static HttpHeaders requestHeaders(bool fresh, bool authorizationOnly);
    static void logException(const ApiCall& call, const QString& error);
    static void logStatus(const ApiCall& call, const ApiReply& reply);
    static void logSuccess(const ApiCall& call, const QString& details);
    static QString compactJson(const QJsonObject& json);
    // The engine's own words for a refused request (the reply's "error"); empty when it gave none.
    static QString refusalText(const ApiReply& reply);
    // The selected connection's address without a trailing "/"; empty when none is selected.
    static QString selectedConnectionAddress();
    // The address `call` goes to: its own, else the selected connection's.
    static QString addressOf(const ApiCall& call);
    // Tell the sinks of an asynchronous job started at `address`: before its request is sent,
    // then with the job id its answer gave (<= 0: none).
    static void noteJobStarting(const QString& address);
    static void noteJobStarted(const QString& address, int jobId);
    // The address and credentials that a connection's edit texts hold, so that a connection
    // can be tested before its edits are committed.
    static QString editedAddress(const ConnectionInfo& connection);
    static QString editedCredentials(const ConnectionInfo& connection);

    // ---- Engine operations for jobs and files ------------------------------------------------
    // Job-starting operations return the engine's job id: -1 when the request failed, 0 when
    // the engine did the work without a job. A null view reference only suppresses the job
    // state log lines.

    // The options of a synchronisation, as the stored job's option record gives them.
    struct SyncOptions
    {
        int transfers = 4;
        int checkers = 8;
        int multiThreadStreams = 4;
        int retries = 3;
        bool checksum = false;
        bool createEmptySrcDirs = false;
        std::optional<QString> maxAge;   // absent when the option is off
        std::optional<QString> maxDepth; // a whole number; sent to the engine as one
        std::optional<QString> maxSize;  // a number of megabytes, without unit
        QStringList excludeRules;
        bool resync = false; // two-way only
        bool force = false;  // two-way only
        // Two-way only: the largest share of either side's files, in per cent, that a run may
        // delete before the engine refuses it (the engine's command line takes 50).
        int maxDelete = 50;
    };

    // The body of "sync/sync" (two-way false) or "sync/bisync" (two-way true).
    static OrderedJsonObject syncBody(QString source, QString destination, SyncOptions options, bool twoWay);
    // The "arg" list of an engine command run.
    static QStringList coreCommandArgs(QString source, QString destination, SyncOptions options,
                                       QString configPath, bool dryRun, bool twoWay);

    // A start the engine refuses leaves its reason in `refusal`.
    static QCoro::Task<int> syncSyncJob(QString srcFs, QString dstFs, const ViewRef* ref, SyncOptions options,
                                        QString* refusal = nullptr);
    static QCoro::Task<int> syncBisyncJob(QString path1, QString path2, const ViewRef* ref,
                                          SyncOptions options, QString* refusal = nullptr);
    // Runs "sync" (or "bisync") as an engine command and waits for it; the command's output, or
    // the empty text on failure. Resync and force come from the options (two-way only).
    static QCoro::Task<QString> runSyncJobWithCoreCommand(QString source, QString destination,
                                                          const ViewRef* ref, SyncOptions options,
                                                          QString configPath, bool dryRun, bool twoWay);
    // Starts a two-way sync as an engine command job ("core/command" running "bisync", the same
    // arguments as a command run without --dry-run), for engines whose "sync/bisync" does not
    // take every option. The job ends when the command does; its status carries the command's
    // output and whether it failed ("output": {"error": bool, "result": text}).
    static QCoro::Task<int> bisyncCommandJob(QString path1, QString path2, const ViewRef* ref,
                                             SyncOptions options, QString configPath,
                                             QString* refusal = nullptr);
    static QCoro::Task<int> syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, const ViewRef* ref);
    static QCoro::Task<int> syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, const ViewRef* ref);
    // Single files: each side's remote (or local root) and path are split with getFsPath.
    // `pending` lets the caller take the copy request back while it has not been sent.
    static QCoro::Task<int> copyFileJob(QString srcRemote, QString srcPath, QString dstRemote,
                                        QString dstPath, bool async, JobGroupType type, const ViewRef* ref,
                                        std::shared_ptr<PendingRequest> pending = {});
    static QCoro::Task<int> moveFileJob(QString srcRemote, QString srcPath, QString dstRemote,
                                        QString dstPath, JobGroupType type, const ViewRef* ref);
    static QCoro::Task<int> deleteFileJob(QString fs, QString path, const ViewRef* ref);
    static QCoro::Task<int> deleteDirectoryJob(QString fs, QString path, const ViewRef* ref);
    // Synchronous: 0 when done.
    static QCoro::Task<int> deleteEmptyDirectoryJob(QString fs, QString path, const ViewRef* ref);
    static QCoro::Task<int> createDirectoryJob(QString fs, QString path, JobGroupType type,
                                               const ViewRef* ref, bool async = false);

    // Job-watching operations: no view reference, no job state log.
    struct JobStatusReply
    {
        JobStatus status;
        bool jobNotFound = false; // the engine answered that it does not know the job
        // No status was read: the engine could not be reached, did not answer in time, answered
        // with another status than 200 or with a body that is no job status. `status` is then
        // JobStatus::failure.
        bool failed = false;
    };
    static constexpr int kJobStatusTimeoutMs = 10000;
    // Never fails to its caller: a failed request gives JobStatus::failure.
    static QCoro::Task<JobStatus> getJobStatus(int jobId);
    static QCoro::Task<JobStatusReply> fetchJobStatus(int jobId, int timeoutMs = kJobStatusTimeoutMs);
    // The process id of the selected engine ("core/pid"); 0 when it cannot be read.
    static QCoro::Task<qint64> fetchEnginePid(int timeoutMs = kJobStatusTimeoutMs);
    static QCoro::Task<bool> cancelJob(int jobId);
    // An empty record on failure.
    static QCoro::Task<StatsItem> coreStatsJob(int jobId);
    // The same figures; no value when the request failed, so that callers can keep what they had.
    static QCoro::Task<std::optional<StatsItem>> readCoreStatsJob(int jobId);
    // The finished files of the job's group without those of 0 bytes; empty on failure.
    static QCoro::Task<QList<TransferredItem>> fetchTransferredJob(int jobId);

    // ---- End of jobs and files ---------------------------------------------------------------

    // ---- Engine operations for configuration, mounts and information -------------------------
    // The remote names; raises ApiError("Failed to fetch remote items") when the engine
    // cannot be reached or its reply is unreadable; another status gives an empty list.
    static QCoro::Task<QStringList>
    fetchRemoteItems(std::shared_ptr<ConnectionInfo> connectionInfo = nullptr);
    // The remote's configuration with "remoteName" added; an empty map on failure.
    static QCoro::Task<QJsonObject> fetchRemoteDetails(QString remoteName);
    // The path of the engine's configuration file; empty on failure.
    static QCoro::Task<QString> getConfigPath();
    // What the backend behind `fs` ("remote:") can do: the "Features" of "operations/fsinfo"
    // ("BucketBased", "CanHaveEmptyDirectories", ...); no value on failure.
    static QCoro::Task<std::optional<QJsonObject>> fetchFsFeatures(QString fs);
    // Whether the entry at `path` in `fs` is there ("operations/stat"); no value when the engine
    // could not tell. Its failures are logged at debug level: the caller goes on as if unknown.
    static QCoro::Task<std::optional<bool>> entryExists(QString fs, QString path);
    // The size of the file at `path` in `fs` ("operations/stat"); no value when there is no file
    // there or the engine could not tell (logged at debug level).
    static QCoro::Task<std::optional<qint64>> fileSize(QString fs, QString path);
    // The remote's space usage; -1 figures on failure and for a backend without usage. Raises
    // ApiError("Failed to fetch data for <remote> within the given time") after 10 s.
    static QCoro::Task<RemoteAbout> fetchRemoteAbout(QString remoteName);
    // The engine's disk usage of a folder or drive ("core/du"); no value on failure.
    static QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir);
    // Adds the folder's file count to the compare counter of `ref`; nothing on failure.
    static QCoro::Task<void> getTotalSize(QString fs, const ViewRef* ref);
    // The engine's options with "mountTypes" added; an empty map on failure.
    static QCoro::Task<QJsonObject> fetchMountOptions();
    // The "mount/types" reply, always with "mountTypes" (empty on failure).
    static QCoro::Task<QJsonObject> fetchMountTypes();
    // The active mounts in the engine's order; empty on failure.
    static QCoro::Task<QList<MountPoint>> fetchMountList();
    static QCoro::Task<bool> mount(QString fs, QString mountPoint, QString mountType,
                                   OrderedJsonObject mountOpt, OrderedJsonObject vfsOpt,
                                   const ViewRef* ref = nullptr);
    // What the cache of the mounted file system `fs` (a mount listing's "Fs") still has to send
    // to the remote ("vfs/stats"); no value when the engine cannot tell (no such command, more
    // than one cache under that name, a reply without the counters).
    static QCoro::Task<std::optional<PendingUploads>> fetchPendingUploads(QString fs);
    // A refused unmount leaves the engine's reason (its "error" text) in `refusal`.
    static QCoro::Task<bool> unmount(QString mountPoint, const ViewRef* ref = nullptr,
                                     QString* refusal = nullptr);
    static QCoro::Task<bool> unmountAllActiveMounts(const ViewRef* ref = nullptr, QString* refusal = nullptr);
    // Has the engine drop the file systems it built for remotes ("fscache/clear"), so that the
    // next use of a remote builds it from its configuration as it is now; false when the engine
    // could not (an engine without the command answers 404).
    static QCoro::Task<bool> clearFsCache();
    // Releases a browser authorisation the engine waits for (its listener on port 53682).
    static QCoro::Task<void> getRequestOnAuthWebServer();

    // ---- End of configuration, mounts and information ----------------------------------------

private:
    static const ApiSinks& sinks();
    static std::shared_ptr<ConnectionInfo> selectedConnection();
    static void addJobStateLine(const ViewRef* ref, const QString& eventType, const QString& jobType,
                                OperationStatus status, const QString& details);
    static void ensureInitialised();
    // The one header builder: the account, and the JSON body type unless only the account goes.
    static HttpHeaders buildHeaders(const QString& credentials, bool authorizationOnly);
};

template <class T>
QCoro::Task<T> API::request(ApiCall call, T failure,
                            std::function<std::optional<T>(const ApiReply&, QString* error)> read,
                            std::function<QString(const ApiReply&)> successDetails)
{
    std::optional<ApiReply> reply = co_await post(call);
    if (!reply)
        co_return failure;
    if (reply->status != 200) {
        logStatus(call, *reply);
        co_return failure;
    }
    QString error;
    std::optional<T> value = read(*reply, &error);
    if (!value) {
        logException(call, error.isEmpty() ? QStringLiteral("unexpected reply") : error);
        co_return failure;
    }
    logSuccess(call, successDetails ? successDetails(*reply) : compactJson(reply->json));
    co_return std::move(*value);
}
