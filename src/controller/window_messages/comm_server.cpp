/*
 * Runs the listening side of the channel: it binds a port, files each connection under an id
 * counted up from 1, and turns its bytes into actions and replies. Bytes enter at onReadyRead and
 * go through readBeforeKey and handleFirstMessage until a key is accepted, and through
 * handleWindowMessages from then on; both ways lead to handleClientData. m_clients and m_pending
 * share the client id as key, and disconnectClient clears the client from both. Handling a message
 * can remove its client, so the read loop looks the id up again after each one.
 */
#include "controller/window_messages/comm_server.h"

#include "util/dprint.h"
#include "util/preferences.h"
#include "util/process_role.h"
#include "util/signal_wait.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Takes ASCII digits only, so the sign and surrounding spaces that toInt would accept are refused.
bool isDecimal(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // The conversion catches what the digit check cannot: "2147483648" is all digits but does not
    // fit an int.
    bool ok = false;
    text.toInt(&ok, 10);
    return ok;
}

// What a client sends on its own; every other text from it answers a question.
bool isClientRequest(const QString& text)
{
    // handleClientData relies on this while a question is open: a "visible_window_count" arriving
    // then is answered as a request and leaves the question waiting for its reply.
    return text.startsWith(QLatin1String("auth_key:")) || text.startsWith(QLatin1String("child_closing:")) ||
           text == QLatin1String("visible_window_count") || text == QLatin1String("activate_app") ||
           text.startsWith(QLatin1String(kActivateAppFor)) || text == QLatin1String(kEngineAccountRequest);
}

// The first line of an HTTP request: a method, a target and the protocol version.
bool looksLikeHttp(const QString& text)
{
    static const QRegularExpression requestLine(QStringLiteral("^[A-Z]{3,10} \\S+ HTTP/\\d"));
    // These prefixes also catch a request line without a version, such as "GET /index", which the
    // pattern above does not match.
    static const QStringList methods = {
        QStringLiteral("GET "),   QStringLiteral("POST "),    QStringLiteral("PUT "),
        QStringLiteral("HEAD "),  QStringLiteral("DELETE "),  QStringLiteral("OPTIONS "),
        QStringLiteral("PATCH "), QStringLiteral("CONNECT "), QStringLiteral("TRACE ")};
    if (requestLine.match(text).hasMatch())
        return true;
    for (const QString& method : methods)
        if (text.startsWith(method))
            return true;
    return false;
}

} // namespace

CommServer::CommServer(int port, QString key, Hooks hooks, Options options, QObject* parent)
    : QObject(parent), m_firstPort(port), m_key(std::move(key)), m_hooks(std::move(hooks)), m_options(options)
{}

CommServer::~CommServer()
{
    // Signals are cut before abort() because abort() can emit disconnected, which would start
    // disconnectClient and change m_clients during this loop.
    for (auto& [id, child] : m_clients)
        if (child.socket) {
            child.socket->disconnect(this);
            child.socket->abort();
        }
}

bool CommServer::isListening() const
{
    return m_server && m_server->isListening();
}

bool CommServer::start()
{
    if (isListening())
        return true;
    if (!bindWithRetry(m_firstPort, m_options.retryBudget) && !bindSystemPort())
        return false;
    // Connected only now, since each bind attempt replaces m_server. No client is missed:
    // newConnection comes from the event loop, which has not run since the bind.
    connect(m_server, &QTcpServer::newConnection, this, &CommServer::onNewConnection);
    appLogDebug(QStringLiteral("Main window started on port %1").arg(m_boundPort));
    commPort() = m_boundPort;
    // A second start of the program finds this window here.
    QSettings& prefs = Preferences::store();
    prefs.setValue(QLatin1String(kServerPortKey), m_boundPort);
    // Written to storage at once, so another process can read the port while this one keeps
    // running.
    prefs.sync();
    return true;
}

