// Opening a local folder of 100,000 files in an explorer pane (offscreen): the time to a fully
// sorted and painted list against the engine's own listing time through a raw socket post taken
// just before and after each open, re-sorting, selecting, the longest stall of the event loop
// while the folder opens (both the open and the stall on a nearly idle machine, and with four
// other cores kept busy by the benchmark itself), and the memory that the pane holds per entry beyond what it
// holds for an empty folder.
#include "bench_util.h"
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "controller/provider/key_state_provider.h"
#include "controller/services.h"
#include "controller/settings_controller.h"
#include "model/remote_item.h"
#include "program_engine.h"
#include "support/rclone_engine.h"
#include "util/preferences.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <vector>

using bench::heapInUse;
using bench::median;

namespace {

constexpr int kFiles = 100000;
constexpr int kRuns = 7;
constexpr int kBusyRuns = 5;
constexpr int kBusyCores = 4;
constexpr double kIdleStallGoalMs = 50;
constexpr double kBusyStallGoalMs = 100;

// One "operations/list" post over a plain socket, outside the program's HTTP stack; the time
// until the whole reply is in.
double rawListMs(int port, const QByteArray& auth, const QByteArray& body)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return -1;
    QByteArray request =
        "POST /operations/list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Authorization: Basic " +
        auth + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
        body;
    socket.write(request);
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable()) {
        if (!socket.waitForReadyRead(30000) && socket.state() != QAbstractSocket::ConnectedState) {
            reply += socket.readAll();
            break;
        }
        reply += socket.readAll();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return reply.contains("\"list\"") ? ms : -1;
}

