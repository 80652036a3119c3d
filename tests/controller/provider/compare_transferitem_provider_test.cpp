#include "controller/provider/compare_transferitem_provider.h"

#include "controller/compare_session.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/qt_printers.h"
#include "support/rclone_engine.h"
#include "support/selected_engine.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// A scripted engine: copies get ids from 1 up; each job answers "running" until the test
// finishes it; every call is recorded.
class ScriptedBackend : public CompareCopyBackend
{
public:
    struct Job
    {
        QList<Poll> script; // answers after the first ones, repeated last; empty: running
        int polls = 0;
        QList<qint64> pollTimes;
    };

    QCoro::Task<int> startCopy(const ViewRef*, FileItemPtr source, FileItemPtr) override
    {
        started << source->Name;
        startTimes << clock.elapsed();
        while (holdStarts && !withdrawn)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (withdrawn) {
            withdrawn = false;
            co_return -1;
        }
        if (failStarts.contains(source->Name))
            co_return -1;
        const int id = ++lastId;
        jobs[id] = {};
        co_return id;
    }
    QCoro::Task<Poll> jobStatus(int jobId) override
    {
        Job& job = jobs[jobId];
        job.pollTimes << clock.elapsed();
        const int n = job.polls++;
        if (silent) {
            // Each request waits out its time-out.
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            co_return Poll{Answer::noAnswer, QStringLiteral("timed out")};
        }
        if (finished.contains(jobId))
            co_return Poll{Answer::finished, finished.value(jobId)};
        if (job.script.isEmpty())
            co_return Poll{};
        co_return job.script.value(n, job.script.last());
    }
    // A stopped job ends as the engine ends it, unless it had finished already.
    QCoro::Task<bool> cancelJob(int jobId) override
    {
        stopped << jobId;
        if (silent)
            co_return false;
        if (!finished.contains(jobId))
            finished[jobId] = QStringLiteral("context canceled");
        co_return true;
    }

    QCoro::Task<bool> withdrawStart() override
    {
        withdrawn = holdStarts && withdrawable;
        co_return withdrawn;
    }
    bool writesInPlace() const override { return inPlace; }
    QCoro::Task<std::optional<qint64>> copiedSize(FileItemPtr source, FileItemPtr) override
    {
        sizeAsked << source->Name;
        if (!arrived.contains(source->Name))
            co_return std::nullopt;
        co_return arrived.value(source->Name);
    }

    int runningNow() const
    {
        int n = 0;
        for (auto it = jobs.begin(); it != jobs.end(); ++it)
            n += finished.contains(it.key()) || stopped.contains(it.key()) ? 0 : 1;
        return n;
    }

    QElapsedTimer clock;
    QStringList started;
    QList<qint64> startTimes; // when each start request was made
    QSet<QString> failStarts;
    QHash<int, QString> finished; // job id -> error text
    QHash<int, Job> jobs;
    QList<int> stopped;
    QHash<QString, qint64> arrived; // what the destination holds: file name -> size
    QStringList sizeAsked;
    int lastId = 0;
    bool holdStarts = false;   // a start ends only once the test lets it
    bool withdrawable = false; // a held start has not left the program
    bool withdrawn = false;
    bool silent = false;  // the engine answers no request
    bool inPlace = false; // the engine writes files in place
};

TransferItem item(const QString& name, qint64 size = 10, bool replacesFile = false)
{
    TransferItem t;
    t.replacesFile = replacesFile;
    t.item.leftItem = std::make_shared<FileItem>();
    t.item.leftItem->Name = name;
    t.item.rightItem = std::make_shared<FileItem>();
    t.size = size;
    return t;
}

struct Queue
{
    explicit Queue(int pollMs = 20)
        : backend(std::make_shared<ScriptedBackend>()), queue(backend, &stats, pollMs)
    {
        backend->clock.start();
    }
    void add(const QString& name, qint64 size = 10, bool replacesFile = false)
    {
        runTask(queue.addTransferItem(nullptr, item(name, size, replacesFile)));
    }
    const TransferItemsInfo& info() const { return queue.state(); }

    std::shared_ptr<ScriptedBackend> backend;
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue;
};

} // namespace

