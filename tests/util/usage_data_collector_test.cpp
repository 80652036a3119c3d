/*
 * Drives the usage data collector against local servers and checks what is queued, what is sent
 * and when records leave the queue. logEvent adds a record to the singleton's queue, sendData
 * posts the queue to /analytics as one compressed batch and removes it after a 200, and
 * sendStartupEvent posts a single uncompressed record to /telemetry. Address and key come from
 * Preferences, which lets a test change them between calls. The fixture swaps the retry wait for a
 * recorder that lasts a millisecond, so the waits are checked by their requested length and not by
 * the clock.
 */
#include "util/usage_data_collector.h"

#include "support/async.h"
#include "support/fake_http_server.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/global.h"
#include "util/preferences.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace std::chrono_literals;

namespace {

// Thirty-two hexadecimal digits in both letter cases; a shorter key, or one holding another
// letter, is refused in the set-up test further down.
const QString kKey = QStringLiteral("0123456789abcdef0123456789ABCDEF");

// Gives an empty array for data that is damaged or cut short, so a comparison with the expected
// text fails instead of matching a part.
QByteArray gunzip(const QByteArray& data)
{
    z_stream stream{};
    // Adding 16 to the window size of 15 makes zlib accept the gzip wrapper alone, so a body in
    // plain zlib format would not unpack.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    // zlib declares its input pointer as non-const, but inflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    char chunk[4096];
    int result = Z_OK;
    // inflate returns Z_OK as long as it makes progress and Z_STREAM_END once the stream is
    // complete. Input that ends too early gives an error code when no progress is left, so the
    // loop ends in that case too.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the unused rest of the chunk, so the difference is the number of bytes
        // written in this round.
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Names in queue order, the oldest first.
QStringList queuedNames()
{
    QStringList names;
    for (const auto& event : UsageDataCollector::instance().events())
        names.append(event.name);
    return names;
}

class UsageDataCollectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, which would have no server
        // to talk to.
        ASSERT_TRUE(m_server.listen());
        configure(m_server.address(), kKey);
        freshCollector({});
    }

    // Fresh services whose collector has these waits. Retry waits are recorded with the number
    // of requests made when each began, and last a millisecond.
    void freshCollector(UsageDataCollector::Timing timing)
    {
        // m_counted is read when a wait begins, not when this lambda is made, so a test can point
        // it at another server later. The capture belongs to the lambda object and not to the
        // coroutine, so nothing captured is used after the co_await.
        timing.sleeper = [this](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            m_delays.append(static_cast<int>(delay.count()));
            m_requestsAtDelay.append(static_cast<int>(m_counted->requests().size()));
            co_await QCoro::sleepFor(1ms);
        };
        ServiceSeams seams = testservices::defaults();
        seams.usageTiming = std::move(timing);
        testservices::fresh(std::move(seams));
    }

    static UsageDataCollector& collector() { return UsageDataCollector::instance(); }
    // Changes the stored settings without making a new collector; the next call on the collector
    // works with them.
    static void configure(const QString& url, const QString& key)
    {
        Preferences::store().setValue(QLatin1String(UsageDataCollector::kServiceUrlKey), url);
        Preferences::store().setValue(QLatin1String(UsageDataCollector::kSecurityKeyKey), key);
    }

    TempPreferences m_prefs;
    FakeHttpServer m_server;
    FakeHttpServer* m_counted = &m_server; // the server whose requests a wait notes
    QList<int> m_delays;
    QList<int> m_requestsAtDelay;
};

