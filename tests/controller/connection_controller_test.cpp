/*
 * Exercises the connection controller together with the services it drives: the stored
 * preferences, the credential storage, the API client, the remote list, the jobs and the task
 * scheduler. A typical test installs an in-memory secret store, runs init() to read the stored
 * connections, then adds, selects, edits or removes one and compares what those services show.
 * They are process-wide, so the fixture resets what would leak between tests, and
 * testservices::fresh() stands for a new process. Some work goes on after a controller task has
 * returned, which is why many checks wait for a state first.
 */
#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/task_scheduler.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/memory_secrets.h"
#include "support/rclone_engine.h"
#include "support/temp_database.h"
#include "support/temp_preferences.h"
#include "support/test_services.h"
#include "util/alert_provider.h"
#include "util/credential_store.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/talker.h"
#include "util/usage_data_collector.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// A test that does not call useMemorySecrets() talks to the real secret service. The backend is
// process-wide, so TearDown takes the in-memory one out again before the next test can see it.
class ConnectionControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Usage events have to be recorded for the tests that read them back from
        // UsageDataCollector. The log history is shared by the whole process, so lines from an
        // earlier test would otherwise be searched and counted too.
        prefs.recordUsageEvents();
        Global::talker().clear();
    }
    void TearDown() override { CredentialStore::setBackend(nullptr); }

    // The caller keeps a handle to the installed store, so it can switch failWrites or inspect the
    // stored values and read keys while the controller is using it.
    std::shared_ptr<MemorySecrets> useMemorySecrets()
    {
        auto secrets = std::make_shared<MemorySecrets>();
        CredentialStore::setBackend(secrets);
        return secrets;
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so both work
    // with the temporary preferences in place.
    TempPreferences prefs;
};

// Text that does not parse gives an empty object, in which contains() is false for any key.
QJsonObject storedRecord(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The connection state and the remote list are loaded separately and can finish at different
// moments, so both must have left their busy state. An error counts as settled as well.
bool settled()
{
    return connectionControllerProvider().selectedState() != ConnectionState::checking &&
           fetchRemoteListProvider().remoteListState() != RemoteListState::loading;
}

int eventsNamed(const QString& name)
{
    int count = 0;
    for (const auto& event : UsageDataCollector::instance().events())
        count += event.name == name;
    return count;
}

// Compares whole messages, so a longer line that merely contains the text is not counted.
int logLines(const QString& text)
{
    int count = 0;
    for (const LogEntry& entry : Global::talker().history())
        count += entry.message == text;
    return count;
}

// What the selected connection shows when its engine refuses the account.
void expectRefused()
{
    // The refusal has to show in the controller, in the connection object and in the remote list
    // alike. refusedAccount() tells this list error apart from that of an unreachable engine,
    // which also ends in RemoteListState::error.
    ConnectionController& controller = connectionControllerProvider();
    EXPECT_EQ(controller.selectedState(), ConnectionState::refusedAccount);
    EXPECT_FALSE(controller.selectedConnection()->isConnected);
    EXPECT_EQ(fetchRemoteListProvider().remoteListState(), RemoteListState::error);
    EXPECT_TRUE(fetchRemoteListProvider().refusedAccount());
}

} // namespace

TEST_F(ConnectionControllerTest, PasswordsLiveInTheCredentialStorageNotInTheRecord)
{
    // The real secret service of the test session.
    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    // The real secret service is shared with other processes, so the process id keeps this entry
    // apart from that of a test run going on at the same time.
    const QString name = QStringLiteral("office-%1").arg(QCoreApplication::applicationPid());
    auto connection = std::make_shared<ConnectionInfo>(false, name, QStringLiteral("http://127.0.0.1:1"),
                                                       QStringLiteral("ann"), QStringLiteral("s3cret"));
    // Keep the selection flow away from the network: select something else first.
    runTask(controller.addConnection(connection));

    const QStringList stored =
        Preferences::store().value(ConnectionController::kConnectionsKey).toStringList();
    ASSERT_EQ(stored.size(), 1);
    // The first check looks for the field, the second for the secret anywhere in the raw text,
    // which would also catch it under another key.
    EXPECT_FALSE(storedRecord(stored[0]).contains(QStringLiteral("password")));
    EXPECT_FALSE(stored[0].contains(QStringLiteral("s3cret")));
    EXPECT_EQ(runTask(CredentialStore::read(connection->credentialKey())), QStringLiteral("s3cret"));

    // A new process reads the password back from the credential storage.
    prefs.reopen();
    runTask(connectionControllerProvider().init());
    ASSERT_EQ(connectionControllerProvider().connections().size(), 1);
    EXPECT_EQ(connectionControllerProvider().connections()[0]->password, QStringLiteral("s3cret"));

    // Removing the connection must delete its secret too. This also keeps the test from leaving an
    // entry behind in the real secret service.
    runTask(connectionControllerProvider().removeConnection(connectionControllerProvider().connections()[0]));
    EXPECT_FALSE(runTask(CredentialStore::read(connection->credentialKey())).has_value());
}

