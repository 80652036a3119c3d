/*
 * Drives the program's list of remotes against real rclone engines and a fake server, checking its
 * order, its states and what becomes of reloads that overlap. Each test points the connection at a
 * server with `select`, takes the list from its provider and compares state and names. Where
 * timing matters, a proxy in front of the engine holds back an answer, so a reload, an edit or a
 * change of engine falls inside a running load. The list outlives a single test, so request counts
 * are taken as differences from an earlier count.
 */
#include "controller/fetchremotelist.h"

#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"
#include "support/recording_proxy.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Servers and engines are locals of the test bodies, so they are already destroyed when TearDown
// runs. Resetting on both sides keeps one test's connection from reaching the next.
class FetchRemoteListTest : public ::testing::Test
{
protected:
    void SetUp() override { resetEngineLink(); }
    void TearDown() override { resetEngineLink(); }
};

// Keeps the list's own order, so comparing the result checks the sorting as well as which remotes
// are there.
QStringList names(const QList<RemoteItem>& items)
{
    QStringList out;
    for (const RemoteItem& item : items)
        out << item.currentRemoteName;
    return out;
}

} // namespace

TEST_F(FetchRemoteListTest, AliasesFirstThenByNameInCodeUnitOrder)
{
    RcloneEngine::Options options;
    options.configText =
        QStringLiteral("[b]\ntype = local\n\n[A]\ntype = local\n\n"
                       "[z]\ntype = alias\nremote = b:/x\n\n[c]\ntype = s3\nprovider = Minio\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));

    auto& list = fetchRemoteListProvider();
    EXPECT_EQ(list.remoteListState(), RemoteListState::success);
    EXPECT_TRUE(list.loadedOnce());
    // "z" leads because it is the only alias, though its name sorts last. The rest follow by code
    // unit: "A" is 0x41, "b" 0x62 and "c" 0x63.
    EXPECT_EQ(names(list.remoteItems()), (QStringList{"z", "A", "b", "c"}));
    const RemoteItem c = *list.getRemoteItem(QStringLiteral("c"));
    EXPECT_EQ(c.type, QStringLiteral("s3"));
    EXPECT_EQ(c.provider, QStringLiteral("Minio"));
    EXPECT_EQ(c.options->value("remoteName").toString(), QStringLiteral("c"));
    EXPECT_FALSE(c.isLocal);
    EXPECT_EQ(c.path, QString());
    EXPECT_EQ(list.getRemoteItem(QStringLiteral("A"))->provider, QString());
    EXPECT_FALSE(list.getRemoteItem(QStringLiteral("a")).has_value());
    EXPECT_EQ(remoteListStateText(RemoteListState::loading), QStringLiteral("RemoteListState.loading"));
}

TEST_F(FetchRemoteListTest, ReloadsAskedForDuringALoadShareOneLoadAfterIt)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Details bodies are matched as exact text, so they must be compact JSON holding just the
    // name. "gone" matches neither body and falls through to status 500.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":["one","two","gone"]})";
        else if (request.body == R"({"name":"one"})")
            response.body = R"({"type":"local"})";
        else if (request.body == R"({"name":"two"})")
            response.body = R"({"remote":"one:"})"; // no "type"
        else if (request.path == "/config/get")
            response.status = 500;
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    auto& list = fetchRemoteListProvider();
    const int before = server.requestCount("/config/listremotes");

    QList<RemoteListState> seen;
    QObject scope; // the list outlives the test (its services are retired, not freed)
    // `scope` is declared after `seen` and so destroyed first, which cuts the connection before
    // the list captured by reference goes away.
    QObject::connect(&list, &FetchRemoteList::changed, &scope, [&] { seen << list.remoteListState(); });
    QCoro::Task<void> first = list.fetchAllRemoteDetails();
    // The state has changed before anything is awaited: the call runs up to its first wait at
    // once. The next two calls therefore arrive while a load is running.
    EXPECT_EQ(list.remoteListState(), RemoteListState::loading);
    QCoro::Task<void> second = list.fetchAllRemoteDetails();
    QCoro::Task<void> third = list.fetchAllRemoteDetails();
    runTask(std::move(third));
    runTask(std::move(second));
    runTask(std::move(first));

    // Three calls make two loads: the first has its own, the second and third share the one after
    // it.
    EXPECT_EQ(server.requestCount("/config/listremotes"), before + 2);
    EXPECT_EQ(seen, (QList<RemoteListState>{RemoteListState::loading, RemoteListState::success,
                                            RemoteListState::loading, RemoteListState::success}));
    // A failed details request leaves its remote out; a reply without "type" is "unknown".
    EXPECT_EQ(names(list.remoteItems()), (QStringList{"one", "two"}));
    EXPECT_EQ(list.getRemoteItem(QStringLiteral("two"))->type, QStringLiteral("unknown"));
}

