/*
 * Drives the connection manager dialog against live engines, a fake HTTP server and addresses
 * where a connect is expected to fail. Each test first fills the controller and the job store,
 * then calls open(), which returns the dialog after its first reload, and finds cards, buttons and
 * message dialogs by object name. Results are checked on both sides: what the dialog shows, and
 * what the controller, the preferences and the job table hold. Remote lists load in the background
 * after a selection, so the tests wait for loading to end before they go on.
 */
#include "controller/embedded_rclone_manager.h"
#include "l10n/app_localizations.h"
#include "model/theme_style.h"
#include "support/fake_http_server.h"
#include "support/rclone_engine.h"
#include "support/test_services.h"
#include "view/components/custom_filled_button.h"
#include "view/components/theme_apply.h"
#include "view/connection/connection_manager_dialog.h"
#include "view/connection/connection_test_support.h"
#include "view/connection/new_connection_dialog.h"

#include <QPushButton>
#include <QSignalSpy>

namespace {

class ConnectionManagerDialogTest : public ConnectionViewTest
{
protected:
    // Opens the manager over the host and gives it back once its cards are filled. A reload that
    // does not come within five seconds fails the test, but the dialog is still returned, because
    // a fatal assertion is not allowed in a function that returns a value.
    ConnectionManagerDialog* open()
    {
        ConnectionManagerDialog* dialog = ConnectionManagerDialog::show(&host);
        QSignalSpy reloaded(dialog, &ConnectionManagerDialog::reloaded);
        // The spy is attached after show(), so it misses a reload that ended inside that call;
        // hasReloaded() covers that case, and the wait covers a later one.
        EXPECT_TRUE(dialog->hasReloaded() || reloaded.wait(5000));
        return dialog;
    }
    // Looks a connection up by its exact display name in the controller, not in the dialog. Null
    // means that there is no such connection, which the delete tests use as their proof of
    // deletion.
    static std::shared_ptr<ConnectionInfo> stored(const QString& name)
    {
        for (const auto& c : connectionControllerProvider().connections())
            if (c->displayName == name)
                return c;
        return nullptr;
    }
    // Reads the names from the cards' dynamic properties, in the order in which the cards are
    // found as children. With `highlightedOnly`, a card without the "highlighted" property counts
    // as not highlighted, since an invalid variant converts to false.
    static QStringList cardNames(ConnectionManagerDialog* dialog, bool highlightedOnly = false)
    {
        QStringList names;
        // isVisibleTo(dialog) asks whether the card would show if the dialog did, so a card that
        // is hidden itself is left out while the state of the dialog's window does not matter.
        for (QWidget* card : dialog->findChildren<QWidget*>(QStringLiteral("externalCard")))
            if (card->isVisibleTo(dialog) && (!highlightedOnly || card->property("highlighted").toBool()))
                names << card->property("connectionName").toString();
        return names;
    }
    // Adds an external connection through the controller, as the form does. With nothing selected
    // the new connection also becomes the selected one, so the order of the calls decides which
    // one that is.
    void addStored(const QString& name, const QString& address, const QString& user, const QString& password)
    {
        runTask(connectionControllerProvider().addConnection(
            std::make_shared<ConnectionInfo>(false, name, address, user, password)));
        // A selection starts loading the remotes; waiting here keeps that load from running into
        // the next step. The outcome is not checked, so a load that fails is fine too.
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
    }

    const AppLocalizations& l10n = AppLocalizations::current();
};

} // namespace

