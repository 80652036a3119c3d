/*
 * Queues usage events in memory and uploads them in compressed batches, and separately sends a
 * start-up record. append stamps an event and queues it under m_lock; sendData copies the queue,
 * uploads the copy without holding the lock and removes the sent events only on success, so a
 * failed batch waits for the next call. The start-up record bypasses the queue and has its own
 * timer. Both paths need a service address and a well-formed key in the settings, and do nothing
 * without them.
 */
#include "util/usage_data_collector.h"

#include "util/dprint.h"
#include "util/global.h"
#include "util/gzip.h"
#include "util/http_client.h"
#include "util/preferences.h"
#include "util/service_slot.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace {

// The first 8 characters of a new random UUID in its lower-case text form.
QString shortRandomId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// The default Sleeper: the wait is a suspended coroutine, so the event loop goes on running.
QCoro::Task<void> timerSleep(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

} // namespace

OrderedJsonObject UsageDataCollector::Event::toJson() const
{
    OrderedJsonObject record;
    record.insert(QStringLiteral("uniqueId"), uniqueId);
    record.insert(QStringLiteral("sessionId"), sessionId);
    record.insert(QStringLiteral("timestamp"), timestamp);
    record.insert(QStringLiteral("event"), name);
    // Decided by the flag, not by the content: an event logged with an empty object still carries
    // "parameters".
    if (hasParameters)
        record.insert(QStringLiteral("parameters"), parameters);
    return record;
}

UsageDataCollector::UsageDataCollector(RemoteTypes remoteTypes)
    : UsageDataCollector(std::move(remoteTypes), Timing{})
{}

UsageDataCollector::UsageDataCollector(RemoteTypes remoteTypes, Timing timing)
    : m_sessionId(shortRandomId()), m_remoteTypes(std::move(remoteTypes)),
      m_sleeper(timing.sleeper ? std::move(timing.sleeper) : Sleeper(timerSleep)),
      m_uploadInterval(timing.uploadInterval), m_startupInterval(timing.startupInterval),
      m_requestTimeout(timing.requestTimeout)
{
    m_uploadTimer.setTimerType(Qt::CoarseTimer);
    m_startupTimer.setTimerType(Qt::CoarseTimer);
    // The timer is its own context object, so the connection ends with it. The returned task is
    // dropped; the coroutine runs on by itself.
    QObject::connect(&m_uploadTimer, &QTimer::timeout, &m_uploadTimer, [this] { sendData(); });
    QObject::connect(&m_startupTimer, &QTimer::timeout, &m_startupTimer, [this] { sendStartupEvent(); });
}

UsageDataCollector& UsageDataCollector::instance()
{
    return ServiceSlot<UsageDataCollector>::get();
}

void UsageDataCollector::stopTimers()
{
    // The flag keeps startUploadTimer from starting the timer again until resumeUploadTimer clears
    // it; the start-up timer has no such flag.
    m_uploadStoppedForGood = true;
    m_uploadTimer.stop();
    m_startupTimer.stop();
}

