/*
 * Checks the engine calls for remotes, configuration path, disk and remote usage, folder size and
 * mounts, by their results, their log lines and the requests they send. A real rclone engine shows
 * that the calls fit what it answers, while a fake HTTP server supplies exact replies, refusals
 * and silence that a real one would not give on demand. Tests select a connection, drive a call to
 * its end with runTask and then look at the outcome. The selected connection is shared by the
 * whole process, so the fixture resets it around each test.
 */
#include "controller/api.h"
#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The names are deliberately out of order: sorting, with or without regard to case, would give A,
// b, c, z. The alias z carries a second setting for the details test to read back.
const QString kRemotes = QStringLiteral("[b]\ntype = local\n\n[A]\ntype = local\n\n"
                                        "[z]\ntype = alias\nremote = /tmp\n\n[c]\ntype = local\n");

// The reset runs on both sides of a test, so neither an earlier test's connection nor this one's
// can reach the next.
class ApiConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { resetEngineLink(); }
    void TearDown() override { resetEngineLink(); }
};

// Builds a canned reply. The content type can be replaced, also by an empty one, for the tests on
// how the body's charset is chosen.
FakeHttpServer::Response json(int status, const QByteArray& body, const QByteArray& type = "application/json")
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.contentType = type;
    return response;
}

} // namespace

TEST_F(ApiConfigTest, RemoteNamesFromARealEngineAndTheirFailures)
{
    RcloneEngine::Options options;
    options.configText = kRemotes;
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());

    // Only the raw pointer is handed to updateConnectionInfo, so this local has to stay alive for
    // as long as calls use the selected connection.
    auto right = connectionTo(engine.address(), engine.options().user, engine.options().password);
    API::updateConnectionInfo(right.get());
    EXPECT_EQ(runTask(API::fetchRemoteItems()), (QStringList{"b", "A", "z", "c"})); // the engine's order

    // A refused account is no empty engine: an error of its own, logged at debug level.
    auto wrong = connectionTo(engine.address(), engine.options().user, QStringLiteral("wrong"));
    // A connection passed as an argument is used in place of the selected one, so the working
    // connection above does not hide the refusal.
    EXPECT_EQ(runTask(raisedBy(API::fetchRemoteItems(wrong))),
              QStringLiteral("Failed to fetch remote items: the engine refused the account"));
    EXPECT_TRUE(
        logContains(QStringLiteral("fetchRemoteItems - Failed to fetch remote items. Status Code: 401")));

    // Nothing listens on this port, so there is no HTTP status to report: the caller gets the
    // general message and the log an error in place of a status code.
    auto closed = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {});
    EXPECT_EQ(runTask(raisedBy(API::fetchRemoteItems(closed))),
              QStringLiteral("Failed to fetch remote items"));
    EXPECT_TRUE(logContains(QStringLiteral("fetchRemoteItems - Error: ")));
}

TEST_F(ApiConfigTest, RemoteNamesAreReadByTheDeclaredCharsetAndUtf8WithoutOne)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    auto connection = connectionTo(server.address(), QStringLiteral("u"), QStringLiteral("p"));
    API::updateConnectionInfo(connection.get());

    // The ü tells the encodings apart: it is the two bytes C3 BC in UTF-8 and the single byte FC
    // in Latin-1, so a body read with the wrong charset gives another name.
    const QString name = QStringLiteral("Bücher");
    const QByteArray utf8 = "{\"remotes\":[\"" + name.toUtf8() + "\"]}";
    const QByteArray latin1 = "{\"remotes\":[\"" + name.toLatin1() + "\"]}";
    struct Case
    {
        QByteArray contentType;
        QByteArray body;
    };
    // The first two cases declare no charset and must be read as UTF-8. The last is the only one
    // with a Latin-1 body, so ignoring its declaration would garble the name.
    const Case cases[] = {{"application/json", utf8},
                          {"", utf8},
                          {"text/plain; charset=utf-8", utf8},
                          {"application/json; charset=ISO-8859-1", latin1}};
    for (const Case& c : cases) {
        server.setResponse(json(200, c.body, c.contentType));
        EXPECT_EQ(runTask(API::fetchRemoteItems()), QStringList{name}) << c.contentType.constData();
    }
    // The list goes without a body and with the Authorization header alone.
    const auto& request = server.requests().last();
    EXPECT_EQ(request.path, QByteArray("/config/listremotes"));
    EXPECT_FALSE(request.headers.contains("content-type"));
    // The user and password given to connectionTo above, in the Basic scheme: base64 of the two
    // joined by a colon.
    EXPECT_EQ(request.headers.value("authorization"), QByteArray("Basic dTpw"));

    // A success status with an unreadable body raises the same general error as a failed
    // connection; the log alone tells them apart and keeps the body.
    server.setResponse(json(200, "not json"));
    EXPECT_EQ(runTask(raisedBy(API::fetchRemoteItems())), QStringLiteral("Failed to fetch remote items"));
    EXPECT_TRUE(
        logContains(QStringLiteral("fetchRemoteItems - Failed to parse JSON. Response body: not json")));
}

