// The job store survives its process being killed at any moment.
#include "db/history.h"
#include "db/job.h"
#include "db/sqlite_fixture.h"
#include "support/async.h"
#include "support/temp_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const char* const kFolderVariable = "VELLORAM_CRASH_TEST_FOLDER";

Job childJob(int n)
{
    Job job;
    job.title = QStringLiteral("job %1").arg(n);
    job.type = qint64(Job::kOneWay);
    job.srcRemote = QStringLiteral("/");
    job.srcPath = QStringLiteral("/data/%1").arg(n);
    job.dstRemote = QStringLiteral("work");
    job.dstPath = QStringLiteral("/backup");
    job.configJson = QStringLiteral("{}");
    job.isChildJob = QStringLiteral("false");
    job.connectionName = QStringLiteral("crash");
    return job;
}

void report(const char* kind, qint64 id)
{
    std::printf("%s %lld\n", kind, static_cast<long long>(id));
    std::fflush(stdout);
}

} // namespace

// Run by the test below as a child process: writes until it is killed, and reports every
// write once it has returned.
TEST(JobStoreCrashChild, DISABLED_WritesUntilKilled)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    DatabaseProvider::instance().useFolder(folder);
    for (int n = 0;; ++n) {
        report("job", runTask(Job::insert(childJob(n))));
        History run;
        run.jobId = qint64(n);
        run.startTime = History::isoText(QDateTime::currentDateTime());
        run.status = QStringLiteral("running");
        report("history", runTask(History::insert(run)));
        if (n % 4 == 0) {
            Job child = childJob(n);
            child.isChildJob = QStringLiteral("true");
            const QList<Job> linked = runTask(Job::insertLinked({childJob(n)}, {child}, {0}, {{0}}));
            report("job", *linked[0].id.value);
            report("job", *linked[1].id.value);
        }
    }
}

TEST(JobStoreCrash, KilledTwentyTimesTheDatabaseOpensWholeWithEveryReturnedWrite)
{
    TempDatabase db;
    QSet<qint64> jobs;
    QSet<qint64> runs;
    // A killed child cannot remove its own scratch folders: they are made in one of this test's.
    QTemporaryDir childTemp;
    ASSERT_TRUE(childTemp.isValid());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        db.reopen(); // this process lets go of the file while the child writes
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kFolderVariable), db.folder());
        env.insert(QStringLiteral("TMPDIR"), childTemp.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=JobStoreCrashChild.DISABLED_WritesUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        // Kill it at a random moment once it writes: once it reports its first write, not at the
        // test framework's own first lines, which come before the child has even opened the file.
        QByteArray output;
        ASSERT_TRUE(waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.startsWith("job ") || output.contains("\njob ") ||
                       child.state() != QProcess::Running;
            },
            10000));
        QElapsedTimer writing;
        writing.start();
        const int killAfterMs = QRandomGenerator::global()->bounded(1, 60);
        while (writing.elapsed() < killAfterMs)
            child.waitForReadyRead(5);
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(5000));
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() != 2)
                continue;
            if (parts[0] == "job")
                jobs.insert(parts[1].toLongLong());
            else if (parts[0] == "history")
                runs.insert(parts[1].toLongLong());
        }

        {
            SqliteFile file(db.file());
            EXPECT_EQ(file.value("PRAGMA integrity_check"), QStringLiteral("ok"));
        }
        QSet<qint64> storedJobs;
        for (const Job& job : runTask(Job::getAll()))
            storedJobs.insert(*job.id.value);
        EXPECT_TRUE(storedJobs.contains(jobs)) << "job rows lost";
        QSet<qint64> storedRuns;
        SqliteFile file(db.file());
        for (const QString& id : file.column("SELECT id FROM history"))
            storedRuns.insert(id.toLongLong());
        EXPECT_TRUE(storedRuns.contains(runs)) << "history rows lost";
        // A linked pair is stored whole or not at all.
        EXPECT_EQ(file.value("SELECT COUNT(*) FROM job WHERE isChildJob = 'true' AND parentId IS NULL"), "0");
    }
    EXPECT_GT(jobs.size(), 20);
}
