/*
 * Checks the folder tree beside the file list: lazy unfolding, reloads after outside changes, the
 * popup menu, drags, clipboard keys and the painting of the loading arc. Folders are made in a
 * scratch directory that the remote "work" shows, and a tree is opened on them with a chosen
 * folder. Listings run as coroutines, so a test waits for a node to appear and then for running
 * listings to end before it looks at the model. Clipboard, drag target and key state are shared by
 * the process, so tests clear them where leftovers would matter.
 */
#include "controller/fetch_child_file_items.h"
#include "controller/provider/drag_target_provider.h"
#include "explorer_fixture.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/item_display.h"

#include "controller/provider/copy_cut_paste_state_provider.h"
#include "controller/provider/job_status_provider.h"
#include <QApplication>
#include <QCoroTimer>
#include <QEnterEvent>
#include <QMenu>
#include <csignal>
#include <sys/types.h>

namespace {

using Node = FolderTreeModel::Node;

// Gives the direct children in the model's order, so comparisons also check the sorting.
QStringList childNames(const Node* node)
{
    QStringList out;
    for (const auto& child : node->children)
        out.append(child->item->Name);
    return out;
}

// Leaves out separators but keeps disabled entries, so a label in this list does not mean that the
// entry can be used.
QStringList menuLabels(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            out.append(action->text());
    return out;
}

class ExplorerTreeViewTest : public ExplorerFixture
{
protected:
    // The root has an empty path and is shown as "/". Callbacks in these tests capture locals by
    // reference, so those locals must be declared before the returned tree: they are then
    // destroyed after it.
    std::unique_ptr<ExplorerTreeView> open(const QString& remote, const FileItemPtr& selected,
                                           ExplorerTreeView::Callbacks callbacks = {})
    {
        FileItemPtr root = folder(remote, QString());
        root->Name = QStringLiteral("/");
        auto tree = std::make_unique<ExplorerTreeView>(QList<FileItemPtr>{root}, selected, 0, callbacks);
        tree->resize(400, 600);
        tree->show();
        return tree;
    }
    static void settleListings(ExplorerTreeView& tree)
    {
        // The short wait gives listings a chance to start. Without it the first poll could find no
        // node loading and return before the work had begun.
        QTest::qWait(50);
        waitUntil([&] {
            bool loading = false;
            // The lambda calls itself for the children and therefore needs a named std::function.
            // The flag starts as false on each poll, so one loading node anywhere in the tree
            // keeps the wait going.
            std::function<void(const Node*)> walk = [&](const Node* n) {
                loading = loading || n->loading;
                for (const auto& c : n->children)
                    walk(c.get());
            };
            for (const auto& r : tree.model()->roots())
                walk(r.get());
            return !loading;
        });
    }
};

} // namespace

TEST(FolderPaths, BelowUsesASlashBoundary)
{
    // A plain prefix test would put a/bc below a/b; the slash boundary prevents that. The empty
    // folder is the root: "x" lies below it, while the empty path is the same folder and so not
    // below.
    const struct
    {
        const char* path;
        const char* folder;
        bool sameOrBelow;
        bool below;
    } cases[] = {
        {"a/b", "a", true, true},     {"a/bc", "a/b", false, false}, {"a/b", "a/b", true, false},
        {"a/b/c", "a/b", true, true}, {"x", "", true, true},         {"", "", true, false},
        {"ab", "a", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameOrBelow(c.path, c.folder), c.sameOrBelow) << c.path << " / " << c.folder;
        EXPECT_EQ(isBelow(c.path, c.folder), c.below) << c.path << " / " << c.folder;
    }
}

