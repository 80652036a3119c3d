/*
 * Exercises the job export and import as a round trip against a temporary database: jobs are
 * written to a JSON file, read back and compared with the rows the import stored. Helpers build
 * jobs, store a linked family and turn import failures into plain values, so that a test can check
 * either outcome. Each test creates its database before touching a job, since inserts and imports
 * both work on that store. The later tests feed in incomplete, malformed and oversized files and
 * check that a refused one leaves the row count as it was.
 */
#include "controller/jobs/job_import_export.h"

#include "model/job_config.h"
#include "support/async.h"
#include "support/filter_heavy_config.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The id stays unset, so callers either insert the job and keep the returned row id or set one
// themselves. The apostrophe in the connection name checks that quotes survive both the database
// and the JSON file.
Job makeJob(const QString& title, const QString& dstPath)
{
    JobConfig config;
    config.enableScheduling = true;
    config.minutes = QStringLiteral("0-59/15");
    Job job;
    job.title = title;
    job.type = qint64(Job::kOneWay);
    job.lastUpdated = QStringLiteral("2024-05-01 10:00:00");
    job.created = QStringLiteral("2024-05-01 10:00:00");
    job.srcRemote = QStringLiteral("work");
    job.srcPath = QStringLiteral("/docs");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = dstPath;
    job.configJson = QString::fromUtf8(config.toJson().toJson());
    job.isChildJob = QStringLiteral("false");
    job.connectionName = QStringLiteral("O'Brien NAS");
    return job;
}

// A job with the largest option record a user makes.
Job filterHeavyJob(int n)
{
    Job job = makeJob(QStringLiteral("Nightly backup %1").arg(n), QStringLiteral("/backup/%1").arg(n));
    // The id is set by hand and the job is never inserted, so an export of these jobs works from
    // the list alone and every row found after the import was made by the import.
    job.id = qint64(n);
    job.configJson = filterHeavyConfigJson(n);
    return job;
}

// A parent with two children, linked both ways, as the dialog stores them.
QList<Job> storeFamily()
{
    Job parent = makeJob("family", "/backup/1");
    parent.anotherAddTargetList = QStringLiteral("[]");
    // The parent goes in first because each child stores the parent's row id as text. The child
    // list can only be filled in afterwards, once the children have ids too, hence the "[]" until
    // then.
    parent.id = runTask(Job::insert(parent));
    QJsonArray ids;
    QList<Job> family{parent};
    for (const char* path : {"/backup/2", "/backup/3"}) {
        Job child = makeJob("family", path);
        child.isChildJob = QStringLiteral("true");
        child.parentId = QString::number(*parent.id.value);
        child.id = runTask(Job::insert(child));
        ids.append(*child.id.value);
        family << child;
    }
    // The list holds its own copy of the parent, so the child ids are set on that copy and it is
    // the one written back. Compact output has no spaces, for example "[3,4]", the same form the
    // round-trip test builds by joining ids with commas.
    family[0].anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    runTask(Job::update(family[0]));
    return family;
}

// The import's error text, or the imported records; no exception leaves the task.
struct Imported
{
    QList<Job> jobs;
    QString error;
    bool tooLarge = false;
};

