/*
 * Checks how edited backend options turn into the JSON sent to an rclone engine, and how the
 * controller's catalogue, remote list, log and alerts react to the engine's answers. Tests of the
 * pure rules build ProviderItem values by hand and compare the result directly. The others select
 * a connection to a real engine or a fake HTTP server, run a controller task to its end and then
 * look at the recorded requests and the shared state. The controller is reached through a single
 * instance, so the engine link is reset around these tests and a connection must be selected
 * before the catalogue is read.
 */
#include "controller/remote_controller.h"

#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/engine_test_util.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"
#include "util/alert_provider.h"
#include "util/obscure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Resets the engine link on both sides of a test, so it neither starts on an earlier test's link
// nor leaves its own behind. TearDown also runs when a failed ASSERT ends the body early.
class RemoteControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { resetEngineLink(); }
    void TearDown() override { resetEngineLink(); }
};

struct OptionRow
{
    const char* name;
    // std::nullopt leaves the option without a filter, which is a different case from a filter
    // that is present but empty: the table in FilterRules covers both.
    std::optional<QString> filter;
    const char* text;
    bool changed;
};

// Turns rows into options in the same order, which the cases with a repeated name depend on. The
// default of each option is the text "default", so a row with that text and changed set to false
// stands for a field nobody touched. The changed flag is set by hand and is not derived from the
// text.
ProviderItem providerWith(const QList<OptionRow>& rows)
{
    ProviderItem item;
    item.name = QStringLiteral("s3");
    for (const OptionRow& row : rows) {
        OptionFields fields;
        fields.name = QString::fromUtf8(row.name);
        fields.provider = row.filter;
        fields.defaultStr = QStringLiteral("default");
        Option option(fields);
        option.controller.text = QString::fromUtf8(row.text);
        option.isChanged = row.changed;
        item.options.append(option);
    }
    return item;
}

QStringList names(const QList<RemoteItem>& items)
{
    QStringList out;
    for (const RemoteItem& item : items)
        out << item.currentRemoteName;
    return out;
}

// Hands out an item made by ProviderItem::copy, so a test types into its own item and not into the
// controller's list. The result is std::nullopt when the catalogue lacks the name, and callers
// assert on that first.
std::optional<ProviderItem> catalogueEntry(const QString& name)
{
    for (const ProviderItem& item : RemoteController::instance().providers())
        if (item.name == name)
            return ProviderItem::copy(item);
    return std::nullopt;
}