TEST_F(ApiConfigTest, RemoteDetailsOfAKnownAndAnUnknownRemote)
{
    RcloneEngine::Options options;
    options.configText = kRemotes;
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));

    const QJsonObject alias = runTask(API::fetchRemoteDetails(QStringLiteral("z")));
    EXPECT_EQ(alias.value("type").toString(), QStringLiteral("alias"));
    EXPECT_EQ(alias.value("remote").toString(), QStringLiteral("/tmp"));
    // The configuration section of z has no such key, so the name asked for must have been added
    // to the engine's settings. For an unknown remote it is not added, as the empty object below
    // shows.
    EXPECT_EQ(alias.value("remoteName").toString(), QStringLiteral("z"));

    // The engine answers an empty configuration for a name it does not know.
    EXPECT_EQ(runTask(API::fetchRemoteDetails(QStringLiteral("gone"))), QJsonObject());
}

// Older engines (Debian's 1.60) lack both calls; the current release has them. Each call is
// checked for what the engine in front of the test offers, as its own command list says.
TEST_F(ApiConfigTest, ConfigPathAndDiskUsageFromTheEngineOrTheirFailureValues)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));

    if (engine.offers(QStringLiteral("config/paths"))) {
        EXPECT_EQ(runTask(API::getConfigPath()), engine.configPath());
    } else {
        // An engine without the call answers 404, which comes back as an empty path and a log
        // line, not as an error raised to the caller.
        EXPECT_EQ(runTask(API::getConfigPath()), QString());
        EXPECT_TRUE(logContains(QStringLiteral("Failed to fetch config path. Status Code: 404")));
    }
    // The check for a 404 further down names no call, so a line left by the configuration path
    // request would satisfy it.
    Global::talker().clear();
    // The folder of the configuration file is sure to exist and to hold something, so its total
    // must be above zero.
    const QString folder = QFileInfo(engine.configPath()).absolutePath();
    const std::optional<DiskUsage> usage = runTask(API::getDiskUsage(folder));
    if (engine.offers(QStringLiteral("core/du"))) {
        // An assertion that stops the test, because the value is dereferenced right after it.
        ASSERT_TRUE(usage.has_value());
        EXPECT_EQ(usage->dir(), folder);
        EXPECT_GT(usage->info().value(QStringLiteral("Total")), 0);
        // A folder that is not there: the engine's refusal, and no figures.
        const QString missing = engine.tempPath(QStringLiteral("missing"));
        EXPECT_FALSE(runTask(API::getDiskUsage(missing)).has_value());
        EXPECT_TRUE(logContains(QStringLiteral("Failed to get disk usage of %1. Status Code: 500").arg(missing)));
    } else {
        EXPECT_FALSE(usage.has_value());
        EXPECT_TRUE(logContains(QStringLiteral("Status Code: 404")));
    }
}

