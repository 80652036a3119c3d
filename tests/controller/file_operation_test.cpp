#include "controller/file_operation.h"

#include "controller/core_stat_job_manager.h"
#include "controller/fetchremotelist.h"
#include "controller/provider/core_transferred_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/provider/job_stats_provider.h"
#include "controller/provider/job_status_provider.h"
#include "controller/settings_controller.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/qt_printers.h"
#include "support/temp_preferences.h"
#include "util/alert_provider.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/talker.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Counts the job status entries for one folder, keyed "remote:path" ("/:path" for the local disk).
// Entries stay in the list after their jobs have ended, so checks tell commands apart by folder,
// or empty the list first with setState({}). The comparison adds 1 for a match and 0 otherwise.
int publications(const QString& path)
{
    int count = 0;
    for (const JobStatusItem& item : jobStatusProvider().state())
        count += item.path == path;
    return count;
}

// Gives the matching messages in the order they were logged. It reads the whole history since the
// last clear(), so a count taken late in a test includes the lines of the commands before it.
QStringList logLines(const QString& prefix)
{
    QStringList lines;
    for (const LogEntry& entry : Global::talker().history())
        if (entry.message.startsWith(prefix))
            lines << entry.message;
    return lines;
}

// Builds the row a file list would hold. The name is the last part of the path: "src/a.txt" gives
// "a.txt", while the empty path of a root gives an empty name. Tests for the "." and ".." rows
// overwrite Name afterwards.
FileItemPtr makeItem(const QString& remote, const QString& path, bool isDir, FileItemPtr parent = nullptr)
{
    auto item = std::make_shared<FileItem>();
    item->Remote = remote;
    item->Path = path;
    item->Name = path.section('/', -1);
    item->IsDir = isDir;
    item->Parent = std::move(parent);
    return item;
}

// Stands in for the platform's dialogs: answers what the test set and notes what it was asked.
class ScriptedPickDialogs : public FilePickDialogs
{
public:
    QCoro::Task<QStringList> pickFiles(QString title, QString startFolder) override
    {
        // The start folder is the last part, so an entry ending in ":" means that the dialog was
        // opened without one.
        asked << "files:" + title + ":" + startFolder;
        co_return files;
    }
    QCoro::Task<QString> pickFolder(QString startFolder) override
    {
        asked << "folder:" + startFolder;
        co_return folder;
    }
    // An empty list or an empty folder is the answer of a cancelled dialog.
    QStringList files;
    QString folder;
    QStringList asked;
};

// Lets every item through, noting where each went.
class PassingWriteQuestion : public WriteQuestion
{
public:
    QCoro::Task<QList<FileItemPtr>> itemsToWrite(QList<FileItemPtr> items, FileItemPtr targetFolder) override
    {
        // Noted as "remote|folder|name", which shows the target in the form the command passed it.
        // A target without a remote gives an empty first part.
        for (const FileItemPtr& item : items)
            asked << targetFolder->Remote.value_or(QString()) + "|" + targetFolder->Path + "|" + item->Name;
        co_return items;
    }
    QStringList asked;
};