TEST_F(ExplorerTreeViewTest, UnfoldsLazilyDownToTheSelectedFolder)
{
    make("docs/2024/q1/");
    make("docs/old/");
    make("photos/");
    make("readme.txt");
    // To reach docs/2024 the tree has to list the root and docs. The chosen folder itself and its
    // sibling photos stay unlisted until they are opened.
    auto tree = open("work", folder("work", "docs/2024"));
    Node* root = tree->model()->roots().front().get();
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("docs/2024", QString("work")) != nullptr; }));
    settleListings(*tree);
    // Only the folders on the way are listed; the tree holds folders only.
    EXPECT_EQ(childNames(root), (QStringList{"docs", "photos"}));
    Node* docs = tree->model()->findNode("docs");
    EXPECT_TRUE(docs->listed);
    EXPECT_TRUE(tree->tree()->isExpanded(tree->model()->indexOf(docs)));
    Node* year = tree->model()->findNode("docs/2024");
    EXPECT_FALSE(year->listed);
    EXPECT_FALSE(tree->model()->findNode("photos")->listed);
    EXPECT_EQ(tree->tree()->chosenFolder()->Path, "docs/2024");

    // Opening a folder by its leading button lists it once and expands it.
    Node* photos = tree->model()->findNode("photos");
    emit tree->tree()->leadingPressed(tree->model()->indexOf(photos));
    ASSERT_TRUE(waitUntil([&] { return photos->listed && !photos->loading; }));
    EXPECT_TRUE(photos->children.empty());
    // Before its listing a folder may or may not have children. Once it is listed and found empty,
    // the model must deny children, so that the row no longer offers to unfold.
    EXPECT_FALSE(tree->model()->hasChildren(tree->model()->indexOf(photos)));

    // A tap selects the folder for the pane and lists it again, without opening it.
    FileItemPtr selected;
    ExplorerTreeView::Callbacks callbacks;
    auto tapped = open("work", folder("work", QString()), {[&](FileItemPtr f) { selected = f; }, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return tapped->model()->roots().front()->listed; }));
    Node* tappedDocs = tapped->model()->findNode("docs");
    ASSERT_TRUE(tappedDocs);
    // The callback is checked straight after the tap, so it has to run before the listing is done.
    // It receives the node's own item, not a copy.
    tapped->tap(tappedDocs);
    EXPECT_EQ(selected, tappedDocs->item);
    ASSERT_TRUE(waitUntil([&] { return tappedDocs->listed && !tappedDocs->loading; }));
    EXPECT_FALSE(tapped->tree()->isExpanded(tapped->model()->indexOf(tappedDocs)));
}

TEST_F(ExplorerTreeViewTest, VanishedFoldersTakeTheirSubtreeAndMarkedFoldersAreListedAgain)
{
    make("a/b/c/");
    make("a/bc/");
    auto tree = open("work", folder("work", "a/b/c"));
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a/b/c") != nullptr; }));
    settleListings(*tree);
    Node* a = tree->model()->findNode("a");
    EXPECT_EQ(childNames(a), (QStringList{"b", "bc"}));
    // Keeps the bare pointer to compare later: the reload must merge into the existing nodes,
    // because a rebuilt node would lose its expansion and listed state.
    Node* bc = tree->model()->findNode("a/bc");

    // Changes the disk behind the tree's back, one folder gone and one added. The new folder's
    // appearance then shows that the listing made after the change has been merged.
    QDir(scratch.filePath("a/b")).removeRecursively();
    make("a/new/");
    tree->reloadRequired("a");
    ASSERT_TRUE(waitUntil([&] { return childNames(tree->model()->findNode("a")).contains("new"); }));
    EXPECT_FALSE(tree->model()->findNode("a/b"));
    EXPECT_FALSE(tree->model()->findNode("a/b/c"));
    // a/bc shares the letters of a/b but is not below it: its node stays.
    EXPECT_EQ(tree->model()->findNode("a/bc"), bc);
    // The reload marks the folder's item; the mark has to be gone once the listing is in, or the
    // folder would count as outdated still. An unset flag is read as not marked.
    EXPECT_FALSE(tree->model()->findNode("a")->item->Dirty.value_or(false));
}

