/*
 * Drives a real CommServer over loopback sockets to pin down what a peer may do before and after
 * its key is accepted. The fixture can build servers with a shared key and with hooks that count
 * activations and report the main window's visibility, while RawClient plays the other program and
 * lets a test choose where a message is cut. Answers arrive while the event loop runs, so the
 * helpers poll instead of blocking. Starting a server also writes the bound port to commPort() and
 * the preferences, state that outlives the server, so the fixture saves and restores the port.
 */
#include "controller/window_messages/comm_server.h"

#include "support/async.h"
#include "support/temp_preferences.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/talker.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// 32 digits, the first of them not 0: the refusal test makes a wrong key of the right length by
// putting 0 there.
const QString kKey = QStringLiteral("5f0c1e2d3a4b59687766554433221100");

// A local program on the other end of the channel, written to byte by byte.
class RawClient
{
public:
    explicit RawClient(int port)
    {
        // The wait below does not need the server to run: the system completes the handshake for a
        // listening socket before the program accepts it.
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        m_connected = m_socket.waitForConnected(3000);
    }
    bool connected() const { return m_connected; }
    void write(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        // Hands the system what it takes at once; the rest of a payload of several megabytes
        // leaves while a later wait runs the event loop.
        m_socket.flush();
    }
    // Everything the server sent within `ms`.
    QByteArray readFor(int ms)
    {
        QTest::qWait(ms);
        // The buffer is returned but not emptied, so a later call gives the same bytes again. An
        // empty result therefore means silence since the last line taken, not just within this
        // wait.
        return m_received += m_socket.readAll();
    }
    // Waits for the next complete line.
    QByteArray nextLine(int timeoutMs = 3000)
    {
        // The result of the wait is not used: the search below decides, and a time-out gives an
        // empty array just as an empty line would.
        waitUntil(
            [&] {
                m_received += m_socket.readAll();
                return m_received.contains('\n');
            },
            timeoutMs);
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0)
            return {};
        const QByteArray line = m_received.left(end);
        // Only the line and its terminator leave the buffer. With "2\nterm" held, "2" is returned
        // and "term" waits for the next call.
        m_received.remove(0, end + 1);
        return line;
    }
    bool waitClosed(int timeoutMs = 3000)
    {
        return waitUntil(
            [&] {
                // Reading goes on until the close, so readFor(0) can show afterwards whether the
                // server sent anything before it hung up.
                m_received += m_socket.readAll();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
};

class CommServerTest : public ::testing::Test
{
protected:
    // start() overwrites commPort() with the port it bound, so the value is put back for whatever
    // runs next.
    void SetUp() override { m_savedPort = commPort(); }
    void TearDown() override { commPort() = m_savedPort; }

    std::unique_ptr<CommServer> makeServer(CommServer::Options options = {})
    {
        // Exactly 5000 ms is shortened to 3000 ms, and any other value, such as the 200 ms of the
        // silent client's test, passes through. A test cannot get 5000 ms from this helper.
        if (options.authTimeout == 5000ms)
            options.authTimeout = 3000ms;
        CommServer::Hooks hooks;
        // The hooks hold the fixture's address, so a server must not outlive it; the tests keep
        // theirs in locals. Visibility is read at each call, which lets a test change it while the
        // server runs.
        hooks.activateApp = [this] { ++m_activations; };
        hooks.isMainWindowVisible = [this] { return m_mainVisible; };
        auto server = std::make_unique<CommServer>(0, kKey, hooks, options);
        EXPECT_TRUE(server->start());
        return server;
    }
    // A client whose key was accepted.
    std::unique_ptr<RawClient> authenticated(CommServer& server, int windowId)
    {
        // Watching starts before the client exists, so its acceptance cannot be missed. The spy is
        // new for each call and expects one signal, so windows are let in one after another.
        QSignalSpy accepted(&server, &CommServer::clientAuthenticated);
        auto client = std::make_unique<RawClient>(server.port());
        client->write(QStringLiteral("auth_key:%1:%2\n").arg(windowId).arg(kKey).toLatin1());
        EXPECT_TRUE(waitUntil([&] { return accepted.count() == 1; }, 3000));
        return client;
    }

    TempPreferences m_prefs;
    int m_savedPort = 0;
    int m_activations = 0;
    bool m_mainVisible = false;
};

} // namespace

TEST_F(CommServerTest, BeforeItsKeyAClientGetsNoAnswerAndIsNoWindow)
{
    auto server = makeServer();
    RawClient client(server->port());
    ASSERT_TRUE(client.connected());
    client.write("visible_window_count\nchild_closing:4\nhas_jobs_running\n");
    EXPECT_TRUE(client.readFor(300).isEmpty());
    EXPECT_TRUE(server->getClients().isEmpty());
    // A broadcast goes to accepted clients only. As readFor keeps earlier bytes, the check after
    // this covers the whole exchange.
    server->broadcastMessage(QStringLiteral("show_window"));
    EXPECT_TRUE(client.readFor(200).isEmpty());
}

TEST_F(CommServerTest, WrongOrMalformedKeysAreRefusedAndClosed)
{
    Global::talker().clear();
    auto server = makeServer();
    // Six ways to fail: a wrong first digit, an id that is no number, an extra field, a key one
    // digit short, no key field, and nothing after the command. The second and third carry the
    // whole key, so the right key does not make up for a malformed message.
    const QList<QByteArray> attempts = {
        QStringLiteral("auth_key:7:%1\n").arg(QString(kKey).replace(0, 1, QLatin1Char('0'))).toLatin1(),
        QStringLiteral("auth_key:seven:%1\n").arg(kKey).toLatin1(),
        QStringLiteral("auth_key:7:%1:x\n").arg(kKey).toLatin1(),
        QStringLiteral("auth_key:7:%1\n").arg(kKey.left(31)).toLatin1(),
        QByteArray("auth_key:7\n"),
        QByteArray("auth_key:\n"),
    };
    for (const QByteArray& attempt : attempts) {
        RawClient client(server->port());
        ASSERT_TRUE(client.connected());
        client.write(attempt);
        // The refusal is read before the close is awaited: the peer is told why, then cut off.
        EXPECT_EQ(client.nextLine(), QByteArray("auth_failed")) << attempt.constData();
        EXPECT_TRUE(client.waitClosed()) << attempt.constData();
    }
    EXPECT_TRUE(server->getClients().isEmpty());
    // Refusals are logged, the key never.
    bool refusalLogged = false;
    // Searching for 31 digits finds the shortened key of the fourth attempt as well as the whole
    // one.
    for (const auto& entry : Global::talker().history()) {
        EXPECT_FALSE(entry.message.contains(kKey.left(31))) << entry.message.toStdString();
        refusalLogged = refusalLogged || entry.message.endsWith(QStringLiteral("failed authentication"));
    }
    EXPECT_TRUE(refusalLogged);
}

TEST_F(CommServerTest, TwoMessagesInOneWriteAreBothHandledAndAPartialOneWaits)
{
    auto server = makeServer();
    m_mainVisible = true;
    RawClient first(server->port());
    first.write(QStringLiteral("auth_key:3:%1\nvisible_window_count\n").arg(kKey).toLatin1());
    EXPECT_EQ(first.nextLine(), QByteArray("2")); // this window and the visible main window

    RawClient second(server->port());
    const QByteArray message = QStringLiteral("auth_key:4:%1\n").arg(kKey).toLatin1();
    // 12 bytes are "auth_key:4:" and the first digit of the key, so the cut falls inside the key.
    second.write(message.left(12));
    QTest::qWait(100);
    // This write ends one message and begins the next; the server has to act on the first and hold
    // "visible_wi" until the rest comes.
    second.write(message.mid(12) + "visible_wi");
    QTest::qWait(100);
    second.write("ndow_count\n");
    EXPECT_EQ(second.nextLine(), QByteArray("3"));
    EXPECT_EQ(server->getClients().size(), 2);
    // getClients() gives the server's own ids, which are not the window ids the clients announced.
    // The second client to be accepted stands at index 1 and announced 4.
    EXPECT_EQ(server->windowIdOf(server->getClients().at(1)), 4);

    m_mainVisible = false; // hidden in the tray
    second.write("visible_window_count\n");
    // Both windows are still connected; only the hook's answer changed, so the count falls from 3
    // to 2.
    EXPECT_EQ(second.nextLine(), QByteArray("2"));
}

TEST_F(CommServerTest, AConnectionThatNeverSendsAKeyIsClosed)
{
    CommServer::Options options;
    options.authTimeout = 200ms;
    auto server = makeServer(options);
    RawClient silent(server->port());
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.waitClosed(3000));
    // One that presents its key in time stays.
    auto window = authenticated(*server, 2);
    // 400 ms is twice the time allowed for the key, so a timer still running after acceptance
    // would have closed this window.
    EXPECT_EQ(window->readFor(400), QByteArray());
    EXPECT_EQ(window->socket().state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->getClients().size(), 1);
}