// Shared setting of the tests: an engine with an alias remote "box" and a memory remote "mem",
// plus scripted dialogs and a scripted write question. Commands reach these two through static
// setters, so they are installed before a test and taken out after it.
class FileOps : public ::testing::Test
{
protected:
    // The configuration text uses remoteDir.path(), so remoteDir has to be declared before
    // session: members are built in the order of their declaration, not in that of the initialiser
    // list.
    FileOps() : session("[box]\ntype = alias\nremote = " + remoteDir.path() + "\n\n[mem]\ntype = memory\n") {}

    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(fetchRemoteListProvider().getRemoteItem("box"));
        // Drops what starting the session logged, so that checks such as "no API line at all"
        // speak of the test's own commands.
        Global::talker().clear();
        FileOperation::setPickDialogs(dialogs);
        FileOperation::setWriteQuestion(question);
    }
    void TearDown() override
    {
        // Lets running jobs end while the session and the temporary folders still exist; they are
        // destroyed after TearDown. The result is ignored, so a timeout here does not fail the
        // test.
        idle();
        FileOperation::setPickDialogs(nullptr);
        FileOperation::setWriteQuestion(nullptr);
    }

    // Polls for up to 15 seconds and gives false when jobs are still followed by then. Tests
    // assert it before they look at files, because commands return once their jobs are started,
    // not once they are done.
    static bool idle()
    {
        return waitUntil([] { return jobStatusProvider().idle(); }, 15000);
    }
    // A row of the local disk has the remote "/" and a path in the session's item form, which
    // differs from the file system path that session.path() gives.
    FileItemPtr local(const QString& relative, bool isDir, FileItemPtr parent = nullptr)
    {
        return makeItem("/", session.itemPath(relative), isDir, std::move(parent));
    }
    FileItemPtr box(const QString& path, bool isDir, FileItemPtr parent = nullptr)
    {
        return makeItem("box", path, isDir, std::move(parent));
    }
    QString inBox(const QString& relative) const { return remoteDir.filePath(relative); }
    // Writes to the folder behind the alias without going through the engine, so it leaves no job
    // and no log line. The parent folders are made first because QFile does not create them. A
    // failed ASSERT leaves just this helper, not the calling test.
    void writeBox(const QString& relative, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(inBox(relative)).path());
        QFile file(inBox(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The key under which a job reloads a local folder, for use with publications().
    QString refreshLocal(const QString& relative) const { return "/:" + session.itemPath(relative); }

    TempPreferences prefs;
    QTemporaryDir remoteDir;
    EngineSession session;
    std::shared_ptr<ScriptedPickDialogs> dialogs = std::make_shared<ScriptedPickDialogs>();
    std::shared_ptr<PassingWriteQuestion> question = std::make_shared<PassingWriteQuestion>();
};

} // namespace

// The same two items, one folder and one file, go to two kinds of target. A folder is sent with
// sync/copy, which copies the content of its source, so the target path must carry the folder's
// own name; a file is sent with operations/copyfile.
TEST_F(FileOps, CopiesFoldersAndFilesIntoALocalFolderAndTheRootOfARemote)
{
    session.writeFile("src/Photos/p.jpg", "jpeg");
    session.writeFile("src/a.txt", "text");
    QDir().mkpath(session.path("dst"));
    const FileItemPtr src = local("src", true);
    const QList<FileItemPtr> items{local("src/Photos", true, src), local("src/a.txt", false, src)};

    // The result is the id of the last job started, here the one for a.txt, as the items are sent
    // in list order. The group information read below therefore describes the file's job.
    const int last = runTask(FileOperation::copyFileItems(ViewRef::global(), items, local("dst", true)));
    ASSERT_GT(last, 0);
    EXPECT_TRUE(logLines(">>> API: sync/copy: ")
                    .contains(">>> API: sync/copy: src=" + session.path("src/Photos") +
                              ", dst=" + session.path("dst/Photos")));
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(last))->srcPath,
              session.itemPath("src")); // a file: its parent's path
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(last))->dstPath, session.itemPath("dst"));
    // From here on the files must be there; before it the jobs may still be running.
    ASSERT_TRUE(idle());
    EXPECT_EQ(session.readFile("dst/Photos/p.jpg"), "jpeg");
    EXPECT_EQ(session.readFile("dst/a.txt"), "text");
    EXPECT_EQ(publications(refreshLocal("dst")), 2); // each job, as it ends

    // Into the root of a remote: the folder as box:Photos, the file under its bare name.
    Global::talker().clear();
    // At a root there is no folder path to put in front, so the targets are "box:Photos" and
    // "a.txt" without a leading slash. The reloads are counted under "box:", a different key from
    // the local folder's, so the two earlier entries do not disturb the count.
    ASSERT_GT(runTask(FileOperation::copyFileItems(nullptr, items, box("", true))), 0);
    EXPECT_FALSE(
        logLines(">>> API: sync/copy: src=" + session.path("src/Photos") + ", dst=box:Photos").isEmpty());
    EXPECT_FALSE(logLines(">>> API: operations/copyfile: srcRemote=/, srcPath=" +
                          session.itemPath("src/a.txt") + ", dstRemote=box, dstPath=a.txt")
                     .isEmpty());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo::exists(inBox("Photos/p.jpg")));
    EXPECT_TRUE(QFileInfo::exists(inBox("a.txt")));
    EXPECT_EQ(publications("box:"), 2);
}

