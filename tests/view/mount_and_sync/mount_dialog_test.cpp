/*
 * Checks the mount dialog from its preset to the request it sends: what it starts with, what it
 * refuses, which JSON reaches the engine and what is shown afterwards. HostSelection sets the
 * operating system and whether the engine is embedded, SyncItemsInfo holds what the explorer
 * panels show, and FakeMountHost supplies drives and drivers. Tests set these up before open(),
 * because the preset and the driver check use them while the dialog opens. A mount is then started
 * with mountRemote() or the button, and a FakeHttpServer or a real engine session answers it.
 * Language, theme and the singletons are shared by the whole process, so tests that change the
 * language or the theme put it back at their end.
 */
#include "view/mount_and_sync/mount_dialog.h"

#include "controller/fetchremotelist.h"
#include "controller/mount_controller.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "support/engine_session.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/fake_mount_host.h"
#include "support/mount_test_util.h"
#include "support/temp_preferences.h"
#include "support/view/pixel_contrast.h"
#include "support/view/text_fit.h"
#include "util/usage_data_collector.h"
#include "view/mount_and_sync/browse_folder_select_dlg.h"

#include "view/dlg_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using mounttest::dialogsShowing;
using mounttest::HostSelection;

namespace {

class MountDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        enginetest::resetEngineLink();
        m_prefs.recordUsageEvents();
        // Emptied so that events().last() in a test reads an event of that test.
        UsageDataCollector::instance().clear();
        m_window.resize(1100, 900);
        m_window.show();
        setScaffoldContext(&m_window); // where the program's main page would be
    }
    void TearDown() override
    {
        // The context is a plain pointer to a member of this fixture, so it is cleared before the
        // window is destroyed.
        setScaffoldContext(nullptr);
        mounttest::closeDialogs();
        enginetest::resetEngineLink();
    }
    // A dialog over the test window once its preset has run.
    MountDialog* open(int panelIndex = -1)
    {
        auto* dialog = new MountDialog(panelIndex, m_host, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        // The preset and the drive letters finish separately, and tests read both. A timeout is
        // reported, but the dialog is still returned.
        EXPECT_TRUE(waitUntil([&] { return dialog->presetDone() && dialog->drivesLoaded(); }));
        return dialog;
    }
    // Gives the body of the first mount request. If none was sent, the object is empty and lookups
    // in it give empty strings, so the comparisons fail instead of crashing.
    static QJsonObject sentMount(const FakeHttpServer& server)
    {
        for (const auto& request : server.requests())
            if (request.path == "/mount/mount")
                return QJsonDocument::fromJson(request.body).object();
        return {};
    }
    // An engine with the remotes "box" and "gd" that lists every folder as empty and answers a
    // mount with `mountStatus`.
    static void answerMounts(FakeHttpServer& server, int mountStatus)
    {
        // The status is captured by value because the handler runs long after this function has
        // returned. Paths not named below, such as /operations/mkdir, get a default Response.
        server.setHandler([mountStatus](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            if (request.path == "/operations/list")
                response.body = R"({"list":[]})";
            else if (request.path == "/config/listremotes")
                response.body = R"({"remotes":["box","gd"]})"; // the remotes the panels show
            else if (request.path == "/config/get")
                response.body = R"({"type":"drive"})";
            else if (request.path == "/mount/mount")
                response.status = mountStatus;
            return response;
        });
    }

    TempPreferences m_prefs;
    QWidget m_window;
    // The dialogs work on this object, which is why tests can read its pages afterwards. It is
    // destroyed before the window, as members go in reverse order, so TearDown must have closed
    // the dialogs by then.
    FakeMountHost m_host;
};

} // namespace

TEST_F(MountDialogTest, OpenedWithoutAPanelPresetsNothing)
{
    for (const char* os : {"windows", "darwin", "linux"}) {
        HostSelection host(QString::fromLatin1(os), false);
        MountDialog* dialog = open(-1);
        EXPECT_FALSE(dialog->selectedRemote().has_value()) << os;
        EXPECT_EQ(dialog->remotePath(), QStringLiteral("/")) << os;
        EXPECT_EQ(dialog->mountOptions().selectedCacheMode, QStringLiteral("writes"));
        // A Windows host mounts on a drive letter, which starts as "Auto:". On the other hosts the
        // target is a folder, whose name starts empty.
        if (QLatin1String(os) == QLatin1String("windows"))
            EXPECT_EQ(dialog->selectedTarget(), QStringLiteral("Auto:"));
        else
            EXPECT_EQ(dialog->folderName(), QString()) << os;
        // Closed inside the loop, so that the dialog goes before the host selection it was opened
        // under.
        mounttest::closeDialogs();
    }
}