TEST_F(ConnectionControllerTest, LegacyClearTextPasswordIsMovedOnlyAfterASuccessfulWrite)
{
    auto secrets = useMemorySecrets();
    // A record in the older form, with the password in clear text inside the JSON. It has to be in
    // the preferences before init(), which is where records are read and moved.
    const QString legacy =
        QStringLiteral(R"({"isInternal":false,"displayName":"nas","remoteAddress":"http://127.0.0.1:1",)"
                       R"("userName":"u","password":"old-secret","useAccount":true})");

    // The credential storage refuses: the record keeps its password and keeps working.
    secrets->failWrites = true;
    Preferences::store().setValue(ConnectionController::kConnectionsKey, QStringList{legacy});
    runTask(connectionControllerProvider().init());
    ASSERT_EQ(connectionControllerProvider().connections().size(), 1);
    EXPECT_EQ(connectionControllerProvider().connections()[0]->password, QStringLiteral("old-secret"));
    // At this point the record holds the sole stored copy. Dropping it after a failed write would
    // lose the password with the next restart.
    EXPECT_TRUE(Preferences::store()
                    .value(ConnectionController::kConnectionsKey)
                    .toStringList()[0]
                    .contains(QStringLiteral("old-secret")));
    // The failed move may be logged, but the log must not carry the password.
    for (const LogEntry& entry : Global::talker().history())
        EXPECT_FALSE(entry.message.contains(QStringLiteral("old-secret"))) << entry.message.toStdString();

    // The next run, whose storage accepts: the password moves and the record loses it.
    secrets->failWrites = false;
    CredentialStore::setBackend(secrets); // a new process: nothing held in memory
    testservices::fresh();
    runTask(connectionControllerProvider().init());
    const QStringList stored =
        Preferences::store().value(ConnectionController::kConnectionsKey).toStringList();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(storedRecord(stored[0]).contains(QStringLiteral("password")));
    // The key is spelled out instead of taken from credentialKey(), so a change to its format
    // shows up here. Passwords already stored under the old key would no longer be found.
    EXPECT_EQ(secrets->values.value(QStringLiteral("connection/external/nas")), QStringLiteral("old-secret"));
    EXPECT_EQ(connectionControllerProvider().connections()[0]->password, QStringLiteral("old-secret"));
}

// Differs from the legacy case in what a refused write leaves behind: a clear-text password that
// was already in the record stays there, while a newly typed one is not written to it and lasts
// just for this run.
TEST_F(ConnectionControllerTest, ANewPasswordTheStorageRefusesStaysInMemoryNotInTheRecord)
{
    auto secrets = useMemorySecrets();
    secrets->failWrites = true;
    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    runTask(controller.selectConnection(std::make_shared<ConnectionInfo>(false, QStringLiteral("other"))));
    auto connection = std::make_shared<ConnectionInfo>(
        false, QStringLiteral("nas"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
        QStringLiteral("u"), QStringLiteral("typed-secret"));
    runTask(controller.addConnection(connection));
    const QStringList stored =
        Preferences::store().value(ConnectionController::kConnectionsKey).toStringList();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].contains(QStringLiteral("typed-secret")));

    // The rest of the run still has it, without asking the storage again.
    const int writes = secrets->writes;
    runTask(connectionControllerProvider().init());
    ASSERT_EQ(connectionControllerProvider().connections().size(), 1);
    EXPECT_EQ(connectionControllerProvider().connections()[0]->password, QStringLiteral("typed-secret"));
    EXPECT_FALSE(secrets->readKeys.contains(connection->credentialKey()));
    EXPECT_EQ(secrets->writes, writes);
    // The stored selection was applied again: let its reload end within the test.
    EXPECT_TRUE(
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; }));
}

