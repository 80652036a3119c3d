/*
 * Drives the remote configuration wizard through its widgets, with clicks and keystrokes, and
 * checks both what it shows and what reaches the engine. Tests that depend on true answers run an
 * EngineSession and read the configuration back from it; those that need a hanging or failing
 * request, or a catalogue small enough to spell out, use FakeEngine. The fixture opens the wizard,
 * and records its callbacks, console starts and sign-in cancels. A test that picks a backend first
 * selects an engine and has its catalogue loaded, because the backend list comes from there. A
 * save ends with the saveFinished signal, and its outcome is examined only after that.
 */
#include "view/remote/remote_config_dialog.h"

#include "controller/embedded_rclone_manager.h"
#include "controller/fetchremotelist.h"
#include "l10n/app_localizations.h"
#include "model/theme_color_scheme.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/view/pixel_contrast.h"
#include "support/view/text_fit.h"
#include "view/components/custom_filled_button.h"
#include "view/components/theme_apply.h"
#include "view/remote/remote_test_support.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

using namespace enginetest;
using namespace remotetest;

namespace {

// The lambdas handed to the wizard write into this fixture, not into the dialog, so their counts
// can still be read after a successful save has destroyed the dialog.
class RemoteWizardTest : public RemoteViewTest
{
protected:
    // Fills in only the services the caller left empty, so a test can replace one and still have
    // the other recorded. The wizard is returned already open. The pointer must not be used once
    // the dialog has closed; a test whose dialog stays open deletes it itself.
    RemoteConfigDialog* openWizard(std::optional<QString> editName = std::nullopt,
                                   RemoteConfigDialog::Services services = {})
    {
        if (!services.cancelOAuth)
            services.cancelOAuth = [this] { ++oauthCancels; };
        // The returned flag tells the wizard whether a console came up. A test sets consoleStarts
        // to false to reach the path where the command is shown to the user instead.
        if (!services.startConsole)
            services.startConsole = [this](const QString& engine, const QString& config) {
                consoles.append({engine, config});
                return consoleStarts;
            };
        auto* dialog = new RemoteConfigDialog(
            &host, QStringLiteral("New Remote"), editName, [this] { ++callbacks; }, services);
        // The deletion is posted as an event, not done inside close(). Code that waits for the
        // dialog to go must therefore have deferred deletions delivered, as saveAndWait() does.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return dialog;
    }