// Three files from one folder start three jobs. The target shows a new file after each of them and
// is reloaded three times, while the source folder is reloaded once for the whole command.
TEST_F(FileOps, MoveReloadsTheTargetAndOnceTheSourceFolder)
{
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"})
        session.writeFile(QString("from/") + name, name);
    session.writeFile("from/folder/x.txt", "x");
    QDir().mkpath(session.path("to"));
    const FileItemPtr from = local("from", true);
    runTask(
        FileOperation::moveFileItems(ViewRef::global(),
                                     {local("from/m1.txt", false, from), local("from/m2.txt", false, from),
                                      local("from/m3.txt", false, from)},
                                     local("to", true)));
    // One line per started job. The log is not cleared between the two moves in this test, so this
    // count has to be taken before the folder is moved.
    EXPECT_EQ(logLines("moveFileItem: jobId: ").size(), 3);
    ASSERT_TRUE(idle());
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"}) {
        EXPECT_TRUE(session.exists(QString("to/") + name)) << name;
        EXPECT_FALSE(session.exists(QString("from/") + name)) << name;
    }
    EXPECT_EQ(publications(refreshLocal("to")), 3);
    EXPECT_EQ(publications(refreshLocal("from")), 1);

    // A folder: moved, then its source folder is removed when the job has finished.
    runTask(FileOperation::moveFileItems(nullptr, {local("from/folder", true, from)}, local("to", true)));
    ASSERT_TRUE(idle());
    EXPECT_EQ(session.readFile("to/folder/x.txt"), "x");
    EXPECT_FALSE(session.exists("from/folder"));
    // The log still holds the file moves, so a count of 1 also shows that the three files logged
    // no such line: the step after the job belongs to the folder.
    EXPECT_EQ(logLines("moveFileItem: onJobFinished: ").size(), 1);
}

// Covers an empty list, which gives -1 and sends nothing, and a mixed one, where the file and the
// folder go through different jobs.
TEST_F(FileOps, DeleteTracksEveryJob)
{
    session.writeFile("del/a.txt", "a");
    session.writeFile("del2/sub/b.txt", "b");
    EXPECT_EQ(runTask(FileOperation::deleteFileItems(ViewRef::global(), {})), -1);
    EXPECT_TRUE(logLines(">>> API: delete").isEmpty());

    // The two items have different parents on purpose: the folder to reload comes from the item,
    // so one shared folder for the whole command would show up below.
    const FileItemPtr first = local("del", true);
    const FileItemPtr second = local("del2", true);
    const int last = runTask(FileOperation::deleteFileItems(
        ViewRef::global(), {local("del/a.txt", false, first), local("del2/sub", true, second)}));
    ASSERT_GT(last, 0);
    EXPECT_EQ(logLines(">>> API: deleteFileJob: ").size(), 1);
    EXPECT_EQ(logLines(">>> API: deleteDirectoryJob: ").size(), 1);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(session.exists("del/a.txt"));
    EXPECT_FALSE(session.exists("del2/sub"));
    // Each item's job is followed to its end and reloads its own folder.
    QStringList published;
    for (const JobStatusItem& item : jobStatusProvider().state()) {
        published << item.path;
        EXPECT_EQ(getJobGroupTypeName(jobGroupKey(item.jobId)), "Delete");
    }
    // The jobs may end in either order, so the paths are sorted before they are compared.
    published.sort();
    EXPECT_EQ(published, QStringList({refreshLocal("del"), refreshLocal("del2")}));
}

