/*
 * Keeps one socket to the main window, answers what that window asks and lets this process put
 * questions of its own. Received bytes pass through a line reader to a handler, which either
 * settles the one waiting question or acts on a request. Losing the socket fails the waiting
 * question and starts a timer that connects again with the same key, until the attempts run out or
 * a stop flag is set. A separate free function uses a short-lived socket to ask a running main
 * window to come forward.
 */
#include "controller/window_messages/comm_client.h"

#include "controller/provider/job_stats_provider.h"
#include "util/dprint.h"
#include "util/exit_app.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/signal_wait.h"

#include <QCoroAbstractSocket>
#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

// What the main window sends on its own; every other text from it answers a question.
bool isServerRequest(const QString& text)
{
    // A new text that the main window sends unasked has to be added here; otherwise, while a
    // question waits, it would be taken as the answer.
    return text == QLatin1String("has_jobs_running") || text == QLatin1String("show_window") ||
           text == QLatin1String("terminate") || text == QLatin1String("auth_failed");
}

void connectSocket(QTcpSocket& socket, const QString& host, int port)
{
    // The server listens on the IPv4 loopback address only.
    if (host == QLatin1String("localhost"))
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    else
        socket.connectToHost(host, static_cast<quint16>(port));
}

} // namespace

CommClient::CommClient(QString host, int port, Hooks hooks, Options options, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_hooks(std::move(hooks)), m_options(options)
{
    // These two hooks get defaults because they are called unchecked; `showWindow` and
    // `connectionAbandoned` may stay empty and are tested before each call.
    if (!m_hooks.terminate)
        m_hooks.terminate = [] { exitApp(0); };
    if (!m_hooks.authFailed)
        m_hooks.authFailed = [] { exitApp(1); };
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { connectToServer(m_key); });
}

CommClient::~CommClient()
{
    if (m_socket) {
        // Disconnected first, so that the signals `abort` may emit do not reach an object that is
        // being destroyed. The socket itself is freed as a child.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

bool CommClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Starts over with a fresh socket, dropping the current one; does nothing once the client has
// stopped. The key is kept because the retry timer connects with it again.
void CommClient::connectToServer(std::optional<QString> key)
{
    if (m_stopped)
        return;
    m_key = std::move(key);
    disconnectFromServer();
    // A fresh reader, so that half a line from the old connection is not joined to the first bytes
    // of the new one.
    m_reader = CommLineReader();
    m_wasConnected = false;
    m_socket = new QTcpSocket(this);
    QTcpSocket* socket = m_socket;
    connect(socket, &QTcpSocket::connected, this, &CommClient::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket != m_socket)
            return;
        const QStringList messages = m_reader.feed(socket->readAll());
        for (const QString& message : messages) {
            handleServerMessage(message);
            // Handling a message can drop or replace the socket, as "auth_failed" does; the
            // remaining lines of that batch are then left unhandled.
            if (socket != m_socket)
                return;
        }
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket != m_socket)
            return;
        if (!m_wasConnected)
            appLogError(QStringLiteral("Failed to connect to server: ") + socket->errorString());
        onSocketLost();
    });
    // One loss can raise both `errorOccurred` and `disconnected`. Whichever comes first clears
    // `m_socket`, so the loss is handled, and a retry counted, once.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onSocketLost();
    });
    connectSocket(*socket, m_host, m_port);
}

void CommClient::onConnected()
{
    if (!m_socket)
        return;
    m_wasConnected = true;
    appLogInfo(QStringLiteral("Connected to main window at %1:%2").arg(m_host).arg(m_port));
    // The key goes out before `connected` is emitted, so a question sent by someone waiting for
    // that signal follows it on the wire.
    if (m_key)
        sendMessage(QStringLiteral("auth_key:%1:%2").arg(Global::windowId).arg(*m_key));
    emit connected();
}