TEST_F(CommServerTest, ActivateAppIsTakenFromAnyLocalClient)
{
    auto server = makeServer();
    RawClient handOff(server->port());
    // No key comes first: this message alone is acted on without one, through the activateApp
    // hook, and it gets no reply.
    handOff.write("activate_app\n");
    EXPECT_TRUE(waitUntil([&] { return m_activations == 1; }, 3000));
    EXPECT_TRUE(handOff.readFor(100).isEmpty());
}

TEST_F(CommServerTest, BindsTheNextFreePortAndStoresTheOneItReallyBound)
{
    // Holds its port until the test ends, so both servers below find it busy.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const int busy = taken.serverPort();
    // The port after the taken one may be busy too on a shared machine: then the one after.
    CommServer server(busy, kKey);
    ASSERT_TRUE(server.start());
    EXPECT_GT(server.port(), busy);
    // The search goes up by at most ten: with 50000 taken, 50001 to 50010 are accepted here.
    EXPECT_LE(server.port(), busy + 10);
    EXPECT_EQ(commPort(), server.port());
    EXPECT_EQ(Preferences::store().value(QStringLiteral("serverPort")).toInt(), server.port());

    // Every port of the range taken (other users' programs on a shared machine): the server
    // listens on a free port the system gives, and stores it for a second start all the same.
    CommServer::Options none;
    // Without retries the busy port is the whole range, which brings about the fallback without
    // occupying ten more ports.
    none.retryBudget = 0;
    CommServer outOfRange(busy, kKey, {}, none);
    ASSERT_TRUE(outOfRange.start());
    EXPECT_TRUE(outOfRange.isListening());
    EXPECT_NE(outOfRange.port(), busy);
    EXPECT_GT(outOfRange.port(), 0);
    // The first server is still listening, yet the port on record is now that of the server
    // started last.
    EXPECT_EQ(commPort(), outOfRange.port());
    EXPECT_EQ(Preferences::store().value(QStringLiteral("serverPort")).toInt(), outOfRange.port());
    RawClient reached(outOfRange.port());
    EXPECT_TRUE(reached.connected());
}