TEST_F(ConnectionControllerTest, UnreadableRecordsAreSkipped)
{
    useMemorySecrets();
    // One damaged entry must not take the others with it: of the two records one loads. The
    // readable one has nothing but a name, so the missing fields must not make it count as
    // unreadable.
    Preferences::store().setValue(
        ConnectionController::kConnectionsKey,
        QStringList{QStringLiteral("{broken"), QStringLiteral(R"({"displayName":"ok"})")});
    runTask(connectionControllerProvider().init());
    ASSERT_EQ(connectionControllerProvider().connections().size(), 1);
    EXPECT_EQ(connectionControllerProvider().connections()[0]->displayName, QStringLiteral("ok"));
}

TEST_F(ConnectionControllerTest, SelectionFlowAgainstAReachableEngine)
{
    useMemorySecrets();
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[b]\ntype = local\n\n[a]\ntype = local\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    auto& controller = connectionControllerProvider();
    // init() runs before the counters are connected, so signals it sends are not counted as part
    // of the selection.
    runTask(controller.init());

    int notified = 0;
    int registered = 0;
    // The services outlive the test (retired, not freed): the counting ends with the test.
    QObject scope;
    QObject::connect(&controller, &ConnectionController::changed, &scope, [&] { ++notified; });
    QObject::connect(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered, &scope,
                     [&] { ++registered; });
    auto connection = std::make_shared<ConnectionInfo>(false, QStringLiteral("engine"), engine.address(),
                                                       options.user, options.password);
    runTask(controller.selectConnection(connection));

    // The whole selection reports itself with a single signal. By the time the task ends the
    // client points at the new address and the list is loaded, here with the two remotes of the
    // config, so these checks need no wait.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(controller.selectedConnection(), connection);
    EXPECT_TRUE(connection->isConnected);
    EXPECT_EQ(API::serverURL(), engine.address());
    EXPECT_EQ(fetchRemoteListProvider().remoteListState(), RemoteListState::success);
    EXPECT_EQ(fetchRemoteListProvider().remoteItems().size(), 2);
    // Registering the tasks goes on after the selection task has ended, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return registered == 1; }));
    ASSERT_FALSE(UsageDataCollector::instance().events().isEmpty());
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("connection_selected"));
    EXPECT_EQ(UsageDataCollector::instance().events().last().parameters.value("is_internal").toBool(), false);
    const QJsonObject stored =
        storedRecord(Preferences::store().value(ConnectionController::kSelectedConnectionKey).toString());
    EXPECT_EQ(stored.value("displayName").toString(), QStringLiteral("engine"));
    EXPECT_FALSE(stored.contains(QStringLiteral("password")));
    // The probe started by the flow fills in the engine's system.
    EXPECT_TRUE(waitUntil([&] { return connection->os() == QStringLiteral("linux"); }));
    EXPECT_TRUE(controller.isLinux());
    EXPECT_FALSE(controller.isWindows());
}

