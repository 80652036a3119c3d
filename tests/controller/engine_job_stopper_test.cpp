/*
 * Checks that stopping engine jobs waits until they have ended and gives back the ids of those
 * that did not. One test stops a real copy in an engine session, the other sets the stopper
 * against a fake server whose replies depend on the job.
 */
#include "controller/engine_job_stopper.h"

#include "support/async.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/selected_engine.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(EngineJobStopper, StopsARunningCopyAndWaitsForItsEnd)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("src/big.bin", QByteArray(4 << 20, 'b'));
    QDir().mkpath(session.path("dst"));
    // At 64 KiB a second the 4 MiB file needs about 64 seconds, so the copy is still running when
    // the stop is sent. Without the limit it could end by itself first.
    session.engineCall("core/bwlimit", {{"rate", "64k"}});
    const QJsonObject started =
        session.engineCall("operations/copyfile", {{"srcFs", "/"},
                                                   {"srcRemote", session.itemPath("src/big.bin")},
                                                   {"dstFs", "/"},
                                                   {"dstRemote", session.itemPath("dst/big.bin")},
                                                   {"_async", true}});
    const int id = started.value("jobid").toInt();
    ASSERT_GT(id, 0);
    ASSERT_FALSE(session.engineCall("job/status", {{"jobid", id}}).value("finished").toBool());

    // An id the engine never knew counts as stopped as well.
    const QList<int> left = runTask(EngineJobStopper{}.stopAndWait({id, 987654}));
    EXPECT_TRUE(left.isEmpty());
    EXPECT_TRUE(session.engineCall("job/status", {{"jobid", id}}).value("finished").toBool());
}

TEST(EngineJobStopper, NamesTheJobsThatDoNotStop)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Job 5 never finishes; job 6 ends after its stop; the stop request of job 5 fails.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        // The job is told by a 5 anywhere in the body, so another id with that digit would get the
        // replies of job 5.
        const bool five = request.body.contains("5");
        if (request.path == "/job/stop" && five)
            response.status = 500;
        else if (request.path == "/job/status")
            response.body = five ? R"({"id":5,"finished":false})" : R"({"id":6,"finished":true})";
        return response;
    });
    SelectedEngine selected("linux", server.address());
    const QList<int> left = runTask(EngineJobStopper{300ms, 50ms}.stopAndWait({5, 6}));
    EXPECT_EQ(left, QList<int>{5});
    EXPECT_EQ(server.requestCount("/job/stop"), 2);
    // Job 6 is done at its first status reply, so three requests in all mean at least two for job
    // 5.
    EXPECT_GE(server.requestCount("/job/status"), 3); // job 5 was asked again until the timeout
}
