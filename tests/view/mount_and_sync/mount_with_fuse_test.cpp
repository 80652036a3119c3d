/*
 * Drives the mount dialog, the mount manager and the folder picker against a real engine, and
 * compares what they show with the kernel's mount table, the files behind the remote and the
 * requests the engine received. MountWithFuse gives a memory remote, a mount point and a parent
 * window; the fixtures derived from it add delayed uploads, a slow writer program and the folder
 * picker, while MountOverSftp sets up the same kind of scene over an SFTP server. Tests fill in a
 * dialog or press its buttons, then poll with a time limit, because mounting, uploading and
 * unmounting go on while the event loop runs. The FUSE fixtures skip their tests where FUSE cannot
 * mount, and their teardown unmounts everything while the engine session still exists.
 */
#include "controller/drive_list.h"
#include "controller/fetchremotelist.h"
#include "controller/jobs/job_run.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "platform/mount_host.h"
#include "support/engine_session.h"
#include "support/engine_test_util.h"
#include "support/fake_mount_host.h"
#include "support/mount_test_util.h"
#include "support/sftp_server.h"
#include "view/explorer/browse_remote_folder_dialog.h"
#include "view/explorer/folder_tree_model.h"
#include "view/mount_and_sync/browse_folder_select_dlg.h"
#include "view/mount_and_sync/mount_dialog.h"
#include "view/mount_and_sync/mount_manager_dlg.h"
#include "view/mount_and_sync/mount_view_parts.h"
#include "view/remote/remote_manager_dlg.h"
#include "view/remote/remote_panel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Whether this machine can mount with FUSE; `why` says what is missing.
bool fuseAvailable(std::string* why)
{
    // Two things are needed: the kernel's device node and the helper program that lets an ordinary
    // user mount. The first one missing ends the check, so `why` names one cause and stays
    // untouched when the result is true.
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        *why = "/dev/fuse is missing";
        return false;
    }
    // Either name will do: version 3 of FUSE installs the helper as fusermount3, version 2 as
    // fusermount. Only when the search path has neither is mounting ruled out.
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty()) {
        *why = "fusermount is not installed (Debian package fuse3)";
        return false;
    }
    return true;
}

// Asks the kernel rather than the program or the engine, so a test can tell a real mount from one
// that is merely reported. The path must be written as the kernel writes it: no slash at the end,
// and no spaces, which the table holds as escapes.
bool isMountedAt(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // Fields are separated by single spaces and the second is the mount point: "mem:
    // /tmp/x/mnt/mem fuse.rclone rw" gives "/tmp/x/mnt/mem". The text ends in a line break, so the
    // last piece is empty; value(1) then yields an empty array where an index would be out of
    // range.
    for (const QByteArray& line : mounts.readAll().split('\n'))
        if (line.split(' ').value(1) == path.toUtf8())
            return true;
    return false;
}

} // namespace

namespace {

// A memory remote on a real engine and a folder to mount it in; no mount outlives the test.
class MountWithFuse : public ::testing::Test
{
protected:
    // A skip or a failed ASSERT here keeps the test body from running, but GoogleTest still calls
    // TearDown(), which must therefore cope with a session that was not made.
    void SetUp() override
    {
        std::string why;
        if (!fuseAvailable(&why))
            GTEST_SKIP() << "FUSE cannot mount here (" << why
                         << "); the failure path is tested with a refusing engine";
        enginetest::resetEngineLink();
        m_session = std::make_unique<EngineSession>(QStringLiteral("[mem]\ntype = memory\n"));
        ASSERT_TRUE(m_session->ok());
        // Only the parent folder is made. The dialog takes the parent and the folder name as two
        // fields, and "mnt" with "mem" has to come out as mountPoint.
        ASSERT_TRUE(QDir().mkpath(m_session->path(QStringLiteral("mnt"))));
        mountPoint = m_session->path(QStringLiteral("mnt/mem"));
        window.resize(1100, 900);
        window.show();
    }
    void TearDown() override
    {
        // There is no session when SetUp() skipped the test, and then nothing was mounted or
        // opened either.
        if (!m_session)
            return;
        // The engine has to be running to take its mounts down, so this comes before the fixture's
        // members are destroyed. It also clears up after a test that stopped halfway at a failed
        // ASSERT.
        m_session->engineCall(QStringLiteral("mount/unmountall"), {});
        mounttest::closeDialogs();
    }
    // Valid only once SetUp() has made the session; a derived fixture must check for a skip before
    // it calls this.
    EngineSession& session() { return *m_session; }

    // Members are destroyed in reverse order, so the window, with the dialogs it still owns, goes
    // first and the engine session last. Moving the session below the window would leave those
    // dialogs without an engine while they are torn down.
    std::unique_ptr<EngineSession> m_session;
    // Held without a slash at the end, as isMountedAt() needs it. The program's list of local
    // roots holds the same folder with a slash, so comparisons with that list add one.
    QString mountPoint;
    QWidget window;
};

} // namespace