Imported import(const QString& path)
{
    // The path is a by-value parameter of a lambda without captures, so it lives in the
    // coroutine's own frame and stays valid while the task is suspended.
    return runTask([](QString p) -> QCoro::Task<Imported> {
        try {
            // The third member is left out and keeps its default, so a successful import reads as
            // not too large with an empty error.
            co_return Imported{co_await importJobsFromFile(p), {}};
        } catch (const JobImportError& e) {
            co_return Imported{{}, e.message(), e.tooLarge()};
        }
    }(path));
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& content)
{
    // Every call reuses one file name, and opening with WriteOnly truncates, so a test can loop
    // over contents without the previous one showing through. The QFile is closed when the
    // function returns, so the bytes are flushed before the caller imports them.
    const QString path = dir.filePath(QStringLiteral("jobs.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

TEST(JobImportExport, ExportedJobsComeBackAsNewLinkedRows)
{
    TempDatabase db;
    QTemporaryDir folder;
    // An unrelated row that is not exported: it must still be there at the end and accounts for
    // the 1 in the final count.
    runTask(Job::insert(makeJob("already there", "/x")));
    const QList<Job> family = storeFamily();

    const QString path = runTask(exportJobsToTempFile(family, folder.path())).path;
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("rclone_jobs_"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // QJsonObject would sort its keys and put "anotherAddTargetList" before "id", so this start
    // pins the export's own field order as well as its lack of whitespace.
    EXPECT_TRUE(text.startsWith("[{\"id\":")) << text.left(40).constData();
    EXPECT_EQ(QJsonDocument::fromJson(text).array().size(), 3);

    QSignalSpy changed(&DatabaseProvider::instance(), &DatabaseProvider::jobsChanged);
    // The same file is imported twice: the second round must add three more rows rather than match
    // or overwrite those of the first.
    for (int round = 0; round < 2; ++round) {
        const Imported imported = import(path);
        ASSERT_TRUE(imported.error.isEmpty()) << imported.error.toStdString();
        ASSERT_EQ(imported.jobs.size(), 3);
        // The row is read again from the database, so the checks cover what was stored and not
        // just what the import returned.
        const Job parent = runTask(Job::get(*imported.jobs[0].id.value));
        QStringList childIds;
        // Index 0 is the parent, so the children start at 1. Comparing with family[i] also
        // requires the import to keep the file's order.
        for (int i = 1; i < 3; ++i) {
            const Job child = runTask(Job::get(*imported.jobs[i].id.value));
            EXPECT_NE(child.id.value, family[i].id.value);
            EXPECT_EQ(child.parentId.value, QString::number(*parent.id.value));
            EXPECT_EQ(child.isChildJob.value, QStringLiteral("true"));
            EXPECT_EQ(child.dstPath.value, family[i].dstPath.value);
            childIds << QString::number(*child.id.value);
        }
        // The child list must name the new row ids in file order; the ids written in the file
        // belong to the original family.
        EXPECT_EQ(parent.anotherAddTargetList.value, "[" + childIds.join(",") + "]");
        EXPECT_EQ(parent.configJson.value, family[0].configJson.value);
        EXPECT_EQ(parent.connectionName.value, QStringLiteral("O'Brien NAS"));
        EXPECT_EQ(parent.created.value, family[0].created.value);
    }
    // One unrelated row, three of the original family and two imports of three: 10 in all.
    EXPECT_EQ(runTask(Job::getAll()).size(), 1 + 3 + 6);
    EXPECT_EQ(changed.count(), 2); // each import reschedules once
}

TEST(JobImportExport, TenThousandFilterHeavyJobsExportedComeBackWhole)
{
    TempDatabase db;
    QTemporaryDir folder;
    QList<Job> jobs;
    for (int n = 1; n <= 10000; ++n)
        jobs << filterHeavyJob(n);
    const QString path = runTask(exportJobsToTempFile(jobs, folder.path())).path;
    ASSERT_FALSE(path.isEmpty());
    // 16 MiB is 16,777,216 bytes, so the 10,000 jobs must average more than about 1,677 bytes
    // each. This keeps the test at a realistic size if the option records ever shrink.
    EXPECT_GT(QFileInfo(path).size(), 16 * 1024 * 1024);

    const Imported imported = import(path);
    ASSERT_TRUE(imported.error.isEmpty()) << imported.error.toStdString();
    ASSERT_EQ(imported.jobs.size(), 10000);
    const QList<Job> stored = runTask(Job::getAll());
    ASSERT_EQ(stored.size(), 10000);
    // First, middle and last stand in for the whole list. Index i holds the job built with n = i +
    // 1, so index 4999 is "Nightly backup 5000".
    for (int i : {0, 4999, 9999}) {
        const Job job = runTask(Job::get(*imported.jobs[i].id.value));
        EXPECT_EQ(job.title.value, jobs[i].title.value);
        EXPECT_EQ(job.configJson.value, jobs[i].configJson.value);
    }
}

TEST(JobImportExport, MissingFieldsAndLinks)
{
    TempDatabase db;
    QTemporaryDir dir;
    const Imported imported = import(writeFile(dir, R"([
        {"title":"no id, no times","type":7,"isChildJob":"false","srcRemote":"a","dstRemote":"b","configJson":"{}"},
        {"id":5,"title":"lost children","type":8,"isChildJob":"false","anotherAddTargetList":"[90,91]",
         "srcRemote":"a","dstRemote":"b","configJson":"{}"},
        {"id":6,"title":"orphan","type":7,"isChildJob":"true","parentId":"77","srcRemote":"a","dstRemote":"b",
         "configJson":"{}"}])"));
    ASSERT_TRUE(imported.error.isEmpty()) << imported.error.toStdString();
    ASSERT_EQ(imported.jobs.size(), 3);
    const Job first = runTask(Job::get(*imported.jobs[0].id.value));
    // The file gave no times, so the import filled them in. The 'T' marks the ISO form, unlike the
    // space used in makeJob, while the last execution stays null because nothing has run.
    EXPECT_TRUE(first.created.value->contains('T'));
    EXPECT_TRUE(first.lastUpdated.value->contains('T'));
    EXPECT_TRUE(first.lastExecution.isNull());
    // A parent whose listed children are not in the file keeps an empty child list.
    EXPECT_EQ(runTask(Job::get(*imported.jobs[1].id.value)).anotherAddTargetList.value, "[]");
    const Job orphan = runTask(Job::get(*imported.jobs[2].id.value));
    // Parent 77 is not in the file, so the link is dropped rather than left pointing at whatever
    // row may have that id here. The job still counts as a child.
    EXPECT_TRUE(orphan.parentId.isNull());
    EXPECT_EQ(orphan.isChildJob.value, QStringLiteral("true"));
}

TEST(JobImportExport, AMalformedFileIsRefusedWithNothingChanged)
{
    TempDatabase db;
    QTemporaryDir dir;
    runTask(Job::insert(makeJob("kept", "/x")));
    // What every job of a file needs besides the field under test.
    const QByteArray needed = R"("srcRemote":"a","srcPath":"/in","dstRemote":"b","dstPath":"/out")";
    // Kept apart from the other required fields so that a case can leave the options out or put
    // its own configJson in their place.
    const QByteArray options = R"("configJson":"{}")";
    // Ends with its closing brace, which lets a case chop one character off and append a further
    // field.
    const QByteArray good =
        R"({"id":1,"title":"fine","type":7,"isChildJob":"false",)" + needed + "," + options + "}";
    const QByteArray longTitle = QByteArray(81, 'a');
    // Each content is a complete JSON array with one thing wrong in it; the loop below relies on
    // its first character being the opening bracket.
    const QList<std::pair<const char*, QByteArray>> files{
        {"an element that is not an object", "[" + good + ",3]"},
        {"type neither 7 nor 8", R"([{"title":"x","type":9,)" + needed + "," + options + "}]"},
        {"type as text", R"([{"title":"x","type":"7",)" + needed + "," + options + "}]"},
        {"title as a number", R"([{"title":5,"type":7,)" + needed + "," + options + "}]"},
        {"remote starting with -",
         R"([{"title":"x","type":7,"srcRemote":"--config=/tmp/evil","dstRemote":"b",)" + options + "}]"},
        {"minute out of range",
         R"([{"title":"x","type":7,)" + needed + R"(,"configJson":"{\"minutes\":\"61\"}"}])"},
        {"step of 0", R"([{"title":"x","type":7,)" + needed + R"(,"configJson":"{\"hours\":\"1-5/0\"}"}])"},
        {"schedule field of another type",
         R"([{"title":"x","type":7,)" + needed + R"(,"configJson":"{\"minutes\":5}"}])"},
        {"options not JSON", R"([{"title":"x","type":7,)" + needed + R"(,"configJson":"{"}])"},
        {"isChildJob neither",
         R"([{"title":"x","type":7,"isChildJob":"maybe",)" + needed + "," + options + "}]"},
        {"child id not whole", "[" + good.chopped(1) + R"(,"anotherAddTargetList":"[1.5]"}])"},
        // What the dialog could never have written, and what no run could start from.
        {"title of 81 characters",
         R"([{"title":")" + longTitle + R"(","type":7,)" + needed + "," + options + "}]"},
        {"NUL in the title", R"([{"title":"a\u0000b","type":7,)" + needed + "," + options + "}]"},
        {"line break in a remote",
         R"([{"title":"x","type":7,"srcRemote":"a\nb","dstRemote":"b",)" + options + "}]"},
        {"escape in a path",
         R"([{"title":"x","type":7,"srcRemote":"a","dstRemote":"b","dstPath":"/\u001b[2J",)" + options +
             "}]"},
        {"path of 4097 characters", R"([{"title":"x","type":7,"srcRemote":"a","dstRemote":"b","srcPath":")" +
                                        QByteArray(4097, 'p') + R"(",)" + options + "}]"},
        {"no source", R"([{"title":"x","type":7,"dstRemote":"b",)" + options + "}]"},
        {"no destination", R"([{"title":"x","type":7,"srcRemote":"a","dstRemote":"",)" + options + "}]"},
        {"no options", R"([{"title":"x","type":7,)" + needed + "}]"},
    };
    // Each bad element follows a good one: nothing of the file may be stored.
    for (const auto& [what, content] : files) {
        SCOPED_TRACE(what);
        // Dropping the content's own bracket splices the good job in front:
        // [{"title":"x","type":9,...}] becomes [good,{"title":"x","type":9,...}]. An import that
        // stored jobs as it went would leave the good one behind.
        const Imported imported = import(writeFile(dir, "[" + good + "," + content.mid(1)));
        EXPECT_FALSE(imported.error.isEmpty());
        EXPECT_TRUE(imported.jobs.isEmpty());
        // The one row is "kept", inserted before the loop, and it must be the only one after every
        // refusal.
        EXPECT_EQ(runTask(Job::getAll()).size(), 1);
    }
    // Failures of the whole file rather than of an element: cut off JSON, an object where a list
    // is expected, and no content at all.
    for (const QByteArray& whole : {QByteArray("[{"), QByteArray(R"({"id":1})"), QByteArray()})
        EXPECT_FALSE(import(writeFile(dir, whole)).error.isEmpty()) << whole.constData();
    // A file far beyond any job list is refused before it is read.
    {
        // The inner block closes the file before the import opens it. It begins like a valid list
        // and is one byte over the limit, so the size alone must decide.
        QFile huge(dir.filePath(QStringLiteral("huge.json")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.write("[" + good + ",") > 0);
        ASSERT_TRUE(huge.resize(kMaxImportFileBytes + 1)); // sparse: nothing of it written
    }
    const Imported huge = import(dir.filePath(QStringLiteral("huge.json")));
    EXPECT_TRUE(huge.tooLarge);
    EXPECT_EQ(huge.error, QStringLiteral("the file is larger than %1 MB, the most an import reads")
                              .arg(kMaxImportFileBytes / (1024 * 1024)));
    EXPECT_FALSE(import(dir.filePath("missing.json")).error.isEmpty());
    EXPECT_EQ(runTask(Job::getAll()).size(), 1);
}

TEST(JobImportExport, FileNameAndFailedExport)
{
    EXPECT_EQ(exportFileName(QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789))),
              QStringLiteral("rclone_jobs_2024-05-01_12-34-56-789.json"));
    // The list is empty, so the folder is the only thing that can make this export fail.
    const JobExport unwritable = runTask(exportJobsToTempFile({}, QStringLiteral("/nonexistent/folder")));
    EXPECT_TRUE(unwritable.path.isEmpty());
    // Why, with the path the file system refused.
    EXPECT_TRUE(unwritable.error.startsWith("cannot write /nonexistent/folder/rclone_jobs_"))
        << unwritable.error.toStdString();

    // Jobs beyond what an import reads are not written: the export never makes a file that
    // cannot come back.
    QTemporaryDir folder;
    Job large = makeJob("large", "/x");
    large.configJson = QString(8 * 1024 * 1024, QLatin1Char('x'));
    // Dividing by 8 MiB and adding one makes the option texts alone exceed the limit, whatever its
    // value: a limit of 64 MiB would give 9 jobs and 72 MiB. The copies share one string through
    // Qt's implicit sharing, so the list itself stays cheap in memory.
    const QList<Job> tooMany(kMaxImportFileBytes / (8 * 1024 * 1024) + 1, large);
    const JobExport refused = runTask(exportJobsToTempFile(tooMany, folder.path()));
    EXPECT_TRUE(refused.path.isEmpty());
    EXPECT_TRUE(refused.error.endsWith("MB an import reads")) << refused.error.toStdString();
    // A refused export must leave nothing behind, not even a partly written file.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}