// The pointer leads into item.options, so it holds only while the item lives and its list is not
// resized. The first option of that name wins, and nullptr means there is none. Looping over the
// non-const list detaches shared data first, so edits through the pointer stay in this item.
Option* optionNamed(ProviderItem& item, const QString& name)
{
    for (Option& option : item.options)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

TEST(RemoteControllerParameters, FilterRules)
{
    const std::optional<QString> none;
    struct Case
    {
        const char* title;
        QList<OptionRow> options;
        const char* subProvider;
        const char* parameters;
    };
    // A plain filter applies when the sub-provider is in its comma-separated list, and drops empty
    // text. A leading "!" turns the list round, and then a cleared field is sent as an empty
    // string. With "Ceph", the filter "AWS,Minio" leaves region out, while "!AWS,Minio" keeps acl.
    // Unchanged options are left out under either kind. For a repeated name, endpoint is first
    // stored as "a", key follows, and the later endpoint replaces the value with "b" but keeps its
    // place before key.
    const QList<Case> cases = {
        {"listed filter, sub-provider listed",
         {{"region", "AWS,Minio", "eu", true}},
         "Minio",
         R"({"region":"eu"})"},
        {"listed filter, sub-provider not listed", {{"region", "AWS,Minio", "eu", true}}, "Ceph", "{}"},
        {"listed filter, unchanged", {{"region", "AWS,Minio", "eu", false}}, "AWS", "{}"},
        {"listed filter, changed to empty", {{"region", "AWS,Minio", "", true}}, "AWS", "{}"},
        {"negated filter, sub-provider listed", {{"acl", "!AWS,Minio", "x", true}}, "Minio", "{}"},
        {"negated filter, empty text is sent", {{"acl", "!AWS,Minio", "", true}}, "Ceph", R"({"acl":""})"},
        {"negated filter, blanks sent empty", {{"acl", "!Ceph", "   ", true}}, "AWS", R"({"acl":""})"},
        {"negated filter, unchanged", {{"acl", "!Ceph", "x", false}}, "AWS", "{}"},
        {"empty filter, blanks sent empty", {{"key", QString(), "  ", true}}, "AWS", R"({"key":""})"},
        {"empty filter, empty text", {{"key", QString(), "", true}}, "AWS", "{}"},
        {"absent filter, trimmed", {{"key", none, " word ", true}}, "", R"({"key":"word"})"},
        {"untouched default never sent", {{"key", none, "default", false}}, "", "{}"},
        {"no sub-provider, listed filter", {{"region", "AWS", "eu", true}}, "", "{}"},
        {"no sub-provider, negated filter", {{"region", "!AWS", "eu", true}}, "", R"({"region":"eu"})"},
        {"same name twice: later wins in the first place",
         {{"endpoint", "AWS", "a", true}, {"key", none, "k", true}, {"endpoint", "!Ceph", "b", true}},
         "AWS",
         R"({"endpoint":"b","key":"k"})"},
        {"same name, only the applying one",
         {{"endpoint", "Ceph", "c", true}, {"endpoint", "AWS", "a", true}},
         "AWS",
         R"({"endpoint":"a"})"},
    };
    for (const Case& c : cases) {
        const ProviderItem item = providerWith(c.options);
        // The serialised bytes are compared, so the order of the keys counts as well as their
        // values. The title tells which row failed, and the loop still goes on to the rest.
        EXPECT_EQ(RemoteController::getParameters(item, QString::fromUtf8(c.subProvider)).toJson(),
                  QByteArray(c.parameters))
            << c.title;
    }

    // Two options are named provider here, and the text of the first one, Minio, is the answer. An
    // item without such an option gives an empty string.
    ProviderItem withVendor = providerWith(
        {{"region", none, "eu", true}, {"provider", none, "Minio", true}, {"provider", none, "Ceph", true}});
    EXPECT_EQ(RemoteController::getSelectedProvider(withVendor), QStringLiteral("Minio"));
    EXPECT_EQ(RemoteController::getSelectedProvider(providerWith({{"region", none, "eu", true}})), QString());
}

// Ordinary values lose their outer blanks, so " disk:/a " becomes "disk:/a", but a secret may
// really begin or end with a blank and must keep it. Only password carries the isPassword flag;
// client_secret and token are kept exact without it. The two blanks in token also survive, where
// an ordinary option with a negated filter would be sent empty. The empty api_key has no filter
// and is left out.
TEST(RemoteControllerParameters, SecretsAreSentExactlyAsTyped)
{
    ProviderItem item;
    item.name = QStringLiteral("crypt");
    // A null filter leaves fields.provider unset. Each option is marked as changed, so its text,
    // name and filter alone decide what is sent.
    const auto add = [&](const char* name, bool isPassword, const char* filter, const char* text) {
        OptionFields fields;
        fields.name = QString::fromUtf8(name);
        fields.isPassword = isPassword;
        if (filter)
            fields.provider = QString::fromUtf8(filter);
        Option option(fields);
        option.controller.text = QString::fromUtf8(text);
        option.isChanged = true;
        item.options.append(option);
    };
    add("remote", false, nullptr, " disk:/a ");
    add("password", true, nullptr, " pw 1 ");
    add("client_secret", false, nullptr, "  s  ");
    add("token", false, "!Ceph", "  ");
    add("api_key", false, nullptr, "");
    EXPECT_EQ(RemoteController::getParameters(item, QString()).toJson(),
              QByteArray(R"({"remote":"disk:/a","password":" pw 1 ","client_secret":"  s  ","token":"  "})"));
}

TEST_F(RemoteControllerTest, TypedPasswordsLeaveInTheEnginesObscuredForm)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The empty remote list leaves the name "v" free, so the create is not refused before it is
    // sent.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":[]})";
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    // No option is named provider, so the sub-provider is empty and "!Other" applies. That is why
    // the cleared password2 is still sent, as an empty string.
    ProviderItem item = providerWith({{"remote", std::nullopt, "disk:", true},
                                      {"password", std::nullopt, " pw ", true},
                                      {"password2", QStringLiteral("!Other"), "", true}});
    item.name = QStringLiteral("crypt");
    item.options[1].isPassword = true;
    item.options[2].isPassword = true;
    // Later matches overwrite earlier ones, so this gives the body of the newest request on the
    // path, which matters once a second update has been sent. It is empty when the path was never
    // asked for.
    const auto bodyOf = [&](const QByteArray& path) {
        QByteArray body;
        for (const auto& request : server.requests())
            if (request.path == path)
                body = request.body;
        return body;
    };
    // The engine's form of `plain` under the IV that `sent` carries.
    const auto isObscured = [](const QString& sent, const QString& plain) {
        // The obscured text differs with its IV, so it cannot be compared with a fixed string. The
        // first 16 decoded bytes are used as the IV to obscure the plain text again, and both
        // results must match.
        const QByteArray iv = QByteArray::fromBase64(sent.toLatin1(), QByteArray::Base64UrlEncoding).left(16);
        return sent != plain && obscure::obscureWithIv(plain, iv) == sent;
    };
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "create" : "update");
        EXPECT_TRUE(runTask(create ? RemoteController::instance().createRemote(QStringLiteral("v"), item)
                                   : RemoteController::instance().updateRemote(QStringLiteral("v"), item)));
        const QByteArray body = bodyOf(create ? "/config/create" : "/config/update");
        // Searching the raw body catches the typed password anywhere in the request, not just
        // under its own parameter.
        EXPECT_FALSE(body.contains("\" pw \"")) << body.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        const QJsonObject parameters = json.value("parameters").toObject();
        // QJsonObject returns its keys sorted, so this list is alphabetical and not in option
        // order.
        EXPECT_EQ(parameters.keys(), (QStringList{"password", "password2", "remote"}));
        EXPECT_EQ(parameters.value("remote").toString(), QStringLiteral("disk:"));
        EXPECT_TRUE(isObscured(parameters.value("password").toString(), QStringLiteral(" pw ")))
            << body.toStdString();
        EXPECT_EQ(parameters.value("password2").toString(), QString()); // cleared stays empty
        // The values are already obscured, and this option tells the engine to store them as they
        // are. Without it the engine could obscure them again and the stored password would be
        // wrong.
        EXPECT_EQ(json.value("opt").toObject(), (QJsonObject{{"noObscure", true}})) << body.toStdString();
    }
    // Without a typed password the request stays as it was.
    item.options[1].isChanged = false;
    // Both flags have to be cleared, because a changed password2 would still be sent under its
    // negated filter. With no password left in the parameters, opt disappears from the body as
    // well.
    item.options[2].isChanged = false;
    EXPECT_TRUE(runTask(RemoteController::instance().updateRemote(QStringLiteral("v"), item)));
    EXPECT_EQ(bodyOf("/config/update"), QByteArray(R"({"name":"v","parameters":{"remote":"disk:"}})"));
}

