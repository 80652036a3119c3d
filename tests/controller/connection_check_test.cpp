/*
 * Drives checkConnection and probeConnection against a real rclone engine, a closed port and a
 * scripted HTTP server, and expects a particular ConnectionCheck verdict from each. The engine
 * separates a refused account from an unreachable address, while the scripted server gives replies
 * that are awkward to get from a real engine, such as a list that is not JSON. The last test needs
 * no server and feeds address strings to sendsAccountUnencrypted.
 */
#include "controller/api.h"
#include "controller/connection_check.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<ConnectionInfo> connectionTo(const QString& address, const QString& user,
                                             const QString& password)
{
    return std::make_shared<ConnectionInfo>(false, QStringLiteral("server"), address, user, password);
}

} // namespace

TEST(ConnectionCheck, AnEngineWithAnAccountPassesOnlyWithThatAccount)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    const auto& o = engine.options();

    auto right = connectionTo(engine.address(), o.user, o.password);
    EXPECT_EQ(runTask(checkConnection(right)), ConnectionCheck::ok);
    EXPECT_FALSE(right->rcloneVersion.isEmpty());

    // The engine answers 401: the probe counts it as reachable, the check does not.
    auto wrong = connectionTo(engine.address(), o.user, QStringLiteral("not-the-password"));
    EXPECT_TRUE(runTask(API::getVersion(wrong)));
    EXPECT_EQ(runTask(checkConnection(wrong)), ConnectionCheck::refusedAccount);
    EXPECT_EQ(runTask(probeConnection(wrong)), ConnectionCheck::refusedAccount);

    // What the editors hold counts, not the committed fields.
    wrong->passwordController.text = o.password;
    EXPECT_EQ(runTask(probeConnection(wrong)), ConnectionCheck::ok);

    // The account is the right one here, so the verdict can come from the address alone.
    auto closed = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), o.user, o.password);
    EXPECT_EQ(runTask(checkConnection(closed)), ConnectionCheck::unreachable);
}

TEST(ConnectionCheck, ForbiddenAndUnreadableRemoteListsFail)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    struct Case
    {
        int versionStatus;
        QByteArray listBody;
        ConnectionCheck expected;
    };
    // In the first row the list body is an empty object, yet the 403 on the version request must
    // decide the verdict. The third row is valid JSON whose "remotes" is a string instead of an
    // array, so parsing succeeds and the type has to be checked as well.
    const Case cases[] = {
        {403, "{}", ConnectionCheck::refusedAccount},
        {200, "not json", ConnectionCheck::listFailed},
        {200, R"({"remotes":"x"})", ConnectionCheck::listFailed},
        {200, R"({"remotes":[]})", ConnectionCheck::ok}, // an empty list passes
    };
    for (const Case& c : cases) {
        // Capturing the row by reference works because the check runs to its end within the same
        // pass of the loop, and the next pass installs a new handler.
        server.setHandler([&c](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            if (request.path == "/core/version") {
                response.status = c.versionStatus;
                response.body = R"({"os":"linux","version":"v1.60.1"})";
            } else {
                response.body = c.listBody;
            }
            return response;
        });
        auto connection = connectionTo(server.address(), QStringLiteral("u"), QStringLiteral("p"));
        EXPECT_EQ(runTask(checkConnection(connection)), c.expected)
            << c.versionStatus << " " << c.listBody.constData();
    }
}

TEST(ConnectionCheck, PlainHttpToAnotherHostSendsTheAccountUnencrypted)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://192.168.1.20:5572", true},
        {"http://nas.example.org:5572", true},
        {"HTTP://nas.example.org", true},
        {"https://nas.example.org:5572", false},
        {"http://127.0.0.1:5572", false},
        {"http://127.8.0.1:5572", false},
        {"http://localhost:5572", false},
        {"http://[::1]:5572", false},
        {"", false},
    };
    for (const auto& [address, unencrypted] : cases)
        EXPECT_EQ(sendsAccountUnencrypted(QString::fromLatin1(address)), unencrypted) << address;
}
