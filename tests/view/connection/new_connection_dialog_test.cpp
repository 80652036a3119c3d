/*
 * Fills in the new connection form by keyboard and checks what it accepts, what it refuses and
 * what it hands over. The path is the same throughout: open() creates the form, type() or
 * fillFor() enters the texts, testConnection() asks an engine, and save() either shows a message
 * or passes the connection to the callback. Save depends on a successful test of the current
 * texts, so a test that changes the fields has to run testConnection() again before it expects a
 * save to work.
 */
#include "l10n/app_localizations.h"
#include "support/rclone_engine.h"
#include "view/components/custom_filled_button.h"
#include "view/connection/connection_test_support.h"
#include "view/connection/new_connection_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

class NewConnectionDialogTest : public ConnectionViewTest
{
protected:
    // Without `edit` the form creates a connection, with it the form changes that one. The host is
    // its parent, so the fixture's TearDown closes a form that a test leaves open.
    NewConnectionDialog* open(std::shared_ptr<ConnectionInfo> edit = nullptr)
    {
        auto* dialog = new NewConnectionDialog(
            [this](std::shared_ptr<ConnectionInfo> c) -> QCoro::Task<void> {
                // Noted before the controller is called, so `added` tells what the form handed
                // over, apart from what was stored. An empty list proves that a refused save never
                // came this far.
                added.append(c);
                co_await connectionControllerProvider().addConnection(c);
            },
            std::move(edit), &host);
        dialog->open();
        return dialog;
    }
    static QLineEdit* field(NewConnectionDialog* d, const char* name)
    {
        return d->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // Replaces the text by key events, as a user would, so the form's checks run on the way. An
    // empty `text` just clears the field. The name must exist in the form, since the lookup is not
    // checked for null.
    static void type(NewConnectionDialog* d, const char* name, const QString& text)
    {
        QLineEdit* edit = field(d, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // The message dialog the form shows last, closed after reading.
    static QString takeMessage(NewConnectionDialog* d)
    {
        // Without a message dialog the result is empty, and a check for an expected text then
        // fails. Closing the dialog keeps a later call from reading the same message again.
        QDialog* message = visibleDialog(d, QStringLiteral("messageDialog"));
        if (!message)
            return {};
        QString text;
        for (QLabel* label : message->findChildren<QLabel*>())
            text += label->text() + QStringLiteral("|");
        message->done(QDialog::Accepted);
        return text;
    }
    // Counts the error labels that are not hidden within the form; labels in a hidden section,
    // such as the account fields without an account, do not count.
    static int visibleErrors(NewConnectionDialog* d)
    {
        int count = 0;
        for (QLabel* label : d->findChildren<QLabel*>(QStringLiteral("fieldError")))
            count += label->isVisibleTo(d) ? 1 : 0;
        return count;
    }
    // Enters an account that the engine accepts; only the name is the test's choice. The changed
    // texts need a new connection test afterwards.
    void fillFor(NewConnectionDialog* d, RcloneEngine& engine, const QString& name)
    {
        type(d, "displayNameField", name);
        type(d, "remoteAddressField", engine.address());
        type(d, "userNameField", engine.options().user);
        type(d, "passwordField", engine.options().password);
    }

    const AppLocalizations& l10n = AppLocalizations::current();
    QList<std::shared_ptr<ConnectionInfo>> added;
};

} // namespace

TEST_F(NewConnectionDialogTest, EmptyFieldsAreRequiredAndSaveNeedsASuccessfulTest)
{
    NewConnectionDialog* dialog = open();
    EXPECT_FALSE(dialog->barrierDismissible());
    // Display name, user name and password start empty; the address has its default.
    EXPECT_EQ(field(dialog, "remoteAddressField")->text(), QStringLiteral("http://127.0.0.1:5572"));
    EXPECT_EQ(visibleErrors(dialog), 3);
    EXPECT_EQ(field(dialog, "passwordField")->echoMode(), QLineEdit::Password);

    // No connection test was run, so the message is about that, although three fields have errors
    // as well.
    runTask(dialog->save());
    EXPECT_TRUE(takeMessage(dialog).contains(l10n.testConnectionMustBeSuccessful()));
    EXPECT_TRUE(added.isEmpty());

    // Without an account the account fields are hidden and block nothing.
    dialog->findChild<QCheckBox*>(QStringLiteral("useAccountBox"))->setChecked(false);
    EXPECT_FALSE(field(dialog, "userNameField")->isVisibleTo(dialog));
    // Three errors become one: user name and password no longer count, and the display name is
    // still empty.
    EXPECT_EQ(visibleErrors(dialog), 1);

    RcloneEngine::Options noAuth;
    noAuth.noAuth = true;
    RcloneEngine engine(noAuth);
    ASSERT_TRUE(engine.start());
    type(dialog, "displayNameField", QStringLiteral("nas"));
    type(dialog, "remoteAddressField", engine.address());
    EXPECT_EQ(visibleErrors(dialog), 0);
    runTask(dialog->testConnection());
    EXPECT_TRUE(dialog->isTested());
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("snackbar")));