// Two jobs that end one after the other each have the folder listed again: a listing that
// started before the second job ended and answers after the newer one leaves the newer rows.
TEST_F(ExplorerTreeViewTest, AListingOverTakenByANewerOneDoesNotTakeItsPlace)
{
    make("a/");
    auto tree = open("work", folder("work", QString()));
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a") != nullptr; }));
    settleListings(*tree);

    // Order of events: call 1 reads {a} and is held, b is created, call 2 reads {a, b} and is
    // shown, then call 1 is let go with its old {a}. The tree must still show {a, b}.
    int calls = 0;
    bool held = false;
    bool release = false;
    bool firstAnswered = false;
    tree->model()->setLister([&](FileItemPtr folder) -> QCoro::Task<FolderTreeModel::Listing> {
        const int call = ++calls;
        // Fetches before holding, so the first call carries rows from the time before b existed.
        // Holding first would let it read b as well and the test would prove nothing.
        FileListing listing = co_await fetchChildFileItems(std::move(folder), true);
        if (call == 1) {
            held = true;
            // Polls with a sleeping coroutine, which hands control back to the event loop; a
            // blocking wait would also stop the second listing.
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            firstAnswered = true;
        }
        co_return FolderTreeModel::Listing{std::move(listing.items), listing.failed, listing.error};
    });
    tree->reloadRequired(QString());
    ASSERT_TRUE(waitUntil([&] { return held; }));
    make("b/");
    tree->reloadRequired(QString());
    ASSERT_TRUE(waitUntil([&] { return childNames(tree->model()->roots().front().get()).contains("b"); }));
    release = true;
    ASSERT_TRUE(waitUntil([&] { return firstAnswered; }));
    // firstAnswered is set just before the lister returns, so the late rows could only reach the
    // model after that. This wait gives them the time to do harm before the check.
    settleListings(*tree);
    EXPECT_EQ(childNames(tree->model()->roots().front().get()), (QStringList{"a", "b"}));
}

TEST_F(ExplorerTreeViewTest, SelectedFolderBelowAVanishedFolderMovesUp)
{
    make("a/b/");
    FileItemPtr selected = folder("work", "a/b");
    FileItemPtr moved;
    auto tree = open("work", selected, {[&](FileItemPtr f) { moved = f; }, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a/b") != nullptr; }));
    settleListings(*tree);
    // The selected folder vanishes while its parent stays. The pane must not be left on a path
    // that is gone, so the tree reports the parent "a" as the new selection.
    QDir(scratch.filePath("a/b")).removeRecursively();
    tree->reloadRequired("a");
    ASSERT_TRUE(waitUntil([&] { return moved != nullptr; }));
    EXPECT_EQ(moved->Path, "a");
}

TEST_F(ExplorerTreeViewTest, MenuEntriesFollowTheRootAndTheClipboard)
{
    make("docs/");
    auto remoteTree = open("work", folder("work", QString()));
    ASSERT_TRUE(waitUntil([&] { return remoteTree->model()->findNode("docs") != nullptr; }));
    QMenu* menu = remoteTree->showPopupMenu(QPoint(10, 10), remoteTree->model()->findNode("docs"));
    EXPECT_EQ(menuLabels(menu), (QStringList{"Sync", "Mount", "Download", "Upload", "Cut", "Copy", "Delete",
                                             "Rename", "New Folder", "Reload"}));
    // Without a file command handler the entries that act on files are there but disabled.
    for (QAction* action : menu->actions())
        if (action->text() == "Delete" || action->text() == "Rename" || action->text() == "New Folder")
            EXPECT_FALSE(action->isEnabled());
    // Copy puts the folder on the clipboard; the next menu offers to paste it.
    for (QAction* action : menu->actions())
        if (action->text() == "Copy")
            action->trigger();
    menu->close();
    EXPECT_EQ(CutCopyPaste::instance().items().size(), 1);
    // The root offers no Cut, Delete or Rename, and the paste entry with its count is there
    // because of the copy made just before.
    menu = remoteTree->showPopupMenu(QPoint(10, 10), remoteTree->model()->roots().front().get());
    EXPECT_EQ(menuLabels(menu), (QStringList{"Sync", "Mount", "Download", "Upload", "Copy", "Paste 1 item(s)",
                                             "New Folder", "Reload"}));
    // The root's download takes the whole remote, into a folder named after it.
    make("docs/f.txt", 3);
    // A temporary folder takes the download, so the user's own download folder is not touched.
    QTemporaryDir downloads;
    settingsControllerProvider().updateDefaultDownloadFolder(downloads.path());
    for (QAction* action : menu->actions())
        if (action->text() == "Download")
            action->trigger();
    menu->close();
    // QFileInfo gives size 0 for a file that does not exist, so waiting for the full 3 bytes
    // covers both the start and the end of the copy.
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo(downloads.filePath("work/docs/f.txt")).size() == 3; }, 15000));
    // Lets the job end before the temporary folders are removed at the end of the test.
    waitUntil([] { return jobStatusProvider().idle(); }, 15000);

    // Empties the clipboard, as the local menu would otherwise offer the paste entry as well.
    CutCopyPaste::instance().clearItems();
    FileItemPtr localRoot = folder("/", QString());
    localRoot->Name = QStringLiteral("/");
    ExplorerTreeView local({localRoot}, localRoot, 0, {});
    menu = local.showPopupMenu(QPoint(10, 10), local.model()->roots().front().get());
    EXPECT_EQ(menuLabels(menu),
              (QStringList{"Sync", "Mount", "Copy", "New Folder", "Open in Explorer", "Reload"}));
    menu->close();
}