TEST_F(UsageDataCollectorTest, EventsCarryTheSessionAndInstallationIds)
{
    runTask(collector().logEvent(QStringLiteral("run_main_app")));
    // An empty object is not the same as no object: this record is written with "parameters":{},
    // while the first one has no such key.
    runTask(collector().logEvent(QStringLiteral("show_dry_run_details_dlg"), QJsonObject{}));
    runTask(collector().logEvent(QStringLiteral("connection_selected"),
                                 QJsonObject{{QStringLiteral("is_internal"), true}}));

    const auto events = collector().events();
    ASSERT_EQ(events.size(), 3);
    const QRegularExpression eightHex(QStringLiteral("^[0-9a-f]{8}$"));
    // Read from the store and not from the collector, which shows that the id is kept where a
    // later process finds it.
    const QString uniqueId = Preferences::store().value(QStringLiteral("installation_id")).toString();
    EXPECT_TRUE(eightHex.match(uniqueId).hasMatch()) << uniqueId.toStdString();
    EXPECT_TRUE(eightHex.match(collector().sessionId()).hasMatch());
    for (const auto& event : events) {
        EXPECT_EQ(event.uniqueId, uniqueId);
        EXPECT_EQ(event.sessionId, collector().sessionId());
    }

    // With two arguments, arg() fills %1 and %2 and leaves %3 open, so each event below can put in
    // its own timestamp. Comparing whole texts also fixes the order of the keys and the absence of
    // spaces.
    const QString head = QStringLiteral(R"({"uniqueId":"%1","sessionId":"%2","timestamp":"%3","event":)")
                             .arg(uniqueId, collector().sessionId());
    EXPECT_EQ(QString::fromUtf8(events[0].toJson().toJson()),
              head.arg(events[0].timestamp) + R"("run_main_app"})");
    EXPECT_EQ(QString::fromUtf8(events[1].toJson().toJson()),
              head.arg(events[1].timestamp) + R"("show_dry_run_details_dlg","parameters":{}})");
    EXPECT_EQ(QString::fromUtf8(events[2].toJson().toJson()),
              head.arg(events[2].timestamp) + R"("connection_selected","parameters":{"is_internal":true}})");
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"))
                    .match(events[0].timestamp)
                    .hasMatch())
        << events[0].timestamp.toStdString();

    // A new process: another session, the same installation.
    const QString firstSession = collector().sessionId();
    m_prefs.reopen();
    runTask(collector().logEvent(QStringLiteral("run_main_app")));
    // value(0) gives a default record if the queue is empty, so a lost event fails the id check
    // that follows instead of reading past the end.
    EXPECT_NE(collector().events().value(0).sessionId, firstSession);
    EXPECT_EQ(collector().events().value(0).uniqueId, uniqueId);
}