    // The row is looked up among the filtered names, so a search text in place limits what can be
    // picked. An absent name gives -1 and fails the assertion; that ends this helper only, and the
    // calling test runs on.
    static void pick(RemoteConfigDialog* dialog, const QString& name)
    {
        const int row = dialog->filteredProviderNames().indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        auto* list = dialog->findChild<QListView*>(QStringLiteral("providerList"));
        const QModelIndex index = list->model()->index(row, 0);
        // A row further down the list has its rectangle outside the viewport, where the click
        // would hit nothing, so it is scrolled into view before its position is asked for.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    // Looks through all children of the dialog by object name; the field of an option is called
    // "optionField:" followed by the option's name. The result is null if there is no such line
    // edit, and many callers use it without a check, so the name has to exist.
    static QLineEdit* field(RemoteConfigDialog* dialog, const QString& name)
    {
        return dialog->findChild<QLineEdit*>(name);
    }

    // With replace, the old text is selected and the first key overwrites it; an empty text sends
    // no key and so leaves the old one standing. Without replace, the cursor goes behind the old
    // text and nothing is selected, as for a user who goes on typing after a stored value.
    static void type(RemoteConfigDialog* dialog, const QString& name, const QString& text,
                     bool replace = true)
    {
        QLineEdit* edit = field(dialog, name);
        ASSERT_TRUE(edit) << name.toStdString();
        edit->setFocus();
        if (replace)
            edit->selectAll();
        else
            edit->end(false);
        QTest::keyClicks(edit, text);
    }

    // One button serves the whole wizard: it moves on from the earlier pages and starts the save
    // on the last one. While it is disabled the click has no effect, which the test of a pending
    // save relies on.
    static void next(RemoteConfigDialog* dialog)
    {
        QTest::mouseClick(dialog->findChild<CustomFilledButton*>(QStringLiteral("nextButton")),
                          Qt::LeftButton);
    }

    // Returns the flag that saveFinished carries, or false if the signal does not come within 20
    // seconds. After true the dialog has been given time to delete itself and the caller's pointer
    // is dead; after a refused save the dialog is still there with its contents.
    static bool saveAndWait(RemoteConfigDialog* dialog)
    {
        // Becomes null when the dialog is destroyed, which is the only way to notice that here
        // without touching freed memory.
        QPointer<RemoteConfigDialog> guard(dialog);
        // Connected before the click, so that a save refused at once, within the click itself, is
        // counted too.
        QSignalSpy spy(dialog, &RemoteConfigDialog::saveFinished);
        next(dialog);
        if (!waitUntil([&] { return spy.count() == 1; }, 20000))
            return false;
        const bool ok = spy.at(0).at(0).toBool();
        if (ok)
            waitUntil([&] {
                // QCoreApplication::processEvents() does not carry out deferred deletions, so they
                // are delivered by hand on each turn of the wait.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return guard.isNull();
            });
        settle();
        return ok;
    }

    // Counts the default cancel service only; a test that passes its own cancelOAuth has to count
    // for itself.
    int oauthCancels = 0;
    // Runs of the callback given to the wizard's constructor. The tests expect one for each
    // successful save and one for a confirmed console notice, and none for a failed save.
    int callbacks = 0;
    bool consoleStarts = true;
    // One pair for each attempt to start a console, also for one that failed: the engine's path
    // first, then the path of the configuration file.
    QList<QPair<QString, QString>> consoles;
};

// A small catalogue of the shape the engine answers, for what a real engine cannot show.
QByteArray fakeCatalogue()
{
    // A null provider leaves the "Provider" member out, and the option then applies to every
    // vendor. A list such as "AWS,Ceph" limits it to those named, and a leading "!" turns the list
    // round: with AWS chosen, "region" is offered and "acl" is not.
    const auto option = [](const char* name, bool required, const char* provider, bool advanced = false,
                           QJsonArray examples = {}, const char* type = "string") {
        QJsonObject json{{"Name", name},         {"Help", QStringLiteral("Help of ") + name},
                         {"Required", required}, {"IsPassword", false},
                         {"Advanced", advanced}, {"Type", type},
                         {"DefaultStr", ""},     {"Examples", examples}};
        if (provider)
            json.insert("Provider", provider);
        return json;
    };
    // The order counts: the tests click row 0 of the choice sheet and expect AWS from it.
    const QJsonArray vendors{QJsonObject{{"Value", "AWS"}, {"Help", "Amazon Web Services"}},
                             QJsonObject{{"Value", "Ceph"}, {"Help", "Ceph Object Storage"}}};
    // "drive" has no required option, so a backend and a name are enough to save it. "iclouddrive"
    // takes the console path and shares the word "drive" for the search test. "s3" brings together
    // a vendor filter, a required option hidden among the advanced ones and a boolean.
    const QJsonArray providers{
        QJsonObject{
            {"Name", "drive"},
            {"Description", "Google Drive"},
            {"Options", QJsonArray{option("client_id", false, nullptr), option("scope", false, nullptr)}}},
        QJsonObject{{"Name", "iclouddrive"}, {"Description", "iCloud Drive"}, {"Options", QJsonArray{}}},
        QJsonObject{{"Name", "s3"},
                    {"Description", "Amazon S3 Compliant Storage Providers"},
                    {"Options", QJsonArray{option("provider", false, nullptr, false, vendors),
                                           option("region", true, "AWS,Ceph"), option("acl", true, "!AWS"),
                                           option("secret_thing", true, nullptr, true),
                                           option("use_accelerate", false, "AWS", false, {}, "bool")}}},
    };
    return QJsonDocument(QJsonObject{{"providers", providers}}).toJson(QJsonDocument::Compact);
}

// A fake engine with the small catalogue; "config/create" answers `createStatus` or never.
struct FakeEngine
{
    FakeEngine()
    {
        server.listen();
        // The members are read when a request arrives, so a test can set hangCreate, createStatus
        // or createError after construction as long as it does so before saving. The handler holds
        // the address of this object, which must therefore stay where it is while the server runs.
        server.setHandler([this](const FakeHttpServer::Request& request) {
            FakeHttpServer::Response response;
            if (request.path == "/config/providers")
                response.body = fakeCatalogue();
            else if (request.path == "/config/listremotes")
                response.body = R"({"remotes":[]})";
            else if (request.path == "/config/create") {
                response.hang = hangCreate;
                response.status = createStatus;
                // Without an error text the body is left alone and only the status differs.
                if (createError)
                    response.body =
                        QJsonDocument(QJsonObject{{"error", createError}, {"status", createStatus}})
                            .toJson(QJsonDocument::Compact);
            }
            return response;
        });
    }
    // Makes the fake server the current connection and hands that connection back, so that a test
    // can change it later under an open wizard. With internal set, the wizard treats it as the
    // program's own engine and leaves out the sign-in note on the Save page.
    std::shared_ptr<ConnectionInfo> select(bool internal)
    {
        auto connection = std::make_shared<ConnectionInfo>(internal, QStringLiteral("Embedded Rclone"),
                                                           server.address(), QString(), QString(), false);
        // The qualification is needed: inside the struct the bare name would find this method,
        // which hides the helper of the same name.
        enginetest::select(connection);
        return connection;
    }
    FakeHttpServer server;
    bool hangCreate = false;
    int createStatus = 200;
    const char* createError = nullptr;
};

// Set by the vendor test before it opens each wizard and read by its sheet helper, which takes a
// picture for Minio only.
const char* shotVendor = "";

// The suffix follows the theme in force, so light and dark runs keep separate pictures:
// "wizard_busy" gives wizard_busy.png in the light theme and wizard_busy_dark.png in the dark one.
QString shotName(const char* name)
{
    return QString::fromUtf8(name) +
           (currentAppTheme().isDark() ? QStringLiteral("_dark.png") : QStringLiteral(".png"));
}

} // namespace

TEST_F(RemoteWizardTest, CreatesLocalAliasAndCryptRemotesPageByPage)
{
    // Three wizards in a row go through every page with Next, as a user would, and the result is
    // then read from the engine, not from the wizard.
    EngineSession session;
    ASSERT_TRUE(session.ok());
    settle(); // the catalogue and the remote list load with the selection
    ASSERT_FALSE(RemoteController::instance().providers().isEmpty());
    const QString password = QStringLiteral(" pw 1 "); // blanks belong to it

    struct Remote
    {
        const char* type;
        const char* name;
        QList<QPair<QString, QString>> options;
    };
    // The order is needed, since the alias and the crypt remote both point to "disk:", which the
    // first entry creates. The alias target is typed with a blank on either side to show that
    // ordinary values are trimmed, while the password must keep its blanks.
    const QList<Remote> remotes = {
        {"local", "disk", {}},
        {"alias", "short", {{"remote", QStringLiteral(" disk:") + session.path() + QStringLiteral(" ")}}},
        {"crypt",
         "vault",
         {{"remote", QStringLiteral("disk:") + session.path("vault")}, {"password", password}}},
    };
    for (const Remote& remote : remotes) {
        SCOPED_TRACE(remote.type);
        RemoteConfigDialog* dialog = openWizard();
        // One run is enough for the pictures, and crypt is the one with both a plain and a blind
        // field on its options page.
        const bool shots = QLatin1String(remote.type) == QLatin1String("crypt");
        type(dialog, QStringLiteral("providerSearch"), QString::fromUtf8(remote.type));
        EXPECT_TRUE(dialog->filteredProviderNames().contains(QString::fromUtf8(remote.type)));
        pick(dialog, QString::fromUtf8(remote.type));
        EXPECT_EQ(dialog->selectedProvider().name, QString::fromUtf8(remote.type));
        EXPECT_TRUE(dialog->checkComplete(RemoteConfigDialog::providerStep));
        if (shots)
            saveShot(dialog, shotName("wizard_1_provider"));
        next(dialog);
        EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::optionsStep);
        for (const auto& [option, value] : remote.options)
            type(dialog, QStringLiteral("optionField:") + option, value);
        if (shots) {
            EXPECT_EQ(field(dialog, "optionField:password")->echoMode(), QLineEdit::Password);
            EXPECT_EQ(field(dialog, "optionField:remote")->echoMode(), QLineEdit::Normal);
            saveShot(dialog, shotName("wizard_2_options"));
        }
        EXPECT_TRUE(dialog->checkComplete(RemoteConfigDialog::optionsStep));
        next(dialog);
        // The name field starts empty, so the page is not complete until something is typed.
        EXPECT_FALSE(dialog->checkComplete(RemoteConfigDialog::nameStep));
        type(dialog, QStringLiteral("remoteNameField"), QString::fromUtf8(remote.name));
        EXPECT_EQ(dialog->remoteName(), QString::fromUtf8(remote.name));
        if (shots)
            saveShot(dialog, shotName("wizard_3_name"));
        next(dialog);
        EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::saveStep);
        EXPECT_TRUE(dialog->missingItems().isEmpty());
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("readyToSave")));
        // An engine reached over a connection: the browser of the engine's computer authorises.
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("oauthNote")));
        if (shots)
            saveShot(dialog, shotName("wizard_4_save"));
        ASSERT_TRUE(saveAndWait(dialog));
    }
    EXPECT_EQ(callbacks, 3);
    EXPECT_TRUE(usageLogged(QStringLiteral("on_new_remote")));

    const QJsonObject disk = session.engineCall(QStringLiteral("config/get"), {{"name", "disk"}});
    EXPECT_EQ(disk.value("type").toString(), QStringLiteral("local"));
    // Untouched defaults are not written into the configuration.
    EXPECT_EQ(disk.keys(), QStringList{"type"});
    const QJsonObject alias = session.engineCall(QStringLiteral("config/get"), {{"name", "short"}});
    EXPECT_EQ(alias.value("remote").toString(), QStringLiteral("disk:") + session.path());
    const QJsonObject vault = session.engineCall(QStringLiteral("config/get"), {{"name", "vault"}});
    EXPECT_EQ(vault.value("type").toString(), QStringLiteral("crypt"));
    const QString stored = vault.value("password").toString();
    // The stored text differs from the typed one, yet reveals to exactly it, so it was obscured
    // once. A trimmed password would reveal as "pw 1", and one obscured twice would reveal as
    // another obscured text.
    EXPECT_NE(stored, password);
    EXPECT_EQ(engineTool(QStringLiteral("reveal"), stored), password) // exactly as typed
        << QJsonDocument(vault).toJson().toStdString();
    // The program's own list has been refreshed by the saves; nothing in this test asks for a
    // reload.
    EXPECT_EQ(fetchRemoteListProvider().remoteItems().size(), 3);

    // The secret, plain or obscured, is in no log line and not in the preference store.
    Preferences::store().sync();
    QFile store(prefs.filePath());
    const QByteArray stored_prefs = store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
    // The password is searched for without its blanks, so that a trimmed copy would be found as
    // well. The obscured form is searched for too, because the engine's tool turns it back into
    // the password.
    for (const QString& secret : {QStringLiteral("pw 1"), stored}) {
        EXPECT_FALSE(anyLogContains(secret)) << secret.toStdString();
        EXPECT_FALSE(stored_prefs.contains(secret.toUtf8())) << secret.toStdString();
    }
}

