/*
 * Runs the remote folder dialog against the real engine of the fixture and checks which item it
 * hands back for a start path, a clicked file, a change of remote or a cancel. Tests open it
 * through a helper that waits for the start path to be walked, and finish it through another that
 * presses OK and catches the finished signal. Listings arrive later than the calls that ask for
 * them, so tests connect to the loaded signals before acting and then wait.
 */
#include "explorer_fixture.h"
#include "model/sync_items_info.h"
#include "view/components/custom_dialog.h"
#include "view/explorer/browse_remote_folder_dialog.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/folder_tree_model.h"
#include "view/explorer/item_display.h"

#include <QJsonObject>
#include <QListWidget>

#include <QCoroSignal>

namespace {

class BrowseDialogTest : public ExplorerFixture
{
protected:
    // The base set-up comes first because it checks the scratch folder and starts the engine. Seen
    // through "work", the root then holds docs and photos, docs holds 2024 and notes.txt, and 2024
    // holds jan and plan.txt.
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        host.resize(1400, 800);
        host.show();
        make("docs/2024/jan/");
        make("docs/notes.txt");
        make("docs/2024/plan.txt");
        make("photos/");
    }
    // Returns once the dialog reports its start as done, so callers may read the current folder
    // and the tree at once. A timeout is recorded as a failure, but the dialog is still returned.
    BrowseRemoteFolderDialog* open(BrowseRemoteFolderDialog::Config config)
    {
        BrowseRemoteFolderDialog* dialog = BrowseRemoteFolderDialog::open(&host, std::move(config));
        EXPECT_TRUE(waitUntil([&] { return dialog->startDone(); }));
        return dialog;
    }
    // Presses OK and gives back what the dialog returned.
    FileItemPtr ok(BrowseRemoteFolderDialog* dialog)
    {
        FileItemPtr result;
        // A null result is a valid outcome, so a separate flag tells "finished with nothing" from
        // "never finished".
        bool done = false;
        QObject::connect(dialog, &BrowseRemoteFolderDialog::finished, [&](FileItemPtr r) {
            result = r;
            done = true;
        });
        // The flag is checked without running the event loop, so the signal has to be emitted
        // during this call.
        dialog->pressOk();
        EXPECT_TRUE(done);
        return result;
    }
    QWidget host;
};

} // namespace

TEST_F(BrowseDialogTest, StartPathIsPreselectedAndReturned)
{
    // Both spellings must lead to the same folder: "/docs/2024" is reported as "docs/2024",
    // without the leading slash.
    for (const char* path : {"docs/2024", "/docs/2024"}) {
        BrowseRemoteFolderDialog* dialog =
            open({QStringLiteral("work"), QString::fromLatin1(path), {}, false});
        EXPECT_EQ(dialog->currentFolder()->Path, "docs/2024") << path;
        EXPECT_EQ(dialog->tree()->chosenFolder()->Path, "docs/2024");
        // Preselecting docs/2024 is of use only if its row can be seen, so the parent node docs
        // must have been expanded on the way.
        FolderTreeModel::Node* docs = dialog->treeModel()->findNode("docs");
        ASSERT_TRUE(docs);
        EXPECT_TRUE(dialog->tree()->isExpanded(dialog->treeModel()->indexOf(docs)));
        if (QString::fromLatin1(path).startsWith('/')) {
            // Pending deletions are carried out first, so that leftovers of the previous round are
            // gone before the picture is taken. The result of save() is not checked, so a missing
            // target folder does not fail the test.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            dialog->dialog()->grab().save(QDir::temp().filePath("velloram-shots/browse_folder.png"));
        }
        const FileItemPtr result = ok(dialog);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Remote, "work");
        EXPECT_EQ(result->Path, "docs/2024");
    }
}

TEST_F(BrowseDialogTest, MissingPathStopsAtTheDeepestFolderAndNothingReachedReturnsNothing)
{
    // The walk enters docs, finds no "missing" in it and stays there, so "deeper" is never looked
    // up and OK returns docs.
    BrowseRemoteFolderDialog* dialog =
        open({QStringLiteral("work"), QStringLiteral("docs/missing/deeper"), {}, false});
    EXPECT_EQ(dialog->currentFolder()->Path, "docs");
    EXPECT_EQ(ok(dialog)->Path, "docs");

    BrowseRemoteFolderDialog* none = open({QString(), QString(), {}, false});
    EXPECT_TRUE(none->dialog()->findChild<QWidget*>("pleaseSelectARemote")->isVisible());
    EXPECT_EQ(ok(none), nullptr);

    // A remote whose root cannot be listed was never reached.
    BrowseRemoteFolderDialog* broken = open({QStringLiteral("nosuchremote"), QString(), {}, false});
    EXPECT_EQ(ok(broken), nullptr);
}

