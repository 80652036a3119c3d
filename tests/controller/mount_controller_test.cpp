#include "controller/mount_controller.h"

#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"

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
    EXPECT_THROW(controller.mountOptions(), std::logic_error);

    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    runTask(controller.init());
    ASSERT_TRUE(controller.hasMountOptions());
    EXPECT_TRUE(controller.mountOptions().mountTypes.contains(QStringLiteral("mount")));
    EXPECT_EQ(controller.mountOptions().vfs.cacheMode, QStringLiteral("off")); // the engine reports 0
    EXPECT_EQ(controller.mountOptions().vfs.cacheMaxSize, -1);

    // Another connection whose engine cannot be reached: the defaults stay.
    select(connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {}));
    runTask(controller.init());
    ASSERT_TRUE(controller.hasMountOptions());
    EXPECT_TRUE(controller.mountOptions().mountTypes.contains(QStringLiteral("mount")));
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
    EXPECT_TRUE(controller.mountOptions().mountTypes.isEmpty()); // "mount/types" failed

    readable = false;
    const std::optional<QString> error = runTask(raisedBy(controller.init()));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("DirCacheTime")) ||
                error->contains(QStringLiteral("ReadOnly")));
    EXPECT_EQ(controller.mountOptions().vfs.cacheMaxSize, 3);
}
