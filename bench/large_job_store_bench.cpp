// The program over a large job store: 30,000 stored jobs, each with the largest option record
// a user makes (every built-in filter ticked and eight long patterns of its own), in front of a
// real engine. Measured, as the longest event-loop stall: the start-up from the window on
// screen until its scheduler has read, logged and registered every job; then an import of
// 10,000 more such jobs through the job manager's Import while its list is being scrolled,
// until the list shows them and the scheduler has registered them. Goal: no stall above 100 ms
// in either.
#include "bench_util.h"
#include "controller/connection_controller.h"
#include "controller/services.h"
#include "controller/task_scheduler.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "support/engine_session.h"
#include "support/filter_heavy_config.h"
#include "util/job_util.h"
#include "util/preferences.h"
#include "util/service_slot.h"
#include "view/jobs/job_manager/job_manager.h"
#include "view/root_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

constexpr int kStoredJobs = 30000;
constexpr int kImportedJobs = 10000;
constexpr double kGoalMs = 100;
// After the last awaited step: anything the program does a moment later is measured too.
constexpr int kSettleMs = 500;

// A weekday noon that never ends: no scheduled minute comes while the benchmark runs (the
// records run every quarter hour, and 40,000 runs at once are not what is measured here).
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(12, 7, 30)); }
};

Job filterHeavyJob(int n, const QString& connection)
{
    Job job;
    job.title = QStringLiteral("Nightly %1").arg(n);
    job.type = qint64(n % 2 ? Job::kTwoWay : Job::kOneWay);
    job.srcRemote = QStringLiteral("local");
    job.srcPath = QStringLiteral("/data/%1").arg(n);
    job.dstRemote = QStringLiteral("remote");
    job.dstPath = QStringLiteral("backup/%1").arg(n);
    job.configJson = filterHeavyConfigJson(n);
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = connection;
    job.created = QStringLiteral("2026-01-01 00:00:00");
    job.lastExecution = QStringLiteral("2026-01-02 00:00:00");
    return job;
}

QCoro::Task<void> fill(QString connection)
{
    Database* db = co_await database();
    co_await db->run<int>([connection](SqlConnection& sql) {
        sql.transaction([&] {
            for (int n = 1; n <= kStoredJobs; ++n)
                sql.insert(QStringLiteral("job"), filterHeavyJob(n, connection).toRow());
        });
        return 0;
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("TMPDIR", folder.path().toUtf8()); // the import's copy of its file goes there
    Preferences::setStore(
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    auto services = std::make_unique<Services>(ServiceSeams{.preferences = &Preferences::store()});
    DatabaseProvider::instance().useFolder(folder.path());
    FixedClock clock;
    TaskScheduler* programScheduler = ServiceSlot<TaskScheduler>::current();
    auto scheduler = std::make_unique<TaskScheduler>(&clock);
    ServiceSlot<TaskScheduler>::set(scheduler.get());
    int code = 1;
    {
        EngineSession session;
        if (!session.ok()) {
            std::printf("large job store: no engine could be started\n");
            return 1;
        }
        const QString connection = connectionControllerProvider().selectedConnection()->displayName;
        QCoro::waitFor(fill(connection));

        // Start-up: the window first, as the program builds it, then the scheduler's start.
        QElapsedTimer built;
        built.start();
        auto* window = new Velloram;
        window->resize(1280, 800);
        window->show();
        // Its first frame, which does not depend on the store.
        if (!QTest::qWaitForWindowExposed(window))
            std::printf("large job store: the window was not shown\n");
        QCoreApplication::processEvents();
        const double buildMs = built.nsecsElapsed() / 1e6;
        QElapsedTimer total;
        total.start();
        bool registered = false;
        QObject::connect(scheduler.get(), &TaskScheduler::tasksRegistered, [&] { registered = true; });
        scheduler->startScheduler();
        const double startStall = bench::longestStallMs([&] { return registered; }, {}, kSettleMs);
        const double startMs = total.nsecsElapsed() / 1e6 - kSettleMs;
        const bool startOk = startStall <= kGoalMs && scheduler->cronRunner().taskCount() == kStoredJobs;
        std::printf("start-up with %d filter-heavy jobs: window built and shown in %.0f ms, then %d tasks "
                    "registered in "
                    "%.0f ms, longest stall %.1f ms (goal <= %.0f ms) %s\n",
                    kStoredJobs, buildMs, scheduler->cronRunner().taskCount(), startMs, startStall, kGoalMs,
                    startOk ? "ok" : "MISSED");

        // The export file of the jobs to import, on the engine's side.
        QList<Job> more;
        for (int n = kStoredJobs + 1; n <= kStoredJobs + kImportedJobs; ++n)
            more << filterHeavyJob(n, connection);
        const QString file = QCoro::waitFor(exportJobsToTempFile(more, session.path()));
        auto item = std::make_shared<FileItem>();
        item->Remote = QStringLiteral("/");
        item->Path = file.mid(1);
        item->Name = QFileInfo(file).fileName();
        item->Size = QFileInfo(file).size();
        JobManager::Collaborators collaborators;
        collaborators.browse = [item](QWidget*,
                                      BrowseRemoteFolderDialog::Config) -> QCoro::Task<FileItemPtr> {
            co_return item;
        };
        auto* manager = new JobManager(connection, window, collaborators);
        manager->setWindowFlag(Qt::Window);
        manager->resize(1200, 520);
        manager->QWidget::show();
        while (manager->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        // Import while the list is scrolled up and down, a row at every tick.
        int imported = -1;
        bool listed = false;
        registered = false;
        QObject::connect(manager, &JobManager::importFinished, [&](int count) { imported = count; });
        QObject::connect(manager, &JobManager::jobsRead, [&] { listed = imported >= 0; });
        QScrollBar* scroll = manager->table()->verticalScrollBar();
        int direction = 1;
        total.restart();
        manager->settingsButton()->menu()->findChild<QAction*>(QStringLiteral("importJobsAction"))->trigger();
        const double importStall = bench::longestStallMs(
            [&] { return imported >= 0 && listed && registered; },
            [&] {
                if (scroll->value() >= scroll->maximum() || scroll->value() <= scroll->minimum())
                    direction = scroll->value() <= scroll->minimum() ? 1 : -1;
                scroll->setValue(scroll->value() + direction);
            },
            kSettleMs);
        const double importMs = total.nsecsElapsed() / 1e6 - kSettleMs;
        const int rows = manager->model()->rowCount();
        const bool importOk = importStall <= kGoalMs && imported == kImportedJobs &&
                              rows == kStoredJobs + kImportedJobs &&
                              scheduler->cronRunner().taskCount() == kStoredJobs + kImportedJobs;
        std::printf(
            "import of %d filter-heavy jobs into %d while the list scrolls: %d stored, %d rows listed and "
            "%d tasks registered in %.0f ms, longest stall %.1f ms (goal <= %.0f ms) %s\n",
            kImportedJobs, kStoredJobs, imported, rows, scheduler->cronRunner().taskCount(), importMs,
            importStall, kGoalMs, importOk ? "ok" : "MISSED");
        code = startOk && importOk ? 0 : 1;
        std::printf("large job store: %s\n", code == 0 ? "goal met" : "goal missed");
        delete window;
    }
    ServiceSlot<TaskScheduler>::set(programScheduler);
    scheduler.reset();
    services.reset();
    DatabaseProvider::instance().useFolder(QString());
    return code;
}
