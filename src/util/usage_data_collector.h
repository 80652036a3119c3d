#pragma once

#include "util/async_lock.h"
#include "util/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>

// Records what the user does as named usage events, uploads them in gzip batches to the
// analytics service, and sends the start-up record. One collector per process.
//
// The service's address and the digest constant of the start-up record are preferences
// (kServiceUrlKey, kSecurityKeyKey). While either is unset nothing is sent and no event is
// recorded. The queue keeps at most kMaxQueuedEvents events, so a program left running for
// months while the service cannot be reached does not grow without end.
class UsageDataCollector
{
public:
    // One recorded event. `parameters` is sent only when `hasParameters` (an empty object given
    // by the caller is sent as such).
    struct Event
    {
        QString name;
        QJsonObject parameters;
        bool hasParameters = false;
        QString uniqueId;
        QString sessionId;
        QString timestamp;
        quint64 serial = 0; // identifies the record in the queue; never sent

        // "uniqueId", "sessionId", "timestamp", "event" and, when given, "parameters".
        OrderedJsonObject toJson() const;
    };

    // Waits before a retry; tests put a recording one in place of the timer.
    using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    static constexpr const char* kInstallationIdKey = "installation_id";
    // Base address of the analytics service; "/analytics" and "/telemetry" are appended.
    static constexpr const char* kServiceUrlKey = "qorin.analyticsServiceUrl";
    // The 32 hexadecimal digits appended to the start-up record's values before hashing.
    static constexpr const char* kSecurityKeyKey = "qorin.analyticsSecurityKey";

    static constexpr std::chrono::milliseconds kUploadInterval{3600 * 1000};
    static constexpr std::chrono::milliseconds kStartupEventInterval{86400 * 1000};
    // The wait after a refused attempt is this times the number of attempts made so far.
    static constexpr std::chrono::milliseconds kRetryStep{2000};
    static constexpr int kMaxAttempts = 3;
    // The most events kept while they cannot be sent; the oldest go first.
    static constexpr int kMaxQueuedEvents = 10000;
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};

    // The waits of the collector: the program's own unless a test gives shorter ones.
    struct Timing
    {
        Sleeper sleeper; // empty: a timer
        std::chrono::milliseconds uploadInterval = kUploadInterval;
        std::chrono::milliseconds startupInterval = kStartupEventInterval;
        std::chrono::milliseconds requestTimeout = kRequestTimeout;
    };

    // The types of the selected engine's remotes, for the start-up record.
    using RemoteTypes = std::function<QStringList()>;

    explicit UsageDataCollector(RemoteTypes remoteTypes = {});
    UsageDataCollector(RemoteTypes remoteTypes, Timing timing);
    UsageDataCollector(const UsageDataCollector&) = delete;
    UsageDataCollector& operator=(const UsageDataCollector&) = delete;

    static UsageDataCollector& instance();

    // Records an event without parameters / with a parameter object. Returns once the event
    // is queued; callers need not wait.
    QCoro::Task<void> logEvent(QString name);
    QCoro::Task<void> logEvent(QString name, QJsonObject parameters);

    // Uploads the queue once; never fails towards its caller.
    QCoro::Task<void> sendData();
    // Stops the hourly upload for good, then uploads the queue.
    QCoro::Task<void> sendDataOnClose();
    // Builds the start-up record from the current remote list and sends it.
    QCoro::Task<void> sendStartupEvent();

    // Starts the hourly upload (every window process). Does nothing once sendDataOnClose ran.
    void startUploadTimer();
    // Starts the hourly upload again after sendDataOnClose (a quit that was called off).
    void resumeUploadTimer();
    // Sends the start-up record now and then once a day (main window only).
    void startStartupEvents();

    // The installation id, made and stored at the first call.
    static QString getUniqueId();
    static QString generateSecurityHashUsingBytes(const QByteArray& bytes);
    // MD5 of the values in sorted-key order followed by the configured constant.
    static QString generateSecurityHash(const QMap<QString, QString>& values);
    // The start-up record without its digest, keys in the order they are sent.
    static OrderedJsonObject startupRecord(const QStringList& remoteTypes);
    // "yyyy-MM-ddTHH:mm:ss.zzz" in UTC, three digits of microseconds when not zero, then "Z".
    static QString formatTimestamp(std::chrono::microseconds sinceEpoch);

    const QString& sessionId() const { return m_sessionId; }
    // The recorded events not yet sent, in recording order.
    const QList<Event>& events() const { return m_queue; }
    void clear() { m_queue.clear(); }
    bool uploadTimerActive() const { return m_uploadTimer.isActive(); }

    // Stops both timers for good (the process ends).
    void stopTimers();

private:
    QCoro::Task<void> append(Event event);
    QCoro::Task<bool> sendBatch(QUrl url, QByteArray body);
    // The service endpoint with `path`, or an empty address while the service is not set up.
    static QUrl endpoint(const QString& path);
    static bool serviceConfigured();
    static QString securityKey();

    QString m_sessionId;
    QList<Event> m_queue;
    quint64 m_nextSerial = 1;
    AsyncLock m_lock;
    QTimer m_uploadTimer;
    QTimer m_startupTimer;
    bool m_uploadStoppedForGood = false;
    RemoteTypes m_remoteTypes;
    Sleeper m_sleeper;
    std::chrono::milliseconds m_uploadInterval = kUploadInterval;
    std::chrono::milliseconds m_startupInterval = kStartupEventInterval;
    std::chrono::milliseconds m_requestTimeout = kRequestTimeout;
};
