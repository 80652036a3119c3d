// The compare window's comparison as the user waits for it (offscreen): from the window's
// opening to "All data retrieved" with every row in its list and the list painted, against the
// engine's own "check --size-only" of the same two folders, on two shapes of local trees of
// about 100,000 files a side: nested (2,110 folders three levels deep) and flat (1,000 folders
// of 100). Each engine found (the system's, and the current release in the build's
// rclone-current) is measured quiet and with four other cores kept busy by the benchmark
// itself; the engine's CPU for the window's comparison is set against the check's.
//
// Options: --trees DIR keeps the trees in DIR between runs; --engine PATH measures that engine
// alone; --tree nested|flat one shape alone; --runs N; --quiet leaves out the busy runs.
#include "bench_util.h"
#include "controller/connection_controller.h"
#include "controller/fetch_child_file_items.h"
#include "controller/services.h"
#include "controller/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "program_engine.h"
#include "support/rclone_engine.h"
#include "util/preferences.h"
#include "view/compare/compare_list_view.h"
#include "view/compare/sync_folder_compare_dlg.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using bench::median;

namespace {

constexpr int kRuns = 3;
constexpr int kBusyCores = 4;

bool writeFile(const QString& path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(size, 'x'));
    return true;
}

// What a tree pair holds, for checking the window's counts.
struct Shape
{
    const char* name = "";
    qint64 leftOnly = 0, rightOnly = 0, differ = 0, equal = 0;
    qint64 folders = 0; // on each side
};

// Writes file `n` of a pair under `rel`: of every 60 files one only on the left, one only on
// the right, one of another size on the right, the rest alike (5 % differences).
class PairWriter
{
public:
    PairWriter(QString left, QString right, Shape* shape)
        : m_left(std::move(left)), m_right(std::move(right)), m_shape(shape)
    {}
    bool folder(const QString& rel)
    {
        ++m_shape->folders;
        return QDir().mkpath(m_left + rel) && QDir().mkpath(m_right + rel);
    }
    bool files(const QString& rel, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = rel + QStringLiteral("/file_%1.dat").arg(i, 3, 10, QLatin1Char('0'));
            const int kind = m_n++ % 60;
            bool ok = true;
            if (kind == 0) {
                ok = writeFile(m_left + name, 10);
                ++m_shape->leftOnly;
            } else if (kind == 1) {
                ok = writeFile(m_right + name, 10);
                ++m_shape->rightOnly;
            } else {
                ok = writeFile(m_left + name, 10) && writeFile(m_right + name, kind == 2 ? 11 : 10);
                ++(kind == 2 ? m_shape->differ : m_shape->equal);
            }
            if (!ok)
                return false;
        }
        return true;
    }

private:
    QString m_left, m_right;
    Shape* m_shape;
    qint64 m_n = 0;
};

// 10 folders of 10 folders of 20 folders; 5 files in each upper folder, 51 in each lowest.
bool makeNested(PairWriter& w)
{
    for (int a = 0; a < 10; ++a) {
        const QString ra = QStringLiteral("/a%1").arg(a, 2, 10, QLatin1Char('0'));
        if (!w.folder(ra) || !w.files(ra, 5))
            return false;
        for (int b = 0; b < 10; ++b) {
            const QString rb = ra + QStringLiteral("/b%1").arg(b, 2, 10, QLatin1Char('0'));
            if (!w.folder(rb) || !w.files(rb, 5))
                return false;
            for (int c = 0; c < 20; ++c) {
                const QString rc = rb + QStringLiteral("/c%1").arg(c, 2, 10, QLatin1Char('0'));
                if (!w.folder(rc) || !w.files(rc, 51))
                    return false;
            }
        }
    }
    return true;
}

// 1,000 folders of 100 files.
bool makeFlat(PairWriter& w)
{
    for (int f = 0; f < 1000; ++f) {
        const QString rel = QStringLiteral("/folder_%1").arg(f, 4, 10, QLatin1Char('0'));
        if (!w.folder(rel) || !w.files(rel, 100))
            return false;
    }
    return true;
}

