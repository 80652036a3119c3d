/*
 * Drives a MountManagerDlg from the outside, through its buttons and its methods, and checks what
 * it shows, what it asks and which requests reach a fake HTTP engine. The fixture's handler reads
 * the reply members afresh on each request, so a test steers the engine by changing them between
 * steps. A test picks its engine first, then opens the dialog, which waits for the first listing.
 * From there listings() tells whether an action made the dialog read the mounts again, and
 * actionFinished marks the end of an action started by a click.
 */
#include "view/mount_and_sync/mount_manager_dlg.h"

#include "controller/fetchremotelist.h"
#include "model/remote_item.h"
#include "support/engine_session.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/fake_mount_host.h"
#include "support/mount_test_util.h"
#include "support/temp_preferences.h"
#include "util/usage_data_collector.h"
#include "view/mount_and_sync/mount_dialog.h"

#include "view/dlg_util.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mounttest::dialogsShowing;
using mounttest::HostSelection;

namespace {

// Builds a whole reply in one expression, so that it can serve both as the default of a member and
// as an entry in a table of cases.
FakeHttpServer::Response statsReply(int status, const QByteArray& body)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

// Holds the fake engine, the fake host and the window that the dialogs sit on. The reply members
// are plain data: a test assigns them, and the next matching request sees the new value.
class MountManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an engine link and an event list that carry nothing over from an earlier
        // test, since both outlive the fixture.
        enginetest::resetEngineLink();
        m_prefs.recordUsageEvents();
        UsageDataCollector::instance().clear();
        m_window.resize(1000, 900);
        m_window.show();
        setScaffoldContext(&m_window); // where the program's main page would be
        ASSERT_TRUE(m_server.listen());
        // Captures this rather than copies of the replies, which is what lets a test change the
        // engine's answer while a dialog is open. A path not named below, such as /mount/mount,
        // gets the default response.
        m_server.setHandler([this](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            if (request.path == "/mount/listmounts")
                response.body = m_mounts;
            else if (request.path == "/config/listremotes")
                response.body = R"({"remotes":["gd"]})";
            else if (request.path == "/config/get")
                response.body = R"({"type":"drive"})";
            else if (request.path == "/mount/unmount" || request.path == "/mount/unmountall")
                response.status = m_unmountStatus;
            else if (request.path == "/vfs/stats")
                response = m_stats;
            return response;
        });
    }
    // Runs before the fixture's members are destroyed, so the scaffold context is cleared while
    // m_window still exists and no later code can reach a dead window through it.
    void TearDown() override
    {
        setScaffoldContext(nullptr);
        mounttest::closeDialogs();
        enginetest::resetEngineLink();
    }
    // Returns a dialog whose first listing is over, so listings() is 1 and the rows can be read at
    // once. The engine must be selected before the call. The dialog is on the heap, owned by
    // m_window, and deletes itself when closed. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value.
    MountManagerDlg* open()
    {
        auto* dialog = new MountManagerDlg(m_host, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        EXPECT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
        return dialog;
    }
    // One mount for each kind of source: a remote that /config/listremotes names, a remote it does
    // not name, and a plain path without a colon.
    QByteArray m_mounts =
        R"({"mountPoints":[{"Fs":"gd:Photos","MountPoint":"/mnt/gd"},)"
        R"({"Fs":"gone:x","MountPoint":"/mnt/gone"},{"Fs":"/srv/data","MountPoint":"/mnt/data"}]})";
    // Answers both /mount/unmount and /mount/unmountall, so a test that sets 500 makes either of
    // them fail.
    int m_unmountStatus = 200;
    // Every write sent.
    FakeHttpServer::Response m_stats =
        statsReply(200, R"({"diskCache":{"uploadsInProgress":0,"uploadsQueued":0}})");
    FakeHttpServer m_server;
    TempPreferences m_prefs;
    FakeMountHost m_host;
    // Declared last and so destroyed first: dialogs still parented to it go before m_host, which
    // they were given at construction.
    QWidget m_window;
};

} // namespace