TEST_F(MountDialogTest, PresetFromThePanelFollowsTheEnginesHost)
{
    // The panel keeps the remote with its colon and the path without a leading slash. The dialog
    // turns them into "box" and "/Docs".
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("box:"), QStringLiteral("Docs"));
    {
        HostSelection host(QStringLiteral("linux"), false);
        MountDialog* dialog = open(1);
        EXPECT_EQ(dialog->selectedRemote(), QStringLiteral("box"));
        EXPECT_EQ(dialog->remotePath(), QStringLiteral("/Docs"));
        EXPECT_EQ(dialog->folderName(), QString()); // only a macOS host's preset names the folder
        EXPECT_EQ(dialog->targetPath(), QStringLiteral("/tmp")); // writable on any such host
        mounttest::closeDialogs();
    }
    {
        HostSelection host(QStringLiteral("linux"), true);
        MountDialog* dialog = open(1);
        const QFileInfo target(dialog->targetPath());
        // For an embedded engine the folder depends on the machine the test runs on, so its
        // properties are checked and not its name.
        EXPECT_TRUE(target.isDir() && target.isWritable()) << dialog->targetPath().toStdString();
        mounttest::closeDialogs();
    }
    {
        HostSelection host(QStringLiteral("darwin"), true);
        MountDialog* dialog = open(1);
        // Without a leading "/": the path is relative to the host's root. The mount point sent
        // later gets the slash in front.
        EXPECT_EQ(dialog->targetPath(), QStringLiteral("Users/") + mountform::currentUsername());
        EXPECT_EQ(dialog->folderName(), QStringLiteral("box"));
        // The permissions are held as decimal text: 511 is octal 777 and 438 is octal 666.
        EXPECT_EQ(dialog->mountOptions().vfs.dirPermsController.text, QStringLiteral("511"));
        EXPECT_EQ(dialog->mountOptions().vfs.filePermsController.text, QStringLiteral("438"));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("filePermsEdit"))->text(),
                  QStringLiteral("438"));
        mounttest::closeDialogs();
    }
    {
        HostSelection host(QStringLiteral("darwin"), false);
        // The user name of a remote macOS host is not known here, so no target is preset.
        EXPECT_EQ(open(1)->targetPath(), QString());
        mounttest::closeDialogs();
    }
    // A local folder to mount: its root is no folder name.
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("/srv/data"));
    HostSelection host(QStringLiteral("linux"), false);
    MountDialog* dialog = open(0);
    EXPECT_EQ(dialog->selectedRemote(), QStringLiteral("/"));
    EXPECT_EQ(dialog->remotePath(), QStringLiteral("/srv/data"));
    EXPECT_EQ(dialog->folderName(), QString());
}

TEST_F(MountDialogTest, DriveLettersInUseAreLeftOutAndAutoTakesTheHighest)
{
    m_host.usedDrives = {{QStringLiteral("D:"), {}}, {QStringLiteral("E:"), {}}};
    m_host.winFsp = true;
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    HostSelection host(QStringLiteral("windows"), true, server.address());
    SyncItemsInfo::instance().localPaths = {QStringLiteral("C:/")};
    MountDialog* dialog = open();
    // 26 letters less the two in use leave 24, and the "Auto:" entry makes 25.
    EXPECT_EQ(dialog->driveLetters().size(), 25);
    EXPECT_FALSE(dialog->driveLetters().contains(QStringLiteral("D:")));
    // The roots come from the drives in use, not from localPaths, which holds only "C:/" at this
    // point.
    EXPECT_EQ(dialog->localDriveRoots(), (QStringList{"D:/", "E:/"}));
    EXPECT_EQ(dialog->driverAlert(), nullptr);

    dialog->selectRemote(QStringLiteral("gd"));
    // Attached before the mount, because a mount that succeeds closes the dialog. After that the
    // test reads the spy, the server and SyncItemsInfo, and leaves the dialog alone.
    QSignalSpy finished(dialog, &QDialog::finished);
    runTask(dialog->mountRemote());
    const QJsonObject sent = sentMount(server);
    // The remote's root as the explorer lists it: "/" in the path field is not the server's root.
    EXPECT_EQ(sent.value("fs").toString(), QStringLiteral("gd:"));
    // "Auto:" is replaced before sending: D and E are taken, so the highest free letter is Z.
    EXPECT_EQ(sent.value("mountPoint").toString(), QStringLiteral("Z:"));
    // A Windows host gets neither a non-empty mount nor permissions.
    EXPECT_FALSE(sent.value("mountOpt").toObject().contains("AllowNonEmpty"));
    EXPECT_FALSE(sent.value("vfsOpt").toObject().contains("FilePerms"));
    EXPECT_FALSE(sent.value("vfsOpt").toObject().contains("DirPerms"));
    EXPECT_EQ(server.requestCount("/operations/mkdir"), 0);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Accepted));
    // A successful mount adds its target to the local paths, with a slash at the end: "Z:" becomes
    // "Z:/".
    EXPECT_EQ(SyncItemsInfo::instance().localPaths.last(), QStringLiteral("Z:/"));
    EXPECT_EQ(dialogsShowing(QStringLiteral("Drive mounted successfully.")).size(), 1);
}

