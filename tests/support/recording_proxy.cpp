/*
 * Forwards bytes between each client and its own connection to the engine, parsing a copy of the
 * client's side to record the requests. A test can hold one connection's answer: the engine's
 * bytes, and its close, are then kept in a Held record shared by the socket handlers and the list
 * of held connections. Releasing writes the kept bytes first and then repeats the close, so the
 * client sees the same order as without the hold.
 */
#include "support/recording_proxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <utility>

// One connection's answers while they are held.
struct RecordingProxy::Held
{
    // Becomes null when the client socket is deleted, as the record can outlive it in the list.
    QPointer<QTcpSocket> client;
    bool holding = false;
    bool upstreamClosed = false;
    QByteArray kept;
};

RecordingProxy::RecordingProxy(int upstreamPort) : m_upstreamPort(upstreamPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingProxy::onConnection);
}

bool RecordingProxy::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QList<RecordingProxy::Request> RecordingProxy::requestsTo(const QByteArray& path) const
{
    QList<Request> out;
    for (const Request& request : m_requests)
        if (request.path == path)
            out.append(request);
    return out;
}

void RecordingProxy::holdAnswerTo(std::function<bool(const Request&)> which)
{
    m_holdWhich = std::move(which);
}

bool RecordingProxy::holdsAnswer() const
{
    // An armed hold is not enough: at least one byte of an answer must have been kept.
    return std::any_of(m_held.begin(), m_held.end(),
                       [](const std::shared_ptr<Held>& held) { return !held->kept.isEmpty(); });
}

void RecordingProxy::releaseAnswers()
{
    // Empties the list first, so holdsAnswer() is false from here on and a new hold starts afresh.
    const QList<std::shared_ptr<Held>> held = std::exchange(m_held, {});
    for (const std::shared_ptr<Held>& connection : held) {
        connection->holding = false;
        if (!connection->client)
            continue;
        connection->client->write(std::exchange(connection->kept, {}));
        if (connection->upstreamClosed)
            connection->client->disconnectFromHost();
    }
}

void RecordingProxy::onConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // A child of the client socket, so deleting the client deletes both ends.
        auto* upstream = new QTcpSocket(client);
        auto pending = std::make_shared<QByteArray>(); // what the client sent, not yet parsed
        auto held = std::make_shared<Held>();
        held->client = client;
        upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_upstreamPort));
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pending, held] {
            const QByteArray data = client->readAll();
            *pending += data;
            // Keeps every complete request; one connection may carry several.
            for (;;) {
                Request request;
                // Fills the base part of the request; the time of arrival is added here.
                if (!FakeHttpServer::takeRequest(*pending, request))
                    break;
                request.received = QDateTime::currentDateTime();
                m_requests.append(request);
                if (m_holdWhich && !held->holding && m_holdWhich(request)) {
                    // The hold serves one request: the picker is dropped after its first match,
                    // and later requests on other connections pass freely.
                    m_holdWhich = {};
                    held->holding = true;
                    m_held.append(held);
                }
                emit requestArrived(request);
            }
            // Sent as it came, even when no request is complete yet. It comes after the hold is
            // set and the signal emitted, so the engine cannot answer a request before both have
            // happened.
            upstream->write(data);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream, held] {
            if (held->holding)
                held->kept += upstream->readAll();
            else
                client->write(upstream->readAll());
        });
        connect(upstream, &QTcpSocket::disconnected, client, [client, held] {
            // Closing now would lose the kept answer, so the close is only noted for
            // releaseAnswers().
            if (held->holding)
                held->upstreamClosed = true;
            else
                client->disconnectFromHost();
        });
        // An engine that is gone refuses the connection: the client sees its connection close, as
        // it would without the proxy, rather than wait for an answer that never comes.
        connect(upstream, &QTcpSocket::errorOccurred, client,
                [client, upstream](QAbstractSocket::SocketError) {
                    // An error reported while still connected is left to the disconnected handler,
                    // which respects a held answer.
                    if (upstream->state() != QAbstractSocket::ConnectedState)
                        client->disconnectFromHost();
                });
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            // Deferred, because the socket is still emitting this signal.
            client->deleteLater();
        });
    }
}