// Follows one mount through its whole life: made in the dialog, seen by the kernel, read through
// the file system, listed by the manager, and unmounted there.
TEST_F(MountWithFuse, AMountedRemoteShowsItsFilesUntilItIsUnmounted)
{
    // The dialog deletes itself when it closes. The QPointer turns null at that moment, where a
    // plain pointer would dangle.
    QPointer<MountDialog> dialog = new MountDialog(-1, engineMountHost(), &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The fields are filled only after the dialog has finished its own start, so that its presets
    // do not come after the values typed here.
    ASSERT_TRUE(waitUntil([&] { return dialog->presetDone(); }));
    ASSERT_TRUE(dialog->remoteNames().contains(QStringLiteral("mem")));
    dialog->selectRemote(QStringLiteral("mem"));
    dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))
        ->setText(session().path(QStringLiteral("mnt")));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("mem"));
    // The file below is copied straight to the remote and not through the mount, so a folder
    // listing that the mount has cached could hide it. The cache time has to stay well under the
    // 10000 ms that the test waits for the file.
    dialog->findChild<QLineEdit*>(QStringLiteral("dirCacheTimeEdit"))->setText(QStringLiteral("1000000000"));
    // Runs the mount to its end before going on, which is why the success message is checked on
    // the next line without a wait.
    runTask(dialog->mountRemote());
    EXPECT_EQ(mounttest::dialogsShowing(QStringLiteral("Drive mounted successfully.")).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return isMountedAt(mountPoint); }, 10000));
    // A new mount is appended to the local roots, hence last(), and with a slash at the end.
    EXPECT_EQ(SyncItemsInfo::instance().localPaths.last(), mountPoint + QLatin1Char('/'));

    // A file written through the engine shows in the mounted folder.
    session().writeFile(QStringLiteral("hello.txt"), "hello through the engine");
    // Copies from the scratch folder on disk to the memory remote. The mount takes no part in it,
    // so finding the file under the mount point shows that the mount really reads the remote.
    session().engineCall(QStringLiteral("operations/copyfile"), {{"srcFs", session().path()},
                                                                 {"srcRemote", "hello.txt"},
                                                                 {"dstFs", "mem:"},
                                                                 {"dstRemote", "docs/hello.txt"}});
    // The memory backend keeps files in buckets: top-level folders.
    const QString mirrored = mountPoint + QStringLiteral("/docs/hello.txt");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(mirrored); }, 10000));
    QFile file(mirrored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("hello through the engine"));
    // An open file keeps a mount busy, and the manager's unmount waits for open files, so the
    // handle must be given up before the unmount below.
    file.close();

    // The manager lists it, and Unmount takes it away.
    auto* manager = new MountManagerDlg(engineMountHost(), &window);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->open();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
    ASSERT_EQ(manager->mountPoints().size(), 1);
    EXPECT_EQ(manager->mountPoints().first().mountPoint, mountPoint);
    EXPECT_TRUE(manager->mountPoints().first().fs.startsWith(QLatin1String("mem:")));
    runTask(manager->unmount(manager->mountPoints().first()));
    // One listing from opening the manager and one more after the unmount: the empty list comes
    // from asking the engine again, not just from dropping the row.
    EXPECT_EQ(manager->listings(), 2);
    EXPECT_TRUE(manager->mountPoints().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !isMountedAt(mountPoint); }, 10000));
    // With the mount gone the path leads into the bare folder beneath it, where docs/hello.txt was
    // never written.
    EXPECT_FALSE(QFileInfo::exists(mirrored));
}

TEST(MountWithTheEngine, AMountItCannotMakeShowsTheFailureAtOnce)
{
    // Needs no FUSE: the engine refuses a mount implementation it does not have.
    enginetest::resetEngineLink();
    EngineSession session(QStringLiteral("[mem]\ntype = memory\n"));
    ASSERT_TRUE(session.ok());
    QWidget window;
    window.resize(1100, 900);
    window.show();
    QPointer<MountDialog> dialog = new MountDialog(-1, engineMountHost(), &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(waitUntil([&] { return dialog->presetDone(); }));
    dialog->selectRemote(QStringLiteral("mem"));
    dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))->setText(session.path());
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("mem"));
    // Set on the dialog's options directly, with a name that is no mount implementation, so the
    // engine's refusal does not depend on whether this machine has FUSE.
    dialog->mountOptions().selectedMountType = QStringLiteral("nosuchmount");
    QElapsedTimer timer;
    timer.start();
    runTask(dialog->mountRemote());
    // The failure has to come back as an answer from the engine and not by running into a long
    // timeout; 10 seconds is the upper limit for that.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(mounttest::dialogsShowing(QStringLiteral("Failed to mount")).size(), 1);
    // On success the dialog closes and deletes itself, which would make this pointer null. After a
    // failure it must stay open, so the user can correct the form and try again.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The target here is the scratch folder itself, so the mount would have been at "mem" directly
    // in it and not under "mnt".
    EXPECT_FALSE(isMountedAt(session.path(QStringLiteral("mem"))));
    EXPECT_EQ(jobStateLogProvider().state().first().jobType, QStringLiteral("Mount"));
    mounttest::closeDialogs();
}

// Here the mount dialog is opened by the manager's own button, so the manager learns of the new
// mount and must have its row ready by the time it reports that the action is finished.
TEST_F(MountWithFuse, AMountMadeFromTheManagerIsListedAtOnce)
{
    auto* manager = new MountManagerDlg(engineMountHost(), &window);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->open();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
    ASSERT_TRUE(manager->mountPoints().isEmpty());
    // The spy is set up before the click so that it sees the signal whenever it comes.
    QSignalSpy finished(manager, &MountManagerDlg::actionFinished);
    manager->findChild<QPushButton*>(QStringLiteral("newMountButton"))->click();
    QPointer<MountDialog> dialog = qobject_cast<MountDialog*>(manager->mountDialog());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->presetDone(); }));
    dialog->selectRemote(QStringLiteral("mem"));
    dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))
        ->setText(session().path(QStringLiteral("mnt")));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("mem"));
    dialog->findChild<QPushButton*>(QStringLiteral("mountButton"))->click();

    // After this signal the list and the row are checked without further waiting: a manager that
    // reported the end before it had read the mounts again would fail here.
    ASSERT_TRUE(finished.wait(15000));
    ASSERT_TRUE(isMountedAt(mountPoint));
    ASSERT_EQ(manager->mountPoints().size(), 1);
    EXPECT_EQ(manager->mountPoints().first().mountPoint, mountPoint);
    // Rows are named by their position, "mountRow0" being the first. The label and the button
    // inside have the same names in each row, so they are looked up from the row and not from the
    // manager.
    auto* row = manager->findChild<QWidget*>(QStringLiteral("mountRow0"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("mountText"))->text(),
              manager->mountPoints().first().fs + QStringLiteral(" -> ") + mountPoint);
}

