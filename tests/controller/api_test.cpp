/*
 * Checks how API talks HTTP: the headers it sends, the version probe, the way a failed request
 * becomes a plain value, and the reading of JSON replies. The tests run against a real engine, a
 * fake server or a closed port, depending on the answer they need. runTask drives each coroutine
 * to its end; then the test looks at the returned value, at the connection that getVersion filled
 * in, and at the two global logs. A request passes its reply to a reader function, which returns a
 * value or sets an error text, and on failure the caller gets the failure value it supplied.
 */
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log_provider.h"
#include "model/json_read.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"
#include "support/test_services.h"
#include "util/global.h"
#include "util/talker.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// The connection is shared because getVersion writes the operating system and version into it, and
// the tests read them back from the same object.
std::shared_ptr<ConnectionInfo> connectionTo(const QString& address, const QString& user,
                                             const QString& password, bool useAccount = true)
{
    return std::make_shared<ConnectionInfo>(false, QStringLiteral("test"), address, user, password,
                                            useAccount);
}

// Looks for a part of the message, so a test can leave out the system's own error text, which
// varies.
bool logContains(const QString& text)
{
    for (const LogEntry& entry : Global::talker().history())
        if (entry.message.contains(text))
            return true;
    return false;
}

class ApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests below read state()[0] and count records, so both global logs have to start
        // empty.
        Global::talker().clear();
        jobStateLogProvider().clear();
    }
};

} // namespace

TEST_F(ApiTest, HeadersCarryTheAccountAsUtf8Base64OrNothing)
{
    auto withAccount =
        connectionTo(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("ann"), QStringLiteral("pä"));
    API::updateConnectionInfo(withAccount.get());
    // The account "ann:pä" is encoded as UTF-8 first, where ä is the two bytes c3 a4. In Latin-1
    // it would be the single byte e4, and the Base64 text would end differently.
    EXPECT_EQ(API::headers().value("Authorization"), QStringLiteral("Basic YW5uOnDDpA=="));
    EXPECT_EQ(API::headers().value("Content-Type"), QStringLiteral("application/json"));
    EXPECT_EQ(API::serverURL(), QStringLiteral("http://127.0.0.1:1"));

    auto noAccount = connectionTo(QStringLiteral("http://127.0.0.1:2"), QStringLiteral("ann"),
                                  QStringLiteral("pä"), false);
    API::updateConnectionInfo(noAccount.get());
    // User and password are given but the account is switched off, so neither may appear. The
    // space after Basic is part of the expected value.
    EXPECT_EQ(API::headers().value("Authorization"), QStringLiteral("Basic "));

    // A null connection is allowed: it leaves an empty server URL and the same header as a
    // connection without an account.
    API::updateConnectionInfo(nullptr);
    EXPECT_EQ(API::serverURL(), QString());
    EXPECT_EQ(API::headers().value("Authorization"), QStringLiteral("Basic "));
}

TEST_F(ApiTest, EveryRequestSendsBasicAloneWithoutAnAccount)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    auto connection = connectionTo(server.address(), QStringLiteral("x"), QStringLiteral("y"), false);
    API::updateConnectionInfo(connection.get());
    // No body is set on the call, and the loop below expects the empty object "{}" on the wire for
    // it.
    ApiCall call;
    call.endpoint = QStringLiteral("job/list");
    call.operation = QStringLiteral("listJobs");
    runTask(API::post(call));
    // post goes to the connection selected above, while getVersion uses the one passed to it. Both
    // have to send the same headers.
    ASSERT_TRUE(runTask(API::getVersion(connection)));
    // Both requests have to be there before they are indexed by position below.
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.headers.value("authorization"), QByteArray("Basic "));
        EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
        EXPECT_EQ(request.body, QByteArray("{}"));
    }
    EXPECT_EQ(server.requests()[0].path, QByteArray("/job/list"));
    EXPECT_EQ(server.requests()[1].path, QByteArray("/core/version"));
}

