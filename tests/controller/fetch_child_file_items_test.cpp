/*
 * Checks how a folder on a remote becomes a list request and how the reply becomes file items. The
 * body tests compare the JSON as bytes, while the listing tests run the coroutine to its end
 * against a real engine or a fake HTTP server. Two of the retry tests count failed attempts
 * through the global talker's history, which they clear first because it is shared by the whole
 * process.
 */
#include "controller/fetch_child_file_items.h"

#include "controller/fetchremotelist.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/qt_printers.h"
#include "support/webdav_server.h"
#include "util/global.h"
#include "util/http_client.h"
#include "util/obscure.h"
#include "util/talker.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The remote is optional so that a test can tell a folder with no remote (std::nullopt) from one
// whose remote is an empty string.
FileItemPtr folder(std::optional<QString> remote, const QString& path)
{
    auto item = std::make_shared<FileItem>();
    item->IsDir = true;
    item->Remote = std::move(remote);
    item->Path = path;
    return item;
}

// Sorted, so that comparisons do not depend on the order in which the engine lists a folder.
QStringList names(const QList<FileItemPtr>& items)
{
    QStringList out;
    for (const FileItemPtr& item : items)
        out << item->Name;
    out.sort();
    return out;
}

// Gives one time for each failed attempt still in the history, so n failures yield n - 1 waits.
// The match is on the start of the message: a change to that wording makes the list empty.
QList<QDateTime> attemptFailures()
{
    QList<QDateTime> times;
    for (const LogEntry& entry : Global::talker().history())
        if (entry.message.startsWith("fetchChildFileItems - An error occurred: "))
            times << entry.time;
    return times;
}

} // namespace

TEST(FileListBody, FsFormsAndOptions)
{
    // A bare name gets a colon ("gdrive" becomes "gdrive:"), while "D:/", "/" and a name that
    // already ends in one stay as they are. The comparison is on bytes, so the order of the keys
    // counts too.
    EXPECT_EQ(fileListBody("D:/", "Users/x", false, false),
              QByteArray(R"({"fs":"D:/","remote":"Users/x","opt":{"showOrigIDs":true}})"));
    EXPECT_EQ(fileListBody("gdrive", "", true, false),
              QByteArray(R"({"fs":"gdrive:","remote":"","opt":{"showOrigIDs":true,"dirsOnly":true}})"));
    EXPECT_EQ(
        fileListBody("gdrive:", "/a/", true, true),
        QByteArray(
            R"({"fs":"gdrive:","remote":"/a/","opt":{"showOrigIDs":true,"dirsOnly":true,"filesOnly":true}})"));
    EXPECT_EQ(fileListBody("/", "home", false, true),
              QByteArray(R"({"fs":"/","remote":"home","opt":{"showOrigIDs":true,"filesOnly":true}})"));
}

TEST(FileListBody, DropboxBusinessListsFromTheTeamRoot)
{
    // Only "work" has both the dropbox type and the option set to true, so it alone gets the slash
    // for that reason. The other two dropbox remotes show that a missing option and a false one
    // are treated alike.
    EngineSession session("[work]\ntype = dropbox\ndropbox_business = true\n\n"
                          "[plain]\ntype = dropbox\n\n"
                          "[off]\ntype = dropbox\ndropbox_business = false\n\n"
                          "[other]\ntype = local\ndropbox_business = true\n");
    ASSERT_TRUE(session.ok());
    // The expected forms depend on each remote's type and options, so the details have to be
    // loaded before the bodies are built.
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    ASSERT_EQ(fetchRemoteListProvider().remoteItems().size(), 4);
    const std::pair<QString, QByteArray> cases[] = {{"work", "work:/"},
                                                    {"plain", "plain:"},
                                                    {"off", "off:"},
                                                    {"other", "other:/"}}; // local: from its root
    // The closing quote is part of the compared prefix, so "plain:/" would not pass for "plain:".
    for (const auto& [remote, fs] : cases)
        EXPECT_TRUE(fileListBody(remote, "", false, false).startsWith("{\"fs\":\"" + fs + "\""))
            << remote.toStdString();
}

