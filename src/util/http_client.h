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

// The process's one network access manager and the request helpers built on it.
class HttpClient
{
public:
    static QNetworkAccessManager& manager();

    // POSTs `body` (null: no body) with `headers`; `timeoutMs` > 0 gives up when no complete
    // answer has arrived in that time.
    static QCoro::Task<HttpResult> post(QUrl url, HttpHeaders headers, QByteArray body, int timeoutMs = 0);
    static QCoro::Task<HttpResult> get(QUrl url, HttpHeaders headers, int timeoutMs = 0);

private:
    static QCoro::Task<HttpResult> send(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body,
                                        bool hasBody, int timeoutMs);
};