TEST(TransferItemsNotifier, AtMostFourRunAndEachEndStartsTheNext)
{
    Queue q(TransferItemsNotifier::kPollMs);
    for (int i = 0; i < 6; ++i)
        q.add(QString("f%1").arg(i));
    EXPECT_EQ(q.backend->started, QStringList({"f0", "f1", "f2", "f3"}));
    EXPECT_EQ(q.queue.runningCount(), 4);
    EXPECT_EQ(q.queue.waitingCount(), 2);
    EXPECT_EQ(q.info().totalCount, 6);
    EXPECT_EQ(q.info().totalSize, 60);

    // Each job is asked every 500 ms.
    ASSERT_TRUE(waitUntil([&] { return q.backend->jobs[1].pollTimes.size() >= 3; }));
    const QList<qint64> times = q.backend->jobs[1].pollTimes;
    for (int i = 1; i < times.size(); ++i)
        EXPECT_NEAR(double(times[i] - times[i - 1]), 500.0, 120.0);

    q.backend->finished[2] = QString();
    ASSERT_TRUE(waitUntil([&] { return q.backend->started.size() == 5; }));
    EXPECT_EQ(q.backend->started.last(), "f4");
    EXPECT_EQ(q.queue.runningCount(), 4);
    q.backend->finished[1] = "copy failed";
    for (int id : {3, 4, 5, 6})
        q.backend->finished[id] = QString();
    ASSERT_TRUE(waitUntil([&] { return q.info().allEnded(); }));
    EXPECT_EQ(q.backend->started.size(), 6);
    EXPECT_EQ(q.info().totalCompleteCount, 6);
    EXPECT_EQ(q.info().totalErrorCount, 1);
    EXPECT_EQ(q.info().totalReceivedSize, 50); // finished items count their whole size
    EXPECT_FALSE(q.info().items[0].isSuccess);
}

TEST(TransferItemsNotifier, JobsOfAGoneEngineFailAndUnansweredOnesWait)
{
    using A = CompareCopyBackend::Answer;
    Queue q;
    q.add("gone");
    q.add("ended");
    q.add("flaky");
    q.backend->jobs[1].script = {{A::running, {}}, {A::notFound, "job not found"}};
    // Missed answers until the status watch finds that the engine's process has ended.
    const CompareCopyBackend::Poll refused{A::noAnswer, "connection refused"};
    q.backend->jobs[2].script = {refused, refused, refused, refused, {A::notFound, "its process has ended"}};
    // Missed answers alone, however many, do not end a copy.
    const CompareCopyBackend::Poll missed{A::noAnswer, "x"};
    q.backend->jobs[3].script = {missed, missed, missed, missed, missed, missed, {A::running, {}}};
    ASSERT_TRUE(waitUntil([&] { return q.info().totalCompleteCount == 2; }));
    EXPECT_EQ(q.backend->jobs[1].polls, 2);
    EXPECT_EQ(q.backend->jobs[2].polls, 5);
    EXPECT_FALSE(q.info().items[0].isSuccess);
    EXPECT_FALSE(q.info().items[1].isSuccess);
    EXPECT_FALSE(q.info().items[2].isCompleted);
    QTest::qWait(200);
    EXPECT_FALSE(q.info().items[2].isCompleted);
    q.backend->finished[3] = QString();
    ASSERT_TRUE(waitUntil([&] { return q.info().allEnded(); }));
    EXPECT_TRUE(q.info().items[2].isSuccess);
}

TEST(TransferItemsNotifier, FailedStartEndsTheItemAtOnce)
{
    Queue q;
    q.backend->failStarts = {"bad"};
    q.add("bad");
    EXPECT_TRUE(q.info().items[0].isCompleted);
    EXPECT_FALSE(q.info().items[0].isSuccess);
    EXPECT_EQ(q.info().totalErrorCount, 1);
    EXPECT_EQ(q.queue.runningCount(), 0);
}