// Loads the catalogue from a running engine, then moves the link to servers that fail in different
// ways. A failed fetch must leave the loaded list in place, while a good reply replaces it even
// when it is much shorter.
TEST_F(RemoteControllerTest, CatalogueFromARealEngineAndFailedReloadsKeepIt)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    runTask(RemoteController::instance().init());

    const auto& providers = RemoteController::instance().providers();
    ASSERT_GT(providers.size(), 10);
    EXPECT_EQ(providers.first().name, QStringLiteral("alias")); // the engine's order
    std::optional<ProviderItem> s3 = catalogueEntry(QStringLiteral("s3"));
    ASSERT_TRUE(s3.has_value());
    EXPECT_TRUE(optionNamed(*s3, "provider")->required);
    std::optional<ProviderItem> dropbox = catalogueEntry(QStringLiteral("dropbox"));
    ASSERT_TRUE(dropbox.has_value());
    EXPECT_EQ(dropbox->options.last().name, QStringLiteral("dropbox_business"));
    // Kept as a plain number, because the later checks ask the controller again after the link has
    // moved.
    const qsizetype count = providers.size();

    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The handler captures status and body by reference, so assigning to them later changes what
    // the same running server answers.
    int status = 500;
    QByteArray body = "{}";
    server.setHandler([&](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/providers") {
            response.status = status;
            response.body = body;
        } else {
            response.body = R"({"remotes":[]})";
        }
        return response;
    });
    // Selecting a connection fetches the catalogue by itself: no fetch is called here, yet the
    // request arrives and its status 500 is logged.
    select(connectionTo(server.address(), {}, {}, false));
    EXPECT_EQ(RemoteController::instance().providers().size(), count);
    EXPECT_TRUE(logContains(QStringLiteral("Failed to fetch providers. Status Code: 500")));
    bool asked = false;
    // The request must go out without a body and without a content type.
    for (const auto& request : server.requests())
        if (request.path == "/config/providers") {
            asked = true;
            EXPECT_FALSE(request.headers.contains("content-type"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    EXPECT_TRUE(asked);

    // One unreadable backend fails the whole reply.
    status = 200;
    // The second backend has no Description. A missing Options list is accepted, as the one-entry
    // reply further down shows, so that is not what makes this entry unreadable.
    body = R"({"providers":[{"Name":"alias","Description":"a","Options":[]},{"Name":"broken"}]})";
    runTask(RemoteController::instance().fetchProviders());
    EXPECT_EQ(RemoteController::instance().providers().size(), count);
    EXPECT_TRUE(logContains(QStringLiteral("fetchProviders - Error: ")));

    // A reply without a charset is read as UTF-8.
    body = R"({"providers":[{"Name":"caf)" + QStringLiteral("é").toUtf8() + R"(","Description":"d"}]})";
    runTask(RemoteController::instance().fetchProviders());
    // The count falls from more than ten to one: a good reply replaces the list and is not merged
    // into it.
    ASSERT_EQ(RemoteController::instance().providers().size(), 1);
    EXPECT_EQ(RemoteController::instance().providers()[0].name, QStringLiteral("café"));

    // Nothing listens on this port, so the fetch fails without any HTTP status. The one-entry list
    // stays.
    select(connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {}));
    EXPECT_EQ(RemoteController::instance().providers().size(), 1);
    EXPECT_TRUE(logContains(QStringLiteral("fetchProviders - Error: ")));
}

// Runs the three changes against a real engine. The remote list is read straight after each task,
// without a refresh by the test, so the controller must have updated it before the task finishes.
TEST_F(RemoteControllerTest, CreateUpdateAndDeleteChangeTheRemoteList)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    auto& controller = RemoteController::instance();
    ASSERT_FALSE(controller.providers().isEmpty());
    auto& list = fetchRemoteListProvider();

    std::optional<ProviderItem> local = catalogueEntry(QStringLiteral("local"));
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(runTask(controller.createRemote(QStringLiteral("disk"), *local)));
    EXPECT_EQ(names(list.remoteItems()), QStringList{"disk"});
    EXPECT_EQ(list.getRemoteItem(QStringLiteral("disk"))->type, QStringLiteral("local"));

    std::optional<ProviderItem> alias = catalogueEntry(QStringLiteral("alias"));
    ASSERT_TRUE(alias.has_value());
    Option* remote = optionNamed(*alias, QStringLiteral("remote"));
    // The outer blanks are there to be trimmed: the engine ends up with "disk:/first".
    remote->controller.text = QStringLiteral(" disk:/first ");
    remote->isChanged = true;
    EXPECT_TRUE(runTask(controller.createRemote(QStringLiteral("short"), *alias)));
    // The remote created last comes first in the list.
    EXPECT_EQ(names(list.remoteItems()), (QStringList{"short", "disk"}));
    EXPECT_EQ(list.getRemoteItem(QStringLiteral("short"))->options->value("remote").toString(),
              QStringLiteral("disk:/first"));

    // An unusual text, so that a search through the log cannot match it by chance.
    const QString secret = QStringLiteral("Zq7-secret-value-91");
    remote->controller.text = QStringLiteral("disk:/") + secret;
    // The item from the create is used again. Its isChanged flag is still set, so replacing the
    // text is enough for the new value to be sent.
    EXPECT_TRUE(runTask(controller.updateRemote(QStringLiteral("short"), *alias)));
    EXPECT_EQ(list.getRemoteItem(QStringLiteral("short"))->options->value("remote").toString(),
              QStringLiteral("disk:/") + secret);
    EXPECT_TRUE(logContains(
        QStringLiteral("updateRemote body = {\"name\":\"short\",\"parameters\":{\"remote\":\"****\"}}")));
    EXPECT_TRUE(logContains(QStringLiteral("Remote edited successfully")));
    // The whole history is searched and not just the update line, because the value also comes
    // back from the engine when the list is refreshed.
    for (const LogEntry& entry : Global::talker().history())
        EXPECT_FALSE(entry.message.contains(secret)) << entry.message.toStdString();

    EXPECT_TRUE(runTask(controller.deleteRemote(QStringLiteral("disk"))));
    EXPECT_EQ(names(list.remoteItems()), QStringList{"short"});
    EXPECT_TRUE(logContains(QStringLiteral("Remote delete successfully")));
}

