/*
 * Drives a TrayManager through closing and quitting with a real CommServer, a plain QWidget as
 * main window, and raw sockets or a CommClient as the additional windows. The fixture swaps
 * process exit and the engine calls for counters, so a quit leaves a record in `m_exits` and the
 * test goes on. Most tests start `requestClose()` or `processMainAppQuit()`, let the coroutine
 * wait at its dialog, click a button, then await the task and check window, counters and socket
 * traffic. Job state, settings, window id and port are process-wide, so the order of setup, reset
 * and teardown matters. One test runs a real engine with a slow copy to see what a quit leaves on
 * disk.
 */
#include "view/tray_manager.h"

#include "controller/provider/job_stats_provider.h"
#include "controller/settings_controller.h"
#include "controller/window_messages/comm_client.h"
#include "controller/window_messages/comm_server.h"
#include "l10n/app_localizations.h"
#include "platform/termination_request.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/temp_preferences.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/talker.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/modal_barrier_dialog.h"
#include "view/dlg_util.h"
#include "view/key_handler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The server, the raw sockets and the real client all take this one key, so the handshakes here
// match what the server was built with.
const QString kKey = QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

// Polls the descendants of `host` until one is visible, and returns null when the time runs out.
// With several visible dialogs the last in child order wins, so a test with two open dialogs needs
// another way to pick. Tests that expect no dialog pass a short timeout, because that wait runs to
// its end when they are right.
CustomDialog* openDialog(QWidget& host, int timeoutMs = 3000)
{
    CustomDialog* found = nullptr;
    waitUntil(
        [&] {
            for (auto* d : host.findChildren<CustomDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// Compares a label's whole text, so a label that merely contains the text does not count.
bool showsText(CustomDialog* dialog, const QString& text)
{
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

// An additional window on the other end of a raw socket, answering as the test says.
class FakeWindow
{
public:
    // Returns once the server has reported the login or after the timeouts, without failing the
    // test itself. `jobsReply` is sent without its newline in the argument: "yes" goes out as
    // "yes\n". The lambda captures `this`, so the object must stay where it was built.
    FakeWindow(CommServer& server, int windowId, QByteArray jobsReply) : m_jobsReply(std::move(jobsReply))
    {
        // The spy has to exist before the socket connects, or a quick login could be signalled
        // unseen. It is created per window, so the expected count is 1 even for a second window on
        // the same server.
        QSignalSpy accepted(&server, &CommServer::clientAuthenticated);
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
        m_socket.waitForConnected(3000);
        // The login is one text line holding window id and key, so id 2 sends "auth_key:2:"
        // followed by the key and a newline.
        m_socket.write(QStringLiteral("auth_key:%1:%2\n").arg(windowId).arg(kKey).toLatin1());
        m_socket.flush();
        waitUntil([&] { return accepted.count() == 1; }, 3000);
        // Connected after the login wait. Bytes that came earlier stay in the socket's buffer and
        // are picked up by the next `readAll()`.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            // TCP may split or join lines, so the bytes are gathered and the question is looked
            // for at the end of the whole. Nothing is cleared, which lets a test check that a
            // command did not come at any time up to then.
            m_received += m_socket.readAll();
            if (!m_jobsReply.isEmpty() && m_received.endsWith("has_jobs_running\n")) {
                m_socket.write(m_jobsReply + '\n');
                m_socket.flush();
            }
        });
    }
    QByteArray received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_jobsReply; // empty: never answers
    QByteArray m_received;
};

// Members are destroyed in reverse order: the server goes before the window its hook looks at, and
// the preferences store goes last of these three.
class TrayManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsControllerProvider(); // made now, over the test's store
        Global::talker().clear();
        // `commPort()` hands out a reference to process-wide state. It is saved before the server
        // starts so that TearDown can put it back.
        m_savedPort = commPort();
        CommServer::Hooks hooks;
        // Two conditions, because `m_window` also plays an additional window. Clearing the flag
        // reports the main window as hidden while `m_window` stays on screen to host dialogs.
        hooks.isMainWindowVisible = [this] { return m_mainCountsAsVisible && m_window.isVisible(); };
        CommServer::Options options;
        // A window that does not answer costs a quit about this long, well inside the 3000 ms
        // limit of the silent window test.
        options.replyTimeout = 300ms;
        m_server = std::make_unique<CommServer>(0, kKey, hooks, options);
        // Clients ask `port()` for the port in use, as the constructor was given 0. A failed start
        // is fatal and keeps the test body from running.
        ASSERT_TRUE(m_server->start());
        m_window.resize(900, 700);
        m_window.show();
        setScaffoldContext(&m_window);
    }
    void TearDown() override
    {
        // The context is cleared while `m_window` still exists, so no pointer to a destroyed
        // window is left behind for the next test.
        setScaffoldContext(nullptr);
        Global::windowId = 0;
        commPort() = m_savedPort;
    }

    // `engine`: the quit stops the jobs of that real engine, then ends it.
    std::unique_ptr<TrayManager> makeTray(CommClient* client = nullptr, EngineSession* engine = nullptr)
    {
        TrayManager::Dependencies deps;
        // With no engine there is nothing to stop, so an empty coroutine stands in. With one, the
        // member keeps its default and the stop requests reach that engine.
        if (!engine)
            deps.stopTransfers = []() -> QCoro::Task<void> { co_return; };
        deps.window = [this] { return &m_window; };
        deps.server = m_server.get();
        deps.client = client;
        deps.trayAvailable = [this] { return m_trayAvailable; };
        // QCoro tasks start running when called and this one awaits nothing, so the count is
        // already raised when the call returns. The engine is held by raw pointer and must outlive
        // the tray.
        deps.killEngine = [this, engine]() -> QCoro::Task<void> {
            ++m_engineKills;
            if (engine)
                engine->engine().stop();
            co_return;
        };
        deps.leaveEngine = [this]() -> QCoro::Task<void> {
            ++m_engineLeaves;
            co_return;
        };
        // Codes are appended rather than stored singly, so comparing with `{0}` proves one exit
        // with code 0, not two.
        deps.exit = [this](int code) { m_exits.append(code); };
        return std::make_unique<TrayManager>(deps);
    }
    // A missing key reads as an invalid QVariant, which `toBool()` turns into false, so a fresh
    // store means not yet warned.
    bool warned() const { return Preferences::store().value(QStringLiteral("tray_already_warned")).toBool(); }

    TempPreferences m_prefs;
    QWidget m_window;
    std::unique_ptr<CommServer> m_server;
    bool m_trayAvailable = true;
    bool m_mainCountsAsVisible = true; // false: the main window is hidden in its own process
    int m_engineKills = 0;
    int m_engineLeaves = 0; // the engine told to run on without the program
    QList<int> m_exits;
    int m_savedPort = 0;
};

} // namespace