// Tries `port` and then up to `budget` ports after it: port 5000 with a budget of 10 covers 5000
// to 5010, eleven attempts. Only a port in use leads to the next one; another error ends the
// search and leaves m_rangeTaken false, which keeps bindSystemPort from trying.
bool CommServer::bindWithRetry(int port, int budget)
{
    for (;;) {
        delete m_server;
        m_server = new QTcpServer(this);
        // The range is checked before the cast because 65536 would wrap to 0, which asks the
        // system for any port. The bound port is read back from the server since `port` itself may
        // be 0.
        if (port >= 0 && port <= 65535 &&
            m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
            m_boundPort = m_server->serverPort();
            return true;
        }
        // Both error values are read before the server that holds them is deleted.
        const bool inUse = m_server->serverError() == QAbstractSocket::AddressInUseError;
        const QString error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        if (!inUse) {
            appLogError(QStringLiteral("Failed to start the inter-window server on port %1: %2")
                            .arg(port)
                            .arg(error));
            return false;
        }
        if (budget < 1) {
            m_rangeTaken = true; // a port the system gives is tried next
            return false;
        }
        ++port;
        --budget;
    }
}

bool CommServer::bindSystemPort()
{
    // Only a range that other programs hold is left for one the system gives; another bind
    // error would recur there.
    if (!m_rangeTaken)
        return false;
    m_server = new QTcpServer(this);
    if (m_server->listen(QHostAddress::LocalHost, 0)) {
        m_boundPort = m_server->serverPort();
        appLogInfo(QStringLiteral("Ports %1 to %2 are taken: the inter-window server listens on port %3")
                       .arg(m_firstPort)
                       .arg(m_firstPort + m_options.retryBudget)
                       .arg(m_boundPort));
        return true;
    }
    appLogError(QStringLiteral("Failed to find a free port after multiple attempts.") + QLatin1Char(' ') +
                m_server->errorString());
    // With m_server null again, isListening() reports false and start() can be called once more.
    delete m_server;
    m_server = nullptr;
    return false;
}

void CommServer::onNewConnection()
{
    // Drains all waiting connections. The handlers below capture the id, not the map entry,
    // because the client may be gone by the time one of them runs.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const int id = m_nextClientId++;
        ChildWindow& child = m_clients[id];
        child.socket = socket;
        // A client without a key gets no more buffered than it may send.
        socket->setReadBufferSize(m_options.preAuthBytes + 1);
        // The socket owns the timer, so the timer goes when the socket is deleted.
        child.authTimer = new QTimer(socket);
        child.authTimer->setSingleShot(true);
        connect(child.authTimer, &QTimer::timeout, this, [this, id] {
            const auto it = m_clients.find(id);
            if (it == m_clients.end() || it->second.windowId)
                return;
            dropUnauthenticated(id, QStringLiteral("it sent no key in time"));
        });
        child.authTimer->start(m_options.authTimeout);
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { disconnectClient(id); });
        // A closing peer can raise both this signal and disconnected; the later disconnectClient
        // call finds no entry and does nothing.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id] { disconnectClient(id); });
        // Data that came in before readyRead was connected would not be signalled again by itself.
        if (socket->bytesAvailable() > 0)
            onReadyRead(id);
    }
}

void CommServer::onReadyRead(int clientId)
{
    auto it = m_clients.find(clientId);
    if (it == m_clients.end() || !it->second.socket || it->second.closing)
        return;
    if (!it->second.windowId) {
        readBeforeKey(clientId);
        return;
    }
    // The socket buffers at most `readBufferBytes`: one read never holds more.
    const QStringList messages = it->second.reader.feed(it->second.socket->readAll());
    // Kept in a local because handling the messages can remove the client together with its
    // reader. Complete messages that came before an overlong unfinished one are still handled
    // first.
    const bool overflowed = it->second.reader.overflowed();
    if (!handleWindowMessages(clientId, messages))
        return;
    if (overflowed)
        dropWindow(
            clientId,
            QStringLiteral("it sent a message longer than %1 bytes").arg(CommLineReader::kMaxMessageBytes));
}

bool CommServer::handleWindowMessages(int clientId, const QStringList& messages)
{
    for (const QString& message : messages) {
        const auto it = m_clients.find(clientId);
        if (it == m_clients.end() || it->second.closing)
            return false; // an earlier message closed the connection
        ChildWindow& child = it->second;
        // The interval is counted from its first message and does not slide. With the defaults,
        // the 51st message within 1000 ms closes the window, while one arriving after 1000 ms
        // starts a new count at 1.
        if (!child.floodTimer.isValid() || child.floodTimer.elapsed() >= m_options.floodInterval.count()) {
            child.floodTimer.start();
            child.floodCount = 0;
        }
        // The reader limits only the unfinished rest of its buffer, so a long line that arrived
        // complete has to be measured here.
        if (message.size() > CommLineReader::kMaxMessageBytes) {
            dropWindow(clientId, QStringLiteral("it sent a message longer than %1 bytes")
                                     .arg(CommLineReader::kMaxMessageBytes));
            return false;
        }
        if (++child.floodCount > m_options.floodMessages) {
            dropWindow(clientId, QStringLiteral("it sent more than %1 messages within %2 ms")
                                     .arg(m_options.floodMessages)
                                     .arg(m_options.floodInterval.count()));
            return false;
        }
        handleClientData(clientId, message);
    }
    // The loop checks only before a message, so this covers the last one having closed the
    // connection.
    const auto it = m_clients.find(clientId);
    return it != m_clients.end() && !it->second.closing;
}