// Both connections point to one running engine and differ only in name and password, so a
// different result can come only from the account.
TEST_F(ConnectionManagerDialogTest, ConnectingSelectsOnlyAnEngineThatTakesTheAccount)
{
    RcloneEngine::Options options;
    // One remote in the engine's configuration, which is why the remote list is expected to hold
    // exactly one item after the right account connects.
    options.configText = QStringLiteral("[photos]\ntype = local\n");
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    addStored(QStringLiteral("wrong"), engine.address(), options.user, QStringLiteral("not-it"));
    addStored(QStringLiteral("right"), engine.address(), options.user, options.password);
    // Adding the first one selected it; start from no selection.
    Preferences::store().remove(ConnectionController::kSelectedConnectionKey);
    testservices::fresh(); // a new process: the stored connections, nothing selected
    ConnectionManagerDialog* dialog = open();
    ASSERT_FALSE(connectionControllerProvider().selectedConnection());
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("selectedLine")));
    // No internal engine known yet: its card still offers to start it.
    QWidget* internalCard = dialog->findChild<QWidget*>(QStringLiteral("internalCard"));
    ASSERT_TRUE(internalCard);
    EXPECT_FALSE(internalCard->property("highlighted").toBool());
    EXPECT_TRUE(internalCard->findChild<QWidget*>(QStringLiteral("connectButton")));
    EXPECT_EQ(cardNames(dialog), (QStringList{"wrong", "right"}));

    // The engine answers 401: never "connected", nothing selected.
    runTask(dialog->connectExternal(stored(QStringLiteral("wrong"))));
    // The connect task has already ended here, so the failure dialog must outlive it; the test
    // closes it itself before it tries the other account.
    QDialog* failed = visibleDialog(dialog, QStringLiteral("connectionFailedDialog"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(showsText(failed, l10n.engineRefusedAccount()));
    failed->done(QDialog::Accepted);
    EXPECT_FALSE(connectionControllerProvider().selectedConnection());
    // The refused card must not be highlighted either, so the view and the controller agree that
    // nothing is selected.
    EXPECT_TRUE(cardNames(dialog, true).isEmpty());
    for (QLabel* label : dialog->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(l10n.successfullyConnected()));

    // The right account: selected, the remotes reloaded, its card highlighted.
    runTask(dialog->connectExternal(stored(QStringLiteral("right"))));
    ASSERT_TRUE(connectionControllerProvider().selectedConnection());
    EXPECT_EQ(connectionControllerProvider().selectedConnection()->displayName, QStringLiteral("right"));
    // The selection is there when the task ends, but the remote list and the isConnected flag
    // follow later, so both are waited for. The short wait after them lets the cards redraw before
    // they are read.
    EXPECT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 1; }));
    EXPECT_TRUE(waitUntil([] { return connectionControllerProvider().selectedConnection()->isConnected; }));
    QTest::qWait(20);
    EXPECT_EQ(cardNames(dialog, true), QStringList{QStringLiteral("right")});
    EXPECT_TRUE(showsText(dialog, l10n.selected() + QStringLiteral(": <b>right</b>")));
    EXPECT_TRUE(showsText(dialog->window(), l10n.successfullyConnected()));

    applyAppTheme(createTheme(0xFF2196F3, Brightness::light, QLocale(QLocale::English)));
    QTest::qWait(50);
    saveShot(dialog->frame(), QStringLiteral("connection_manager_light.png"));
    applyAppTheme(createTheme(0xFF2196F3, Brightness::dark, QLocale(QLocale::English)));
    QTest::qWait(50);
    saveShot(dialog->frame(), QStringLiteral("connection_manager_dark.png"));
    // The fixture's TearDown does not touch the theme, so the light one is applied again here
    // after the dark picture.
    applyAppTheme(createTheme(0xFF2196F3, Brightness::light, QLocale(QLocale::English)));
}

// The question depends on the jobs of the connection: "nas" has three and is asked about with that
// count, "box" has none and gets the plain question.
TEST_F(ConnectionManagerDialogTest, DeleteAsksFirstNamingTheConnectionAndItsJobs)
{
    addStored(QStringLiteral("nas"), QStringLiteral("http://127.0.0.1:1"), {}, {});
    addStored(QStringLiteral("box"), QStringLiteral("http://127.0.0.1:1"), {}, {});
    for (int i = 0; i < 3; ++i) {
        Job job;
        job.title = QStringLiteral("job %1").arg(i);
        job.type = qint64(Job::kOneWay);
        job.isChildJob = QStringLiteral("false");
        // Jobs belong to a connection by its name alone, so this text must equal the stored
        // display name for the count to come to 3.
        job.connectionName = QStringLiteral("nas");
        runTask(Job::insert(job));
    }
    ConnectionManagerDialog* dialog = open();
    ASSERT_TRUE(connectionControllerProvider().selectedConnection()); // "nas", the first added

    struct Case
    {
        QString name;
        QString question;
        bool proceed;
    };
    // The order matters: "nas" is refused first and has to keep its three jobs, then "box" goes,
    // and the last row asks about "nas" with the count still at 3 and deletes it.
    const Case cases[] = {
        {QStringLiteral("nas"), l10n.deleteConnectionWithJobs(QStringLiteral("nas"), 3), false},
        {QStringLiteral("box"), l10n.sureToDelete(QStringLiteral("box")), true},
        {QStringLiteral("nas"), l10n.deleteConnectionWithJobs(QStringLiteral("nas"), 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The task is kept and not run to its end here, because it cannot finish before the
        // question is answered; runTask() on it at this point would wait for an answer that never
        // comes.
        QCoro::Task<void> deletion = dialog->deleteConnection(stored(c.name));
        QDialog* confirm = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The dialog is matched by its question and not by its name, so a wrong text or a
                // wrong job count ends in a timeout.
                for (QDialog* d : host.findChildren<QDialog*>())
                    if (d->isVisible() && showsText(d, c.question))
                        confirm = d;
                return confirm != nullptr;
            },
            3000));
        confirm->done(c.proceed ? QDialog::Accepted : QDialog::Rejected);
        runTask(std::move(deletion));
        // The connection is gone exactly when the question was accepted: the first row leaves it
        // stored (false equals false), the other two remove it.
        EXPECT_EQ(stored(c.name) == nullptr, c.proceed);
    }
    EXPECT_EQ(runTask(Job::countJobsByConnectionName(QStringLiteral("nas"))), 0);
    // All three jobs belonged to "nas", so the whole job table is empty after it went.
    EXPECT_TRUE(runTask(Job::getAll()).isEmpty());
    // The selected one went: no selection, and no "Selected" line after the redraw.
    EXPECT_FALSE(connectionControllerProvider().selectedConnection());
    QTest::qWait(20);
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("selectedLine")));
    // The stored key must go as well, or the next start would look for a connection that no longer
    // exists.
    EXPECT_FALSE(Preferences::store().contains(ConnectionController::kSelectedConnectionKey));
}

