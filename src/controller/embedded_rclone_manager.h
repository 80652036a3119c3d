#pragma once

#include "controller/job_status_watch.h"
#include "model/mount_point.h"
#include "util/async_lock.h"
#include "util/notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class CommServer;
class ConnectionInfo;

// The account of the program's own engine: made at random once per installation and kept in
// the credential storage. It reaches the engine through its environment only.
struct EngineAccount
{
    QString user;
    QString password;
};

// What the user must know of the last start of the program's own engine.
struct EngineStartNotes
{
    // Why the last start failed: the engine's own words when it refused to run, else the
    // program's. Empty after a start that worked.
    QString failure;
    // Global flags from the settings that the running engine was started without, and the
    // engine's words refusing them.
    QStringList leftOffFlags;
    QString leftOffReason;
    // The engine named in the settings when it does not exist, and the one started instead.
    QString missingEngine;
    QString usedEngine;
    // The start failed because the engine cannot read its configuration file: it is encrypted
    // and the configuration password is wrong or not set.
    bool configLocked = false;
    // A restart that failed left the engine that ran before running, with its earlier settings.
    bool previousKept = false;
    bool operator==(const EngineStartNotes&) const = default;
};

// The notices of a start that worked, in the user's language: the flags left off and the
// engine used instead of a missing one. Empty when there is nothing to tell.
QStringList engineStartNotices(const EngineStartNotes& notes);
// Why a start (or a restart) failed, in the user's language: the reason, the password hint when
// the configuration could not be decrypted and, for a restart, that the engine before goes on.
QString engineStartFailureText(const EngineStartNotes& notes, bool restart);
// The global flags note of the settings, in the user's language; empty when every flag is
// passed.
QString leftOffFlagsText(const EngineStartNotes& notes);

// Our engine that is running but does not answer, while the program waits for it.
struct SilentEngine
{
    int port = -1; // -1: the program waits for no engine
    qint64 pid = 0;
    bool operator==(const SilentEngine&) const = default;
};

// The program's own engine: finds its executable, reuses one of ours that is already running
// or starts a new one on the first free loopback port, restarts and updates it, and ends it.
// The engine is started detached: it outlives the program unless the program ends it.
class EmbeddedRcloneManager
{
public:
    static constexpr int kFirstPort = 5582;
    static constexpr int kLastPort = 65535;
    // A started engine is asked whether it listens every tenth of a second, for ten seconds: it
    // usually answers within a fraction of one.
    static constexpr int kListenChecks = 100;
    static constexpr std::chrono::milliseconds kListenInterval{100};
    // How long an engine of ours that runs but does not answer is asked again before it is ended
    // and another started: as long as the job tracker waits for a silent engine.
    static constexpr std::chrono::seconds kSilentEngineWait = JobStatusWatch::kSilenceLimit;
    static inline const QString kAccountCredentialKey = QStringLiteral("embeddedRclone/account");

    static EmbeddedRcloneManager& instance();

    // Port of the engine this manager started or found running; -1 when none.
    int port() const { return m_port; }
    // Process id of the engine this manager started; 0 when it started none.
    qint64 startedProcessId() const { return m_pid; }
    // The file that holds what the engine this process started writes to its standard error
    // (without a log file, its notices); empty for an engine it found running.
    QString engineOutputPath() const;
    bool logEnabled() const { return m_logEnabled; }
    const QString& logFilePath() const { return m_logFilePath; }
    const QString& logLevel() const { return m_logLevel; }
    const QString& globalFlags() const { return m_globalFlags; }
    const QString& configPath() const { return m_configPath; }
    // The configuration file the program's own engine reads: the one this manager started (or
    // found) it with, even when the settings name another since; else, in a window that uses
    // the main window's engine, the stored setting the main window starts it with. Empty when
    // the engine was given none and reads its default.
    QString ownEngineConfigPath() const;
    const QString& rclonePath() const { return m_rclonePath; }
    // What the last start (or restart) told; views follow its changes.
    Notifier<EngineStartNotes>& startNotes() { return m_notes; }
    // The engine of ours the start waits for because it runs without answering.
    Notifier<SilentEngine>& silentEngine() { return m_silent; }