TEST_F(RemoteWizardTest, EditKeepsStoredValuesAndSendsASecretOnlyWhenReplaced)
{
    // The engine keeps passwords obscured in its configuration file, so the starting value has to
    // be made with the engine's own tool before the file is written.
    const QString obscured = engineTool(QStringLiteral("obscure"), QStringLiteral("first secret"));
    ASSERT_FALSE(obscured.isEmpty());
    EngineSession session(
        QStringLiteral("[disk]\ntype = local\n\n[vault]\ntype = crypt\nremote = disk:/data\n"
                       "password = %1\nfilename_encryption = off\n")
            .arg(obscured));
    ASSERT_TRUE(session.ok());
    settle(); // the catalogue and the remote list load with the selection

    RemoteConfigDialog* dialog = openWizard(QStringLiteral("vault"));
    // The spy is connected after the wizard has opened. That is early enough because the prefill
    // waits for the engine's answer, which arrives through the event loop; nothing may process
    // events between these two lines.
    QSignalSpy prefilled(dialog, &RemoteConfigDialog::prefillFinished);
    ASSERT_TRUE(waitUntil([&] { return prefilled.count() == 1; }));
    EXPECT_EQ(dialog->selectedProvider().name, QStringLiteral("crypt"));
    // The selected index counts within the filtered names. With value() an index of -1 would yield
    // an empty string and a failed comparison, where operator[] would be out of range.
    EXPECT_EQ(dialog->filteredProviderNames().value(dialog->selectedIndex()), QStringLiteral("crypt"));
    // The backend of an existing remote cannot be changed: neither by a pick nor by a search.
    EXPECT_FALSE(dialog->findChild<QListView*>(QStringLiteral("providerList"))->isEnabled());
    // The methods are called directly because the disabled list would swallow a click; the dialog
    // itself has to refuse the change.
    dialog->onSelectedProvider(0);
    dialog->setSearchText(QStringLiteral("alias"));
    EXPECT_EQ(dialog->selectedProvider().name, QStringLiteral("crypt"));
    EXPECT_TRUE(field(dialog, "remoteNameField")->isReadOnly());
    EXPECT_EQ(field(dialog, "remoteNameField")->text(), QStringLiteral("vault"));

    // A click on a step title goes there without any check.
    auto* header = dialog->findChild<QWidget*>(QStringLiteral("stepHeader"));
    // The header is divided equally among four steps, so their centres lie at 1/8, 3/8, 5/8 and
    // 7/8 of its width; 3/8 is the options step.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() * 3 / 8, header->height() / 2));
    EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::optionsStep);
    EXPECT_EQ(field(dialog, "optionField:remote")->text(), QStringLiteral("disk:/data"));
    EXPECT_EQ(field(dialog, "optionField:password")->echoMode(), QLineEdit::Password);
    type(dialog, QStringLiteral("optionField:remote"), QStringLiteral("disk:/other"));
    // Jumps over the name page, which needs nothing here: the name of an existing remote is
    // already filled in and read-only.
    dialog->goToStep(RemoteConfigDialog::saveStep);
    ASSERT_TRUE(saveAndWait(dialog));
    EXPECT_TRUE(usageLogged(QStringLiteral("on_update_remote")));

    QJsonObject vault = session.engineCall(QStringLiteral("config/get"), {{"name", "vault"}});
    EXPECT_EQ(vault.value("remote").toString(), QStringLiteral("disk:/other"));
    // An equal text shows more than an equal password. The engine obscures with a random starting
    // value, so even the same password, if sent again, would be stored as a different text.
    EXPECT_EQ(vault.value("password").toString(), obscured); // not sent back
    EXPECT_EQ(vault.value("filename_encryption").toString(), QStringLiteral("off"));
    // Without this flag the loop would also pass if no update had been logged and nothing had been
    // compared.
    bool updateLogged = false;
    for (const LogEntry& entry : Global::talker().history())
        if (entry.message.startsWith(QLatin1String("updateRemote body = "))) {
            updateLogged = true;
            EXPECT_FALSE(entry.message.contains(QLatin1String("\"password\"")))
                << entry.message.toStdString();
        }
    EXPECT_TRUE(updateLogged);

    // Typing into the stored secret starts a new value; the stored one is not edited in place.
    // This one reads like an obscured value: the engine must still obscure it.
    dialog = openWizard(QStringLiteral("vault"));
    QSignalSpy again(dialog, &RemoteConfigDialog::prefillFinished);
    ASSERT_TRUE(waitUntil([&] { return again.count() == 1; }));
    dialog->goToStep(RemoteConfigDialog::optionsStep);
    // The last argument leaves the stored text unselected with the cursor behind it. If the old
    // value disappears, it is the dialog that cleared it and not this helper's selection.
    type(dialog, QStringLiteral("optionField:password"), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"),
         false);
    EXPECT_EQ(field(dialog, "optionField:password")->text(),
              QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    ASSERT_TRUE(saveAndWait(dialog));
    vault = session.engineCall(QStringLiteral("config/get"), {{"name", "vault"}});
    // Had the 32 characters been taken for an obscured value and stored unchanged, reveal would
    // not give them back.
    EXPECT_EQ(engineTool(QStringLiteral("reveal"), vault.value("password").toString()),
              QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"))
        << QJsonDocument(vault).toJson().toStdString();
    EXPECT_FALSE(anyLogContains(QStringLiteral("abcdefghijklmnopqrstuvwxyz012345")));
    EXPECT_FALSE(anyLogContains(obscured));
}

// Both secrets of a crypt remote leave the program only in the engine's obscured form, for a new
// remote and for an edit, with the engine's own DEBUG log on: no request body, log or file
// carries either in the clear, and the engine reads back exactly what was typed.
TEST_F(RemoteWizardTest, CryptSecretsLeaveTheProgramOnlyObscured)
{
    // The added argument makes the engine log its requests. The search of its output at the end is
    // worth something only because a plain secret in a request could show up there.
    EngineSession session(QStringLiteral("[disk]\ntype = local\n"), {QStringLiteral("-vv")});
    ASSERT_TRUE(session.ok());
    settle();
    // Three different texts, so that a failing search names the one that got out, and so that
    // password and salt stored in each other's place would show when revealed.
    const QString password = QStringLiteral("Cr1mson tide-42");
    const QString salt = QStringLiteral("pepper_Salt 77");
    const QString newSalt = QStringLiteral("second-Pepper 99");

    RemoteConfigDialog* dialog = openWizard();
    type(dialog, QStringLiteral("providerSearch"), QStringLiteral("crypt"));
    pick(dialog, QStringLiteral("crypt"));
    next(dialog);
    type(dialog, QStringLiteral("optionField:remote"), QStringLiteral("disk:") + session.path("vault"));
    type(dialog, QStringLiteral("optionField:password"), password);
    type(dialog, QStringLiteral("optionField:password2"), salt);
    EXPECT_EQ(field(dialog, "optionField:password2")->echoMode(), QLineEdit::Password);
    next(dialog);
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("vault"));
    next(dialog);
    ASSERT_TRUE(saveAndWait(dialog));

    QJsonObject vault = session.engineCall(QStringLiteral("config/get"), {{"name", "vault"}});
    // Both values are read from the engine's configuration and turned back, which covers the whole
    // way from the keyboard to the file.
    EXPECT_EQ(engineTool(QStringLiteral("reveal"), vault.value("password").toString()), password);
    EXPECT_EQ(engineTool(QStringLiteral("reveal"), vault.value("password2").toString()), salt);

    // An edit that replaces the second secret sends it the same way.
    dialog = openWizard(QStringLiteral("vault"));
    QSignalSpy prefilled(dialog, &RemoteConfigDialog::prefillFinished);
    // Typing has to wait for the prefill: the field needs its stored secret first, so that the new
    // text is seen to take its place.
    ASSERT_TRUE(waitUntil([&] { return prefilled.count() == 1; }));
    dialog->goToStep(RemoteConfigDialog::optionsStep);
    type(dialog, QStringLiteral("optionField:password2"), newSalt, false);
    dialog->goToStep(RemoteConfigDialog::saveStep);
    ASSERT_TRUE(saveAndWait(dialog));
    vault = session.engineCall(QStringLiteral("config/get"), {{"name", "vault"}});
    // This edit touched only the second secret, so the first must still reveal to what was typed
    // when the remote was created.
    EXPECT_EQ(engineTool(QStringLiteral("reveal"), vault.value("password").toString()), password);
    EXPECT_EQ(engineTool(QStringLiteral("reveal"), vault.value("password2").toString()), newSalt);

    // The remote works: a file written through it reads back, and lies encrypted beneath.
    session.writeFile(QStringLiteral("plain.txt"), "hello");
    // Copies through "vault:", so the engine must be able to use both stored secrets; values it
    // could not decode would make this call fail.
    const QJsonObject copied = session.engineCall(QStringLiteral("operations/copyfile"),
                                                  {{"srcFs", "/"},
                                                   {"srcRemote", session.itemPath("plain.txt")},
                                                   {"dstFs", "vault:"},
                                                   {"dstRemote", "p.txt"}});
    // A refused call comes back as an ordinary answer with an "error" member, which is why the
    // answer is examined and not a return code.
    EXPECT_FALSE(copied.contains("error")) << QJsonDocument(copied).toJson().toStdString();
    const QJsonObject listed =
        session.engineCall(QStringLiteral("operations/list"), {{"fs", "vault:"}, {"remote", ""}});
    EXPECT_EQ(listed.value("list").toArray().size(), 1);
    EXPECT_EQ(listed.value("list").toArray().at(0).toObject().value("Name").toString(),
              QStringLiteral("p.txt"));
    EXPECT_FALSE(session.exists(QStringLiteral("vault/p.txt")));

    // Every secret that went out was obscured, and said so.
    int secretBodies = 0;
    // These are the requests the program sent. The test's own engineCall requests are not among
    // them, so the bodies examined here are the wizard's work.
    for (const auto& request : session.received().requests()) {
        for (const QString& secret : {password, salt, newSalt})
            EXPECT_FALSE(request.body.contains(secret.toUtf8()))
                << request.path.toStdString() << " " << request.body.toStdString();
        if (request.path == "/config/create" || request.path == "/config/update") {
            ++secretBodies;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // Tells the engine that the values are obscured already and must be stored as they
            // are. Without it the engine may obscure them a second time, and the remote would then
            // work with the wrong password.
            EXPECT_TRUE(body.value("opt").toObject().value("noObscure").toBool())
                << request.body.toStdString();
            EXPECT_FALSE(body.value("opt").toObject().contains("obscure")) << request.body.toStdString();
        }
    }
    // One create and one update. The count also proves that the loop met the bodies it was meant
    // to examine.
    EXPECT_EQ(secretBodies, 2);
    settle();
    const QByteArray logText = session.engine().output();
    // Must hold before the searches below mean anything: an engine that logged no requests could
    // not show a leaked secret either.
    EXPECT_TRUE(logText.contains("config/create")) << "the engine logs its requests at this level";
    QFile configFile(session.engine().configPath());
    ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
    const QByteArray configText = configFile.readAll();
    Preferences::store().sync();
    QFile store(prefs.filePath());
    const QByteArray storedPrefs = store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
    // Four places are searched for each secret: the engine's log, its configuration file, the
    // program's preference file and the program's own log.
    for (const QString& secret : {password, salt, newSalt}) {
        EXPECT_FALSE(logText.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(configText.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(storedPrefs.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(anyLogContains(secret)) << secret.toStdString();
    }
}

// Only passwords (and the engine's keys and tokens) are typed blind; hosts, users and access key
// ids are shown, also where the engine marks them sensitive, and so is a default user.
TEST_F(RemoteWizardTest, OnlySecretsAreTypedBlind)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    settle();
    struct Case
    {
        const char* backend;
        QStringList shown;
        QStringList hidden;
    };
    // Backends of the real catalogue. The names in each row are engine option names, to which the
    // field prefix is added below.
    const Case cases[] = {
        {"sftp", {"host", "user"}, {"pass", "key_pem"}},
        {"ftp", {"host", "user"}, {"pass"}},
        {"webdav", {"url", "user"}, {"pass"}},
        {"s3", {"access_key_id"}, {"secret_access_key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        RemoteConfigDialog* dialog = openWizard();
        type(dialog, QStringLiteral("providerSearch"), QString::fromUtf8(c.backend));
        pick(dialog, QString::fromUtf8(c.backend));
        next(dialog);
        // Many S3 options depend on the vendor, so one is chosen before the key fields are looked
        // for. The field takes typed text as well as a pick from the list.
        if (QLatin1String(c.backend) == QLatin1String("s3"))
            type(dialog, QStringLiteral("optionField:provider"), QStringLiteral("Minio"));
        for (const QString& name : c.shown) {
            QLineEdit* edit = field(dialog, QStringLiteral("optionField:") + name);
            ASSERT_TRUE(edit) << name.toStdString();
            // An option filtered out for the vendor keeps its field in the dialog, so finding the
            // field is not enough. Asking relative to the dialog leaves aside whether the window
            // itself is on screen.
            EXPECT_TRUE(edit->isVisibleTo(dialog)) << name.toStdString();
            EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << name.toStdString();
        }
        for (const QString& name : c.hidden) {
            QLineEdit* edit = field(dialog, QStringLiteral("optionField:") + name);
            ASSERT_TRUE(edit) << name.toStdString();
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name.toStdString();
        }
        if (QLatin1String(c.backend) == QLatin1String("sftp")) {
            // The default is the name of the user the engine runs as and differs between
            // computers, so the expected text is taken from the catalogue.
            const Option* user = nullptr;
            for (const Option& option : dialog->selectedProvider().options)
                if (option.name == QLatin1String("user"))
                    user = &option;
            ASSERT_TRUE(user);
            EXPECT_FALSE(user->defaultStr.isEmpty()); // the engine's user
            // displayText() returns what is drawn, which in a blind field would be mask
            // characters. Equality shows that the name can be read on the screen.
            EXPECT_EQ(field(dialog, "optionField:user")->displayText(), user->defaultStr);
            type(dialog, QStringLiteral("optionField:host"), QStringLiteral("files.example"));
            EXPECT_EQ(field(dialog, "optionField:host")->displayText(), QStringLiteral("files.example"));
            saveShot(dialog, shotName("wizard_2_sftp_options"));
        }
        // The wizard was never closed, so it does not delete itself; the next case starts with a
        // fresh one.
        delete dialog;
    }
}

// The S3 vendor decides which options and which of their examples are offered: Minio is offered
// neither the regions of AWS nor other vendors' endpoints; AWS still gets its regions.
TEST_F(RemoteWizardTest, ExamplesAreOfferedOnlyForTheChosenVendor)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    settle();
    // The catalogue may hold several options of the same name for different vendors, so several
    // buttons can share one object name. The visible one belongs to the chosen vendor; null means
    // that no examples are offered for it.
    const auto visibleChoices = [](RemoteConfigDialog* dialog, const QString& name) -> QToolButton* {
        for (QToolButton* button :
             dialog->findChildren<QToolButton*>(QStringLiteral("optionChoices:") + name))
            if (button->isVisibleTo(dialog))
                return button;
        return nullptr;
    };
    // Opens the visible option's sheet and reads its values; closes it again.
    const auto offered = [&](RemoteConfigDialog* dialog, const QString& name) {
        QStringList values;
        // No button means no examples, and the empty list says just that.
        QToolButton* button = visibleChoices(dialog, name);
        if (!button)
            return values;
        button->click();
        QWidget* sheet = nullptr;
        // The sheet is a window of its own, so it is sought among the top-level windows by object
        // name. Hidden ones are passed over, so that a sheet closed earlier is not taken for the
        // new one.
        waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("choiceSheet") && widget->isVisible())
                    sheet = widget;
            return sheet != nullptr;
        });
        if (!sheet)
            return values;
        auto* list = sheet->findChild<QListView*>(QStringLiteral("choiceList"));
        // Reads the model and not the view, so values scrolled out of sight are included.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            values << list->model()->index(row, 0).data(Qt::DisplayRole).toString();
        if (QLatin1String(shotVendor) == QLatin1String("Minio") && name == QLatin1String("region"))
            saveShot(sheet, shotName("wizard_2_s3_minio_regions"));
        // Closed and deleted before returning, so that the wizard is free again and the next call
        // finds only the sheet it opened itself.
        sheet->close();
        delete sheet;
        return values;
    };
    for (const char* vendor : {"Minio", "AWS"}) {
        SCOPED_TRACE(vendor);
        shotVendor = vendor;
        RemoteConfigDialog* dialog = openWizard();
        type(dialog, QStringLiteral("providerSearch"), QStringLiteral("s3"));
        pick(dialog, QStringLiteral("s3"));
        next(dialog);
        type(dialog, QStringLiteral("optionField:provider"), QString::fromUtf8(vendor));
        // Every later check depends on the typed vendor having been taken over, so the test stops
        // here if it was not.
        ASSERT_EQ(dialog->subProvider(), QString::fromUtf8(vendor));
        const QStringList regions = offered(dialog, QStringLiteral("region"));
        const QStringList endpoints = offered(dialog, QStringLiteral("endpoint"));
        if (QLatin1String(vendor) == QLatin1String("Minio")) {
            // Regions are checked both ways: those of AWS must be absent and the one for other
            // vendors present, so an empty list would not pass.
            EXPECT_FALSE(regions.contains(QStringLiteral("us-east-1"))) << regions.join(' ').toStdString();
            EXPECT_FALSE(regions.contains(QStringLiteral("eu-west-1"))) << regions.join(' ').toStdString();
            EXPECT_TRUE(regions.contains(QStringLiteral("other-v2-signature")))
                << regions.join(' ').toStdString();
            for (const QString& endpoint : endpoints)
                EXPECT_FALSE(endpoint.contains(QLatin1String("digitaloceanspaces")) ||
                             endpoint.contains(QLatin1String("dream.io")) ||
                             endpoint.contains(QLatin1String("aliyuncs")))
                    << endpoint.toStdString();
        } else {
            EXPECT_TRUE(regions.contains(QStringLiteral("us-east-1"))) << regions.join(' ').toStdString();
            EXPECT_FALSE(regions.contains(QStringLiteral("other-v2-signature")))
                << regions.join(' ').toStdString();
            EXPECT_FALSE(endpoints.contains(QStringLiteral("nyc3.digitaloceanspaces.com")));
        }
        delete dialog;
    }
}