// The close waits at the notice, so the dialog is found and clicked before the task is awaited.
// Awaiting first would block, since nobody would answer.
TEST_F(TrayManagerTest, FirstCloseTellsOfTheTrayOnceThenHidesTheWindow)
{
    m_prefs.recordUsageEvents();
    auto tray = makeTray();
    auto closing = tray->requestClose();
    CustomDialog* notice = openDialog(m_window);
    ASSERT_TRUE(notice);
    const AppLocalizations& l10n = AppLocalizations::current();
    EXPECT_TRUE(showsText(notice, l10n.runInBackgroundNotice()));
    EXPECT_TRUE(showsText(notice, l10n.appRunningInBackgroundTitle()));
    // The notice informs and offers no way to call the close off, unlike the quit question, which
    // has this button.
    EXPECT_FALSE(notice->findChild<QToolButton*>(QStringLiteral("confirmCloseButton")));
    notice->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->click();
    runTask(std::move(closing));
    EXPECT_TRUE(warned());
    EXPECT_FALSE(m_window.isVisible());
    ASSERT_TRUE(tray->trayIcon());
    EXPECT_TRUE(m_exits.isEmpty()); // the program goes on in the tray
    // The collector may hold other events too, so the result is accumulated over all of them
    // instead of being read from the last.
    bool recorded = false;
    for (const auto& event : UsageDataCollector::instance().events())
        recorded =
            recorded || (event.name == QStringLiteral("on_close_window") &&
                         event.parameters == QJsonObject{{"isMainWindow", true}, {"forceDestroy", false}});
    EXPECT_TRUE(recorded);

    // The second close hides without a word.
    m_window.show();
    runTask(tray->requestClose());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_FALSE(openDialog(m_window, 200));
}