TEST_F(BrowseDialogTest, FileModeReturnsTheClickedFile)
{
    // The last value switches the dialog to choosing files. The column for them stays hidden until
    // a folder is selected, even though the start path has already been walked.
    BrowseRemoteFolderDialog* dialog =
        open({QStringLiteral("work"), QStringLiteral("docs"), QStringLiteral("Select file to import"), true});
    EXPECT_FALSE(dialog->fileColumnShown());
    FolderTreeModel::Node* docs = dialog->treeModel()->findNode("docs");
    ASSERT_TRUE(docs);
    bool loaded = false;
    // Connected before the folder is selected, so that the signal cannot be missed.
    QObject::connect(dialog, &BrowseRemoteFolderDialog::fileListLoaded, [&] { loaded = true; });
    dialog->onFolderSelected(docs->item, true);
    EXPECT_TRUE(dialog->fileColumnShown());
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    // docs also contains the folder 2024, but the file list holds files only, which leaves
    // notes.txt at index 0.
    ASSERT_EQ(dialog->fileList().size(), 1);
    EXPECT_EQ(dialog->fileList().first()->Name, "notes.txt");
    EXPECT_EQ(dialog->outcome(), nullptr); // no file clicked yet
    dialog->onFileClicked(0);
    const FileItemPtr result = ok(dialog);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Path, "docs/notes.txt");
    EXPECT_FALSE(result->IsDir);
}

TEST_F(BrowseDialogTest, FileModeReturnsNoFileOnceItsColumnIsHidden)
{
    // Creates the folder that the "mirror" remote points to, so that its root can be listed after
    // the switch.
    make("mirror/other/");
    BrowseRemoteFolderDialog* dialog =
        open({QStringLiteral("work"), QStringLiteral("docs"), QStringLiteral("Select file to import"), true});
    bool loaded = false;
    QObject::connect(dialog, &BrowseRemoteFolderDialog::fileListLoaded, [&] { loaded = true; });
    dialog->onFolderSelected(dialog->treeModel()->findNode("docs")->item, true);
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    dialog->onFileClicked(0);
    // Makes sure a file really was chosen; otherwise the null at the end would prove nothing about
    // the change of remote.
    ASSERT_TRUE(dialog->outcome());
    bool walked = false;
    QObject::connect(dialog, &BrowseRemoteFolderDialog::pathLoaded, [&] { walked = true; });
    // Changing the remote hides the file column, and the file clicked before must not be returned
    // from a column no longer shown.
    dialog->chooseRemote(QStringLiteral("mirror"));
    ASSERT_TRUE(waitUntil([&] { return walked; }));
    EXPECT_FALSE(dialog->fileColumnShown());
    EXPECT_EQ(ok(dialog), nullptr);
}

TEST_F(BrowseDialogTest, AnotherRemoteGetsAFreshTree)
{
    // "mirror" gets a docs folder too, so that a listing carried over from "work" would show up
    // under a path both remotes share.
    make("mirror/docs/");
    make("mirror/other/");
    BrowseRemoteFolderDialog* dialog = open({QStringLiteral("work"), QStringLiteral("docs/2024"), {}, false});
    // Kept only to compare addresses; it is not dereferenced after the switch.
    FolderTreeModel* former = dialog->treeModel();
    dialog->chooseRemote(QStringLiteral("mirror"));
    EXPECT_NE(dialog->treeModel(), former);
    // The new model is there as soon as chooseRemote returns, but its root is listed later, so the
    // children are read only after this wait.
    ASSERT_TRUE(waitUntil([&] { return dialog->treeModel()->roots().front()->listed; }));
    FolderTreeModel::Node* root = dialog->treeModel()->roots().front().get();
    QStringList names;
    for (const auto& child : root->children)
        names.append(child->item->Name);
    EXPECT_EQ(names, (QStringList{"docs", "other"}));
    EXPECT_EQ(dialog->currentFolder()->Remote, "mirror");
    // The new remote starts at its root, whose path is empty; the docs/2024 selected before is not
    // carried over.
    EXPECT_EQ(dialog->currentFolder()->Path, "");
    // The former remote's docs/2024 listing is not in this tree.
    EXPECT_FALSE(dialog->treeModel()->findNode("docs/2024"));
    EXPECT_EQ(ok(dialog)->Remote, "mirror");
}