TEST_F(RemoteWizardTest, EditOfARemoteTheEngineCannotDescribeLeavesNothingPicked)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    settle(); // the catalogue and the remote list load with the selection
    RemoteConfigDialog* dialog = openWizard(QStringLiteral("missing"));
    QSignalSpy prefilled(dialog, &RemoteConfigDialog::prefillFinished);
    // The prefill has to report its end even though the engine knows no such remote; a wizard that
    // waited for a description would never become usable.
    ASSERT_TRUE(waitUntil([&] { return prefilled.count() == 1; }));
    EXPECT_TRUE(dialog->selectedProvider().name.isEmpty());
    dialog->goToStep(RemoteConfigDialog::saveStep);
    // The backend is the only entry: the name came with the edit, and without a backend there are
    // no options that could be missing.
    EXPECT_EQ(dialog->missingItems(), QStringList{AppLocalizations::current().selectProvider()});
}

TEST_F(RemoteWizardTest, APrefillAnsweredAfterTheWizardClosedIsDropped)
{
    FakeEngine engine;
    engine.select(true);
    QPointer<RemoteConfigDialog> dialog = openWizard(QStringLiteral("gone"));
    // Waits until the request has reached the server. The wizard is then deleted while the answer
    // is still outstanding, which is the situation under test.
    ASSERT_TRUE(waitUntil([&] { return engine.server.requestCount("/config/get") == 1; }));
    delete dialog.data(); // before the answer is read
    // Gives the late answer time to arrive with the dialog gone. Code that still used the dialog
    // would touch freed memory here.
    settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(engine.server.requestCount("/config/get"), 1);
    // The single request carries just the name of the remote to be edited.
    EXPECT_EQ(engine.server.requests().last().body, QByteArray(R"({"name":"gone"})"));
}

