/*
 * Drives the remote manager through its own buttons and checks what follows in its cards, in the
 * engine's configuration and in open explorer tabs. Most tests run against an EngineSession, while
 * one scripts a FakeHttpServer to get a refused delete and a request that hangs. Remotes changed
 * with engineCall bypass the program, so a test then either reloads the list through
 * fetchRemoteListProvider or opens the manager to see the change. Results arrive asynchronously:
 * the tests poll with waitUntil, or let pending work finish with settle, before they assert. The
 * fixture's host window is the parent of the dialogs and panels, so lookups by object name search
 * below it.
 */
#include "view/remote/remote_manager_dlg.h"

#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/jobs/job_run.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/theme_color_scheme.h"
#include "support/engine_session.h"
#include "support/fake_http_server.h"
#include "support/temp_database.h"
#include "view/components/custom_filled_button.h"
#include "view/components/theme_apply.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_view.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"
#include "view/remote/remote_test_support.h"

#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

using namespace enginetest;
using namespace remotetest;

namespace {

// The open tab of an alias, its pane and the pane's list rows by name.
QStringList rowNames(ExplorerView* pane)
{
    // A null pane gives an empty list, so a wait that compares with an expected name simply goes
    // on polling while the tab has no pane. The "." and ".." rows are left out: rows "..", "inOld"
    // give {"inOld"}.
    QStringList out;
    if (pane)
        for (const FileItemPtr& row : pane->listView()->rows())
            if (row->Name != QLatin1String(".") && row->Name != QLatin1String(".."))
                out << row->Name;
    return out;
}

// The helpers read dialog->cards() afresh on each call, so a wait built on them follows cards that
// appear or go.
class RemoteManagerTest : public RemoteViewTest
{
protected:
    static bool allUsageShown(RemoteManagerDialog* dialog)
    {
        for (RemotePanel* card : dialog->cards())
            if (!card->usageReady())
                return false;
        // Without this check a dialog that has no cards yet would count as fully measured, and a
        // wait on it would end at once.
        return !dialog->cards().isEmpty();
    }
    static RemotePanel* card(RemoteManagerDialog* dialog, const QString& name)
    {
        for (RemotePanel* card : dialog->cards())
            if (card->remoteItem().currentRemoteName == name)
                return card;
        // Null means that no card bears the name. Several callers dereference the result directly,
        // so they must know by then that the card exists.
        return nullptr;
    }
    static QStringList names(RemoteManagerDialog* dialog)
    {
        // Keeps the order of the cards, so comparing the result with a list checks the sorting as
        // well as the membership.
        QStringList out;
        for (RemotePanel* card : dialog->cards())
            out << card->remoteItem().currentRemoteName;
        return out;
    }
    // A remote "al", an alias of the session's folder "old" (which holds "inOld"; "new" holds
    // "inNew"), open in a tab of a new explorer panel that lists it.
    void openAliasTab(EngineSession& session, ExplorerPanelView** opened)
    {
        // Each folder gets one entry with a name of its own, so a listing of "al" tells by itself
        // which target the alias points at.
        QDir().mkpath(session.path(QStringLiteral("old/inOld")));
        QDir().mkpath(session.path(QStringLiteral("new/inNew")));
        session.engineCall(QStringLiteral("config/create"),
                           {{"name", "al"},
                            {"type", "alias"},
                            {"parameters", QJsonObject{{"remote", session.path(QStringLiteral("old"))}}}});
        settle();
        // The remote was created directly in the engine, so the program's own list has to be
        // loaded again before a tab is opened on it.
        runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
        // Owned by host through the parent argument, so the tests don't delete it.
        auto* panel = new ExplorerPanelView(false, 1, &host);
        panel->setGeometry(0, 0, 900, 600);
        panel->show();
        panel->addTab(QStringLiteral("al"));
        // A failed ASSERT leaves just this function, and *opened then stays as the caller set it.
        // Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE, so that they stop before
        // using a null panel.
        ASSERT_TRUE(waitUntil([&] { return rowNames(panel->paneAt(0)) == QStringList{"inOld"}; }))
            << rowNames(panel->paneAt(0)).join(',').toStdString();
        *opened = panel;
    }
};

// Takes the last wizard found below the widget, or null when there is none. It doesn't wait, so it
// suits a click that creates the wizard before it returns.
RemoteConfigDialog* openedWizard(QWidget* over)
{
    RemoteConfigDialog* wizard = nullptr;
    for (auto* candidate : over->findChildren<RemoteConfigDialog*>())
        wizard = candidate;
    return wizard;
}

} // namespace

