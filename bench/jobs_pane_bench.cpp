// The jobs pane while a large copy runs: a local copy of 2 GB in 2,000 files started through
// the program's file operations, tracked and shown live in the pane, against the same copy run
// by the engine alone with nothing polling it; and the time of one Transferring table rebuild
// with 200 files in flight.
#include "bench_util.h"
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/job_group_info.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/services.h"
#include "controller/settings_controller.h"
#include "model/sync_items_info.h"
#include "support/rclone_engine.h"
#include "util/http_client.h"
#include "util/preferences.h"
#include "view/components/view_resources.h"
#include "view/jobs/jobs_tab/jobs_tab_bar.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using bench::median;

namespace {

// 2,000 files of 1,048,576 bytes make 2,097,152,000 bytes for each copy.
constexpr int kFiles = 2000;
constexpr qint64 kFileBytes = 1024 * 1024;
constexpr int kCopyRuns = 5;
constexpr int kBusyCopyRuns = 3;
constexpr int kBusyCores = 4;
constexpr int kRebuildRuns = 50;

// Fills one block in memory and writes it to every file, changing only its first byte between
// files. Returns false at the first file that cannot be opened or is written short; the files
// before it stay for the caller's temporary folder to remove.
bool makeFolder(const QString& path)
{
    QDir().mkpath(path);
    QByteArray block(kFileBytes, Qt::Uninitialized);
    // The block starts uninitialized, so every byte has to be set here. The product alone repeats
    // every 256 bytes; the shifted term changes the pattern every 512, so the content is not one
    // short run repeated.
    for (qint64 i = 0; i < kFileBytes; ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    for (int i = 0; i < kFiles; ++i) {
        QFile file(QStringLiteral("%1/file_%2.bin").arg(path).arg(i, 4, 10, QLatin1Char('0')));
        block[0] = char(i); // no two files alike
        if (!file.open(QIODevice::WriteOnly) || file.write(block) != kFileBytes)
            return false;
    }
    return true;
}

// Builds the item by hand, with no listing behind it. `absolutePath` must start with a slash,
// because `mid(1)` drops the first character whatever it is: "/tmp/x/source" gives Path
// "tmp/x/source" and Name "source" under the remote "/".
FileItemPtr localFolder(const QString& absolutePath, FileItemPtr parent = nullptr)
{
    auto item = std::make_shared<FileItem>();
    item->Remote = QStringLiteral("/");
    item->Path = absolutePath.mid(1);
    item->Name = absolutePath.section('/', -1);
    item->IsDir = true;
    item->Parent = std::move(parent);
    return item;
}

// The engine alone: one synchronous copy request, nothing else asked of it meanwhile.
double engineCopySeconds(const QString& source, const QString& target)
{
    const QUrl url(API::serverURL() + QStringLiteral("/sync/copy"));
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("srcFs"), source}, {QStringLiteral("dstFs"), target}})
            .toJson(QJsonDocument::Compact);
    QElapsedTimer timer;
    timer.start();
    // The body does not ask rclone for an asynchronous job, so the reply arrives only when the
    // copy has ended and the time of the request is the time of the copy.
    const HttpResult result = QCoro::waitFor(HttpClient::post(url, API::requestHeaders(true, false), body));
    // A failed copy can come back early and would enter the medians as a very fast one, so the
    // whole benchmark stops instead.
    if (result.status != 200) {
        std::printf("jobs_pane_bench: the engine's copy failed (%d)\n", result.status);
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// The program: the explorer's copy, tracked, its rows shown live. Timed from the request to the
// engine's end of the job (the tracker notices the end up to a poll later).
double programCopySeconds(JobsTabBarView& pane, const QString& source, const QString& target)
{
    int rebuilds = 0;
    // The context object of the connection below. The pane outlives this call and is used for
    // every copy, so the connection has to end with the call: destroying `counting` drops it. It
    // is declared after `rebuilds` and so is destroyed first, which leaves no moment when the
    // lambda could write to a dead counter.
    QObject counting;
    QObject::connect(pane.pages()[0]->view(), &JobsTabView::rowsRebuilt, &counting, [&] { ++rebuilds; });
    // Wall-clock time and not an elapsed timer, because the other end of the interval is a
    // timestamp the engine reports. Both run on the same machine, so the two can be subtracted.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const int jobId = QCoro::waitFor(FileOperation::copyFileItems(
        ViewRef::global(), {localFolder(source, localFolder(QFileInfo(source).path()))},
        localFolder(target)));
    if (jobId <= 0) {
        std::printf("jobs_pane_bench: the program's copy did not start\n");
        std::exit(1);
    }
    QElapsedTimer wait;
    wait.start();
    // The event loop has to be kept running here, or neither the tracking nor the pane's repaints
    // would take place while the engine copies. The short sleep keeps this wait from occupying a
    // core that the copy could use. After ten minutes the loop gives up without an error of its
    // own; the status check below decides.
    while (!jobStatusProvider().idle() && wait.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(2);
    }
    const JobStatus status = QCoro::waitFor(API::getJobStatus(jobId));
    // A missing success flag counts as a failure, so a job without a reported success never yields
    // a time. The end time is checked too because it is dereferenced further down.
    if (!status.success.value_or(false) || !status.endTime) {
        std::printf("jobs_pane_bench: the program's copy failed: %s\n",
                    qPrintable(status.error.value_or("")));
        std::exit(1);
    }
    // A pane that rebuilt no rows would have cost the copy next to nothing and made the ratio look
    // better than it is, so such a run is not accepted as a measurement.
    if (rebuilds == 0) {
        std::printf("jobs_pane_bench: the pane never showed the copy\n");
        std::exit(1);
    }
    const QDateTime ended = QDateTime::fromString(*status.endTime, Qt::ISODateWithMs);
    return started.msecsTo(ended) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform the caller has chosen and otherwise runs without a display. It must be set
    // before the QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelloramBench"));
    QCoreApplication::setApplicationName(QStringLiteral("VelloramBench"));
    initViewResources();

    QTemporaryDir scratch;
    QTemporaryDir prefsDir;
    // An ini file in a temporary folder, so the user's own settings are neither read nor changed.
    // `services` receives a pointer to `prefs`, which is why `prefs` is declared first and
    // destroyed after it.
    QSettings prefs(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    Services services(ServiceSeams{.preferences = &prefs});
    settingsControllerProvider();

    const QString source = scratch.filePath(QStringLiteral("source"));
    const QString target = scratch.filePath(QStringLiteral("target"));
    std::printf("jobs_pane_bench: writing %d files of %lld bytes...\n", kFiles, kFileBytes);
    if (!makeFolder(source)) {
        std::printf("jobs_pane_bench: cannot write the files\n");
        return 1;
    }

    RcloneEngine engine;
    if (!engine.start()) {
        std::printf("jobs_pane_bench: the engine did not start\n");
        return 1;
    }
    auto connection =
        std::make_shared<ConnectionInfo>(true, QStringLiteral("bench"), engine.address(),
                                         engine.options().user, engine.options().password, true);
    QCoro::waitFor(connectionControllerProvider().selectConnection(connection));
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};

    JobsTabBarView pane({});
    pane.resize(1500, 400);
    pane.show();

    // In pairs, the order alternating from pair to pair, so that the page cache, the writing back
    // of the last copy and the machine's other load fall on both alike; each pair gives one
    // ratio, and the median ratio is the figure.
    std::vector<double> engineSeconds, programSeconds, shares;
    // Runs the pairs and returns the median of engine time over program time. The three vectors
    // are shared with the code below and cleared on entry, so they describe only the latest call:
    // the busy medians must be printed before the quiet pairs refill them, and the table of pairs
    // at the end needs the quiet call to be the last one.
    const auto copyPairs = [&](int runs) {
        engineSeconds.clear();
        programSeconds.clear();
        shares.clear();
        const auto engineRun = [&] {
            // The engine copies into its own subfolder, and the program's copy arrives in "source"
            // under the same target. Each is deleted, outside the timed part, right after its run:
            // files left in place would let the next copy skip them as already there.
            const QString engineTarget = target + QStringLiteral("/engine");
            engineSeconds.push_back(engineCopySeconds(source, engineTarget));
            QDir(engineTarget).removeRecursively();
        };
        const auto programRun = [&] {
            // Makes the target exist whichever side of the pair runs first.
            QDir().mkpath(target);
            programSeconds.push_back(programCopySeconds(pane, source, target));
            QDir(target + QStringLiteral("/source")).removeRecursively();
        };
        for (int run = 0; run < runs; ++run) {
            if (run % 2 == 0) {
                engineRun();
                programRun();
            } else {
                programRun();
                engineRun();
            }
            // Both vectors have just gained this pair's time, whichever order was used, so
            // `back()` of each belongs to the same pair. An engine time of 4.0 s against 4.1 s
            // through the pane gives 0.976, which misses the goal of 0.98.
            shares.push_back(engineSeconds.back() / programSeconds.back());
        }
        return median(shares);
    };
    const auto reportShare = [&](const char* label, double share) {
        std::printf("jobs_pane_bench: %s: throughput %.1f %% of the engine's, median of the pairs (goal >= "
                    "98 %%) %s\n",
                    label, share * 100, share >= 0.98 ? "ok" : "MISSED");
    };
    // The same pairs while four other cores are busy.
    double busyShare = 0;
    {
        const bench::BusyCores busy(kBusyCores);
        busyShare = copyPairs(kBusyCopyRuns);
        std::printf("jobs_pane_bench: four other cores busy: engine alone median %.2f s, through the pane "
                    "median %.2f s\n",
                    median(engineSeconds), median(programSeconds));
    }
    const double share = copyPairs(kCopyRuns);
    const double bytes = double(kFiles) * double(kFileBytes);
    // These rates come from the median of each side taken separately, so their quotient can differ
    // a little from `share`, the median of the per-pair ratios, which is what the goal is judged
    // on.
    const double engineRate = bytes / median(engineSeconds);
    const double programRate = bytes / median(programSeconds);

    // One row rebuild with 200 files in flight, as the pane does it: rows, model, repaint.
    QCoro::waitFor(addJobGroupInfo(QStringLiteral("out"), QStringLiteral("/"), jobGroupKey(424242),
                                   JobGroupType::copy, QStringLiteral("in"), QStringLiteral("/"),
                                   QDateTime::currentDateTime(), true));
    // The same id as in the group registered just above, so that these stats belong to a known
    // job.
    JobStatsItemJobId job;
    job.jobId = 424242;
    job.expanded = true;
    QList<TransferringItem> files;
    for (int i = 0; i < 200; ++i) {
        TransferringItem item;
        item.name = QStringLiteral("in/folder/file_%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        item.size = kFileBytes;
        files.append(item);
    }
    JobsTabView* page = pane.pages()[0]->view();
    job.stats.transferring = files;
    jobStatsByJobIdProvider().setState({job}); // the table shows
    QCoreApplication::processEvents();
    // Qt ignores `repaint()` on a widget that is not visible, so with a hidden table the timings
    // below would cover the rows and the model but no painting.
    if (page->showsEmptyText() || !page->table()->isVisible()) {
        std::printf("jobs_pane_bench: the table does not show\n");
        return 1;
    }
    std::vector<double> rebuild;
    // Fills the shared `rebuild` vector and returns its median. The caller has to take the worst
    // value from the vector before the next call clears it.
    const auto rebuilds = [&] {
        rebuild.clear();
        for (int run = 0; run < kRebuildRuns; ++run) {
            for (int i = 0; i < files.size(); ++i) {
                // Gives each file a different position in every run, so no rebuild repeats the
                // rows of the one before. The remainder keeps the value below the file size: in
                // the last run the last file gets (49 * 7919 + 199 * 104729) = 21,229,102, which
                // becomes 257,582.
                files[i].bytes = (run * 7919 + i * 104729) % kFileBytes;
                files[i].speed = 1e6 + run * 1000 + i;
            }
            job.stats.transferring = files;
            job.stats.bytes = run * kFileBytes;
            job.stats.totalBytes = 200 * kFileBytes;
            // Started only after the new numbers are in place, so that preparing them is not
            // counted.
            QElapsedTimer timer;
            timer.start();
            page->jobTransferringModel()->setRows(buildTransferringRows({job}));
            // `repaint()` paints before it returns; `update()` would only queue the painting,
            // which would then happen after the timer is read.
            page->table()->viewport()->repaint();
            rebuild.push_back(timer.nsecsElapsed() / 1e6);
        }
        return median(rebuild);
    };
    double busyRebuildMs = 0, busyWorstMs = 0;
    {
        const bench::BusyCores busy(kBusyCores);
        busyRebuildMs = rebuilds();
        busyWorstMs = *std::max_element(rebuild.begin(), rebuild.end());
    }
    const double rebuildMs = rebuilds();
    const double worstMs = *std::max_element(rebuild.begin(), rebuild.end());

    std::printf("jobs_pane_bench: %d files, %.2f GB, %d copies each way\n", kFiles, bytes / 1e9, kCopyRuns);
    // The vectors hold the quiet pairs here, exactly `kCopyRuns` of them, because that call to
    // `copyPairs` came last.
    for (int run = 0; run < kCopyRuns; ++run)
        std::printf("jobs_pane_bench: pair %d: engine alone %.2f s, through the pane %.2f s, %.1f %%\n",
                    run + 1, engineSeconds[run], programSeconds[run], shares[run] * 100);
    std::printf("jobs_pane_bench: engine alone     median %6.2f s  %7.1f MB/s\n", median(engineSeconds),
                engineRate / 1e6);
    std::printf("jobs_pane_bench: through the pane median %6.2f s  %7.1f MB/s\n", median(programSeconds),
                programRate / 1e6);
    reportShare("quiet", share);
    reportShare("four other cores busy", busyShare);
    // The median decides between ok and MISSED; the worst rebuild is printed for information only.
    std::printf("jobs_pane_bench: table rebuild with 200 transfers median %.2f ms, worst %.2f ms "
                "(goal <= 16 ms) %s\n",
                rebuildMs, worstMs, rebuildMs <= 16 ? "ok" : "MISSED");
    std::printf("jobs_pane_bench: the same, four other cores busy, median %.2f ms, worst %.2f ms "
                "(goal <= 16 ms) %s\n",
                busyRebuildMs, busyWorstMs, busyRebuildMs <= 16 ? "ok" : "MISSED");
    // A missed goal shows only in the printed text. A non-zero exit code means that the benchmark
    // could not be carried out.
    return 0;
}
