// Comparing two local trees of 100,000 files each (1,000 folders of 100; 1 % of the sizes
// differ, 1 % of the files only on the left, 1 % only on the right): the program's whole
// comparison to its last row against the engine's "check --size-only" of the same trees, the
// longest event-loop stall while rows arrive, the memory the rows hold; then copying the
// 3,000 differences through the copy queue against the queue's own floor (four jobs at once,
// each first asked after 500 ms). The comparison and the copies are measured on a nearly idle
// machine and again with four other cores kept busy.
#include "bench_util.h"
#include "controller/compare_session.h"
#include "controller/connection_controller.h"
#include "controller/provider/compare_transferitem_provider.h"
#include "controller/services.h"
#include "model/sync_items_info.h"
#include "program_engine.h"
#include "support/rclone_engine.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using bench::heapInUse;
using bench::median;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 3;
constexpr int kBusyCores = 4;

// The heap in use once what is being freed aside has gone: it has fallen by less than a megabyte
// over the last 200 ms (ten seconds at most).
qint64 settledHeap()
{
    qint64 last = heapInUse();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(200)));
        const qint64 now = heapInUse();
        if (last - now < 1000000)
            return now;
        last = now;
    }
    return last;
}

bool writeFile(const QString& path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(size, 'x'));
    return true;
}

// In each folder: file 0 only on the left, file 1 of another size on the right, one extra
// file only on the right, the rest equal.
bool makeTrees(const QString& left, const QString& right)
{
    for (int f = 0; f < kFolders; ++f) {
        const QString name = QStringLiteral("folder_%1").arg(f, 4, 10, QLatin1Char('0'));
        const QString l = left + QLatin1Char('/') + name;
        const QString r = right + QLatin1Char('/') + name;
        QDir().mkpath(l);
        QDir().mkpath(r);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QString file = QStringLiteral("/file_%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            if (!writeFile(l + file, 10))
                return false;
            if (i == 0)
                continue;
            if (!writeFile(r + file, i == 1 ? 20 : 10))
                return false;
        }
        if (!writeFile(r + QStringLiteral("/only_right.txt"), 10))
            return false;
    }
    return true;
}

// After the differences were copied both ways: each folder's differences as `makeTrees` made
// them.
bool undoCopies(const QString& left, const QString& right)
{
    for (int f = 0; f < kFolders; ++f) {
        const QString name = QStringLiteral("/folder_%1").arg(f, 4, 10, QLatin1Char('0'));
        if (!QFile::remove(right + name + QStringLiteral("/file_000.txt")) ||
            !QFile::remove(left + name + QStringLiteral("/only_right.txt")) ||
            !writeFile(right + name + QStringLiteral("/file_001.txt"), 20))
            return false;
    }
    return true;
}

using bench::cpuSeconds;

