// The job manager over a large store: with 1,000 stored jobs and 100,000 runs of one job, the
// longest event-loop stall while the manager opens and lists its jobs, and while a history
// tab reads and shows every run. Goals: the job manager no stall above 100 ms, on a nearly idle
// machine and while four other cores are busy; the history tab no stall above 50 ms on a nearly
// idle machine and above 100 ms while four other cores are busy (the benchmark keeps them busy
// itself for the busy figures).
#include "bench_util.h"
#include "controller/services.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "view/jobs/job_manager/job_history_tab_content.h"
#include "view/jobs/job_manager/job_manager.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

constexpr int kJobs = 1000;
constexpr int kRuns = 100000;
constexpr double kGoalMs = 100;
constexpr double kIdleHistoryGoalMs = 50;
constexpr int kBusyCores = 4;

QCoro::Task<void> fill()
{
    Database* db = co_await database();
    co_await db->run<int>([](SqlConnection& sql) {
        sql.transaction([&] {
            for (int i = 0; i < kJobs; ++i) {
                Job job;
                job.title = QStringLiteral("Job %1").arg(i);
                job.type = qint64(i % 2 ? Job::kTwoWay : Job::kOneWay);
                job.srcRemote = QStringLiteral("local");
                job.srcPath = QStringLiteral("/data/%1").arg(i);
                job.dstRemote = QStringLiteral("remote");
                job.dstPath = QStringLiteral("backup/%1").arg(i);
                job.configJson =
                    i % 3 ? QStringLiteral("{}")
                          : QStringLiteral(R"({"enableScheduling":true,"minutes":"0","hours":"3"})");
                job.anotherAddTargetList = QStringLiteral("[]");
                job.isChildJob = QStringLiteral("false");
                job.connectionName = QStringLiteral("nas");
                job.created = QStringLiteral("2026-01-01 00:00:00");
                job.lastExecution = QStringLiteral("2026-01-02 00:00:00");
                sql.insert(QStringLiteral("job"), job.toRow());
            }
            const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
            for (int i = 0; i < kRuns; ++i) {
                History run;
                run.jobId = qint64(1);
                run.startTime = History::isoText(start.addSecs(qint64(i) * 300));
                run.elapsedTime = qint64(i % 500);
                run.status = QStringLiteral("completed");
                run.numBytes = qint64(i) * 1000;
                run.numFiles = qint64(i % 40);
                run.executionType = qint64(i % 2);
                sql.insert(QStringLiteral("history"), run.toRow());
            }
        });
        return 0;
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Services services; // the job tracker's figures the Run button reads; no preference store
    QTemporaryDir folder;
    DatabaseProvider::instance().useFolder(folder.path());
    QCoro::waitFor(fill());

    // The job manager opening and listing its jobs: once on a nearly idle machine, once with
    // four other cores busy.
    const auto openStall = [&](const char* label) {
        QElapsedTimer total;
        total.start();
        JobManager* manager = nullptr;
        bool listed = false;
        const double stall = bench::longestStallMs([&] {
            if (!manager) {
                manager = new JobManager(QStringLiteral("nas"));
                QObject::connect(manager, &JobManager::jobsRead, [&] { listed = true; });
                manager->resize(1200, 520);
                manager->QWidget::show();
            }
            return listed;
        });
        std::printf("job manager with %d jobs (%s): listed %d rows in %.0f ms, longest stall %.1f ms "
                    "(goal <= %.0f ms) %s\n",
                    kJobs, label, manager->model()->rowCount(), total.nsecsElapsed() / 1e6, stall, kGoalMs,
                    stall <= kGoalMs ? "ok" : "MISSED");
        delete manager;
        return stall <= kGoalMs;
    };
    bool openOk = openStall("nearly idle");
    {
        const bench::BusyCores busy(kBusyCores);
        openOk = openStall("four other cores busy") && openOk;
    }

    // The history tab: once on a nearly idle machine, once with four other cores busy.
    DateRangeNotifier range;
    const auto historyStall = [&](const char* label, double goal) {
        QElapsedTimer clock;
        clock.start();
        JobHistoryTabContent* tab = nullptr;
        bool read = false;
        const double stall = bench::longestStallMs([&] {
            if (!tab) {
                tab = new JobHistoryTabContent({1, "Job 0", 7, "remote", "backup/0"}, &range,
                                               JobManager::storeHistorySource());
                QObject::connect(tab, &JobHistoryTabContent::rowsRead, [&] { read = true; });
                tab->resize(1100, 400);
                tab->show();
            }
            return read;
        });
        std::printf("history tab with %d runs (%s): filled %d rows in %.0f ms, longest stall %.1f ms "
                    "(goal <= %.0f ms) %s\n",
                    kRuns, label, tab->model()->rowCount(), clock.nsecsElapsed() / 1e6, stall, goal,
                    stall <= goal ? "ok" : "MISSED");
        delete tab;
        return stall <= goal;
    };
    bool historyOk = historyStall("nearly idle", kIdleHistoryGoalMs);
    {
        const bench::BusyCores busy(kBusyCores);
        historyOk = historyStall("four other cores busy", kGoalMs) && historyOk;
    }
    const bool ok = openOk && historyOk;
    std::printf("%s\n", ok ? "goal met" : "goal missed");
    DatabaseProvider::instance().useFolder(QString());
    return ok ? 0 : 1;
}
