#pragma once

#include "support/fake_http_server.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

// Sits on loopback in front of a real engine: passes every byte through both ways and keeps
// each request as the engine received it, so tests assert on what was sent rather than on
// what was logged.
class RecordingProxy : public QObject
{
    Q_OBJECT
public:
    struct Request : FakeHttpServer::Request
    {
        QDateTime received;
    };

    // `upstreamPort` is the engine's port on 127.0.0.1.
    explicit RecordingProxy(int upstreamPort);
    bool listen();
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    const QList<Request>& requests() const { return m_requests; }
    // The requests for this path ("/sync/copy"), in the order they arrived.
    QList<Request> requestsTo(const QByteArray& path) const;

    // Keeps the engine's answer to the next request that `which` picks, and to what follows it
    // on the same connection, from the program until `releaseAnswers`: a test can change the
    // engine after it answered and before the program reads the answer.
    void holdAnswerTo(std::function<bool(const Request&)> which);
    // Whether the engine has begun a held answer: it has read what it answers with.
    bool holdsAnswer() const;
    void releaseAnswers();

signals:
    // A whole request has come, before it is passed on: a test can change what the engine will
    // find (a folder, a file) before the engine reads it.
    void requestArrived(const RecordingProxy::Request& request);

private:
    struct Held;
    void onConnection();
    QTcpServer m_server;
    int m_upstreamPort;
    QList<Request> m_requests;
    std::function<bool(const Request&)> m_holdWhich;
    QList<std::shared_ptr<Held>> m_held;
};