// The stages build on one another in a single open dialog: usage, refused delete, confirmed
// delete, edit, add, open. Opening a remote has to come last because it closes the manager.
TEST_F(RemoteManagerTest, ACardPerRemoteWithItsUsageAndDeleteGuardedByAliases)
{
    // "albums" points at "photos:albums", which makes "photos" the guarded remote. "photos2"
    // begins with the same letters but isn't a target, so a guard that compared mere name prefixes
    // would wrongly refuse its deletion further down.
    EngineSession session(QStringLiteral("[photos]\ntype = local\n\n[photos2]\ntype = local\n\n"
                                         "[albums]\ntype = alias\nremote = photos:albums\n\n"
                                         "[scratch]\ntype = memory\n"));
    ASSERT_TRUE(session.ok());
    settle(); // the catalogue and the remote list load with the selection
    auto* dialog = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&host));
    // Aliases first, then by name, and the add tile last.
    EXPECT_EQ(names(dialog), (QStringList{"albums", "photos", "photos2", "scratch"}));
    ASSERT_TRUE(dialog->addTile());
    // Usage is fetched for each card separately and may take a while, hence the 20 s limit. The
    // checks on rows, ring and message below need it to be there.
    ASSERT_TRUE(waitUntil([&] { return allUsageShown(dialog); }, 20000));

    // A local disk reports its space: rows and a ring; the memory backend cannot say.
    RemotePanel* photos = card(dialog, "photos");
    EXPECT_EQ(photos->findChildren<QWidget*>(QStringLiteral("usageRow")).size(), 2);
    auto* chart = photos->findChild<QChartView*>(QStringLiteral("usageChart"));
    ASSERT_TRUE(chart);
    auto* series = static_cast<QPieSeries*>(chart->chart()->series().value(0));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->count(), 2);
    // The two slices are shares of a whole in percent; the tolerance absorbs floating-point
    // rounding.
    EXPECT_NEAR(series->sum(), 100.0, 0.001);
    RemotePanel* scratch = card(dialog, "scratch");
    EXPECT_FALSE(scratch->findChild<QChartView*>());
    auto* message = scratch->findChild<QLabel*>(QStringLiteral("usageMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), AppLocalizations::current().notMeasured());
    QTest::qWait(200); // the ring's animation
    saveShot(dialog, QStringLiteral("remote_manager.png"));
    // The theme applies to the whole application, so it is set back to light after the shot;
    // otherwise the rest of this test would run dark.
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::dark, QLocale(QLocale::English)));
    QTest::qWait(200);
    saveShot(dialog, QStringLiteral("remote_manager_dark.png"));
    applyAppTheme(createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English)));

    // An alias points into "photos": deleting it is refused.
    QTest::mouseClick(photos->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    const QString warning = AppLocalizations::current().remoteDeleteAliasWarning(QStringLiteral("albums"));
    // Checked without a wait: the refusal has to be on screen by the time the click returns. The
    // next line makes sure that no confirmation was offered beside it.
    ASSERT_EQ(alertsWith(photos->window(), warning).size(), 1);
    EXPECT_FALSE(photos->window()->findChild<CustomDialog*>(QStringLiteral("deleteConfirmation")));
    pressAlertButton(alertsWith(photos->window(), warning)[0]);
    // A non-empty answer from config/get means that the engine still has the remote. The same call
    // is used below with isEmpty() to show that one is gone.
    EXPECT_FALSE(session.engineCall(QStringLiteral("config/get"), {{"name", "photos"}}).isEmpty());

    // "photos2" has no alias: confirmed, it goes, and so does its card.
    RemotePanel* photos2 = card(dialog, "photos2");
    QTest::mouseClick(photos2->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    CustomDialog* confirmation = nullptr;
    // The assignment inside the condition is intended: the wait ends once the dialog is found, and
    // the pointer is kept for the click that follows.
    ASSERT_TRUE(waitUntil([&] {
        return (confirmation =
                    photos2->window()->findChild<CustomDialog*>(QStringLiteral("deleteConfirmation")));
    }));
    QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    // The comparison covers the whole list, so it also shows that no other card went. The photos2
    // pointer isn't used from here on, as its card has left the dialog.
    ASSERT_TRUE(waitUntil([&] { return names(dialog) == QStringList{"albums", "photos", "scratch"}; }));
    EXPECT_TRUE(session.engineCall(QStringLiteral("config/get"), {{"name", "photos2"}}).isEmpty());
    EXPECT_TRUE(usageLogged(QStringLiteral("click_delete_remote")));

    // Edit opens the wizard on that remote.
    QTest::mouseClick(card(dialog, "scratch")->findChild<QPushButton*>(QStringLiteral("editButton")),
                      Qt::LeftButton);
    RemoteConfigDialog* wizard = nullptr;
    for (auto* candidate : dialog->findChildren<RemoteConfigDialog*>())
        wizard = candidate;
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->isEditMode());
    EXPECT_EQ(wizard->remoteName(), QStringLiteral("scratch"));
    // Discards the wizard without saving. It also has to be gone before the add tile is clicked,
    // because the next search takes whichever wizard it finds last.
    delete wizard;
    settle();

    // The add tile's wizard: once saved, the manager stays open with the new card.
    QTest::mouseClick(dialog->addTile(), Qt::LeftButton);
    wizard = nullptr;
    for (auto* candidate : dialog->findChildren<RemoteConfigDialog*>())
        wizard = candidate;
    ASSERT_TRUE(wizard);
    EXPECT_FALSE(wizard->isEditMode());
    // The provider is chosen by its position in the filtered list, not by name, so the index is
    // looked up rather than written as a number.
    wizard->onSelectedProvider(wizard->filteredProviderNames().indexOf(QStringLiteral("local")));
    wizard->goToStep(RemoteConfigDialog::nameStep);
    wizard->findChild<QLineEdit*>(QStringLiteral("remoteNameField"))->setText(QStringLiteral("added"));
    wizard->goToStep(RemoteConfigDialog::saveStep);
    // On the save step, moving to the next page is what saves the remote; the new card then shows
    // up asynchronously.
    wizard->nextPage();
    ASSERT_TRUE(waitUntil([&] { return names(dialog).contains(QStringLiteral("added")); }));
    EXPECT_TRUE(dialog->isVisible());
    settle();

    // Open closes the manager.
    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::mouseClick(card(dialog, "photos")->findChild<QPushButton*>(QStringLiteral("openButton")),
                      Qt::LeftButton);
    // Counted straight after the click, so the dialog must finish within it, and exactly once.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(usageLogged(QStringLiteral("click_open_remote")));
    settle();
}