TEST(UsageDataCollectorTimestamp, IsUtcWithMillisecondsAndMicrosecondsWhenNotZero)
{
    // The fraction has three digits when the microseconds beyond the millisecond are zero, and six
    // otherwise: a remainder of 7 is padded to .000007.
    const struct
    {
        qint64 micros;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'700'000'000'123'000, "2023-11-14T22:13:20.123Z"},
        {1'700'000'000'123'456, "2023-11-14T22:13:20.123456Z"},
        {1'700'000'000'000'007, "2023-11-14T22:13:20.000007Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageDataCollector::formatTimestamp(std::chrono::microseconds(c.micros)),
                  QLatin1String(c.text))
            << c.micros;
}

TEST_F(UsageDataCollectorTest, BatchIsGzipOfTheEventsInKeyOrderWithTheDigestOfTheBody)
{
    runTask(collector().logEvent(QStringLiteral("click_about")));
    runTask(collector().logEvent(QStringLiteral("on_toggle_view_count"),
                                 QJsonObject{{QStringLiteral("viewCount"), QStringLiteral("1")}}));
    const auto events = collector().events();
    // Built before the upload, because sendData empties the queue. Joining the records by hand
    // requires the batch to match byte for byte.
    const QByteArray expected = "[" + events[0].toJson().toJson() + "," + events[1].toJson().toJson() + "]";

    runTask(collector().sendData());

    ASSERT_EQ(m_server.requests().size(), 1);
    const auto& request = m_server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/analytics");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("content-encoding"), "gzip");
    EXPECT_TRUE(request.body.startsWith("\x1f\x8b\x08")); // gzip magic and deflate
    // The digest covers the compressed bytes as sent, not the JSON inside, and the key is no part
    // of it, unlike the digest of the startup record.
    EXPECT_EQ(request.headers.value("x-security-hash"), md5(request.body).toLatin1());
    EXPECT_EQ(gunzip(request.body), expected);
    EXPECT_TRUE(collector().events().isEmpty());
}

TEST_F(UsageDataCollectorTest, RetriesAfterTwoFourAndSixSecondsOnlyWhileTheAnswerIsNot200)
{
    const struct
    {
        // A 201 counts as a failure just like a 500; the attempts end early only on a 200.
        QList<int> statuses; // answer of each attempt
        QList<int> delays;   // expected waits, ms
        bool sent;
    } cases[] = {
        {{200}, {}, true},
        {{201, 200}, {2000}, true},
        {{500, 404, 200}, {2000, 4000}, true},
        {{500, 500, 500}, {2000, 4000, 6000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "statuses " << c.statuses.size() << " first " << c.statuses[0]);
        // A new server for each case starts the count of requests at zero.
        FakeHttpServer server;
        ASSERT_TRUE(server.listen());
        configure(server.address(), kKey);
        m_counted = &server;
        int attempt = 0;
        server.setHandler([&](const FakeHttpServer::Request&) {
            FakeHttpServer::Response response;
            // Any attempt beyond the list is answered with 200, so a surplus attempt shows up as a
            // wrong request count.
            response.status = c.statuses.value(attempt++, 200);
            return response;
        });
        // Only the waits are cleared. m_requestsAtDelay grows over all the cases, so the check
        // after the loop looks at its last three entries, which come from the case that fails
        // three times.
        m_delays.clear();
        // A batch that was not accepted stays queued, so the queue is emptied to give each case
        // exactly one event.
        collector().clear();
        runTask(collector().logEvent(QStringLiteral("click_feedback")));

        runTask(collector().sendData());

        EXPECT_EQ(server.requests().size(), c.statuses.size());
        EXPECT_EQ(m_delays, c.delays);
        // Every body and digest is the same: the header is computed once for the batch.
        for (const auto& request : server.requests())
            EXPECT_EQ(request.headers.value("x-security-hash"),
                      md5(server.requests().first().body).toLatin1());
        EXPECT_EQ(collector().events().size(), c.sent ? 0 : 1);
        // The local server ends with this pass, so the pointer returns to the fixture's server
        // before it would dangle.
        m_counted = &m_server;
    }
    // Each wait follows its attempt, also the last one.
    EXPECT_EQ(m_requestsAtDelay.mid(m_requestsAtDelay.size() - 3), (QList<int>{1, 2, 3}));
}

TEST_F(UsageDataCollectorTest, BrokenConnectionsAndTimeOutsRetryAtOnce)
{
    UsageDataCollector::Timing timing;
    // Long enough for a busy machine to write each request on the loopback before it ends.
    timing.requestTimeout = 250ms;
    freshCollector(timing);

    // A service that accepts each connection and drops it at once.
    QTcpServer dropper;
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    ASSERT_TRUE(dropper.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&dropper, &QTcpServer::newConnection, [&] {
        // One signal may stand for several connections, so the loop runs until none is pending.
        while (QTcpSocket* socket = dropper.nextPendingConnection()) {
            ++connections;
            // The drop comes with the first bytes of the request, after the client has begun to
            // send. deleteLater is used because the socket is still inside its own signal.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->abort();
                socket->deleteLater();
            });
        }
    });
    configure(QStringLiteral("http://127.0.0.1:%1").arg(dropper.serverPort()), kKey);
    runTask(collector().logEvent(QStringLiteral("click_homepage")));
    runTask(collector().sendData());
    // Qt's network layer itself may open one more connection for a request that was dropped
    // before any answer, so the wire shows at least the three attempts. The service runs on
    // this test's event loop: it may take the last one only after the collector has given up.
    EXPECT_TRUE(waitUntil([&] { return connections >= 3; }, 5000)) << connections;
    // The recorded wait belongs to answers other than 200. An attempt that ends without an answer
    // leads straight to the next one, so nothing is recorded.
    EXPECT_TRUE(m_delays.isEmpty());
    // The event survives the three failed attempts and is the same one that the next two parts try
    // to send.
    EXPECT_EQ(collector().events().size(), 1);

    // A service that never answers: each attempt ends at the request time-out, three in all.
    FakeHttpServer::Response hang;
    hang.hang = true;
    m_server.setResponse(hang);
    configure(m_server.address(), kKey);
    runTask(collector().sendData());
    // The service may read the last request only after the collector has given up on it.
    EXPECT_TRUE(waitUntil([&] { return m_server.requests().size() >= 3; }, 5000))
        << m_server.requests().size();
    // The wait above is content with three or more; this shows that there was no fourth.
    EXPECT_EQ(m_server.requests().size(), 3);
    EXPECT_TRUE(m_delays.isEmpty());
    EXPECT_EQ(collector().events().size(), 1);

    // Nothing listens: refused three times, then the events wait.
    const quint16 closedPort = dropper.serverPort();
    // Closing frees the port. It was read beforehand because serverPort() gives 0 once the server
    // is closed.
    dropper.close();
    configure(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), kKey);
    runTask(collector().sendData());
    EXPECT_TRUE(m_delays.isEmpty());
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("click_homepage")});
}