TEST_F(CommServerTest, AskingAWindowGetsItsReplyOrGivesUpInTime)
{
    CommServer::Options options;
    options.replyTimeout = 300ms;
    auto server = makeServer(options);
    auto busy = authenticated(*server, 1);
    auto silent = authenticated(*server, 2);
    const QList<int> ids = server->getClients();
    ASSERT_EQ(ids.size(), 2);

    // The question is sent although the task is not awaited yet, so the window can read it and
    // answer before runTask collects the result.
    auto asked = server->sendMessageAndReceiveResponse(ids[0]);
    EXPECT_EQ(busy->nextLine(), QByteArray("has_jobs_running"));
    // A request the window makes meanwhile is not taken for the reply.
    busy->write("visible_window_count\nyes\n");
    const CommResponse yes = runTask(std::move(asked));
    EXPECT_TRUE(yes.ok);
    EXPECT_EQ(yes.text, QStringLiteral("yes"));
    // The window's own request was answered too: two windows are connected and the main window is
    // hidden.
    EXPECT_EQ(busy->nextLine(), QByteArray("2"));

    QElapsedTimer timer;
    timer.start();
    const CommResponse none = runTask(server->sendMessageAndReceiveResponse(ids[1]));
    EXPECT_FALSE(none.ok);
    EXPECT_LT(timer.elapsed(), 2000);

    // An id without a client fails with an error at once instead of waiting for the reply timeout.
    const CommResponse unknown = runTask(server->sendMessageAndReceiveResponse(99));
    EXPECT_EQ(unknown.error, QStringLiteral("Client 99 not found"));

    // A window that goes while it is asked ends the question at once.
    CommServer::Options slow;
    // Far longer than the 5 s checked below, so an answer within that limit can only come from the
    // disconnect, not from the timeout.
    slow.replyTimeout = 10s;
    auto patient = makeServer(slow);
    auto leaving = authenticated(*patient, 5);
    const int id = patient->getClients().value(0);
    auto pending = patient->sendMessageAndReceiveResponse(id);
    // A client can have one open question. The second is refused without disturbing the first,
    // which stays pending until the window leaves.
    const CommResponse twice = runTask(patient->sendMessageAndReceiveResponse(id));
    EXPECT_EQ(twice.error, QStringLiteral("A pending response already exists for client %1").arg(id));
    EXPECT_EQ(leaving->nextLine(), QByteArray("has_jobs_running"));
    timer.restart();
    leaving->socket().abort();
    const CommResponse gone = runTask(std::move(pending));
    EXPECT_FALSE(gone.ok);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(waitUntil([&] { return patient->getClients().isEmpty(); }, 3000));
}

