/*
 * Sends POST requests through HttpClient to a fake server on this machine and checks what comes
 * back. The first test runs the same requests through each pool and expects the same results from
 * both; the second looks at the pending-reply state during and after a listing. runTask drives a
 * coroutine to its result, so the test body reads as straight-line code. Pending replies are
 * shared by the whole process, so the second test first waits for earlier ones to end.
 */
#include "support/async.h"
#include "support/closed_port.h"
#include "support/fake_http_server.h"
#include "util/http_client.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct PoolCase
{
    const char* name;
    HttpClient::Pool pool;
};
const PoolCase kPools[] = {{"general", HttpClient::Pool::general}, {"listing", HttpClient::Pool::listing}};

} // namespace

// Both pools give the same results: an answer with its status and body, a time-out, a refused
// connection; and the caller resumes on its own thread.
TEST(HttpClient, BothPoolsAnswerTimeOutAndFailAlike)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // An answer that arrives in many pieces.
    QByteArray longBody;
    // The numbers 0 to 199999, each with a comma, make 1,288,890 bytes.
    for (int i = 0; i < 200000; ++i)
        longBody += QByteArray::number(i) + ',';
    server.setHandler([longBody](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/hang") {
            response.hang = true;
        } else if (request.path == "/long") {
            response.body = longBody;
        } else {
            response.status = request.path == "/missing" ? 404 : 200;
            response.body = "{\"echo\":\"" + request.body + "\"}";
        }
        return response;
    });
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
    for (const PoolCase& c : kPools) {
        SCOPED_TRACE(c.name);
        Qt::HANDLE resumedOn = nullptr;
        // The closure is a temporary of this whole expression, so it lives until runTask returns.
        // The coroutine reaches its captures through it, and would lose them if the closure were
        // gone before it resumed.
        const HttpResult ok = runTask([&]() -> QCoro::Task<HttpResult> {
            HttpResult result =
                co_await HttpClient::post(QUrl(server.address() + "/list"), {}, "abc", 0, c.pool);
            resumedOn = QThread::currentThreadId();
            co_return result;
        }());
        EXPECT_EQ(resumedOn, QThread::currentThreadId());
        EXPECT_TRUE(ok.answered());
        EXPECT_EQ(ok.status, 200);
        EXPECT_EQ(ok.body, "{\"echo\":\"abc\"}");
        EXPECT_EQ(ok.contentType, "application/json");

        const HttpResult missing =
            runTask(HttpClient::post(QUrl(server.address() + "/missing"), {}, "m", 0, c.pool));
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.body, "{\"echo\":\"m\"}");

        const HttpResult longAnswer =
            runTask(HttpClient::post(QUrl(server.address() + "/long"), {}, "", 0, c.pool));
        EXPECT_EQ(longAnswer.status, 200);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size received instead of two
        // bodies of over a megabyte.
        EXPECT_TRUE(longAnswer.body == longBody) << longAnswer.body.size() << " bytes";

        // The server never answers this path, so only the limit of 300 can end the request.
        const HttpResult late =
            runTask(HttpClient::post(QUrl(server.address() + "/hang"), {}, "", 300, c.pool));
        EXPECT_EQ(late.failure, HttpResult::Failure::timeout);
        EXPECT_EQ(late.errorText, "Request timed out");

        const HttpResult closed = runTask(HttpClient::post(QUrl(refused), {}, "", 0, c.pool));
        EXPECT_EQ(closed.failure, HttpResult::Failure::socket);
        EXPECT_FALSE(closed.errorText.isEmpty());
    }
}

// A listing under way counts as a pending reply until it has ended.
TEST(HttpClient, AListingUnderWayIsPending)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    FakeHttpServer::Response hang;
    hang.hang = true;
    server.setResponse(hang);
    // Requests that earlier tests of the process left on their way end first (their time-outs).
    ASSERT_TRUE(waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000));
    bool pendingMeanwhile = false;
    // runTask holds the test until the request has ended, so the look in between comes from a
    // timer. Its 100 ms must stay well below the 400 given to the request, or it would fire after
    // the reply is gone.
    QTimer::singleShot(100, [&] { pendingMeanwhile = HttpClient::hasPendingReplies(); });
    const HttpResult result = runTask(HttpClient::post(QUrl(server.address() + "/operations/list"), {}, "{}",
                                                       400, HttpClient::Pool::listing));
    EXPECT_EQ(result.failure, HttpResult::Failure::timeout);
    EXPECT_TRUE(pendingMeanwhile);
    EXPECT_FALSE(HttpClient::hasPendingReplies());
}