TEST(FetchChildFileItems, ListsAFolderOfTheEngine)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    session.writeFile("top/a.txt", "aaa");
    session.writeFile("top/b.txt", "");
    session.writeFile("top/sub/c.txt", "c");
    QDir().mkpath(session.path("empty"));
    const FileItemPtr parent = folder("/", session.itemPath("top"));

    const FileListing all = runTask(fetchChildFileItems(parent, false));
    ASSERT_FALSE(all.failed) << all.error.toStdString();
    EXPECT_EQ(names(all.items), (QStringList{"a.txt", "b.txt", "sub"}));
    for (const FileItemPtr& item : all.items) {
        EXPECT_EQ(item->ID, item->Path); // local disks give no ID
        EXPECT_EQ(item->Remote, "/");
        EXPECT_EQ(item->Parent, parent);
        EXPECT_EQ(item->Path, session.itemPath("top/") + item->Name);
        if (item->Name == "a.txt")
            EXPECT_EQ(item->Size, 3);
    }
    // The second argument keeps folders only, the third files only; with both false, as above, the
    // two kinds come together.
    EXPECT_EQ(names(runTask(fetchChildFileItems(parent, true)).items), QStringList{"sub"});
    EXPECT_EQ(names(runTask(fetchChildFileItems(parent, false, true)).items),
              (QStringList{"a.txt", "b.txt"}));

    const FileListing empty = runTask(fetchChildFileItems(folder("/", session.itemPath("empty")), false));
    EXPECT_FALSE(empty.failed);
    EXPECT_TRUE(empty.items.isEmpty());
}

TEST(FetchChildFileItems, AFolderThatCannotBeReadFailsAfterRetriesOfOneThenTwoSeconds)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    Global::talker().clear();
    const FileListing missing =
        runTask(fetchChildFileItems(folder("/", session.itemPath("no/such/folder")), false));
    EXPECT_TRUE(missing.failed); // told apart from an empty folder
    EXPECT_TRUE(missing.items.isEmpty());
    EXPECT_TRUE(missing.error.startsWith("Failed to load file items: ")) << missing.error.toStdString();
    const QList<QDateTime> failures = attemptFailures();
    // Three failures mean two waits between them. The times are taken from the log entries, so
    // each gap also holds the time of the request itself, which is why the upper bounds below
    // leave room above one and two seconds.
    ASSERT_EQ(failures.size(), 3);
    const qint64 firstWait = failures[0].msecsTo(failures[1]);
    const qint64 secondWait = failures[1].msecsTo(failures[2]);
    EXPECT_GE(firstWait, 1000);
    EXPECT_LT(firstWait, 2000);
    EXPECT_GE(secondWait, 2000);
    EXPECT_LT(secondWait, 4000);
}

TEST(FetchChildFileItems, UnreadableRepliesAreRetriedAndNoRemoteMeansNoRequest)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    int replies = 0;
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path != "/operations/list")
            return response; // the selection's own requests
        // Each list request moves one step on: two replies that parse as JSON but do not have the
        // expected shape, then a good one. A fourth request would get the good reply again, and
        // the count of requests below would show it.
        switch (++replies) {
        case 1:
            response.body = R"({"items": []})";
            break; // no "list"
        case 2:
            // The flag is the string "true" where a JSON boolean is expected, and that is enough
            // to refuse the entry.
            response.body = R"({"list": [{"Path": "a", "Name": "a", "IsDir": "true"}]})";
            break; // bad entry
        default:
            // The fractional size shows the cut to a whole number: 12.9 becomes 12, not 13.
            response.body =
                R"({"list": [{"ID": "id-1", "Path": "d/a", "Name": "a", "Size": 12.9, "MimeType": "text/plain",)"
                R"( "ModTime": "2024-01-01T00:00:00Z", "IsDir": false}]})";
        }
        return response;
    });
    SelectedEngine selected("linux", server.address(), "u", "p");
    // Selecting the engine may send requests of its own, so only the list requests are counted.
    const auto listRequests = [&] {
        QList<FakeHttpServer::Request> out;
        for (const auto& request : server.requests())
            if (request.path == "/operations/list")
                out << request;
        return out;
    };

    // Without a remote the result is an empty listing that did not fail, and the server sees no
    // list request.
    const FileListing none = runTask(fetchChildFileItems(folder(std::nullopt, "d"), false));
    EXPECT_TRUE(none.items.isEmpty());
    EXPECT_FALSE(none.failed);
    EXPECT_TRUE(listRequests().isEmpty());

    const FileListing listing = runTask(fetchChildFileItems(folder("gdrive", "d"), false));
    ASSERT_EQ(listRequests().size(), 3);
    EXPECT_EQ(listRequests()[0].headers.value("authorization"), "Basic " + QByteArray("u:p").toBase64());
    EXPECT_EQ(listRequests()[0].headers.value("content-type"), "application/json");
    // The third body is the full request again: a retry repeats it unchanged.
    EXPECT_EQ(listRequests()[2].body, R"({"fs":"gdrive:","remote":"d","opt":{"showOrigIDs":true}})");
    ASSERT_FALSE(listing.failed);
    ASSERT_EQ(listing.items.size(), 1);
    EXPECT_EQ(listing.items[0]->ID, "id-1"); // the engine's own ID is kept
    EXPECT_EQ(listing.items[0]->Size, 12);
    EXPECT_EQ(listing.items[0]->Remote, "gdrive");
}