TEST_F(MountDialogTest, NoFreeLetterClosesWithoutARequest)
{
    // Takes all 26 letters, so "Auto:" has nothing to choose from.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_host.usedDrives.append({QString(QLatin1Char(letter)) + QLatin1Char(':'), {}});
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    HostSelection host(QStringLiteral("windows"), false, server.address());
    MountDialog* dialog = open();
    // "Auto:" is offered even when no letter is free. That no letter can be found comes out only
    // on mounting, which then ends as Rejected.
    EXPECT_EQ(dialog->driveLetters(), QStringList{QStringLiteral("Auto:")});
    dialog->selectRemote(QStringLiteral("gd"));
    QSignalSpy finished(dialog, &QDialog::finished);
    runTask(dialog->mountRemote());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Rejected));
    EXPECT_EQ(server.requestCount("/mount/mount"), 0);
}

TEST_F(MountDialogTest, LocalPathModeMountsOnAFolderBelowADriveRoot)
{
    m_host.usedDrives = {{QStringLiteral("C:"), {}}, {QStringLiteral("D:"), {}}};
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    HostSelection host(QStringLiteral("windows"), false, server.address());
    SyncItemsInfo& info = SyncItemsInfo::instance();
    info.localPaths = {QStringLiteral("C:/"), QStringLiteral("D:/")};
    info.setSyncInfo(0, QStringLiteral("D:/"), QStringLiteral("Data"));
    MountDialog* dialog = open();
    // The dialog was opened without a panel, yet this mode takes its target from panel 0: "D:/"
    // becomes the chosen root and "Data" the path below it, shown as "/Data".
    dialog->setMountToLocalPath(true);
    EXPECT_EQ(dialog->selectedTarget(), QStringLiteral("D:/"));
    EXPECT_EQ(dialog->targetPath(), QStringLiteral("/Data"));
    dialog->selectRemote(QStringLiteral("gd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("mnt"));
    runTask(dialog->mountRemote());
    // Root, path and folder name are joined with single slashes: "D:/", "/Data" and "mnt" give
    // "D:/Data/mnt".
    EXPECT_EQ(sentMount(server).value("mountPoint").toString(), QStringLiteral("D:/Data/mnt"));
    EXPECT_EQ(info.localPaths.last(), QStringLiteral("D:/Data/mnt/"));
    // The folder is looked into before the mount, and not made on a Windows host.
    EXPECT_GE(server.requestCount("/operations/list"), 1);
    EXPECT_EQ(server.requestCount("/operations/mkdir"), 0);
}

TEST_F(MountDialogTest, AMacHostMakesTheFolderFirstAndSendsEveryOption)
{
    m_host.macFuse = true;
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    HostSelection host(QStringLiteral("darwin"), true, server.address());
    // The remote is given without a colon here, and the preset must take it just like "box:".
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("box"), QString());
    MountDialog* dialog = open(0);
    EXPECT_EQ(dialog->driverAlert(), nullptr);
    runTask(dialog->mountRemote());
    const QString path = QStringLiteral("Users/") + mountform::currentUsername() + QStringLiteral("/box");
    QByteArray mkdir;
    // Keeps the body of the last mkdir request. If there was none, the body stays empty and the
    // comparisons below fail.
    for (const auto& request : server.requests())
        if (request.path == "/operations/mkdir")
            mkdir = request.body;
    // The folder is made relative to the file system "/", so "remote" has no leading slash, while
    // the mount point below is the same path made absolute.
    EXPECT_EQ(QJsonDocument::fromJson(mkdir).object().value("remote").toString(), path);
    EXPECT_EQ(QJsonDocument::fromJson(mkdir).object().value("fs").toString(), QStringLiteral("/"));
    const QJsonObject sent = sentMount(server);
    EXPECT_EQ(sent.value("mountPoint").toString(), QLatin1Char('/') + path);
    // Sent even though it is false, unlike on a Windows host, where the key is left out.
    EXPECT_EQ(sent.value("mountOpt").toObject().value("AllowNonEmpty"), QJsonValue(false));
    // The fields hold text, but the engine gets JSON numbers: the string "511" would not compare
    // equal to this value.
    EXPECT_EQ(sent.value("vfsOpt").toObject().value("DirPerms"), QJsonValue(511));
    EXPECT_EQ(sent.value("vfsOpt").toObject().value("FilePerms"), QJsonValue(438));
    EXPECT_EQ(sent.value("vfsOpt").toObject().value("CacheMode"), QJsonValue("writes"));
}

TEST_F(MountDialogTest, TheDriverCheckAdvisesAndNeverBlocks)
{
    // One host and what it should show. "internal" means an embedded engine, whose machine can be
    // checked for a driver; "driver" is the answer that check gets.
    struct Case
    {
        const char* os;
        bool internal;
        bool driver;
        const char* title; // empty: no alert
        const char* text;
        bool download;
    };
    const Case cases[] = {
        {"windows", true, false, "Error", "WinFSP is not installed. Please check WinFSP Driver.", true},
        {"windows", true, true, "", "", false},
        {"darwin", true, false, "Error",
         "MacFUSE/FUSE-T is not installed. Please check MacFUSE/FUSE-T Driver.", true},
        {"darwin", true, true, "", "", false},
        {"linux", true, false, "", "", false},
        {"linux", false, false, "Warning",
         "Cannot check if software for mounting is installed on remote system.", false},
    };
    for (const Case& c : cases) {
        // Both drivers get the same answer, so a case needs no separate flag per system. An
        // embedded Linux engine shows no alert although both are false.
        m_host.winFsp = m_host.macFuse = c.driver;
        UsageDataCollector::instance().clear();
        HostSelection host(QString::fromLatin1(c.os), c.internal);
        MountDialog* dialog = open();
        CustomDialog* alert = dialog->driverAlert();
        const std::string label = std::string(c.os) + (c.internal ? " embedded" : " external");
        // An empty title has the terminating zero as its first character, so this branch takes the
        // cases without an alert.
        if (!*c.title) {
            EXPECT_EQ(alert, nullptr) << label;
        } else {
            ASSERT_NE(alert, nullptr) << label;
            bool textShown = false;
            bool titleShown = false;
            for (QLabel* l : alert->findChildren<QLabel*>()) {
                // Only the beginning is compared, so a label may go on after the sentence; the
                // title has to match whole.
                textShown |= l->text().startsWith(QLatin1String(c.text));
                titleShown |= l->text() == QLatin1String(c.title);
            }
            EXPECT_TRUE(textShown) << label;
            EXPECT_TRUE(titleShown) << label;
            // The button is there exactly when a download is expected: the warning about an
            // external Linux host has none, because there is no finding to act on.
            EXPECT_EQ(alert->findChild<QPushButton*>(QStringLiteral("downloadDriverButton")) != nullptr,
                      c.download)
                << label;
            // Read before the button is clicked, as the click records an event of its own and
            // becomes the last one.
            EXPECT_EQ(UsageDataCollector::instance().events().last().name,
                      QStringLiteral("show_mount_driver_not_installed"));
            if (c.download) {
                // The download page opens; the alert stays.
                m_host.pages.clear();
                alert->findChild<QPushButton*>(QStringLiteral("downloadDriverButton"))->click();
                EXPECT_EQ(UsageDataCollector::instance().events().last().name,
                          QStringLiteral("click_download_mount_driver"));
                const bool windows = QLatin1String(c.os) == QLatin1String("windows");
                EXPECT_EQ(m_host.pages,
                          QStringList{QString::fromLatin1(windows ? platform::kWinFspDownloadUrl
                                                                  : platform::kFuseTDownloadUrl)})
                    << label;
                EXPECT_EQ(dialog->driverAlert(), alert);
            }
            alert->findChild<QPushButton*>(QStringLiteral("driverOkButton"))->click();
            // The alert may go only once events are processed again, so its end is waited for.
            EXPECT_TRUE(waitUntil([&] { return dialog->driverAlert() == nullptr; }));
            EXPECT_TRUE(dialog->isVisible()) << label; // the mount dialog stays usable
        }
        mounttest::closeDialogs();
    }
}

TEST_F(MountDialogTest, WhatCannotBeMountedIsToldAndNothingIsSent)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    HostSelection host(QStringLiteral("linux"), false, server.address());
    MountDialog* dialog = open();

    // No remote has been chosen yet, and this is checked before the folder name, which is empty as
    // well.
    runTask(dialog->mountRemote());
    ASSERT_NE(dialog->mountAlert(), nullptr);
    EXPECT_EQ(dialogsShowing(QStringLiteral("To proceed with the mount, you need to select a remote. Please "
                                            "select a remote and try again."))
                  .size(),
              1);
    mounttest::closeDialogs();

    dialog = open();
    dialog->selectRemote(QStringLiteral("gd"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"));
    // The name must be a single folder below the target. "a/b" and "a\b" would name two levels,
    // "." the target itself and ".." its parent, and an empty name would leave no folder to mount
    // on.
    for (const char* bad : {"", "a/b", "a\\b", ".", ".."}) {
        name->setText(QString::fromLatin1(bad));
        runTask(dialog->mountRemote());
        ASSERT_NE(dialog->mountAlert(), nullptr) << bad;
        // Closed before the next name is tried, so that the next pass finds an alert raised for
        // its own name.
        dialog->mountAlert()->done(QDialog::Rejected);
    }
    // A valid name again, so that the only thing left to refuse is the cache age.
    name->setText(QStringLiteral("gd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("cacheMaxAgeEdit"))->setText(QStringLiteral("an hour"));
    runTask(dialog->mountRemote());
    EXPECT_EQ(
        dialogsShowing(QStringLiteral("Cache max age must be a duration such as 1h30m, 10m or 90s.")).size(),
        1);
    // Counted over all the attempts of this test, so a single request from one of them would show
    // here.
    EXPECT_EQ(server.requestCount("/mount/mount"), 0);
    EXPECT_EQ(server.requestCount("/operations/mkdir"), 0);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MountDialogTest, ARefusedMountShowsTheFailureAndKeepsTheDialog)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // With status 500 the fake engine refuses the mount itself, while folder listings are still
    // answered as usual.
    answerMounts(server, 500);
    HostSelection host(QStringLiteral("linux"), false, server.address());
    MountDialog* dialog = open();
    dialog->selectRemote(QStringLiteral("gd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("gd"));
    QSignalSpy finished(dialog, &QDialog::finished);
    runTask(dialog->mountRemote());
    EXPECT_EQ(dialogsShowing(QStringLiteral("Failed to mount")).size(), 1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->folderName(), QStringLiteral("gd"));
    // The request did go out, on the preset target "/tmp" joined with the name, so the failure
    // comes from the answer and not from a check in the dialog.
    EXPECT_EQ(sentMount(server).value("mountPoint").toString(), QStringLiteral("/tmp/gd"));
    // A target joins the local paths only after a mount has succeeded.
    EXPECT_TRUE(SyncItemsInfo::instance().localPaths.isEmpty());
}

TEST_F(MountDialogTest, ANonEmptyFolderIsKeptUnlessTheUserAllowsIt)
{
    // A real engine is needed here: the fake answers list every folder as empty, so the check for
    // a non-empty target would find nothing.
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // Makes "target/box" a folder with content. The fields below put the mount exactly there.
    session.writeFile(QStringLiteral("target/box/keep.txt"), "kept");
    MountDialog* dialog = open();
    dialog->selectRemote(QStringLiteral("box"));
    dialog->findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))
        ->setText(session.path(QStringLiteral("target")));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("box"));
    // The permission is off unless the user turns it on, and the refusal below rests on that.
    EXPECT_FALSE(dialog->allowNonEmpty());
    runTask(dialog->mountRemote());
    // The message names the full path, target and folder name joined, so the user can tell which
    // folder is meant.
    EXPECT_EQ(dialogsShowing(
                  AppLocalizations::current().mountTargetNotEmpty(session.path(QStringLiteral("target/box"))))
                  .size(),
              1);
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty()); // no mount was asked for
    EXPECT_EQ(session.readFile(QStringLiteral("target/box/keep.txt")), QByteArray("kept"));
}

TEST_F(MountDialogTest, HintsFollowTheTexts)
{
    HostSelection host(QStringLiteral("linux"), false);
    MountDialog* dialog = open();
    dialog->setShowAdvanced(true);
    auto* size = dialog->findChild<QLineEdit*>(QStringLiteral("cacheMaxSizeEdit"));
    auto* hint = dialog->findChild<QLabel*>(QStringLiteral("cacheMaxSizeEditHint"));
    const QString description = AppLocalizations::current().cacheMaxSizeDescription();
    // Sizes count in steps of 1024: 1048576 is 1024 x 1024, or 1.00 MB, and 1073741824 is 1.00 GB.
    // "-1" shows no size, and text that is not a number counts as 0.
    const std::pair<const char*, const char*> cases[] = {
        {"-1", ""}, {"1048576", "(1.00 MB)"}, {"1073741824", "(1.00 GB)"}, {"abc", "(0.00 MB)"}};
    for (const auto& [text, shown] : cases) {
        size->setText(QString::fromLatin1(text));
        // For "-1" the expected hint still ends in the space that separates the description from
        // the size.
        EXPECT_EQ(hint->text(), QStringLiteral("*") + description + QLatin1Char(' ') + QLatin1String(shown))
            << text;
    }
    // A duration typed either way: as the user reads it, or in the engine's nanoseconds.
    auto* age = dialog->findChild<QLineEdit*>(QStringLiteral("cacheMaxAgeEdit"));
    const QString durationHint = QStringLiteral("*") + AppLocalizations::current().durationFieldDescription();
    // Three spellings of one value: 3600000000000 nanoseconds are 3600 seconds, which is 60
    // minutes.
    for (const char* text : {"3600000000000", "1h", "60m"}) {
        age->setText(QString::fromLatin1(text));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cacheMaxAgeEditHint"))->text(),
                  durationHint + QStringLiteral(" (60.00 minutes)"))
            << text;
    }
}