void CommClient::onSocketLost()
{
    disconnectFromServer();
    if (m_pending) {
        // `m_pending` is emptied before the reply is settled, so code that resumes from it finds
        // the place free for a new question.
        const auto reply = std::move(m_pending);
        reply->settle(false, QStringLiteral("Not connected"));
    }
    retryConnection();
}

void CommClient::retryConnection()
{
    if (m_stopped || m_retryTimer.isActive())
        return;
    // With `maxAttempts` 3 and a count starting at 0, three losses each start the timer and raise
    // the count to 3; the next loss finds 3 > 2 and gives up for good.
    if (m_attempts > m_options.maxAttempts - 1) {
        appLogError(QStringLiteral("Failed to connect to server after %1 attempts. Exiting...")
                        .arg(m_options.maxAttempts));
        m_attempts = 0;
        m_stopped = true;
        if (m_hooks.connectionAbandoned)
            m_hooks.connectionAbandoned();
        return;
    }
    ++m_attempts;
    appLogWarning(QStringLiteral("Retrying connection to main window in %1 seconds... (Attempt %2/%3)")
                      .arg(m_options.retryDelay.count() / 1000)
                      .arg(m_attempts)
                      .arg(m_options.maxAttempts));
    m_retryTimer.start(m_options.retryDelay);
}