TEST_F(ExplorerTreeViewTest, ReloadEntryAndFailedListingRetry)
{
    // The chosen folder does not exist. The tree must still list its root instead of waiting for a
    // way down that never appears.
    auto tree = open("work", folder("work", "gone"));
    FileItemPtr reloaded;
    Node* root = tree->model()->roots().front().get();
    ASSERT_TRUE(waitUntil([&] { return root->listed; }));
    ExplorerTreeView::Callbacks callbacks;
    callbacks.onReload = [&](FileItemPtr f) { reloaded = f; };
    auto withReload = open("work", folder("work", QString()), callbacks);
    QMenu* menu = withReload->showPopupMenu(QPoint(5, 5), withReload->model()->roots().front().get());
    // Reload is the last entry of the menu, so it is found by its place.
    menu->actions().last()->trigger();
    menu->close();
    EXPECT_EQ(reloaded, withReload->model()->roots().front()->item);

    // A folder whose listing fails shows the failed state, not an empty folder; it can be retried.
    auto missing = std::make_shared<FileItem>(*folder("work", "later"));
    FolderTreeModel model({missing});
    Node* node = model.roots().front().get();
    // A failed load leaves listed false and sets failed. If the node counted as listed, the folder
    // would look empty and nothing would tell the user that the listing went wrong.
    EXPECT_FALSE(runTask(model.loadChildren(node, false)));
    EXPECT_TRUE(node->failed);
    EXPECT_FALSE(node->listed);
    EXPECT_TRUE(
        model.data(model.indexOf(node), Qt::ToolTipRole).toString().startsWith("Failed to load data: "));
    make("later/inside/");
    // The folder exists by now, so the same node can be loaded again; success must clear the
    // failed state as well as fill in the children.
    EXPECT_TRUE(runTask(model.loadChildren(node, true)));
    EXPECT_FALSE(node->failed);
    EXPECT_EQ(childNames(node), QStringList{"inside"});
}

namespace {

// Records what the tree hands to the pane's file commands.
class RecordingCommands : public ExplorerFileCommands
{
public:
    void onCreateDirectory(FileItemPtr) override {}
    void onRename(FileItemPtr) override {}
    void onDelete(QList<FileItemPtr>) override {}
    void onPaste(FileItemPtr) override {}
    // Each drop overwrites the one before, so a test has to check a drop before it causes the
    // next. The first flag is not recorded.
    void onDrop(QList<FileItemPtr> items, FileItemPtr target, bool, bool isCut, bool isKeyPaste) override
    {
        dropped = items;
        dropTarget = target;
        keyPaste = isKeyPaste;
        cut = isCut;
    }
    void onCreateAlias(QString) override {}
    QList<FileItemPtr> dropped;
    FileItemPtr dropTarget;
    bool keyPaste = false;
    bool cut = false;
};

} // namespace