TEST_F(CommServerTest, BroadcastsReachEveryWindow)
{
    auto server = makeServer();
    auto a = authenticated(*server, 1);
    auto b = authenticated(*server, 2);
    RawClient stranger(server->port());
    server->broadcastMessage(QStringLiteral("terminate"));
    EXPECT_EQ(a->nextLine(), QByteArray("terminate"));
    EXPECT_EQ(b->nextLine(), QByteArray("terminate"));
    EXPECT_TRUE(stranger.readFor(150).isEmpty());
    server->sendMessageToClient(server->getClients().at(1), QStringLiteral("show_window"));
    // An id that no client holds must be ignored; the silence of the first window below shows that
    // the message is not sent there instead.
    server->sendMessageToClient(42, QStringLiteral("show_window"));
    EXPECT_EQ(b->nextLine(), QByteArray("show_window"));
    EXPECT_TRUE(a->readFor(100).isEmpty());
}

TEST_F(CommServerTest, BeforeItsKeyAClientMaySendOneShortMessageAndLeavesOneLogLineAtMost)
{
    auto server = makeServer();
    struct Case
    {
        const char* what;
        QByteArray bytes;
        // A piece of what is sent; it must not turn up in the log.
        QByteArray neverLogged;
    };
    const QList<Case> cases = {
        {"lines of requests", QByteArray("visible_window_count\n").repeated(50), "visible_window_count"},
        {"a plain HTTP POST",
         QByteArray("POST /rc/noop HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n\r\n{\"a\":\"b\"}"),
         "POST"},
        {"an HTTP GET", QByteArray("GET / HTTP/1.0\r\n\r\n"), "GET"},
        {"a long line without end", QByteArray(300, 'y'), "yyyy"},
        {"3 MB in one write", QByteArray(3 * 1024 * 1024, 'z') + '\n', "zzzz"},
    };
    for (const Case& c : cases) {
        Global::talker().clear();
        // The client may see the close before the server has finished with it. Waiting for the
        // signal puts the log check after the removal, and a new spy per case makes the expected
        // count 1 each time.
        QSignalSpy removed(server.get(), &CommServer::clientRemoved);
        RawClient client(server->port());
        ASSERT_TRUE(client.connected()) << c.what;
        client.write(c.bytes);
        EXPECT_TRUE(client.waitClosed()) << c.what;
        EXPECT_EQ(client.readFor(0), QByteArray()) << c.what;
        EXPECT_TRUE(waitUntil([&] { return removed.count() == 1; }, 3000)) << c.what;
        EXPECT_TRUE(server->getClients().isEmpty());
        EXPECT_LE(Global::talker().history().size(), 1u) << c.what;
        for (const auto& entry : Global::talker().history())
            EXPECT_FALSE(entry.message.contains(QString::fromLatin1(c.neverLogged))) << c.what;
    }
    EXPECT_EQ(m_activations, 0);

    // The hand-over of a second start is its one message; then the connection is closed.
    Global::talker().clear();
    QSignalSpy removed(server.get(), &CommServer::clientRemoved);
    RawClient handOff(server->port());
    handOff.write("activate_app\nactivate_app\nvisible_window_count\n");
    EXPECT_TRUE(handOff.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return removed.count() == 1; }, 3000));
    // Of the three messages only the first has an effect: the second would have made this 2, and
    // the third gets no answer.
    EXPECT_EQ(m_activations, 1);
    EXPECT_LE(Global::talker().history().size(), 1u);

    // A window still gets in with its key and its first request in one write.
    RawClient window(server->port());
    window.write(QStringLiteral("auth_key:6:%1\nvisible_window_count\n").arg(kKey).toLatin1());
    // The earlier clients never became windows and the main window is hidden, so this window
    // counts alone.
    EXPECT_EQ(window.nextLine(), QByteArray("1"));
}

