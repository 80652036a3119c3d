// Listing a folder of 100,000 files: the engine's own "operations/list" reply time through a
// plain HTTP post against the program's listing of the same folder into FileItems, and the
// memory the items hold.
#include "bench_util.h"
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "controller/services.h"
#include "program_engine.h"
#include "support/rclone_engine.h"
#include "util/http_client.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

using bench::heapInUse;
using bench::median;

namespace {

constexpr int kFiles = 100000;
constexpr int kRuns = 11;
constexpr int kBusyCores = 4;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelloramBench"));
    QCoreApplication::setApplicationName(QStringLiteral("VelloramBench"));
    Services services; // no preference store: the listing needs none

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("many"));
    std::printf("list_bench: creating %d files...\n", kFiles);
    if (!bench::makeFolder(folder, kFiles, [](int) { return 1; })) {
        std::printf("list_bench: cannot create the files\n");
        return 1;
    }

    RcloneEngine engine(bench::programEngineOptions());
    // The second call is reached only with a started engine, and both must succeed before anything
    // is measured.
    if (!engine.start() || !bench::followAsProgramEngine(engine)) {
        std::printf("list_bench: the engine did not start as the program's\n");
        return 1;
    }
    auto connection =
        std::make_shared<ConnectionInfo>(false, QStringLiteral("bench"), engine.address(),
                                         engine.options().user, engine.options().password, true);
    QCoro::waitFor(connectionControllerProvider().selectConnection(connection));

    // The folder to list, built by hand: its remote is "/" and its path goes without the leading
    // slash, so "/tmp/x/many" becomes "tmp/x/many".
    auto parent = std::make_shared<FileItem>();
    parent->IsDir = true;
    parent->Remote = QStringLiteral("/");
    parent->Path = folder.mid(1);

    const QUrl url(API::serverURL() + QStringLiteral("/operations/list"));
    const HttpHeaders headers = API::requestHeaders(true, false);
    // Built from the same remote and path as `parent`, so the plain post asks about the same
    // folder that the program lists. It is prepared once, outside the timed parts.
    const QByteArray body = fileListBody(*parent->Remote, parent->Path, false, false);

    // Warm both paths once (page cache, connection).
    qint64 replyBytes = QCoro::waitFor(HttpClient::post(url, headers, body)).body.size();
    // This warm-up also checks the count, so that a listing that is not complete ends the
    // benchmark before any timing.
    if (QCoro::waitFor(fetchChildFileItems(parent, false)).items.size() != kFiles) {
        std::printf("list_bench: the listing did not return %d items\n", kFiles);
        return 1;
    }

    // The engine's time varies from request to request more than the program's part does:
    // the order of the two requests alternates, and the medians are compared.
    qint64 itemBytes = 0;
    // Times both requests and then the reading alone, and prints the medians under `label`. It
    // also leaves `itemBytes` and `replyBytes` behind, each overwritten by every run, so that
    // after a call they hold the values of the last one.
    const auto measure = [&](const char* label) {
        std::vector<double> raw, listed, reading;
        const auto postRaw = [&] {
            heapInUse(); // the same steps before both requests
            QElapsedTimer timer;
            timer.start();
            const HttpResult result = QCoro::waitFor(HttpClient::post(url, headers, body));
            raw.push_back(timer.nsecsElapsed() / 1e6);
            replyBytes = result.body.size();
            return result.body;
        };
        const auto list = [&] {
            const qint64 before = heapInUse();
            QElapsedTimer timer;
            timer.start();
            FileListing listing = QCoro::waitFor(fetchChildFileItems(parent, false));
            listed.push_back(timer.nsecsElapsed() / 1e6);
            // Read while `listing` is still alive, so the difference from `before` includes the
            // items it holds. The timer has been read by then, so neither this heap count nor the
            // freeing of the items is part of the listing time.
            const qint64 after = heapInUse();
            if (listing.failed || listing.items.size() != kFiles) {
                std::printf("list_bench: listing failed: %s\n", qPrintable(listing.error));
                std::exit(1);
            }
            itemBytes = after - before;
        };
        // With 11 runs the plain post goes first in six and the listing in five.
        for (int run = 0; run < kRuns; ++run) {
            if (run % 2 == 0) {
                postRaw();
                list();
            } else {
                list();
                postRaw();
            }
        }
        // The program's own part alone: reading one held reply into items.
        const QByteArray reply = postRaw();
        // `postRaw` was called here only for its body, but it also recorded a time. Removing that
        // twelfth value leaves `raw` with 11 samples, as many as `listed`.
        raw.pop_back();
        for (int run = 0; run < kRuns; ++run) {
            QString error;
            QElapsedTimer timer;
            timer.start();
            // Every pass parses the same bytes in memory, so no engine or network time enters. The
            // items of a pass are freed at the end of its iteration, after the timer has been
            // read.
            const auto items = readFileList(reply, parent, &error);
            reading.push_back(timer.nsecsElapsed() / 1e6);
            if (!items || items->size() != kFiles)
                std::exit(1);
        }
        const double rawMs = median(raw);
        const double listMs = median(listed);
        // The quotient of two medians, not a median of per-run quotients. A reply of 1,000 ms and
        // a listing of 1,120 ms give 1.12, which meets the goal; 1,160 ms would give 1.16 and miss
        // it.
        const double ratio = listMs / rawMs;
        std::printf("list_bench: %s: engine reply (plain post)  median %8.1f ms\n", label, rawMs);
        std::printf("list_bench: %s: listing into FileItems     median %8.1f ms\n", label, listMs);
        std::printf("list_bench: %s: reading the reply into items median %6.1f ms\n", label, median(reading));
        std::printf("list_bench: %s: ratio %.3f (goal <= 1.15) %s\n", label, ratio,
                    ratio <= 1.15 ? "ok" : "MISSED");
    };
    std::printf("list_bench: %d files, %d runs each\n", kFiles, kRuns);
    measure("quiet");
    // Saved now because the busy measurement below overwrites `itemBytes`.
    const qint64 quietItemBytes = itemBytes;
    {
        const bench::BusyCores busy(kBusyCores);
        measure("four other cores busy");
    }
    // At the goal of 400 bytes per item, the 100,000 items may hold 40 MB together.
    const double perItem = static_cast<double>(quietItemBytes) / kFiles;
    std::printf("list_bench: reply %.1f MB\n", replyBytes / 1e6);
    std::printf("list_bench: items hold %.1f MB, %.0f bytes per item (goal <= 400) %s\n",
                quietItemBytes / 1e6, perItem, perItem <= 400 ? "ok" : "MISSED");
    return 0;
}
