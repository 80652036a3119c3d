/*
 * Runs the mount controller against a real engine, a scripted HTTP server and a fake mount host.
 * The first tests follow the mount defaults: init() fetches them for the selected connection, and
 * they are kept together with the address they came from. The later ones cover a mount request,
 * from the check of the target folder through mkdir to the mount call, and the count of open and
 * unsent files. Since the controller is a single shared instance, the fixture resets the engine
 * link around each test, and a connection has to be selected before anything is fetched.
 */
#include "controller/mount_controller.h"

#include "support/async.h"
#include "support/engine_session.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/fake_mount_host.h"
#include "support/rclone_engine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {
class MountControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { resetEngineLink(); }
    void TearDown() override { resetEngineLink(); }
};
} // namespace

TEST_F(MountControllerTest, DefaultsFromTheEngineStayWhenLaterFetchesFail)
{
    auto& controller = MountController::instance();
    EXPECT_FALSE(controller.hasMountOptions());
    // Reading the defaults before a fetch has stored them throws, so a caller has to ask
    // hasMountOptions() first.
    EXPECT_THROW(controller.mountOptions(), std::logic_error);

    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    runTask(controller.init());
    ASSERT_TRUE(controller.hasMountOptions());
    EXPECT_TRUE(controller.mountOptions().mountTypes.contains(QStringLiteral("mount")));
    EXPECT_EQ(controller.mountOptions().vfs.cacheMode, QStringLiteral("off")); // the engine reports 0
    EXPECT_EQ(controller.mountOptions().vfs.cacheMaxSize, -1);

    // The selected connection is the one the defaults came from, so it gets the fetched values.
    // The mount types tell the two sets apart: the built-in set lists none.
    EXPECT_TRUE(controller.optionsForSelectedConnection().mountTypes.contains(QStringLiteral("mount")));

    // Another connection whose engine cannot be reached: the defaults stay, but they are the
    // first engine's, so a dialog for this one starts from the built-in ones.
    select(connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {}));
    runTask(controller.init());
    ASSERT_TRUE(controller.hasMountOptions());
    EXPECT_TRUE(controller.mountOptions().mountTypes.contains(QStringLiteral("mount")));
    // The source still names the engine that answered, not the connection selected now. That
    // difference is why the next line gets the built-in options although fetched ones are stored.
    EXPECT_EQ(controller.optionsSource(), engine.address());
    EXPECT_TRUE(controller.optionsForSelectedConnection().mountTypes.isEmpty());
}

TEST_F(MountControllerTest, AnAnswerForAConnectionNoLongerSelectedIsDropped)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Nothing listens on this port, so the second connection can never supply options of its own
    // that would blur the result.
    const auto other = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {}, false);
    bool switchMidway = false;
    // One handler serves both phases. The cache size in the answer, 3 or 99, shows afterwards
    // which answer was stored.
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/options/get") {
            // The user selects another engine while this one is answering.
            if (switchMidway)
                API::updateConnectionInfo(other.get());
            // The answer meant for the engine no longer selected says 99.
            response.body = QByteArray(R"({"mount":{"AllowOther":false,"VolumeName":"v"},)"
                                       R"("vfs":{"ReadOnly":false,"DirCacheTime":1,"CacheMaxAge":2,)"
                                       R"("CacheMaxSize":)") +
                            (switchMidway ? "99" : "3") + R"(,"DirPerms":4,"FilePerms":5}})";
        } else if (request.path == "/mount/types") {
            response.body = R"({"mountTypes":["mount"]})";
        } else {
            response.body = R"({"remotes":[]})";
        }
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    auto& controller = MountController::instance();
    // The selection fetched the options of this engine.
    ASSERT_TRUE(waitUntil([&] { return controller.hasMountOptions(); }));
    EXPECT_EQ(controller.optionsForSelectedConnection().vfs.cacheMaxSize, 3);

    switchMidway = true;
    // The selection moves while this fetch is under way, so its answer arrives for a connection
    // that is no longer current. The stored set stays the earlier one from this server, and the
    // other connection gets the built-in -1 rather than 3 or 99.
    runTask(controller.init());
    EXPECT_EQ(controller.optionsSource(), server.address());
    EXPECT_EQ(controller.optionsForSelectedConnection().vfs.cacheMaxSize, -1); // built-in

    switchMidway = false;
    // The handler changed only the API's connection, so the connection controller still has the
    // server's one selected, and passing it on again undoes the switch. No init() or wait follows,
    // so the 3 below has to come from the stored options.
    API::updateConnectionInfo(connectionControllerProvider().selectedConnection().get());
    ASSERT_TRUE(controller.hasMountOptions());
    EXPECT_EQ(controller.optionsSource(), server.address());
    EXPECT_EQ(controller.optionsForSelectedConnection().vfs.cacheMaxSize, 3); // not the dropped 99
}

