#include "util/http_client.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QThread>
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

// The two listing managers live on a thread each, which takes their replies in and copies each
// body out: a long listing (a folder of 100,000 entries answers over 20 MB) fills fresh memory
// for tens of milliseconds, and neither the event loop nor the other manager's replies wait for
// that. Started on first use; stopped when the application object goes.
class ListingThreads
{
public:
    static constexpr int kCount = 2;

    static ListingThreads& instance()
    {
        static ListingThreads* threads = new ListingThreads;
        return *threads;
    }

    // Called on the caller's thread before each exchange: starts the threads again after an
    // application object has gone.
    void ensureRunning()
    {
        if (m_lanes[0].thread.isRunning())
            return;
        for (Lane& lane : m_lanes)
            lane.thread.start();
        qAddPostRoutine([] { instance().stop(); });
    }

    // The next lane's thread object (what is invoked on it runs there) and its manager, which
    // is made there on first use. The lanes take turns.
    struct Turn
    {
        QObject* context;
        QNetworkAccessManager** manager;
    };
    Turn next()
    {
        Lane& lane = m_lanes[m_turn++ % kCount];
        return {&lane.context, &lane.manager};
    }

    std::atomic<int> pending{0};

private:
    struct Lane
    {
        QThread thread;
        QObject context;
        QNetworkAccessManager* manager = nullptr;
    };

    ListingThreads()
    {
        for (Lane& lane : m_lanes) {
            lane.thread.setObjectName(QStringLiteral("listing-http"));
            lane.context.moveToThread(&lane.thread);
        }
    }

    void stop()
    {
        for (Lane& lane : m_lanes) {
            if (!lane.thread.isRunning())
                continue;
            // The manager and its replies go on their own thread; a reply under way ends as
            // aborted first, so that its exchange finishes as usual.
            QMetaObject::invokeMethod(
                &lane.context,
                [&lane] {
                    if (lane.manager) {
                        for (QNetworkReply* reply : lane.manager->findChildren<QNetworkReply*>())
                            reply->abort();
                    }
                    delete lane.manager;
                    lane.manager = nullptr;
                },
                Qt::BlockingQueuedConnection);
            lane.thread.quit();
            lane.thread.wait();
        }
    }

    std::array<Lane, kCount> m_lanes;
    unsigned m_turn = 0;
};

// What `reply` came to, once finished; `received` is what was taken out of it as it came.
HttpResult resultOf(QNetworkReply* reply, bool timedOut, bool withdrawn, QByteArray received = {})
{
    HttpResult result;
    if (withdrawn) {
        result.failure = HttpResult::Failure::withdrawn;
        result.errorText = QStringLiteral("Withdrawn before it was sent");
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        result.failure = HttpResult::Failure::timeout;
        result.errorText = QStringLiteral("Request timed out");
    } else if (status.isValid() && status.toInt() > 0) {
        result.status = status.toInt();
        result.body = std::move(received);
        result.body.append(reply->readAll());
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
                                 QByteArray body, bool hasBody, int timeoutMs,
                                 std::shared_ptr<PendingRequest> pending = {})
{
    if (pending && pending->withdrawn())
        co_return resultOf(nullptr, false, true);
    QNetworkReply* reply =
        hasBody ? network.sendCustomRequest(request, verb, body) : network.sendCustomRequest(request, verb);
    if (pending)
        pending->follow(reply);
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
    // The body is taken out as it comes: a long answer is then copied while the rest of it is
    // still arriving, not all at once after its end.
    QByteArray received;
    const QMetaObject::Connection reading =
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply, &received] {
            if (received.isEmpty())
                received = reply->readAll();
            else
                received.append(reply->readAll());
        });
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    QObject::disconnect(reading);
    timer.stop();
    HttpResult result = resultOf(reply, timedOut, pending && pending->withdrawn(), std::move(received));
    if (pending)
        pending->ended();
    reply->deleteLater();
    co_return result;
}

// The exchange on a listing thread; the caller resumes on its own thread with the result.
QCoro::Task<HttpResult> exchangeOnListingThread(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                bool hasBody, int timeoutMs)
{
    ListingThreads& threads = ListingThreads::instance();
    threads.ensureRunning();
    const ListingThreads::Turn turn = threads.next();
    // Kept by the thread too, so that it never writes into a caller that is gone.
    struct State
    {
        HttpResult result;
        QPromise<void> promise;
    };
    auto state = std::make_shared<State>();
    QFuture<void> done = state->promise.future();
    state->promise.start();
    ++threads.pending;
    QMetaObject::invokeMethod(turn.context, [state, &threads, manager = turn.manager,
                                             request = std::move(request), verb = std::move(verb),
                                             body = std::move(body), hasBody, timeoutMs]() mutable {
        if (!*manager)
            *manager = makeManager();
        exchange(**manager, std::move(request), std::move(verb), std::move(body), hasBody, timeoutMs)
            .then([state, &threads](HttpResult result) {
                state->result = std::move(result);
                --threads.pending;
                state->promise.finish();
            });
    });
    co_await done;
    co_return std::move(state->result);
}

} // namespace

bool PendingRequest::withdraw()
{
    if (m_withdrawn)
        return true;
    if (m_sent || m_ended)
        return false;
    m_withdrawn = true;
    if (m_reply)
        m_reply->abort();
    return true;
}

void PendingRequest::follow(QNetworkReply* reply)
{
    m_reply = reply;
    // The manager tells once the request is written to its connection; until then it holds it.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { m_sent = true; });
}

void PendingRequest::ended()
{
    m_ended = true;
    if (m_reply)
        QObject::disconnect(m_reply, &QNetworkReply::requestSent, nullptr, nullptr);
    m_reply = nullptr;
}

QNetworkAccessManager& HttpClient::manager()
{
    static QNetworkAccessManager* instance = makeManager();
    return *instance;
}

bool HttpClient::hasPendingReplies()
{
    if (!manager().findChildren<QNetworkReply*>().isEmpty())
        return true;
    return ListingThreads::instance().pending.load() > 0;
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
                                         Pool pool, std::shared_ptr<PendingRequest> pending)
{
    const bool hasBody = !body.isNull();
    co_return co_await send("POST", std::move(url), std::move(headers), std::move(body), hasBody, timeoutMs,
                            pool, std::move(pending));
}

QCoro::Task<HttpResult> HttpClient::get(QUrl url, HttpHeaders headers, int timeoutMs)
{
    co_return co_await send("GET", std::move(url), std::move(headers), {}, false, timeoutMs, Pool::general,
                            {});
}

QCoro::Task<HttpResult> HttpClient::send(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body,
                                         bool hasBody, int timeoutMs, Pool pool,
                                         std::shared_ptr<PendingRequest> pending)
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
        co_return co_await exchangeOnListingThread(std::move(request), std::move(verb), std::move(body),
                                                   hasBody, timeoutMs);
    co_return co_await exchange(manager(), std::move(request), std::move(verb), std::move(body), hasBody,
                                timeoutMs, std::move(pending));
}