// Checks window order and keyboard focus with real clicks and keys, where the test before it calls
// deleteConnection() directly.
TEST_F(ConnectionManagerDialogTest, DeleteAsksOverTheManagerWithCancelThatReturnPresses)
{
    addStored(QStringLiteral("nas"), QStringLiteral("http://127.0.0.1:1"), {}, {});
    ConnectionManagerDialog* manager = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
    // Clicks the delete button on the "nas" card and returns the confirmation once it is on top.
    // Null means that the card, its button or the dialog was not found, so callers assert on the
    // result.
    const auto askToDelete = [&]() -> QDialog* {
        QWidget* remove = nullptr;
        // The button is searched for inside the matching card, since "deleteButton" is a name that
        // cards share.
        for (QWidget* card : manager->findChildren<QWidget*>(QStringLiteral("externalCard")))
            if (card->property("connectionName").toString() == QStringLiteral("nas"))
                remove = card->findChild<QWidget*>(QStringLiteral("deleteButton"));
        if (!remove)
            return nullptr;
        QTest::mouseClick(remove, Qt::LeftButton);
        QDialog* confirm = nullptr;
        waitUntil(
            [&] {
                return (confirm = visibleDialog(manager, QStringLiteral("confirmDeleteConnectionDialog")));
            },
            3000);
        // The newest dialog: above the manager, with the input.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == confirm; }, 3000));
        // Three views of the same rule: the confirmation is the active window, the modal widget
        // that takes the input, and the last entry in the list of open dialogs, while the manager
        // stays in that list beneath it.
        EXPECT_EQ(QApplication::activeModalWidget(), confirm);
        EXPECT_EQ(ModalBarrierDialog::openDialogs().last(), confirm);
        EXPECT_TRUE(ModalBarrierDialog::openDialogs().contains(manager));
        return confirm;
    };

    // Return keeps the connection, and the manager has the input again.
    QPointer<QDialog> confirm = askToDelete();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(showsText(confirm, l10n.sureToDelete(QStringLiteral("nas"))));
    auto* cancel = confirm->findChild<QPushButton*>(QStringLiteral("cancelDeleteButton"));
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), l10n.cancel());
    // The key goes to whatever has the focus and not to `cancel`, so this passes only when Return
    // leads to the harmless choice by itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Closing may hide the dialog or delete it; the QPointer turns null in the second case, and
    // either counts as closed.
    EXPECT_TRUE(waitUntil([&] { return !confirm || !confirm->isVisible(); }, 2000));
    // Gives a deletion started by mistake time to happen before the connection is looked up.
    QTest::qWait(50);
    EXPECT_TRUE(stored(QStringLiteral("nas")));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == manager; }, 2000));

    // Delete by the pointer deletes it.
    confirm = askToDelete();
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    // A click hands back no task to run, so the deletion is seen only by polling the store.
    EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("nas")) == nullptr; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == manager; }, 2000));
}