TEST_F(RemoteWizardTest, StepsMarksAndTheSavePageFollowTheCatalogue)
{
    FakeEngine engine;
    engine.select(true);
    // The lists, row numbers and request body expected below are those of the three fake backends,
    // so there is no point in going on without them.
    ASSERT_EQ(RemoteController::instance().providers().size(), 3);
    RemoteConfigDialog* dialog = openWizard();
    const AppLocalizations& l10n = AppLocalizations::current();

    // Without a backend neither Next nor a later step's title leaves the first page; it says
    // what is missing.
    auto* header = dialog->findChild<QWidget*>(QStringLiteral("stepHeader"));
    auto* providerError = dialog->findChild<QLabel*>(QStringLiteral("providerError"));
    ASSERT_TRUE(providerError);
    EXPECT_FALSE(providerError->isVisible());
    // The centres of the second, third and fourth titles. All three clicks must leave the wizard
    // on its first page.
    for (const int eighth : {3, 5, 7}) {
        QTest::mouseClick(header, Qt::LeftButton, {},
                          QPoint(header->width() * eighth / 8, header->height() / 2));
        EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::providerStep) << eighth;
    }
    next(dialog);
    EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::providerStep);
    EXPECT_TRUE(providerError->isVisible());
    EXPECT_EQ(providerError->text(), l10n.chooseAProvider());

    // S3 with the vendor picked from its examples; a picked backend opens every step.
    pick(dialog, QStringLiteral("s3"));
    EXPECT_FALSE(providerError->isVisible());
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() * 7 / 8, header->height() / 2));
    EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::saveStep);
    // The name and the required options are still empty. The click is logged as refused and no
    // create request goes out.
    next(dialog);
    EXPECT_TRUE(anyLogContains(QStringLiteral("save not okay")));
    EXPECT_EQ(engine.server.requestCount("/config/create"), 0);
    dialog->goToStep(RemoteConfigDialog::optionsStep);
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("optionChoices:provider")),
                      Qt::LeftButton);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("choiceSheet") && widget->isVisible())
                sheet = widget;
        return sheet != nullptr;
    }));
    saveShot(sheet, shotName("wizard_2_choices_sheet"));
    // Row 0 is AWS, the first vendor of the fake catalogue. The pick has to reach both the text
    // field and the vendor that filters the other options.
    auto* choices = sheet->findChild<QListView*>(QStringLiteral("choiceList"));
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {},
                      choices->visualRect(choices->model()->index(0, 0)).center());
    EXPECT_EQ(dialog->subProvider(), QStringLiteral("AWS"));
    EXPECT_EQ(field(dialog, "optionField:provider")->text(), QStringLiteral("AWS"));
    // The row must exist even for an option that is filtered out, since it is dereferenced; the
    // filter changes its visibility and does not remove it.
    const auto rowShown = [&](const char* name) {
        return dialog->findChild<QWidget*>(QStringLiteral("optionRow:") + name)->isVisibleTo(dialog);
    };
    EXPECT_TRUE(rowShown("region"));
    EXPECT_FALSE(rowShown("acl"));          // filtered to all but AWS
    EXPECT_FALSE(rowShown("secret_thing")); // advanced, hidden
    EXPECT_TRUE(rowShown("use_accelerate"));
    // "region" is required for AWS and still empty.
    EXPECT_FALSE(dialog->checkComplete(RemoteConfigDialog::optionsStep));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    // The hidden advanced option counts; the one meant for other vendors does not.
    EXPECT_EQ(dialog->missingItems(), (QStringList{l10n.remoteName(), "region", "secret_thing"}));
    dialog->goToStep(RemoteConfigDialog::optionsStep);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("advancedToggle")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isShowAdvanced());
    EXPECT_TRUE(rowShown("secret_thing"));
    type(dialog, QStringLiteral("optionField:region"), QStringLiteral("eu-west-1"));
    type(dialog, QStringLiteral("optionField:secret_thing"), QStringLiteral("s"));
    // The catalogue does not mark this option as a password, and a name containing "secret" is not
    // enough to have it typed blind.
    EXPECT_EQ(field(dialog, "optionField:secret_thing")->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog->checkComplete(RemoteConfigDialog::optionsStep));
    // A boolean option offers true and false.
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("optionChoices:use_accelerate")),
                      Qt::LeftButton);
    // The pointer still refers to the vendor sheet. Without the reset the wait would be satisfied
    // at once and the wrong list would be read.
    sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("choiceSheet") && widget->isVisible())
                sheet = widget;
        return sheet != nullptr;
    }));
    choices = sheet->findChild<QListView*>(QStringLiteral("choiceList"));
    ASSERT_EQ(choices->model()->rowCount(), 2);
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {},
                      choices->visualRect(choices->model()->index(0, 0)).center());
    // A boolean option is kept as text in its field, and row 0 is "true".
    EXPECT_EQ(field(dialog, "optionField:use_accelerate")->text(), QStringLiteral("true"));
    dialog->goToStep(RemoteConfigDialog::nameStep);
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("bucket"));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    // The name and both required options are filled in now, so nothing stands in the way of Save.
    EXPECT_TRUE(dialog->isSaveAllowed());
    // The program's own engine authorises in this computer's browser: no note.
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("oauthNote")));
    ASSERT_TRUE(saveAndWait(dialog));
    ASSERT_EQ(engine.server.requestCount("/config/create"), 1);
    // The body is compared byte for byte. The filtered "acl" does not appear in it, and the
    // boolean travels as the string "true", not as a JSON boolean.
    for (const auto& request : engine.server.requests())
        if (request.path == "/config/create")
            EXPECT_EQ(
                request.body,
                QByteArray(
                    R"({"name":"bucket","type":"s3","parameters":{"provider":"AWS","region":"eu-west-1",)"
                    R"("secret_thing":"s","use_accelerate":"true"}})"));

    // A search after a pick unpicks the backend.
    dialog = openWizard();
    pick(dialog, QStringLiteral("drive"));
    type(dialog, QStringLiteral("providerSearch"), QStringLiteral("Drive"));
    EXPECT_EQ(dialog->filteredProviderNames(), (QStringList{"drive", "iclouddrive"}));
    // The index -1 stands for no pick. The provider goes with it, although "drive" is still in the
    // filtered list, and the backend becomes the first missing item again.
    EXPECT_EQ(dialog->selectedIndex(), -1);
    EXPECT_TRUE(dialog->selectedProvider().name.isEmpty());
    EXPECT_EQ(dialog->missingItems().value(0), l10n.selectProvider());
    delete dialog;
}

