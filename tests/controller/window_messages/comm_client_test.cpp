/*
 * Tests the link between a window's process and the main window: newline-ended text messages over
 * a local TCP connection, opened by the client with its key. In the first tests a socket server
 * driven by hand plays the main window, which lets a test refuse the key, drop the connection or
 * choose the order of messages. The client reports events through hooks, counted by the fixture.
 * The last two tests use the real CommServer, and for activateCurrentApp() also the port kept in
 * the preferences.
 */
#include "controller/window_messages/comm_client.h"

#include "controller/provider/job_stats_provider.h"
#include "support/async.h"
#include "support/temp_preferences.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/view_ref.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff");

// The main window's side, played by the test.
class FakeMainWindow
{
public:
    // With no port given, the system picks a free one; port() tells which.
    FakeMainWindow() { m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }
    // The socket belongs to the server and lives no longer than it. A later accept() replaces it
    // for send() and nextLine() but keeps bytes not yet read, so a test reads the old connection's
    // line before dropping it.
    QTcpSocket* accept(int timeoutMs = 3000)
    {
        if (!waitUntil([&] { return m_server.hasPendingConnections(); }, timeoutMs))
            return nullptr;
        m_socket = m_server.nextPendingConnection();
        return m_socket;
    }
    // TCP keeps no message borders: a read may bring half a line or several. The first whole line
    // is returned and the rest is kept for the next call, so "yes\nvis" gives "yes" and leaves
    // "vis". A timeout gives an empty result.
    QByteArray nextLine(int timeoutMs = 3000)
    {
        waitUntil(
            [&] {
                if (m_socket)
                    m_received += m_socket->readAll();
                return m_received.contains('\n');
            },
            timeoutMs);
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0)
            return {};
        const QByteArray line = m_received.left(end);
        m_received.remove(0, end + 1);
        return line;
    }
    // Needs an accept() that succeeded, since it uses that socket unchecked.
    void send(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    void close() { m_server.close(); }

private:
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_received;
};

class CommClientTest : public ::testing::Test
{
protected:
    // The id is process-wide and becomes part of the first line sent, "auth_key:6:" and the key.
    // TearDown puts it back to 0 for other tests.
    void SetUp() override { Global::windowId = 6; }
    void TearDown() override { Global::windowId = 0; }
    std::unique_ptr<CommClient> makeClient(int port, CommClient::Options options = {})
    {
        // The hooks hold a pointer to the fixture, so a client must not outlive it; the tests keep
        // theirs as locals.
        CommClient::Hooks hooks;
        hooks.showWindow = [this] { ++m_shown; };
        hooks.terminate = [this] { ++m_terminated; };
        hooks.authFailed = [this] { ++m_refused; };
        hooks.connectionAbandoned = [this] { ++m_abandoned; };
        return std::make_unique<CommClient>(QStringLiteral("localhost"), port, hooks, options);
    }

    int m_shown = 0;
    int m_terminated = 0;
    int m_refused = 0;
    int m_abandoned = 0;
};

} // namespace

TEST_F(CommClientTest, PresentsItsKeyFirstAndAnswersTheMainWindow)
{
    FakeMainWindow main;
    auto client = makeClient(main.port());
    client->connectToServer(kKey);
    ASSERT_NE(main.accept(), nullptr);
    EXPECT_EQ(main.nextLine(), QStringLiteral("auth_key:6:%1").arg(kKey).toLatin1());

    // Until its view hands over, the window cannot tell; then it reports its jobs.
    main.send("has_jobs_running\n");
    EXPECT_EQ(main.nextLine(), QByteArray("unknown"));
    client->setViewRef(ViewRef::global());
    main.send("has_jobs_running\n");
    EXPECT_EQ(main.nextLine(), QByteArray("no"));
    jobStatsByJobIdProvider().setState({JobStatsItemJobId{12, {}, true}});
    // Two messages in one write: the client has to split them at the newline and act on both.
    main.send("has_jobs_running\nshow_window\n");
    EXPECT_EQ(main.nextLine(), QByteArray("yes"));
    EXPECT_TRUE(waitUntil([&] { return m_shown == 1; }, 2000));

    // The window asks how many windows are visible; a request that comes first is acted on.
    auto asking = client->sendMessageAndReceiveResponse();
    // The question is already on the wire before runTask() waits for its answer.
    EXPECT_EQ(main.nextLine(), QByteArray("visible_window_count"));
    main.send("show_window\n2\n");
    const CommResponse count = runTask(std::move(asking));
    EXPECT_TRUE(count.ok);
    EXPECT_EQ(count.text, QStringLiteral("2"));
    // One from before and one from now. No wait is needed, because show_window came ahead of the
    // "2" that ended the question.
    EXPECT_EQ(m_shown, 2);

    main.send("terminate\n");
    EXPECT_TRUE(waitUntil([&] { return m_terminated == 1; }, 2000));
}

