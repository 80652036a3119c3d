#include "util/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <array>

namespace {

QNetworkAccessManager* makeManager()
{
    auto* m = new QNetworkAccessManager;
    // Answers are taken as they come: a 401 is a result, not a prompt for credentials,
    // and no proxy sits between the program and a loopback engine.
    m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return m;
}

const std::array<QNetworkAccessManager*, 2>& listingManagers()
{
    static const std::array<QNetworkAccessManager*, 2> managers{makeManager(), makeManager()};
    return managers;
}

QNetworkAccessManager& listingManager()
{
    static unsigned turn = 0;
    const auto& managers = listingManagers();
    return *managers[turn++ % managers.size()];
}

} // namespace

QNetworkAccessManager& HttpClient::manager()
{
    static QNetworkAccessManager* instance = makeManager();
    return *instance;
}

bool HttpClient::hasPendingReplies()
{
    if (!manager().findChildren<QNetworkReply*>().isEmpty())
        return true;
    for (QNetworkAccessManager* m : listingManagers()) {
        if (!m->findChildren<QNetworkReply*>().isEmpty())
            return true;
    }
    return false;
}

QString HttpResult::decodedBody(const char* fallback) const
{
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.isEmpty() ? fallback : charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(fallback);
    return decoder.decode(body);
}

QCoro::Task<HttpResult> HttpClient::post(QUrl url, HttpHeaders headers, QByteArray body, int timeoutMs,
                                         Pool pool)
{
    const bool hasBody = !body.isNull();
    co_return co_await send("POST", std::move(url), std::move(headers), std::move(body), hasBody, timeoutMs,
                            pool);
}

QCoro::Task<HttpResult> HttpClient::get(QUrl url, HttpHeaders headers, int timeoutMs)
{
    co_return co_await send("GET", std::move(url), std::move(headers), {}, false, timeoutMs, Pool::general);
}

QCoro::Task<HttpResult> HttpClient::send(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body,
                                         bool hasBody, int timeoutMs, Pool pool)
{
    HttpResult result;
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        result.failure = HttpResult::Failure::other;
        result.errorText = QStringLiteral("Invalid URL: ") + url.toString();
        co_return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkAccessManager& network = pool == Pool::listing ? listingManager() : manager();
    QNetworkReply* reply =
        hasBody ? network.sendCustomRequest(request, verb, body) : network.sendCustomRequest(request, verb);
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
        timer.start(timeoutMs);
    }
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        result.failure = HttpResult::Failure::timeout;
        result.errorText = QStringLiteral("Request timed out");
    } else if (status.isValid() && status.toInt() > 0) {
        result.status = status.toInt();
        result.body = reply->readAll();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        result.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    } else {
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
            result.failure = HttpResult::Failure::socket;
            break;
        default:
            result.failure = HttpResult::Failure::other;
        }
        result.errorText = reply->errorString();
    }
    reply->deleteLater();
    co_return result;
}