TEST_F(CommServerTest, AWindowIsToldTheMainWindowsEngineAndAStrangerIsNot)
{
    // The hook reads this variable by reference at each request, so it has to outlive the server,
    // and resetting it changes the next answer.
    std::optional<CommEngineAccount> engine =
        CommEngineAccount{5582, QStringLiteral("u"), QStringLiteral("secret")};
    CommServer::Hooks hooks;
    hooks.engineAccount = [&engine] { return engine; };
    CommServer server(0, kKey, hooks);
    ASSERT_TRUE(server.start());
    RawClient stranger(server.port());
    stranger.write("engine_account\n");
    EXPECT_TRUE(stranger.waitClosed());
    EXPECT_EQ(stranger.readFor(0), QByteArray());

    RawClient window(server.port());
    window.write(QStringLiteral("auth_key:2:%1\nengine_account\n").arg(kKey).toLatin1());
    EXPECT_EQ(readEngineAccountReply(QString::fromLatin1(window.nextLine())), engine);
    engine.reset(); // no engine running
    window.write("engine_account\n");
    // Without an engine the window still gets a reply line, so it can tell "none" from silence.
    EXPECT_EQ(window.nextLine(), engineAccountReply(std::nullopt).toLatin1());
}

TEST_F(CommServerTest, AfterItsKeyAWindowThatFloodsOrSendsAnOverlongLineIsClosedAndOthersStillGetIn)
{
    auto server = makeServer();
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    // The floods come to 4,000,000 bytes (10 a line) and 2,100,000 bytes (21 a line). The last
    // case is one byte over the limit and shows that a terminator does not rescue an overlong
    // line.
    const QList<Case> cases = {
        {"a flood of lines that are no message", QByteArray("junk-line\n").repeated(400000)},
        {"a flood of requests", QByteArray("visible_window_count\n").repeated(100000)},
        {"an overlong line", QByteArray(3 * 1024 * 1024, 'z')},
        {"an overlong line with its end", QByteArray(CommLineReader::kMaxMessageBytes + 1, 'z') + '\n'},
    };
    int windowId = 1;
    for (const Case& c : cases) {
        auto flooder = authenticated(*server, windowId++);
        // Cleared after the window is accepted, so only the flood's own lines are counted.
        Global::talker().clear();
        QElapsedTimer timer;
        timer.start();
        flooder->write(c.bytes);
        EXPECT_TRUE(flooder->waitClosed(3000)) << c.what;
        EXPECT_LT(timer.elapsed(), 3000) << c.what;
        EXPECT_TRUE(waitUntil([&] { return server->getClients().isEmpty(); }, 3000)) << c.what;
        // What the window sent is cut off: a few dozen log lines at most, not one per line.
        EXPECT_LT(Global::talker().history().size(), 120u) << c.what;

        // The main window keeps answering: a new window gets in and is answered at once.
        timer.restart();
        auto next = authenticated(*server, windowId++);
        next->write("visible_window_count\n");
        // 1 is the new window alone: the flooder no longer counts, and the main window is hidden.
        EXPECT_EQ(next->nextLine(), QByteArray("1")) << c.what;
        EXPECT_LT(timer.elapsed(), 1000) << c.what;
        // The next round expects an empty client list once its flooder is gone, so this window
        // must leave first.
        next->socket().abort();
        EXPECT_TRUE(waitUntil([&] { return server->getClients().isEmpty(); }, 3000)) << c.what;
    }
}