TEST_F(FetchRemoteListTest, AReloadAskedForDuringALoadListsTheRemotesAsChangedMeanwhile)
{
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[al]\ntype = alias\nremote = /old\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    RecordingProxy proxy(engine.port());
    ASSERT_TRUE(proxy.listen());
    // Selecting comes before the hold is set, or the load that selecting brings would be the one
    // caught.
    select(connectionTo(proxy.address(), engine.options().user, engine.options().password));
    auto& list = fetchRemoteListProvider();

    // A load reads "al" as it is; the program has not read the answer yet.
    proxy.holdAnswerTo([](const RecordingProxy::Request& request) {
        // Holding a details answer means the names were listed before the edits, so this load can
        // know neither the new target nor "nu".
        return request.path == "/config/get" && request.body.contains("\"al\"");
    });
    QCoro::Task<void> first = list.fetchAllRemoteDetails();
    ASSERT_TRUE(waitUntil([&] { return proxy.holdsAnswer(); }));
    // Meanwhile "al" is edited and "nu" is created, and the list is asked for again.
    engine.call(QStringLiteral("config/update"),
                {{"name", "al"}, {"parameters", QJsonObject{{"remote", "/new"}}}});
    engine.call(QStringLiteral("config/create"),
                {{"name", "nu"}, {"type", "local"}, {"parameters", QJsonObject{}}});
    // Joining the running load would give this caller the old "/old" target; its answer must come
    // from a load begun after the edits.
    QCoro::Task<void> second = list.fetchAllRemoteDetails();
    proxy.releaseAnswers();
    runTask(std::move(second));

    EXPECT_EQ(list.remoteListState(), RemoteListState::success);
    EXPECT_EQ(names(list.remoteItems()), (QStringList{"al", "nu"}));
    const std::optional<RemoteItem> al = list.getRemoteItem(QStringLiteral("al"));
    ASSERT_TRUE(al && al->options);
    EXPECT_EQ(al->options->value("remote").toString(), QStringLiteral("/new"));
    runTask(std::move(first));
}

TEST_F(FetchRemoteListTest, AReloadAskedForWhileTheEngineGoesAwayEndsInAnError)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    RecordingProxy proxy(engine.port());
    ASSERT_TRUE(proxy.listen());
    select(connectionTo(proxy.address(), engine.options().user, engine.options().password));
    auto& list = fetchRemoteListProvider();
    ASSERT_EQ(list.remoteListState(), RemoteListState::success);

    proxy.holdAnswerTo(
        [](const RecordingProxy::Request& request) { return request.path == "/config/listremotes"; });
    const int lists = proxy.requestsTo("/config/listremotes").size();
    QCoro::Task<void> first = list.fetchAllRemoteDetails();
    // Waits for the request to arrive, not for its answer to be held, so the engine is stopped
    // while the first load is still under way.
    ASSERT_TRUE(waitUntil([&] { return proxy.requestsTo("/config/listremotes").size() == lists + 1; }));
    engine.stop();
    QCoro::Task<void> second = list.fetchAllRemoteDetails();
    proxy.releaseAnswers();
    // The second reload begins after the stop and has no engine to read. Its failure must decide
    // the final state, whatever the first load made of its held answer.
    runTask(std::move(second));
    EXPECT_EQ(list.remoteListState(), RemoteListState::error);
    runTask(std::move(first));
}