// Uses a scripted server so that "broken" answers without figures and refuses its deletion, while
// "slow" never answers the usage request.
TEST_F(RemoteManagerTest, ARefusedDeleteKeepsTheCardAndATimeOutIsNotMeasured)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Requests are told apart by path, then by whether the body contains "slow". So
    // /operations/about for "slow" hangs, while for "broken" it returns the default response,
    // which carries no figures. Any deletion gets status 500. The handler is set before the
    // connection is selected, so the first requests already meet it.
    server.setHandler([](const FakeHttpServer::Request& request) {
        FakeHttpServer::Response response;
        if (request.path == "/config/listremotes")
            response.body = R"({"remotes":["slow","broken"]})";
        else if (request.path == "/config/get")
            response.body = request.body.contains("slow") ? R"({"type":"drive"})" : R"({"type":"s3"})";
        else if (request.path == "/operations/about")
            response.hang = request.body.contains("slow");
        else if (request.path == "/config/delete")
            response.status = 500;
        return response;
    });
    select(connectionTo(server.address(), {}, {}, false));
    // Lives on the stack and is declared after the server, so it is destroyed first, while the
    // server still exists.
    RemoteManagerDialog dialog(&host);
    dialog.open();
    EXPECT_EQ(dialog.cards().size(), 2);
    // Every figure missing: not measured either.
    ASSERT_TRUE(waitUntil([&] { return card(&dialog, "broken")->usageReady(); }));
    EXPECT_EQ(card(&dialog, "broken")->findChild<QLabel*>(QStringLiteral("usageMessage"))->text(),
              AppLocalizations::current().notMeasured());

    RemotePanel* broken = card(&dialog, "broken");
    QTest::mouseClick(broken->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    CustomDialog* confirmation = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (confirmation = dialog.findChild<CustomDialog*>(QStringLiteral("deleteConfirmation")));
    }));
    QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    // The request count shows merely that the deletion was sent. The settle after it lets the
    // refusal be handled; without it the card count could pass before the answer had any effect.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/config/delete") == 1; }));
    settle();
    EXPECT_EQ(dialog.cards().size(), 2);

    // The engine that never answers: after 10 s the card says it was not measured.
    ASSERT_TRUE(waitUntil([&] { return card(&dialog, "slow")->usageReady(); }, 15000));
    EXPECT_EQ(card(&dialog, "slow")->findChild<QLabel*>(QStringLiteral("usageMessage"))->text(),
              AppLocalizations::current().notMeasured());
}