void CommServer::dropWindow(int clientId, const QString& reason)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end() || it->second.closing)
        return;
    // Set before disconnectClient because the removal may have to wait for the lock. Until then
    // the flag stops further messages from being handled and a second drop from being logged.
    it->second.closing = true;
    appLogError(QStringLiteral("Child window %1 is disconnected: %2").arg(clientId).arg(reason));
    disconnectClient(clientId);
}

void CommServer::readBeforeKey(int clientId)
{
    ChildWindow& child = m_clients.at(clientId);
    // Reads one byte past the limit at most, in total over all calls, so that exceeding it can be
    // noticed. With a limit of 256, a client that sent 200 bytes without a full line has at most
    // 57 more read; at 257 without a message it is dropped.
    const QByteArray bytes = child.socket->read(m_options.preAuthBytes + 1 - child.preAuthBytes);
    child.preAuthBytes += bytes.size();
    const QStringList messages = child.reader.feed(bytes);
    if (messages.isEmpty()) {
        if (child.preAuthBytes > m_options.preAuthBytes)
            dropUnauthenticated(
                clientId,
                QStringLiteral("it sent more than %1 bytes before its key").arg(m_options.preAuthBytes));
        return;
    }
    handleFirstMessage(clientId, messages.first());
    // Looked up afresh: the first message may have removed the client, and `child` would then
    // dangle. Without a window id the key was not accepted and the rest of the input is ignored.
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end() || !it->second.windowId)
        return;
    // A window may send its first requests together with its key.
    it->second.socket->setReadBufferSize(m_options.readBufferBytes);
    if (!handleWindowMessages(clientId, messages.mid(1)))
        return;
    // Bytes already waiting in the socket raise no new readyRead until more arrive, so they are
    // read now, under the larger buffer size.
    const auto still = m_clients.find(clientId);
    if (still != m_clients.end() && still->second.socket && still->second.socket->bytesAvailable() > 0)
        onReadyRead(clientId);
}

// Decides what a connection is by its first message. Only an accepted key leaves it open; each
// other branch ends in disconnectClient.
void CommServer::handleFirstMessage(int clientId, const QString& text)
{
    if (looksLikeHttp(text)) {
        dropUnauthenticated(clientId, QStringLiteral("it sent an HTTP request"));
        return;
    }
    if (text.startsWith(QLatin1String("auth_key:"))) {
        handleClientData(clientId, text);
        return;
    }
    if (text == QLatin1String("activate_app")) {
        // A second start hands over and goes; this is the connection's only log line.
        m_clients.at(clientId).summarized = true;
        handleClientData(clientId, text);
        disconnectClient(clientId);
        return;
    }
    if (text.startsWith(QLatin1String(kActivateAppFor))) {
        // A second start that names the main window it means: the process holding its user's
        // single-instance lock. Another user's main window is not it.
        ChildWindow& child = m_clients.at(clientId);
        child.summarized = true;
        bool ok = false;
        // A number that does not parse leaves `ok` false and counts as another process. In process
        // 4321, only a request carrying 4321 shows the window; 4322 is logged and closed without
        // an answer.
        const qint64 pid = text.mid(qsizetype(qstrlen(kActivateAppFor))).toLongLong(&ok);
        if (ok && pid == QCoreApplication::applicationPid()) {
            handleClientData(clientId, QStringLiteral("activate_app"));
            // Answered after the hook has run. The disconnect below aborts the socket, which
            // discards unsent data, so the answer depends on writeTo flushing it first.
            writeTo(child, QLatin1String(kActivated));
        } else {
            appLogInfo(QStringLiteral("Client %1 asked another main window to show itself").arg(clientId));
        }
        disconnectClient(clientId);
        return;
    }
    dropUnauthenticated(clientId, QStringLiteral("it sent a message before its key"));
}