// Over a window of 1280 x 800 every label and button of the dialog shows its whole text in every
// language, on either kind of host, the advanced options and the local-path row included; a
// label that has no room ends in "…" and shows whole in its tooltip.
TEST_F(MountDialogTest, NoTextIsCutInAnyLanguage)
{
    m_window.resize(1280, 800);
    for (const char* os : {"linux", "windows"}) {
        HostSelection host(QString::fromLatin1(os), false);
        for (const QLocale& locale : interfaceLanguages()) {
            // Applied before the dialog is opened, so its texts are made and measured in this
            // language from the start.
            applyInterfaceLanguage(locale);
            MountDialog* dialog = open();
            dialog->setShowAdvanced(true);
            // The box is looked up and may be missing, so a host whose dialog has none goes
            // through the same checks.
            if (auto* localPath = dialog->findChild<QCheckBox*>(QStringLiteral("localPathCheck")))
                localPath->setChecked(true);
            // Gives the layout time to settle after the extra rows appear; before that, labels
            // could be measured at an old size.
            QTest::qWait(20);
            const QStringList cut = cutTexts(dialog) + elidedWithoutTooltip(dialog);
            // An EXPECT keeps the loop going, so one run reports the cut texts of all languages,
            // and the language is put back at the end.
            EXPECT_TRUE(cut.isEmpty()) << os << " " << locale.name().toStdString() << ":\n"
                                       << cut.join(QLatin1Char('\n')).toStdString();
            // Leaves a picture of the German dialog in the temp folder to look at. Whether saving
            // it works does not affect the test.
            if (QLatin1String(os) == QLatin1String("linux") && locale.language() == QLocale::German)
                dialog->grab().save(QDir::temp().filePath(QStringLiteral("mount_dialog_de.png")));
            mounttest::closeDialogs();
        }
    }
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(MountDialogTest, DurationsReadAsDurationsAndTheNetworkDriveIsForWindowsHosts)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    for (const char* os : {"linux", "windows"}) {
        SCOPED_TRACE(os);
        HostSelection host(QString::fromLatin1(os), false, server.address());
        MountDialog* dialog = open();
        dialog->setShowAdvanced(true);
        const bool windows = QLatin1String(os) == QLatin1String("windows");
        EXPECT_EQ(dialog->findChild<QCheckBox*>(QStringLiteral("networkModeCheck")) != nullptr, windows);
        // The engine's defaults, in nanoseconds, read as durations.
        auto* age = dialog->findChild<QLineEdit*>(QStringLiteral("cacheMaxAgeEdit"));
        auto* dirCache = dialog->findChild<QLineEdit*>(QStringLiteral("dirCacheTimeEdit"));
        // The expected text is made from the value the controller holds, with the form's own
        // helpers, so the test follows the default and does not fix it.
        EXPECT_EQ(
            age->text(),
            mountform::formatDuration(
                mountform::parseWholeNumber(
                    MountController::instance().optionsForSelectedConnection().vfs.cacheMaxAgeController.text)
                    .value_or(-2)));
        // A value left in nanoseconds would show runs of zeros: one hour is 3600000000000.
        EXPECT_FALSE(age->text().contains(QStringLiteral("000000")));
        EXPECT_FALSE(dirCache->text().contains(QStringLiteral("000000")));
        mounttest::closeDialogs();
    }
    // What the user typed is sent in the engine's nanoseconds.
    HostSelection host(QStringLiteral("linux"), false, server.address());
    MountDialog* dialog = open();
    dialog->setShowAdvanced(true);
    dialog->selectRemote(QStringLiteral("gd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"))->setText(QStringLiteral("gd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("cacheMaxAgeEdit"))->setText(QStringLiteral("1h30m"));
    dialog->findChild<QLineEdit*>(QStringLiteral("dirCacheTimeEdit"))->setText(QStringLiteral("90s"));
    runTask(dialog->mountRemote());
    const QJsonObject vfs = sentMount(server).value("vfsOpt").toObject();
    // 1h30m is 5400 seconds, or 5.4 million million nanoseconds, and 90s is 90 thousand million.
    // Both are too large for toInt(), but a double holds them exactly.
    EXPECT_EQ(vfs.value("CacheMaxAge").toDouble(), 5'400'000'000'000.0);
    EXPECT_EQ(vfs.value("DirCacheTime").toDouble(), 90'000'000'000.0);
}

// Choosing a remote chooses the remote and its root; the folder name is the user's alone.
TEST_F(MountDialogTest, ChoosingARemoteTypesNothingIntoTheFolderName)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    answerMounts(server, 200);
    HostSelection host(QStringLiteral("linux"), true, server.address()); // its driver is there
    // The key press below needs a second entry to move to, so both remotes must have arrived
    // before the dialog is opened.
    ASSERT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 2; }));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("box:"), QStringLiteral("Docs"));
    MountDialog* dialog = open(1);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("folderNameEdit"));
    EXPECT_EQ(dialog->selectedRemote(), QStringLiteral("box"));
    EXPECT_EQ(name->text(), QString());
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("remoteBox"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down); // the next remote, as the keyboard chooses it
    EXPECT_EQ(dialog->selectedRemote(), QStringLiteral("gd"));
    // The preset "/Docs" belonged to "box". Choosing another remote goes back to the root, so that
    // no path of the old remote is mounted from the new one.
    EXPECT_EQ(dialog->remotePath(), QStringLiteral("/"));
    EXPECT_EQ(name->text(), QString());
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("m1"));
    EXPECT_EQ(name->text(), QStringLiteral("m1"));
    // A mount that succeeds closes the dialog: where it mounts is read before.
    const QString target = dialog->targetPath();
    // Uses the button as a user would. The click returns before the request has gone out, so the
    // server's count is waited for.
    dialog->findChild<QPushButton*>(QStringLiteral("mountButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/mount/mount") == 1; }));
    EXPECT_EQ(sentMount(server).value("mountPoint").toString(), QDir(target).filePath(QStringLiteral("m1")));
    EXPECT_TRUE(sentMount(server).value("fs").toString().startsWith(QStringLiteral("gd:")));
}