void CommClient::disconnectFromServer()
{
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    // Cleared before `abort`, so that handlers comparing against `m_socket` see this socket as
    // gone. Deletion is deferred because the call may come from one of the socket's own signals.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void CommClient::sendMessage(const QString& text)
{
    if (!isConnected())
        return;
    m_socket->write(commFrame(text));
    // Written out now: the process may end right after it.
    m_socket->flush();
}

// Allows one question at a time, since answers carry no identifier to match them by. The reply is
// shared between this coroutine and `m_pending`, so it outlives whichever lets go first.
QCoro::Task<CommResponse> CommClient::sendMessageAndReceiveResponse(QString question)
{
    if (m_pending)
        co_return CommResponse{false, {}, QStringLiteral("A pending response already exists")};
    if (!isConnected())
        co_return CommResponse{false, {}, QStringLiteral("Not connected to the main window")};
    auto reply = std::make_shared<CommPendingReply>();
    m_pending = reply;
    sendMessage(question);
    QPointer<CommClient> self(this);
    // Sending flushes the socket, and a failure there can settle the reply at once; waiting for a
    // signal already emitted would last the whole timeout.
    if (!reply->isSettled())
        co_await signalEmitted(reply.get(), &CommPendingReply::settled, m_options.replyTimeout);
    // Compared with our own reply, because after a lost connection `m_pending` may already belong
    // to a later question.
    if (self && m_pending == reply)
        m_pending.reset();
    if (!reply->isSettled())
        co_return CommResponse{false, {}, QStringLiteral("No reply from the main window")};
    co_return CommResponse{reply->ok(), reply->ok() ? reply->text() : QString(),
                           reply->ok() ? QString() : reply->text()};
}

QCoro::Task<std::optional<CommEngineAccount>>
CommClient::askEngineAccount(std::chrono::milliseconds connectTimeout)
{
    QPointer<CommClient> self(this);
    if (!isConnected())
        co_await signalEmitted(this, &CommClient::connected, connectTimeout);
    // The wait may end by timeout or with the client destroyed, so both are checked again before
    // asking.
    if (!self || !isConnected()) {
        appLogError(QStringLiteral("The main window could not be reached for its engine"));
        co_return std::nullopt;
    }
    const CommResponse response =
        co_await sendMessageAndReceiveResponse(QLatin1String(kEngineAccountRequest));
    if (!response.ok) {
        appLogError(QStringLiteral("The main window did not tell its engine: ") + response.error);
        co_return std::nullopt;
    }
    const std::optional<CommEngineAccount> engine = readEngineAccountReply(response.text);
    if (!engine)
        appLogError(QStringLiteral("The main window has no engine running"));
    co_return engine;
}

void CommClient::handleServerMessage(const QString& text)
{
    // The engine's account is a secret: its answer is not written out.
    appLogInfo(QStringLiteral("Received from main window: ") +
               (isEngineAccountReply(text) ? QStringLiteral("engine_account (not shown)") : text));
    emit messageReceived(text);
    // Requests are let through even while a question waits; other texts settle it.
    if (m_pending && !isServerRequest(text)) {
        const auto reply = std::move(m_pending);
        reply->settle(true, text);
        return;
    }
    if (text == QLatin1String("has_jobs_running")) {
        if (!m_viewRef)
            sendMessage(QStringLiteral("unknown"));
        else
            sendMessage(jobStatsByJobIdProvider().state().isEmpty() ? QStringLiteral("no")
                                                                    : QStringLiteral("yes"));
        return;
    }
    if (text == QLatin1String("show_window")) {
        if (m_hooks.showWindow)
            m_hooks.showWindow();
        return;
    }
    if (text == QLatin1String("terminate")) {
        // Set before the hook runs, so that losing the connection during shutdown starts no retry.
        m_stopped = true;
        m_hooks.terminate();
        return;
    }
    if (text == QLatin1String("auth_failed")) {
        appLogError(QStringLiteral("Authentication failed"));
        m_stopped = true;
        disconnectFromServer();
        m_hooks.authFailed();
        return;
    }
    appLogInfo(QStringLiteral("Unexpected message from main window: ") + text);
}

QCoro::Task<bool> activateCurrentApp(std::optional<qint64> mainWindowPid, std::chrono::milliseconds timeout)
{
    bool ok = false;
    const int stored = Preferences::store().value(QLatin1String(CommServer::kServerPortKey)).toInt(&ok);
    // A stored port outside 1 to 65535, such as 70000, or one that is not a number gives way to
    // the current `commPort()`. The choice is written back there.
    const int port = ok && stored > 0 && stored <= 65535 ? stored : commPort();
    commPort() = port;
    QTcpSocket socket;
    connectSocket(socket, QStringLiteral("localhost"), port);
    const bool reached = co_await qCoro(socket).waitForConnected(static_cast<int>(timeout.count()));
    if (!reached) {
        appLogWarning(QStringLiteral("No running main window answered at port %1: %2")
                          .arg(port)
                          .arg(socket.errorString()));
        co_return false;
    }
    const QString request = mainWindowPid ? QLatin1String(kActivateAppFor) + QString::number(*mainWindowPid)
                                          : QStringLiteral("activate_app");
    socket.write(commFrame(request));
    socket.flush();
    if (socket.bytesToWrite() > 0)
        co_await qCoro(socket).waitForBytesWritten(static_cast<int>(timeout.count()));
    // Without a process id no answer is awaited: true means only that a connection was made and
    // the request handed over.
    if (!mainWindowPid) {
        socket.disconnectFromHost();
        co_return true;
    }
    // Only the main window of that process answers; whatever else listens at the port (another
    // user's program, or any other) does not.
    CommLineReader reader;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeout.count()) {
        for (const QString& line : reader.feed(socket.readAll()))
            if (line == QLatin1String(kActivated)) {
                socket.disconnectFromHost();
                co_return true;
            }
        if (socket.state() != QAbstractSocket::ConnectedState || reader.overflowed())
            break;
        // Waits only for the time left: with a timeout of 3000 and 2990 elapsed, 10 ms. The floor
        // of 1 matters because Qt takes a negative timeout as no limit.
        co_await qCoro(socket).waitForReadyRead(
            static_cast<int>(std::max<qint64>(1, timeout.count() - waited.elapsed())));
    }
    // The answer may have arrived together with the close or just as time ran out, so what is
    // still buffered is read once more.
    for (const QString& line : reader.feed(socket.readAll()))
        if (line == QLatin1String(kActivated))
            co_return true;
    appLogWarning(
        QStringLiteral("The program at port %1 did not answer as this user's main window").arg(port));
    co_return false;
}
