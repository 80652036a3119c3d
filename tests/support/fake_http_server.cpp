/*
 * Answers HTTP requests on loopback with what a handler returns, and keeps each request for the
 * test to look at. Bytes from a connection gather in a buffer of its own until takeRequest can cut
 * a whole request out of it; that request is recorded, given to the handler and answered, and the
 * connection is then closed. Replacing the handler changes the answers from the next request on.
 */
#include "support/fake_http_server.h"

#include <QTcpSocket>

FakeHttpServer::FakeHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    m_handler = [](const Request&) { return Response{}; };
}

bool FakeHttpServer::listen(int port)
{
    return m_server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

void FakeHttpServer::setResponse(Response response)
{
    m_handler = [response](const Request&) { return response; };
}

int FakeHttpServer::requestCount(const QByteArray& path) const
{
    int count = 0;
    for (const Request& request : m_requests)
        count += request.path == path ? 1 : 0;
    return count;
}

// Leaves `buffer` and `out` untouched until the request is complete, so the caller can append more
// bytes and try again. Later bytes stay in the buffer.
bool FakeHttpServer::takeRequest(QByteArray& buffer, Request& out)
{
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        // The value as sent, after the one space that follows the colon ("Basic " stays).
        QByteArray value = QByteArray(lines[i].mid(colon + 1)).replace("\r", "");
        if (value.startsWith(' '))
            value.remove(0, 1);
        // A header name that is sent twice keeps its last value.
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), value);
    }
    const int length = request.headers.value("content-length", "0").toInt();
    // With the blank line at 40 and a length of 5, the request needs 49 bytes: 40, the 4 of the
    // separator and the body. Without a Content-Length the body counts as empty.
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    out = std::move(request);
    return true;
}

void FakeHttpServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            Request request;
            if (!takeRequest(*buffer, request))
                return;
            // Recorded before the handler runs, so a request left hanging is counted too.
            m_requests.append(request);
            const Response response = m_handler(request);
            if (response.hang)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            if (!response.contentType.isEmpty())
                out += "Content-Type: " + response.contentType + "\r\n";
            for (const auto& [name, value] : response.extraHeaders)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += response.body;
            socket->write(out);
            // Closes only after the bytes just written have gone out.
            socket->disconnectFromHost();
        });
    }
}
