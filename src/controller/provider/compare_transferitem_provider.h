#pragma once

#include "controller/job_status_watch.h"
#include "controller/provider/job_stats_provider.h"
#include "model/compare_transfer_item.h"
#include "util/async_lock.h"
#include "util/notifier.h"
#include "util/speed_calculator.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <deque>
#include <map>
#include <memory>

// What the copy queue asks of the engine; tests put a scripted one in its place.
class CompareCopyBackend
{
public:
    enum class Answer { running, finished, notFound, noAnswer };
    struct Poll
    {
        Answer answer = Answer::running;
        QString error; // the job's error when finished, the failure's text when unanswered
    };

    virtual ~CompareCopyBackend() = default;
    // Starts one copy of `source` into the folder `target`; the engine's job id, 0 when the
    // answer had none, -1 when the request failed.
    virtual QCoro::Task<int> startCopy(const ViewRef* ref, FileItemPtr source, FileItemPtr target) = 0;
    virtual QCoro::Task<Poll> jobStatus(int jobId) = 0;
    virtual QCoro::Task<bool> cancelJob(int jobId) = 0;
    // Takes back the start request on its way while it has not left the program; true then (its
    // `startCopy` returns -1 and the engine never hears of the copy).
    virtual QCoro::Task<bool> withdrawStart() { co_return false; }
    // Whether the engine writes a copied file in place: a copy stopped half way over an existing
    // file leaves neither its old nor its new content.
    virtual bool writesInPlace() const { return false; }
    // The size of the file that the copy of `source` into `target` made, as the engine sees it
    // now; no value when there is none or the engine cannot tell.
    virtual QCoro::Task<std::optional<qint64>> copiedSize(FileItemPtr /*source*/, FileItemPtr /*target*/)
    {
        co_return std::nullopt;
    }
};

// The engine itself: the explorer's copy (tracked by the job tracker, so the copy shows in
// the jobs pane and its statistics arrive), "job/status" and "job/stop". Each copy is followed
// by a status watch taken when it starts, so that a copy whose engine stopped or restarted is
// never given another engine's status. An engine that falls silent, for however long, only
// goes unanswered: the same watch asks it again until it answers, and the copy ends as the
// engine ends it.
class EngineCopyBackend : public CompareCopyBackend
{
public:
    // `clock` measures how long an engine has been silent (null: the system's); it must outlive
    // the backend. `status` reads a job's state (empty: the selected engine's "job/status").
    explicit EngineCopyBackend(const Clock* clock = nullptr, JobStatusSource status = {})
        : m_clock(clock), m_status(std::move(status))
    {}
    QCoro::Task<int> startCopy(const ViewRef* ref, FileItemPtr source, FileItemPtr target) override;
    QCoro::Task<Poll> jobStatus(int jobId) override;
    QCoro::Task<bool> cancelJob(int jobId) override;
    // A request handed to the manager a moment ago may be on its way already, and the manager
    // tells so only a moment later: only one held back for longer is surely waiting for a
    // connection. The start is taken back once it is that old.
    static constexpr int kHeldBackMs = 1000;
    QCoro::Task<bool> withdrawStart() override;
    // Engines before partial files (1.63) write in place.
    bool writesInPlace() const override;
    QCoro::Task<std::optional<qint64>> copiedSize(FileItemPtr source, FileItemPtr target) override;

private:
    std::map<int, std::shared_ptr<JobStatusWatch>> m_watches; // by job id, while the copy runs
    std::shared_ptr<PendingRequest> m_pendingStart;           // the start request on its way
    QElapsedTimer m_pendingSince;                             // since it was handed over
    const Clock* m_clock = nullptr;
    JobStatusSource m_status;
};

// The compare window's copy queue: one engine job per file, at most four running, the rest
// waiting in order. Each running job is asked for its state every 500 ms; its bytes come
// from the job tracker's statistics. A file counts as failed only when the engine says its job
// failed, or when the job's engine is gone (it no longer knows the job, was started again or
// has ended); a job whose engine does not answer stays running and is asked again (Cancel
// ends the wait).
// Cancel sends nothing new: it empties the queue and takes back a start request that has not
// left the program. It stops the running jobs, except, on an engine that writes in place, the
// copies over existing files, which it lets finish. The window waits at most the settling time
// for their ends; what has not ended by then counts as cancelled, but each of those jobs is
// still followed, and one that the engine finished well counts as copied when its end is read.
class TransferItemsNotifier : public Notifier<TransferItemsInfo>
{
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 4;
    static constexpr int kPollMs = 500;
    // After a cancel, how often stopped copies are asked whether they ended, and for how long
    // (kCancelSettleMs times kCancelSettleAttempts).
    static constexpr int kCancelSettleMs = 100;
    static constexpr int kCancelSettleAttempts = 50;

    explicit TransferItemsNotifier(std::shared_ptr<CompareCopyBackend> backend = {},
                                   JobStatsByJobIdNotifier* stats = nullptr, int pollMs = kPollMs,
                                   QObject* parent = nullptr);

    // Queues a copy and starts what the free slots allow.
    QCoro::Task<void> addTransferItem(const ViewRef* ref, TransferItem item);
    // Queues copies in their order, published once, and starts what the free slots allow.
    QCoro::Task<void> addTransferItems(const ViewRef* ref, QList<TransferItem> items);
    void clearTransferItems();
    QCoro::Task<void> cancelTransferring();

    int runningCount() const { return static_cast<int>(m_running.size()); }
    int waitingCount() const { return static_cast<int>(m_queue.size()); }

private:
    QCoro::Task<void> processQueue(quint64 generation);
    QCoro::Task<void> startFileTransfer(quint64 generation, int place);
    // Asks for the job's state every poll time, the first one time after its start request left.
    QCoro::Task<void> monitorTransferCompletion(quint64 generation, int jobId, QElapsedTimer sinceStart);
    void endJob(int jobId, bool success);
    // After a cancel: stops the job (unless `stop` is false) and follows it until the engine
    // tells its end, which then decides its items, also those already counted as cancelled.
    // The stop may come after the copy wrote its file, and the job then ends with the stop's
    // error all the same: a stopped job's file whose size is its source's counts as copied.
    QCoro::Task<void> followAfterCancel(quint64 clears, int jobId, bool stop);
    // Whether the file of the job's copy is at its destination with its source's size.
    QCoro::Task<bool> arrivedWhole(int jobId);
    // Whether a copy over an existing file is let finish after a cancel; says so in the log.
    bool letFinish(const TransferItem& item, int jobId) const;
    // Whether the engine answered a status request.
    void heard(bool answered);
    void updateTransferItems();
    void publish();

    std::shared_ptr<CompareCopyBackend> m_backend;
    JobStatsByJobIdNotifier* m_stats;
    int m_pollMs;
    QList<TransferItem> m_items;
    std::deque<int> m_queue; // places in m_items
    QSet<int> m_running;     // job ids
    AsyncLock m_lock;
    SpeedCalculator m_speedCalculator;
    const ViewRef* m_widgetRef = nullptr;
    quint64 m_generation = 0; // a clear or a cancel ends what the earlier items started
    int m_starting = -1;      // the place whose start request is on its way
    quint64 m_clears = 0;     // how often the items were cleared
    QSet<int> m_followed;     // jobs followed after a cancel until the engine tells their ends
    QSet<int> m_finishing;    // of those, the copies over existing files that are let finish
    bool m_silent = false;    // the last status request went unanswered
};

TransferItemsNotifier& transferItemsProvider();