TEST_F(MountWithFuse, AnAliasMountIsShownAndNamedByTheRemoteTheUserChose)
{
    // The engine lists an alias mount by the folder it resolves to; the program knows better.
    const QString folder = session().path(QStringLiteral("aliased"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The alias is created in the running engine, behind the program's back. Fetching the remote
    // list afterwards is what makes "disk" known to the dialog and gives the manager an item to
    // take the icon from.
    session().engineCall(
        QStringLiteral("config/create"),
        {{"name", "disk"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", folder}}}});
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    QPointer<MountDialog> dialog = new MountDialog(-1, engineMountHost(), &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(waitUntil([&] { return dialog->presetDone(); }));
    // The alert may or may not be up. When it is, it is dismissed with its OK button; the wait
    // after it passes at once when there was none.
    if (CustomDialog* warning = dialog->driverAlert())
        QTest::mouseClick(warning->findChild<QPushButton*>(QStringLiteral("driverOkButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->driverAlert() == nullptr; }));
    dialog->selectRemote(QStringLiteral("disk"));
    dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))
        ->setText(session().path(QStringLiteral("mnt")));
    // The folder is called "mem" although the remote is "disk", because the fixture's mountPoint
    // ends in that name.
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("mem"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("mountButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return isMountedAt(mountPoint); }, 15000));
    // A successful mount closes the dialog, and the QPointer turns null when it has been deleted.
    ASSERT_TRUE(waitUntil([&] { return !dialog; }));
    mounttest::closeDialogs();

    // The manager's row: the alias, with the alias's icon.
    auto* manager = new MountManagerDlg(engineMountHost(), &window);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->open();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
    ASSERT_EQ(manager->mountPoints().size(), 1);
    auto* row = manager->findChild<QWidget*>(QStringLiteral("mountRow0"));
    ASSERT_TRUE(row);
    // The row must say "disk:", the name chosen in the dialog, and not the path of the aliased
    // folder that the engine gives for this mount.
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("mountText"))->text(),
              QStringLiteral("disk: -> ") + mountPoint);
    const QList<RemoteItem>& remotes = fetchRemoteListProvider().remoteItems();
    // The expected picture is made by the function in mountview with size 20 and the theme's text
    // colour. The images are compared pixel by pixel, so a row drawn in another size or colour
    // fails as surely as one with the wrong icon.
    const QImage aliasIcon =
        mountview::remoteIcon(QStringLiteral("disk"), remotes, 20, currentAppTheme().textColor).toImage();
    // The icon's label is not looked up by name: it is found as the label in the row that holds a
    // pixmap.
    QImage shownIcon;
    for (QLabel* label : row->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            shownIcon = label->pixmap().toImage();
    EXPECT_EQ(shownIcon, aliasIcon);
    manager->reject();

    // Deleting the alias names the mount.
    auto* remoteManager = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&window));
    RemotePanel* card = nullptr;
    // Cards are there only after the remote manager has loaded them, so each round of the wait
    // goes through the list anew until the one for "disk" turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (RemotePanel* each : remoteManager->cards())
            if (each->remoteItem().currentRemoteName == QLatin1String("disk"))
                card = each;
        return card != nullptr;
    }));
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    QLabel* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = remoteManager->findChild<QLabel*>(QStringLiteral("deleteQuestion"));
        return question && question->isVisible();
    }));
    // The expected words come from the current translation, so the check holds in whatever
    // language the program runs. The question is not answered; closing the dialogs leaves the
    // remote as it is.
    EXPECT_TRUE(question->text().contains(AppLocalizations::current().remoteMountedAt(mountPoint)))
        << question->text().toStdString();
    mounttest::closeDialogs();
}