// CPU seconds of each thread of this process, by thread name.
std::map<QString, double> threadCpuSeconds()
{
    std::map<QString, double> result;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readAll();
        const QString name =
            QString::fromUtf8(line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 13)
            result[name] +=
                (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return result;
}

// CPU seconds (user and system) of the ended child processes, or of this process.
double rusageSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the engine's command line to its end: its wall milliseconds; its CPU seconds in `cpu`.
double runEngine(const QStringList& args, double* cpu = nullptr)
{
    const double childrenBefore = rusageSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("rclone"), args);
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (cpu)
        *cpu = rusageSeconds(RUSAGE_CHILDREN) - childrenBefore;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QCoreApplication::setOrganizationName(QStringLiteral("VelloramBench"));
    QCoreApplication::setApplicationName(QStringLiteral("VelloramBench"));
    QTemporaryDir prefsDir;
    QSettings prefs(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    Services services(ServiceSeams{.preferences = &prefs});

    const QStringList arguments = QCoreApplication::arguments();
    const bool withoutSizes = arguments.contains(QStringLiteral("--no-size"));
    const bool compareOnly = arguments.contains(QStringLiteral("--compare-only"));

    // "--trees DIR" keeps the two trees in DIR between comparison-only runs.
    const qsizetype treesArg = arguments.indexOf(QStringLiteral("--trees"));
    const QString keptTrees =
        treesArg > 0 && treesArg + 1 < arguments.size() ? arguments[treesArg + 1] : QString();
    if (!keptTrees.isEmpty() && !compareOnly) {
        std::printf("compare_bench: --trees needs --compare-only (the copies change the trees)\n");
        return 1;
    }
    QTemporaryDir scratch;
    const QString treeRoot = keptTrees.isEmpty() ? scratch.path() : QDir(keptTrees).absolutePath();
    const QString left = treeRoot + QStringLiteral("/left");
    const QString right = treeRoot + QStringLiteral("/right");
    if (keptTrees.isEmpty() || !QFile::exists(treeRoot + QStringLiteral("/complete"))) {
        std::printf("compare_bench: creating 2 x %d files...\n", kFolders * kFilesPerFolder);
        if (!makeTrees(left, right)) {
            std::printf("compare_bench: cannot create the files\n");
            return 1;
        }
        if (!keptTrees.isEmpty())
            writeFile(treeRoot + QStringLiteral("/complete"), 0);
    }

    RcloneEngine engine(bench::programEngineOptions());
    if (!engine.start() || !bench::followAsProgramEngine(engine)) {
        std::printf("compare_bench: the engine did not start as the program's\n");
        return 1;
    }
    auto connection =
        std::make_shared<ConnectionInfo>(false, QStringLiteral("bench"), engine.address(),
                                         engine.options().user, engine.options().password, true);
    QCoro::waitFor(connectionControllerProvider().selectConnection(connection));
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};

    const QStringList checkArgs{QStringLiteral("check"), QStringLiteral("--size-only"), left, right};
    runEngine(checkArgs); // page cache

    // A comparison of the two trees; null when its result is not the trees' differences.
    const auto compare = [&]() -> std::unique_ptr<CompareSession> {
        // "--no-size" leaves out the two file-count requests that run beside the walk.
        CompareSession::SizeRequest noSize;
        if (withoutSizes)
            noSize = [](const QString&) {};
        auto session = std::make_unique<CompareSession>(QStringLiteral("/"), left.mid(1), QStringLiteral("/"),
                                                        right.mid(1), FolderComparator::Lister{}, noSize);
        QCoro::waitFor(session->startComparison());
        const CompareResult::Counters& c = session->result().counters();
        if (c.copyToRightCount != 2 * kFolders || c.copyToLeftCount != 2 * kFolders ||
            session->failedFolderCount() != 0) {
            std::printf("compare_bench: unexpected result (%lld to right, %lld to left)\n",
                        static_cast<long long>(c.copyToRightCount),
                        static_cast<long long>(c.copyToLeftCount));
            return nullptr;
        }
        return session;
    };

    // The comparison against the engine's check, `kRuns` times after a warming run; the last
    // session is kept for the copies.
    std::unique_ptr<CompareSession> kept;
    const auto measureComparison = [&](const char* label) {
        std::vector<double> engineMs, oursMs;
        // CPU seconds of each run: the check's, and the engine's and the program's for a comparison.
        std::vector<double> checkCpu, engineCpu, programCpu;
        qint64 maxStallMs = 0;
        qint64 heldBytes = 0;
        qint64 entries = 0;
        size_t rows = 0;
        for (int run = 0; run <= kRuns; ++run) {
            if (run > 0) {
                double cpu = 0;
                engineMs.push_back(runEngine(checkArgs, &cpu));
                checkCpu.push_back(cpu);
            }

            kept.reset();
            const qint64 before = settledHeap();
            QElapsedTimer sinceTick;
            qint64 stall = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout,
                             [&] { stall = std::max(stall, sinceTick.restart()); });
            ticker.start(5);
            sinceTick.start();
            const std::map<QString, double> threadsBefore = threadCpuSeconds();
            const double engineBefore = cpuSeconds(engine.pid());
            const double programBefore = rusageSeconds(RUSAGE_SELF);
            QElapsedTimer timer;
            timer.start();
            std::unique_ptr<CompareSession> session = compare();
            const double ms = timer.nsecsElapsed() / 1e6;
            ticker.stop();
            if (!session)
                std::exit(1);
            if (run > 0) { // the first run warms the engine
                const std::map<QString, double> threadsAfter = threadCpuSeconds();
                const auto busyUsed = [](const std::map<QString, double>& threads) {
                    const auto it = threads.find(QString::fromLatin1(bench::kBusyThreadName));
                    return it == threads.end() ? 0.0 : it->second;
                };
                engineCpu.push_back(cpuSeconds(engine.pid()) - engineBefore);
                // The busy cores' threads are this process's too: their time is not the program's.
                programCpu.push_back(rusageSeconds(RUSAGE_SELF) - programBefore -
                                     (busyUsed(threadsAfter) - busyUsed(threadsBefore)));
                std::printf(
                    "compare_bench: %s: run %d: %.0f ms; CPU s: check %.2f, engine %.2f, program %.2f", label,
                    run, ms, checkCpu.back(), engineCpu.back(), programCpu.back());
                for (const auto& [name, seconds] : threadsAfter) {
                    const auto it = threadsBefore.find(name);
                    const double used = seconds - (it == threadsBefore.end() ? 0.0 : it->second);
                    if (used >= 0.05)
                        std::printf(", %s %.2f", qPrintable(name), used);
                }
                std::printf("\n");
                oursMs.push_back(ms);
                maxStallMs = std::max(maxStallMs, stall);
            }
            const CompareResult::Counters& c = session->result().counters();
            rows = session->result().rows().size();
            entries = c.leftFileCount + c.rightFileCount + c.leftFolderCount + c.rightFolderCount;
            heldBytes = settledHeap() - before;
            kept = std::move(session);
        }

        const double engineMedian = median(engineMs);
        const double oursMedian = median(oursMs);
        const double ratio = oursMedian / engineMedian;
        const double perEntry = static_cast<double>(heldBytes) / static_cast<double>(entries);
        std::printf("compare_bench: %s: %zu rows from %lld compared entries, %d runs each\n", label, rows,
                    static_cast<long long>(entries), kRuns);
        std::printf("compare_bench: %s: engine check --size-only      median %8.1f ms\n", label,
                    engineMedian);
        std::printf("compare_bench: %s: comparison to the last row     median %8.1f ms\n", label, oursMedian);
        std::printf("compare_bench: %s: ratio %.3f (goal <= 1.0) %s\n", label, ratio,
                    ratio <= 1.0 ? "ok" : "MISSED");
        // A busy machine stretches the wall times; the CPU seconds show whose work grew.
        std::printf(
            "compare_bench: %s: CPU seconds, median: check %.2f; comparison: engine %.2f, program %.2f\n",
            label, median(checkCpu), median(engineCpu), median(programCpu));
        std::printf("compare_bench: %s: longest event-loop stall %lld ms (goal <= 100) %s\n", label,
                    static_cast<long long>(maxStallMs), maxStallMs <= 100 ? "ok" : "MISSED");
        std::printf("compare_bench: %s: rows hold %.1f MB, %.0f bytes per compared entry (goal <= 400) %s\n",
                    label, heldBytes / 1e6, perEntry, perEntry <= 400 ? "ok" : "MISSED");
    };

    // Copies the differences `kept` shows through the copy queue, against the queue's own floor.
    const auto measureCopy = [&](const char* label) {
        CompareSession& session = *kept;
        CompareResult& result = session.result();
        for (int p = 0; p < result.visibleCount(); ++p) {
            if (result.rows()[static_cast<size_t>(result.rowAt(p))].isChange())
                result.select(result.rowAt(p));
        }
        // Left-only and different files to the right, right-only ones to the left.
        QList<TransferItem> items = session.makeCopyItems(FileOperationType::copyToRight);
        for (const TransferItem& item : session.makeCopyItems(FileOperationType::copyToLeft)) {
            if (result.rows()[static_cast<size_t>(item.index)].type == FileComparisonType::copyToLeft)
                items.append(item);
        }
        std::printf("compare_bench: %s: copying %lld differences through the queue...\n", label,
                    static_cast<long long>(items.size()));
        TransferItemsNotifier& queue = transferItemsProvider();
        queue.clearTransferItems();
        QElapsedTimer copyTimer;
        copyTimer.start();
        queue.addTransferItems(ViewRef::global(), items);
        while (!queue.state().allEnded() || queue.state().totalCount != items.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double queueMs = copyTimer.nsecsElapsed() / 1e6;
        const int errors = queue.state().totalErrorCount;

        // Four jobs at a time, each first asked for its state 500 ms after it started: however
        // fast the engine copies, a slot takes at least that long per file.
        const double floorMs =
            std::ceil(static_cast<double>(items.size()) / TransferItemsNotifier::kMaxRunning) *
            TransferItemsNotifier::kPollMs;
        const double ofFloor = floorMs / queueMs;
        std::printf("compare_bench: %s: %lld copies through the queue %8.1f ms (%d errors)\n", label,
                    static_cast<long long>(items.size()), queueMs, errors);
        std::printf("compare_bench: %s: the queue's own floor for %lld files %8.1f ms\n", label,
                    static_cast<long long>(items.size()), floorMs);
        std::printf("compare_bench: %s: copy throughput %.1f %% of the queue's floor (goal >= 95 %%) %s\n",
                    label, ofFloor * 100, ofFloor >= 0.95 && errors == 0 ? "ok" : "MISSED");
    };

    measureComparison("quiet");
    {
        const bench::BusyCores busy(kBusyCores);
        measureComparison("four other cores busy");
    }
    if (compareOnly)
        return 0;

    measureCopy("quiet");
    // The copies made both trees alike: their differences again, and a session that shows them.
    if (!undoCopies(left, right)) {
        std::printf("compare_bench: cannot restore the differences\n");
        return 1;
    }
    kept = compare();
    if (!kept)
        return 1;
    {
        const bench::BusyCores busy(kBusyCores);
        measureCopy("four other cores busy");
    }
    return 0;
}