// The pair of trees of a shape below `root`, made unless a kept one is complete. The shape's
// figures are written beside it, so a kept pair need not be counted again.
bool preparePair(const QString& root, Shape& shape, bool (*make)(PairWriter&))
{
    const QString done = root + QStringLiteral("/complete");
    QFile mark(done);
    if (mark.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> f = mark.readAll().trimmed().split(' ');
        if (f.size() == 5) {
            shape.leftOnly = f[0].toLongLong();
            shape.rightOnly = f[1].toLongLong();
            shape.differ = f[2].toLongLong();
            shape.equal = f[3].toLongLong();
            shape.folders = f[4].toLongLong();
            return true;
        }
    }
    QDir(root).removeRecursively();
    std::printf("compare_dialog_bench: creating the %s trees...\n", shape.name);
    PairWriter writer(root + QStringLiteral("/left"), root + QStringLiteral("/right"), &shape);
    if (!make(writer))
        return false;
    QFile out(done);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QByteArray::number(shape.leftOnly) + ' ' + QByteArray::number(shape.rightOnly) + ' ' +
              QByteArray::number(shape.differ) + ' ' + QByteArray::number(shape.equal) + ' ' +
              QByteArray::number(shape.folders));
    return true;
}

using bench::cpuSeconds;

double rusageSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The engine's check of the two trees: its wall milliseconds, its CPU seconds in `cpu`.
double runCheck(const QString& rclone, const QString& left, const QString& right, double* cpu)
{
    const double before = rusageSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(rclone, {QStringLiteral("check"), QStringLiteral("--size-only"), left, right});
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    *cpu = rusageSeconds(RUSAGE_CHILDREN) - before;
    return ms;
}

// The engine's part alone: the two trees' listings as the window asks for them, posted at once
// over plain sockets outside the program; the time until both replies are in.
double rawListingsMs(const RcloneEngine& engine, const QStringList& folders)
{
    const QByteArray auth =
        (engine.options().user + QLatin1Char(':') + engine.options().password).toUtf8().toBase64();
    std::vector<qint64> sizes(static_cast<size_t>(folders.size()), 0);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> posts;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QByteArray body =
            fileListBody(QStringLiteral("/"), folders[i].mid(1), false, false, true, false);
        posts.emplace_back([&, i, body] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(engine.port()));
            if (!socket.waitForConnected(5000))
                return;
            socket.write("POST /operations/list HTTP/1.0\r\nContent-Type: application/json\r\n"
                         "Authorization: Basic " +
                         auth + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            while (socket.waitForReadyRead(60000) || socket.bytesAvailable())
                sizes[static_cast<size_t>(i)] += socket.readAll().size();
        });
    }
    for (std::thread& post : posts)
        post.join();
    const double ms = timer.nsecsElapsed() / 1e6;
    for (qint64 size : sizes) {
        if (size < 1000)
            return -1;
    }
    return ms;
}

struct WindowRun
{
    double ms = 0;
    double engineCpu = 0;
    double programCpu = 0;
    bool ok = false;
};