// The dialog offers the engine's remotes as they are when it opens, also after a change made
// outside the program.
TEST_F(MountDialogTest, TheRemotesOfferedAreTheEnginesWhenTheDialogOpens)
{
    EngineSession session(QStringLiteral("[box]\ntype = alias\nremote = /tmp\n"));
    ASSERT_TRUE(session.ok());
    // The program must know "box" first. Otherwise the dialog could pass just because the list had
    // never been loaded.
    ASSERT_TRUE(waitUntil([] { return fetchRemoteListProvider().getRemoteItem("box").has_value(); }));
    // Sent straight to the engine, so the program's own list is out of date until something
    // fetches it again.
    session.engineCall(
        QStringLiteral("config/create"),
        {{"name", "fresh"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", "/tmp"}}}});
    session.engineCall(QStringLiteral("config/delete"), {{"name", "box"}});
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("box:"), QStringLiteral("Docs"));
    MountDialog* dialog = open(1);
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("remoteBox"));
    // Reads the entries anew on each call, which lets the wait below follow the list while it
    // changes.
    const auto offered = [box] {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    };
    // The new list arrives after the dialog is open, so the old entry may show for a moment. On a
    // timeout the entries found are printed.
    EXPECT_TRUE(waitUntil([&] { return offered() == QStringList{"fresh"}; }))
        << offered().join(',').toStdString();
    // The panel still names "box", but a preset must not hold on to a remote the engine no longer
    // has.
    EXPECT_FALSE(dialog->selectedRemote().has_value());
}

TEST_F(MountDialogTest, ARemoteThatIsGoneIsNotOffered)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    QByteArray remotes = R"({"remotes":["box","gd"]})";
    // The list is captured by reference: assigning to it further down changes the next answer
    // without a new handler.
    server.setHandler([&remotes](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = remotes;
        else if (request.path == "/config/get")
            response.body = R"({"type":"drive"})";
        return response;
    });
    HostSelection host(QStringLiteral("linux"), false, server.address());
    ASSERT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 2; }));
    const auto offered = [](MountDialog* dialog) {
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("remoteBox"));
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    };
    // An explorer tab may still show a remote deleted since.
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("old:"), QStringLiteral("Docs"));
    MountDialog* dialog = open(1);
    // "old" is not among the engine's remotes, so the preset drops it and leaves the choice empty
    // instead of taking the first entry.
    EXPECT_FALSE(dialog->selectedRemote().has_value());
    EXPECT_EQ(offered(dialog), (QStringList{"box", "gd"}));
    EXPECT_EQ(dialog->folderName(), QString());

    // Deleted while the dialog is open: it goes from the list, and from the choice.
    dialog->selectRemote(QStringLiteral("box"));
    remotes = R"({"remotes":["gd"]})";
    // Runs until the new list is in, so the open dialog has been told about it when the checks
    // follow.
    runTask(fetchRemoteListProvider().fetchCurrent());
    EXPECT_EQ(offered(dialog), QStringList{"gd"});
    EXPECT_FALSE(dialog->selectedRemote().has_value());
    // The dropped choice also has to count when mounting: a request for "box" would name a remote
    // that is gone.
    runTask(dialog->mountRemote());
    EXPECT_EQ(server.requestCount("/mount/mount"), 0);
    mounttest::closeDialogs();

    // A local folder of the panel is no remote, and is offered.
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("/srv/data"));
    dialog = open(0);
    EXPECT_EQ(dialog->selectedRemote(), QStringLiteral("/"));
}