// A slot's first status request comes one poll time after its start request left: the wait for
// the engine's answer to the start counts toward it, so a slow engine does not lengthen every
// copy's turn by its answer time.
TEST(TransferItemsNotifier, TheWaitForAStartsAnswerIsPartOfTheFirstPoll)
{
    constexpr int kPoll = 2000;
    Queue q(kPoll);
    for (int i = 0; i < 5; ++i)
        q.add(QString("f%1").arg(i));
    q.backend->holdStarts = true;
    q.backend->finished[1] = QString();
    ASSERT_TRUE(waitUntil([&] { return q.backend->started.size() == 5; }, 20000));
    const qint64 sent = q.backend->startTimes.last();
    // The engine answers the fifth start only after a whole poll time.
    ASSERT_TRUE(waitUntil([&] { return q.backend->clock.elapsed() >= sent + kPoll; }, 20000));
    const qint64 answered = q.backend->clock.elapsed();
    q.backend->holdStarts = false;
    ASSERT_TRUE(waitUntil([&] { return !q.backend->jobs[5].pollTimes.isEmpty(); }, 20000));
    const qint64 firstPoll = q.backend->jobs[5].pollTimes.first();
    EXPECT_GE(firstPoll - sent, kPoll);
    EXPECT_LT(firstPoll - answered, kPoll / 2); // no second poll time on top
}

TEST(TransferItemsNotifier, CancelEmptiesTheQueueBeforeStoppingAndNothingStartsAfterwards)
{
    // A start request in flight at the cancel either had left the program, so the engine has
    // the copy, or had not, so it is taken back.
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "the start had left" : "the start had not left");
        Queue q;
        for (int i = 0; i < 5; ++i)
            q.add(QString("f%1").arg(i));
        q.backend->holdStarts = true;
        q.backend->withdrawable = !left;
        q.backend->finished[1] = QString();
        ASSERT_TRUE(waitUntil([&] { return q.backend->started.size() == 5; }));
        QElapsedTimer spent;
        spent.start();
        runTask(q.queue.cancelTransferring());
        EXPECT_EQ(q.queue.waitingCount(), 0);
        EXPECT_EQ(q.queue.runningCount(), 0);
        EXPECT_EQ(q.backend->stopped, QList<int>({2, 3, 4}));
        // The window's wait ends either way; a start that had left counts as cancelled until
        // its engine tells otherwise.
        EXPECT_TRUE(q.info().allEnded());
        EXPECT_EQ(q.info().totalErrorCount, 4);
        if (!left)
            EXPECT_LT(spent.elapsed(), 1000); // nothing was open any more
        q.backend->holdStarts = false;
        if (left) {
            // Stopped as soon as its job exists, and ended by what the engine says of it.
            ASSERT_TRUE(waitUntil([&] { return q.backend->jobs[5].polls > 0; }));
            EXPECT_TRUE(q.backend->stopped.contains(5));
        } else {
            QTest::qWait(100);
            EXPECT_EQ(q.backend->lastId, 4); // the engine never got it
        }
        EXPECT_EQ(q.backend->started.size(), 5);
        EXPECT_FALSE(q.info().items[4].isSuccess);
        EXPECT_EQ(q.info().totalErrorCount, 4);
    }
}

// A copy over an existing file is not stopped on an engine that writes in place: stopped half
// way, it would leave the file neither old nor new. The window says that it finishes, and counts
// it once it has.
TEST(TransferItemsNotifier, CancelLetsCopiesOverExistingFilesFinishWhereTheEngineWritesInPlace)
{
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "partial files");
        Queue q;
        q.backend->inPlace = inPlace;
        q.add("changed", 10, true);
        q.add("new", 10, false);
        q.backend->finished[1] = QString(); // ends only after the stops were sent
        q.backend->holdStarts = false;
        auto cancel = q.queue.cancelTransferring();
        EXPECT_EQ(q.backend->stopped, inPlace ? QList<int>({2}) : QList<int>({1, 2}));
        runTask(std::move(cancel));
        EXPECT_TRUE(q.info().allEnded());
        EXPECT_EQ(q.info().finishingCount, 0);
        EXPECT_TRUE(q.info().items[0].isSuccess);
        EXPECT_FALSE(q.info().items[1].isSuccess);
    }
    // One that is still running when the window stops waiting.
    Queue q;
    q.backend->inPlace = true;
    q.add("changed", 10, true);
    runTask(q.queue.cancelTransferring());
    EXPECT_TRUE(q.backend->stopped.isEmpty());
    EXPECT_TRUE(q.info().allEnded());
    EXPECT_EQ(q.info().finishingCount, 1);
    EXPECT_EQ(q.info().totalErrorCount, 1);
    q.backend->finished[1] = QString();
    ASSERT_TRUE(waitUntil([&] { return q.info().finishingCount == 0; }));
    EXPECT_TRUE(q.info().items[0].isSuccess);
    EXPECT_EQ(q.info().totalErrorCount, 0);
    EXPECT_EQ(q.info().totalReceivedSize, 10);
}