// Over a window of 1280 x 800 no page of the wizard cuts a text in any language, the note above
// the pages and the Save page's sign-in note included.
TEST_F(RemoteWizardTest, NoPageCutsATextInAnyLanguage)
{
    FakeEngine engine;
    engine.select(false); // an engine elsewhere: the Save page adds its sign-in note
    // The wizard opens over this window, whose size limits the room its texts have; the size is
    // therefore fixed before any wizard is opened.
    host.resize(1280, 800);
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        RemoteConfigDialog* dialog = openWizard();
        // With a backend and a name in place every step can be reached and the Save page has no
        // missing items to list.
        pick(dialog, QStringLiteral("drive"));
        dialog->goToStep(RemoteConfigDialog::nameStep);
        type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("gdrive"));
        for (const auto step : {RemoteConfigDialog::providerStep, RemoteConfigDialog::optionsStep,
                                RemoteConfigDialog::nameStep, RemoteConfigDialog::saveStep}) {
            dialog->goToStep(step);
            // Lets the page be laid out in the new language before its texts are measured.
            QTest::qWait(20);
            // A text can be lost in two ways: clipped by its widget, or shortened with an ellipsis
            // and no tooltip to give the whole. Both lists go into one message, so a failure names
            // each text concerned.
            const QStringList cut = cutTexts(dialog) + elidedWithoutTooltip(dialog);
            EXPECT_TRUE(cut.isEmpty()) << locale.name().toStdString() << " step " << int(step) << ":\n"
                                       << cut.join(QLatin1Char('\n')).toStdString();
        }
        if (locale.language() == QLocale::German) {
            dialog->goToStep(RemoteConfigDialog::providerStep);
            saveShot(dialog, QStringLiteral("wizard_de.png"));
        }
        delete dialog;
    }
    // The language belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(RemoteWizardTest, SaveWaitsForTheFirstRequestAndTheCloseMarkReleasesOnlyAnEngineHere)
{
    FakeEngine engine;
    // The create request gets no answer for the whole test, which keeps the first save pending
    // from here to the end.
    engine.hangCreate = true;
    const auto connection = engine.select(true);
    RemoteConfigDialog* dialog = openWizard();
    pick(dialog, QStringLiteral("drive"));
    dialog->goToStep(RemoteConfigDialog::nameStep);
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("gdrive"));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    auto* save = dialog->findChild<CustomFilledButton*>(QStringLiteral("nextButton"));
    next(dialog);
    // Once the server has the request the wizard is certainly waiting, so the busy state can be
    // examined without a race.
    ASSERT_TRUE(waitUntil([&] { return engine.server.requestCount("/config/create") == 1; }));
    auto* overlay = dialog->findChild<QWidget*>(QStringLiteral("busyOverlay"));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(dialog->isLoading());
    EXPECT_FALSE(dialog->barrierDismissible());
    // Escape would normally reject a dialog; while the wizard is busy it must stay open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    saveShot(dialog, shotName("wizard_busy"));

    // The close mark stops the waiting and releases the engine's authorisation listener; the
    // wizard can be used again, but Save stays off until the first request has returned.
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("busyOverlayClose")), Qt::LeftButton);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(dialog->barrierDismissible());
    EXPECT_EQ(oauthCancels, 1);
    EXPECT_TRUE(dialog->isSavePending());
    EXPECT_FALSE(save->isEnabled());
    // The button is disabled, so the click must do nothing. The short wait gives a wrongly sent
    // second request time to arrive before the requests are counted.
    next(dialog);
    QTest::qWait(100);
    EXPECT_EQ(engine.server.requestCount("/config/create"), 1);
    dialog->goToStep(RemoteConfigDialog::nameStep);
    EXPECT_TRUE(save->isEnabled()); // Next on the other steps
    dialog->goToStep(RemoteConfigDialog::saveStep);
    EXPECT_FALSE(save->isEnabled());

    // An engine on another computer waits for that computer's browser: the user is told.
    connection->isInternal = false;
    // The connection object is shared with the wizard, which looks at it when the close mark is
    // pressed; it need not be opened again to see the change.
    connection->remoteAddress = QStringLiteral("http://192.0.2.10:5572");
    // The busy state is switched on by hand, because Save stays disabled as long as the first
    // request hangs.
    dialog->setLoading(true);
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("busyOverlayClose")), Qt::LeftButton);
    // The count is unchanged: for an engine elsewhere nothing is released from here, and the alert
    // takes its place.
    EXPECT_EQ(oauthCancels, 1);
    EXPECT_EQ(alertsWith(dialog, AppLocalizations::current().oauthCancelOnEngineHost()).size(), 1);
    delete dialog;
}

TEST_F(RemoteWizardTest, AFailedSaveKeepsEverythingEntered)
{
    FakeEngine engine;
    // The server refuses with status 500 and an error text in the body; both are set before the
    // save, as the handler reads them then.
    engine.createStatus = 500;
    engine.createError = "backend refused the options";
    engine.select(true);
    RemoteConfigDialog* dialog = openWizard();
    pick(dialog, QStringLiteral("drive"));
    dialog->goToStep(RemoteConfigDialog::optionsStep);
    type(dialog, QStringLiteral("optionField:scope"), QStringLiteral("drive.file"));
    dialog->goToStep(RemoteConfigDialog::nameStep);
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("gdrive"));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    EXPECT_FALSE(saveAndWait(dialog));
    const AppLocalizations& l10n = AppLocalizations::current();
    // The engine's own reason is shown with it.
    EXPECT_EQ(alertsWith(dialog,
                         l10n.failedToSaveRemoteConfig() + QStringLiteral("\n\nbackend refused the options"))
                  .size(),
              1);
    EXPECT_TRUE(dialog->isVisible());
    // The busy state has ended, so the wizard can be corrected and saved again without being
    // reopened.
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_EQ(dialog->remoteName(), QStringLiteral("gdrive"));
    EXPECT_EQ(field(dialog, "optionField:scope")->text(), QStringLiteral("drive.file"));
    // The callback stands for a remote that was created, so a refused save must not run it.
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(usageLogged(QStringLiteral("on_new_remote"))); // recorded whatever the outcome
    delete dialog;
}