TEST_F(ExplorerTreeViewTest, DragsBetweenRowsAskTheDropRules)
{
    make("a/b/");
    make("a/c/");
    RecordingCommands commands;
    ExplorerTreeView::Callbacks callbacks;
    // The tree asks for the commands through this function. The object lives on the stack and is
    // declared before the tree, so the pointer stays valid for the tree's whole life.
    callbacks.commands = [&] { return static_cast<ExplorerFileCommands*>(&commands); };
    auto tree = open("work", folder("work", "a/b"), callbacks);
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a/c") != nullptr; }));
    settleListings(*tree);
    FolderTreeWidget* view = tree->tree();
    // Drag positions are global, whereas labelRect is relative to the viewport, so the row's
    // centre has to be mapped. The node must exist and its row be laid out.
    const auto centre = [&](const QString& path) {
        return view->viewport()->mapToGlobal(
            view->labelRect(tree->model()->indexOf(tree->model()->findNode(path))).center());
    };
    FileItemPtr b = tree->model()->findNode("a/b")->item;
    // Starts the drag in code, without mouse events, so the moves that follow alone decide which
    // row is the target.
    InAppDrag* drag = InAppDrag::start({b}, b, b, centre("a/b"));
    // Over itself: refused, red.
    drag->move(centre("a/b"));
    EXPECT_EQ(tree->borderColor(), QColor(0xFFF44336));
    // Over its sibling: taken, green, and the feedback names the folder.
    drag->move(centre("a/c"));
    EXPECT_EQ(tree->borderColor(), QColor(0xFF4CAF50));
    EXPECT_EQ(dragTargetProvider().state(), tree->model()->findNode("a/c")->item);
    EXPECT_EQ(drag->feedback()->actionText(), "Move to");
    drag->finish(centre("a/c"));
    ASSERT_EQ(commands.dropped.size(), 1);
    EXPECT_EQ(commands.dropped.first(), b);
    EXPECT_EQ(commands.dropTarget->Path, "a/c");
    EXPECT_FALSE(commands.keyPaste);
    EXPECT_FALSE(dragTargetProvider().state());

    // A keyboard paste over the tree drops the clipboard into the selected folder and empties it.
    CutCopyPaste::instance().clearItems();
    // Cuts a/c while a/b is the selected folder, so the recorded target shows that the paste goes
    // to the selection and not to the folder on the clipboard. Being a cut, it must also arrive
    // with the cut flag.
    CutCopyPaste::instance().cutItem(tree->model()->findNode("a/c")->item);
    tree->pasteItems();
    EXPECT_EQ(commands.dropTarget->Path, "a/b");
    EXPECT_TRUE(commands.keyPaste);
    EXPECT_TRUE(commands.cut);
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
}

TEST_F(ExplorerTreeViewTest, ClipboardKeysOverTheTreeTakeTheSelectedFolder)
{
    make("a/b/");
    auto tree = open("work", folder("work", "a/b"));
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a/b") != nullptr; }));
    CopyCutPasteStateNotifier& keys = copyCutPasteStateProvider();
    keys.resetState();
    // Outside the tree a copy key changes nothing here.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tree.get(), &leave);
    // The real mouse pointer may rest over the test window, so the attribute is cleared by hand in
    // addition to the leave event.
    tree->setAttribute(Qt::WA_UnderMouse, false);
    QTest::qWait(20);
    keys.setCopyPressed();
    // A check that nothing happened needs some time for a wrong reaction to show; without the wait
    // it would pass too early.
    QTest::qWait(20);
    EXPECT_FALSE(CutCopyPaste::instance().hasItems());
    keys.resetState();

    // The tree takes clipboard keys only while the pointer is over it, so an enter event is sent
    // in place of a real mouse movement.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tree.get(), &enter);
    QTest::qWait(20);
    keys.setCopyPressed();
    ASSERT_TRUE(waitUntil([] { return CutCopyPaste::instance().hasItems(); }));
    EXPECT_EQ(CutCopyPaste::instance().items().first(), tree->selectedFolder());
    EXPECT_FALSE(CutCopyPaste::instance().isCutMode);
    // The key press has been used up: pressed is off again and waiting is on, so the same press
    // cannot be handled twice.
    EXPECT_TRUE(keys.state().isCopyWaiting);
    EXPECT_FALSE(keys.state().isCopyPressed);
    EXPECT_EQ(tree->borderColor(), QColor(0xFF4CAF50));
    keys.resetState();
}