// Follows a change of target through the whole chain: wizard, engine configuration, listing of the
// tab that was already open, and a write made from that tab.
TEST_F(RemoteManagerTest, AnEditedRemotesOpenTabListsAndWritesItsNewTarget)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    ExplorerPanelView* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(openAliasTab(session, &panel));

    // The Remote Manager's Edit: the alias points at another folder.
    auto* manager = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&host));
    QTest::mouseClick(card(manager, "al")->findChild<QPushButton*>(QStringLiteral("editButton")),
                      Qt::LeftButton);
    RemoteConfigDialog* wizard = openedWizard(manager);
    ASSERT_TRUE(wizard);
    QSignalSpy prefilled(wizard, &RemoteConfigDialog::prefillFinished);
    // The stored options are filled in asynchronously. Typing before that has finished would race
    // with the prefill, which could put the old target back.
    ASSERT_TRUE(waitUntil([&] { return prefilled.count() == 1; }));
    wizard->goToStep(RemoteConfigDialog::optionsStep);
    auto* target = wizard->findChild<QLineEdit*>(QStringLiteral("optionField:remote"));
    ASSERT_TRUE(target);
    target->setFocus();
    // The old path is selected so that the typed one replaces it; otherwise the new path would be
    // added to the old. Key events are used because QLineEdit::setText doesn't emit textEdited, as
    // a user's typing does.
    target->selectAll();
    QTest::keyClicks(target, session.path(QStringLiteral("new")));
    wizard->goToStep(RemoteConfigDialog::saveStep);
    // The spy has to exist before the click, or a quick save could signal unseen.
    QSignalSpy saved(wizard, &RemoteConfigDialog::saveFinished);
    QTest::mouseClick(wizard->findChild<CustomFilledButton*>(QStringLiteral("nextButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }, 20000));
    // The signal says that saving has ended; its first argument says whether it succeeded.
    ASSERT_TRUE(saved.at(0).at(0).toBool());

    // The engine lists the new folder at once, and so does the open tab.
    const QJsonArray listed =
        session.engineCall(QStringLiteral("operations/list"), {{"fs", "al:"}, {"remote", ""}})
            .value("list")
            .toArray();
    // Must hold before first() is called below, which needs a non-empty array.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().toObject().value("Name").toString(), QStringLiteral("inNew"));
    ASSERT_TRUE(waitUntil([&] { return rowNames(panel->paneAt(0)) == QStringList{"inNew"}; }))
        << rowNames(panel->paneAt(0)).join(',').toStdString();

    // New Folder in the tab lands in the new folder on disk.
    ExplorerView* pane = panel->paneAt(0);
    // The folder is taken from the pane itself, so the write goes wherever the open tab now
    // believes it is.
    pane->commands()->onCreateDirectory(pane->listView()->currentFolder());
    QLineEdit* name = nullptr;
    // Dialogs are searched by object name below host, and a hidden one is passed over, so the keys
    // go to the field the user would see.
    ASSERT_TRUE(waitUntil([&] {
        for (CustomDialog* dialog : host.findChildren<CustomDialog*>(QStringLiteral("createDirectoryDialog")))
            if (dialog->isVisible())
                name = dialog->findChild<QLineEdit*>(QStringLiteral("folderNameField"));
        return name != nullptr;
    }));
    QTest::keyClicks(name, QStringLiteral("made"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(session.path(QStringLiteral("new/made"))).isDir(); }));
    // Means something only after the wait above: once "new/made" exists the write is done, so a
    // missing "old/made" shows that it didn't go to the former target.
    EXPECT_FALSE(QFileInfo::exists(session.path(QStringLiteral("old/made"))));
    // At least one request to clear the engine's cached remotes was received. The next test
    // changes the remote without going through that step.
    EXPECT_FALSE(session.received().requestsTo("/fscache/clear").isEmpty());
    settle();
    delete manager;
}

// Same change of target as in the test above, but made by a direct engine call, with neither the
// manager nor the wizard involved.
TEST_F(RemoteManagerTest, ARemoteEditedBesideTheProgramListsItsNewTargetInItsOpenTab)
{
    EngineSession session;
    ASSERT_TRUE(session.ok());
    ExplorerPanelView* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(openAliasTab(session, &panel));

    // The engine's remote changes without the program dropping what the engine made of it (in
    // a terminal, or read by a load while an edit of the program runs): the next load shows it.
    session.engineCall(
        QStringLiteral("config/update"),
        {{"name", "al"}, {"parameters", QJsonObject{{"remote", session.path(QStringLiteral("new"))}}}});
    // The update told the program nothing; this load is what has to notice the new target and make
    // the open tab list again.
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    ASSERT_TRUE(waitUntil([&] { return rowNames(panel->paneAt(0)) == QStringList{"inNew"}; }))
        << rowNames(panel->paneAt(0)).join(',').toStdString();
    settle();
}

// Gives one remote two uses, an open tab and a stored job, then follows both through the question,
// the deletion, a run of the job and the remote's return under the same name.
TEST_F(RemoteManagerTest, DeletingARemoteInUseNamesItsUsesAndItsTabAndJobSayItIsGone)
{
    // Declared before the session, so it outlives it; the job below is stored and read back while
    // it exists.
    TempDatabase database;
    EngineSession session;
    ASSERT_TRUE(session.ok());
    QDir().mkpath(session.path(QStringLiteral("data/inData")));
    session.engineCall(QStringLiteral("config/create"),
                       {{"name", "cr"},
                        {"type", "alias"},
                        {"parameters", QJsonObject{{"remote", session.path(QStringLiteral("data"))}}}});
    settle();
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    Job job;
    job.title = QStringLiteral("nightly");
    job.type = static_cast<qint64>(Job::kOneWay);
    job.srcRemote = QStringLiteral("cr");
    job.srcPath = QString();
    job.dstRemote = QStringLiteral("/");
    job.dstPath = session.itemPath(QStringLiteral("copy"));
    job.configJson = QStringLiteral("{}");
    job.isChildJob = QStringLiteral("false");
    // Ties the job to the connection in use, whose remotes the manager is about to show.
    job.connectionName = connectionControllerProvider().selectedConnection()->displayName;
    // The id is kept so that the job can be read back from the store after the deletion.
    job.id = runTask(Job::insert(job));
    auto* panel = new ExplorerPanelView(false, 1, &host);
    panel->setGeometry(0, 0, 900, 600);
    panel->show();
    panel->addTab(QStringLiteral("cr"));
    ASSERT_TRUE(waitUntil([&] { return rowNames(panel->paneAt(0)) == QStringList{"inData"}; }))
        << rowNames(panel->paneAt(0)).join(',').toStdString();

    // The question names the open tab and the stored job.
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* manager = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&host));
    RemotePanel* crCard = card(manager, "cr");
    ASSERT_TRUE(crCard);
    QTest::mouseClick(crCard->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    CustomDialog* confirmation = nullptr;
    // Being found isn't enough: the labels are read next, so the dialog must also be on screen.
    ASSERT_TRUE(waitUntil([&] {
        confirmation = manager->findChild<CustomDialog*>(QStringLiteral("deleteConfirmation"));
        return confirmation && confirmation->isVisible();
    }));
    // The text of all the labels is joined, so the check holds however the dialog spreads its
    // sentences. Here it must contain the question about "cr", the sentence for 1 tab and the one
    // naming "nightly".
    QString question;
    for (QLabel* label : confirmation->findChildren<QLabel*>())
        question += label->text() + QLatin1Char('\n');
    for (const QString& part : {l10n.sureToDelete(QStringLiteral("cr")), l10n.remoteOpenInTabs(1),
                                l10n.remoteUsedByJobs(QStringLiteral("nightly"))})
        EXPECT_TRUE(question.contains(part)) << question.toStdString() << "\nlacks " << part.toStdString();
    saveShot(confirmation, QStringLiteral("remote_delete_in_use.png"));
    QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    // Waits for the program's list to drop the remote, then asks the engine separately, since the
    // two could disagree.
    ASSERT_TRUE(waitUntil([&] { return !fetchRemoteListProvider().getRemoteItem(QStringLiteral("cr")); }));
    EXPECT_TRUE(session.engineCall(QStringLiteral("config/get"), {{"name", "cr"}}).isEmpty());

    // The tab says the remote is gone; the job is kept, and its run says so in plain words.
    ASSERT_TRUE(waitUntil([&] {
        auto* gone = panel->findChild<QLabel*>(QStringLiteral("remoteGoneText"));
        return gone && gone->isVisible() && gone->text() == l10n.remoteNoLongerExists(QStringLiteral("cr"));
    }));
    // The tab itself stays, but has no pane while the message is shown, so paneAt(0) is null.
    EXPECT_FALSE(panel->paneAt(0));
    // Read from the store again instead of using the local copy, to show that the deletion left
    // the job and its source name untouched.
    const Job stored = runTask(Job::get(*job.id.value));
    EXPECT_EQ(stored.srcRemote.valueOr(QString()), QStringLiteral("cr"));
    QString told;
    runTask(runSyncAndShowDialog(ViewRef::global(), stored, {}, false,
                                 [&](const QString&, const QString& message, bool) { told = message; }));
    EXPECT_EQ(told, l10n.remoteNoLongerExists(QStringLiteral("cr")));
    // The run must stop before anything reaches the engine: the message alone wouldn't show that
    // no sync was attempted.
    EXPECT_TRUE(session.received().requestsTo("/sync/sync").isEmpty());

    // Made again under that name, the tab shows it again.
    session.engineCall(QStringLiteral("config/create"),
                       {{"name", "cr"},
                        {"type", "alias"},
                        {"parameters", QJsonObject{{"remote", session.path(QStringLiteral("data"))}}}});
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    // The pane may still be null when polling begins. rowNames then returns an empty list, and the
    // wait goes on until the pane is back and lists "inData".
    EXPECT_TRUE(waitUntil([&] { return rowNames(panel->paneAt(0)) == QStringList{"inData"}; }));
    settle();
    delete manager;
}