// The engine starts with a remote named short already in its configuration, so the clash is with
// the engine's own data and not with something this test created.
TEST_F(RemoteControllerTest, CreateRefusesANameTheEngineHasAndSendsNothing)
{
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[short]\ntype = alias\nremote = /first\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    std::optional<ProviderItem> alias = catalogueEntry(QStringLiteral("alias"));
    ASSERT_TRUE(alias.has_value());
    Option* remote = optionNamed(*alias, QStringLiteral("remote"));
    remote->controller.text = QStringLiteral("/second");
    remote->isChanged = true;

    // This variant returns a result with the reason, so a taken name can be told from other
    // failures, where createRemote gives just a bool.
    const RemoteSaveResult result =
        runTask(RemoteController::instance().createRemoteWithReason(QStringLiteral("short"), *alias));
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.nameTaken);
    EXPECT_EQ(result.error, AppLocalizations::current().remoteNameTaken(QStringLiteral("short")));
    // The engine itself is asked, not the controller's list. A create that had gone out would show
    // "/second" here.
    EXPECT_EQ(engine.call(QStringLiteral("config/get"), {{"name", "short"}}).value("remote").toString(),
              QStringLiteral("/first"));
}

// After an update the controller asks the engine to clear its cached file systems. An engine that
// does not know this command answers 404. The update still counts as a success, but an alert
// naming the remote asks for a restart.
TEST_F(RemoteControllerTest, AnEngineThatCannotDropItsFileSystemsAsksForItsRestart)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/fscache/clear") {
            response.status = 404;
            response.body = R"({"error":"couldn't find method \"fscache/clear\"","status":404})";
        } else if (request.path == "/config/listremotes") {
            response.body = R"({"remotes":["n"]})";
        } else if (request.path == "/config/get") {
            response.body = R"({"type":"alias","remote":"x:"})";
        } else {
            response.body = "{}";
        }
        return response;
    });
    select(connectionTo(server.address(), QStringLiteral("u"), QStringLiteral("p")));
    // The alert is global, so it is cleared first to prove that this update raised it, and again
    // at the end to keep it out of later tests.
    globalAlertProvider().clearAlert();
    ProviderItem item = providerWith({{"remote", std::nullopt, "x:", true}});
    item.name = QStringLiteral("alias");
    EXPECT_TRUE(runTask(RemoteController::instance().updateRemote(QStringLiteral("n"), item)));
    // A single request: the 404 is not retried.
    EXPECT_EQ(server.requestCount("/fscache/clear"), 1);
    EXPECT_TRUE(globalAlertProvider().state().visible);
    EXPECT_EQ(globalAlertProvider().state().message,
              AppLocalizations::current().engineRestartNeededForRemote(QStringLiteral("n")));
    globalAlertProvider().clearAlert();
}

