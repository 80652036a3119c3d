// The program over a large job store, in front of a real engine, each job with the largest
// option record a user makes (every built-in filter ticked and eight long patterns of its own).
// Measured, as the longest event-loop stall while the job manager's list is scrolled a row at
// every tick:
// - the start-up with 30,000 stored jobs, from the window on screen until its scheduler has
//   read, logged and registered every job;
// - the job manager's Export of those 30,000, until the file is in the chosen folder;
// - its Import of 10,000 more into the 30,000, until the list shows them and the scheduler has
//   registered them;
// - with the store back at 10,000, an Import of 20,000;
// - with the store emptied, the Import of the 30,000 exported before, which all come back.
// Goal: no stall above 100 ms in any of them, also when all of it is done once more with four
// other cores kept busy by the benchmark itself (from the scheduler's start with the 30,000).
#include "bench_util.h"
#include "controller/connection_controller.h"
#include "controller/jobs/job_import_export.h"
#include "controller/provider/job_status_provider.h"
#include "controller/services.h"
#include "controller/task_scheduler.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "support/engine_session.h"
#include "support/filter_heavy_config.h"
#include "util/preferences.h"
#include "util/service_slot.h"
#include "view/jobs/job_manager/job_manager.h"
#include "view/root_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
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
constexpr int kSmallStore = 10000;
constexpr int kImportedIntoSmall = 20000;
constexpr double kGoalMs = 100;
constexpr int kBusyCores = 4;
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

// Jobs 1 to `count`, stored straight into the database.
QCoro::Task<void> fill(QString connection, int count)
{
    Database* db = co_await database();
    co_await db->run<int>([connection, count](SqlConnection& sql) {
        sql.transaction([&] {
            for (int n = 1; n <= count; ++n)
                sql.insert(QStringLiteral("job"), filterHeavyJob(n, connection).toRow());
        });
        return 0;
    });
}