namespace {

// An alias remote over a folder of the scratch area, mounted with a cache that sends what is
// written some seconds after the file is closed, as a slow link would.
class UnmountWithUnsentWrites : public MountWithFuse
{
protected:
    void SetUp() override
    {
        MountWithFuse::SetUp();
        // A skip or a failed ASSERT in the base SetUp() only returns from that function. Without
        // this check the code would go on and dereference a session that does not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        remoteFolder = session().path(QStringLiteral("remote"));
        ASSERT_TRUE(QDir().mkpath(remoteFolder));
        // mount() below asks the engine directly instead of using the dialog, so the folder to
        // mount on has to exist beforehand.
        ASSERT_TRUE(QDir().mkpath(mountPoint));
    }
    void mount(const QString& cacheMode)
    {
        session().engineCall(
            QStringLiteral("config/create"),
            {{"name", "disk"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", remoteFolder}}}});
        // The engine takes WriteBack in nanoseconds: 4'000'000'000 is 4 seconds between closing a
        // file and sending it. That gap is the time in which the tests press Unmount. The LL
        // suffix fits the literal to the 64-bit integers JSON values take.
        session().engineCall(
            QStringLiteral("mount/mount"),
            {{"fs", "disk:"},
             {"mountPoint", mountPoint},
             {"vfsOpt", QJsonObject{{"CacheMode", cacheMode}, {"WriteBack", 4'000'000'000LL}}}});
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and fails at its next check.
        ASSERT_TRUE(waitUntil([&] { return isMountedAt(mountPoint); }, 10000));
    }
    // Writes `size` random bytes through the mount; their MD5.
    QByteArray writeThroughMount(const QString& name, int size)
    {
        QByteArray content(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            content[i] = char((i * 7919 + name.size() * 31 + (i >> 9)) & 0xff);
        QFile file(mountPoint + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.write(content);
        // The delay before sending counts from the close, so the file has to be closed here. The
        // hash is taken from the bytes in memory and not by reading them back, which would only
        // show what the mount's cache holds.
        file.close();
        return QCryptographicHash::hash(content, QCryptographicHash::Md5);
    }
    // Waits until the engine holds `count` files that it has not sent yet.
    bool engineHoldsUnsent(const QString& fs, int count)
    {
        // The limit of 3000 ms lies below the 4 seconds of WriteBack: a file closed just before
        // the call is still unsent throughout the wait.
        return waitUntil(
            [&] {
                const QJsonObject cache =
                    session()
                        .engine()
                        .callBlocking(QStringLiteral("vfs/stats"), {{"fs", fs}})["diskCache"]
                        .toObject();
                // A file moves from "queued" to "in progress" when its upload starts, so only the
                // sum counts each unsent file once. An answer without a cache section adds up to
                // 0, which is why a count of 1 or more proves something and 0 would not.
                return cache["uploadsQueued"].toInt() + cache["uploadsInProgress"].toInt() == count;
            },
            3000);
    }
    // Reads the folder behind the alias and not the mount, so it shows only what the engine has
    // really sent. The result is empty when the file cannot be opened; a file that is there but
    // incomplete gives a different, non-empty hash.
    QByteArray md5OnRemote(const QString& name) const
    {
        QFile file(remoteFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
    }
    MountManagerDlg* openManager()
    {
        auto* manager = new MountManagerDlg(engineMountHost(), &window);
        manager->setAttribute(Qt::WA_DeleteOnClose);
        manager->open();
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so cannot
        // stand in a function that returns a pointer. The manager belongs to the window and
        // deletes itself on closing; callers must not delete it.
        EXPECT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
        return manager;
    }

    QString remoteFolder;
};

} // namespace

// Unmounting at once would lose a file that is only in the engine's cache. The test proves first
// that the file is held back, then that the success message comes only after it has arrived.
TEST_F(UnmountWithUnsentWrites, UnmountWaitsUntilTheFileIsOnTheRemote)
{
    mount(QStringLiteral("full"));
    const QByteArray md5 = writeThroughMount(QStringLiteral("big.bin"), 2 * 1024 * 1024);
    MountManagerDlg* manager = openManager();
    ASSERT_EQ(manager->mountPoints().size(), 1);
    const QString fs = manager->mountPoints().first().fs;
    ASSERT_TRUE(engineHoldsUnsent(fs, 1)) << "the write did not wait in the engine's cache";
    // Nothing must be on the remote yet; otherwise the unmount would have nothing to wait for and
    // the test would prove nothing.
    EXPECT_TRUE(md5OnRemote(QStringLiteral("big.bin")).isEmpty());

    manager->findChild<QWidget*>(QStringLiteral("mountRow0"))
        ->findChild<QPushButton*>(QStringLiteral("unmountButton"))
        ->click();
    EXPECT_TRUE(waitUntil([] {
        return mounttest::dialogsShowing(QStringLiteral("1 file left to send")).size() == 1;
    })) << "no dialog told of the file still to send";
    ASSERT_TRUE(waitUntil(
        [&] { return mounttest::dialogsShowing(fs + QStringLiteral(" unmount success")).size() == 1; },
        20000));
    // Checked without a wait on purpose: by the time success is announced the file must already be
    // complete on the remote.
    EXPECT_EQ(md5OnRemote(QStringLiteral("big.bin")), md5);
    EXPECT_TRUE(waitUntil([&] { return !isMountedAt(mountPoint); }, 10000));
    // The engine was asked about that mount's cache, by the name it lists the mount under.
    const auto asked = session().received().requestsTo("/vfs/stats");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(asked.first().body)["fs"].toString(), fs);
}

// The same promise for "Unmount all", with two files waiting and a confirmation in between. The
// dialog has to count both files, and both must have arrived when it reports success.
TEST_F(UnmountWithUnsentWrites, UnmountAllWaitsUntilEveryFileIsOnTheRemote)
{
    mount(QStringLiteral("writes"));
    const QByteArray first = writeThroughMount(QStringLiteral("one.bin"), 2 * 1024 * 1024);
    const QByteArray second = writeThroughMount(QStringLiteral("two.bin"), 1024 * 1024);
    MountManagerDlg* manager = openManager();
    ASSERT_EQ(manager->mountPoints().size(), 1);
    ASSERT_TRUE(engineHoldsUnsent(manager->mountPoints().first().fs, 2));

    manager->findChild<QPushButton*>(QStringLiteral("unmountAllButton"))->click();
    const QString question = QStringLiteral("Are you sure you want to unmount all active mounts?");
    ASSERT_TRUE(waitUntil([&] { return mounttest::dialogsShowing(question).size() == 1; }));
    mounttest::dialogsShowing(question)
        .first()
        ->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))
        ->click();
    EXPECT_TRUE(waitUntil([] {
        return mounttest::dialogsShowing(QStringLiteral("2 files left to send")).size() == 1;
    })) << "no dialog told of the files still to send";
    ASSERT_TRUE(waitUntil(
        [&] { return mounttest::dialogsShowing(QStringLiteral("Unmount all success")).size() == 1; }, 20000));
    EXPECT_EQ(md5OnRemote(QStringLiteral("one.bin")), first);
    EXPECT_EQ(md5OnRemote(QStringLiteral("two.bin")), second);
    EXPECT_TRUE(waitUntil([&] { return !isMountedAt(mountPoint); }, 10000));
}

namespace {

// A program that writes a file through the mount slowly, in eight pieces, as a large copy over
// a slow disk would; the file stays open the whole time.
class SlowWriter
{
public:
    SlowWriter(const QString& source, const QString& target)
    {
        m_process.setProgram(QStringLiteral("sh"));
        // After -c and the script, sh takes the next argument as $0 and the one after as $1, so
        // the paths never become part of the script's text. Each round copies one piece of 524288
        // bytes, and 8 pieces make 4194304 bytes, the size of source.bin. The redirection stands
        // after `done`, so the target is opened once and stays open for all rounds, at least 8
        // times 0.5 = 4 seconds. A failing dd ends the script with code 1, which finishedWell()
        // reports.
        m_process.setArguments({QStringLiteral("-c"),
                                QStringLiteral("for i in 0 1 2 3 4 5 6 7; do dd if=\"$0\" bs=524288 skip=$i "
                                               "count=1 status=none || exit 1; sleep 0.5; done > \"$1\""),
                                source, target});
        m_process.start();
    }
    // A test that stops early leaves the program running with a file open in the mount. The writer
    // is a local of the test body, so it is killed and waited for here, before TearDown()
    // unmounts.
    ~SlowWriter()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool finishedWell()
    {
        // The exit code means something only after a normal exit, so the three conditions are
        // tested in this order. A writer cut off by an unmount would end with an error and be
        // caught here.
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, 20000) &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// Adds a file that is still open and growing when Unmount is pressed. It differs from the unsent
// files of the base fixture in that the engine cannot send it until the writer closes it, so a
// waiting unmount passes through two stages.
class UnmountWhileWriting : public UnmountWithUnsentWrites
{
protected:
    void SetUp() override
    {
        UnmountWithUnsentWrites::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QByteArray content(4 * 1024 * 1024, Qt::Uninitialized);
        // The product is unsigned and wraps modulo 2^32, so the bytes are the same on each run.
        // For i = 0 the byte is 0; for i = 1 it is 2654435761 >> 13 = 324027, whose low 8 bits are
        // 187.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 2654435761u) >> 13);
        md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5);
        // The source lies in the scratch area outside the mount, so the target is the only file
        // that the writer has open inside it.
        session().writeFile(QStringLiteral("source.bin"), content);
        mount(QStringLiteral("writes"));
    }
    // Starts the writer and waits until this machine sees the file open in the mount.
    std::unique_ptr<SlowWriter> startWriting()
    {
        auto writer = std::make_unique<SlowWriter>(session().path(QStringLiteral("source.bin")),
                                                   mountPoint + QStringLiteral("/slow.bin"));
        // Starting a process does not wait for it to get going. Unmount pressed before the file is
        // open would find nothing to wait for, so the test goes on only when the system itself
        // counts one open file.
        EXPECT_TRUE(waitUntil([&] { return platform::systemMountHost().openFilesUnder(mountPoint) == 1; }))
            << "the writer did not open its file in the mount";
        return writer;
    }
    void pressUnmount(MountManagerDlg* manager)
    {
        manager->findChild<QWidget*>(QStringLiteral("mountRow0"))
            ->findChild<QPushButton*>(QStringLiteral("unmountButton"))
            ->click();
    }

    QByteArray md5;
};

} // namespace

TEST_F(UnmountWhileWriting, UnmountWaitsUntilTheFileIsClosedAndOnTheRemote)
{
    // The manager is opened and loaded before the writer starts, because the file stays open for
    // only about 4 seconds and the press has to fall within that time.
    MountManagerDlg* manager = openManager();
    ASSERT_EQ(manager->mountPoints().size(), 1);
    const QString fs = manager->mountPoints().first().fs;
    std::unique_ptr<SlowWriter> writer = startWriting();

    pressUnmount(manager);
    EXPECT_TRUE(waitUntil([] {
        return mounttest::dialogsShowing(QStringLiteral("1 file still open in the mount")).size() == 1;
    })) << "no dialog told of the file still being written";
    // The limit covers the rest of the writing, at least 4 seconds in all, then the 4 seconds of
    // WriteBack, then the upload and the unmount.
    ASSERT_TRUE(waitUntil(
        [&] { return mounttest::dialogsShowing(fs + QStringLiteral(" unmount success")).size() == 1; },
        30000));
    EXPECT_TRUE(writer->finishedWell());
    EXPECT_EQ(md5OnRemote(QStringLiteral("slow.bin")), md5);
    EXPECT_TRUE(waitUntil([&] { return !isMountedAt(mountPoint); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return manager->listings() == 2 && manager->mountPoints().isEmpty(); }));
}

// Cancelling must end the action without any unmount reaching the engine, and must disturb neither
// the writer nor the upload that follows.
TEST_F(UnmountWhileWriting, ACancelledWaitKeepsTheMountAndTheFileStillReachesTheRemote)
{
    MountManagerDlg* manager = openManager();
    QSignalSpy finished(manager, &MountManagerDlg::actionFinished);
    std::unique_ptr<SlowWriter> writer = startWriting();

    pressUnmount(manager);
    const QString open = QStringLiteral("1 file still open in the mount");
    ASSERT_TRUE(waitUntil([&] { return mounttest::dialogsShowing(open).size() == 1; }));
    QTest::mouseClick(mounttest::dialogsShowing(open).first()->findChild<QPushButton*>(
                          QStringLiteral("cancelUnmountButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(finished.wait(5000));
    // Looks at the requests the engine received, so an unmount that was sent and then failed would
    // be noticed too, although the mount would still be there.
    EXPECT_TRUE(session().received().requestsTo("/mount/unmount").isEmpty());
    EXPECT_TRUE(isMountedAt(mountPoint));
    EXPECT_EQ(manager->mountPoints().size(), 1);
    EXPECT_TRUE(writer->finishedWell());
    // The mount goes on as before: the engine sends the file once it is closed.
    EXPECT_TRUE(waitUntil([&] { return md5OnRemote(QStringLiteral("slow.bin")) == md5; }, 20000));
}

// When open files cannot be counted, the manager goes ahead and the engine refuses. The alert must
// then carry the engine's own reason, and the list must again match what the engine holds.
TEST_F(UnmountWhileWriting, AFailedUnmountShowsTheEnginesReasonAndListsWhatTheEngineStillMounts)
{
    // A machine that cannot tell which files are open: the engine refuses the busy mount.
    FakeMountHost blind;
    blind.tellsOpenFiles = false;
    auto* manager = new MountManagerDlg(blind, &window);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->open();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
    const QString fs = manager->mountPoints().value(0).fs;
    std::unique_ptr<SlowWriter> writer = startWriting();
    QSignalSpy finished(manager, &MountManagerDlg::actionFinished);

    pressUnmount(manager);
    ASSERT_TRUE(finished.wait(15000));
    ASSERT_TRUE(manager->lastAlert());
    // The texts of the alert's labels are joined, so the check does not depend on which label
    // holds which part. The '|' keeps the end of one label from forming a match with the start of
    // the next.
    QString shown;
    for (QLabel* label : manager->lastAlert()->findChildren<QLabel*>())
        shown += label->text() + QLatin1Char('|');
    const QString failed = fs + QStringLiteral(" unmount failed\n\n");
    EXPECT_TRUE(shown.contains(failed)) << shown.toStdString();
    // The engine's words follow: the folder is busy.
    EXPECT_TRUE(shown.mid(shown.indexOf(failed) + failed.size()).contains(QStringLiteral("busy")))
        << shown.toStdString();
    // The list is read again after a failed unmount too: once on opening, once after the attempt.
    // It is then compared with a separate query to the engine, so a row dropped too early would
    // show up.
    EXPECT_EQ(manager->listings(), 2);
    const QList<MountPoint> held = runTask(API::fetchMountList());
    EXPECT_EQ(manager->mountPoints(), held);
    EXPECT_TRUE(writer->finishedWell()); // nothing is left open when the test unmounts
}

namespace {

// Mounts and unmounts through the program's dialogs instead of by engine calls, since the picker's
// list of local folders has to follow what those dialogs do.
class PickerAfterMounts : public MountWithFuse
{
protected:
    void mountThroughTheDialog(const QString& folderName = QStringLiteral("mem"))
    {
        QPointer<MountDialog> dialog = new MountDialog(-1, engineMountHost(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        ASSERT_TRUE(waitUntil([&] { return dialog->presetDone(); }));
        // The test's engine is not the program's own, so the dialog may say that it cannot tell
        // whether the mount software is there (when it is on screen by then): answered as a user would.
        if (CustomDialog* warning = dialog->driverAlert())
            QTest::mouseClick(warning->findChild<QPushButton*>(QStringLiteral("driverOkButton")),
                              Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return dialog->driverAlert() == nullptr; }));
        ASSERT_TRUE(dialog->remoteNames().contains(QStringLiteral("mem")));
        dialog->selectRemote(QStringLiteral("mem"));
        dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))
            ->setText(session().path(QStringLiteral("mnt")));
        dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(folderName);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("mountButton")), Qt::LeftButton);
        // The path is put together from folderName, because a second mount such as "mem2" is not
        // at the fixture's mountPoint.
        ASSERT_TRUE(waitUntil(
            [&] { return isMountedAt(session().path(QStringLiteral("mnt/") + folderName)); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return !dialog; }));
        mounttest::closeDialogs(); // "Drive mounted successfully."
    }
    // How often the "Select Remote & Folder" picker offers the mount folder as a local root.
    int pickerEntriesOfTheMount()
    {
        BrowseRemoteFolderDialog* picker = BrowseRemoteFolderDialog::open(&window, {});
        // Counts exact matches instead of asking whether the folder is there: 0 means not offered,
        // 1 is right while it is mounted, and 2 would be a leftover from an earlier mount.
        const int entries = int(picker->remoteNames().count(mountPoint + QLatin1Char('/')));
        picker->dialog()->reject();
        // An object marked for later deletion goes only when the event loop gets to it. Delivering
        // those events now makes sure this picker is gone before the next one is opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return entries;
    }
    void pressInManager(const std::function<void(MountManagerDlg*)>& press)
    {
        auto* manager = new MountManagerDlg(engineMountHost(), &window);
        manager->setAttribute(Qt::WA_DeleteOnClose);
        manager->open();
        ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
        QSignalSpy finished(manager, &MountManagerDlg::actionFinished);
        // `press` must end with the click that starts the action. It may run the event loop before
        // that, for example to wait for a confirmation, but a signal that came before the wait on
        // the next line would not satisfy it.
        press(manager);
        ASSERT_TRUE(finished.wait(15000));
        ASSERT_TRUE(waitUntil([&] { return !isMountedAt(mountPoint); }, 10000));
        mounttest::closeDialogs();
    }
};

} // namespace

// Goes through mount and unmount twice, first with "Unmount all" and then with the row's own
// button, since either way has to take the folder off the list. The second mount also shows that
// remounting adds no duplicate.
TEST_F(PickerAfterMounts, ThePickerOffersAMountedFolderOnlyWhileItIsMounted)
{
    mountThroughTheDialog();
    EXPECT_EQ(pickerEntriesOfTheMount(), 1);

    pressInManager([](MountManagerDlg* manager) {
        manager->findChild<QPushButton*>(QStringLiteral("unmountAllButton"))->click();
        const QString question = QStringLiteral("Are you sure you want to unmount all active mounts?");
        ASSERT_TRUE(waitUntil([&] { return mounttest::dialogsShowing(question).size() == 1; }));
        mounttest::dialogsShowing(question)
            .first()
            ->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))
            ->click();
    });
    EXPECT_EQ(pickerEntriesOfTheMount(), 0);

    // Mounted again, it is offered once; unmounted on its own row, not at all.
    mountThroughTheDialog();
    EXPECT_EQ(pickerEntriesOfTheMount(), 1);
    pressInManager([](MountManagerDlg* manager) {
        manager->findChild<QWidget*>(QStringLiteral("mountRow0"))
            ->findChild<QPushButton*>(QStringLiteral("unmountButton"))
            ->click();
    });
    EXPECT_EQ(pickerEntriesOfTheMount(), 0);
    EXPECT_TRUE(SyncItemsInfo::instance().localPaths.contains(QStringLiteral("/"))); // the disk stays
}

TEST_F(PickerAfterMounts, AMountedFolderChosenInThePickerListsItsFoldersAndIsAJobsLocalSource)
{
    session().writeFile(QStringLiteral("hello.txt"), "hello");
    session().engineCall(QStringLiteral("operations/copyfile"), {{"srcFs", session().path()},
                                                                 {"srcRemote", "hello.txt"},
                                                                 {"dstFs", "mem:"},
                                                                 {"dstRemote", "docs/hello.txt"}});
    mountThroughTheDialog();
    // The same remote mounted a second time beside the first, so the picker has two entries that
    // differ only at the end of their paths.
    mountThroughTheDialog(QStringLiteral("mem2"));
    const QString root = mountPoint + QLatin1Char('/');

    QPointer<BrowseRemoteFolderDialog> picker = BrowseRemoteFolderDialog::open(&window, {});
    ASSERT_TRUE(waitUntil([&] { return picker->startDone(); }));
    // The spy and the connection below are made before the click and the OK, so neither the
    // loading of the folder nor the result can be missed.
    QSignalSpy walked(picker.data(), &BrowseRemoteFolderDialog::pathLoaded);
    FileItemPtr chosen;
    int answers = 0;
    // The result is counted as well as kept, so that a picker answering twice, or not at all,
    // fails the check on `answers`.
    QObject::connect(picker.data(), &BrowseRemoteFolderDialog::finished, [&](FileItemPtr result) {
        chosen = std::move(result);
        ++answers;
    });
    auto* remotes = picker->dialog()->findChild<QListWidget*>(QStringLiteral("browseRemoteList"));
    // Two mounts under one parent: each is told apart by its whole path.
    EXPECT_EQ(remotes->textElideMode(), Qt::ElideMiddle);
    QListWidgetItem* entry = nullptr;
    for (const QString& name : {root, session().path(QStringLiteral("mnt/mem2/"))}) {
        const QList<QListWidgetItem*> found = remotes->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        EXPECT_EQ(found.first()->toolTip(), name);
        // Keeps the entry from the first round, which is `root`; the second round only checks that
        // "mem2" is listed once with its full path as tooltip.
        entry = entry ? entry : found.first();
    }
    // A list receives its mouse events on its viewport, and visualItemRect() gives positions in
    // the viewport's coordinates, so the click has to go there and not to the list widget.
    QTest::mouseClick(remotes->viewport(), Qt::LeftButton, {}, remotes->visualItemRect(entry).center());
    ASSERT_TRUE(walked.wait(15000));
    FolderTreeModel::Node* docs = picker->treeModel()->findNode(QStringLiteral("docs"), root);
    ASSERT_TRUE(docs) << "the mounted folder's folders are not listed";
    picker->onFolderSelected(docs->item, true);
    QTest::mouseClick(picker->dialog()->findChild<QWidget*>(QStringLiteral("browseOkButton")),
                      Qt::LeftButton);
    ASSERT_EQ(answers, 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Remote, root);
    // As a job's source it is the local folder, which the engine reads.
    bool local = false;
    // The root ends in a slash and the result must have just one between the parts: ".../mnt/mem/"
    // and the docs folder give ".../mnt/mem/docs". `local` starts as false, so a true value can
    // only come from this call.
    EXPECT_EQ(jobFsString(*chosen->Remote, chosen->Path, &local), mountPoint + QStringLiteral("/docs"));
    EXPECT_TRUE(local);
}

namespace {

// An SFTP server on loopback that refuses to make folders, the engine's remote "mysftp" on it,
// and a folder to mount it in. The server's home holds "up folder ü" with one file; its absolute
// "/up folder ü" does not exist, and cannot be made.
class MountOverSftp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!fuseAvailable(&why))
            GTEST_SKIP() << "FUSE cannot mount here (" << why << ")";
        // The server comes first because the engine's configuration is made from it. If it cannot
        // run on this machine the test is skipped and not failed.
        m_server = std::make_unique<SftpServer>(SftpServer::Options{.denyMkdir = true});
        if (!m_server->ok())
            GTEST_SKIP() << "no SFTP server: " << m_server->why();
        // Made directly on the disk, since the server itself refuses to create folders.
        ASSERT_TRUE(QDir().mkpath(m_server->home(kFolder)));
        QFile there(m_server->home(kFolder + QStringLiteral("/there.txt")));
        ASSERT_TRUE(there.open(QIODevice::WriteOnly));
        there.write("on the server");
        there.close();
        enginetest::resetEngineLink();
        m_session = std::make_unique<EngineSession>(m_server->remoteConfig(QStringLiteral("mysftp")));
        ASSERT_TRUE(m_session->ok());
        ASSERT_TRUE(QDir().mkpath(m_session->path(QStringLiteral("mnt"))));
        mountPoint = m_session->path(QStringLiteral("mnt/sftp"));
        window.resize(1100, 900);
        window.show();
    }
    void TearDown() override
    {
        if (!m_session)
            return;
        m_session->engineCall(QStringLiteral("mount/unmountall"), {});
        mounttest::closeDialogs();
    }
    EngineSession& session() { return *m_session; }
    SftpServer& server() { return *m_server; }

    // The spaces and the letter outside ASCII take the name through the dialog, the JSON request
    // and the SFTP path, where wrong quoting or encoding would show.
    static inline const QString kFolder = QStringLiteral("up folder ü");
    // Declared before the session so that it is destroyed after it: the engine must not lose its
    // server while it is still running.
    std::unique_ptr<SftpServer> m_server;
    std::unique_ptr<EngineSession> m_session;
    QString mountPoint;
    QWidget window;
};

} // namespace

TEST_F(MountOverSftp, TheFolderChosenInTheDialogIsMountedAndAFileWrittenIntoItReachesTheServer)
{
    QPointer<MountDialog> dialog = new MountDialog(-1, engineMountHost(), &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(waitUntil([&] { return dialog->presetDone(); }));
    if (CustomDialog* warning = dialog->driverAlert())
        QTest::mouseClick(warning->findChild<QPushButton*>(QStringLiteral("driverOkButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->driverAlert() == nullptr; }));
    dialog->selectRemote(QStringLiteral("mysftp"));

    // Browse shows the folders of the remote's root, the user's home, as the explorer does.
    QPointer<BrowseFolderSelectDialog> picker;
    // Connected before the click, because the dialog announces the folder picker while the click
    // is being handled; the pointer is checked right after it without a wait.
    QObject::connect(dialog.data(), &MountDialog::browseDialogOpened,
                     [&](QDialog* opened) { picker = qobject_cast<BrowseFolderSelectDialog*>(opened); });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("remoteBrowseButton")), Qt::LeftButton);
    ASSERT_TRUE(picker);
    // The row exists only when the folder's listing has come back from the server, so rowFor()
    // gives null until then.
    ASSERT_TRUE(waitUntil([&] { return picker->rowFor(kFolder) != nullptr; }, 15000));
    picker->tree()->setCurrentItem(picker->rowFor(kFolder));
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("remotePathEdit"))->text(),
              QLatin1Char('/') + kFolder);

    dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))
        ->setText(session().path(QStringLiteral("mnt")));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("sftp"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("mountButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return isMountedAt(mountPoint); }, 15000));
    const QList<RecordingProxy::Request> mounts = session().received().requestsTo("/mount/mount");
    ASSERT_EQ(mounts.size(), 1);
    // The field shows "/up folder ü", but the engine must be given "mysftp:up folder ü". With the
    // slash kept, the path would start at the server's root instead of the user's home, and that
    // folder does not exist.
    EXPECT_EQ(QJsonDocument::fromJson(mounts.first().body)["fs"].toString(),
              QStringLiteral("mysftp:") + kFolder);

    // The mount shows the folder's file, and a file written into it arrives in that folder.
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo::exists(mountPoint + QStringLiteral("/there.txt")); }, 10000));
    QFile written(mountPoint + QStringLiteral("/written.txt"));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly)) << written.errorString().toStdString();
    written.write("through the mount");
    written.close();
    const QString arrived = server().home(kFolder + QStringLiteral("/written.txt"));
    // "through the mount" is 17 bytes long. Waiting for the size and not just for the file avoids
    // reading it half written; a file that is not there yet has size 0.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(arrived).size() == 17; }, 30000));
    QFile onServer(arrived);
    ASSERT_TRUE(onServer.open(QIODevice::ReadOnly));
    EXPECT_EQ(onServer.readAll(), QByteArray("through the mount"));
}