    // The test belongs to the texts: the box keeps it, a changed address does not.
    dialog->findChild<QCheckBox*>(QStringLiteral("useAccountBox"))->setChecked(true);
    dialog->findChild<QCheckBox*>(QStringLiteral("useAccountBox"))->setChecked(false);
    EXPECT_TRUE(dialog->isTested());
    // One more digit makes another address, and that alone takes the successful test away.
    QTest::keyClicks(field(dialog, "remoteAddressField"), QStringLiteral("0"));
    EXPECT_FALSE(dialog->isTested());
    runTask(dialog->save());
    EXPECT_TRUE(takeMessage(dialog).contains(l10n.testConnectionMustBeSuccessful()));

    // The address is as before again, and the form is tested anew before Save.
    QTest::keyClick(field(dialog, "remoteAddressField"), Qt::Key_Backspace);
    runTask(dialog->testConnection());
    QSignalSpy finished(dialog, &QDialog::finished);
    runTask(dialog->save());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), QDialog::Accepted);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]->displayName, QStringLiteral("nas"));
    EXPECT_EQ(added[0]->remoteAddress, engine.address());
    EXPECT_FALSE(added[0]->useAccount);
    // The callback passed the connection on, so the controller holds it too, and only once.
    EXPECT_EQ(connectionControllerProvider().connections().size(), 1);
}

// Each name is tried with a working engine and account, so the name is the only thing left to
// refuse.
TEST_F(NewConnectionDialogTest, EmptyTakenAndEmbeddedNamesAreRefused)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    // A connection is selected first, because adding "nas" with no selection would select it.
    runTask(connectionControllerProvider().selectConnection(
        std::make_shared<ConnectionInfo>(false, QStringLiteral("other"), engine.address())));
    runTask(connectionControllerProvider().addConnection(
        std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), engine.address())));

    NewConnectionDialog* dialog = open();
    // The embedded engine's name counts as taken although no internal connection was stored here.
    const std::pair<QString, QString> cases[] = {
        {QString(), l10n.displayNameRequired()},
        {QStringLiteral("Embedded Rclone"), l10n.displayNameExists()},
        {QStringLiteral("nas"), l10n.displayNameExists()},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name.toStdString());
        fillFor(dialog, engine, name);
        runTask(dialog->testConnection());
        // A failed test would be refused with another message, so it is ruled out before Save.
        ASSERT_TRUE(dialog->isTested());
        runTask(dialog->save());
        EXPECT_TRUE(takeMessage(dialog).contains(message));
        // A refusal leaves the form open, and the next row types into the same one.
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(added.isEmpty());
    // Names are compared exactly: a trailing space makes another name.
    fillFor(dialog, engine, QStringLiteral("nas "));
    runTask(dialog->testConnection());
    runTask(dialog->save());
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]->password, engine.options().password);
}