TEST_F(ApiConfigTest, ConfigPathAndDiskUsageRepliesAreRead)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Disk usage requests are told apart by their exact body, so this also pins the compact form
    // of what getDiskUsage sends. Whatever matches no case gets a 500.
    server.setHandler([](const FakeHttpServer::Request& request) {
        if (request.path == "/config/paths")
            return json(200, R"({"config":"/home/ann/.config/rclone/rclone.conf","cache":"/c","temp":"/t"})");
        if (request.body == R"({"dir":"C:"})")
            return json(200, R"({"dir":"C:","info":{"Free":5000,"Total":9000}})");
        if (request.body == R"({"dir":"D:"})")
            return json(200, R"({"dir":"D:","info":{"Free":"many"}})");
        return json(500, "{}");
    });
    select(connectionTo(server.address(), {}, {}, false));

    EXPECT_EQ(runTask(API::getConfigPath()), QStringLiteral("/home/ann/.config/rclone/rclone.conf"));
    const std::optional<DiskUsage> usage = runTask(API::getDiskUsage(QStringLiteral("C:")));
    ASSERT_TRUE(usage.has_value());
    EXPECT_EQ(*usage, DiskUsage(QStringLiteral("C:"), {{"Free", 5000}, {"Total", 9000}}));
    // A figure of another type is an unreadable reply.
    EXPECT_FALSE(runTask(API::getDiskUsage(QStringLiteral("D:"))).has_value());
    // The reply for D: has status 200 but a text where a number belongs. The whole reply is
    // dropped, without keeping a partial result, and logged as an error, not as a status code.
    EXPECT_TRUE(logContains(QStringLiteral("getDiskUsage - Error: ")));
}

TEST_F(ApiConfigTest, RemoteUsageFromTheEngineAndItsFailureValues)
{
    RcloneEngine::Options options;
    options.configText = kRemotes;
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));

    // The remote A is of type local, so the figures are those of the machine's own disk and can
    // only be checked for being positive.
    const RemoteAbout local = runTask(API::fetchRemoteAbout(QStringLiteral("A")));
    EXPECT_GT(local.free, 0);
    EXPECT_GT(local.used, 0);

    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        // The calls below pass bare names and the handler compares with a colon at the end:
        // "nousage" is sent as "nousage:".
        if (request.body == R"({"fs":"nousage:"})")
            return json(200, R"({"error":"doesn't support about"})");
        if (request.body == R"({"fs":"partial:"})")
            return json(200, R"({"free":12,"total":99})");
        return json(500, "{}");
    });
    select(connectionTo(server.address(), {}, {}, false));
    // A reply with status 200 can still carry an error field. It gives the default value, the same
    // as the 500 for "broken", and the reason is found only in the log.
    EXPECT_EQ(runTask(API::fetchRemoteAbout(QStringLiteral("nousage"))), RemoteAbout{});
    EXPECT_TRUE(logContains(QStringLiteral("nousage doesn't support about")));
    // Figures the reply lacks become -1. Here free is 12, the other two are missing, and the total
    // of 99 appears nowhere in the result.
    EXPECT_EQ(runTask(API::fetchRemoteAbout(QStringLiteral("partial"))), (RemoteAbout{12, -1, -1}));
    EXPECT_EQ(runTask(API::fetchRemoteAbout(QStringLiteral("broken"))), RemoteAbout{});
    EXPECT_TRUE(
        logContains(QStringLiteral("Failed to fetch about for broken. Status Code: 500, Response: ")));
}

TEST_F(ApiConfigTest, RemoteUsageRaisesAfterTenSecondsWithoutAnswer)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    FakeHttpServer::Response hang;
    hang.hang = true;
    // Only the usage request is left without an answer. Other requests on the selected connection
    // are answered at once, so they cannot be what runs into the time limit.
    server.setHandler([hang](const FakeHttpServer::Request& request) {
        return request.path == "/operations/about" ? hang : json(200, R"({"remotes":[]})");
    });
    select(connectionTo(server.address(), {}, {}, false));
    // Silence raises an error, unlike a refusal, which returns a default RemoteAbout. The test has
    // to sit through the real time limit.
    EXPECT_EQ(runTask(raisedBy(API::fetchRemoteAbout(QStringLiteral("slow")))),
              QStringLiteral("Failed to fetch data for slow within the given time"));
    EXPECT_TRUE(logContains(QStringLiteral("Timeout exception occurred: ")));
}