QString UsageDataCollector::formatTimestamp(std::chrono::microseconds sinceEpoch)
{
    const qint64 micros = sinceEpoch.count();
    // Floor division, so that times before 1970 keep a positive sub-millisecond part.
    qint64 millis = micros / 1000;
    qint64 rest = micros % 1000;
    // For -1 microsecond the division gives 0 and -1, corrected to -1 ms and 999: the text ends in
    // "23:59:59.999999Z".
    if (rest < 0) {
        rest += 1000;
        --millis;
    }
    QString text =
        QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The last three digits appear only when needed: 1500 microseconds end in ".001500Z", 1000 in
    // ".001Z".
    if (rest != 0)
        text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

QString UsageDataCollector::getUniqueId()
{
    QSettings& store = Preferences::store();
    const QString stored = store.value(QLatin1String(kInstallationIdKey)).toString();
    if (!stored.isEmpty())
        return stored;
    const QString made = shortRandomId();
    // Stored on first use, so later calls and later runs report the same id; the session id, in
    // contrast, is new for each collector.
    store.setValue(QLatin1String(kInstallationIdKey), made);
    return made;
}

QCoro::Task<void> UsageDataCollector::logEvent(QString name)
{
    Event event;
    event.name = std::move(name);
    co_await append(std::move(event));
}

QCoro::Task<void> UsageDataCollector::logEvent(QString name, QJsonObject parameters)
{
    Event event;
    event.name = std::move(name);
    event.parameters = std::move(parameters);
    event.hasParameters = true;
    co_await append(std::move(event));
}

QCoro::Task<void> UsageDataCollector::append(Event event)
{
    if (!serviceConfigured())
        co_return; // nowhere to send it: not kept
    event.uniqueId = getUniqueId();
    event.sessionId = m_sessionId;
    const auto now =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    // The time is taken before waiting for the lock, so it tells when the event was logged, not
    // when it got into the queue.
    event.timestamp = formatTimestamp(now.time_since_epoch());
    auto guard = co_await m_lock.lock();
    // Numbered under the lock, so serials rise in queue order; sendData later recognises sent
    // events by them.
    event.serial = m_nextSerial++;
    m_queue.append(std::move(event));
    // A full queue loses its oldest events, not the new one.
    if (m_queue.size() > kMaxQueuedEvents)
        m_queue.remove(0, m_queue.size() - kMaxQueuedEvents);
}

QUrl UsageDataCollector::endpoint(const QString& path)
{
    const QString base = Preferences::store().value(QLatin1String(kServiceUrlKey)).toString().trimmed();
    if (base.isEmpty())
        return {};
    QUrl url(base);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    // Trailing slashes go because path brings its own: "/api/" and "/analytics" give
    // "/api/analytics", and a bare host gives "/analytics".
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

bool UsageDataCollector::serviceConfigured()
{
    return !endpoint(QStringLiteral("/analytics")).isEmpty() && !securityKey().isEmpty();
}

QString UsageDataCollector::securityKey()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    const QString key = Preferences::store().value(QLatin1String(kSecurityKeyKey)).toString().trimmed();
    // Only exactly 32 hex digits count as a key; anything else reads as empty, which the senders
    // treat as not set up.
    return pattern.match(key).hasMatch() ? key : QString();
}

QString UsageDataCollector::generateSecurityHashUsingBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString UsageDataCollector::generateSecurityHash(const QMap<QString, QString>& values)
{
    // QMap keeps its keys sorted by code unit, whatever order it was filled in.
    QString text;
    // Only the values enter the hash, without names or separators: a=1 and b=2 give "12" followed
    // by the key.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += it.value();
    text += securityKey();
    return generateSecurityHashUsingBytes(text.toUtf8());
}

QCoro::Task<void> UsageDataCollector::sendData()
{
    if (m_queue.isEmpty())
        co_return;
    const QUrl url = endpoint(QStringLiteral("/analytics"));
    if (url.isEmpty() || securityKey().isEmpty())
        co_return; // the service is not set up: the events wait
    QList<Event> batch;
    {
        // The guard's scope ends before the upload, so events can be logged while the request
        // runs.
        auto guard = co_await m_lock.lock();
        batch = m_queue;
    }
    // Asked again because the queue may have been emptied while this call waited for the lock.
    if (batch.isEmpty())
        co_return;

    OrderedJsonArray array;
    for (const Event& event : batch)
        array.append(event.toJson());
    const QByteArray body = gzipCompress(array.toJson());
    // An empty result stands for failed compression; the events stay queued.
    if (body.isEmpty()) {
        appLogDebug(QStringLiteral("Usage data: could not compress the batch"));
        co_return;
    }
    if (!co_await sendBatch(url, body))
        co_return;

    // Removal goes by serial, not by count: during the upload the size limit may have dropped
    // events from the front, and a count would then take unsent ones.
    QSet<quint64> sent;
    for (const Event& event : batch)
        sent.insert(event.serial);
    auto guard = co_await m_lock.lock();
    // Records added while the upload ran are not in the batch and stay queued.
    m_queue.removeIf([&sent](const Event& event) { return sent.contains(event.serial); });
}

QCoro::Task<bool> UsageDataCollector::sendBatch(QUrl url, QByteArray body)
{
    // The hash covers the compressed bytes, exactly as they are posted.
    const QByteArray hash = generateSecurityHashUsingBytes(body).toLatin1();
    const HttpHeaders headers{
        {"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}, {"X-Security-Hash", hash}};
    const Sleeper sleeper = m_sleeper;
    const int timeoutMs = static_cast<int>(m_requestTimeout.count());
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const HttpResult result = co_await HttpClient::post(url, headers, body, timeoutMs);
        // Any answer but 200 is followed by a growing pause, one kRetryStep after the first
        // attempt and two after the second. Socket errors and timeouts use up an attempt without a
        // pause, and other failures end the loop at once.
        if (result.answered()) {
            if (result.status == 200)
                co_return true;
            // Also after the last attempt, before giving up.
            co_await sleeper(kRetryStep * attempt);
            continue;
        }
        if (result.failure == HttpResult::Failure::socket || result.failure == HttpResult::Failure::timeout)
            continue; // the connection failed: try again at once
        appLogDebug(QStringLiteral("Usage data upload failed: ") + result.errorText);
        co_return false;
    }
    appLogDebug(QStringLiteral("Usage data upload gave up after %1 attempts").arg(kMaxAttempts));
    co_return false;
}

QCoro::Task<void> UsageDataCollector::sendDataOnClose()
{
    // Set before the last upload, so that a startUploadTimer call made while it runs has no
    // effect.
    m_uploadStoppedForGood = true;
    m_uploadTimer.stop();
    co_await sendData();
}

void UsageDataCollector::startUploadTimer()
{
    // A running timer is left alone; starting it again would put off the next upload by a full
    // interval.
    if (m_uploadStoppedForGood || m_uploadTimer.isActive())
        return;
    m_uploadTimer.start(m_uploadInterval);
}

void UsageDataCollector::resumeUploadTimer()
{
    m_uploadStoppedForGood = false;
    startUploadTimer();
}

void UsageDataCollector::startStartupEvents()
{
    if (!Global::isMainWindow() || m_startupTimer.isActive())
        return;
    // The first record goes out at once, since the timer fires only after a whole interval. An
    // active timer, checked above, means this was already done.
    sendStartupEvent();
    m_startupTimer.start(m_startupInterval);
}

OrderedJsonObject UsageDataCollector::startupRecord(const QStringList& remoteTypes)
{
    OrderedJsonObject record;
    record.insert(QStringLiteral("event"), QStringLiteral("startup"));
    record.insert(QStringLiteral("uniqueId"), getUniqueId());
    record.insert(QStringLiteral("version"), appVersion());
    record.insert(QStringLiteral("os"), QStringLiteral("windows"));
    record.insert(QStringLiteral("remotes"), remoteTypes.join(QLatin1Char(',')));
    return record;
}

QCoro::Task<void> UsageDataCollector::sendStartupEvent()
{
    const QUrl url = endpoint(QStringLiteral("/telemetry"));
    if (url.isEmpty() || securityKey().isEmpty())
        co_return;
    // Without a remoteTypes function the record is still sent, with an empty "remotes".
    OrderedJsonObject record = startupRecord(m_remoteTypes ? m_remoteTypes() : QStringList());
    QMap<QString, QString> values;
    const QJsonObject plain = record.toJsonObject();
    for (auto it = plain.begin(); it != plain.end(); ++it)
        values.insert(it.key(), it.value().toString());
    // Hashed before the hash itself joins the record. In key order the text is the event, os,
    // remotes, uniqueId and version values, then the key.
    record.insert(QStringLiteral("security_request_hash"), generateSecurityHash(values));

    const HttpHeaders headers{{"Content-Type", "application/json"}};
    const HttpResult result =
        co_await HttpClient::post(url, headers, record.toJson(), static_cast<int>(m_requestTimeout.count()));
    // A lost record is not retried: the next one goes a day later.
    if (!result.answered() || result.status != 200)
        appLogDebug(QStringLiteral("Start-up record not accepted: ") +
                    (result.answered() ? QString::number(result.status) : result.errorText));
}
