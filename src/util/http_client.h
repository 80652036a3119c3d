#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkReply;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The outcome of one HTTP exchange. `status` is the HTTP status when the server answered
// (a 401 is an answer); otherwise `failure` says why there is none.
struct HttpResult
{
    enum class Failure { none, timeout, socket, withdrawn, other };

    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray reasonPhrase;
    Failure failure = Failure::none;
    QString errorText;

    bool answered() const { return failure == Failure::none; }
    // The body decoded by the charset the reply declares; `fallback` when it declares none.
    QString decodedBody(const char* fallback = "UTF-8") const;
};

// A request its sender may take back while it has not left the program. A manager sends at most
// six requests to one server at a time and holds the others back until a connection is free, so
// behind the unanswered requests of a stopped server a request can wait for minutes, and the
// server gets it when it goes on.
class PendingRequest
{
public:
    // Takes the request back when it has not been sent: it never will be, and its exchange ends
    // as withdrawn. False once it has been written to a connection (the server may act on it)
    // or has ended.
    bool withdraw();
    bool withdrawn() const { return m_withdrawn; }

    // For the exchange: the reply that carries the request.
    void follow(QNetworkReply* reply);
    void ended();

private:
    QNetworkReply* m_reply = nullptr;
    bool m_sent = false;
    bool m_ended = false;
    bool m_withdrawn = false;
};

// The process's network access managers and the request helpers built on them.
class HttpClient
{
public:
    // Folder listings have connections of their own: a manager opens at most six connections
    // to one host and reads all their replies on one thread, so a walk over thousands of
    // folders takes turns on two managers of its own and never waits behind slower requests
    // (a folder size, a synchronous copy) on the general one. Each listing manager runs on
    // a thread of its own, which also copies each reply's body out; the caller resumes on its
    // own thread with the result.
    enum class Pool { general, listing };

    // The general manager.
    static QNetworkAccessManager& manager();
    // Whether any manager still has a reply under way.
    static bool hasPendingReplies();

    // POSTs `body` (null: no body) with `headers`; `timeoutMs` > 0 gives up when no complete
    // answer has arrived in that time. `pending` (general pool only) lets the caller take the
    // request back before it is sent.
    static QCoro::Task<HttpResult> post(QUrl url, HttpHeaders headers, QByteArray body, int timeoutMs = 0,
                                        Pool pool = Pool::general,
                                        std::shared_ptr<PendingRequest> pending = {});
    static QCoro::Task<HttpResult> get(QUrl url, HttpHeaders headers, int timeoutMs = 0);

private:
    static QCoro::Task<HttpResult> send(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body,
                                        bool hasBody, int timeoutMs, Pool pool,
                                        std::shared_ptr<PendingRequest> pending);
};