TEST_F(FetchRemoteListTest, AReloadWhoseLoadReadAnEngineNoLongerSelectedLoadsTheSelectedOne)
{
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[first]\ntype = local\n");
    RcloneEngine engine(options);
    options.configText = QStringLiteral("[second]\ntype = local\n");
    RcloneEngine other(options);
    ASSERT_TRUE(engine.start() && other.start());
    RecordingProxy proxy(engine.port());
    ASSERT_TRUE(proxy.listen());
    select(connectionTo(proxy.address(), engine.options().user, engine.options().password));
    auto& list = fetchRemoteListProvider();
    const auto listing = [](const RecordingProxy::Request& request) {
        return request.path == "/config/listremotes";
    };

    // Two reloads come during a load; the load that follows for them is held in its turn.
    proxy.holdAnswerTo(listing);
    QCoro::Task<void> running = list.fetchAllRemoteDetails();
    ASSERT_TRUE(waitUntil([&] { return proxy.holdsAnswer(); }));
    QCoro::Task<void> asked = list.fetchAllRemoteDetails();
    QCoro::Task<void> alsoAsked = list.fetchAllRemoteDetails();
    // The next hold is set before the first is released; in the other order the follow-up load
    // could get its answer before anything held it.
    proxy.holdAnswerTo(listing);
    proxy.releaseAnswers();
    ASSERT_TRUE(waitUntil([&] { return proxy.holdsAnswer(); }));

    // Another engine is selected before that load ends: what it read answers neither reload.
    QCoro::Task<void> selecting = connectionControllerProvider().selectConnection(
        connectionTo(other.address(), other.options().user, other.options().password));
    // The selection has been started but not awaited, so the held answer, listing "first", is let
    // go once the change is under way.
    proxy.releaseAnswers();
    runTask(std::move(alsoAsked));
    EXPECT_EQ(list.remoteListState(), RemoteListState::success);
    EXPECT_EQ(names(list.remoteItems()), QStringList{"second"});
    runTask(std::move(selecting));
    runTask(std::move(asked));
    runTask(std::move(running));
    settle();
    EXPECT_EQ(names(list.remoteItems()), QStringList{"second"});
}

TEST_F(FetchRemoteListTest, NoRemotesAndAnUnreachableEngine)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Captured by reference in the handler, so assigning to it later changes what the same server
    // answers.
    QByteArray remotes = R"({"remotes":["x"]})";
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        response.body = request.path == "/config/listremotes" ? remotes : QByteArray(R"({"type":"local"})");
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    auto& list = fetchRemoteListProvider();
    ASSERT_EQ(names(list.remoteItems()), QStringList{"x"});

    // The engine goes away: error, the previous list stays, and `init` tries again.
    auto closed = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {});
    API::updateConnectionInfo(closed.get());
    runTask(list.fetchAllRemoteDetails());
    EXPECT_EQ(list.remoteListState(), RemoteListState::error);
    // `loadedOnce` tells that some load has succeeded; a later failure does not clear it.
    EXPECT_TRUE(list.loadedOnce());
    EXPECT_EQ(names(list.remoteItems()), QStringList{"x"});

    remotes = R"({"remotes":[]})";
    auto back = connectionTo(server.address(), {}, {}, false);
    API::updateConnectionInfo(back.get());
    // An empty list is a success, not an error, and with no names there is nothing to ask details
    // for: this count must stay as it is.
    const int details = server.requestCount("/config/get");
    runTask(list.init());
    EXPECT_EQ(list.remoteListState(), RemoteListState::success);
    EXPECT_TRUE(list.remoteItems().isEmpty());
    EXPECT_EQ(server.requestCount("/config/get"), details);

    // After a successful load `init` does nothing.
    const int lists = server.requestCount("/config/listremotes");
    runTask(list.init());
    EXPECT_EQ(server.requestCount("/config/listremotes"), lists);
}