// The manager shows the engine's remotes as they are when it opens, also after a change made
// outside the program.
TEST_F(RemoteManagerTest, TheCardsAreTheEnginesRemotesWhenTheManagerOpens)
{
    EngineSession session(QStringLiteral("[old]\ntype = memory\n"));
    ASSERT_TRUE(session.ok());
    settle();
    // Makes sure that the program really holds "old" before the engine changes, so the later check
    // starts from an outdated list.
    ASSERT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("old")));
    session.engineCall(QStringLiteral("config/create"),
                       {{"name", "fresh"}, {"type", "memory"}, {"parameters", QJsonObject{}}});
    // No reload follows here on purpose: opening the manager has to bring in both changes by
    // itself.
    session.engineCall(QStringLiteral("config/delete"), {{"name", "old"}});
    auto* dialog = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&host));
    // Polls because the cards may still be those of the earlier list when show() returns. The
    // match is exact, so "old" must be gone as well as "fresh" present.
    EXPECT_TRUE(waitUntil([&] { return names(dialog) == QStringList{"fresh"}; }))
        << names(dialog).join(',').toStdString();
    dialog->reject();
}

// With many remotes the cards lie whole in a scrolling grid at any window size: none is drawn
// over another, the manager stays inside the window, and every card's Open button can be
// scrolled to and seen.
TEST_F(RemoteManagerTest, FiftyCardsLieWholeInAScrollingGridAtEveryWindowSize)
{
    QString config;
    // Even numbers give memory remotes and odd ones local disks, padded to two digits: 0 gives
    // "mem00", 1 gives "disk01", 49 gives "disk49". The grid thus mixes 25 cards that show a ring
    // with 25 that show a message.
    for (int i = 0; i < 50; ++i)
        config += (i % 2 ? QStringLiteral("[disk%1]\ntype = local\n\n")
                         : QStringLiteral("[mem%1]\ntype = memory\n\n"))
                      .arg(i, 2, 10, QLatin1Char('0'));
    EngineSession session(config);
    ASSERT_TRUE(session.ok());
    settle();
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        host.resize(size);
        // Opened anew for each size, after host has been resized, so the layout is made for that
        // window from the start.
        auto* dialog = static_cast<RemoteManagerDialog*>(RemoteManagerDialog::show(&host));
        ASSERT_EQ(dialog->cards().size(), 50);
        // Positions are measured only after the usage has arrived, because rows, rings and
        // messages change what the cards hold.
        ASSERT_TRUE(waitUntil([&] { return allUsageShown(dialog); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible() && dialog->frame()->height() > 0; }));
        EXPECT_TRUE(dialog->rect().contains(dialog->frame()->geometry()))
            << dialog->frame()->geometry().height() << " in " << dialog->height();
        auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        QWidget* grid = scroll->widget();
        // All rectangles are mapped to the grid's coordinates, which makes them comparable
        // wherever the view is scrolled.
        QList<QRect> placed;
        for (RemotePanel* card : dialog->cards())
            placed << QRect(card->mapTo(grid, QPoint(0, 0)), card->size());
        if (dialog->addTile())
            placed << QRect(dialog->addTile()->mapTo(grid, QPoint(0, 0)), dialog->addTile()->size());
        // Compares each pair once; 50 cards and the add tile make 51 * 50 / 2 = 1275 pairs.
        // Neighbours that merely touch pass, since QRect::intersects needs a shared pixel.
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " and " << j;
        for (RemotePanel* card : dialog->cards()) {
            auto* open = card->findChild<QPushButton*>(QStringLiteral("openButton"));
            ASSERT_TRUE(open);
            // Catches a card squeezed so far that its button sticks out, which the overlap check
            // wouldn't notice.
            EXPECT_TRUE(card->rect().contains(QRect(open->mapTo(card, QPoint(0, 0)), open->size())))
                << card->remoteItem().currentRemoteName.toStdString();
            // With margins of 0 the view scrolls just far enough. The button's place is mapped to
            // the viewport after this call, because scrolling moves it.
            scroll->ensureWidgetVisible(open, 0, 0);
            EXPECT_TRUE(scroll->viewport()->rect().contains(
                QRect(open->mapTo(scroll->viewport(), QPoint(0, 0)), open->size())))
                << card->remoteItem().currentRemoteName.toStdString();
        }
        // The file name is fixed, so a shot at the second size would replace the first.
        if (size.width() == 1280)
            saveShot(dialog, QStringLiteral("remote_manager_fifty.png"));
        // Becomes null if closing deletes the dialog, where the plain pointer would dangle. The
        // wait accepts either outcome, deleted or hidden, so that the next size starts without
        // this dialog on screen.
        QPointer<CustomDialog> closing(dialog);
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return closing.isNull() || !closing->isVisible(); }));
    }
}