TEST_F(MountDialogTest, BrowseNeedsARemoteAndFillsThePath)
{
    HostSelection host(QStringLiteral("linux"), false);
    MountDialog* dialog = open();
    QSignalSpy opened(dialog, &MountDialog::browseDialogOpened);
    dialog->showBrowseFolderDialog(QStringLiteral("Mount"));
    // Without a remote there is nothing to browse, so no picker is opened.
    EXPECT_TRUE(opened.isEmpty());

    // An old path is typed first to show that choosing a remote replaces it, here with "/".
    dialog->findChild<QLineEdit*>(QStringLiteral("remotePathEdit"))->setText(QStringLiteral("/old"));
    dialog->selectRemote(QStringLiteral("gd"));
    EXPECT_EQ(dialog->remotePath(), QStringLiteral("/"));
    dialog->showBrowseFolderDialog(QStringLiteral("Mount"));
    ASSERT_EQ(opened.size(), 1);
    // The signal carries a plain QDialog pointer, so the cast also checks that the dialog opened
    // is the folder picker.
    auto* picker = qobject_cast<BrowseFolderSelectDialog*>(opened.first().first().value<QDialog*>());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->remoteName(), QStringLiteral("gd"));
    EXPECT_FALSE(picker->barrierDismissible());
    // Emitted by hand, so the test needs no engine that can list "gd". The picker gives a path
    // without a leading slash, and the dialog adds one.
    emit picker->folderChosen(QStringLiteral("Photos/2024"));
    EXPECT_EQ(dialog->remotePath(), QStringLiteral("/Photos/2024"));
    picker->reject();

    // The target below a Linux host's root can be browsed too.
    dialog->showBrowseFolderDialog(QStringLiteral("Target"));
    ASSERT_EQ(opened.size(), 2);
    picker = qobject_cast<BrowseFolderSelectDialog*>(opened.last().first().value<QDialog*>());
    // For the target the picker is opened on "/", the host's own file system, and not on the
    // chosen remote "gd".
    EXPECT_EQ(picker->remoteName(), QStringLiteral("/"));
    emit picker->folderChosen(QStringLiteral("srv/mounts"));
    EXPECT_EQ(dialog->targetPath(), QStringLiteral("/srv/mounts"));
}