TEST_F(UsageDataCollectorTest, OnlyTheSentRecordsLeaveTheQueue)
{
    runTask(collector().logEvent(QStringLiteral("click_about")));
    // An event recorded while the upload waits for its answer.
    m_server.setHandler([](const FakeHttpServer::Request&) {
        // Runs while the upload is waiting, so this record is not in the batch on its way. The
        // returned task is not awaited because the handler has to answer at once.
        UsageDataCollector::instance().logEvent(QStringLiteral("click_view_licenses"));
        return FakeHttpServer::Response{};
    });
    runTask(collector().sendData());
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("click_view_licenses")});

    // Back to a plain answer: the handler would add another event during the second upload, and
    // the queue could not end empty.
    m_server.setResponse({});
    runTask(collector().sendData());
    ASSERT_EQ(m_server.requests().size(), 2);
    const QJsonArray second = QJsonDocument::fromJson(gunzip(m_server.requests()[1].body)).array();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].toObject().value(QStringLiteral("event")).toString(),
              QStringLiteral("click_view_licenses"));
    EXPECT_TRUE(collector().events().isEmpty());
}

TEST_F(UsageDataCollectorTest, EmptyQueueSendsNothingAlsoAtQuit)
{
    // An empty queue causes no request at all, not even one with an empty array, both for an
    // ordinary upload and for the one at quit.
    runTask(collector().sendData());
    runTask(collector().sendDataOnClose());
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(UsageDataCollectorTest, NothingIsSentUntilTheServiceIsSetUp)
{
    const struct
    {
        QString url;
        QString key;
    } cases[] = {
        {QString(), kKey},
        {m_server.address(), QString()},
        {m_server.address(), QStringLiteral("0123456789abcdef")},                 // too short
        {m_server.address(), QStringLiteral("0123456789abcdef0123456789abcdeg")}, // not hexadecimal
        {QStringLiteral("not an address"), kKey},
    };
    // Logged while the settings from SetUp are still valid, since an event is not taken without a
    // service. It then has to survive five refused settings with two calls each.
    runTask(collector().logEvent(QStringLiteral("click_about")));
    for (const auto& c : cases) {
        configure(c.url, c.key);
        runTask(collector().sendData());
        runTask(collector().sendStartupEvent());
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("click_about")});

    configure(m_server.address(), kKey);
    // The same event goes out as soon as the settings are valid, so the refusals have not used it
    // up.
    runTask(collector().sendData());
    EXPECT_EQ(m_server.requests().size(), 1);
}

TEST_F(UsageDataCollectorTest, HourlyUploadStopsForGoodAtQuit)
{
    // Uploads may overlap (a tick while the previous batch is still on its way), so requests
    // are counted by the events they carry.
    const auto requestsWith = [this](const char* name) {
        int count = 0;
        for (const auto& request : m_server.requests())
            count += gunzip(request.body).contains(name) ? 1 : 0;
        return count;
    };
    UsageDataCollector::Timing timing;
    timing.uploadInterval = 30ms;
    // Far longer than the test, so nothing that runs at this interval can come round during it.
    timing.startupInterval = 24h;
    freshCollector(timing);
    collector().startUploadTimer();
    runTask(collector().logEvent(QStringLiteral("click_about")));
    // Both conditions are needed: the server has the request before the collector has handled the
    // answer and emptied its queue.
    ASSERT_TRUE(
        waitUntil([&] { return requestsWith("click_about") > 0 && collector().events().isEmpty(); }, 2000));

    runTask(collector().sendDataOnClose());
    EXPECT_FALSE(collector().uploadTimerActive());
    // The ordinary start does not bring the hourly upload back: later events wait.
    collector().startUploadTimer();
    EXPECT_FALSE(collector().uploadTimerActive());
    runTask(collector().logEvent(QStringLiteral("click_homepage")));
    // Five upload intervals of 30 ms, long enough for a timer that was still running to send the
    // event.
    QTest::qWait(150);
    EXPECT_EQ(requestsWith("click_homepage"), 0);
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("click_homepage")});

    // Sending at quit does not need the timer, so it also works a second time while the timer is
    // stopped.
    runTask(collector().sendDataOnClose());
    EXPECT_EQ(requestsWith("click_homepage"), 1);
    EXPECT_TRUE(collector().events().isEmpty());

    // A quit the user called off brings the hourly upload back.
    collector().resumeUploadTimer();
    EXPECT_TRUE(collector().uploadTimerActive());
    runTask(collector().logEvent(QStringLiteral("click_feedback")));
    // Overlapping uploads may send a record twice, but it is never dropped unsent: it goes out
    // and leaves the queue.
    EXPECT_TRUE(waitUntil(
        [&] { return requestsWith("click_feedback") >= 1 && collector().events().isEmpty(); }, 2000));
}