// A copy that the engine finished before the cancel, while the queue had not asked yet, has
// arrived: it counts as copied, not as cancelled.
TEST(TransferItemsNotifier, CancelCountsTheCopiesThatHadFinishedAsCopied)
{
    Queue q(60000); // the queue asks no job before the cancel
    for (int i = 0; i < 5; ++i)
        q.add(QString("f%1").arg(i), 10);
    ASSERT_EQ(q.queue.runningCount(), 4);
    q.backend->finished[1] = QString();
    q.backend->finished[3] = QString();
    q.backend->finished[4] = "context canceled";
    runTask(q.queue.cancelTransferring());
    EXPECT_EQ(q.backend->stopped, QList<int>({1, 2, 3, 4}));
    EXPECT_TRUE(q.info().allEnded());
    EXPECT_EQ(q.info().totalErrorCount, 3); // f1, f3 (stopped) and f4 (never started)
    QList<bool> success;
    for (const TransferItem& item : q.info().items)
        success << item.isSuccess;
    EXPECT_EQ(success, QList<bool>({true, false, true, false, false}));
    EXPECT_EQ(q.info().totalReceivedSize, 20);
}

// A stop can reach the engine after its copy wrote the file, and the job then ends with the
// stop's error all the same: the destination decides. A file of its source's size counts as
// copied; a shorter one, none, or one the engine cannot tell of counts as cancelled. A copy
// that was let finish keeps its own error.
TEST(TransferItemsNotifier, AStoppedCopyWhoseFileHadArrivedWholeCountsAsCopied)
{
    Queue q(60000); // the queue asks no job before the cancel
    q.backend->inPlace = true;
    q.add("whole", 10);
    q.add("short", 10);
    q.add("none", 10);
    q.add("over", 10, true); // over an existing file: let finish
    ASSERT_EQ(q.queue.runningCount(), 4);
    q.backend->arrived = {{"whole", 10}, {"short", 4}, {"over", 10}};
    q.backend->finished[4] = "write failed";
    runTask(q.queue.cancelTransferring());
    EXPECT_EQ(q.backend->stopped, QList<int>({1, 2, 3}));
    ASSERT_TRUE(q.info().allEnded());
    QList<bool> success;
    for (const TransferItem& item : q.info().items)
        success << item.isSuccess;
    EXPECT_EQ(success, QList<bool>({true, false, false, false}));
    EXPECT_EQ(q.backend->sizeAsked, QStringList({"whole", "short", "none"}));
    EXPECT_EQ(q.info().totalErrorCount, 3);
    EXPECT_EQ(q.info().totalReceivedSize, 10);
}

// Cancel while the engine answers nothing: the window does not wait for it; what was in flight
// counts as cancelled until the engine answers again, and a copy it had finished then counts as
// copied. The queue tells the silence.
TEST(TransferItemsNotifier, CancelWithASilentEngineEndsWithinItsSettlingTime)
{
    Queue q;
    for (int i = 0; i < 4; ++i)
        q.add(QString("f%1").arg(i));
    ASSERT_EQ(q.queue.runningCount(), 4);
    q.backend->silent = true;
    ASSERT_TRUE(waitUntil([&] { return q.info().engineSilent; }));
    QElapsedTimer spent;
    spent.start();
    runTask(q.queue.cancelTransferring());
    const qint64 settling =
        qint64(TransferItemsNotifier::kCancelSettleMs) * TransferItemsNotifier::kCancelSettleAttempts;
    EXPECT_LT(spent.elapsed(), 2 * settling);
    EXPECT_EQ(q.backend->stopped, QList<int>({1, 2, 3, 4}));
    EXPECT_TRUE(q.info().allEnded());
    EXPECT_EQ(q.info().totalErrorCount, 4);
    EXPECT_TRUE(q.info().engineSilent);

    q.backend->finished[1] = QString();
    q.backend->finished[2] = QStringLiteral("context canceled");
    q.backend->silent = false;
    ASSERT_TRUE(waitUntil([&] { return q.info().totalErrorCount == 3; }));
    EXPECT_FALSE(q.info().engineSilent);
    EXPECT_TRUE(q.info().items[0].isSuccess);
    EXPECT_EQ(q.info().totalReceivedSize, 10);
    QTest::qWait(100);
    EXPECT_EQ(q.info().totalErrorCount, 3);
}