FileItemPtr localItem(const QString& path, bool isDir)
{
    auto item = std::make_shared<FileItem>();
    item->Remote = QStringLiteral("/");
    item->Path = path.mid(1);
    item->Name = QFileInfo(path).fileName();
    item->IsDir = isDir;
    item->Size = isDir ? 0 : QFileInfo(path).size();
    return item;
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
        QCoro::waitFor(fill(connection, kStoredJobs));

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
        bool registered = false;
        QObject::connect(scheduler.get(), &TaskScheduler::tasksRegistered, [&] { registered = true; });
        // The scheduler's start over the 30,000 stored jobs.
        const auto start = [&](const char* what) {
            registered = false;
            total.restart();
            scheduler->startScheduler();
            const double stall = bench::longestStallMs([&] { return registered; }, {}, kSettleMs);
            const double ms = total.nsecsElapsed() / 1e6 - kSettleMs;
            const bool ok = stall <= kGoalMs && scheduler->cronRunner().taskCount() == kStoredJobs;
            std::printf("start-up with %d filter-heavy jobs%s: %d tasks registered in %.0f ms, longest stall "
                        "%.1f ms (goal <= %.0f ms) %s\n",
                        kStoredJobs, what, scheduler->cronRunner().taskCount(), ms, stall, kGoalMs,
                        ok ? "ok" : "MISSED");
            return ok;
        };
        std::printf("start-up with %d filter-heavy jobs: window built and shown in %.0f ms\n", kStoredJobs,
                    buildMs);
        const bool startOk = start("");

        // The job manager, whose browse dialog answers with what the benchmark puts next.
        FileItemPtr browsed;
        JobManager::Collaborators collaborators;
        collaborators.browse = [&browsed](QWidget*,
                                          BrowseRemoteFolderDialog::Config) -> QCoro::Task<FileItemPtr> {
            co_return browsed;
        };
        auto* manager = new JobManager(connection, window, collaborators);
        manager->setWindowFlag(Qt::Window);
        manager->resize(1200, 520);
        manager->QWidget::show();
        while (manager->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QScrollBar* scroll = manager->table()->verticalScrollBar();
        int direction = 1;
        const auto scrollARow = [&] {
            if (scroll->value() >= scroll->maximum() || scroll->value() <= scroll->minimum())
                direction = scroll->value() <= scroll->minimum() ? 1 : -1;
            scroll->setValue(scroll->value() + direction);
        };
        const auto action = [&](const char* name) {
            return manager->settingsButton()->menu()->findChild<QAction*>(QString::fromLatin1(name));
        };

        // Export of the whole store into a new folder `name` on the engine's side; the file
        // written (empty when none was) and whether the goal was met.
        const auto tempCopies = [&] {
            return QDir(folder.path()).entryList({QStringLiteral("rclone_jobs_*.json")}, QDir::Files);
        };
        const auto exportAll = [&](const QString& name, const char* what) {
            const QString out = session.path(name);
            QDir().mkpath(out);
            browsed = localItem(out, true);
            const auto exported = [&] {
                const QFileInfoList files =
                    QDir(out).entryInfoList({QStringLiteral("rclone_jobs_*.json")}, QDir::Files);
                return files.isEmpty() ? QString() : files.first().filePath();
            };
            total.restart();
            action("exportJobsAction")->trigger();
            const double stall = bench::longestStallMs(
                [&] { return !exported().isEmpty() && tempCopies().isEmpty() && jobStatusProvider().idle(); },
                scrollARow, kSettleMs);
            const double ms = total.nsecsElapsed() / 1e6 - kSettleMs;
            const QString file = exported();
            const qint64 bytes = file.isEmpty() ? 0 : QFileInfo(file).size();
            const bool ok = stall <= kGoalMs && bytes > 0;
            std::printf(
                "export of %d filter-heavy jobs while the list scrolls%s: %lld MB written and copied in "
                "%.0f ms, longest stall %.1f ms (goal <= %.0f ms) %s\n",
                kStoredJobs, what, static_cast<long long>(bytes / (1024 * 1024)), ms, stall, kGoalMs,
                ok ? "ok" : "MISSED");
            return std::pair{file, ok};
        };
        const auto [exportFile, exportOk] = exportAll(QStringLiteral("out"), "");

        // An import through Import while the list is scrolled up and down; whether every job
        // came, was listed and registered.
        const auto import = [&](const QString& file, int before, int count, const QByteArray& what) {
            browsed = localItem(file, false);
            int imported = -1;
            bool listed = false;
            registered = false;
            const QMetaObject::Connection finished =
                QObject::connect(manager, &JobManager::importFinished, [&](int n) { imported = n; });
            const QMetaObject::Connection read =
                QObject::connect(manager, &JobManager::jobsRead, [&] { listed = imported >= 0; });
            total.restart();
            action("importJobsAction")->trigger();
            const double stall = bench::longestStallMs([&] { return imported >= 0 && listed && registered; },
                                                       scrollARow, kSettleMs);
            const double ms = total.nsecsElapsed() / 1e6 - kSettleMs;
            QObject::disconnect(finished);
            QObject::disconnect(read);
            const int rows = manager->model()->rowCount();
            const bool ok = stall <= kGoalMs && imported == count && rows == before + count &&
                            scheduler->cronRunner().taskCount() == before + count;
            std::printf("import of %d filter-heavy jobs into %d%s: %d stored, %d rows listed and %d tasks "
                        "registered in %.0f ms, longest stall %.1f ms (goal <= %.0f ms) %s\n",
                        count, before, what.constData(), imported, rows, scheduler->cronRunner().taskCount(),
                        ms, stall, kGoalMs, ok ? "ok" : "MISSED");
            return ok;
        };
        // A store of `count` jobs in place of what is there, read by the list and the scheduler.
        const auto replaceStore = [&](int count) {
            registered = false;
            bool read = false;
            const QMetaObject::Connection listedAgain =
                QObject::connect(manager, &JobManager::jobsRead, [&] { read = true; });
            QCoro::waitFor(Job::deleteJobByConnectionName(connection));
            QCoro::waitFor(fill(connection, count));
            emit DatabaseProvider::instance().jobsChanged();
            manager->refreshJobs();
            while (!(read && registered && manager->model()->rowCount() == count &&
                     scheduler->cronRunner().taskCount() == count))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QObject::disconnect(listedAgain);
        };
        const auto exportOf = [&](int first, int count) {
            QList<Job> jobs;
            for (int n = first; n < first + count; ++n)
                jobs << filterHeavyJob(n, connection);
            return QCoro::waitFor(exportJobsToTempFile(jobs, session.path())).path;
        };

        // The three imports, from the 30,000 stored; the store holds the 30,000 of `exported` after.
        const auto imports = [&](const QString& exported, const char* what) {
            const QByteArray scrolls = QByteArray(" while the list scrolls") + what;
            const bool intoLarge =
                import(exportOf(kStoredJobs + 1, kImportedJobs), kStoredJobs, kImportedJobs, scrolls);
            replaceStore(kSmallStore);
            const bool intoSmall = import(exportOf(kSmallStore + 1, kImportedIntoSmall), kSmallStore,
                                          kImportedIntoSmall, scrolls);
            replaceStore(0);
            const bool back = import(exported, 0, kStoredJobs, QByteArray(", the export above") + what);
            return intoLarge && intoSmall && back;
        };
        const bool importsOk = !exportFile.isEmpty() && imports(exportFile, "");
        // All of it once more while other work takes four cores.
        bool busyOk = false;
        {
            const bench::BusyCores busy(kBusyCores);
            const char* busyText = ", four other cores busy";
            busyOk = start(busyText);
            const auto [busyExport, busyExportOk] = exportAll(QStringLiteral("out-busy"), busyText);
            busyOk = !busyExport.isEmpty() && imports(busyExport, busyText) && busyExportOk && busyOk;
        }
        code = startOk && exportOk && importsOk && busyOk ? 0 : 1;
        std::printf("large job store: %s\n", code == 0 ? "goal met" : "goal missed");
        delete window;
    }
    ServiceSlot<TaskScheduler>::set(programScheduler);
    scheduler.reset();
    services.reset();
    DatabaseProvider::instance().useFolder(QString());
    return code;
}