TEST_F(BrowseDialogTest, TheRemoteColumnIsTheEnginesListWhenItOpens)
{
    // Outside the program: a remote is added and another deleted.
    engine->call(
        QStringLiteral("config/create"),
        {{"name", "fresh"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", scratch.path()}}}});
    // "mirror" was in the configuration when the engine started, so a list remembered from then
    // would still contain it and lack "fresh".
    engine->call(QStringLiteral("config/delete"), {{"name", "mirror"}});
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    BrowseRemoteFolderDialog* dialog = open({QStringLiteral("work"), QString(), {}, false});
    // Local paths come first, then the remotes. The lists are compared entry by entry, so the
    // order counts as well as the names.
    const QStringList expected{"/", "fresh", "work", "disk"};
    EXPECT_TRUE(waitUntil([&] { return dialog->remoteNames() == expected; }))
        << dialog->remoteNames().join(',').toStdString();
    auto* column = dialog->dialog()->findChild<QListWidget*>(QStringLiteral("browseRemoteList"));
    ASSERT_TRUE(column);
    QStringList rows;
    // The rows of the widget are read too, so that the column on screen is checked and not just
    // the list behind it.
    for (int i = 0; i < column->count(); ++i)
        rows << column->item(i)->text();
    EXPECT_EQ(rows, expected);
    dialog->pressCancel();
}

TEST_F(BrowseDialogTest, ShowAwaitsTheOutcome)
{
    bool done = false;
    // Starts as a real item, so that null at the end proves the coroutine stored the outcome.
    FileItemPtr result = std::make_shared<FileItem>();
    // The closure is a temporary that is gone after this statement, while the coroutine goes on.
    // Everything is therefore passed as parameters, which are copied into the coroutine's frame,
    // and nothing is captured.
    [](QWidget* host, FileItemPtr* result, bool* done) -> QCoro::Task<void> {
        BrowseRemoteFolderDialog::Config config{QStringLiteral("work"), QString(), {}, false};
        *result = co_await BrowseRemoteFolderDialog::show(host, std::move(config));
        *done = true;
    }(&host, &result, &done);
    BrowseRemoteFolderDialog* dialog = nullptr;
    // The awaiting form does not hand out the dialog, so it is looked up under the host. The
    // pointer stays null until the dialog exists, hence the test before startDone().
    ASSERT_TRUE(waitUntil([&] {
        dialog = host.findChild<BrowseRemoteFolderDialog*>();
        return dialog && dialog->startDone();
    }));
    dialog->pressCancel();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, nullptr);
}

// The remote list shows each remote's own icon and the disk for a local root, as the rest of the
// program does; only a name the program does not know gets the grey question mark.
TEST_F(BrowseDialogTest, TheRemoteListShowsTheDiskForALocalRoot)
{
    SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
    BrowseRemoteFolderDialog* dialog = open({QStringLiteral("work"), QString(), {}, false});
    auto* list = dialog->dialog()->findChild<QListWidget*>(QStringLiteral("browseRemoteList"));
    ASSERT_TRUE(list);
    // Expects exactly one row with this name and returns its icon at 30 pixels, the size of the
    // reference images. Without a row it returns a null image instead of reading past an empty
    // list.
    const auto iconOf = [&](const QString& name) {
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1) << name.toStdString();
        return items.isEmpty() ? QImage() : items.front()->icon().pixmap(30, 30).toImage();
    };
    const QImage unknown = unknownRemoteIcon(30).toImage();
    const QImage disk = iconOf(QStringLiteral("/"));
    EXPECT_NE(disk, unknown);
    // The expected image goes through a pixmap and back because the row's icon does the same. Both
    // then have the same pixel format and can be compared directly.
    EXPECT_EQ(disk, QPixmap::fromImage(
                        RemoteItem(QStringLiteral("/"), QStringLiteral("local"), true).getIconImage(30))
                        .toImage());
    EXPECT_NE(iconOf(QStringLiteral("work")), unknown);
    ok(dialog);
}