TEST_F(ApiConfigTest, TotalSizeFeedsTheCompareCounterOfTheView)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    // Creates tree along with sub, so the files below can be opened in either folder.
    QDir().mkpath(engine.tempPath("tree/sub"));
    for (const char* name : {"tree/a", "tree/b", "tree/sub/c"}) {
        QFile file(engine.tempPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    TestViewRef view;
    int published = 0;
    // Counts the notifications, to show that each size request publishes its sum once and not file
    // by file.
    QObject::connect(&view.counter, &NotifierBase::changed, [&] { ++published; });
    // Each call adds its file count to the counter and does not replace it: tree holds a, b and
    // sub/c, which makes 3, and tree/sub adds 1 for its own c, which makes 4.
    runTask(API::getTotalSize(engine.tempPath("tree"), &view));
    runTask(API::getTotalSize(engine.tempPath("tree/sub"), &view));
    EXPECT_EQ(view.counter.state(), 4);
    EXPECT_EQ(published, 2);

    // A folder that does not exist adds nothing.
    runTask(API::getTotalSize(engine.tempPath("missing"), &view));
    EXPECT_EQ(view.counter.state(), 4);
    EXPECT_TRUE(logContains(QStringLiteral("Failed to getTotalSize. Status Code: ")));
}

TEST_F(ApiConfigTest, MountDefaultsFromARealEngine)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));

    // The result joins two replies: mount and vfs come from the options request and mountTypes
    // from a request of its own.
    const QJsonObject options = runTask(API::fetchMountOptions());
    EXPECT_TRUE(options.value("mount").isObject());
    EXPECT_TRUE(options.value("vfs").isObject());
    EXPECT_TRUE(options.value("mountTypes").isArray());
    EXPECT_TRUE(logContains(QStringLiteral("fetchMountOptions : url = ") + engine.address() +
                            QStringLiteral("/options/get")));
    // An engine that has just been started has nothing mounted, and that is an empty list, not a
    // failure.
    EXPECT_EQ(runTask(API::fetchMountList()), QList<MountPoint>());
}

TEST_F(ApiConfigTest, MountDefaultsWhenOneOfTheTwoRequestsFails)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    bool optionsAnswer = true;
    // optionsAnswer is captured by reference, so the test can change the engine's behaviour
    // halfway without a new handler.
    server.setHandler([&](const FakeHttpServer::Request& request) {
        if (request.path == "/options/get")
            return optionsAnswer ? json(200, R"({"mount":{"AllowOther":false},"vfs":{}})") : json(500, "{}");
        if (request.path == "/mount/types")
            return json(500, "{}");
        return json(200, R"({"remotes":[]})");
    });
    select(connectionTo(server.address(), {}, {}, false));
    // Selecting a connection may ask for the mount types by itself. The wait lets such a request
    // arrive before the count is taken; its result is not checked, since the checks below only
    // compare with that count.
    waitUntil([&] { return server.requestCount("/mount/types") == 1; }, 2000);
    const int typesBefore = server.requestCount("/mount/types");

    const QJsonObject options = runTask(API::fetchMountOptions());
    EXPECT_TRUE(options.value("mount").isObject());
    // The failed types request leaves an empty array under the key, so a reader of the options
    // always finds an array there.
    EXPECT_EQ(options.value("mountTypes"), QJsonValue(QJsonArray()));
    EXPECT_EQ(server.requestCount("/mount/types"), typesBefore + 1);

    // Without the options the types are not asked for.
    optionsAnswer = false;
    // The options are asked for first and their failure ends the call: the result is empty and the
    // count of types requests stays where it was.
    EXPECT_EQ(runTask(API::fetchMountOptions()), QJsonObject());
    EXPECT_EQ(server.requestCount("/mount/types"), typesBefore + 1);
    EXPECT_EQ(runTask(API::fetchMountTypes()), (QJsonObject{{"mountTypes", QJsonArray()}}));
}