TEST_F(MountOverSftp, AnUploadTheServerRefusesShowsTheEnginesErrorAndTheUnmountCanGoAnyway)
{
    // The mounted folder does not exist and the server will not make it: what is written into
    // the mount is retried for ever.
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // The engine is asked directly, with a remote folder that does not exist. WriteBack is 1
    // second here, so the first upload fails soon after the file is closed.
    session().engineCall(QStringLiteral("mount/mount"),
                         {{"fs", "mysftp:gone"},
                          {"mountPoint", mountPoint},
                          {"vfsOpt", QJsonObject{{"CacheMode", "writes"}, {"WriteBack", 1'000'000'000LL}}}});
    ASSERT_TRUE(waitUntil([&] { return isMountedAt(mountPoint); }, 10000));
    QFile file(mountPoint + QStringLiteral("/lost.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    file.write("never sent");
    file.close();

    auto* manager = new MountManagerDlg(engineMountHost(), &window);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->open();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }));
    QSignalSpy finished(manager, &MountManagerDlg::actionFinished);
    manager->findChild<QWidget*>(QStringLiteral("mountRow0"))
        ->findChild<QPushButton*>(QStringLiteral("unmountButton"))
        ->click();
    QPointer<QDialog> wait;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looked up again on each round, because the dialog appears only after the click and
            // its error label only after an upload has failed. Both the visibility and the
            // server's words are required, so an empty or hidden label does not end the wait.
            wait = manager->findChild<QDialog*>(QStringLiteral("unsentWritesDialog"));
            QLabel* error = wait ? wait->findChild<QLabel*>(QStringLiteral("unsentWritesError")) : nullptr;
            return error && error->isVisible() && error->text().contains(QStringLiteral("permission denied"));
        },
        30000))
        << "the wait did not show the engine's upload error";
    // The file that will not arrive is named where the engine names it, else counted.
    const QString lost = wait->findChild<QLabel*>(QStringLiteral("unsentWillNotArrive"))->text();
    EXPECT_TRUE(lost.endsWith(session().engine().offers(QStringLiteral("vfs/queue"))
                                  ? QStringLiteral("lost.txt")
                                  : QStringLiteral("1 file")))
        << lost.toStdString();
    // The way out of a wait that cannot end by itself: the button must be visible once the error
    // is shown, and pressing it must unmount although the file was not sent.
    auto* anyway = wait->findChild<QPushButton*>(QStringLiteral("unmountAnywayButton"));
    ASSERT_TRUE(anyway->isVisible());
    QTest::mouseClick(anyway, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_TRUE(waitUntil([&] { return !isMountedAt(mountPoint); }, 10000));
    EXPECT_TRUE(manager->mountPoints().isEmpty());
}