TEST_F(MountManagerTest, AnEngineWithoutMountsSaysSo)
{
    // No HostSelection points at m_server here, so the three mounts in m_mounts play no part and
    // the list is expected to be empty.
    EngineSession session;
    ASSERT_TRUE(session.ok());
    MountManagerDlg* dialog = open();
    EXPECT_TRUE(dialog->mountPoints().isEmpty());
    auto* empty = dialog->findChild<QLabel*>(QStringLiteral("noActiveMounts"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No active mounts"));
    for (const char* button : {"newMountButton", "unmountAllButton", "closeButton"})
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QString::fromLatin1(button))->isVisible()) << button;
}

TEST_F(MountManagerTest, RowsShowWhatIsMountedWhereWithTheRemotesIcon)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    // The first row can show the drive icon only if gd is known with its type, so that is settled
    // before the dialog opens.
    ASSERT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("gd")).has_value());
    MountManagerDlg* dialog = open();
    ASSERT_EQ(dialog->mountPoints().size(), 3);
    const QImage drive = RemoteItem(QStringLiteral("gd"), QStringLiteral("drive")).getIconImage(20);
    const QImage local = RemoteItem(QString(), QString()).getIconImage(20);
    const std::pair<const char*, QImage> rows[] = {
        {"gd:Photos -> /mnt/gd", drive},
        {"gone:x -> /mnt/gone", local},    // no longer a remote
        {"/srv/data -> /mnt/data", local}, // no ":": the whole text names it
    };
    for (int i = 0; i < 3; ++i) {
        auto* row = dialog->findChild<QWidget*>(QStringLiteral("mountRow%1").arg(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("mountText"))->text(), QLatin1String(rows[i].first));
        // Takes the first label found in the row, so the icon label has to come before the text
        // label among the row's children.
        const QLabel* icon = row->findChildren<QLabel*>().first();
        // Images in different formats do not compare equal, so both sides are brought to the same
        // one before the pixels are compared.
        EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                  rows[i].second.convertToFormat(QImage::Format_ARGB32))
            << rows[i].first;
    }
}

TEST_F(MountManagerTest, OpenOnlyForThisMachinesEngineAndAFolderThatExists)
{
    // A folder that really exists while the test runs. Both %1 markers receive its path, so the
    // second mount point is a "missing" folder inside it that is never created.
    QTemporaryDir mounted;
    m_mounts = QStringLiteral(R"({"mountPoints":[{"Fs":"gd:","MountPoint":"%1"},)"
                              R"({"Fs":"gd:x","MountPoint":"%1/missing"}]})")
                   .arg(mounted.path())
                   .toUtf8();
    {
        // The flag is what differs between the two halves: true for an engine on this machine,
        // false for one elsewhere. The block ends this selection before the second one is made.
        HostSelection host(QStringLiteral("linux"), true, m_server.address());
        MountManagerDlg* dialog = open();
        EXPECT_TRUE(dialog->canOpen(dialog->mountPoints().at(0)));
        EXPECT_FALSE(dialog->canOpen(dialog->mountPoints().at(1)));
        auto* first = dialog->findChild<QWidget*>(QStringLiteral("mountRow0"));
        auto* second = dialog->findChild<QWidget*>(QStringLiteral("mountRow1"));
        EXPECT_FALSE(second->findChild<QPushButton*>(QStringLiteral("openButton"))->isEnabled());
        // Called directly, because the disabled button would never get there: the method has to
        // refuse a missing folder by itself.
        dialog->openMountPoint(dialog->mountPoints().at(1));
        EXPECT_TRUE(m_host.opened.isEmpty());
        first->findChild<QPushButton*>(QStringLiteral("openButton"))->click();
        EXPECT_EQ(m_host.opened, QStringList{mounted.path()});
        mounttest::closeDialogs();
    }
    // Forgets the folder opened above, so that the last check sees only what the second dialog
    // does.
    m_host.opened.clear();
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    MountManagerDlg* dialog = open();
    EXPECT_FALSE(dialog->canOpen(dialog->mountPoints().at(0))); // that folder is on another machine
    dialog->openMountPoint(dialog->mountPoints().at(0));
    EXPECT_TRUE(m_host.opened.isEmpty());
}