void report(const char* what, double value, const char* unit, double goal)
{
    std::printf("explorer_bench: %-44s %9.1f %s (goal <= %.0f) %s\n", what, value, unit, goal,
                value <= goal ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelloramBench"));
    QCoreApplication::setApplicationName(QStringLiteral("VelloramBench"));
    QTemporaryDir prefsDir;
    Preferences::setStore(
        std::make_unique<QSettings>(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    Services services(ServiceSeams{.preferences = &Preferences::store()});
    settingsControllerProvider();

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("many"));
    std::printf("explorer_bench: creating %d files...\n", kFiles);
    if (!bench::makeFolder(folder, kFiles, [](int i) { return i % 997; }))
        return 1;
    RcloneEngine engine(bench::programEngineOptions());
    if (!engine.start() || !bench::followAsProgramEngine(engine))
        return 1;
    auto connection =
        std::make_shared<ConnectionInfo>(false, QStringLiteral("bench"), engine.address(),
                                         engine.options().user, engine.options().password, true);
    QCoro::waitFor(connectionControllerProvider().selectConnection(connection));

    const QByteArray auth =
        (engine.options().user + QLatin1Char(':') + engine.options().password).toUtf8().toBase64();
    const QByteArray body = fileListBody(QStringLiteral("/"), folder.mid(1), false, false);
    rawListMs(engine.port(), auth, body); // warm the page cache

    const QString empty = scratch.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const auto rootOf = [](const QString& path) {
        RemoteItem root(QStringLiteral("/"), QStringLiteral("local"), true, std::nullopt, path.mid(1));
        root.displayName = QStringLiteral("Local Disk (/)");
        return root;
    };

    // Opens a pane on `root` and waits for its painted list; the time it took and the event
    // loop's longest gap meanwhile.
    const auto openPane = [](const RemoteItem& root, double* ms, double* longest) {
        QElapsedTimer gap;
        *longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            *longest = std::max(*longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        QElapsedTimer timer;
        timer.start();
        auto* pane = new ExplorerView(ExplorerViewLayout::horizontal, {root}, 0, 0, {});
        pane->resize(1400, 900);
        pane->show();
        gap.start();
        ticker.start();
        bool loaded = false;
        const QMetaObject::Connection connection =
            QObject::connect(pane->listView(), &ExplorerListView::loadFinished, [&] { loaded = true; });
        // Waiting as the program's own event loop does, without spinning: on a machine with few
        // cores a spinning loop takes the engine's time away.
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        pane->listView()->table()->viewport()->repaint();
        *ms = timer.nsecsElapsed() / 1e6;
        // The last gap holds the reading, sorting and painting of the rows.
        *longest = std::max(*longest, gap.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);
        ticker.stop();
        // Let the tree's listings end before anything is measured of what stays.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return pane;
    };

    // What a pane holds whatever folder it shows (its window's pixels, widgets, icons): taken
    // off the memory per entry.
    std::vector<double> fixed;
    for (int run = 0; run < 3; ++run) {
        const qint64 before = heapInUse(true);
        double ms = 0, longest = 0;
        ExplorerView* pane = openPane(rootOf(empty), &ms, &longest);
        fixed.push_back(static_cast<double>(heapInUse(true) - before));
        delete pane;
    }
    const double fixedBytes = median(fixed);

    // The engine's time drifts with the machine's load: each open is set against the engine's
    // listings just before and just after it.
    std::vector<double> raw{rawListMs(engine.port(), auth, body)};
    std::vector<double> open, ratios, stalls, perEntry, perEntryAll;
    for (int run = 0; run < kRuns; ++run) {
        const qint64 before = heapInUse(true);
        double ms = 0, longest = 0;
        ExplorerView* pane = openPane(rootOf(folder), &ms, &longest);
        open.push_back(ms);
        stalls.push_back(longest);
        if (pane->listView()->rows().size() != kFiles + 1) {
            std::printf("explorer_bench: the list shows %lld rows\n",
                        static_cast<long long>(pane->listView()->rows().size()));
            return 1;
        }
        const double held = static_cast<double>(heapInUse(true) - before);
        perEntry.push_back((held - fixedBytes) / kFiles);
        perEntryAll.push_back(held / kFiles);
        raw.push_back(rawListMs(engine.port(), auth, body));
        ratios.push_back(ms / ((raw[raw.size() - 2] + raw.back()) / 2));

        if (run == kRuns - 1) {
            ExplorerListView* list = pane->listView();
            // Re-sorting: the program's ordering and painting of the listed rows per column.
            for (ColumnId column : {ColumnId::name, ColumnId::size, ColumnId::dateModified}) {
                QList<FileItemPtr> rows = list->rows();
                FileItemPtr pseudo = rows.takeFirst();
                QElapsedTimer t;
                t.start();
                sortFileItems(rows, SortColumn{column, false});
                rows.prepend(pseudo);
                list->model()->setRows(std::move(rows));
                list->table()->viewport()->repaint();
                const double ms = t.nsecsElapsed() / 1e6;
                const QByteArray label = "re-sort by " + columnIdText(column).toUtf8() + " (rows listed)";
                report(label.constData(), ms, "ms", 150);
            }
            // The same from rows in no order at all, which a listing seldom is.
            {
                QList<FileItemPtr> rows = list->rows();
                FileItemPtr pseudo = rows.takeFirst();
                std::mt19937 random(7);
                std::shuffle(rows.begin(), rows.end(), random);
                QElapsedTimer t;
                t.start();
                sortFileItems(rows, SortColumn{ColumnId::name, true});
                rows.prepend(pseudo);
                list->model()->setRows(std::move(rows));
                list->table()->viewport()->repaint();
                report("re-sort by name (rows shuffled)", t.nsecsElapsed() / 1e6, "ms", 150);
            }
            // The whole header click, which lists the folder again from the engine first.
            bool again = false;
            QObject::connect(list, &ExplorerListView::loadFinished, [&] { again = true; });
            QElapsedTimer t;
            t.start();
            list->onHeaderClicked(ColumnId::size);
            while (!again)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            list->table()->viewport()->repaint();
            std::printf("explorer_bench: %-44s %9.1f ms (listing again included, no goal)\n",
                        "header click by size, end to end", t.nsecsElapsed() / 1e6);

            t.restart();
            list->onSelectAllClicked();
            list->table()->viewport()->repaint();
            report("select all", t.nsecsElapsed() / 1e6, "ms", 50);
            list->onSelectAllClicked(); // empties
            list->onDataRowSingleTap(10);
            setShiftKeyDown(true);
            t.restart();
            list->onDataRowSingleTap(50009);
            list->table()->viewport()->repaint();
            const double shiftMs = t.nsecsElapsed() / 1e6;
            setShiftKeyDown(false);
            if (list->selection().size() != 50000)
                std::printf("explorer_bench: the Shift range holds %lld rows\n",
                            static_cast<long long>(list->selection().size()));
            report("Shift range over 50,000 rows", shiftMs, "ms", 50);
        }
        delete pane;
    }
    // The same opens while four other cores are busy, each set against the engine's listings
    // around it as above.
    std::vector<double> busyStalls, busyRatios;
    {
        const bench::BusyCores busy(kBusyCores);
        double rawBefore = rawListMs(engine.port(), auth, body);
        for (int run = 0; run < kBusyRuns; ++run) {
            double ms = 0, longest = 0;
            delete openPane(rootOf(folder), &ms, &longest);
            busyStalls.push_back(longest);
            const double rawAfter = rawListMs(engine.port(), auth, body);
            busyRatios.push_back(ms / ((rawBefore + rawAfter) / 2));
            rawBefore = rawAfter;
        }
    }
    std::printf("explorer_bench: %d files, %d runs, medians\n", kFiles, kRuns);
    std::printf("explorer_bench: %-44s %9.1f ms\n", "engine listing (raw socket post)", median(raw));
    std::printf("explorer_bench: %-44s %9.1f ms\n", "pane open to a sorted, painted list", median(open));
    report("open / engine listing around it (x100)", 100.0 * median(ratios), "%", 110);
    report("open / engine listing, four other cores busy", 100.0 * median(busyRatios), "%", 110);
    report("longest event loop stall while opening", median(stalls), "ms", kIdleStallGoalMs);
    report("the same, four other cores busy", median(busyStalls), "ms", kBusyStallGoalMs);
    report("memory per entry (items, model, view)", median(perEntry), "B", 420);
    std::printf("explorer_bench: %-44s %9.1f MB, %.0f B per entry with it\n", "the pane on an empty folder",
                fixedBytes / 1e6, median(perEntryAll));
    return 0;
}