TEST_F(RemoteWizardTest, ANameTheEngineRefusesIsRefusedWithItsReason)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    settle();
    const AppLocalizations& l10n = AppLocalizations::current();
    RemoteConfigDialog* dialog = openWizard();
    pick(dialog, QStringLiteral("local"));
    next(dialog);
    // The local backend has no required option, so its options page can be passed untouched.
    next(dialog);
    ASSERT_EQ(dialog->currentStep(), RemoteConfigDialog::nameStep);
    auto* reason = dialog->findChild<QLabel*>(QStringLiteral("remoteNameError"));
    ASSERT_TRUE(reason);
    // Three kinds of refusal: characters a name may not contain, a bad first character and a bad
    // last one. The blank appears at both ends because each end has its own message.
    const std::pair<const char*, QString> refused[] = {
        {"bad/name:x", l10n.remoteNameInvalidCharacters()},
        {"a*b", l10n.remoteNameInvalidCharacters()},
        {"-disk", l10n.remoteNameBadStart()},
        {" disk", l10n.remoteNameBadStart()},
        {"disk ", l10n.remoteNameBadEnd()},
    };
    for (const auto& [name, why] : refused) {
        type(dialog, QStringLiteral("remoteNameField"), QString::fromUtf8(name));
        EXPECT_TRUE(reason->isVisible()) << name;
        EXPECT_EQ(reason->text(), why) << name;
        EXPECT_FALSE(dialog->checkComplete(RemoteConfigDialog::nameStep)) << name;
        // Next must stay on the page for every one of these names.
        next(dialog);
        EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::nameStep) << name;
    }
    // Reached through its title, the Save page lists the name with the reason, and Save sends nothing.
    dialog->goToStep(RemoteConfigDialog::saveStep);
    EXPECT_EQ(dialog->missingItems(), QStringList{l10n.remoteName()});
    EXPECT_FALSE(dialog->isSaveAllowed());
    dialog->goToStep(RemoteConfigDialog::nameStep);

    // All of these are accepted. The order matters: the last name, "a@b+c", stays in the field and
    // is the one saved further down.
    for (const char* name : {"disk", "my disk-2", "x.y_z", "Fotos_Ärger", "a@b+c"}) {
        type(dialog, QStringLiteral("remoteNameField"), QString::fromUtf8(name));
        EXPECT_FALSE(reason->isVisible()) << name;
        EXPECT_TRUE(dialog->checkComplete(RemoteConfigDialog::nameStep)) << name;
    }
    // Older engines (Debian's 1.60) take fewer characters than the wizard; the current release
    // takes the last name. Whether the engine in front of the test does, it says itself.
    const QJsonObject probe =
        session.engineCall(QStringLiteral("config/create"),
                           {{"name", "probe@x+y"}, {"type", "local"}, {"parameters", QJsonObject()}});
    // The probe uses the same unusual characters as the name in the field, "@" and "+", so its
    // answer tells which way the save below will go.
    const bool engineTakesTheName = !probe.contains(QStringLiteral("error"));
    // Removes the probe again, so that it is not left in the engine when the wizard saves. The
    // answer is ignored, since there is nothing to delete if the probe was refused.
    session.engineCall(QStringLiteral("config/delete"), {{"name", "probe@x+y"}});
    next(dialog);
    ASSERT_EQ(dialog->currentStep(), RemoteConfigDialog::saveStep);
    if (engineTakesTheName) {
        // Saved, and the dialog is gone.
        ASSERT_TRUE(saveAndWait(dialog));
        EXPECT_EQ(
            session.engineCall(QStringLiteral("config/get"), {{"name", "a@b+c"}}).value("type").toString(),
            QStringLiteral("local"));
        return;
    }
    // The engine's own reason reaches the user, and the dialog stays for another name.
    ASSERT_FALSE(saveAndWait(dialog));
    const QList<CustomDialog*> alerts = alertsWith(dialog);
    ASSERT_EQ(alerts.size(), 1);
    QStringList texts;
    // The texts of all labels are put together, so the check does not depend on how the alert
    // divides title and message.
    for (QLabel* label : alerts.first()->findChildren<QLabel*>())
        texts << label->text();
    const QString shown = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(l10n.failedToSaveRemoteConfig())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("config name contains invalid characters")))
        << shown.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    delete dialog;
}

// The engine's configuration file as it is on disk now.
static QByteArray configDigest(EngineSession& session)
{
    QFile file(session.engine().configPath());
    // An empty result means that the file could not be opened. The test rules it out before
    // comparing, since two failed reads would be equal.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The digest only has to show whether the file has changed.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

TEST_F(RemoteWizardTest, ANewRemoteNeverReplacesOneOfTheSameName)
{
    EngineSession session(QStringLiteral("[myalias]\ntype = alias\nremote = /first\n"));
    ASSERT_TRUE(session.ok());
    settle();
    const AppLocalizations& l10n = AppLocalizations::current();
    RemoteConfigDialog* dialog = openWizard();
    pick(dialog, QStringLiteral("alias"));
    next(dialog);
    type(dialog, QStringLiteral("optionField:remote"), QStringLiteral("/second"));
    next(dialog);
    ASSERT_EQ(dialog->currentStep(), RemoteConfigDialog::nameStep);
    auto* reason = dialog->findChild<QLabel*>(QStringLiteral("remoteNameError"));
    ASSERT_TRUE(reason);

    // A name the remote list holds is refused on the name page.
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("myalias"));
    // This refusal comes from the remote list alone, as soon as the name is typed and before any
    // save.
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), l10n.remoteNameTaken(QStringLiteral("myalias")));
    next(dialog);
    EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::nameStep);

    // A remote made elsewhere after the wizard looked: the engine is asked before anything is sent.
    ASSERT_TRUE(
        waitUntil([] { return fetchRemoteListProvider().remoteListState() == RemoteListState::success; }));
    // The list had to be complete first: loaded later, it would contain this remote, and the name
    // page would refuse the name before the save was tried. The call goes past the wizard and is
    // not recorded among its requests.
    session.engineCall(
        QStringLiteral("config/create"),
        {{"name", "later"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", "/third"}}}});
    // Taken after the foreign remote was written and before the wizard acts, so any later
    // difference would be the wizard's doing.
    const QByteArray before = configDigest(session);
    ASSERT_FALSE(before.isEmpty());
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("later"));
    // The loaded list does not contain the new remote, so the name page lets the name through and
    // the decision falls at the save.
    next(dialog);
    ASSERT_EQ(dialog->currentStep(), RemoteConfigDialog::saveStep);
    ASSERT_FALSE(saveAndWait(dialog));
    // The refused save leads back to the page where the name can be changed.
    EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::nameStep);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), l10n.remoteNameTaken(QStringLiteral("later")));
    // An unchanged file could also come from a create with identical contents; this shows that no
    // create was sent at all.
    EXPECT_TRUE(session.received().requestsTo("/config/create").isEmpty());
    EXPECT_EQ(configDigest(session), before);
    EXPECT_EQ(
        session.engineCall(QStringLiteral("config/get"), {{"name", "later"}}).value("remote").toString(),
        QStringLiteral("/third"));
    EXPECT_EQ(
        session.engineCall(QStringLiteral("config/get"), {{"name", "myalias"}}).value("remote").toString(),
        QStringLiteral("/first"));
    delete dialog;
}

TEST(RemoteWizard, EngineOnThisMachine)
{
    struct Case
    {
        bool internal;
        const char* address;
        bool here;
    };
    // An internal engine counts as here whatever its address says, as the first row shows. For the
    // others the address decides: the loopback address in its IPv4 and IPv6 forms and "localhost"
    // are here, any other host is not.
    const Case cases[] = {
        {true, "http://192.0.2.10:5572", true},   {false, "http://127.0.0.1:5572", true},
        {false, "http://localhost:5572", true},   {false, "http://[::1]:5572", true},
        {false, "http://192.0.2.10:5572", false}, {false, "http://nas.example:5572", false},
    };
    for (const Case& c : cases) {
        ConnectionInfo connection(c.internal, QStringLiteral("c"), QString::fromUtf8(c.address));
        EXPECT_EQ(RemoteConfigDialog::isEngineOnThisMachine(&connection), c.here) << c.address;
    }
    // With no connection selected the answer is a plain false.
    EXPECT_FALSE(RemoteConfigDialog::isEngineOnThisMachine(nullptr));
}