TEST_F(ConnectionControllerTest, SelectionFlowAgainstAnUnreachableEngine)
{
    useMemorySecrets();
    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    int notified = 0;
    QObject scope; // the services outlive the test: the counting ends with it
    QObject::connect(&controller, &ConnectionController::changed, &scope, [&] { ++notified; });
    auto connection = std::make_shared<ConnectionInfo>(
        false, QStringLiteral("gone"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    runTask(controller.selectConnection(connection));
    // A selection that cannot reach its engine is still carried out: it notifies once, points the
    // client at the new address and records the event. The failure shows in isConnected and in the
    // list state.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(connection->isConnected);
    EXPECT_EQ(fetchRemoteListProvider().remoteListState(), RemoteListState::error);
    EXPECT_EQ(API::serverURL(), connection->remoteAddress);
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("connection_selected"));
}

TEST_F(ConnectionControllerTest, InternalConnectionDoesNotTakeOverAnExternalSelection)
{
    useMemorySecrets();
    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    auto external = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"),
                                                     QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    runTask(controller.selectConnection(external));
    auto internal = std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName,
                                                     QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    // The internal connection is kept in the controller and stored under its own key even while an
    // external one stays selected.
    runTask(controller.setInternalConnection(internal));
    EXPECT_EQ(controller.selectedConnection(), external);
    EXPECT_EQ(controller.internalConnection(), internal);
    EXPECT_TRUE(Preferences::store().contains(ConnectionController::kInternalConnectionKey));
}

TEST_F(ConnectionControllerTest, RenamingAndRemovingCarryTheJobsAlongAndResetTheClient)
{
    useMemorySecrets();
    TempDatabase database;
    auto storeJob = [](const QString& title, const QString& connection) {
        Job job;
        job.title = title;
        job.type = qint64(Job::kOneWay);
        job.isChildJob = QStringLiteral("false");
        job.connectionName = connection;
        return runTask(Job::insert(job));
    };
    // Filters the jobs here instead of in a query, so a name with a quote in it cannot disturb the
    // check itself. Sorting makes the comparison independent of the order in which the store
    // returns them.
    auto titlesOf = [](const QString& connection) {
        QStringList titles;
        for (const Job& job : runTask(Job::getAll()))
            if (job.connectionName.value == connection)
                titles << *job.title.value;
        titles.sort();
        return titles;
    };
    // Two jobs belong to the connection under test. The third belongs to another one and must
    // survive the removal.
    storeJob(QStringLiteral("a"), QStringLiteral("one"));
    storeJob(QStringLiteral("b"), QStringLiteral("one"));
    storeJob(QStringLiteral("c"), QStringLiteral("other"));

    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    auto first = std::make_shared<ConnectionInfo>(false, QStringLiteral("one"), address, "u", "p");
    runTask(controller.addConnection(first));
    // The reload started by adding is still running when addConnection returns. With a closed port
    // it has to end in error.
    EXPECT_TRUE(
        waitUntil([&] { return fetchRemoteListProvider().remoteListState() == RemoteListState::error; }));
    ASSERT_EQ(controller.selectedConnection(), first);

    // A quote in the name reaches the store as a bound value.
    const QString newName = QStringLiteral("O'Brien NAS");
    // The edit works on a copy, with the new name placed in the editor field and not in
    // displayName. The original keeps the name "one", which is what the jobs are still filed under
    // when editConnection starts.
    auto renamed = std::make_shared<ConnectionInfo>(*first);
    renamed->displayNameController.text = newName;
    runTask(controller.editConnection(first, renamed));
    EXPECT_EQ(titlesOf(newName), (QStringList{"a", "b"}));
    EXPECT_TRUE(titlesOf(QStringLiteral("one")).isEmpty());
    // The selection must move to the edited object. Still pointing at the old one, it would show
    // the former name.
    EXPECT_EQ(controller.selectedConnection(), renamed);
    EXPECT_EQ(controller.connections()[0]->displayName, newName);
    // Lets the reload caused by the edit end before the removal changes the selection again.
    EXPECT_TRUE(
        waitUntil([&] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; }));

    int registered = 0;
    QObject scope; // the services outlive the test: the counting ends with it
    QObject::connect(&TaskScheduler::instance(), &TaskScheduler::tasksRegistered, &scope,
                     [&] { ++registered; });
    runTask(controller.removeConnection(renamed));
    EXPECT_TRUE(titlesOf(newName).isEmpty());
    EXPECT_EQ(titlesOf(QStringLiteral("other")), QStringList{"c"});
    EXPECT_EQ(controller.selectedConnection(), nullptr);
    EXPECT_TRUE(controller.connections().isEmpty());
    EXPECT_FALSE(Preferences::store().contains(ConnectionController::kSelectedConnectionKey));
    // With nothing selected the client must hold neither the address nor the account of the
    // removed connection, so the header is left with "Basic " and no credentials after it.
    EXPECT_EQ(API::serverURL(), QString());
    EXPECT_EQ(API::headers().value("Authorization"), QStringLiteral("Basic "));
    EXPECT_TRUE(waitUntil([&] { return registered >= 1; }));
    // With no connection selected this has to answer false instead of reading the system of a null
    // connection.
    EXPECT_FALSE(controller.isWindows());
}