TEST_F(TrayManagerTest, NoNoticeWhileAnAdditionalWindowIsOpen)
{
    FakeWindow other(*m_server, 1, "no");
    auto tray = makeTray();
    runTask(tray->requestClose());
    EXPECT_FALSE(m_window.isVisible());
    // The warning stays unspent, so a later close with no other window open can still show it.
    EXPECT_FALSE(warned());
}

TEST_F(TrayManagerTest, WithoutATrayClosingTheMainWindowQuitsAndItsDialogsGoOrStayWithIt)
{
    m_trayAvailable = false;
    const AppLocalizations& l10n = AppLocalizations::current();
    struct Case
    {
        const char* name;
        bool jobsElsewhere;
        bool kill;
        const char* answer; // the question's button, or none
    };
    // The first case quits unasked and kills the engine: kills 1, leaves 0. The second asks and
    // stays: both 0. The third asks, quits and leaves the engine running: kills 0, leaves 1.
    for (const Case& c : {Case{"nothing runs", false, true, nullptr},
                          Case{"a job runs, kept", true, true, "confirmCloseButton"},
                          Case{"a job runs, quit", true, false, "confirmProceedButton"}}) {
        SCOPED_TRACE(c.name);
        settingsControllerProvider().updateKillRcloneWithApp(c.kill);
        m_exits.clear();
        m_engineKills = 0;
        m_engineLeaves = 0;
        m_window.show();
        FakeWindow other(*m_server, 1, c.jobsElsewhere ? "yes" : "no");
        auto tray = makeTray();
        // Holds the task started inside the key handler, which has no caller to await it. Being
        // declared after `tray`, it is destroyed before it.
        std::optional<QCoro::Task<void>> closing;
        MainKeyHandler keys([&] { closing.emplace(tray->requestClose()); });
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        // A dialog of the window is open, as Settings may be.
        QPointer<CustomDialog> open = showAlertDialog(QStringLiteral("OK"), QStringLiteral("Remote deleted"),
                                                      &m_window, QStringLiteral("Notice"));
        ASSERT_TRUE(QTest::qWaitForWindowActive(open));
        ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() != nullptr; }, 2000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);

        if (c.answer) {
            CustomDialog* question = nullptr;
            // Two dialogs are visible at this point, so the question is identified as the active
            // window that is not `open` and carries the text for the current setting.
            ASSERT_TRUE(waitUntil(
                [&] {
                    question = qobject_cast<CustomDialog*>(QApplication::activeWindow());
                    return question && question != open.data() &&
                           showsText(question, TrayManager::prepareDialogContent(c.kill));
                },
                3000));
            EXPECT_TRUE(showsText(question, l10n.warning()));
            question->findChild<QAbstractButton*>(QString::fromLatin1(c.answer))->click();
        }
        // No button means no question, which is a quit. The QByteArray makes this a comparison of
        // characters, where two `const char*` would compare addresses.
        const bool quits = !c.answer || QByteArray(c.answer) == "confirmProceedButton";
        if (quits) {
            ASSERT_TRUE(waitUntil([&] { return m_exits == QList<int>{0}; }, 5000));
            EXPECT_EQ(m_engineKills, c.kill ? 1 : 0);
            EXPECT_EQ(m_engineLeaves, c.kill ? 0 : 1);
            EXPECT_TRUE(waitUntil([&] { return other.received().endsWith("terminate\n"); }, 2000));
            // The window and its dialog go together.
            EXPECT_FALSE(m_window.isVisible());
            ASSERT_TRUE(open);
            EXPECT_FALSE(open->isVisible());
        } else {
            // Kept running: the window stays as it was, its dialog still over it.
            ASSERT_TRUE(waitUntil([&] { return closing && closing->isReady(); }, 3000));
            // Leaves time for a late exit or hide to show itself before the checks that nothing
            // happened.
            QTest::qWait(100);
            EXPECT_TRUE(m_exits.isEmpty());
            EXPECT_EQ(m_engineKills, 0);
            EXPECT_TRUE(m_window.isVisible());
            EXPECT_FALSE(m_window.isMinimized());
            ASSERT_TRUE(open);
            EXPECT_TRUE(open->isVisible());
            EXPECT_FALSE(other.received().contains("terminate"));
        }
        EXPECT_FALSE(tray->trayIcon());
        EXPECT_FALSE(warned()); // no word of a tray that is not there
        // The dialog is a child of the window shared by all cases, so it is finished here and the
        // event loop runs briefly before the next case begins.
        if (open)
            open->done(QDialog::Accepted);
        QTest::qWait(20);
    }
}

