// The engine after a working session of large listings: a folder of 100,000 files is listed
// 100 times through the program's listing, on an engine started and told as the program does
// (finished calls kept a day from its start, a few seconds once the program follows it with no job
// whose end it awaits, and asked to collect once it has dropped the last large answer). Its memory once it
// has dropped them, and its idle CPU, against a fresh engine's; on a quiet machine, then with four cores
// busy.
#include "bench_util.h"
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetch_child_file_items.h"
#include "controller/services.h"
#include "program_engine.h"
#include "support/rclone_engine.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr int kFiles = 100000;
constexpr int kListings = 100;
constexpr auto kIdleWindow = 60s;

// The resident memory of process `pid`, in bytes.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The CPU time the engine uses while nothing is asked of it, over the idle window.
double idleCpu(qint64 pid)
{
    const double before = bench::cpuSeconds(pid);
    QCoro::waitFor(QCoro::sleepFor(kIdleWindow));
    return bench::cpuSeconds(pid) - before;
}

// Where the engine's memory is, as its runtime tells: the objects it holds, the heap it has not
// given back to the system, and what the runtime takes besides the heap.
void printRuntimeMemory(const char* label, const RcloneEngine& engine)
{
    ApiCall call;
    call.endpoint = QStringLiteral("core/memstats");
    call.address = engine.address();
    call.credentials = QString::fromLatin1(
        (engine.options().user + QLatin1Char(':') + engine.options().password).toUtf8().toBase64());
    const QJsonObject stats = QJsonDocument::fromJson(QCoro::waitFor(API::send(call)).body).object();
    const auto mb = [&](const char* key) { return stats.value(QLatin1String(key)).toDouble() / 1e6; };
    std::printf("engine_memory_bench: %s: engine runtime: objects %.1f MB, heap not given back %.1f MB of "
                "%.1f MB, besides the heap %.1f MB\n",
                label, mb("HeapAlloc"), mb("HeapSys") - mb("HeapReleased"), mb("HeapSys"),
                mb("Sys") - mb("HeapSys"));
}

// One session on a fresh engine; false when it could not be run.
bool measure(const char* label, const QString& folder)
{
    // The program's engine: its command line's time for finished calls, then its own account.
    RcloneEngine engine(bench::programEngineOptions());
    if (!engine.start()) {
        std::printf("engine_memory_bench: the engine did not start\n");
        return false;
    }
    auto connection =
        std::make_shared<ConnectionInfo>(false, QStringLiteral("bench"), engine.address(),
                                         engine.options().user, engine.options().password, true);
    QCoro::waitFor(connectionControllerProvider().selectConnection(connection));
    const EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    if (!bench::followAsProgramEngine(engine)) {
        std::printf("engine_memory_bench: the engine did not take how long it keeps finished calls\n");
        return false;
    }

    auto parent = std::make_shared<FileItem>();
    parent->IsDir = true;
    parent->Remote = QStringLiteral("/");
    parent->Path = folder.mid(1);
    const qint64 pid = engine.pid();
    const qint64 freshMemory = residentBytes(pid);
    std::printf("engine_memory_bench: %s: fresh engine %.1f MB, idle for %lld s...\n", label,
                freshMemory / 1e6, static_cast<long long>(kIdleWindow.count()));
    std::fflush(stdout);
    const double freshCpu = idleCpu(pid);

    for (int i = 0; i < kListings; ++i) {
        const auto listed = QCoro::waitFor(fetchChildFileItems(parent, false));
        if (listed.items.size() != kFiles) {
            std::printf("engine_memory_bench: listing %d returned %lld items\n", i + 1,
                        static_cast<long long>(listed.items.size()));
            return false;
        }
    }
    const qint64 listedMemory = residentBytes(pid);
    // The engine drops what it no longer keeps at its next check after that keep time, and the
    // program has it collect then. The engine's memory is read every 5 s until it is back within
    // the goal, or for the program's wait and three minutes more.
    const auto kept = std::chrono::duration_cast<std::chrono::seconds>(manager.collectDelay());
    std::printf("engine_memory_bench: %d listings done (%.1f MB), watching the engine's memory...\n",
                kListings, listedMemory / 1e6);
    std::fflush(stdout);
    QElapsedTimer sinceListings;
    sinceListings.start();
    qint64 sessionMemory = residentBytes(pid);
    while (sessionMemory > 2 * freshMemory && sinceListings.elapsed() < (kept + 180s).count() * 1000) {
        QCoro::waitFor(QCoro::sleepFor(5s));
        sessionMemory = residentBytes(pid);
    }
    const double settledAfter = sinceListings.elapsed() / 1000.0;
    printRuntimeMemory(label, engine);
    const double sessionCpu = idleCpu(pid);

    const double memoryRatio = static_cast<double>(sessionMemory) / static_cast<double>(freshMemory);
    const double cpuRatio = sessionCpu / std::max(freshCpu, 0.01);
    std::printf(
        "engine_memory_bench: %s: engine memory %.0f s after %d listings of %d files %.1f MB, fresh %.1f MB: "
        "ratio %.2f (goal <= 2.0) %s\n",
        label, settledAfter, kListings, kFiles, sessionMemory / 1e6, freshMemory / 1e6, memoryRatio,
        memoryRatio <= 2.0 ? "ok" : "MISSED");
    std::printf("engine_memory_bench: %s: engine idle CPU over %lld s %.2f s, fresh %.2f s: ratio %.2f "
                "(goal <= 2.0) %s\n",
                label, static_cast<long long>(kIdleWindow.count()), sessionCpu, freshCpu, cpuRatio,
                cpuRatio <= 2.0 ? "ok" : "MISSED");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelloramBench"));
    QCoreApplication::setApplicationName(QStringLiteral("VelloramBench"));
    Services services;

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("many"));
    std::printf("engine_memory_bench: creating %d files...\n", kFiles);
    if (!bench::makeFolder(folder, kFiles, [](int) { return 1; })) {
        std::printf("engine_memory_bench: cannot create the files\n");
        return 1;
    }

    bool measured = measure("quiet", folder);
    {
        const bench::BusyCores busy(4);
        measured = measure("four cores busy", folder) && measured;
    }
    return measured ? 0 : 1;
}
