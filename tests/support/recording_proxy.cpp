#include "support/recording_proxy.h"

#include <QTcpSocket>
#include <memory>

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

void RecordingProxy::onConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto* upstream = new QTcpSocket(client);
        auto pending = std::make_shared<QByteArray>(); // what the client sent, not yet parsed
        upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_upstreamPort));
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pending] {
            const QByteArray data = client->readAll();
            *pending += data;
            // Keeps every complete request; one connection may carry several.
            for (;;) {
                Request request;
                if (!FakeHttpServer::takeRequest(*pending, request))
                    break;
                request.received = QDateTime::currentDateTime();
                m_requests.append(request);
                emit requestArrived(request);
            }
            upstream->write(data);
        });
        connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        // An engine that is gone refuses the connection: the client sees its connection close, as
        // it would without the proxy, rather than wait for an answer that never comes.
        connect(upstream, &QTcpSocket::errorOccurred, client,
                [client, upstream](QAbstractSocket::SocketError) {
                    if (upstream->state() != QAbstractSocket::ConnectedState)
                        client->disconnectFromHost();
                });
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            client->deleteLater();
        });
    }
}