TEST_F(TrayManagerTest, ASessionEndQuitsWithoutAskingAndTheEngineFollowsItsSetting)
{
    jobStatsByJobIdProvider().setState({JobStatsItemJobId{7, {}, true}}); // a job here
    struct Case
    {
        const char* name;
        bool kill;
        bool askingAlready; // Exit's question is open when the session ends
    };
    for (const Case& c : {Case{"while nothing is asked", true, false},
                          Case{"while Exit asks, keeping the engine", false, true}}) {
        SCOPED_TRACE(c.name);
        // The setting decides the engine's fate even when no question is put: true expects one
        // kill, false expects none.
        settingsControllerProvider().updateKillRcloneWithApp(c.kill);
        m_exits.clear();
        m_engineKills = 0;
        m_window.show();
        // This window would report a running job if asked, so the quit below cannot be explained
        // by an idle answer.
        FakeWindow other(*m_server, 1, "yes");
        auto tray = makeTray();
        platform::TerminationRequestWatcher session;
        // Checked before the signal is raised: without a handler, SIGTERM would end the test
        // process itself.
        ASSERT_TRUE(session.isActive());
        // The tray is the context object, so the connection ends with it. The returned task is
        // dropped, and QCoro lets the coroutine run on without its handle.
        QObject::connect(&session, &platform::TerminationRequestWatcher::requested, tray.get(),
                         [&] { tray->processMainAppQuit(TrayManager::QuitQuestions::none); });
        std::optional<QCoro::Task<bool>> exiting;
        if (c.askingAlready) {
            exiting.emplace(tray->processMainAppQuit());
            ASSERT_TRUE(openDialog(m_window));
        }

        ::kill(::getpid(), SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return m_exits == QList<int>{0}; }, 5000));
        EXPECT_EQ(m_engineKills, c.kill ? 1 : 0);
        EXPECT_FALSE(m_window.isVisible());
        EXPECT_TRUE(waitUntil([&] { return other.received().endsWith("terminate\n"); }, 2000));
        // Nothing was asked: neither the user nor the other window.
        if (!c.askingAlready) {
            EXPECT_FALSE(openDialog(m_window, 100));
            EXPECT_FALSE(other.received().contains("has_jobs_running"));
        }
        // The earlier question, gone with the window, ends here.
        for (CustomDialog* d : m_window.findChildren<CustomDialog*>())
            d->reject();
        if (exiting)
            EXPECT_FALSE(runTask(std::move(*exiting)));
        QTest::qWait(20);
    }
    // The provider is process-wide, and a job left in it would make later quits ask a question.
    jobStatsByJobIdProvider().setState({});
}