// An engine that refuses the account and an address that does not answer give different messages,
// and neither counts as a successful test.
TEST_F(NewConnectionDialogTest, ARefusedAccountFailsTheTest)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    NewConnectionDialog* dialog = open();
    fillFor(dialog, engine, QStringLiteral("nas"));
    type(dialog, "passwordField", QStringLiteral("wrong-password"));
    // The engine answered 401: the message says that it refused the account, as the card and
    // the status bar do, not that it could not be reached.
    auto* test = dialog->findChild<CustomFilledButton*>(QStringLiteral("testConnectionButton"));
    ASSERT_TRUE(test);
    // The button is clicked in place of calling testConnection(), so there is no task to run and
    // the message has to be waited for.
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleDialog(dialog, QStringLiteral("messageDialog")) != nullptr; }));
    EXPECT_FALSE(dialog->isTested());
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("snackbar")));
    const QString message = takeMessage(dialog);
    EXPECT_TRUE(message.contains(l10n.engineRefusedAccount())) << message.toStdString();
    EXPECT_FALSE(message.contains(l10n.unableToConnectPleaseCheck())) << message.toStdString();
    EXPECT_FALSE(message.contains(l10n.successfullyConnected()));
    runTask(dialog->save());
    EXPECT_TRUE(takeMessage(dialog).contains(l10n.testConnectionMustBeSuccessful()));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(connectionControllerProvider().connections().isEmpty());

    // No engine at all: the plain failure.
    type(dialog, "remoteAddressField", QStringLiteral("http://127.0.0.1:1"));
    runTask(dialog->testConnection());
    EXPECT_TRUE(takeMessage(dialog).contains(l10n.failedToConnect()));
}

TEST_F(NewConnectionDialogTest, EditRenamesTheConnectionAndItsJobs)
{
    RcloneEngine engine;
    ASSERT_TRUE(engine.start());
    Job job;
    job.title = QStringLiteral("nightly");
    job.type = qint64(Job::kOneWay);
    job.isChildJob = QStringLiteral("false");
    // The job knows its connection only by this name, so a rename that left the job alone would
    // cut the two apart.
    job.connectionName = QStringLiteral("nas");
    const qint64 jobId = runTask(Job::insert(job));
    auto stored = std::make_shared<ConnectionInfo>(false, QStringLiteral("nas"), engine.address(),
                                                   engine.options().user, engine.options().password);
    runTask(connectionControllerProvider().addConnection(stored)); // selected: nothing was
    // Adding selected the connection and started a load, which should be over before the form
    // opens.
    ASSERT_TRUE(
        waitUntil([] { return fetchRemoteListProvider().remoteListState() != RemoteListState::loading; }));

    // Its own name is not taken; nothing changes in the store before Save.
    NewConnectionDialog* dialog = open(stored);
    EXPECT_TRUE(dialog->isEditMode());
    EXPECT_TRUE(showsText(dialog, l10n.editConnection()));
    type(dialog, "displayNameField", QStringLiteral("office"));
    // The test holds the same object that the form was given, so this shows that typing does not
    // write into it.
    EXPECT_EQ(stored->displayName, QStringLiteral("nas"));
    runTask(dialog->testConnection());
    runTask(dialog->save());
    EXPECT_EQ(runTask(Job::get(jobId)).connectionName.value, QStringLiteral("office"));
    // Still one entry: the edit replaced the old name and did not add a second connection. The
    // selection follows the new name.
    ASSERT_EQ(connectionControllerProvider().connections().size(), 1);
    EXPECT_EQ(connectionControllerProvider().connections()[0]->displayName, QStringLiteral("office"));
    EXPECT_EQ(connectionControllerProvider().selectedConnection()->displayName, QStringLiteral("office"));

    // Taken from the controller again, so the second form starts from the renamed entry.
    auto current = connectionControllerProvider().connections()[0];
    NewConnectionDialog* again = open(current);
    runTask(again->testConnection());
    QSignalSpy saved(again, &NewConnectionDialog::saved);
    runTask(again->save());
    // Saving without a change works as well: the connection's own name is not refused as a
    // duplicate, and `saved` is sent once.
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(NewConnectionDialogTest, PlainHttpToAnotherHostIsWarnedAbout)
{
    NewConnectionDialog* dialog = open();
    QWidget* warning = dialog->findChild<QWidget*>(QStringLiteral("plainHttpWarning"));
    ASSERT_TRUE(warning);
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:5572", false},
        {"http://192.168.1.20:5572", true},
        {"https://192.168.1.20:5572", false},
        {"http://localhost:5572", false},
    };
    for (const auto& [address, warned] : cases) {
        // One form takes all the addresses in turn, so the https row also shows that a warning
        // goes away again.
        type(dialog, "remoteAddressField", QString::fromLatin1(address));
        EXPECT_EQ(warning->isVisibleTo(dialog), warned) << address;
    }
    // The last row left the warning hidden; this address brings it back for the picture.
    type(dialog, "remoteAddressField", QStringLiteral("http://192.168.1.20:5572"));
    QTest::qWait(50);
    saveShot(dialog->frame(), QStringLiteral("new_connection_dialog.png"));
}