// Goes through the question twice on one dialog, first refused and then agreed to. The default
// stats report nothing unsent, so the question carries no warning about lost writes.
TEST_F(MountManagerTest, UnmountAllAsksFirst)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    MountManagerDlg* dialog = open();
    const QString question = QStringLiteral("Are you sure you want to unmount all active mounts?");

    dialog->findChild<QPushButton*>(QStringLiteral("unmountAllButton"))->click();
    // The event is recorded by the click itself, whatever the answer to the question turns out to
    // be.
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("click_unmount_all"));
    ASSERT_TRUE(waitUntil([&] { return dialogsShowing(question).size() == 1; }));
    dialogsShowing(question).first()->reject();
    // Created after reject(), so this relies on the signal coming later from the event loop; one
    // emitted inside reject() would be missed and the wait would time out.
    QSignalSpy finished(dialog, &MountManagerDlg::actionFinished);
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(m_server.requestCount("/mount/unmountall"), 0);
    // Still the listing made on opening: a refused question changes nothing on the engine, so
    // nothing is read again.
    EXPECT_EQ(dialog->listings(), 1);

    dialog->findChild<QPushButton*>(QStringLiteral("unmountAllButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return dialogsShowing(question).size() == 1; }));
    dialogsShowing(question)
        .first()
        ->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))
        ->click();
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(m_server.requestCount("/mount/unmountall"), 1);
    EXPECT_EQ(dialogsShowing(QStringLiteral("Unmount all success")).size(), 1);
    EXPECT_EQ(dialog->listings(), 2);
}

TEST_F(MountManagerTest, UnmountTellsHowItWent)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    MountManagerDlg* dialog = open();
    m_unmountStatus = 500;
    // Runs the unmount task directly instead of clicking, so no spy is needed: its outcome can be
    // checked as soon as runTask returns.
    runTask(dialog->unmount(dialog->mountPoints().first()));
    EXPECT_EQ(dialogsShowing(QStringLiteral("gd:Photos unmount failed")).size(), 1);
    // Listed again: the rows show what the engine still mounts.
    EXPECT_EQ(dialog->listings(), 2);
    EXPECT_EQ(dialog->mountPoints().size(), 3);
    ASSERT_TRUE(dialog->lastAlert());
    // Closes the failure alert before the next unmount raises its own.
    dialog->lastAlert()->reject();

    m_unmountStatus = 200;
    // Changed together with the status, so that the listing after the successful unmount comes
    // back empty. Until then the dialog still holds its earlier rows, which is why first() on the
    // next line is valid.
    m_mounts = R"({"mountPoints":[]})";
    runTask(dialog->unmount(dialog->mountPoints().first()));
    EXPECT_EQ(dialogsShowing(QStringLiteral("gd:Photos unmount success")).size(), 1);
    // One listing on opening, one after the failure and one after the success.
    EXPECT_EQ(dialog->listings(), 3);
    EXPECT_TRUE(dialog->mountPoints().isEmpty());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("noActiveMounts"))->isVisible());
}

TEST_F(MountManagerTest, ANewMountClosedWithCancelDoesNotListAgain)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    MountManagerDlg* dialog = open();
    QSignalSpy finished(dialog, &MountManagerDlg::actionFinished);
    dialog->findChild<QPushButton*>(QStringLiteral("newMountButton"))->click();
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("click_new_mount"));
    auto* mountDialog = qobject_cast<MountDialog*>(dialog->mountDialog());
    ASSERT_TRUE(mountDialog);
    EXPECT_FALSE(mountDialog->barrierDismissible());
    // Opened from the manager, the mount dialog starts with no remote chosen.
    EXPECT_FALSE(mountDialog->selectedRemote().has_value());
    mountDialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    ASSERT_TRUE(finished.wait(3000));
    // Cancelling ends the action without a second listing, as no mount was made.
    EXPECT_EQ(dialog->listings(), 1);
}