    // Stores the settings and reuses our running engine or starts one; on success hands the
    // configuration and engine paths to the settings store.
    QCoro::Task<bool> start(QString configPath, QString globalFlags, QString logFilePath, QString rclonePath,
                            bool logEnabled = false, QString logLevel = {});
    // True when the stored internal connection's engine answers our own account on its
    // loopback port with its version; `port` then becomes that port. An engine of ours that runs
    // there without answering (stopped, overloaded) is asked again for `silentEngineWait`; when
    // it still does not answer it is ended, so that no engine of ours runs on unseen.
    QCoro::Task<bool> checkCurrentRcloneProcess();
    // The first port from `from` up to 65535 that is free on 127.0.0.1; -1 when none is.
    int getAvailablePort(int from = kFirstPort) const;
    // The saved path when it names an existing file; else the engine beside the program; on
    // systems that install the engine on the search path, that one when none is beside the
    // program; else the path beside the program, even though it does not exist.
    QString getRcloneExecutablePath(const QString& settingsSavedPath = {}) const;
    // Builds the command line from the stored settings and starts the engine (with one retry
    // without "--s3-directory-markers"); returns the engine path it used.
    QCoro::Task<QString> executeEmbeddedRclone();
    // Ends the engine this manager started, if any, and forgets it.
    void stop();
    // Ends our engine (the one started here, or the one found running that answered our
    // account) and sets `port` to -1; nothing when `port` is -1.
    QCoro::Task<void> kill();
    // Starts an engine with these settings beside the running one and, once it answers and reads
    // its configuration, ends the one that ran and moves the internal connection to the new port
    // (the selected connection is selected again). When the new one fails, the one that ran goes
    // on as it was.
    QCoro::Task<bool> restart(bool logEnabled, QString logFilePath, QString logLevel, QString globalFlags,
                              QString configPath, QString rclonePath);
    // Ends the engine, runs its self-update and starts it again. 0: updated and running; -2:
    // the update could not be run or waited for; -3: the engine did not start again; any other
    // value: the update's own non-zero exit code.
    QCoro::Task<int> selfUpdate();

    // How long our engine keeps a finished call's outcome. The engine keeps every call, a
    // listing's answer too, and the memory its runtime takes for the most it ever held stays with
    // it: so what nobody reads again is not held long. While the program follows the engine:
    // - a few seconds while none of the program's own jobs there has an end still to be read and
    //   no other window uses the engine: then no call's outcome is read again;
    // - half a minute while one has (or another window uses the engine, whose jobs this window
    //   does not know): every job's end is read as it comes (a run waiting for a monitor is asked
    //   every `JobStatusNotifier::kQueuedPeekMs`).
    // For an engine left running when the program ends, and while a run is under way whose end a
    // later start would read, a day: a run that ends meanwhile is recorded at the next start.
    static constexpr std::chrono::seconds kJobEndsWhileNoneAwaited{5};
    static constexpr std::chrono::seconds kJobEndsWhileFollowed{30};
    static constexpr std::chrono::seconds kJobEndsForNextStart{24 * 60 * 60};
    // Has our engine keep finished calls as the program follows it (`kJobEndsWhileNoneAwaited`
    // or `kJobEndsWhileFollowed`), once the runs an earlier start left have been read; false
    // when it could not be told (no engine of ours runs).
    QCoro::Task<bool> followJobEndsClosely();
    // Has our engine keep finished calls for `kJobEndsForNextStart`: the program ends and leaves
    // it running.
    QCoro::Task<bool> keepJobEndsForNextStart();
    // A run whose end a later start would read from our engine is under way there: until the
    // last such run has ended, our engine keeps finished calls for `kJobEndsForNextStart`, so that
    // a run that ends after the program was killed still has its end at the next start. The end
    // of the last one brings back the shorter keep once the program follows the engine.
    QCoro::Task<void> keepJobEndsWhileRunUnderWay();
    QCoro::Task<void> runUnderWayEnded();
    // How long our engine keeps finished calls as the program follows it now.
    std::chrono::seconds followedJobExpiry() const;