TEST_F(ConnectionControllerTest, ARefusedAccountIsRefusedWhereverTheConnectionIsProbed)
{
    useMemorySecrets();
    RcloneEngine::Options options;
    // The config has a readable remote, so the list error expected below comes from the account
    // and not from an empty or broken list.
    options.configText = QStringLiteral("[a]\ntype = local\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    auto wrong = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), engine.address(),
                                                  options.user, QStringLiteral("wrong"));

    // Selected by the user: the first connection added is selected.
    runTask(controller.addConnection(wrong));
    // Adding selects the connection, but the probe and the list reload may outlast the task, and
    // expectRefused() needs their final states.
    ASSERT_TRUE(waitUntil(settled));
    expectRefused();

    // The connection manager's reload applies the stored selection again.
    runTask(controller.init());
    ASSERT_TRUE(waitUntil(settled));
    expectRefused();

    // The window's start-up check.
    EXPECT_FALSE(runTask(controller.testSelectedConnection()));
    expectRefused();
}

TEST_F(ConnectionControllerTest, TheStatusFollowsTheEngineAfterTheSelection)
{
    useMemorySecrets();
    ServiceSeams seams = testservices::defaults();
    // A short interval lets the periodic status refresh notice changes within the waits below. The
    // seams have to be installed by fresh() before the controller is fetched, so that it runs with
    // this value.
    seams.connectionStatusRefreshMs = 100;
    testservices::fresh(std::move(seams));
    RcloneEngine::Options options;
    options.configText = QStringLiteral("[a]\ntype = local\n");
    auto engine = std::make_unique<RcloneEngine>(options);
    ASSERT_TRUE(engine->start());
    // Later engines must listen where this one did, because the connection holds a fixed address.
    // The port is known only after the start, so it is copied back into the options here.
    options.port = engine->port();
    auto& controller = connectionControllerProvider();
    runTask(controller.init());
    auto connection = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), engine->address(),
                                                       options.user, options.password);
    runTask(controller.selectConnection(connection));
    ASSERT_EQ(controller.selectedState(), ConnectionState::connected);

    // The engine's password is changed while it is selected.
    RcloneEngine::Options changed = options;
    changed.password = QStringLiteral("changed");
    // The new object is built first, then the assignment destroys the old engine, and start()
    // comes last. The port is therefore free again when the new engine wants to listen on it.
    engine = std::make_unique<RcloneEngine>(changed);
    ASSERT_TRUE(engine->start());
    // Nothing in the test asks for a check here. The change of state has to come from the refresh.
    EXPECT_TRUE(waitUntil([&] { return controller.selectedState() == ConnectionState::refusedAccount; }));
    EXPECT_FALSE(connection->isConnected);

    // The next file command fails, and the user is told why.
    globalAlertProvider().clearAlert();
    EXPECT_EQ(runTask(API::createDirectoryJob(QStringLiteral("a:"), QStringLiteral("/tmp/x"),
                                              JobGroupType::newFolder, nullptr)),
              -1);
    EXPECT_TRUE(globalAlertProvider().state().visible);
    EXPECT_TRUE(
        globalAlertProvider().state().message.contains(AppLocalizations::current().engineRefusedAccount()));

    // The engine goes away, then comes back with the account the connection holds.
    engine.reset();
    EXPECT_TRUE(waitUntil([&] { return controller.selectedState() == ConnectionState::unreachable; }));
    engine = std::make_unique<RcloneEngine>(options);
    ASSERT_TRUE(engine->start());
    // Recovery needs no new selection. The remote list must have been loaded again by the time the
    // state reads connected, as the checks below do not wait for it.
    EXPECT_TRUE(waitUntil([&] { return controller.selectedState() == ConnectionState::connected; }));
    EXPECT_TRUE(connection->isConnected);
    EXPECT_EQ(fetchRemoteListProvider().remoteListState(), RemoteListState::success);
    EXPECT_EQ(fetchRemoteListProvider().remoteItems().size(), 1);
}

