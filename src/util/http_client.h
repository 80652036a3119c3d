#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The outcome of one HTTP exchange. `status` is the HTTP status when the server answered
// (a 401 is an answer); otherwise `failure` says why there is none.
struct HttpResult
{
    enum class Failure { none, timeout, socket, other };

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
    // answer has arrived in that time.
    static QCoro::Task<HttpResult> post(QUrl url, HttpHeaders headers, QByteArray body, int timeoutMs = 0,
                                        Pool pool = Pool::general);
    static QCoro::Task<HttpResult> get(QUrl url, HttpHeaders headers, int timeoutMs = 0);

private:
    static QCoro::Task<HttpResult> send(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body,
                                        bool hasBody, int timeoutMs, Pool pool);
};