// Four rows that stand for a folder other than a normal child: the root itself, "." and ".." at
// the root, and ".." with the path "docs". The last has a path that looks like a real folder, so
// the name alone gives it away; acting on it would hit docs itself.
TEST_F(FileOps, RootsAndPseudoRowsAreNeverDeletedMovedRenamedOrDownloaded)
{
    writeBox("keep.txt", "k");
    writeBox("docs/d.txt", "d");
    const FileItemPtr root = box("", true);
    auto dot = box("", true);
    dot->Name = ".";
    auto up = box("", true);
    up->Name = "..";
    const FileItemPtr docs = box("docs", true, root);
    auto upFromDocs = box("docs", true);
    upFromDocs->Name = "..";
    const QList<FileItemPtr> refused{root, dot, up, upFromDocs};

    EXPECT_EQ(runTask(FileOperation::deleteFileItems(ViewRef::global(), refused)), -1);
    // The move's result says nothing here. That it was refused shows in the log check below, which
    // covers the delete, move, rename and download calls together.
    runTask(FileOperation::moveFileItems(ViewRef::global(), refused, docs));
    EXPECT_FALSE(runTask(FileOperation::renameFileItem(ViewRef::global(), dot, "x")));
    EXPECT_FALSE(runTask(FileOperation::renameFileItem(ViewRef::global(), root, "x")));
    // The dialog is given a usable answer, so a download that got as far as asking would go ahead.
    // The empty list of questions shows that the rows are dropped before that.
    dialogs->folder = session.path("down");
    QDir().mkpath(dialogs->folder);
    runTask(FileOperation::downloadFilesLocalRclone(ViewRef::global(), refused));
    EXPECT_TRUE(logLines(">>> API: ").isEmpty());
    EXPECT_TRUE(dialogs->asked.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(inBox("keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(inBox("docs/d.txt")));

    // Mixed with a real item, only that one is deleted.
    ASSERT_GT(runTask(FileOperation::deleteFileItems(ViewRef::global(), {dot, box("keep.txt", false, root)})),
              0);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(QFileInfo::exists(inBox("keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(inBox("docs/d.txt")));
}

// The new path is the folder's path, a slash and the name, but at the root it is the name alone:
// "new", not "/new". The folder that receives the new one is reloaded, "box:" in one case and
// "box:a/b" in the other.
TEST_F(FileOps, NewFolderAtTheRootAndInsideARemote)
{
    runTask(FileOperation::createDirectory(nullptr, box("", true), "new"));
    // Exact comparison works here because nothing else has logged with this prefix yet; after the
    // second call the check is contains(). The extra parentheses keep the comma in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(logLines("createDirectory: "), (QStringList{"createDirectory: box:", "createDirectory: new"}));
    QDir().mkpath(inBox("a/b"));
    runTask(FileOperation::createDirectory(nullptr, box("a/b", true), "new"));
    EXPECT_TRUE(logLines("createDirectory: ").contains("createDirectory: a/b/new"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo(inBox("new")).isDir());
    EXPECT_TRUE(QFileInfo(inBox("a/b/new")).isDir());
    EXPECT_EQ(publications("box:"), 1);
    EXPECT_EQ(publications("box:a/b"), 1);
}

// A rename keeps the item in its folder and reloads that folder. The log line about a null
// remoteItem tells the local renames from the remote one: the count goes 1 for the local file, 2
// after the local folder, and is still 2 after the file in box.
TEST_F(FileOps, RenamesFilesAndFoldersInTheirFolder)
{
    session.writeFile("r/old.txt", "o");
    session.writeFile("r/olddir/in.txt", "i");
    writeBox("x.txt", "x");
    const FileItemPtr folder = local("r", true);
    runTask(FileOperation::renameFileItem(nullptr, local("r/old.txt", false, folder), "new.txt"));
    EXPECT_EQ(logLines("renameFileItem: remoteItem is null").size(), 1); // a local root is no remote
    runTask(FileOperation::renameFileItem(nullptr, local("r/olddir", true, folder), "newdir"));
    // This item has no parent, and "box:" is still reloaded once, so a rename must cope with a
    // missing Parent.
    runTask(FileOperation::renameFileItem(nullptr, box("x.txt", false), "y.txt"));
    EXPECT_EQ(logLines("renameFileItem: remoteItem is null").size(), 2);
    ASSERT_TRUE(idle());
    EXPECT_EQ(session.readFile("r/new.txt"), "o");
    EXPECT_FALSE(session.exists("r/old.txt"));
    EXPECT_EQ(session.readFile("r/newdir/in.txt"), "i");
    EXPECT_FALSE(session.exists("r/olddir"));
    EXPECT_TRUE(QFileInfo::exists(inBox("y.txt")));
    EXPECT_EQ(publications(refreshLocal("r")), 2);
    EXPECT_EQ(publications("box:"), 1);
}

// The engine's memory backend keeps its top-level folders as buckets, like S3 and Swift: a
// renamed one is made first and removed once the move has ended, so no empty folder stays.
TEST_F(FileOps, RenamingATopFolderOfABucketRemoteLeavesNoEmptyOne)
{
    session.writeFile("m/f.txt", "f");
    // Copying one file to two paths fills the memory remote; the bucket "A" and its folder "sub"
    // come into being with the files in them.
    for (const char* target : {"A/f.txt", "A/sub/g.txt"}) {
        const QJsonObject copied =
            session.engineCall("operations/copyfile", {{"srcFs", "/"},
                                                       {"srcRemote", session.itemPath("m/f.txt")},
                                                       {"dstFs", "mem:"},
                                                       {"dstRemote", target}});
        // Without this a failed copy would surface later as a puzzling difference in the listings.
        ASSERT_FALSE(copied.contains("error")) << QJsonDocument(copied).toJson().toStdString();
    }
    // Names directly inside one folder of the memory remote, sorted so that the engine's listing
    // order does not matter. A reply without a list gives no names.
    const auto names = [&](const QString& remote) {
        QStringList out;
        const QJsonObject listed =
            session.engineCall("operations/list", {{"fs", "mem:"}, {"remote", remote}});
        for (const QJsonValue& entry : listed.value("list").toArray())
            out << entry.toObject().value("Name").toString();
        out.sort();
        return out;
    };
    ASSERT_EQ(names(""), QStringList{"A"});
    const FileItemPtr root = makeItem("mem", "", true);
    EXPECT_TRUE(runTask(FileOperation::renameFileItem(nullptr, makeItem("mem", "A", true, root), "A2")));
    ASSERT_TRUE(idle());
    // Polled, as the old bucket goes in a step after the move: until then the listing can hold
    // both "A" and "A2". The message prints what was there when the wait ran out.
    EXPECT_TRUE(waitUntil([&] { return names("") == QStringList{"A2"}; }, 5000))
        << names("").join(',').toStdString();
    EXPECT_EQ(names("A2"), (QStringList{"f.txt", "sub"}));
    EXPECT_EQ(publications("mem:"), 1);
    // A folder inside a bucket is renamed in place, too.
    EXPECT_TRUE(
        runTask(FileOperation::renameFileItem(nullptr, makeItem("mem", "A2/sub", true, root), "sub2")));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(waitUntil(
        [&] {
            return names("A2") == QStringList{"f.txt", "sub2"};
        },
        5000))
        << names("A2").join(',').toStdString();
}

// Three uploads: with jobs hidden, with jobs shown and a default folder, and cancelled. Settings
// are changed between the calls, so their order matters.
TEST_F(FileOps, UploadFollowsItsSettings)
{
    session.writeFile("pick/u1.txt", "1");
    session.writeFile("pick/u2.txt", "22");
    dialogs->files = {session.path("pick/u1.txt"), session.path("pick/u2.txt")};
    settingsControllerProvider().updateShowUploadJobs(false);
    QDir().mkpath(inBox("up"));
    runTask(FileOperation::uploadFilesLocalRclone(nullptr, box("up", true)));
    // No default folder is set yet, so the start folder after the last colon is empty. The write
    // question then gets one entry per picked file, with the target as remote and path.
    EXPECT_EQ(dialogs->asked, QStringList{"files:Select files to upload:"});
    EXPECT_EQ(question->asked, QStringList({"box|up|u1.txt", "box|up|u2.txt"}));
    EXPECT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(inBox("up/u1.txt")) && QFileInfo::exists(inBox("up/u2.txt")); }));
    // Hidden from the jobs view, followed to its end all the same; the target does not reload.
    ASSERT_TRUE(idle());
    EXPECT_TRUE(jobStatusProvider().state().isEmpty());

    settingsControllerProvider().updateShowUploadJobs(true);
    // The default folder is where the dialog opens; unlike the default download folder, it does
    // not replace the dialog.
    settingsControllerProvider().updateDefaultUploadFolder(session.path("pick"));
    dialogs->files = {session.path("pick/u1.txt")};
    runTask(FileOperation::uploadFilesLocalRclone(nullptr, box("up2", true)));
    EXPECT_EQ(dialogs->asked.last(), "files:Select files to upload:" + session.path("pick"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo::exists(inBox("up2/u1.txt")));
    EXPECT_EQ(publications("box:up2"), 1);

    dialogs->files.clear(); // cancelled
    // The two uploads before this have logged their calls; clearing lets an empty result speak of
    // the cancelled one.
    Global::talker().clear();
    runTask(FileOperation::uploadFilesLocalRclone(nullptr, box("up3", true)));
    EXPECT_TRUE(logLines(">>> API: ").isEmpty());
}

TEST_F(FileOps, DownloadFollowsItsSettings)
{
    writeBox("Photos/p.jpg", "jpeg");
    writeBox("a.txt", "a");
    // The folder has to exist, since the default is used without a dialog on that condition.
    QDir().mkpath(session.path("downloads"));
    settingsControllerProvider().updateDefaultDownloadFolder(session.path("downloads"));
    const FileItemPtr root = box("", true);
    runTask(FileOperation::downloadFilesLocalRclone(nullptr,
                                                    {box("Photos", true, root), box("a.txt", false, root)}));
    EXPECT_TRUE(dialogs->asked.isEmpty()); // the default folder exists: no dialog
    // Asked about the folder as the local disk lists it, before anything was sent.
    const QString downloads = session.path("downloads").mid(1);
    EXPECT_EQ(question->asked, QStringList({"/|" + downloads + "|Photos", "/|" + downloads + "|a.txt"}));
    EXPECT_EQ(logLines("Selected directory: "),
              QStringList{"Selected directory: " + session.path("downloads")});
    ASSERT_TRUE(idle());
    EXPECT_EQ(session.readFile("downloads/Photos/p.jpg"), "jpeg");
    EXPECT_EQ(session.readFile("downloads/a.txt"), "a");
    EXPECT_EQ(publications("/:" + session.path("downloads")), 2);

    // No default folder: the dialog asks; cancelled, nothing starts.
    settingsControllerProvider().updateDefaultDownloadFolder("");
    Global::talker().clear();
    runTask(FileOperation::downloadFilesLocalRclone(nullptr, {box("a.txt", false, root)}));
    EXPECT_EQ(dialogs->asked, QStringList{"folder:"});
    EXPECT_TRUE(logLines(">>> API: ").isEmpty());

    // Picked, with the jobs not shown: copied and followed to its end, with no folder reloaded.
    settingsControllerProvider().updateShowDownloadJobs(false);
    dialogs->folder = session.path("picked");
    QDir().mkpath(dialogs->folder);
    // The first download left two entries in the list. Emptying it makes the isEmpty() check below
    // a statement about this hidden download.
    jobStatusProvider().setState({});
    runTask(FileOperation::downloadFilesLocalRclone(nullptr, {box("a.txt", false, root)}));
    EXPECT_TRUE(waitUntil([&] { return session.exists("picked/a.txt"); }));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(jobStatusProvider().state().isEmpty());

    // Nothing there to ask before replacing: nothing is sent.
    FileOperation::setWriteQuestion(nullptr);
    Global::talker().clear();
    runTask(FileOperation::downloadFilesLocalRclone(nullptr, {box("a.txt", false, root)}));
    EXPECT_TRUE(logLines(">>> API: ").isEmpty());
}

// The two directions behave differently. Fetching a remote file is awaited to its end, giving 0 or
// -1 with no job left in the queue, so the file is read at once; sending a local file starts a job
// that has to be waited for and reloads the target.
TEST_F(FileOps, SingleFilesToAndFromTheLocalDisk)
{
    writeBox("jobs/export.json", "{}");
    EXPECT_EQ(runTask(FileOperation::copyRemoteFileToLocal(nullptr, box("jobs/export.json", false),
                                                           session.path("import/export.json"))),
              0);
    EXPECT_EQ(session.readFile("import/export.json"), "{}");
    EXPECT_EQ(runTask(FileOperation::copyRemoteFileToLocal(nullptr, box("jobs/missing.json", false),
                                                           session.path("import/missing.json"))),
              -1);
    EXPECT_TRUE(jobStatusProvider().queuedJobIds().isEmpty());

    session.writeFile("out/l.txt", "l");
    runTask(FileOperation::copyLocalFileToRemote(nullptr, session.path("out/l.txt"), box("in", true)));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo::exists(inBox("in/l.txt")));
    EXPECT_EQ(publications("box:in"), 1);
}

// Checks the requests themselves, which a real engine session could not show for S3. The new
// folder is made, the content moved, and the old folder removed once the job has ended and a stat
// still finds it.
TEST(FileOpsBuckets, AFolderRenameOnS3MakesTheFolderMovesAndRemovesTheOldOne)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Answers by path; mkdir, rmdir and other paths without a branch get the default response. The
    // job id 41 ties the calls together: sync/move hands it out, job/status reports it finished,
    // and the group information is looked up by it.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":["bucket"]})";
        else if (request.path == "/config/get")
            response.body = R"({"type":"s3","provider":"AWS"})";
        else if (request.path == "/operations/fsinfo")
            response.body =
                R"({"Name":"bucket","Features":{"BucketBased":true,"CanHaveEmptyDirectories":false}})";
        else if (request.path == "/sync/move")
            response.body = R"({"jobid":41})";
        else if (request.path == "/job/status")
            response.body = R"({"id":41,"finished":true,"success":true})";
        else if (request.path == "/core/transferred")
            response.body = R"({"transferred":[]})";
        else if (request.path == "/operations/stat") // the old folder's marker is still there
            response.body = R"({"item":{"Path":"photos/2020","Name":"2020","IsDir":true}})";
        return response;
    });
    // Made after listen(), because it needs the server's address, and destroyed before the server,
    // being declared later.
    SelectedEngine selected("linux", server.address());
    ASSERT_EQ(fetchRemoteListProvider().getRemoteItem("bucket")->type, "s3");

    // Keeps the calls that act on files, with their bodies. Configuration and job status requests
    // are left out, since the number of status polls depends on timing.
    const auto engineCalls = [&] {
        QList<QByteArray> calls;
        for (const auto& request : server.requests())
            if (request.path.startsWith("/operations/") || request.path.startsWith("/sync/"))
                calls << request.path + " " + request.body;
        return calls;
    };
    const FileItemPtr parent = makeItem("bucket", "photos", true);
    runTask(FileOperation::renameFileItem(nullptr, makeItem("bucket", "photos/2020", true, parent), "2021"));
    // The mkdir is sent with "_async":false, so the new folder exists before the move starts; the
    // move itself runs as a job with "_async":true.
    EXPECT_EQ(
        engineCalls(),
        (QList<QByteArray>{R"(/operations/fsinfo {"fs":"bucket:"})",
                           R"(/operations/mkdir {"fs":"bucket:","remote":"photos/2021","_async":false})",
                           R"(/sync/move {"srcFs":"bucket:photos/2020","dstFs":"bucket:photos/2021",)"
                           R"("createEmptySrcDirs":true,"deleteEmptySrcDirs":true,"_async":true})"}));
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }));
    // An ASSERT, because the index 3 below would be out of range with fewer calls. The three calls
    // from above are followed by the stat and the rmdir.
    ASSERT_EQ(engineCalls().size(), 5);
    EXPECT_EQ(engineCalls()[3], R"(/operations/stat {"fs":"bucket:","remote":"photos/2020"})");
    EXPECT_EQ(engineCalls().last(),
              R"(/operations/rmdir {"fs":"bucket:","remote":"photos/2020","_async":false})");
    EXPECT_EQ(publications("bucket:photos"), 1);
    EXPECT_EQ(getJobGroupInfo(jobGroupKey(41))->dstPath, "photos/2021");
}