// Opens the compare window on the two trees and waits for "All data retrieved" with every row
// in its painted list.
WindowRun runWindow(QWidget* host, const RcloneEngine& engine, const QString& left, const QString& right,
                    const Shape& shape)
{
    WindowRun run;
    const qint64 files = 2 * shape.equal + 2 * shape.differ + shape.leftOnly + shape.rightOnly;
    const qint64 rows = shape.equal + shape.differ + shape.leftOnly + shape.rightOnly + shape.folders;
    const double engineBefore = cpuSeconds(engine.pid());
    const double programBefore = rusageSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    auto* dialog =
        new SyncFolderCompareDlg(QStringLiteral("/"), left.mid(1), QStringLiteral("/"), right.mid(1), host);
    dialog->open();
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("compareTopStatus"));
    const QString done = AppLocalizations::current().allDataRetrieved(files, files);
    // Waits on the event loop without spinning, so that the waiting takes no CPU of its own.
    QTimer wake;
    wake.start(5);
    while (dialog->session().isComparing() || status->text() != done ||
           dialog->session().result().rows().size() != static_cast<size_t>(rows)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (timer.elapsed() > 600000)
            break;
    }
    wake.stop();
    dialog->list()->viewport()->repaint();
    run.ms = timer.nsecsElapsed() / 1e6;
    run.engineCpu = cpuSeconds(engine.pid()) - engineBefore;
    run.programCpu = rusageSeconds(RUSAGE_SELF) - programBefore;
    const CompareResult::Counters& c = dialog->session().result().counters();
    run.ok = status->text() == done && c.copyToRightCount == shape.leftOnly + shape.differ &&
             c.copyToLeftCount == shape.rightOnly + shape.differ && c.leftFolderCount == shape.folders &&
             c.rightFolderCount == shape.folders &&
             dialog->session().result().countOf(FileComparisonType::equal) == shape.equal;
    if (!run.ok)
        std::printf("compare_dialog_bench: unexpected result: \"%s\", %lld to right, %lld to left\n",
                    qPrintable(status->text()), static_cast<long long>(c.copyToRightCount),
                    static_cast<long long>(c.copyToLeftCount));
    delete dialog;
    return run;
}

// The engines to measure: the one on the search path, and the current release the build keeps
// in rclone-current (beside the benchmarks' build or the tests' build), when there.
QStringList enginesToMeasure()
{
    QStringList engines;
    const QString system = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (!system.isEmpty())
        engines << QFileInfo(system).canonicalFilePath();
    QString buildDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    QStringList candidates{buildDir + QStringLiteral("/rclone-current/usr/bin/rclone")};
    if (buildDir.endsWith(QStringLiteral("-bench")))
        candidates << buildDir.chopped(6) + QStringLiteral("/rclone-current/usr/bin/rclone");
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isExecutable()) {
            const QString path = info.canonicalFilePath();
            if (!engines.contains(path))
                engines << path;
            break;
        }
    }
    return engines;
}