TEST_F(ConnectionControllerTest, AStartSelectsTheInternalConnectionOnce)
{
    // A start: the stored connections are read, the program's engine is started (or found
    // running) and set as the internal connection, then the window checks the selection.
    enum class OnStoredPort { nothing, ourEngine, foreignEngine };
    struct Case
    {
        const char* name;
        OnStoredPort before; // what answers on the stored port when the start begins
    };
    for (const Case c : {Case{"engine started by this start", OnStoredPort::nothing},
                         Case{"engine found running", OnStoredPort::ourEngine},
                         Case{"a foreign engine that refuses the account", OnStoredPort::foreignEngine}}) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each pass starts with an empty secret store, new
        // services and cleared logs and events. The preferences carry over and are overwritten by
        // the setup of the pass.
        auto secrets = useMemorySecrets();
        testservices::fresh();
        Global::talker().clear();
        UsageDataCollector::instance().clear();
        RcloneEngine::Options options;
        auto engine = std::make_unique<RcloneEngine>(options);
        ASSERT_TRUE(engine->start());
        const int storedPort = engine->port();
        // Reads the engine and the options when called, not when defined. The first call describes
        // the engine of the previous run, the second the one of this start, whose address can
        // differ. An engine must exist at the time of the call.
        auto record = [&] {
            return std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, engine->address(),
                                                    options.user, options.password);
        };
        // What the previous run left behind.
        runTask(connectionControllerProvider().init());
        runTask(connectionControllerProvider().setInternalConnection(record()));
        ASSERT_TRUE(waitUntil(settled));
        std::unique_ptr<RcloneEngine> foreign;
        // When our own engine is to be found running it is left alone. Otherwise it stops here and
        // releases the stored port, which the foreign engine may then take.
        if (c.before != OnStoredPort::ourEngine)
            engine.reset();
        if (c.before == OnStoredPort::foreignEngine) {
            RcloneEngine::Options other;
            // Same user but another password on the same port: the stored address answers, yet
            // refuses the account.
            other.user = options.user;
            other.password = QStringLiteral("not-ours");
            other.port = storedPort;
            foreign = std::make_unique<RcloneEngine>(other);
            ASSERT_TRUE(foreign->start());
        }
        // The new process begins here. Preferences and secrets stay as the previous run left them,
        // while logs and events restart at zero so that the counts below cover this start alone.
        testservices::fresh();
        Global::talker().clear();
        UsageDataCollector::instance().clear();

        auto& controller = connectionControllerProvider();
        // Applies the stored selection before the engine of this start is up. In the first case
        // nothing answers at that address, in the third the foreign engine refuses, and neither
        // outcome may be final.
        runTask(controller.init());
        if (!engine) {
            // The start's own engine; a foreign one keeps the stored port.
            options.port = foreign ? 0 : storedPort;
            engine = std::make_unique<RcloneEngine>(options);
            ASSERT_TRUE(engine->start());
        }
        runTask(controller.setInternalConnection(record()));
        EXPECT_TRUE(runTask(controller.testSelectedConnection()));
        ASSERT_TRUE(waitUntil(settled));
        EXPECT_EQ(controller.selectedState(), ConnectionState::connected);
        // Matters most with the foreign engine: the stored selection names the old port, so it
        // must have been replaced by the connection with the current address.
        EXPECT_EQ(controller.selectedConnection()->remoteAddress, engine->address());
        // init(), setInternalConnection() and testSelectedConnection() all deal with the
        // selection, but together they may report it once.
        EXPECT_EQ(eventsNamed(QStringLiteral("connection_selected")), 1);
        EXPECT_TRUE(waitUntil([] { return logLines(QStringLiteral("Rescheduling all tasks...")) >= 1; }));
        // The wait above ends with the first line. This pause gives an unwanted second
        // rescheduling time to appear before the exact count is taken.
        QTest::qWait(100);
        EXPECT_EQ(logLines(QStringLiteral("Rescheduling all tasks...")), 1);
    }
}