TEST_F(ConnectionManagerDialogTest, InternalCardAndTheNewConnectionForm)
{
    auto internal = std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName,
                                                     QStringLiteral("http://127.0.0.1:1"));
    internal->rcloneVersion = QStringLiteral("v1.60.1");
    // Nothing was selected before, so the internal connection becomes the selected one, and its
    // card is expected to be highlighted.
    runTask(connectionControllerProvider().setInternalConnection(internal));
    // The load has to have ended before the dialog opens, because the button's text depends on how
    // it ended.
    waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
    ConnectionManagerDialog* dialog = open();
    QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("internalCard"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->property("highlighted").toBool());
    EXPECT_TRUE(showsText(card, l10n.address() + QStringLiteral(": http://127.0.0.1:1")));
    // Selected but its remote list did not load: Connect, not Connected.
    auto* connect = card->findChild<CustomFilledButton*>(QStringLiteral("connectButton"));
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->text(), l10n.connect());
    EXPECT_TRUE(card->findChild<CustomFilledButton*>(QStringLiteral("selfUpdateButton")));

    // Self Update asks first, naming the engine it would update; Cancel only closes.
    QCoro::Task<void> update = dialog->selfUpdate();
    // The task runs by itself up to its question, so the dialog is already there without a wait.
    // It can only be run to its end after the click on Cancel below.
    QDialog* confirm = visibleDialog(dialog, QStringLiteral("confirmSelfUpdateDialog"));
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(showsText(confirm, l10n.areYouSureYouWantToUpdateRclone()));
    EXPECT_TRUE(showsText(confirm, EmbeddedRcloneManager::instance().getRcloneExecutablePath()));
    confirm->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    runTask(std::move(update));
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_FALSE(visibleDialog(dialog, QStringLiteral("selfUpdateResultDialog")));

    // Emptied first, so that the last event can only come from the click that follows.
    UsageDataCollector::instance().clear();
    dialog->findChild<CustomFilledButton*>(QStringLiteral("newConnectionButton"))->click();
    EXPECT_EQ(UsageDataCollector::instance().events().last().name, QStringLiteral("click_new_connection"));
    auto* form = dialog->findChild<NewConnectionDialog*>();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isEditMode());
    EXPECT_FALSE(form->barrierDismissible());
}

// Three internal records are tried in turn while an external connection is selected; only the one
// whose address and password both fit may take over the selection.
TEST_F(ConnectionManagerDialogTest, InternalConnectUsesOurRunningEngineAndTellsWhatFailed)
{
    // One stand-in for our engine is a server of this test's own, not an engine carrying the
    // account: the account goes to it all the same.
    ServiceSeams seams = testservices::defaults();
    seams.ownEngineAccountOnly = false;
    // Fresh services drop what SetUp prepared, so its steps for the settings, the usage events and
    // the controller are repeated here in the same order.
    testservices::fresh(std::move(seams));
    settingsControllerProvider();
    prefs.recordUsageEvents();
    runTask(connectionControllerProvider().init());
    // The engine below is started with the account that the manager itself hands out, so a record
    // with that account is accepted.
    const EngineAccount account = runTask(EmbeddedRcloneManager::instance().engineAccount());
    RcloneEngine::Options options;
    options.user = account.user;
    options.password = account.password;
    RcloneEngine engine(options);
    ASSERT_TRUE(engine.start());
    FakeHttpServer unreadable; // answers the version, not the remote names
    ASSERT_TRUE(unreadable.listen());
    unreadable.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        // The version request succeeds and any other path gets HTML where JSON is expected, so the
        // connect gets past the first step and fails at reading the names.
        response.body = request.path == "/core/version" ? R"({"os":"linux","version":"v1.60.1"})" : "<html>";
        return response;
    });
    // With this one selected, a failed connect must leave it in place, so `selected` below is
    // never null and isInternal tells who holds the selection.
    addStored(QStringLiteral("other"), QStringLiteral("http://127.0.0.1:1"), {}, {}); // selected

    struct Case
    {
        QString address;
        QString password;
        bool selected;
        QString message; // of the connection-failed dialog
    };
    // The row that succeeds must stay last: it selects the internal connection, and a failing row
    // after it would find isInternal true where it expects false.
    const Case cases[] = {
        {unreadable.address(), account.password, false,
         l10n.unableToConnectPleaseCheck() + QStringLiteral("\n\n") + l10n.tryUsingPassword()},
        // Our engine runs, but the stored record holds another password: refused, not connected.
        {engine.address(), QStringLiteral("stale"), false, l10n.engineRefusedAccount()},
        {engine.address(), account.password, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        auto internal = std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName, c.address,
                                                         account.user, c.password);
        runTask(connectionControllerProvider().setInternalConnection(internal));
        ConnectionManagerDialog* dialog = open();
        runTask(dialog->connectInternal());
        const auto selected = connectionControllerProvider().selectedConnection();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->isInternal, c.selected);
        QDialog* failed = visibleDialog(dialog, QStringLiteral("connectionFailedDialog"));
        EXPECT_EQ(failed != nullptr, !c.selected);
        if (failed) {
            // The label must equal the message as a whole; a search for a part would also accept
            // the right text with a wrong hint added.
            bool exact = false;
            for (QLabel* label : failed->findChildren<QLabel*>())
                exact |= label->text() == c.message;
            EXPECT_TRUE(exact);
        }
        // Each row opens its own manager, so this one is closed and its reload allowed to end
        // before the next record is stored.
        dialog->done(QDialog::Rejected);
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; });
    }
    EXPECT_TRUE(waitUntil([] { return connectionControllerProvider().selectedConnection()->isConnected; }));
}