    // The program's own jobs on the engine at `address` whose end it has yet to read: one is
    // being started, one was started (`jobId` > 0; none: it was not), the end of one was read
    // (or the engine no longer knows it). Only those on our engine count.
    void noteJobStarting(const QString& address);
    void noteJobStarted(const QString& address, int jobId);
    void noteJobEndRead(const QString& address, int jobId);
    // How many other windows use our engine now.
    void setOtherWindowsUsingEngine(int count);

    // The engine drops a finished call at its check after that time (every `kJobExpiryCheck`
    // while the program follows it, its own ten seconds otherwise), but the memory a large
    // answer held goes back only with the engine's next collection, which an idle engine runs
    // only every two minutes, each over its whole heap. So, once our engine no longer keeps the
    // last large answer it gave, it is asked to collect.
    static constexpr std::chrono::seconds kJobExpiryCheck{1};
    static constexpr std::chrono::seconds kEngineJobExpiryCheck{10};
    static constexpr std::chrono::seconds kCollectMargin{5};
    static constexpr qsizetype kLargeAnswerBytes = API::kLargeAnswerBytes;
    // An answer of at least `kLargeAnswerBytes` came from `address`: when that is our engine, it
    // is asked to collect once `collectDelay` has passed without another.
    void noteLargeAnswer(const QString& address);
    // The keep of now, its check and a margin; or the delay a test set.
    std::chrono::milliseconds collectDelay() const;
    void setCollectDelay(std::chrono::milliseconds delay) { m_collectDelay = delay; }
    // Has our engine collect its garbage and return the memory; false when it could not be told.
    QCoro::Task<bool> collectGarbage();

    // Whether a request with these credentials may go to this address: the engine account only
    // goes to an engine of ours on this machine, one that carries the account in its environment
    // (where the system can tell who listens on a port).
    bool mayReceiveAccount(const QString& address, const QString& credentials);

    // The installation's engine account, made and stored on first use.
    QCoro::Task<EngineAccount> engineAccount();
    // The account this manager holds now, without asking the credential storage; none before
    // the first `engineAccount`.
    const std::optional<EngineAccount>& heldAccount() const { return m_account; }
    // An additional window's engine is the main window's: its port and the account the main
    // window handed over. Nothing is started, stored or ended for it here.
    void useMainWindowEngine(int port, EngineAccount account);

    // The engine's arguments. `passwordCommandProgram` is the program that prints the
    // configuration password (empty: none is stored). The account is not among them.
    static QStringList buildArguments(int port, const QString& configPath, bool logEnabled,
                                      const QString& logLevel, const QString& logFilePath,
                                      const QString& globalFlags, const QString& passwordCommandProgram);

private:
    // A request to the engine on this machine's `port` under the program's own account.
    static ApiCall ownEngineCall(int port, const EngineAccount& account, const char* endpoint, int timeoutMs);
    // The bytes of objects our engine holds, as it tells; nothing when it does not answer.
    static QCoro::Task<std::optional<double>> engineHeapBytes(int port, const EngineAccount& account);
    QCoro::Task<bool> setJobExpiry(std::chrono::seconds duration);
    // Tells our engine the keep the program's state asks for now; one telling at a time, so that
    // the last word is the engine's.
    QCoro::Task<bool> applyJobExpiry();
    // Whether one of the program's jobs on our engine has an end still to be read, or another
    // window uses the engine.
    bool jobEndsAwaited() const;
    // Tells the engine again when what is awaited changed the keep; `before` is
    // `jobEndsAwaited()` before the change.
    void awaitedChanged(bool before);
    bool isOwnEngineAddress(const QString& address) const;
    // (Re)starts the wait of `collectDelay` before our engine is asked to collect.
    void scheduleCollection();
    friend class Services;
    // `applicationDir` is the folder taken as the program's own; empty: the executable's.
    explicit EmbeddedRcloneManager(QString applicationDir = {},
                                   std::chrono::milliseconds silentEngineWait = kSilentEngineWait);
    QCoro::Task<bool> waitForSilentEngine(int port, qint64 pid);
    QCoro::Task<bool> startWithStoredSettings();
    // Starts the engine and waits until it answers; on failure `refusal` holds the engine's own
    // words when it ended, or the program's when it did not answer.
    QCoro::Task<bool> tryStartProcess(QString path, QStringList arguments, int port, EngineAccount account,
                                      QString* refusal);
    // Whether the engine just started on `port` reads its configuration; when it does not,
    // `refusal` holds its reason and `m_pendingNotes.configLocked` whether a password is the cause.
    QCoro::Task<bool> readsItsConfig(int port, EngineAccount account, qint64 pid, QString errorsFile,
                                     QString* refusal);
    // Whether the process listening on `port` is an engine of ours.
    bool ownEngineListens(int port);
    QCoro::Task<bool> answersOurAccount(int port, int timeoutMs);
    QCoro::Task<qint64> askEnginePid(int port);
    QCoro::Task<void> endProcess(qint64 pid);
    static bool isPortInUse(int port);
    QString applicationDir() const;