QString engineVersion(const QString& rclone)
{
    QProcess process;
    process.start(rclone, {QStringLiteral("version")});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication::setOrganizationName(QStringLiteral("VelloramBench"));
    QCoreApplication::setApplicationName(QStringLiteral("VelloramBench"));
    QTemporaryDir prefsDir;
    Preferences::setStore(
        std::make_unique<QSettings>(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    Services services(ServiceSeams{.preferences = &Preferences::store()});
    settingsControllerProvider().updateShowComparisonCompleted(false);
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};

    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&arguments](const char* name) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    const QString keptTrees = option("--trees");
    const QString onlyTree = option("--tree");
    const int runs = option("--runs").isEmpty() ? kRuns : option("--runs").toInt();
    const bool quietOnly = arguments.contains(QStringLiteral("--quiet"));
    QStringList engines = enginesToMeasure();
    if (!option("--engine").isEmpty())
        engines = {QFileInfo(option("--engine")).absoluteFilePath()};
    if (engines.isEmpty()) {
        std::printf("compare_dialog_bench: no engine found\n");
        return 1;
    }

    QTemporaryDir scratch;
    const QString treeRoot = keptTrees.isEmpty() ? scratch.path() : QDir(keptTrees).absolutePath();
    struct Pair
    {
        Shape shape;
        QString root;
    };
    std::vector<Pair> pairs;
    if (onlyTree.isEmpty() || onlyTree == QStringLiteral("nested"))
        pairs.push_back({Shape{.name = "nested"}, treeRoot + QStringLiteral("/nested")});
    if (onlyTree.isEmpty() || onlyTree == QStringLiteral("flat"))
        pairs.push_back({Shape{.name = "flat"}, treeRoot + QStringLiteral("/flat")});
    for (Pair& pair : pairs) {
        if (!preparePair(pair.root, pair.shape,
                         std::string_view(pair.shape.name) == "nested" ? makeNested : makeFlat)) {
            std::printf("compare_dialog_bench: cannot create the %s trees\n", pair.shape.name);
            return 1;
        }
    }

    QWidget host;
    host.resize(1400, 900);
    host.show();
    const QByteArray searchPath = qgetenv("PATH");
    for (const QString& rclone : engines) {
        // The engine fixture starts the "rclone" of the search path.
        qputenv("PATH", QFileInfo(rclone).absolutePath().toLocal8Bit() + ':' + searchPath);
        const QString version = engineVersion(rclone);
        RcloneEngine engine(bench::programEngineOptions());
        if (!engine.start() || !bench::followAsProgramEngine(engine)) {
            std::printf("compare_dialog_bench: %s did not start as the program's engine\n",
                        qPrintable(rclone));
            return 1;
        }
        auto connection =
            std::make_shared<ConnectionInfo>(false, QStringLiteral("bench"), engine.address(),
                                             engine.options().user, engine.options().password, true);
        QCoro::waitFor(connectionControllerProvider().selectConnection(connection));

        for (const Pair& pair : pairs) {
            const Shape& shape = pair.shape;
            const QString left = pair.root + QStringLiteral("/left");
            const QString right = pair.root + QStringLiteral("/right");
            double cpu = 0;
            runCheck(rclone, left, right, &cpu); // page cache and the engine's first start
            if (!runWindow(&host, engine, left, right, shape).ok)
                return 1;
            for (const bool busy : {false, true}) {
                if (busy && quietOnly)
                    continue;
                std::unique_ptr<bench::BusyCores> load;
                if (busy)
                    load = std::make_unique<bench::BusyCores>(kBusyCores);
                std::vector<double> checkMs, checkCpu, windowMs, engineCpu, programCpu, listingsMs;
                for (int run = 0; run < runs; ++run) {
                    checkMs.push_back(runCheck(rclone, left, right, &cpu));
                    checkCpu.push_back(cpu);
                    listingsMs.push_back(rawListingsMs(engine, {left, right}));
                    const WindowRun window = runWindow(&host, engine, left, right, shape);
                    if (!window.ok)
                        return 1;
                    windowMs.push_back(window.ms);
                    engineCpu.push_back(window.engineCpu);
                    programCpu.push_back(window.programCpu);
                }
                load.reset();
                const char* when = busy ? "four cores busy" : "quiet";
                const double ratio = median(windowMs) / median(checkMs);
                const bool ratioMet = ratio <= 1.0;
                const bool cpuMet = median(engineCpu) <= median(checkCpu);
                std::printf("compare_dialog_bench: %s, %s tree (%lld folders, %lld + %lld files), %s, "
                            "%d runs, medians:\n",
                            qPrintable(version), shape.name, static_cast<long long>(shape.folders),
                            static_cast<long long>(shape.equal + shape.differ + shape.leftOnly),
                            static_cast<long long>(shape.equal + shape.differ + shape.rightOnly), when, runs);
                std::printf("compare_dialog_bench:   check --size-only %8.1f ms; window to its last row "
                            "%8.1f ms; ratio %.3f (goal <= 1.0) %s\n",
                            median(checkMs), median(windowMs), ratio, ratioMet ? "ok" : "MISSED");
                std::printf("compare_dialog_bench:   engine CPU %.2f s for the window, %.2f s for the check "
                            "(goal <= the check's) %s\n",
                            median(engineCpu), median(checkCpu), cpuMet ? "ok" : "MISSED");
                std::printf("compare_dialog_bench:   the engine's two tree listings alone, posted at once "
                            "%8.1f ms (no goal)\n",
                            median(listingsMs));
                if (!busy) // the busy cores' own spinning would count as the program's
                    std::printf("compare_dialog_bench:   program CPU %.2f s\n", median(programCpu));
            }
        }
    }
    qputenv("PATH", searchPath);
    return 0;
}
