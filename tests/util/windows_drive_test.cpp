#include "util/windows_drive.h"

#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"

#include <QStorageInfo>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace enginetest;

TEST(WindowsDrive, ParsesTheDiskCommandOutput)
{
    const QString output = QStringLiteral("\r\n\r\nNode,Caption,FreeSpace\r\nPC,C:,1000\r\nPC,D:,\r\n"
                                          "PC,E:,n/a\r\nshort,line\r\n\r\n");
    const QList<WindowsDrive> drives = WindowsDrive::parseOutput(output);
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives[0], (WindowsDrive{"C:", 1000}));
    EXPECT_EQ(drives[1], (WindowsDrive{"D:", std::nullopt}));
    EXPECT_EQ(drives[2], (WindowsDrive{"E:", std::nullopt}));
    EXPECT_EQ(drives[0].toString(), QStringLiteral("DriveLetter: C:, FreeSpace: 1000"));
    EXPECT_EQ(drives[1].toString(), QStringLiteral("DriveLetter: D:, FreeSpace: null"));
    EXPECT_TRUE(WindowsDrive::parseOutput(QString()).isEmpty());
}

TEST(WindowsDrive, AnExternalEngineIsAskedLetterByLetter)
{
    resetEngineLink();
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":[]})";
        else if (request.body == R"({"dir":"C:"})")
            response.body = R"({"dir":"C:","info":{"Free":777,"Total":999}})";
        else
            response.status = 500;
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));

    EXPECT_EQ(runTask(WindowsDrive::getDrives(false)), (QList<WindowsDrive>{{"C:", 777}}));
    QList<QByteArray> asked;
    for (const auto& request : server.requests())
        if (request.path == "/core/du")
            asked << request.body;
    ASSERT_EQ(asked.size(), 26);
    EXPECT_EQ(asked.first(), QByteArray(R"({"dir":"A:"})"));
    EXPECT_EQ(asked.last(), QByteArray(R"({"dir":"Z:"})"));
    resetEngineLink();
}

TEST(WindowsDrive, TheProgramsOwnMachineListsItsRoot)
{
    const QList<WindowsDrive> drives = runTask(WindowsDrive::getDrives(true));
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].driveLetter, QStringLiteral("/"));
    ASSERT_TRUE(drives[0].freeSpace.has_value());
    // Other tests write files meanwhile: the figure is the root's, give or take what they wrote.
    const qint64 now = QStorageInfo(QStringLiteral("/")).bytesAvailable();
    EXPECT_GT(*drives[0].freeSpace, 0);
    EXPECT_LT(std::llabs(*drives[0].freeSpace - now), qint64(512) * 1024 * 1024);
}