TEST_F(TrayManagerTest, QuittingStopsTheTransfersFirstSoNoCutFileStays)
{
    const QString stopping = AppLocalizations::current().stoppingActiveTransfers();
    settingsControllerProvider().updateKillRcloneWithApp(true);
    for (const bool sessionEnd : {false, true}) {
        SCOPED_TRACE(sessionEnd ? "the session ends the program" : "Exit, then Proceed");
        m_exits.clear();
        m_engineKills = 0;
        m_window.show();
        // At 256 KiB/s the 3 MiB file needs about 3072 / 256 = 12 seconds, so the copy is still
        // under way when the quit begins.
        EngineSession session({}, {QStringLiteral("--bwlimit=256k")});
        ASSERT_TRUE(session.ok());
        session.writeFile("src/big.bin", QByteArray(3 * 1024 * 1024, 'q'));
        QDir().mkpath(session.path("dst"));
        // `_async` makes the engine answer at once with a job id instead of when the copy ends. A
        // missing id converts to 0, which the assertion below rejects.
        const int jobId = session
                              .engineCall("operations/copyfile", {{"srcFs", session.path("src")},
                                                                  {"srcRemote", "big.bin"},
                                                                  {"dstFs", session.path("dst")},
                                                                  {"dstRemote", "big.bin"},
                                                                  {"_async", true}})
                              .value("jobid")
                              .toInt();
        ASSERT_GT(jobId, 0);
        const auto written = [&] {
            // Sums the files in the target directory under whatever name they have, so a file
            // still carrying a temporary name counts as well.
            qint64 bytes = 0;
            for (const QFileInfo& file : QDir(session.path("dst")).entryInfoList(QDir::Files))
                bytes += file.size();
            return bytes;
        };
        ASSERT_TRUE(waitUntil([&] { return written() > 0; }, 10000)); // halfway
        // Tells the program of the engine's job under its real id. Without this the quit would see
        // no job here, and so neither ask nor have this one to stop.
        jobStatsByJobIdProvider().setState({JobStatsItemJobId{jobId, {}, true}});
        // Created after `session` and so destroyed before it, which keeps the engine pointer
        // inside the tray valid.
        auto tray = makeTray(nullptr, &session);
        std::optional<QCoro::Task<bool>> quitting;
        if (sessionEnd) {
            quitting.emplace(tray->processMainAppQuit(TrayManager::QuitQuestions::none));
        } else {
            quitting.emplace(tray->processMainAppQuit());
            CustomDialog* question = openDialog(m_window);
            ASSERT_TRUE(question);
            question->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->click();
        }
        // The window says why the quit takes a moment.
        bool told = false;
        // The message is on screen only for a while, so it is looked for on each poll and
        // remembered in `told`. The search comes before the exit check, so the last poll counts
        // too.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (CustomDialog* d : m_window.findChildren<CustomDialog*>())
                    for (QLabel* label : d->findChildren<QLabel*>())
                        told = told || (d->isVisible() && label->text() == stopping);
                return m_exits == QList<int>{0};
            },
            15000));
        EXPECT_TRUE(told);
        EXPECT_EQ(m_engineKills, 1);
        EXPECT_EQ(session.received().requestsTo("/job/stop").size(), 1);
        // The engine removed the unfinished file before it ended: nothing cut stays under the
        // real name nor as a ".partial".
        EXPECT_EQ(QDir(session.path("dst")).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The task yields false after a real quit just as after one called off, so the tests judge
        // the outcome by `m_exits`.
        EXPECT_FALSE(runTask(std::move(*quitting)));
        jobStatsByJobIdProvider().setState({});
    }
}

