#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <functional>

// A small HTTP server on loopback for the replies a real engine cannot be made to give: a
// hang, a 500, a body that is not JSON.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        bool hang = false; // accept and never answer
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
    };
    using Handler = std::function<Response(const Request&)>;

    // Takes the first complete request out of `buffer` (bytes read from a connection) into
    // `out`; false while the buffer does not hold a whole one yet.
    static bool takeRequest(QByteArray& buffer, Request& out);

    FakeHttpServer();
    // On `port` of 127.0.0.1; 0: a free port of the system's choice.
    bool listen(int port = 0);
    int port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with this.
    void setResponse(Response response);
    const QList<Request>& requests() const { return m_requests; }
    // How many requests asked for this path.
    int requestCount(const QByteArray& path) const;

private:
    void onConnection();
    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};