TEST_F(MountManagerTest, ANewMountIsListedAsSoonAsItIsMade)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    m_mounts = R"({"mountPoints":[]})";
    MountManagerDlg* dialog = open();
    QSignalSpy finished(dialog, &MountManagerDlg::actionFinished);
    dialog->findChild<QPushButton*>(QStringLiteral("newMountButton"))->click();
    // A QPointer turns null when the dialog is deleted, which the last check depends on; a plain
    // pointer would be left dangling.
    QPointer<MountDialog> mountDialog = qobject_cast<MountDialog*>(dialog->mountDialog());
    ASSERT_TRUE(mountDialog);
    // The fields are filled in only once the dialog has finished its own presets.
    ASSERT_TRUE(waitUntil([&] { return mountDialog->presetDone(); }));
    mountDialog->selectRemote(QStringLiteral("gd"));
    mountDialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("gd"));
    // From now on the engine holds the new mount.
    m_mounts = R"({"mountPoints":[{"Fs":"gd:","MountPoint":"/tmp/gd"}]})";
    mountDialog->findChild<QPushButton*>(QStringLiteral("mountButton"))->click();
    // The reply for the new mount was put in place before the click, because the dialog lists
    // again before it reports the action finished.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(m_server.requestCount("/mount/mount"), 1);
    EXPECT_EQ(dialog->listings(), 2);
    ASSERT_EQ(dialog->mountPoints().size(), 1);
    auto* row = dialog->findChild<QWidget*>(QStringLiteral("mountRow0"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("mountText"))->text(), QStringLiteral("gd: -> /tmp/gd"));
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("noActiveMounts"))->isVisible());
    // The mount dialog went once its answer was read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // deleteLater() only posts an event. The call above delivers it at once, so the result does
    // not depend on when the event loop would get to it.
    EXPECT_FALSE(mountDialog);
}

