#include "util/http_client.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

namespace {

QNetworkAccessManager* makeManager()
{
    auto* m = new QNetworkAccessManager;
    // Answers are taken as they come: a 401 is a result, not a prompt for credentials,
    // and no proxy sits between the program and a loopback engine.
    m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return m;
}

// The listing managers live on a thread of their own, which takes their replies in and copies
// each body out: a long listing (a folder of 100,000 entries answers over 20 MB) fills fresh
// memory for tens of milliseconds, and the event loop does not wait for that. Started on first
// use; stopped when the application object goes.
class ListingThread
{
public:
    static ListingThread& instance()
    {
        static ListingThread* thread = new ListingThread;
        return *thread;
    }

    // Called on the caller's thread before each exchange: starts the thread again after an
    // application object has gone.
    void ensureRunning()
    {
        if (m_thread.isRunning())
            return;
        m_thread.start();
        qAddPostRoutine([] { instance().stop(); });
    }

    // An object of the thread: what is invoked on it runs there.
    QObject* context() { return &m_context; }
    // Called on the thread: the two managers take turns.
    QNetworkAccessManager& nextManager()
    {
        if (!m_managers[0]) {
            for (QNetworkAccessManager*& m : m_managers)
                m = makeManager();
        }
        return *m_managers[m_turn++ % m_managers.size()];
    }

    std::atomic<int> pending{0};

private:
    ListingThread()
    {
        m_thread.setObjectName(QStringLiteral("listing-http"));
        m_context.moveToThread(&m_thread);
    }

    void stop()
    {
        if (!m_thread.isRunning())
            return;
        // The managers and their replies go on their own thread.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                for (QNetworkAccessManager*& m : m_managers) {
                    delete m;
                    m = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QThread m_thread;
    QObject m_context;
    std::array<QNetworkAccessManager*, 2> m_managers{};
    unsigned m_turn = 0;
};

// What `reply` came to, once finished.
HttpResult resultOf(QNetworkReply* reply, bool timedOut)
{
    HttpResult result;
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
    return result;
}

// One exchange on `network`, on the thread `network` lives on.
QCoro::Task<HttpResult> exchange(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                                 QByteArray body, bool hasBody, int timeoutMs)
{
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
    HttpResult result = resultOf(reply, timedOut);
    reply->deleteLater();
    co_return result;
}

// The exchange on the listing thread; the caller resumes on its own thread with the result.
QCoro::Task<HttpResult> exchangeOnListingThread(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                bool hasBody, int timeoutMs)
{
    ListingThread& thread = ListingThread::instance();
    thread.ensureRunning();
    // Kept by the thread too, so that it never writes into a caller that is gone.
    struct State
    {
        HttpResult result;
        QPromise<void> promise;
    };
    auto state = std::make_shared<State>();
    QFuture<void> done = state->promise.future();
    state->promise.start();
    ++thread.pending;
    QMetaObject::invokeMethod(thread.context(), [state, &thread, request = std::move(request),
                                                 verb = std::move(verb), body = std::move(body), hasBody,
                                                 timeoutMs]() mutable {
        exchange(thread.nextManager(), std::move(request), std::move(verb), std::move(body), hasBody, timeoutMs)
            .then([state, &thread](HttpResult result) {
                state->result = std::move(result);
                --thread.pending;
                state->promise.finish();
            });
    });
    co_await done;
    co_return std::move(state->result);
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
    return ListingThread::instance().pending.load() > 0;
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
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        HttpResult result;
        result.failure = HttpResult::Failure::other;
        result.errorText = QStringLiteral("Invalid URL: ") + url.toString();
        co_return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (pool == Pool::listing)
        co_return co_await exchangeOnListingThread(std::move(request), std::move(verb), std::move(body), hasBody,
                                                   timeoutMs);
    co_return co_await exchange(manager(), std::move(request), std::move(verb), std::move(body), hasBody,
                                timeoutMs);
}