// Covers both kinds of failure, an HTTP error status and a connection that cannot be made, for
// create, update and delete.
TEST_F(RemoteControllerTest, FailuresAnswerFalseAndLogAtDebugLevel)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        // Only the three changing calls fail. The remote list still answers, and being empty it
        // lets the create pass the name check and reach the engine.
        if (request.path.startsWith("/config/create") || request.path.startsWith("/config/update") ||
            request.path.startsWith("/config/delete"))
            response.status = 500;
        else
            response.body = R"({"remotes":[]})";
        return response;
    });
    select(connectionTo(server.address(), QStringLiteral("u"), QStringLiteral("p")));
    auto& controller = RemoteController::instance();
    ProviderItem item = providerWith({{"remote", std::nullopt, "x:", true}});
    item.name = QStringLiteral("alias");

    EXPECT_FALSE(runTask(controller.createRemote(QStringLiteral("n"), item)));
    // The failed create asked the engine for its remotes before and after: no half-made one.
    ASSERT_GE(server.requests().size(), 3);
    EXPECT_EQ(server.requests().last().path, QByteArray("/config/listremotes"));
    // The list read after the failure does not contain "n", so there is nothing to clean up and no
    // delete may be sent.
    EXPECT_EQ(server.requestCount("/config/delete"), 0);
    // Counted from the end, because selecting the connection has already sent requests of its own.
    // The last request is the list read after the failure, so the create is the one before it. The
    // size check above keeps this index in range.
    const auto& create = server.requests().at(server.requests().size() - 2);
    EXPECT_EQ(create.body, QByteArray(R"({"name":"n","type":"alias","parameters":{"remote":"x:"}})"));
    EXPECT_EQ(create.headers.value("authorization"), QByteArray("Basic dTpw"));
    EXPECT_EQ(create.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_FALSE(runTask(controller.updateRemote(QStringLiteral("n"), item)));
    // The update is still the last request, so nothing follows it when it fails. The same holds
    // for the delete below.
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"name":"n","parameters":{"remote":"x:"}})"));
    EXPECT_FALSE(runTask(controller.deleteRemote(QStringLiteral("n"))));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"name":"n"})"));

    // From here the calls fail without a status, which leads to the second group of log messages.
    select(connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), {}, {}));
    EXPECT_FALSE(runTask(controller.createRemote(QStringLiteral("n"), item)));
    EXPECT_FALSE(runTask(controller.updateRemote(QStringLiteral("n"), item)));
    EXPECT_FALSE(runTask(controller.deleteRemote(QStringLiteral("n"))));

    const char* expected[] = {"Failed to create new remote. Status Code: 500",
                              "Failed to edit remote. Status Code: 500",
                              "Failed to delete remote. Status Code: 500",
                              "Error during remote creation: ",
                              "Error during remote edit: ",
                              "Error during remote delete: "};
    // Only the start of a message is compared, since the error text after it varies. Without the
    // found flag, a message that was never logged would pass unnoticed, because the level check
    // would not run at all.
    for (const char* text : expected) {
        bool found = false;
        for (const LogEntry& entry : Global::talker().history())
            if (entry.message.startsWith(QLatin1String(text))) {
                found = true;
                EXPECT_EQ(entry.level, LogLevel::debug) << text;
            }
        EXPECT_TRUE(found) << text;
    }
}