TEST_F(RemoteWizardTest, ICloudDriveOpensAConsoleWithTheLocatedEngineAndItsConfiguration)
{
    FakeEngine engine;
    const auto connection = engine.select(true);
    // The console must be started with this configuration file; the same path has to appear later
    // in the command shown to the user.
    settingsControllerProvider().updateLocalRcloneConfigLocation(
        QStringLiteral("/tmp/velloram-test/rclone.conf"));
    const AppLocalizations& l10n = AppLocalizations::current();

    // Picked from the full list: no notice, yet Next opens the console.
    RemoteConfigDialog* dialog = openWizard();
    pick(dialog, QStringLiteral("iclouddrive"));
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("cliNotice"))->isVisibleTo(dialog));
    // A search drops the current pick, so the backend is picked once more from the narrowed list.
    // This time the notice appears.
    type(dialog, QStringLiteral("providerSearch"), QStringLiteral("icloud"));
    pick(dialog, QStringLiteral("iclouddrive"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("cliNotice"))->isVisibleTo(dialog));
    saveShot(dialog, shotName("wizard_1_icloud_notice"));
    next(dialog);
    // Next has opened the console and not turned the page: the remote is set up there, outside the
    // wizard.
    EXPECT_EQ(dialog->currentStep(), RemoteConfigDialog::providerStep);
    ASSERT_EQ(consoles.size(), 1);
    const QString located = EmbeddedRcloneManager::instance().getRcloneExecutablePath();
    // An absolute path does not depend on the console's search path or working directory.
    EXPECT_TRUE(QFileInfo(consoles[0].first).isAbsolute()) << consoles[0].first.toStdString();
    EXPECT_EQ(consoles[0].first, located);
    EXPECT_EQ(consoles[0].second, QStringLiteral("/tmp/velloram-test/rclone.conf"));
    const QList<CustomDialog*> alerts =
        alertsWith(dialog, l10n.clickOkWhenYouHaveCompletedTheConfiguration());
    ASSERT_EQ(alerts.size(), 1);
    QPointer<RemoteConfigDialog> guard(dialog);
    // Confirming the alert counts as finishing the setup: the callback runs once and the wizard
    // closes itself.
    pressAlertButton(alerts[0]);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
    settle();

    // No console program: the user is given the command.
    consoleStarts = false;
    dialog = openWizard();
    pick(dialog, QStringLiteral("iclouddrive"));
    next(dialog);
    // The attempt is recorded even though it fails; the command in the alert is the answer to that
    // failure.
    EXPECT_EQ(consoles.size(), 2);
    // Both paths stand in quotes, so the command can be pasted into a terminal even if a path
    // contains blanks.
    EXPECT_EQ(alertsWith(dialog,
                         l10n.runRcloneConfigInTerminal(QLatin1Char('"') + located +
                                                        QStringLiteral("\" config --config "
                                                                       "\"/tmp/velloram-test/rclone.conf\"")))
                  .size(),
              1);
    delete dialog;

    // An engine reached over a connection: no console here, the user is told what to run there.
    connection->isInternal = false;
    dialog = openWizard();
    pick(dialog, QStringLiteral("iclouddrive"));
    next(dialog);
    // Still two: for an engine elsewhere no console is tried at all, and the command names no path
    // of this computer.
    EXPECT_EQ(consoles.size(), 2);
    EXPECT_EQ(alertsWith(dialog, l10n.runRcloneConfigInTerminal(QStringLiteral("rclone config"))).size(), 1);

    // Reached through the step titles, iCloud Drive is saved like any other backend.
    dialog->goToStep(RemoteConfigDialog::nameStep);
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("ic"));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    ASSERT_TRUE(saveAndWait(dialog));
    EXPECT_EQ(engine.server.requestCount("/config/create"), 1);
}

TEST_F(RemoteWizardTest, TheProviderSearchFieldShowsASearchIcon)
{
    RemoteConfigDialog* dialog = openWizard();
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("providerSearch"));
    ASSERT_TRUE(search);
    QAction* icon = nullptr;
    // The field may carry other actions as well; the one sought is known by having an icon.
    for (QAction* action : search->actions())
        if (!action->icon().isNull())
            icon = action;
    ASSERT_TRUE(icon);
    // Drawn in the text colour, so that it shows in either theme.
    const QImage image = icon->icon().pixmap(16, 16).toImage();
    // Counts the pixels that are more than half opaque. An icon with nothing drawn in it would
    // give 0.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(ink, 10);
}

// A backend that signs in through the browser: while the engine waits, the wizard says so, names
// the address the engine's log gives for going on without a browser, and the close mark cancels;
// the half-made remote does not stay in the engine.
// The engine's authorisation listener has a fixed port.
class RemoteWizardFixedPorts : public RemoteWizardTest
{
};

TEST_F(RemoteWizardFixedPorts, BrowserSignInSaysHowToGoOnAndACancelLeavesNoRemote)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    settle();
    RemoteConfigDialog::Services services;
    int cancels = 0;
    // The call is really made as well as counted, because the engine's create request ends only
    // when its listener is released. A mere counter would leave the save waiting.
    services.cancelOAuth = [&cancels] {
        ++cancels;
        API::getRequestOnAuthWebServer();
    };
    // Returns the whole output so far each time it is asked, so the wizard can find an address
    // that is logged only after the save has begun.
    services.engineLog = [&session] { return QString::fromUtf8(session.engine().output()); };
    RemoteConfigDialog* dialog = openWizard(std::nullopt, services);
    type(dialog, QStringLiteral("providerSearch"), QStringLiteral("dropbox"));
    pick(dialog, QStringLiteral("dropbox"));
    dialog->goToStep(RemoteConfigDialog::nameStep);
    type(dialog, QStringLiteral("remoteNameField"), QStringLiteral("dbx"));
    dialog->goToStep(RemoteConfigDialog::saveStep);
    // saveAndWait() cannot be used here, since the test has to act while the save is still
    // waiting.
    QSignalSpy finished(dialog, &RemoteConfigDialog::saveFinished);
    next(dialog);
    const AppLocalizations& l10n = AppLocalizations::current();
    ASSERT_TRUE(dialog->isLoading());
    EXPECT_TRUE(dialog->busyMessage().startsWith(l10n.oauthWaitingForBrowser()))
        << dialog->busyMessage().toStdString();
    // The waiting text is there at once, and the address is added only after the engine has
    // started its listener and logged it; the limit of 30 seconds leaves it time for that.
    ASSERT_TRUE(
        waitUntil([&] { return dialog->busyMessage().contains(QLatin1String("53682/auth?state=")); }, 30000))
        << dialog->busyMessage().toStdString();
    // Takes the address from the engine's log with the program's own reader, because its state
    // value is new on every run and cannot be written down here.
    const QString address = RemoteController::signInAddress(QString::fromUtf8(session.engine().output()));
    EXPECT_TRUE(dialog->busyMessage().endsWith(l10n.oauthOpenAddress(address)))
        << dialog->busyMessage().toStdString();
    // The address stands in a field of its own, to select, and its button copies it.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("busyOverlayAddress"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->text(), address);
    // Emptied first, so that the address found afterwards can only have come from the button.
    QGuiApplication::clipboard()->clear();
    auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("busyOverlayCopy"));
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    // The save is still open; nothing so far has ended the wait for the browser.
    EXPECT_FALSE(finished.count());
    saveShot(dialog, shotName("wizard_busy_oauth"));

    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("busyOverlayClose")), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialog->isLoading());
    // The wizard stops waiting as soon as the close mark is pressed, but the save itself ends
    // later, when the engine has given up the sign-in.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 20000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    settle();
    // The user's cancel reads as such, not as the engine's failed sign-in; everything entered
    // is kept.
    EXPECT_EQ(alertsWith(dialog, l10n.signInCancelled()).size(), 1);
    // Goes through every alert on the wizard, so a second one reporting the engine's failure
    // beside the cancel message would be caught too.
    for (CustomDialog* alert : alertsWith(dialog))
        for (QLabel* label : alert->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(l10n.failedToSaveRemoteConfig()) ||
                         label->text().contains(l10n.error()))
                << label->text().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->remoteName(), QStringLiteral("dbx"));
    // The engine is asked directly, because the remote could be gone from the program's list and
    // still stand in the configuration.
    const QJsonObject remotes = session.engineCall(QStringLiteral("config/listremotes"), {});
    EXPECT_FALSE(remotes.value("remotes").toArray().contains(QStringLiteral("dbx")))
        << QJsonDocument(remotes).toJson().toStdString();
    EXPECT_FALSE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("dbx")).has_value());
    delete dialog;
}

// The radio circles of the backend list stand out from the list in both themes, picked or not.
TEST_F(RemoteWizardTest, TheBackendListsRadioCirclesCanBeSeenInBothThemes)
{
    FakeEngine engine;
    engine.select(false);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        applyAppTheme(createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English)));
        RemoteConfigDialog* dialog = openWizard();
        // The pixels are taken from the window, so it has to be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* list = dialog->findChild<QListView*>(QStringLiteral("providerList"));
        ASSERT_TRUE(list && list->model()->rowCount() >= 2);
        // Picks the second row and leaves the first alone, so that the two rows measured below
        // show one circle of each kind.
        pick(dialog, dialog->filteredProviderNames().at(1));
        for (int row : {0, 1}) {
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            // A square of 22 pixels that starts 4 pixels inside the cell and is centred on its
            // height: for a centre at y = 20 it covers the rows 9 to 30.
            const QRect circle(cell.left() + 4, cell.center().y() - 11, 22, 22);
            EXPECT_GE(pixels::strongest(pixels::inWindow(list->viewport(), circle)), 3.0) << "row " << row;
        }
        // Closes the wizard before the theme changes, so that each theme is measured on a freshly
        // built one.
        dialog->reject();
        QApplication::processEvents();
    }
    // The theme applies to the whole program, so it is set back for the tests that follow.
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English)));
}