TEST_F(ApiTest, VersionProbeAgainstARealEngine)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());

    auto right = connectionTo(engine.address(), engine.options().user, engine.options().password);
    EXPECT_TRUE(runTask(API::getVersion(right, ViewRef::global())));
    EXPECT_EQ(right->os(), QStringLiteral("linux"));
    // Only the start of the version is checked, so the test does not depend on which v1 release of
    // the engine is installed.
    EXPECT_TRUE(right->rcloneVersion.startsWith(QStringLiteral("v1.")));
    ASSERT_EQ(jobStateLogProvider().state().size(), 1);
    EXPECT_EQ(jobStateLogProvider().state()[0].jobType, QStringLiteral("getVersion"));
    EXPECT_EQ(jobStateLogProvider().state()[0].operationStatus, OperationStatus::success);

    // A refused account is still an answer: reachable, but nothing known about the engine.
    auto wrong = connectionTo(engine.address(), engine.options().user, QStringLiteral("wrong"));
    // The result says whether something answered, not whether the account was accepted. A caller
    // has to look at os or rcloneVersion to tell the two apart.
    EXPECT_TRUE(runTask(API::getVersion(wrong, ViewRef::global())));
    EXPECT_EQ(wrong->os(), QStringLiteral("N/A"));
    EXPECT_EQ(wrong->rcloneVersion, QStringLiteral("N/A"));
    EXPECT_TRUE(logContains(QStringLiteral("❌ Failed to getVersion. Status Code: 401")));
    // The newest record comes first: index 0 held the success of the first probe and now holds
    // this refusal.
    EXPECT_EQ(jobStateLogProvider().state()[0].operationStatus, OperationStatus::failed);
    EXPECT_EQ(jobStateLogProvider().state()[0].details, QStringLiteral("Status Code: 401"));
}

TEST_F(ApiTest, VersionProbeOfAClosedPortFailsThroughTheSocketBranch)
{
    // Nothing listens on the port, so the connection itself fails and there is no HTTP status to
    // report.
    auto connection = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {});
    EXPECT_FALSE(runTask(API::getVersion(connection, ViewRef::global())));
    EXPECT_TRUE(logContains(QStringLiteral("❌ getVersion - Error: SocketException: ")));
    ASSERT_EQ(jobStateLogProvider().state().size(), 1);
    EXPECT_EQ(jobStateLogProvider().state()[0].operationStatus, OperationStatus::exception);
    // Without an answer os stays empty. A refused account sets it to "N/A" instead.
    EXPECT_EQ(connection->os(), QString());
}

TEST_F(ApiTest, VersionProbeGivesUpAfterTenSeconds)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    FakeHttpServer::Response hang;
    // The server takes the request but sends no answer, so the probe can end by its own time limit
    // alone.
    hang.hang = true;
    server.setResponse(hang);
    auto connection = connectionTo(server.address(), {}, {});
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runTask(API::getVersion(connection, ViewRef::global())));
    // The elapsed time is in milliseconds. The bound sits a little under ten seconds to leave room
    // for timer inaccuracy.
    EXPECT_GE(timer.elapsed(), 9500);
    EXPECT_TRUE(logContains(QStringLiteral("❌ getVersion - Error: Request timed out")));
    // A timeout has its own job type, so it can be told from other failures of the same probe.
    EXPECT_EQ(jobStateLogProvider().state()[0].jobType, QStringLiteral("getVersion timed out"));
}

TEST_F(ApiTest, VersionProbeReadsOsForms)
{
    struct Case
    {
        QByteArray body;
        bool result;
        QString os;
    };
    // "darwin" is stored as "macos". A missing os is accepted and leaves the field empty, while an
    // os of the wrong type fails the whole probe, as does a body that is not JSON.
    const QList<Case> cases = {
        {R"({"os":"darwin","version":"v1.60.1"})", true, QStringLiteral("macos")},
        {R"({"version":"v1.60.1"})", true, QString()},
        {R"({"os":7,"version":"v1.60.1"})", false, QString()},
        {"not json", false, QString()},
    };
    // Server and connection are new for each case, so an os value from an earlier round cannot
    // hide a missing one.
    for (const Case& c : cases) {
        FakeHttpServer server;
        ASSERT_TRUE(server.listen());
        FakeHttpServer::Response response;
        response.body = c.body;
        server.setResponse(response);
        auto connection = connectionTo(server.address(), {}, {});
        EXPECT_EQ(runTask(API::getVersion(connection)), c.result) << c.body.constData();
        EXPECT_EQ(connection->os(), c.os) << c.body.constData();
    }
}