TEST_F(MountControllerTest, AnUnreadableAnswerRaisesAndKeepsTheDefaults)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    bool readable = true;
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/options/get")
            response.body = readable ? R"({"mount":{"AllowOther":false,"VolumeName":"v"},)"
                                       R"("vfs":{"ReadOnly":false,"DirCacheTime":1,"CacheMaxAge":2,)"
                                       R"("CacheMaxSize":3,"DirPerms":4,"FilePerms":5,"CacheMode":"full"}})"
                                     : R"({"mount":{"AllowOther":false,"VolumeName":"v"},"vfs":{}})";
        else if (request.path == "/mount/types")
            response.status = 500;
        else
            response.body = R"({"remotes":[]})";
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    auto& controller = MountController::instance();
    runTask(controller.init());
    ASSERT_TRUE(controller.hasMountOptions());
    EXPECT_EQ(controller.mountOptions().vfs.cacheMode, QStringLiteral("full"));
    // The two fetches fail independently: without the mount types the options are still stored,
    // with an empty list.
    EXPECT_TRUE(controller.mountOptions().mountTypes.isEmpty()); // "mount/types" failed

    readable = false;
    // The second answer is valid JSON but its "vfs" object is empty. The error has to name a
    // missing field; either name will do, so the test does not depend on the order in which the
    // fields are read.
    const std::optional<QString> error = runTask(raisedBy(controller.init()));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("DirCacheTime")) ||
                error->contains(QStringLiteral("ReadOnly")));
    // The 3 is from the first answer: a failed read must not leave half-filled defaults behind.
    EXPECT_EQ(controller.mountOptions().vfs.cacheMaxSize, 3);
}

TEST_F(MountControllerTest, AFolderHoldsEntriesOnlyWhenItIsThereAndNotEmpty)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // Made by hand, since writing a file into it would defeat the case.
    QDir().mkpath(session.path(QStringLiteral("empty")));
    session.writeFile(QStringLiteral("full/keep.txt"), "kept");
    session.writeFile(QStringLiteral("file"), "a file, not a folder");
    // A missing folder, even one whose parent is missing too, counts as holding nothing instead of
    // raising an error, so a mount point that is still to be created passes the check.
    const std::pair<const char*, bool> cases[] = {
        {"empty", false}, {"full", true}, {"new", false}, {"new/deeper", false}, {"file", false},
    };
    for (const auto& [name, holds] : cases)
        EXPECT_EQ(runTask(MountController::folderHoldsEntries(QStringLiteral("/"),
                                                              session.itemPath(QString::fromLatin1(name)))),
                  holds)
            << name;
}

TEST_F(MountControllerTest, ANonEmptyFolderIsRefusedUnlessAllowed)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile(QStringLiteral("docs/keep.txt"), "kept");
    MountRequest request;
    request.fs = session.path(QStringLiteral("docs"));
    request.mountPoint = session.path(QStringLiteral("docs"));
    request.onFolder = true;
    request.folderRoot = QStringLiteral("/");
    // The same folder as mountPoint, given as a root and a path below it, the form in which the
    // check lists it.
    request.folderPath = session.itemPath(QStringLiteral("docs"));
    TestViewRef ref;
    EXPECT_EQ(runTask(MountController::instance().mount(request, &ref)), MountOutcome::targetNotEmpty);
    // The root of the host is no place to mount either.
    request.mountPoint = QStringLiteral("/");
    // An empty path below "/" means the root itself, so the request stays consistent with the new
    // mount point.
    request.folderPath.clear();
    EXPECT_EQ(runTask(MountController::instance().mount(request, &ref)), MountOutcome::targetNotEmpty);
    EXPECT_TRUE(ref.log.state().isEmpty()); // nothing was asked of the engine
    EXPECT_EQ(session.readFile(QStringLiteral("docs/keep.txt")), QByteArray("kept"));
}

TEST_F(MountControllerTest, ARefusedMountFailsAfterTheFolderIsMade)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The empty listing lets the request pass the check for a non-empty target, so that it gets as
    // far as mkdir and the mount call, which is the one that fails.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/operations/list")
            response.body = R"({"list":[]})";
        else if (request.path == "/mount/mount") {
            response.status = 500;
            response.body = R"({"error":"mount helper missing"})";
        }
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    MountRequest request;
    request.fs = QStringLiteral("mem:");
    request.mountPoint = QStringLiteral("/home/ann/mem");
    request.onFolder = true;
    request.createFolder = true;
    request.folderRoot = QStringLiteral("/");
    request.folderPath = QStringLiteral("home/ann/mem");
    TestViewRef ref;
    EXPECT_EQ(runTask(MountController::instance().mount(request, &ref)), MountOutcome::failed);
    // Only these two calls are compared, so other requests, such as the listing, can come and go
    // without breaking the test.
    QStringList order;
    for (const auto& received : server.requests())
        if (received.path == "/operations/mkdir" || received.path == "/mount/mount")
            order << QString::fromUtf8(received.path);
    // The folder has to be there before the engine is asked to mount on it.
    EXPECT_EQ(order, (QStringList{"/operations/mkdir", "/mount/mount"}));
    // The body is compared byte for byte, field order included. With "_async" false the engine
    // answers only when mkdir is done, so the mount cannot overtake it.
    for (const auto& received : server.requests())
        if (received.path == "/operations/mkdir")
            EXPECT_EQ(received.body, QByteArray(R"({"fs":"/","remote":"home/ann/mem","_async":false})"));
}