// The engine's authorisation listener has a fixed port (53682): one test at a time.
TEST(RemoteControllerOAuthFixedPorts, CreateWaitsForTheAuthorisationUntilItIsReleased)
{
    // This test does not use the fixture, so it resets the link itself at the start and at the
    // end.
    resetEngineLink();
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    select(connectionTo(engine.address(), engine.options().user, engine.options().password));
    std::optional<ProviderItem> drive = catalogueEntry(QStringLiteral("drive"));
    ASSERT_TRUE(drive.has_value());

    // A QCoro task starts running when it is called, so the create is under way while the test
    // goes on. The task is kept to be checked and finished later.
    QCoro::Task<bool> create = RemoteController::instance().createRemote(QStringLiteral("gdrive"), *drive);
    // A successful connection shows that the engine has opened its listener. One attempt waits at
    // most 200 ms, and waitUntil repeats it for up to 30 seconds.
    const auto listening = [] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, 53682);
        return socket.waitForConnected(200);
    };
    ASSERT_TRUE(waitUntil(listening, 30000)); // a loaded machine starts the listener late
    // The engine waits for the browser: the request has no time-out of its own.
    QTest::qWait(1500);
    EXPECT_FALSE(create.isReady());

    // The engine's log names the address that goes on without a browser.
    EXPECT_TRUE(waitUntil(
        [&] { return !RemoteController::signInAddress(QString::fromUtf8(engine.output())).isEmpty(); },
        5000));
    EXPECT_TRUE(RemoteController::signInAddress(QString::fromUtf8(engine.output()))
                    .startsWith(QLatin1String("http://127.0.0.1:53682/auth?state=")))
        << engine.output().toStdString();

    // This request releases the waiting engine without a completed sign-in, so the create ends
    // with status 500 and not with a saved remote.
    API::getRequestOnAuthWebServer();
    // A task can be moved but not copied, so it is handed over to be run to its end.
    EXPECT_FALSE(runTask(std::move(create)));
    EXPECT_TRUE(logContains(QStringLiteral("Failed to create new remote. Status Code: 500")));
    EXPECT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("gdrive")) == std::nullopt);
    // The half-made remote is gone from the engine too.
    EXPECT_FALSE(runTask(API::fetchRemoteItems()).contains(QStringLiteral("gdrive")));
    resetEngineLink();
}