namespace {

// A backend whose requests wait until the test lets them end; each tells, when it ends, whether
// the backend was still there. Kept in shared state, so that a request that outlives its backend
// reads nothing of it.
class GatedBackend : public CompareCopyBackend
{
public:
    struct Log
    {
        bool open = false;
        int waiting = 0;
        QStringList endedWithoutBackend; // the requests that ended after the backend went
        int ended = 0;
    };
    explicit GatedBackend(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    ~GatedBackend() override { *m_alive = false; }

    QCoro::Task<int> startCopy(const ViewRef*, FileItemPtr source, FileItemPtr) override
    {
        if (source->Name == "at once")
            co_return 1;
        co_await gate(QStringLiteral("start"));
        co_return 2;
    }
    QCoro::Task<Poll> jobStatus(int) override
    {
        co_await gate(QStringLiteral("status"));
        co_return Poll{};
    }
    QCoro::Task<bool> cancelJob(int) override { co_return true; }

private:
    QCoro::Task<void> gate(QString request)
    {
        const std::shared_ptr<Log> log = m_log;
        const std::shared_ptr<bool> alive = m_alive;
        ++log->waiting;
        while (!log->open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (!*alive)
            log->endedWithoutBackend << request;
        ++log->ended;
    }

    std::shared_ptr<Log> m_log;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

// A queue that goes while a start and a status request are on their way: its backend stays
// until they end.
TEST(TransferItemsNotifier, ItsBackendOutlivesTheRequestsOnTheirWay)
{
    auto log = std::make_shared<GatedBackend::Log>();
    {
        JobStatsByJobIdNotifier stats;
        auto queue = std::make_unique<TransferItemsNotifier>(std::make_shared<GatedBackend>(log), &stats, 20);
        QCoro::Task<void> adding = queue->addTransferItems(nullptr, {item("at once"), item("held")});
        ASSERT_TRUE(waitUntil([&] { return log->waiting == 2; }));
        queue.reset();
    }
    log->open = true;
    ASSERT_TRUE(waitUntil([&] { return log->ended == 2; }));
    EXPECT_EQ(log->endedWithoutBackend, QStringList());
}

TEST(TransferItemsNotifier, BytesComeFromTheJobStatistics)
{
    Queue q;
    q.add("a", 100);
    q.add("empty", 0);
    StatsItem stats;
    stats.bytes = 150; // more than the file: counted modulo its size
    StatsItem stats2;
    stats2.bytes = 7;
    q.stats.setState({{1, stats, true}, {2, stats2, true}});
    EXPECT_EQ(q.info().items[0].receivedByte, 50);
    EXPECT_EQ(q.info().items[1].receivedByte, 0);
    EXPECT_EQ(q.info().totalReceivedSize, 50);
    q.queue.clearTransferItems();
    EXPECT_TRUE(q.info().items.isEmpty());
    EXPECT_EQ(q.info().totalCount, 0);
}

TEST(CompareTransferTexts, RemainingTimeSpeedAndProgress)
{
    EXPECT_EQ(getRemainingTime(3725, 0, 1), "01:02:05");
    EXPECT_EQ(getRemainingTime(360000, 0, 1), "100:00:00");
    EXPECT_EQ(getRemainingTime(100, 10, 0), "00:00:00");
    EXPECT_EQ(getRemainingTime(10, 20, 5), "00:00:00");
    EXPECT_EQ(displaySpeed(512), "512.00 B/s");
    EXPECT_EQ(displaySpeed(1023), "1023.00 B/s");
    EXPECT_EQ(displaySpeed(1536), "1.50 kB/s");
    EXPECT_EQ(displaySpeed(1048576), "1.00 MB/s");
    EXPECT_DOUBLE_EQ(getProgress(5, 0), 0.0);
    EXPECT_DOUBLE_EQ(getProgress(1, 4), 0.25);
}

// Copies through a real engine: the rows turn equal; with the engine gone the copies fail.
TEST(TransferItemsNotifierEngine, CopiesTurnRowsEqualAndAnEngineLossFailsThem)
{
    EngineSession engine;
    ASSERT_TRUE(engine.ok());
    engine.writeFile("left/a.txt", "aaaa");
    engine.writeFile("left/sub/b.txt", "bb");
    engine.writeFile("left/c.txt", "new");
    engine.writeFile("right/c.txt", "old content");
    engine.writeFile("right/sub/.keep", "");
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue(std::make_shared<EngineCopyBackend>(), &stats);
    CompareSession session("/", engine.itemPath("left"), "/", engine.itemPath("right"), {},
                           [](const QString&) {});
    runTask(session.startComparison());
    CompareResult& result = session.result();
    for (int p = 0; p < result.visibleCount(); ++p)
        result.tap(p, true, false);
    const QList<TransferItem> items = session.makeCopyItems(FileOperationType::copyToRight);
    ASSERT_EQ(items.size(), 3);
    for (const TransferItem& item : items)
        runTask(queue.addTransferItem(ViewRef::global(), item));
    ASSERT_TRUE(waitUntil([&] { return queue.state().allEnded(); }, 20000));
    EXPECT_EQ(queue.state().totalErrorCount, 0);
    session.applyTransfers(queue.state(), false);
    for (const TransferItem& item : items)
        EXPECT_EQ(result.rows()[size_t(item.index)].type, FileComparisonType::equal);
    EXPECT_EQ(engine.readFile("right/a.txt"), "aaaa");
    EXPECT_EQ(engine.readFile("right/sub/b.txt"), "bb");
    EXPECT_EQ(engine.readFile("right/c.txt"), "new");
    // What a copy made, as the engine sees it: the file's size; none for a file that is not there.
    const auto backend = std::make_shared<EngineCopyBackend>();
    for (const TransferItem& item : items)
        EXPECT_EQ(runTask(backend->copiedSize(item.item.leftItem, item.item.rightItem)),
                  std::optional<qint64>(item.size));
    auto absent = std::make_shared<FileItem>(*items[0].item.leftItem);
    absent->Name = QStringLiteral("absent.txt");
    EXPECT_EQ(runTask(backend->copiedSize(absent, items[0].item.rightItem)), std::nullopt);

    // The engine goes away during a copy, and the program starts another one where it was (its
    // own engine's manager moves the client on to the new one). A dead engine that is not
    // replaced is only silent: its copies wait, as for a stopped one, until Cancel.
    queue.clearTransferItems();
    runTask(queue.addTransferItem(ViewRef::global(), items[0]));
    ASSERT_EQ(queue.runningCount(), 1);
    ::kill(pid_t(engine.engine().pid()), SIGKILL);
    API::advanceEngineGeneration();
    ASSERT_TRUE(waitUntil([&] { return queue.state().allEnded(); }, 15000));
    EXPECT_EQ(queue.state().totalErrorCount, 1);
    EXPECT_EQ(queue.runningCount(), 0);
    session.applyTransfers(queue.state(), false);
    EXPECT_TRUE(result.rows()[size_t(items[0].index)].hasError);
}

// A destination that does not exist yet is an empty folder, asked for once: every file is a
// copy to it, and the copies create it.
TEST(TransferItemsNotifierEngine, AMissingDestinationIsEmptyAndTheCopiesCreateIt)
{
    EngineSession engine;
    ASSERT_TRUE(engine.ok());
    engine.writeFile("left/a.txt", "aaaa");
    engine.writeFile("left/sub/b.txt", "bb");
    CompareSession session("/", engine.itemPath("left"), "/", engine.itemPath("backup/new"), {},
                           [](const QString&) {});
    ASSERT_TRUE(runTask(session.startComparison()));
    EXPECT_EQ(session.failedFolderCount(), 0);
    CompareResult& result = session.result();
    QList<FileComparisonType> kinds;
    for (const CompareItem& row : result.rows()) {
        kinds << row.type;
        EXPECT_FALSE(row.listError);
    }
    EXPECT_EQ(kinds, QList<FileComparisonType>({FileComparisonType::copyToRight, FileComparisonType::none,
                                                FileComparisonType::copyToRight}));
    // The missing folder is asked for once as a tree and once on its own, and not again.
    int missingListings = 0;
    for (const RecordingProxy::Request& request : engine.received().requestsTo("/operations/list"))
        missingListings += request.body.contains("backup/new\"") ? 1 : 0;
    EXPECT_EQ(missingListings, 2);

    for (int p = 0; p < result.visibleCount(); ++p)
        result.tap(p, true, false);
    JobStatsByJobIdNotifier stats;
    TransferItemsNotifier queue(std::make_shared<EngineCopyBackend>(), &stats);
    runTask(queue.addTransferItems(ViewRef::global(), session.makeCopyItems(FileOperationType::copyToRight)));
    ASSERT_TRUE(waitUntil([&] { return queue.state().allEnded(); }, 20000));
    EXPECT_EQ(queue.state().totalCount, 2);
    EXPECT_EQ(queue.state().totalErrorCount, 0);
    EXPECT_EQ(engine.readFile("backup/new/a.txt"), "aaaa");
    EXPECT_EQ(engine.readFile("backup/new/sub/b.txt"), "bb");
}

// A copy whose engine was killed and replaced on the same port by one where a job of the same
// id finished well: the copy has failed; the other engine's status is never taken for it.
TEST(EngineCopyBackendRestart, ACopyOfAStoppedEngineFailsEvenWhenItsIdNamesAnotherJob)
{
    QTemporaryDir files;
    const auto write = [&](const QString& name, int bytes) {
        QDir().mkpath(QFileInfo(files.filePath(name)).path());
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'c'));
    };
    const auto item = [&](const QString& path, bool isDir) {
        auto out = std::make_shared<FileItem>();
        out->Remote = QStringLiteral("/");
        out->Path = files.filePath(path).mid(1);
        out->Name = path.section(QLatin1Char('/'), -1);
        out->IsDir = isDir;
        return out;
    };
    write("big/f.bin", 8 * 1024 * 1024);
    write("small/s.bin", 10);
    QDir().mkpath(files.filePath("to"));
    RcloneEngine::Options slow;
    slow.extraArgs = {QStringLiteral("--bwlimit=512k")};
    auto engine = std::make_unique<RcloneEngine>(slow);
    ASSERT_TRUE(engine->start());
    auto selected = std::make_unique<SelectedEngine>(QStringLiteral("linux"), engine->address(),
                                                     engine->options().user, engine->options().password);
    EngineCopyBackend backend;
    const int killed = runTask(backend.startCopy(nullptr, item("big/f.bin", false), item("to", true)));
    ASSERT_GT(killed, 0);
    EXPECT_EQ(runTask(backend.jobStatus(killed)).answer, CompareCopyBackend::Answer::running);

    const int port = engine->port();
    engine->stop(); // SIGKILL
    RcloneEngine::Options same;
    same.port = port;
    same.user = engine->options().user; // the same account at the same address
    engine = std::make_unique<RcloneEngine>(same);
    ASSERT_TRUE(engine->start());
    // The new engine numbers its jobs from 1 again, every request included: small copies bring
    // its count up to the killed copy's id. They go straight to the engine without turning the
    // event loop, so no request of the program's takes an id in between.
    int other = 0;
    while (other < killed) {
        other = engine
                    ->callBlocking(QStringLiteral("sync/copy"), {{"srcFs", files.filePath("small")},
                                                                 {"dstFs", files.filePath("copy")},
                                                                 {"_async", true}})
                    .value("jobid")
                    .toInt();
        ASSERT_GT(other, 0);
    }
    ASSERT_EQ(other, killed);
    ASSERT_TRUE(waitUntil([&] { return runTask(API::fetchJobStatus(killed)).status.isFinished(); }));
    const CompareCopyBackend::Poll poll = runTask(backend.jobStatus(killed));
    EXPECT_EQ(poll.answer, CompareCopyBackend::Answer::notFound);
    EXPECT_FALSE(poll.error.isEmpty());
}