namespace {
FakeHttpServer::Response reply(int status, const QByteArray& body)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}
} // namespace

TEST_F(MountControllerTest, OpenAndUnsentFilesAreCountedWhereTheyCanBeTold)
{
    // What "vfs/stats" answers for each mounted location, as the two engine versions word it.
    const QMap<QByteArray, FakeHttpServer::Response> replies{
        {"full:",
         reply(200, R"({"diskCache":{"uploadsInProgress":1,"uploadsQueued":2},"opt":{"CacheMode":3}})")},
        {"writes:",
         reply(200,
               R"({"diskCache":{"uploadsInProgress":0,"uploadsQueued":4},"opt":{"CacheMode":"writes"}})")},
        {"sent:",
         reply(200, R"({"diskCache":{"uploadsInProgress":0,"uploadsQueued":0},"opt":{"CacheMode":2}})")},
        // No disk cache: every write went straight to the remote.
        {"off:", reply(200, R"({"fs":"off:","inUse":1,"opt":{"CacheMode":0}})")},
        {"offText:", reply(200, R"({"opt":{"CacheMode":"off"}})")},
        // A cache that reports no counters, two caches under one name, a command the engine lacks.
        {"silent:", reply(200, R"({"opt":{"CacheMode":3}})")},
        {"partial:", reply(200, R"({"diskCache":{"uploadsInProgress":1},"opt":{"CacheMode":3}})")},
        {"twice:", reply(500, R"({"error":"more than one VFS active with name \"twice:\""})")},
        {"old:", reply(404, R"({"error":"couldn't find method \"vfs/stats\""})")},
    };
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([&](const FakeHttpServer::Request& request) {
        if (request.path != "/vfs/stats")
            return reply(200, R"({"remotes":[]})");
        // The location in the request picks the answer. One that is not in the table gets an
        // error, so a misspelt name would turn up as unknown and not as a false zero.
        const QByteArray fs = QJsonDocument::fromJson(request.body)["fs"].toString().toUtf8();
        return replies.value(fs, reply(500, R"({"error":"no VFS found"})"));
    });
    select(connectionTo(server.address(), {}, {}, false));

    // Programs of this machine (the engine is on loopback) hold files open in two mount folders.
    FakeMountHost host;
    // Keyed by mount folder, which the loop below builds as "/mnt/" plus the location.
    host.openFiles = {{"/mnt/sent:", 2}, {"/mnt/old:", 1}};
    const struct
    {
        QStringList locations;
        // Uploads in progress plus queued, summed over the locations: "full:" gives 1 + 2 and
        // "writes:" 0 + 4, hence 7. "partial:" reports only one of the two counters, so its 1 is
        // left out and the fourth row stays at 3.
        int unsent;
        // Comes from the host and not from the engine, so "old:" adds its 1 even though its engine
        // cannot tell the uploads.
        int open;
        // Locations that may have unsent files nobody can count. Those without a disk cache are
        // not among them, as their zero is certain.
        QStringList unknown;
        // Locations with a known reason to wait, either unsent or open files. "old:" is both
        // unknown and busy, while "silent:" is only unknown.
        QStringList busy;
    } cases[] = {
        {{"full:", "writes:"}, 7, 0, {}, {"full:", "writes:"}},
        {{"full:", "full:"}, 3, 0, {}, {"full:"}}, // mounted twice, one cache
        {{"sent:", "off:", "offText:"}, 0, 2, {}, {"sent:"}},
        {{"full:", "silent:", "partial:", "twice:", "old:"},
         3,
         1,
         {"silent:", "partial:", "twice:", "old:"},
         {"full:", "old:"}},
        {{}, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        QList<MountPoint> points;
        for (const QString& location : c.locations)
            points << MountPoint{location, QStringLiteral("/mnt/") + location};
        const MountActivity activity = runTask(MountController::activity(points, &host));
        EXPECT_EQ(activity.unsent, c.unsent) << c.locations.join(' ').toStdString();
        EXPECT_EQ(activity.open, c.open) << c.locations.join(' ').toStdString();
        EXPECT_EQ(activity.unknown, c.unknown) << c.locations.join(' ').toStdString();
        EXPECT_EQ(activity.busy, c.busy) << c.locations.join(' ').toStdString();
    }
    // Locations whose risk the user accepted are not asked again; their open files still count.
    const MountActivity skipped =
        runTask(MountController::activity({MountPoint{"old:", "/mnt/old:"}}, &host, {"old:"}));
    // Without the third argument "old:" would be listed here, as in the fourth row above.
    EXPECT_TRUE(skipped.unknown.isEmpty());
    EXPECT_EQ(skipped.open, 1);
}