TEST(FetchChildFileItems, AnswersWhileSlowRequestsHoldEveryGeneralConnection)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/operations/size")
            response.hang = true;
        else if (request.path == "/operations/list")
            response.body = R"({"list": [{"Path": "d/a", "Name": "a", "Size": 1, "MimeType": "text/plain",)"
                            R"( "ModTime": "2024-01-01T00:00:00Z", "IsDir": false}]})";
        return response;
    });
    SelectedEngine selected("linux", server.address(), "u", "p");

    // Six requests that get no answer take every connection the general manager opens to
    // the engine; they give up after a while.
    int slowEnded = 0;
    // The coroutine reaches the server and the counter through references held by this lambda, so
    // all three must outlive every task started from it.
    const auto slow = [&]() -> QCoro::Task<void> {
        co_await HttpClient::post(QUrl(server.address() + "/operations/size"), {}, "{}", 2500);
        ++slowEnded;
    };
    std::vector<QCoro::Task<void>> pending;
    // A QCoro task starts running when it is called, so all six requests are under way before the
    // loop ends. Six is the number of parallel HTTP/1.1 connections Qt opens to one host.
    for (int i = 0; i < 6; ++i)
        pending.push_back(slow());
    // The listing may start only once all six have reached the server; otherwise a connection
    // could still be free and the test would pass for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/operations/size") == 6; }));

    const FileListing listing = runTask(fetchChildFileItems(folder("gdrive", "d"), false));
    EXPECT_FALSE(listing.failed) << listing.error.toStdString();
    EXPECT_EQ(names(listing.items), QStringList{"a"});
    // A listing that had to queue behind them would come back only after the 2500 ms timeout, with
    // this counter already above zero.
    EXPECT_EQ(slowEnded, 0); // answered while the slow ones still waited
    // Waits out the slow requests, since their coroutines still use locals of this test. The 5000
    // ms limit is twice their timeout.
    ASSERT_TRUE(waitUntil([&] { return slowEnded == 6; }, 5000));
}

TEST(FetchChildFileItems, LongListingsAreReadWhole)
{
    // A long reply is read off the event loop; what comes back is the same listing.
    EngineSession session;
    ASSERT_TRUE(session.ok());
    constexpr int kCount = 1500; // a reply of about 300 KB
    QStringList expected;
    for (int i = 0; i < kCount; ++i) {
        // Padding to four digits makes text order equal to number order, so the names, built by
        // counting up, match the sorted result without being sorted themselves.
        const QString name = QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        session.writeFile("many/" + name, QByteArray::number(i));
        expected << name;
    }
    const FileItemPtr parent = folder("/", session.itemPath("many"));
    const FileListing listing = runTask(fetchChildFileItems(parent, false));
    ASSERT_FALSE(listing.failed) << listing.error.toStdString();
    EXPECT_EQ(names(listing.items), expected);
    for (const FileItemPtr& item : listing.items) {
        ASSERT_EQ(item->Parent, parent);
        ASSERT_EQ(item->Remote, "/");
        // Each file holds its own number as text, so its size is the count of digits: "f0042.txt"
        // gives "0042", then 42, and so 2 bytes.
        ASSERT_EQ(item->Size, QByteArray::number(item->Name.mid(1, 4).toInt()).size());
    }
}