TEST_F(CommClientTest, ARefusedKeyEndsTheWindowWithoutRetrying)
{
    FakeMainWindow main;
    CommClient::Options options;
    options.retryDelay = 20ms;
    auto client = makeClient(main.port(), options);
    client->connectToServer(QStringLiteral("wrong"));
    QTcpSocket* socket = main.accept();
    ASSERT_NE(socket, nullptr);
    main.nextLine();
    main.send("auth_failed\n");
    // A dropped connection normally leads to a retry. After auth_failed it must not.
    socket->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return m_refused == 1; }, 2000));
    // More than seven times the retry delay, so a retry would have been counted by now.
    QTest::qWait(150);
    EXPECT_EQ(client->attempts(), 0);
    EXPECT_FALSE(client->isConnected());
}

TEST_F(CommClientTest, RetriesALostConnectionThenGivesUpAndTellsTheUser)
{
    CommClient::Options options;
    options.retryDelay = 20ms;
    options.maxAttempts = 3;
    int port = 0;
    {
        // The server closes at the end of this block, which leaves a port number where nothing is
        // expected to listen.
        FakeMainWindow gone;
        port = gone.port();
    }
    auto client = makeClient(port, options);
    client->connectToServer(kKey);
    EXPECT_TRUE(waitUntil([&] { return m_abandoned == 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(m_abandoned, 1); // no further attempts once abandoned

    // Not connected: the window's own question fails at once instead of waiting.
    const CommResponse response = runTask(client->sendMessageAndReceiveResponse());
    EXPECT_FALSE(response.ok);
}

TEST_F(CommClientTest, ComesBackAfterTheMainWindowDropsTheConnection)
{
    FakeMainWindow main;
    CommClient::Options options;
    options.retryDelay = 20ms;
    auto client = makeClient(main.port(), options);
    client->connectToServer(kKey);
    QTcpSocket* first = main.accept();
    ASSERT_NE(first, nullptr);
    main.nextLine();
    // Drops the link without a message, so the client sees a loss and not a refusal.
    first->abort();
    QTcpSocket* second = main.accept();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(main.nextLine(), QStringLiteral("auth_key:6:%1").arg(kKey).toLatin1());
    // The count is not set back just because a socket connected; the fake main window has not
    // answered the key.
    EXPECT_EQ(client->attempts(), 1);
}

TEST_F(CommClientTest, WithTheRealServerAWindowIsCountedOnceItsKeyIsAccepted)
{
    TempPreferences prefs;
    const int savedPort = commPort();
    // Port 0 lets the system choose, so the real port is known only after start().
    CommServer server(0, kKey);
    ASSERT_TRUE(server.start());
    QSignalSpy accepted(&server, &CommServer::clientAuthenticated);
    auto client = makeClient(server.port());
    client->connectToServer(kKey);
    ASSERT_TRUE(waitUntil([&] { return accepted.count() == 1; }, 3000));
    EXPECT_EQ(server.windowIdOf(server.getClients().value(0)), 6);
    const CommResponse count = runTask(client->sendMessageAndReceiveResponse());
    EXPECT_EQ(count.text, QStringLiteral("1"));
    client->setViewRef(ViewRef::global());
    // The same connection now carries a question the other way. The view was handed over first,
    // otherwise the answer would be "unknown".
    const CommResponse jobs = runTask(server.sendMessageAndReceiveResponse(server.getClients().value(0)));
    EXPECT_EQ(jobs.text, QStringLiteral("no"));
    commPort() = savedPort;
}

TEST(ActivateCurrentApp, HandsOverAtTheStoredPortOrSaysNobodyAnswered)
{
    TempPreferences prefs;
    const int savedPort = commPort();
    int activations = 0;
    CommServer::Hooks hooks;
    hooks.activateApp = [&] { ++activations; };
    auto server = std::make_unique<CommServer>(0, kKey, hooks);
    ASSERT_TRUE(server->start());
    const int port = server->port();
    commPort() = 1; // the default is not where the window listens
    // The process that holds the user's single-instance lock.
    const qint64 mine = QCoreApplication::applicationPid();
    // The server runs inside this test's own process, so its process id is the one that must
    // match.
    EXPECT_TRUE(runTask(activateCurrentApp(mine)));
    // The port found in the preferences replaces the wrong one set above.
    EXPECT_EQ(commPort(), port);
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }, 3000));

    // A main window that is not the one holding this user's lock (another user's, at a port
    // stored by an earlier run) neither shows itself nor counts as reached.
    EXPECT_FALSE(runTask(activateCurrentApp(mine + 1, 1000ms)));
    QTest::qWait(100);
    EXPECT_EQ(activations, 1);

    server.reset(); // the window is gone; its port is still stored
    EXPECT_FALSE(runTask(activateCurrentApp(mine, 500ms)));

    // Another program at the stored port, one that takes the connection and answers nothing.
    QTcpServer silent;
    // The system completes the connection by itself, so connecting succeeds and only the missing
    // answer can tell that this is not the main window.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Preferences::store().setValue(QStringLiteral("serverPort"), silent.serverPort());
    EXPECT_FALSE(runTask(activateCurrentApp(mine, 1000ms)));
    commPort() = savedPort;
}