TEST_F(ApiTest, FailuresBecomeTheFailureValueAndALogLine)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    auto connection = connectionTo(server.address(), {}, {});
    API::updateConnectionInfo(connection.get());

    // The reader's contract: return a value, or set the error and return nullopt. A missing jobid
    // is no error but gives 0, while "7" in quotes is refused and not converted.
    auto readJobId = [](const ApiReply& reply, QString* error) -> std::optional<int> {
        const QJsonValue id = reply.json.value(QStringLiteral("jobid"));
        if (id.isUndefined())
            return 0;
        if (!id.isDouble()) {
            *error = QStringLiteral("TypeError: jobid is not a number");
            return std::nullopt;
        }
        return id.toInt();
    };
    // The two texts serve different failures: failText opens the log line for an HTTP error
    // status, and operation opens it for a reply that cannot be read.
    ApiCall call;
    call.endpoint = QStringLiteral("sync/copy");
    call.operation = QStringLiteral("syncCopyJob");
    call.failText = QStringLiteral("Failed to copy");
    call.ref = ViewRef::global();
    call.category = QStringLiteral("Copy");

    struct Case
    {
        int status;
        QByteArray body;
        int result;
        QString logLine;
        OperationStatus logged;
    };
    // An HTTP error status is logged as failed. A 200 whose body is not JSON, or whose jobid has
    // the wrong type, is logged as exception, and all three give -1.
    const QList<Case> cases = {
        {200, R"({"jobid":7})", 7, QString(), OperationStatus::success},
        {200, "{}", 0, QString(), OperationStatus::success},
        {500, R"({"error":"boom"})", -1, QStringLiteral("Failed to copy. Status Code: 500"),
         OperationStatus::failed},
        {200, "<html>", -1, QStringLiteral("syncCopyJob - Error: FormatException"),
         OperationStatus::exception},
        {200, R"({"jobid":"7"})", -1, QStringLiteral("syncCopyJob - Error: TypeError"),
         OperationStatus::exception},
    };
    for (const Case& c : cases) {
        FakeHttpServer::Response response;
        response.status = c.status;
        response.body = c.body;
        server.setResponse(response);
        // Clearing here makes sure that a matching line comes from this case. The job state log
        // can keep growing, since its newest record is at index 0.
        Global::talker().clear();
        const int id = runTask(API::request<int>(call, -1, readJobId));
        EXPECT_EQ(id, c.result) << c.body.constData();
        if (!c.logLine.isEmpty())
            EXPECT_TRUE(logContains(c.logLine)) << c.logLine.toStdString();
        EXPECT_EQ(jobStateLogProvider().state()[0].operationStatus, c.logged) << c.body.constData();
    }
}

TEST_F(ApiTest, WithoutASelectedConnectionAnOperationFailsQuietly)
{
    testservices::fresh(); // nothing selected
    ApiCall call;
    call.endpoint = QStringLiteral("job/status");
    call.operation = QStringLiteral("getJobStatus");
    // The reader would return 1 for any reply, so -1 shows that its result was not used.
    const int value = runTask(
        API::request<int>(call, -1, [](const ApiReply&, QString*) -> std::optional<int> { return 1; }));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(logContains(QStringLiteral("getJobStatus - Error: ")));
}

TEST(ApiReplyReader, ReadsObjectsInTheirCharsetWithExactIntegers)
{
    QString error;
    // 9007199254740993 is 2 to the power of 53 plus 1. A double cannot hold it and would give
    // 9007199254740992, so the exact value shows that integers are not read through doubles.
    const auto big = API::readReply(R"({"size":9007199254740993,"huge":1e19})", "application/json", &error);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->value(QStringLiteral("size")).toInteger(), 9007199254740993LL);
    // 1e19 does not fit a signed 64-bit integer, so the result is no value and not a clipped or
    // wrapped one.
    EXPECT_FALSE(jsonread::integer(big->value(QStringLiteral("huge"))).has_value());

    // A declared charset is honoured; none, or UTF-8 in any spelling, reads the bytes as UTF-8.
    const auto latin1 =
        API::readReply("{\"name\":\"caf\xe9\"}", "application/json; charset=ISO-8859-1", &error);
    const auto utf8 =
        API::readReply("{\"name\":\"caf\xc3\xa9\"}", "application/json; charset=\"UTF-8\"", &error);
    const auto undeclared = API::readReply("{\"name\":\"caf\xc3\xa9\"}", {}, &error);
    // All three are dereferenced below, so they have to hold a value first. The same é arrives as
    // the one byte e9 in Latin-1 and as c3 a9 in UTF-8, and has to come out identical.
    ASSERT_TRUE(latin1 && utf8 && undeclared);
    for (const auto& reply : {*latin1, *utf8, *undeclared})
        EXPECT_EQ(reply.value(QStringLiteral("name")).toString(), QStringLiteral("caf\u00e9"));

    // Plain HTML is no JSON, "[1]" is valid JSON but not an object, and an empty body is neither.
    // All of them count as format errors.
    for (const QByteArray& bad : {QByteArray("<html>"), QByteArray("[1]"), QByteArray()}) {
        // Without clearing, the text left by the previous body would satisfy the prefix check.
        error.clear();
        EXPECT_FALSE(API::readReply(bad, "application/json", &error)) << bad.constData();
        EXPECT_TRUE(error.startsWith(QStringLiteral("FormatException: "))) << bad.constData();
    }
}