TEST(FetchChildFileItems, ALongUnreadableReplyIsRetriedWithItsReason)
{
    QByteArray entries;
    // The comma goes before every entry but the first, so the text can be closed as it is or have
    // one more entry added after it.
    for (int i = 0; i < 3000; ++i)
        entries +=
            QByteArray(i ? "," : "") + R"({"Path": "d/f)" + QByteArray::number(i) + R"(", "Name": "f)" +
            QByteArray::number(i) +
            R"(", "Size": 1, "MimeType": "text/plain", "ModTime": "2024-01-01T00:00:00Z", "IsDir": false})";
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    int replies = 0;
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path != "/operations/list")
            return response;
        // First a long list whose last entry is unreadable, then the list itself.
        response.body = "{\"list\": [" + entries +
                        (++replies == 1 ? R"(, {"Path": "x", "IsDir": "no"})" : QByteArray()) + "]}";
        return response;
    });
    SelectedEngine selected("linux", server.address(), "u", "p");
    Global::talker().clear();
    const FileListing listing = runTask(fetchChildFileItems(folder("gdrive", "d"), false));
    EXPECT_EQ(replies, 2);
    const QList<QDateTime> failures = attemptFailures();
    ASSERT_EQ(failures.size(), 1);
    bool named = false;
    for (const LogEntry& entry : Global::talker().history())
        named = named || entry.message.contains("TypeError: unreadable entry");
    EXPECT_TRUE(named);
    ASSERT_FALSE(listing.failed);
    ASSERT_EQ(listing.items.size(), 3000);
    // Not sorted here: the items keep the order of the reply.
    EXPECT_EQ(listing.items[2999]->Name, "f2999");
    EXPECT_EQ(listing.items[0]->Remote, "gdrive");
}

// A remote whose server refuses the login, or is down: the listing's error carries the
// engine's reason after the status, and each attempt tried again is told with it.
TEST(FetchChildFileItems, ARefusedLoginOrADownServerGivesTheEnginesReason)
{
    WebDavServer server(QStringLiteral("user"), QStringLiteral("right"));
    ASSERT_TRUE(server.start());
    const QString wrong = obscure::obscure(QStringLiteral("wrong"));
    // The first arg call fills %1 and %2 together, so nothing inside the address or the password
    // is taken for a place marker; the port then fills %3. The password is obscured because that
    // is the form the engine's config holds.
    EngineSession session(
        QStringLiteral("[refused]\ntype = webdav\nurl = %1\nvendor = other\nuser = user\npass = %2\n\n"
                       "[down]\ntype = webdav\nurl = http://127.0.0.1:%3/\nvendor = other\n")
            .arg(server.url(), wrong)
            .arg(closedPort()));
    ASSERT_TRUE(session.ok());
    for (const auto& [remote, reason] :
         {std::pair{"refused", "401 Unauthorized"}, std::pair{"down", "connection refused"}}) {
        SCOPED_TRACE(remote);
        QStringList retried;
        // The callback runs only when another attempt follows. Of three attempts the first two are
        // reported, numbered from 1, and the last failure is told by the listing itself.
        const FileListing listing =
            runTask(fetchChildFileItems(folder(QString::fromLatin1(remote), QString()), false, false, false,
                                        [&](int attempt, int attempts, const QString& error) {
                                            EXPECT_EQ(attempts, 3);
                                            retried << QStringLiteral("%1: %2").arg(attempt).arg(error);
                                        }));
        EXPECT_TRUE(listing.failed);
        EXPECT_TRUE(listing.error.startsWith(QLatin1String("Failed to load file items: 500, \n")))
            << listing.error.toStdString();
        EXPECT_TRUE(listing.error.contains(QLatin1String(reason))) << listing.error.toStdString();
        ASSERT_EQ(retried.size(), 2);
        EXPECT_TRUE(retried[0].startsWith(QLatin1String("1: ")));
        EXPECT_TRUE(retried[1].startsWith(QLatin1String("2: ")));
        EXPECT_TRUE(retried[1].contains(QLatin1String(reason)));
    }
}