TEST_F(MountDialogTest, ShowRecordsItsUsageEvent)
{
    HostSelection host(QStringLiteral("linux"), false);
    // Goes through show() and not the fixture's open(), which builds the dialog directly. The
    // event has to be there as soon as show() returns.
    MountDialog* dialog = MountDialog::show(&m_window, 0);
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("show_mount_dialog"));
    EXPECT_TRUE(dialog->barrierDismissible());
    // There is no panel 5, so the start is an empty remote at the root.
    EXPECT_EQ(MountDialog::startFrom(5), (SyncInfo{QString(), QStringLiteral("/")}));
}

// The mark of the empty folder name field and the hints under the advanced fields are texts
// that can be read on the panel they stand on, in both themes.
TEST_F(MountDialogTest, TheRequiredMarkAndTheHintsCanBeReadInBothThemes)
{
    HostSelection host(QStringLiteral("linux"), false);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        // Applied before the dialog is opened, so its labels are made with the colours of this
        // theme.
        applyAppTheme(
            createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates)));
        MountDialog* dialog = open();
        dialog->setShowAdvanced(true);
        auto* required = dialog->findChild<QLabel*>(QStringLiteral("folderNameMark"));
        ASSERT_TRUE(required);
        ASSERT_TRUE(waitUntil([&] { return required->isVisible(); }));
        EXPECT_EQ(required->text(), AppLocalizations::current().thisFieldIsRequired());
        // The advanced fields are laid out once they show: the texts are read when they stand out,
        // or when that wait runs out.
        const auto faintTexts = [&] {
            // Measures the four labels afresh on each call and returns those that are hard to
            // read. A missing label is reported by name, so it fails the test without a null
            // pointer being used.
            QStringList faint;
            for (const char* name :
                 {"folderNameMark", "cacheMaxSizeEditHint", "cacheMaxAgeEditHint", "dirCacheTimeEditHint"}) {
                auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
                if (!label) {
                    faint << QStringLiteral("%1: missing").arg(QString::fromLatin1(name));
                    continue;
                }
                // Measured on the label as drawn in its window, so the background it really stands
                // on counts. A ratio of 4.31 is reported as "folderNameMark: 4.31", while 4.5
                // itself passes.
                if (const double ratio = pixels::strongest(pixels::inWindow(label)); ratio < 4.5)
                    faint << QStringLiteral("%1: %2").arg(QString::fromLatin1(name)).arg(ratio, 0, 'f', 2);
            }
            return faint;
        };
        // The result of the wait is not used: the check below measures once more and names the
        // labels that are still too faint.
        waitUntil([&] { return faintTexts().isEmpty(); }, 5000);
        EXPECT_TRUE(faintTexts().isEmpty()) << faintTexts().join(", ").toStdString();
        mounttest::closeDialogs();
    }
    // The theme belongs to the whole process, so the light one is put back for the tests that
    // follow.
    applyAppTheme(
        createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English, QLocale::UnitedStates)));
}