void CommServer::dropUnauthenticated(int clientId, const QString& reason)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        return;
    // The flag also silences the line disconnectClient would write for a client without a key. The
    // reasons passed in describe what happened and do not quote the client's text.
    if (!it->second.summarized) {
        it->second.summarized = true;
        appLogInfo(QStringLiteral("Client %1 closed without a key: %2").arg(clientId).arg(reason));
    }
    disconnectClient(clientId);
}

void CommServer::handleClientData(int clientId, const QString& text)
{
    ChildWindow& child = m_clients.at(clientId);
    const QStringList fields = text.split(QLatin1Char(':'));

    // An open question takes the first text that is not a request. The entry is erased before
    // settle() so that whatever settling sets off can ask this client again.
    if (const auto pending = m_pending.find(clientId); pending != m_pending.end() && !isClientRequest(text)) {
        const std::shared_ptr<CommPendingReply> reply = pending->second;
        m_pending.erase(pending);
        reply->settle(true, text);
        return;
    }
    if (text.startsWith(QLatin1String("auth_key:"))) {
        if (child.windowId)
            return; // a window presents its key once
        // "auth_key:7:K" has three fields and presents window 7 with key K. A key containing ":"
        // would give more fields and be refused, so m_key must not hold one. isDecimal comes
        // first, so the toInt below cannot fail.
        if (fields.size() == 3 && isDecimal(fields[1]) &&
            constantTimeEquals(fields[2].toUtf8(), m_key.toUtf8())) {
            child.windowId = fields[1].toInt();
            child.authTimer->stop();
            appLogInfo(QStringLiteral("Child connected: %1").arg(clientId));
            emit clientAuthenticated(clientId);
            return;
        }
        child.summarized = true;
        appLogError(QStringLiteral("Child window %1 failed authentication").arg(clientId));
        writeTo(child, QStringLiteral("auth_failed"));
        disconnectClient(clientId);
        return;
    }
    // Stands before the window id check because handleFirstMessage passes this request on for
    // clients that have no key.
    if (text == QLatin1String("activate_app")) {
        appLogDebug(QStringLiteral("Activate app"));
        if (m_hooks.activateApp)
            m_hooks.activateApp();
        return;
    }
    if (!child.windowId) {
        dropUnauthenticated(clientId, QStringLiteral("it sent a message before its key"));
        return;
    }
    // Only logs, under the window's own id rather than the client id; the entry goes when the
    // socket disconnects.
    if (text.startsWith(QLatin1String("child_closing:"))) {
        if (fields.size() == 2 && isDecimal(fields[1]))
            appLogInfo(QStringLiteral("Child window %1 is closing").arg(fields[1]));
        return;
    }
    if (text == QLatin1String("visible_window_count")) {
        // Counts connected windows, the asking one included, without asking whether each is shown.
        // Two windows and a visible main window give "3"; an unset hook counts the main window as
        // hidden.
        const bool mainVisible = m_hooks.isMainWindowVisible && m_hooks.isMainWindowVisible();
        const qsizetype count = getClients().size() + (mainVisible ? 1 : 0);
        writeTo(child, QString::number(count));
        return;
    }
    if (text == QLatin1String(kEngineAccountRequest)) {
        // Only to a window whose key was accepted, over this loopback connection.
        writeTo(child, engineAccountReply(m_hooks.engineAccount ? m_hooks.engineAccount() : std::nullopt));
        return;
    }
    // A broken window's text can be long: the line keeps its start.
    constexpr qsizetype kLoggedCharacters = 120;
    appLogInfo(QStringLiteral("Unexpected message from child window %1: %2")
                   .arg(clientId)
                   .arg(text.size() > kLoggedCharacters ? text.left(kLoggedCharacters) + QStringLiteral("...")
                                                        : text));
}

