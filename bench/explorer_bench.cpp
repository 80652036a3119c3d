// Opening a local folder of 100,000 files in an explorer pane (offscreen): the time to a fully
// sorted and painted list against the engine's own listing time through a raw socket post,
// re-sorting, selecting, the longest stall of the event loop while the folder opens, and the
// memory that the pane holds per entry.
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "controller/provider/key_state_provider.h"
#include "controller/settings_controller.h"
#include "model/remote_item.h"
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
#include <vector>

namespace {

constexpr int kFiles = 100000;
constexpr int kRuns = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 heapInUse()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

bool makeFolder(const QString& path)
{
    QDir().mkpath(path);
    for (int i = 0; i < kFiles; ++i) {
        QFile file(QStringLiteral("%1/file_%2.txt").arg(path).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray(i % 997, 'x'));
    }
    return true;
}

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

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("many"));
    std::printf("explorer_bench: creating %d files...\n", kFiles);
    if (!makeFolder(folder))
        return 1;
    RcloneEngine engine;
    if (!engine.start())
        return 1;
    auto connection =
        std::make_shared<ConnectionInfo>(false, QStringLiteral("bench"), engine.address(),
                                         engine.options().user, engine.options().password, true);
    QCoro::waitFor(connectionControllerProvider().selectConnection(connection));

    const QByteArray auth =
        (engine.options().user + QLatin1Char(':') + engine.options().password).toUtf8().toBase64();
    const QByteArray body = fileListBody(QStringLiteral("/"), folder.mid(1), false, false);
    rawListMs(engine.port(), auth, body); // warm the page cache

    RemoteItem root(QStringLiteral("/"), QStringLiteral("local"), true, std::nullopt, folder.mid(1));
    root.displayName = QStringLiteral("Local Disk (/)");

    std::vector<double> raw, open, stalls;
    qint64 bytesPerEntry = 0;
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0)
            raw.push_back(rawListMs(engine.port(), auth, body));
        const qint64 before = heapInUse();
        // The event loop's longest gap while the folder opens.
        QElapsedTimer gap;
        double longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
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
        QObject::connect(pane->listView(), &ExplorerListView::loadFinished, [&] { loaded = true; });
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pane->listView()->table()->viewport()->repaint();
        open.push_back(timer.nsecsElapsed() / 1e6);
        ticker.stop();
        stalls.push_back(longest);
        if (pane->listView()->rows().size() != kFiles + 1) {
            std::printf("explorer_bench: the list shows %lld rows\n",
                        static_cast<long long>(pane->listView()->rows().size()));
            return 1;
        }
        // Let the tree's listings end before measuring what stays.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bytesPerEntry = (heapInUse() - before) / kFiles;
        if (run % 2 == 1)
            raw.push_back(rawListMs(engine.port(), auth, body));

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
            // The whole header click, which lists the folder again from the engine first.
            bool again = false;
            QObject::connect(list, &ExplorerListView::loadFinished, [&] { again = true; });
            QElapsedTimer t;
            t.start();
            list->onHeaderClicked(ColumnId::size);
            while (!again)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    const double rawMs = median(raw);
    const double openMs = median(open);
    std::printf("explorer_bench: %d files, %d runs\n", kFiles, kRuns);
    std::printf("explorer_bench: %-44s %9.1f ms\n", "engine listing (raw socket post), median", rawMs);
    std::printf("explorer_bench: %-44s %9.1f ms\n", "pane open to a sorted, painted list, median", openMs);
    report("open / engine listing (x100)", 100.0 * openMs / rawMs, "%", 110);
    report("longest event loop stall while opening", median(stalls), "ms", 100);
    report("memory per entry (items, model, view)", static_cast<double>(bytesPerEntry), "B", 420);
    return 0;
}