namespace {

// Records where the viewport was painted, and whether the watched row was listing then.
struct PaintLog : QObject
{
    // Has to be set before the filter is installed, because calling an empty std::function throws
    // on the first paint event.
    std::function<bool()> loading;
    QList<std::pair<QRegion, bool>> paints;
    // Runs before the viewport handles the event. Returning false passes the event on, so painting
    // goes ahead as usual and is only noted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.append({static_cast<QPaintEvent*>(event)->region(), loading()});
        return false;
    }
};

} // namespace

// A click on a folder lists it with a turning arc in its row; once the listing is in, the arc's
// place is painted again, so that no frozen arc stays.
TEST_F(ExplorerTreeViewTest, TheLoadingArcIsPaintedAwayWhenTheListingEnds)
{
    make("a/b/");
    make("a/c/d/");
    auto tree = open("work", folder("work", "a/b"));
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a/c") != nullptr; }));
    settleListings(*tree);
    FolderTreeWidget* view = tree->tree();
    Node* c = tree->model()->findNode("a/c");
    ASSERT_FALSE(c->listed);
    PaintLog log;
    // Looks the node up on each paint instead of keeping a pointer, so a paint at a moment without
    // the node simply counts as not loading.
    log.loading = [&] { return tree->model()->findNode("a/c") && tree->model()->findNode("a/c")->loading; };
    view->viewport()->installEventFilter(&log);
    const QModelIndex index = tree->model()->indexOf(c);
    // Measured before the click. The row stays where it is during the listing, so the same
    // rectangle serves for the arc and for the repaint after it.
    const QRect leading = view->leadingRect(index);
    const auto seen = [&] {
        bool arcSeen = false, paintedAway = false;
        // The order of the paints counts: a paint without loading is accepted only after one with
        // loading. QRegion::contains with a rectangle is already true when the two overlap, so a
        // repaint of part of the arc's place counts too.
        for (const auto& [region, loading] : log.paints) {
            if (loading && region.contains(leading))
                arcSeen = true;
            if (arcSeen && !loading && region.contains(leading))
                paintedAway = true;
        }
        return std::pair{arcSeen, paintedAway};
    };
    // The engine holds its answer until the arc has been painted, however slow the machine
    // and however fast the listing.
    const qint64 enginePid = engine->pid();
    ASSERT_EQ(::kill(static_cast<pid_t>(enginePid), SIGSTOP), 0);
    // A shared_ptr runs its deleter even for a null pointer, so the engine is woken whichever way
    // the test is left. A second SIGCONT to a process that already runs changes nothing.
    const std::shared_ptr<void> resume(
        nullptr, [enginePid](void*) { ::kill(static_cast<pid_t>(enginePid), SIGCONT); });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->labelRect(index).center());
    // Not fatal, so that the test goes on to wake the engine and still checks the end of the
    // listing.
    EXPECT_TRUE(waitUntil([&] { return seen().first; }));
    ::kill(static_cast<pid_t>(enginePid), SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("a/c")->listed; }));
    EXPECT_TRUE(waitUntil([&] { return seen().second; }));
    // Takes the filter off while both the log and the viewport exist; the log is declared after
    // the tree and is destroyed first.
    view->viewport()->removeEventFilter(&log);
}