// Removes a client, one removal at a time under the lock. Callers do not await it, so the entry
// may still exist when the call returns. Repeated calls for one id are harmless: the first erases
// the entry and later ones stop there, so clientRemoved is emitted once per client, with or
// without a key.
QCoro::Task<void> CommServer::disconnectClient(int clientId)
{
    // The server may be destroyed while this waits for the lock, so no member is touched before
    // the check.
    QPointer<CommServer> self(this);
    auto guard = co_await m_lock.lock();
    if (!self)
        co_return;
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        co_return;
    // Copied out because the entry is erased before the socket is aborted.
    const std::optional<int> windowId = it->second.windowId;
    const bool summarized = it->second.summarized;
    QPointer<QTcpSocket> socket = it->second.socket;
    m_clients.erase(it);
    if (const auto pending = m_pending.find(clientId); pending != m_pending.end()) {
        const std::shared_ptr<CommPendingReply> reply = pending->second;
        m_pending.erase(pending);
        // Ends a waiting sendMessageAndReceiveResponse with this text as its error, instead of
        // leaving it to run into its timeout.
        reply->settle(false, QStringLiteral("Client %1 disconnected").arg(clientId));
    }
    if (socket) {
        // Cut before abort() so the abort does not call back into this object. Deletion is
        // deferred because this may be running inside one of the socket's own signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (windowId)
        appLogInfo(QStringLiteral("Child window %1 has been disconnected and removed.").arg(*windowId));
    else if (!summarized)
        appLogDebug(QStringLiteral("Client %1 left without a key").arg(clientId));
    emit clientRemoved(clientId);
}

// Returns false when the socket is gone, not connected or refuses the write. It leaves the client
// in place; removing it is up to the caller.
bool CommServer::writeTo(ChildWindow& child, const QString& text)
{
    if (!child.socket || child.socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (child.socket->write(commFrame(text)) < 0)
        return false;
    // Written out now: the process may end right after a broadcast.
    child.socket->flush();
    return true;
}

void CommServer::broadcastMessage(const QString& text)
{
    // Failures are collected first because disconnectClient may erase from the map this loop
    // walks.
    QList<int> failed;
    for (auto& [id, child] : m_clients) {
        if (!child.windowId)
            continue;
        if (!writeTo(child, text)) {
            appLogError(QStringLiteral("Error sending to child window %1: %2")
                            .arg(id)
                            .arg(child.socket ? child.socket->errorString() : QStringLiteral("no socket")));
            failed.append(id);
        }
    }
    for (int id : failed)
        disconnectClient(id);
}

void CommServer::sendMessageToClient(int clientId, const QString& text)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end() || !it->second.windowId)
        return;
    writeTo(it->second, text);
}

QCoro::Task<CommResponse> CommServer::sendMessageAndReceiveResponse(int clientId)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end() || !it->second.windowId)
        co_return CommResponse{false, {}, QStringLiteral("Client %1 not found").arg(clientId)};
    // Replies carry no mark of the question they answer, so a client can have only one open at a
    // time.
    if (m_pending.count(clientId))
        co_return CommResponse{
            false, {}, QStringLiteral("A pending response already exists for client %1").arg(clientId)};
    auto reply = std::make_shared<CommPendingReply>();
    // Registered before the write, so a reply finds its entry however soon it comes; a failed
    // write takes it out again.
    m_pending[clientId] = reply;
    if (!writeTo(it->second, QStringLiteral("has_jobs_running"))) {
        m_pending.erase(clientId);
        co_return CommResponse{false, {}, QStringLiteral("Could not write to client %1").arg(clientId)};
    }
    // The server can be destroyed during the wait. Afterwards only locals are used, and m_pending
    // only if `self` still holds.
    QPointer<CommServer> self(this);
    // A signal emitted before the wait begins would be missed, so a reply that is already settled
    // skips it.
    if (!reply->isSettled())
        co_await signalEmitted(reply.get(), &CommPendingReply::settled, m_options.replyTimeout);
    if (!reply->isSettled()) {
        if (self) {
            const auto pending = m_pending.find(clientId);
            // Compared by pointer so that a newer question to the same client keeps its entry.
            if (pending != m_pending.end() && pending->second == reply)
                m_pending.erase(pending);
        }
        co_return CommResponse{false, {}, QStringLiteral("No reply from client %1").arg(clientId)};
    }
    if (!reply->ok())
        co_return CommResponse{false, {}, reply->text()};
    co_return CommResponse{true, reply->text(), {}};
}

QList<int> CommServer::getClients() const
{
    QList<int> ids;
    for (const auto& [id, child] : m_clients)
        if (child.windowId)
            ids.append(id);
    return ids;
}

std::optional<int> CommServer::windowIdOf(int clientId) const
{
    const auto it = m_clients.find(clientId);
    return it == m_clients.end() ? std::nullopt : it->second.windowId;
}