// The log holds two sign-in addresses, with the states "first" and "Ab-9_x", and the later one
// must be returned, since it belongs to the newest attempt. The address ends at the line break, so
// the text after it is not taken along.
TEST(RemoteControllerSignIn, AddressAndBrowserBackends)
{
    const QString log = QStringLiteral(
        "2026/01/01 NOTICE: If your browser doesn't open automatically go to the following link: "
        "http://127.0.0.1:53682/auth?state=first\n"
        "2026/01/01 NOTICE: Log in and authorize rclone for access\n"
        "2026/01/01 NOTICE: If your browser doesn't open automatically go to the following link: "
        "http://127.0.0.1:53682/auth?state=Ab-9_x\n2026/01/01 NOTICE: Waiting for code...\n");
    EXPECT_EQ(RemoteController::signInAddress(log),
              QStringLiteral("http://127.0.0.1:53682/auth?state=Ab-9_x"));
    // A local address alone is not enough: this one has no sign-in path, so the answer is empty.
    EXPECT_EQ(RemoteController::signInAddress(QStringLiteral("nothing here http://127.0.0.1:5572/")),
              QString());

    // Sets nothing but the option names, so the decision has to rest on them.
    const auto backend = [](QStringList names) {
        ProviderItem item;
        for (const QString& name : names) {
            OptionFields fields;
            fields.name = name;
            item.options.append(Option(fields));
        }
        return item;
    };
    // The token comes together with the addresses for authorisation here. The last case below has
    // a token alone, and that must not count as a browser sign-in.
    EXPECT_TRUE(
        RemoteController::signsInWithBrowser(backend({"client_id", "token", "auth_url", "token_url"})));
    EXPECT_FALSE(RemoteController::signsInWithBrowser(backend({"remote", "password"})));
    EXPECT_FALSE(RemoteController::signsInWithBrowser(backend({"token"}))); // a plain access token
}
