// The schedule preview's worst cases (a schedule that never matches walks 100 years; an
// empty one lists every minute of three months) and the job store's write latency, each
// write committed before it returns.
#include "bench_util.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "util/schedule_util.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using bench::median;

namespace {

constexpr int kRuns = 7;
constexpr int kWrites = 2000;

// Runs `f` seven times and returns the median in milliseconds. There is no warm-up call: the first
// run, with whatever it has to load, is one of the seven samples, and the median keeps it from
// setting the figure.
template <class F> double medianMs(F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

QCoro::Task<double> writeMs()
{
    QElapsedTimer timer;
    timer.start();
    // Each insert is awaited before the next starts, so the total divided by `kWrites` is the
    // latency of one write and not the throughput of many at once.
    for (int i = 0; i < kWrites; ++i) {
        History run;
        run.jobId = qint64(i);
        run.status = QStringLiteral("running");
        co_await History::insert(run);
    }
    co_return timer.nsecsElapsed() / 1e6 / kWrites;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A fixed start keeps the walked calendar the same on every run of the benchmark.
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0));
    int count = 0;
    // "31" with "2" asks for 31 February, so the search finds nothing and goes on to its limit.
    const double never =
        medianMs([&] { count = getNextRunTimes("0", "0", "", "31", "2", 3, 0, now).size(); });
    std::printf("preview of a schedule that never matches (100 years): %.1f ms, %d runs\n", never, count);
    const double empty = medianMs([&] { count = getNextRunTimes("", "", "", "", "", 3, 0, now).size(); });
    std::printf("preview of an empty schedule (every minute of 3 months): %.1f ms, %d runs\n", empty, count);
    const double list = medianMs([&] { count = getNextRunTimes("", "1,2", "", "", "", 1, 1, now).size(); });
    std::printf("job list's next run (one month, limit 1): %.3f ms, %d runs\n", list, count);

    QTemporaryDir folder;
    // Has to come before the first insert, so that the 2,000 rows go to the scratch folder.
    DatabaseProvider::instance().useFolder(folder.path());
    const double perWrite = QCoro::waitFor(writeMs());
    std::printf("history row insert, committed: %.3f ms each over %d\n", perWrite, kWrites);
    // Moves the provider off the scratch folder while `folder` still exists; its destructor
    // removes the directory when main returns.
    DatabaseProvider::instance().useFolder(QString());
    return 0;
}