// A copy or move of a folder into itself under other names (an alias over a folder inside it,
// an alias over that alias, the local disk) sends nothing and tells the user; the compare
// window's copies come this way too.
TEST_F(FileOps, AFolderIntoItselfUnderAnotherNameIsRefusedBeforeAnythingIsSent)
{
    writeBox("src/sub1/f.txt", "f");
    QDir().mkpath(inBox("src/sub1/deep"));
    // The aliases are added to the running engine. "sub" leads to src/sub1 in box, and "subsub"
    // leads through "sub" to src/sub1/deep.
    session.engineCall(
        "config/create",
        {{"name", "sub"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", "box:src/sub1"}}}});
    session.engineCall(
        "config/create",
        {{"name", "subsub"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", "sub:deep"}}}});
    const FileItemPtr sub1 = box("src/sub1", true, box("src", true));
    // Four names for a place inside the folder or the folder itself: "sub:deep", "subsub:" and the
    // local path all end at src/sub1/deep, and "box:src/sub1" is the source. Comparing remote
    // names and path prefixes would catch just the last one.
    const struct
    {
        const char* remote;
        QString path;
    } targets[] = {
        {"sub", "deep"}, {"subsub", ""}, {"/", inBox("src/sub1/deep").mid(1)}, {"box", "src/sub1"}};
    const QString text = "A folder cannot be copied or moved into itself or into a folder inside it, so "
                         "nothing was sent: sub1";
    for (const auto& t : targets) {
        SCOPED_TRACE(std::string(t.remote) + ":" + t.path.toStdString());
        // Cleared before the copy and again before the move, since both give the same text and a
        // leftover alert would make the second check pass by itself.
        globalAlertProvider().clearAlert();
        EXPECT_EQ(runTask(FileOperation::copyFileItems(nullptr, {sub1}, makeItem(t.remote, t.path, true))),
                  -1);
        EXPECT_EQ(globalAlertProvider().state().message, text);
        globalAlertProvider().clearAlert();
        runTask(FileOperation::moveFileItems(nullptr, {sub1}, makeItem(t.remote, t.path, true)));
        EXPECT_EQ(globalAlertProvider().state().message, text);
    }
    // Looks at what the engine received during the whole loop, so it has to come before the
    // permitted copies below.
    for (const char* endpoint : {"/sync/copy", "/sync/move", "/operations/copyfile", "/operations/movefile"})
        EXPECT_TRUE(session.received().requestsTo(endpoint).isEmpty()) << endpoint;
    EXPECT_EQ(QDir(inBox("src/sub1/deep")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // A file is no folder, and a folder copied elsewhere goes.
    globalAlertProvider().clearAlert();
    // The same target that was refused for sub1 is accepted for f.txt, because a file cannot
    // contain its target.
    EXPECT_GT(runTask(FileOperation::copyFileItems(nullptr, {box("src/sub1/f.txt", false, sub1)},
                                                   makeItem("sub", "deep", true))),
              0);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo::exists(inBox("src/sub1/deep/f.txt")));
    EXPECT_GT(runTask(FileOperation::copyFileItems(nullptr, {sub1}, makeItem("box", "", true))), 0);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo::exists(inBox("sub1/f.txt")));
    EXPECT_FALSE(globalAlertProvider().state().visible);
}

// Downloads the jobs view hides tell their failures in the job state log, a line per item
// naming it, and in one notice for the command that lists every item that failed.
TEST_F(FileOps, FailedHiddenDownloadsNameTheirItemsInTheLogAndInOneNotice)
{
    QDir().mkpath(session.path("downloads"));
    settingsControllerProvider().updateDefaultDownloadFolder(session.path("downloads"));
    settingsControllerProvider().updateShowDownloadJobs(false);
    // The job state log and the alert are global; entries from earlier work would upset the counts
    // below.
    jobStateLogProvider().setState({});
    globalAlertProvider().clearAlert();
    QStringList alerts;
    // Collects each alert as it appears, so that a second notice replacing the first would still
    // be counted. Changes that leave no alert visible, such as clearing it, are passed over.
    const QMetaObject::Connection watching =
        QObject::connect(&globalAlertProvider(), &NotifierBase::changed, [&] {
            if (globalAlertProvider().state().visible)
                alerts << globalAlertProvider().state().message;
        });
    // The handler holds references to locals of this test. The guard disconnects it on the early
    // return of a failed ASSERT too, and before those locals are destroyed.
    const auto unwatch = qScopeGuard([&] { QObject::disconnect(watching); });
    const FileItemPtr root = box("", true);
    // Neither file was ever written to box, so both jobs start and then fail.
    runTask(FileOperation::downloadFilesLocalRclone(
        ViewRef::global(), {box("gone-1.txt", false, root), box("gone-2.txt", false, root)}));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    ASSERT_EQ(alerts.size(), 1) << alerts.join("\n--\n").toStdString();
    EXPECT_TRUE(alerts[0].startsWith("Download: Error")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains("box:gone-1.txt: ")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains("box:gone-2.txt: ")) << alerts[0].toStdString();
    QStringList failures;
    for (const JobStateLogItem& line : jobStateLogProvider().state())
        if (line.eventType == "ERROR" && line.jobType == "Download")
            failures << line.details;
    ASSERT_EQ(failures.size(), 2) << failures.join("\n").toStdString();
    // The order in which the two jobs fail is not fixed; sorting puts gone-1 first.
    failures.sort();
    EXPECT_TRUE(failures[0].startsWith("box:gone-1.txt: ")) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].startsWith("box:gone-2.txt: ")) << failures[1].toStdString();
    globalAlertProvider().clearAlert();
}