TEST_F(TrayManagerTest, TrayMenuShowsEveryWindowOrQuits)
{
    FakeWindow other(*m_server, 1, "no");
    auto tray = makeTray();
    tray->setTrayMenu();
    tray->setTrayMenu(); // once per process
    QMenu* menu = tray->trayMenu();
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    // Three entries after two calls show that the second call added nothing.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show Window"));
    EXPECT_EQ(actions[0]->data().toString(), QStringLiteral("show_window"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Exit"));
    EXPECT_EQ(actions[2]->data().toString(), QStringLiteral("exit_app"));
    EXPECT_EQ(tray->trayIcon()->contextMenu(), menu);

    m_window.hide();
    actions[0]->trigger();
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(waitUntil([&] { return other.received().contains("show_window\n"); }, 2000));

    actions[2]->trigger(); // nothing runs anywhere: no question, straight out
    EXPECT_TRUE(waitUntil([&] { return m_exits == QList<int>{0}; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return other.received().contains("terminate\n"); }, 2000));
}

TEST_F(TrayManagerTest, QuitWithAJobInAnotherWindowAsksWithTheTextOfTheEngineSetting)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    struct Case
    {
        bool kill;
        QString text;
    };
    // The setting picks both the wording and the engine's end: true announces cancelled transfers
    // and expects one kill, false expects none.
    for (const Case& c : {Case{true, l10n.confirmQuitAppAndCancelAllActiveTransfers()},
                          Case{false, l10n.confirmCloseAppWhenJobsRunning()}}) {
        settingsControllerProvider().updateKillRcloneWithApp(c.kill);
        m_exits.clear();
        m_engineKills = 0;
        FakeWindow idle(*m_server, 1, "no");
        // One "yes" is enough for the question, even though the other window answers "no".
        FakeWindow busy(*m_server, 2, "yes");
        auto tray = makeTray();
        m_window.hide(); // in the tray
        auto quitting = tray->processMainAppQuit();
        CustomDialog* dialog = openDialog(m_window);
        ASSERT_TRUE(dialog) << c.kill;
        EXPECT_TRUE(m_window.isVisible()); // brought forward for the question
        EXPECT_TRUE(showsText(dialog, c.text)) << c.kill;
        EXPECT_TRUE(showsText(dialog, l10n.warning()));
        EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->text(),
                  l10n.proceed());
        dialog->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->click();
        EXPECT_FALSE(runTask(std::move(quitting)));
        EXPECT_EQ(m_exits, QList<int>{0});
        EXPECT_EQ(m_engineKills, c.kill ? 1 : 0);
        EXPECT_TRUE(waitUntil([&] { return idle.received().endsWith("terminate\n"); }, 2000));
        EXPECT_TRUE(waitUntil([&] { return busy.received().endsWith("terminate\n"); }, 2000));
        QTest::qWait(50);
    }
}

TEST_F(TrayManagerTest, CalledOffQuitKeepsEverythingRunningAndTheHourlyUpload)
{
    FakeWindow other(*m_server, 1, "no");
    jobStatsByJobIdProvider().setState({JobStatsItemJobId{7, {}, true}}); // a job here
    auto tray = makeTray();
    m_window.hide();
    auto quitting = tray->processMainAppQuit();
    CustomDialog* dialog = openDialog(m_window);
    ASSERT_TRUE(dialog);
    dialog->findChild<QToolButton*>(QStringLiteral("confirmCloseButton"))->click();
    EXPECT_FALSE(runTask(std::move(quitting)));
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_EQ(m_engineKills, 0);
    // The window was hidden when the quit began and was shown for the question, so calling it off
    // has to restore the hidden state.
    EXPECT_FALSE(m_window.isVisible()); // back in the tray
    EXPECT_TRUE(UsageDataCollector::instance().uploadTimerActive());
    QTest::qWait(100);
    EXPECT_FALSE(other.received().contains("terminate"));
    // The main window's own jobs answer the question: the other window was not asked.
    EXPECT_FALSE(other.received().contains("has_jobs_running"));
}

TEST_F(TrayManagerTest, ASilentWindowDoesNotHoldUpTheQuit)
{
    // An empty reply makes the fake window swallow the question without answering.
    FakeWindow silent(*m_server, 1, {});
    auto tray = makeTray();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runTask(tray->processMainAppQuit()));
    // The limit covers the whole quit, including the server's 300 ms wait for the missing answer,
    // after which the window counts as having no jobs.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(m_engineKills, 1); // the setting's default
    EXPECT_FALSE(openDialog(m_window, 100));
    // Exact equality also fixes the order and number of commands: one question, then one
    // terminate, and nothing from the login.
    EXPECT_TRUE(waitUntil([&] { return silent.received() == "has_jobs_running\nterminate\n"; }, 2000));
}