TEST_F(ApiConfigTest, MountListMountAndUnmountWithTheirJobStateLines)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Captured by reference like the handler's other state: the mount calls succeed while it is
    // 200 and are refused once it is set to 500.
    int status = 200;
    server.setHandler([&](const FakeHttpServer::Request& request) {
        // Must come before the prefix test below, which would match this path as well and answer
        // without any mount points.
        if (request.path == "/mount/listmounts")
            return json(200,
                        R"({"mountPoints":[{"Fs":"b:/x","MountPoint":"Z:"},{"Fs":"a:","MountPoint":"Y:"}]})");
        if (request.path.startsWith("/mount/"))
            return json(status, status == 200 ? "{}" : R"({"error":"no such mount"})");
        return json(200, R"({"remotes":[]})");
    });
    select(connectionTo(server.address(), {}, {}, false));
    TestViewRef view;

    // The points come back in the order of the reply, with Z: ahead of Y:, so sorting them would
    // fail here.
    EXPECT_EQ(runTask(API::fetchMountList()),
              (QList<MountPoint>{{QStringLiteral("b:/x"), QStringLiteral("Z:")},
                                 {QStringLiteral("a:"), QStringLiteral("Y:")}}));

    // The ordered type keeps the order of insertion, whereas a QJsonObject sorts its keys and
    // would put AllowOther before VolumeName. The body is compared byte for byte below, so the
    // order counts.
    OrderedJsonObject mountOpt;
    mountOpt.insert(QStringLiteral("VolumeName"), QStringLiteral("b"));
    mountOpt.insert(QStringLiteral("AllowOther"), false);
    OrderedJsonObject vfsOpt;
    vfsOpt.insert(QStringLiteral("CacheMode"), QStringLiteral("full"));
    EXPECT_TRUE(runTask(API::mount(QStringLiteral("b:/x"), QStringLiteral("Z:"), QStringLiteral("mount"),
                                   mountOpt, vfsOpt, &view)));
    EXPECT_EQ(
        server.requests().last().body,
        QByteArray(R"({"fs":"b:/x","mountPoint":"Z:","mountType":"mount",)"
                   R"("mountOpt":{"VolumeName":"b","AllowOther":false},"vfsOpt":{"CacheMode":"full"}})"));
    EXPECT_TRUE(runTask(API::unmount(QStringLiteral("Z:"), &view)));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"mountPoint":"Z:"})"));
    EXPECT_TRUE(runTask(API::unmountAllActiveMounts(&view)));

    status = 500;
    // The same three calls are repeated against refusals. They report false and raise nothing, and
    // the engine's own reason goes to the log.
    EXPECT_FALSE(runTask(
        API::mount(QStringLiteral("b:"), QStringLiteral("Z:"), QStringLiteral("mount"), {}, {}, &view)));
    EXPECT_TRUE(logContains(QStringLiteral("Failed to mount/mount. Status Code: 500")));
    EXPECT_TRUE(logContains(QStringLiteral("body: {\"error\":\"no such mount\"}")));
    EXPECT_FALSE(runTask(API::unmount(QStringLiteral("Z:"), &view)));
    EXPECT_FALSE(runTask(API::unmountAllActiveMounts(&view)));
    EXPECT_TRUE(logContains(QStringLiteral("Failed to mount/unmountall. Status Code: 500")));

    struct Line
    {
        const char* eventType;
        const char* jobType;
        OperationStatus status;
        const char* details;
    };
    // Read from the bottom up, these are the calls made above: mount, unmount and unmount all,
    // first succeeding and then failing. Unmounting all is entered as "Unmount" too, and the two
    // failures differ in their details: "500" for a single unmount, "Status Code: 500" for all.
    const Line expected[] = {
        // newest first
        {"ERROR", "Unmount", OperationStatus::failed, "Status Code: 500"},
        {"ERROR", "Unmount", OperationStatus::failed, "500"},
        {"ERROR", "Mount", OperationStatus::failed, "Status Code: 500"},
        {"INFO", "Unmount", OperationStatus::success, ""},
        {"INFO", "Unmount", OperationStatus::success, ""},
        {"INFO", "Mount", OperationStatus::success, ""},
    };
    const auto& lines = view.log.state();
    // Three successes and three failures; listing the mounts adds no line. The size is asserted
    // first because the loop indexes up to 5.
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].eventType, QLatin1String(expected[i].eventType)) << i;
        EXPECT_EQ(lines[i].jobType, QLatin1String(expected[i].jobType)) << i;
        EXPECT_EQ(lines[i].operationStatus, expected[i].status) << i;
        EXPECT_EQ(lines[i].details, QLatin1String(expected[i].details)) << i;
    }
}

// The authorisation listener's port is fixed (53682): this runs alone, not beside a test whose
// engine listens there.
class ApiConfigAuthListenerFixedPorts : public ApiConfigTest
{
};

TEST_F(ApiConfigAuthListenerFixedPorts, ReleasingTheAuthorisationListenerWithNothingListening)
{
    // No engine and no connection are needed here. The call must come to its end although nobody
    // answers, and the failed attempt is visible only in the log.
    runTask(API::getRequestOnAuthWebServer());
    EXPECT_TRUE(logContains(QStringLiteral("getRequestOnAuthWebServer - Error: ")));
}