TEST_F(UsageDataCollectorTest, QueueKeepsTheNewestEventsAndTakesNoneWithoutAService)
{
    // Five events over the limit push out the five oldest, e0 to e4, which leaves e5 in front.
    const int total = UsageDataCollector::kMaxQueuedEvents + 5;
    for (int i = 0; i < total; ++i)
        runTask(collector().logEvent(QStringLiteral("e%1").arg(i)));
    ASSERT_EQ(collector().events().size(), UsageDataCollector::kMaxQueuedEvents);
    EXPECT_EQ(collector().events().first().name, QStringLiteral("e5"));
    EXPECT_EQ(collector().events().last().name, QStringLiteral("e%1").arg(total - 1));

    collector().clear();
    configure(QString(), kKey);
    // Here the address is missing and in the next call the key; either is enough for the event to
    // be dropped at once, so nothing piles up without a service.
    runTask(collector().logEvent(QStringLiteral("click_about")));
    configure(m_server.address(), QString());
    runTask(collector().logEvent(QStringLiteral("click_about")));
    EXPECT_TRUE(collector().events().isEmpty());
}

TEST(UsageDataCollectorDigest, IsMd5OfValuesInSortedKeyOrderThenTheConstant)
{
    TempPreferences prefs;
    Preferences::store().setValue(QLatin1String(UsageDataCollector::kSecurityKeyKey), kKey);
    // Filled in an order other than the keys' order; the result is fixed.
    QMap<QString, QString> values;
    // QMap sorts by key whatever the order of insertion, so the values are joined as event, os,
    // remotes, uniqueId, version, with the key from Preferences at the end.
    values.insert(QStringLiteral("version"), QStringLiteral("2.5.0"));
    values.insert(QStringLiteral("uniqueId"), QStringLiteral("1a2b3c4d"));
    values.insert(QStringLiteral("remotes"), QStringLiteral("drive,s3,drive"));
    values.insert(QStringLiteral("os"), QStringLiteral("windows"));
    values.insert(QStringLiteral("event"), QStringLiteral("startup"));
    EXPECT_EQ(UsageDataCollector::generateSecurityHash(values),
              QStringLiteral("d190462cb2828c9e7925ada90451bc9f"));
    values[QStringLiteral("remotes")] = QString(); // an empty value adds nothing
    EXPECT_EQ(UsageDataCollector::generateSecurityHash(values),
              QStringLiteral("da3b19ee45c57366aa419572ae3ab449"));
}

TEST_F(UsageDataCollectorTest, StartupRecordGoesToTelemetryWithItsDigest)
{
    // A fixed id makes the whole record predictable, so it can be compared as text.
    Preferences::store().setValue(QStringLiteral("installation_id"), QStringLiteral("1a2b3c4d"));
    // The remotes keep their order and their duplicates: drive appears twice in the joined list.
    EXPECT_EQ(UsageDataCollector::startupRecord(
                  {QStringLiteral("drive"), QStringLiteral("s3"), QStringLiteral("drive")})
                  .toJson(),
              QByteArray(R"({"event":"startup","uniqueId":"1a2b3c4d","version":")") + appVersion().toUtf8() +
                  R"(","os":"windows","remotes":"drive,s3,drive"})");

    // No remotes are loaded in this test: "remotes" is empty.
    FakeHttpServer::Response refused;
    refused.status = 500;
    m_server.setResponse(refused);
    runTask(collector().sendStartupEvent());
    ASSERT_EQ(m_server.requests().size(), 1); // a refused record is not retried
    const auto& request = m_server.requests().first();
    EXPECT_EQ(request.path, "/telemetry");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.headers.contains("content-encoding"));
    // The values in key order, with the empty remotes adding nothing, followed by the key. The
    // neighbouring literals merge into one before appVersion() is appended. The digest is computed
    // over these values and then added to the record as its last field, so it does not cover
    // itself.
    const QString digest = md5(("startup"
                                "windows"
                                ""
                                "1a2b3c4d" +
                                appVersion() + kKey)
                                   .toUtf8());
    EXPECT_EQ(request.body,
              QByteArray(R"({"event":"startup","uniqueId":"1a2b3c4d","version":")") + appVersion().toUtf8() +
                  R"(","os":"windows","remotes":"","security_request_hash":")" + digest.toLatin1() + R"("})");

    // Only the main window sends it.
    Global::windowId = 3;
    // With a window id of 3 this call must send nothing. Together with the refused record from
    // before, the call made with id 0 brings the count to two.
    collector().startStartupEvents();
    Global::windowId = 0;
    collector().startStartupEvents();
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 2; }, 2000));
    // Leaves time for a surplus request to arrive, which the next check would then notice.
    QTest::qWait(50);
    EXPECT_EQ(m_server.requests().size(), 2);
}

} // namespace
