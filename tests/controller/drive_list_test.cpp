/*
 * Checks that drives come from the selected engine, asked over HTTP for one letter at a time, or
 * from this machine's root when getDrives is given true. The engine link is shared state, so the
 * engine tests reset it before they start.
 */
#include "controller/drive_list.h"

#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"

#include <QStorageInfo>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace enginetest;

TEST(DriveList, AnExternalEngineIsAskedLetterByLetter)
{
    resetEngineLink();
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        // Only C: gets a usable answer; the other 25 letters get status 500, so the single
        // expected drive also proves that a failed letter is skipped without ending the search.
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":[]})";
        else if (request.body == R"({"dir":"C:"})")
            response.body = R"({"dir":"C:","info":{"Free":777,"Total":999}})";
        else
            response.status = 500;
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));

    EXPECT_EQ(runTask(getDrives(false)), (QList<WindowsDrive>{{"C:", 777}}));
    QList<QByteArray> asked;
    // Calls to other paths, such as the remote listing, are left out of the count.
    for (const auto& request : server.requests())
        if (request.path == "/core/du")
            asked << request.body;
    ASSERT_EQ(asked.size(), 26);
    EXPECT_EQ(asked.first(), QByteArray(R"({"dir":"A:"})"));
    EXPECT_EQ(asked.last(), QByteArray(R"({"dir":"Z:"})"));
    resetEngineLink();
}

TEST(DriveList, NoConnectionAsksNothing)
{
    resetEngineLink();
    // Emptied first, so that an earlier entry cannot fail the log check below.
    Global::talker().clear();
    EXPECT_TRUE(runTask(getDrives(false)).isEmpty());
    EXPECT_FALSE(logContains(QStringLiteral("getDiskUsage")));
}

TEST(DriveList, TheProgramsOwnMachineListsItsRoot)
{
    const QList<WindowsDrive> drives = runTask(getDrives(true));
    // Must stop the test here, as drives[0] is read next.
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].driveLetter, QStringLiteral("/"));
    ASSERT_TRUE(drives[0].freeSpace.has_value());
    // Other tests write files meanwhile: the figure is the root's, give or take what they wrote.
    const qint64 now = QStorageInfo(QStringLiteral("/")).bytesAvailable();
    EXPECT_GT(*drives[0].freeSpace, 0);
    EXPECT_LT(std::llabs(*drives[0].freeSpace - now), qint64(512) * 1024 * 1024);
}