namespace {

// The dialog adds the two counters: 1 in progress and 2 queued show as "3 files left to send",
// while 1 and 0 show as "1 file left to send".
QByteArray statsWithUnsent(int inProgress, int queued)
{
    return QStringLiteral(
               R"({"diskCache":{"uploadsInProgress":%1,"uploadsQueued":%2},"opt":{"CacheMode":3}})")
        .arg(inProgress)
        .arg(queued)
        .toUtf8();
}

// Finds a button by row because each row uses the same button names. The row must exist, since the
// result of the first lookup is used unchecked.
QPushButton* rowButton(MountManagerDlg* dialog, int row, const char* name)
{
    return dialog->findChild<QWidget*>(QStringLiteral("mountRow%1").arg(row))
        ->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(MountManagerTest, UnmountWaitsWhileTheEngineStillSendsWritesAndCanBeCancelled)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    MountManagerDlg* dialog = open();
    QSignalSpy finished(dialog, &MountManagerDlg::actionFinished);
    // Set after opening and before the click, so the unmount finds three files unsent and has to
    // wait.
    m_stats.body = statsWithUnsent(1, 2);

    rowButton(dialog, 0, "unmountButton")->click();
    ASSERT_TRUE(
        waitUntil([&] { return dialogsShowing(QStringLiteral("3 files left to send")).size() == 1; }));
    // The same dialog is used again after its count has changed: the wait updates its text in
    // place rather than opening another.
    CustomDialog* waiting = dialogsShowing(QStringLiteral("3 files left to send")).first();
    EXPECT_TRUE(
        waiting->findChild<QLabel*>(QStringLiteral("unsentWritesLocations"))->text().contains("gd:Photos"));
    // Nothing is clicked here. The count falls because the waiting dialog keeps asking the engine
    // for its stats.
    m_stats.body = statsWithUnsent(1, 0);
    EXPECT_TRUE(waitUntil([&] { return dialogsShowing(QStringLiteral("1 file left to send")).size() == 1; }));
    EXPECT_FALSE(waiting->barrierDismissible()); // only the button gives the wait up
    waiting->findChild<QPushButton*>(QStringLiteral("cancelUnmountButton"))->click();
    ASSERT_TRUE(finished.wait(3000));
    // Giving up the wait means no unmount request is sent, no second listing is made and no
    // success is reported.
    EXPECT_EQ(m_server.requestCount("/mount/unmount"), 0);
    EXPECT_EQ(dialog->listings(), 1);
    EXPECT_TRUE(dialogsShowing(QStringLiteral("gd:Photos unmount success")).isEmpty());

    // Waited for to the end, the unmount follows once nothing is left.
    rowButton(dialog, 0, "unmountButton")->click();
    ASSERT_TRUE(waitUntil([&] { return dialogsShowing(QStringLiteral("1 file left to send")).size() == 1; }));
    EXPECT_EQ(m_server.requestCount("/mount/unmount"), 0);
    // Lets the wait end: with both counters at 0 the unmount goes out without a further click.
    m_stats.body = statsWithUnsent(0, 0);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(m_server.requestCount("/mount/unmount"), 1);
    EXPECT_TRUE(dialogsShowing(QStringLiteral("1 file left to send")).isEmpty());
    EXPECT_EQ(dialogsShowing(QStringLiteral("gd:Photos unmount success")).size(), 1);
    // Each time the engine was asked about the mount's own location.
    for (const FakeHttpServer::Request& request : m_server.requests())
        if (request.path == "/vfs/stats")
            EXPECT_EQ(QJsonDocument::fromJson(request.body)["fs"].toString(), QStringLiteral("gd:Photos"));
}

TEST_F(MountManagerTest, WhereTheEngineCannotTellTheQuestionSaysUnsentWritesMayBeLost)
{
    HostSelection host(QStringLiteral("linux"), false, m_server.address());
    MountManagerDlg* dialog = open();
    QSignalSpy finished(dialog, &MountManagerDlg::actionFinished);
    // The location is filled in later with arg(): one name for a single unmount, several for
    // unmount all.
    const QString mayBeLost = QStringLiteral(
        "The engine cannot tell whether %1 still holds files that were written through the mount but "
        "not yet sent to the remote. Unsent writes may be lost if you unmount now.");
    // Three replies that leave the number of unsent files unknown: two errors, and a success that
    // lacks the diskCache counters. All of them must lead to the same question and not be taken
    // for zero files.
    const struct
    {
        const char* name;
        FakeHttpServer::Response stats;
    } silentEngines[] = {
        {"without the command", statsReply(404, R"({"error":"couldn't find method \"vfs/stats\""})")},
        {"with two caches under the name",
         statsReply(500, R"({"error":"more than one VFS active with name \"gd:Photos\""})")},
        {"with a cache without counters", statsReply(200, R"({"opt":{"CacheMode":2}})")},
    };
    for (const auto& engine : silentEngines) {
        SCOPED_TRACE(engine.name);
        m_stats = engine.stats;
        // Requests add up over the rounds, so each round compares with its own starting count: 0,
        // 1 and 2. Refusing leaves it as it was and agreeing adds one.
        const int unmounts = m_server.requestCount("/mount/unmount");
        rowButton(dialog, 0, "unmountButton")->click();
        const QString question = mayBeLost.arg(QStringLiteral("gd:Photos"));
        ASSERT_TRUE(waitUntil([&] { return dialogsShowing(question).size() == 1; }));
        dialogsShowing(question).first()->reject();
        ASSERT_TRUE(finished.wait(3000));
        EXPECT_EQ(m_server.requestCount("/mount/unmount"), unmounts);

        rowButton(dialog, 0, "unmountButton")->click();
        ASSERT_TRUE(waitUntil([&] { return dialogsShowing(question).size() == 1; }));
        dialogsShowing(question)
            .first()
            ->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))
            ->click();
        ASSERT_TRUE(finished.wait(3000));
        EXPECT_EQ(m_server.requestCount("/mount/unmount"), unmounts + 1);
        ASSERT_TRUE(dialog->lastAlert());
        // Closed so that the next round does not start with this alert still showing.
        dialog->lastAlert()->reject(); // "gd:Photos unmount success"
    }

    // Unmount all says it in its own question, and asks nothing more.
    dialog->findChild<QPushButton*>(QStringLiteral("unmountAllButton"))->click();
    // m_stats still holds the last reply of the loop, and it is given for every mount, so the
    // warning names all three in row order, joined by commas.
    const QString question = QStringLiteral("Are you sure you want to unmount all active mounts?\n\n") +
                             mayBeLost.arg(QStringLiteral("gd:Photos, gone:x, /srv/data"));
    ASSERT_TRUE(waitUntil([&] { return dialogsShowing(question).size() == 1; }));
    dialogsShowing(question)
        .first()
        ->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))
        ->click();
    ASSERT_TRUE(finished.wait(3000));
    // A single agreement was enough: the one request goes out without a separate question for each
    // mount.
    EXPECT_EQ(m_server.requestCount("/mount/unmountall"), 1);
    EXPECT_EQ(dialogsShowing(QStringLiteral("Unmount all success")).size(), 1);
}