TEST_F(TrayManagerTest, AnAdditionalWindowClosingLastTellsOfTheTrayThenEnds)
{
    // A non-zero id makes this process act as an additional window, whose close ends in an exit
    // instead of a hide. TearDown sets it back to 0.
    Global::windowId = 4;
    struct Case
    {
        bool mainVisible;
        bool notice;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        m_mainCountsAsVisible = c.mainVisible;
        m_exits.clear();
        // The first case must not influence the second: the notice appears only while this key is
        // unset.
        Preferences::store().remove(QStringLiteral("tray_already_warned"));
        CommClient client(QStringLiteral("localhost"), m_server->port());
        // The login is watched at the server, because the tray's question about the last window
        // can be answered only once the server knows this client.
        QSignalSpy accepted(m_server.get(), &CommServer::clientAuthenticated);
        client.connectToServer(kKey);
        ASSERT_TRUE(waitUntil([&] { return accepted.count() == 1; }, 3000));
        auto tray = makeTray(&client);
        auto closing = tray->requestClose();
        if (c.notice) {
            // The main window is hidden in the tray: this one is the last (the reply is "1").
            CustomDialog* notice = openDialog(m_window);
            ASSERT_TRUE(notice);
            EXPECT_TRUE(showsText(notice, AppLocalizations::current().runInBackgroundNotice()));
            notice->findChild<QPushButton*>(QStringLiteral("confirmProceedButton"))->click();
        }
        runTask(std::move(closing));
        EXPECT_EQ(warned(), c.notice);
        EXPECT_EQ(m_exits, QList<int>{0});
        // The main window hears that the window closes; then it goes.
        client.disconnectFromServer();
        // The next case needs to start with no client connected, or its own window would not be
        // the last one.
        EXPECT_TRUE(waitUntil([&] { return m_server->getClients().isEmpty(); }, 3000));
        QTest::qWait(20);
    }
}

TEST_F(TrayManagerTest, CtrlWHidesTheOpenDialogWithTheWindowAndShowWindowBringsItBackOnTop)
{
    auto tray = makeTray();
    std::optional<QCoro::Task<void>> closing;
    MainKeyHandler keys([&] { closing.emplace(tray->requestClose()); });
    // Installed on the application, the filter sees key events for any widget, including those in
    // a dialog that holds the focus.
    qApp->installEventFilter(&keys);
    // The first close tells of the tray first; a later one goes at once.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first close" : "later close");
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        QPointer<CustomDialog> dialog = showAlertDialog(
            QStringLiteral("OK"), QStringLiteral("Remote deleted"), &m_window, QStringLiteral("Notice"));
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));

        // Ctrl+W while the dialog has the keyboard: the window goes to the tray and takes it along.
        ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() != nullptr; }, 2000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        if (first) {
            CustomDialog* notice = nullptr;
            // The alert is visible as well, so the notice is recognised by being the active window
            // with the right text.
            ASSERT_TRUE(waitUntil(
                [&] {
                    notice = qobject_cast<CustomDialog*>(QApplication::activeWindow());
                    return notice && showsText(notice, AppLocalizations::current().runInBackgroundNotice());
                },
                2000));
            // The notice stands over the open dialog and answers Return.
            EXPECT_EQ(ModalBarrierDialog::openDialogs().last(), notice);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntil([&] { return !m_window.isVisible(); }, 2000));
        EXPECT_EQ(warned(), true);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isVisible());
        // Whatever the window's activation still does after it went, the dialog stays away.
        QApplication::postEvent(&m_window, new QEvent(QEvent::WindowActivate));
        QTest::qWait(100);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isVisible());

        // Show Window: the window and, over it, the dialog that is still open.
        tray->trayMenu()->actions()[0]->trigger();
        EXPECT_TRUE(m_window.isVisible());
        ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible(); }, 2000));
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(QApplication::activeWindow(), dialog.data());
        // Being the active window gives the dialog the keyboard, and being the active modal widget
        // keeps input from the window under it, so both are checked.
        EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
        // Ends the alert so that the second round starts with a single new one.
        dialog->done(QDialog::Accepted);
        QTest::qWait(20);
    }
    qApp->removeEventFilter(&keys);
}