    int m_port = -1;
    qint64 m_pid = 0;
    std::unique_ptr<QTemporaryFile> m_engineOutput; // the started engine's standard error
    bool m_logEnabled = false;
    QString m_logFilePath;
    QString m_logLevel;
    QString m_globalFlags;
    QString m_configPath;
    bool m_startedWithConfig = false; // m_configPath is what the running engine was started with
    QString m_rclonePath;
    std::optional<EngineAccount> m_account;
    // The engine last found listening with our account: its port, process and start time.
    struct KnownEngine
    {
        int port = -1;
        qint64 pid = 0;
        QString started;
    } m_known;
    QString m_applicationDir;
    std::chrono::milliseconds m_silentEngineWait;
    EngineStartNotes m_pendingNotes; // gathered by the start that runs
    QString m_answeredVersion;       // the version the engine last checked answered with
    Notifier<EngineStartNotes> m_notes;
    Notifier<SilentEngine> m_silent;
    std::optional<std::chrono::milliseconds> m_collectDelay; // set by a test
    std::unique_ptr<QTimer> m_collectTimer;                  // runs from the last large answer of our engine
    // The runs on our engine whose end a later start would read, and whether the program
    // follows the engine (finished calls kept `kJobEndsWhileFollowed` once none is under way).
    int m_runsUnderWay = 0;
    bool m_followingEnds = false;
    // The program's jobs whose end it has yet to read, as (port, engine job id), and the
    // addresses of starts on our engine whose answer has not come yet.
    std::set<std::pair<int, int>> m_awaitedJobs;
    std::multiset<QString> m_startsUnanswered;
    int m_otherWindows = 0;
    AsyncLock m_expiryLock;
};

// The windows that connect to `server` use our engine, and the jobs they start there are not
// known here: while one is open, our engine keeps finished jobs as long as it does for this
// window's own.
void followWindowsUsingEngine(CommServer& server);
// The mounts our engine holds, which end with it: none when the client talks to another engine.
QCoro::Task<QList<MountPoint>> ownEngineMounts();
// A fresh internal connection record for our engine on `port`, with the engine account.
QCoro::Task<std::shared_ptr<ConnectionInfo>> makeInternalConnection(int port);
// Stores the internal connection for our engine on `port` and selects it unless an external
// connection is selected.
QCoro::Task<void> setInternalConnectionForPort(int port);
// The start-up step: loads the connections, starts the engine with the stored settings and
// makes it the internal connection. False when the engine could not be started.
QCoro::Task<bool> initEmbeddedRclone();
// The start-up step of an additional window: loads the connections and makes the main window's
// engine (none: the main window has none) its internal connection, for this process only.
// False without an engine.
QCoro::Task<bool> initMainWindowEngine(std::optional<int> port, EngineAccount account);
