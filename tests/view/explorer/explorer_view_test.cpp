/*
 * Drives whole ExplorerView panes against real files: tests put files under the scratch directory
 * with make(), open a pane on a remote (usually "work"), act through its list, tree, command or
 * splitter methods, and compare what the widgets show with what is on disk. Listings, copies,
 * renames and deletes finish later than the call that starts them, so nearly every step is
 * followed by waitUntil() on a visible result before anything is read. The jobStatusProvider()
 * state and the interface language are shared by the whole process, so tests that change them put
 * them back, and teardown waits for running jobs. The last tests measure text widths against
 * column and label widths, at fixed pane sizes and in each interface language.
 */
#include "controller/file_operation.h"
#include "controller/provider/job_status_provider.h"
#include "explorer_fixture.h"
#include "support/sftp_server.h"
#include "support/view/text_fit.h"
#include "view/components/custom_dialog.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <gmock/gmock.h>

namespace {

// Renders the widget into a picture in the temporary directory for a person to look at. The result
// of the save is ignored, so an unwritable directory does not fail a test.
void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}

// Keeps the order of the rows, so comparing the result with a list checks sorting as well as
// content.
QStringList names(const QList<FileItemPtr>& items)
{
    QStringList out;
    for (const FileItemPtr& item : items)
        out.append(item->Name);
    return out;
}

// Records the header titles as the style is asked to draw them, with the room each has.
class HeaderLabelRecorder : public QProxyStyle
{
public:
    struct Label
    {
        QString text;
        QRect rect;
    };
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Only the label element carries the title; the cast gives null for an option of another
        // type, which is then passed on unrecorded.
        if (element == CE_HeaderLabel)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                labels.insert(header->section, Label{header->text, header->rect});
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Keyed by section, so a repaint replaces the earlier entry instead of adding one. It is
    // mutable because drawControl() is const.
    mutable QMap<int, Label> labels;
};

// The tooltip that a rest of the pointer at `pos` brings up, or the empty text.
QString toolTipAt(QWidget* widget, QPoint pos)
{
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

class ExplorerViewTest : public ExplorerFixture
{
protected:
    void SetUp() override { ExplorerFixture::SetUp(); }
    // Jobs get up to 15 seconds to end before the base fixture goes down, so that a copy or delete
    // still running does not lose its files and engine halfway.
    void TearDown() override
    {
        waitUntil([] { return jobStatusProvider().idle(); }, 15000);
        ExplorerFixture::TearDown();
    }
    // Returns a shown pane whose first listing has ended, so callers may read rows at once. The
    // caller owns the pane. The callback is kept by the pane, so anything it captures by reference
    // must be declared before the pane and thus outlive it.
    std::unique_ptr<ExplorerView> open(RemoteItem root, ExplorerViewLayout layout, int panel = 0,
                                       ExplorerView::FolderCallback callback = {})
    {
        root.displayName = root.currentRemoteName;
        auto pane = std::make_unique<ExplorerView>(layout, QList<RemoteItem>{root}, panel, 0, callback);
        pane->resize(1000, 500);
        pane->show();
        // This is an EXPECT because ASSERT needs a function returning void; after a timeout the
        // failure is recorded and the test still gets its pane.
        EXPECT_TRUE(waitUntil([&] { return !pane->listView()->isLoading(); }));
        return pane;
    }
};

} // namespace

// Checks two pure text helpers without a pane, hence TEST and not TEST_F.
TEST(ExplorerPaneText, RefreshFoldersAndAliasNames)
{
    // The text splits into remote and path at a colon, but a drive letter has a colon of its own.
    // "D:/:Users/me" therefore splits at the second one, and "/:D:/Downloads" gives up its leading
    // "/" remote for the drive "D:/". A slash at the start of the path is dropped, so
    // "/:/home/user" and "/:home/user" name the same folder.
    const struct
    {
        const char* text;
        const char* remote;
        const char* path;
    } cases[] = {
        {"gdrive:docs", "gdrive", "docs"},   {"gdrive:", "gdrive", ""},
        {"/:home/user", "/", "home/user"},   {"/:/home/user", "/", "home/user"},
        {"D:/:Users/me", "D:/", "Users/me"}, {"/:D:/Downloads", "D:/", "Downloads"},
    };
    for (const auto& c : cases) {
        const RefreshTarget target = parseRefreshFolder(c.text);
        EXPECT_EQ(target.remote, c.remote) << c.text;
        EXPECT_EQ(target.path, c.path) << c.text;
    }
    // With false the name is the remote, an underscore and the item's name without spaces or
    // slashes, so "/" leaves just "gdrive_". With true the remote is left out, and dots and
    // hyphens stay.
    FileItem photos;
    photos.Remote = QStringLiteral("gdrive");
    photos.Name = QStringLiteral("Photos 2024");
    EXPECT_EQ(proposedAliasName(photos, false), "gdrive_Photos2024");
    photos.Name = QStringLiteral("/");
    EXPECT_EQ(proposedAliasName(photos, false), "gdrive_");
    photos.Name = QStringLiteral("my.docs-1");
    EXPECT_EQ(proposedAliasName(photos, true), "my.docs-1");
}

TEST_F(ExplorerViewTest, LayoutsSplitterAndPathRow)
{
    make("docs/a.txt");
    auto pane = open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias"), false, std::nullopt, "docs"),
                     ExplorerViewLayout::horizontal);
    pane->resize(800, 300);
    // The path row takes 40 of the 300 px in height and the gap between the parts 10 of the 800 px
    // in width. The remaining 790 px split 0.3 to 0.7: 237 px for the tree and 553 px for the
    // list, which starts at 237 + 10 = 247.
    EXPECT_EQ(pane->treeGeometry(), QRect(0, 0, 237, 260));
    EXPECT_EQ(pane->listGeometry(), QRect(247, 0, 553, 260));
    EXPECT_EQ(pane->findChild<QLabel*>("pathRemote")->text(), "work");
    EXPECT_EQ(pane->findChild<QLabel*>("pathText")->text(), "docs");
    // An alias tab's star is filled and does nothing; a remote tab has mount and edit buttons.
    auto* star = pane->findChild<QToolButton*>("aliasStarButton");
    EXPECT_EQ(star->text(), "★");
    EXPECT_FALSE(star->isEnabled());
    EXPECT_TRUE(pane->findChild<QToolButton*>("mountButton"));
    saveShot(pane.get(), "pane_side_by_side.png");

    pane->setExplorerViewLayout(ExplorerViewLayout::vertical);
    // The same shares apply to the height when stacked: 300 - 40 - 10 leaves 250 px, which gives
    // 75 px to the tree and 175 px to the list, starting at 85.
    EXPECT_EQ(pane->treeGeometry(), QRect(0, 0, 800, 75));
    EXPECT_EQ(pane->listGeometry(), QRect(0, 85, 800, 175));
    pane->setExplorerViewLayout(ExplorerViewLayout::horizontal);

    // A drag far beyond the edge stops at a fraction of 0 and does not go negative.
    pane->dragSplitter(-5000);
    EXPECT_EQ(pane->treeFraction(), 0.0);
    EXPECT_EQ(pane->listFraction(), 1.0);
    // The argument is a distance from the present position, not a target. From 0, a move of a
    // quarter of the 790 usable pixels lands on 0.25; the drag back to 0 above makes this sum
    // simple.
    pane->dragSplitter(790 * 0.25);
    EXPECT_DOUBLE_EQ(pane->treeFraction(), 0.25);
    EXPECT_DOUBLE_EQ(pane->treeFraction() + pane->listFraction(), 1.0);

    // At 30 px the pane is lower than the 40 px path row, so nothing is left for the tree; the
    // path row is the part that stays.
    pane->resize(800, 30);
    EXPECT_TRUE(pane->treeView()->isHidden() || !pane->treeView()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->pathRow()->isVisible());
}

TEST_F(ExplorerViewTest, ListAndTreeStayOnOneFolder)
{
    make("docs/2024/");
    make("docs/x.txt");
    // Declared before the pane because the callback writes to it by reference for as long as the
    // pane lives.
    FileItemPtr told;
    auto pane = open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")),
                     ExplorerViewLayout::horizontal, 1, [&](FileItemPtr f) { told = f; });
    // A pane of another panel than the first tells its tab the starting folder.
    ASSERT_TRUE(waitUntil([&] { return told != nullptr; }));
    EXPECT_EQ(told->Path, "");
    ExplorerListView* list = pane->listView();
    // The row is looked up by name because the list also holds a ".." row, so a fixed number would
    // depend on the order.
    const qsizetype docsRow = list->rows().indexOf(*std::find_if(
        list->rows().begin(), list->rows().end(), [](const FileItemPtr& r) { return r->Name == "docs"; }));
    list->onDataRowDoubleTap(static_cast<int>(docsRow));
    // The chosen folder and the callback change within the double tap itself, before the new
    // listing arrives, so neither check waits.
    EXPECT_EQ(pane->selectedFolder()->Path, "docs");
    EXPECT_EQ(told->Path, "docs");
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->rows().size() == 3; }));
    EXPECT_EQ(pane->treeView()->tree()->chosenFolder()->Path, "docs");
    // The tree unfolds down to the folder (its root opens; the folder itself stays closed).
    ASSERT_TRUE(waitUntil([&] { return pane->treeView()->model()->findNode("docs") != nullptr; }));
    FolderTreeModel* model = pane->treeView()->model();
    EXPECT_TRUE(pane->treeView()->tree()->isExpanded(model->indexOf(model->roots().front().get())));
    // The tree leaves "docs" closed and has not necessarily listed it, so its children are loaded
    // here; without that the node "docs/2024" might not exist for the tap below.
    runTask(pane->treeView()->loadTreeChildren(model->findNode("docs")));
    // The tree's tap moves the list.
    FolderTreeModel::Node* year = pane->treeView()->model()->findNode("docs/2024");
    ASSERT_TRUE(year);
    // The opposite direction: list and path row take over the tapped folder at once, again without
    // waiting for its rows.
    pane->treeView()->tap(year);
    EXPECT_EQ(list->currentFolder()->Path, "docs/2024");
    EXPECT_EQ(pane->findChild<QLabel*>("pathText")->text(), "docs/2024");
}

TEST_F(ExplorerViewTest, CopyIntoTheShownFolderReloadsListAndTree)
{
    make("src/new.txt");
    make("src/newdir/inner.txt");
    make("dst/old.txt");
    auto pane = open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias"), false, std::nullopt, "dst"),
                     ExplorerViewLayout::horizontal);
    ExplorerListView* list = pane->listView();
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "old.txt"}));
    ASSERT_TRUE(waitUntil([&] { return pane->treeView()->model()->findNode("dst") != nullptr; }));
    FolderTreeModel::Node* dst = pane->treeView()->model()->findNode("dst");
    pane->treeView()->tree()->expand(pane->treeView()->model()->indexOf(dst));
    // The tree holds folders only, so "dst" with its single file has no children. This empty start
    // is what makes the later check for "newdir" prove a fresh listing.
    runTask(pane->treeView()->loadTreeChildren(dst, true, false));
    EXPECT_TRUE(dst->children.empty());

    // A copy started through the file operations: when the job ends the shown folder lists again
    // and the tree's folder is listed anew.
    auto file = std::make_shared<FileItem>(*folder("work", "src/new.txt"));
    file->IsDir = false;
    file->Name = QStringLiteral("new.txt");
    auto dir = folder("work", "src/newdir");
    const FileItemPtr target = pane->selectedFolder();
    // Finishing this task does not mean the files have arrived: the copy goes on as jobs, and the
    // pane reloads when those end. The waits below therefore look at rows and nodes.
    runTask(FileOperation::copyFileItems(ViewRef::global(), {file, dir}, target));
    ASSERT_TRUE(waitUntil(
        [&] { return names(list->rows()).contains("new.txt") && names(list->rows()).contains("newdir"); },
        20000));
    // The node is looked up again on each try, since a new listing may replace nodes and the
    // pointer taken earlier should not be relied on.
    ASSERT_TRUE(
        waitUntil([&] { return !pane->treeView()->model()->findNode("dst")->children.empty(); }, 10000));
    EXPECT_EQ(pane->treeView()->model()->findNode("dst/newdir")->item->Name, "newdir");
    // The records are gone 100 ms after the pane took them.
    EXPECT_TRUE(waitUntil([] { return jobStatusProvider().state().isEmpty(); }, 5000));
}

TEST_F(ExplorerViewTest, SeveralCopiesEndingTogetherAllShowInTheFolder)
{
    // Four files copied at once into a new folder of an SFTP server: their jobs end within the
    // same second, and the folder shows every one of them.
    SftpServer server;
    // Without a working server the test is skipped, not failed, so the suite still runs on
    // machines that cannot start one.
    if (!server.ok())
        GTEST_SKIP() << "no SFTP server: " << server.why();
    const QString config = server.remoteConfig(QStringLiteral("mysftp"));
    QJsonObject parameters;
    // Turns the configuration text into call parameters. The first line is left out, and each
    // other line is cut at its first " = ", so a value that contains " = " itself stays whole:
    // "key = a = b" gives "key" and "a = b".
    for (const QString& line : config.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        parameters.insert(line.section(QStringLiteral(" = "), 0, 0), line.section(QStringLiteral(" = "), 1));
    // The type is passed beside the parameters in the call below, so it must not appear among them
    // as well.
    parameters.remove(QStringLiteral("type"));
    engine->call(QStringLiteral("config/create"), {{"name", "mysftp"},
                                                   {"type", "sftp"},
                                                   {"parameters", parameters},
                                                   {"opt", QJsonObject{{"nonInteractive", true}}}});
    // The folder must exist on the server before the pane opens on it.
    ASSERT_TRUE(QDir().mkpath(server.home(QStringLiteral("new"))));
    const QStringList files{"a.txt", "b.txt", "c.txt", "d.txt"};
    QList<FileItemPtr> items;
    for (const QString& name : files) {
        make(QStringLiteral("up/") + name, 100);
        auto file = std::make_shared<FileItem>(*folder("work", QStringLiteral("up/") + name));
        file->IsDir = false;
        items.append(file);
    }
    auto pane = open(RemoteItem(QStringLiteral("mysftp"), QStringLiteral("sftp"), false, std::nullopt, "new"),
                     ExplorerViewLayout::horizontal);
    ExplorerListView* list = pane->listView();
    ASSERT_EQ(pane->selectedFolder()->Path, QStringLiteral("new"));
    runTask(FileOperation::copyFileItems(ViewRef::global(), items, pane->selectedFolder()));
    // Three stages tell failures apart: the jobs end, the files are on the server, and only then
    // the list is judged. A miss in the last stage is thus a missed reload, not a failed copy.
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle(); }, 30000));
    for (const QString& name : files)
        ASSERT_TRUE(QFileInfo::exists(server.home(QStringLiteral("new/") + name))) << name.toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList shown = names(list->rows());
            // Rows and loading state are read in the same try, so names seen while another listing
            // is still under way do not count as the final result.
            return !list->isLoading() && std::all_of(files.begin(), files.end(), [&](const QString& name) {
                return shown.contains(name);
            });
        },
        10000))
        << names(list->rows()).join(',').toStdString();
}

// A pane may clear only records that concern its own remote; one for "elsewhere" must survive a
// pane showing "work".
TEST_F(ExplorerViewTest, RecordsOfOtherRemotesStay)
{
    auto pane =
        open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")), ExplorerViewLayout::horizontal);
    jobStatusProvider().setState({JobStatusItem{7, QStringLiteral("elsewhere:docs")}});
    // Longer than the 100 ms after which a pane drops the records it has taken, so a wrongly taken
    // one would be gone by now.
    QTest::qWait(250);
    EXPECT_EQ(jobStatusProvider().state().size(), 1);
    // The provider outlives the test, so the made-up record is removed before the next one runs.
    jobStatusProvider().setState({});
}

namespace {

// Answers the pane's open name or delete dialog: types `text` (when given) and confirms.
void answerDialog(ExplorerView* pane, const char* name, const QString& text = {})
{
    CustomDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Dialogs closed earlier can still be children of the pane under the same name, so only a
        // visible one counts.
        for (CustomDialog* d : pane->findChildren<CustomDialog*>(QLatin1String(name)))
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    // A delete dialog gets no text and needs no field. For a rename the typed text has to replace
    // the present name: the test below expects "2025", not "20242025".
    if (!text.isEmpty())
        QTest::keyClicks(dialog->findChild<QLineEdit*>("folderNameField"), text);
    dialog->findChild<QPushButton*>("confirmButton")->click();
}

} // namespace

TEST_F(ExplorerViewTest, TreeRenamesAndDeletesNeverLeaveTheListLoading)
{
    make("photos/p.jpg");
    make("docs/2024/inner/deep.txt");
    make("docs/other/o.txt");
    auto pane =
        open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias"), false, std::nullopt, "photos"),
             ExplorerViewLayout::horizontal);
    ExplorerListView* list = pane->listView();
    ExplorerTreeView* tree = pane->treeView();
    // Lists the parent folder in the tree first, because a node exists only once its parent is
    // loaded, then returns the item, or null if there is no such folder. For "docs/2024" the
    // parent is "docs". The item is shared, so it stays valid when a later listing drops the node.
    const auto treeFolder = [&](const QString& path) {
        const QString parent = path.section(QLatin1Char('/'), 0, -2);
        runTask(tree->loadTreeChildren(tree->model()->findNode(parent), false, true));
        FolderTreeModel::Node* node = tree->model()->findNode(path);
        return node ? node->item : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return tree->model()->findNode("docs") != nullptr; }));

    // A folder beside the shown one: the list leaves its loading state with its own rows.
    FileItemPtr year = treeFolder("docs/2024");
    ASSERT_TRUE(year);
    pane->commands()->onRename(year);
    answerDialog(pane.get(), "renameDialog", "2025");
    // The disk shows the rename before the pane has dealt with the end of the job, so a second
    // wait covers the provider and the list.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(scratch.filePath("docs/2025")).isDir(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return jobStatusProvider().idle() && !list->isLoading(); }, 15000))
        << "the list stays on its spinner";
    EXPECT_EQ(list->currentFolder()->Path, "photos");
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "p.jpg"}));

    // A folder holding the shown one: the list follows it to its new path.
    pane->onFolderSelectedByTreeView(folder("work", "docs/2025/inner"));
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
    pane->commands()->onRename(treeFolder("docs/2025"));
    answerDialog(pane.get(), "renameDialog", "2026");
    ASSERT_TRUE(waitUntil(
        [&] { return list->currentFolder()->Path == "docs/2026/inner" && !list->isLoading(); }, 15000))
        << list->currentFolder()->Path.toStdString();
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "deep.txt"}));
    EXPECT_EQ(pane->selectedFolder()->Path, "docs/2026/inner");
    EXPECT_EQ(pane->findChild<QLabel*>("pathText")->text(), "docs/2026/inner");

    // A deleted folder holding the shown one: the list moves up to the nearest one left.
    pane->commands()->onDelete({treeFolder("docs/2026")});
    answerDialog(pane.get(), "deleteDialog");
    ASSERT_TRUE(waitUntil([&] { return list->currentFolder()->Path == "docs" && !list->isLoading(); }, 15000))
        << list->currentFolder()->Path.toStdString();
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "other"}));
}

TEST_F(ExplorerViewTest, NewFolderNamesFollowTheRenameRule)
{
    make("docs/existing/");
    make("docs/notes.txt");
    auto pane = open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias"), false, std::nullopt, "docs"),
                     ExplorerViewLayout::horizontal);
    const QString invalid = R"(A name cannot be "." or ".." and cannot contain "/" or "\".)";
    const QString exists =
        "An item with this name already exists in this folder. Please enter a different name.";
    // The first four names break the rule for names; the last two are taken, one by a folder and
    // one by a file, and both kinds block a new folder.
    const struct
    {
        const char* name;
        QString message;
    } refused[] = {
        {"slash/inside", invalid}, {"back\\slash", invalid}, {"..", invalid}, {".", invalid},
        {"existing", exists},      {"notes.txt", exists},
    };
    for (const auto& c : refused) {
        pane->commands()->onCreateDirectory(pane->selectedFolder());
        answerDialog(pane.get(), "createDirectoryDialog", QString::fromUtf8(c.name));
        CustomDialog* message = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (CustomDialog* d : pane->findChildren<CustomDialog*>("messageDialog"))
                if (d->isVisible())
                    message = d;
            return message != nullptr;
        })) << c.name;
        EXPECT_EQ(message->findChild<QLabel*>("messageText")->text(), c.message) << c.name;
        message->findChild<QPushButton*>("confirmButton")->click();
        // The next round looks for any visible message dialog, so this one has to be gone first or
        // its text would be read again.
        ASSERT_TRUE(waitUntil([&] { return !message->isVisible(); }));
    }
    // After a pause for late work, an idle provider and an unchanged directory show that the
    // refused names started no job and made nothing.
    enginetest::settle();
    EXPECT_TRUE(jobStatusProvider().idle());
    EXPECT_EQ(QDir(scratch.filePath("docs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"existing", "notes.txt"}));
    // A free name is made.
    pane->commands()->onCreateDirectory(pane->selectedFolder());
    answerDialog(pane.get(), "createDirectoryDialog", "fresh");
    ASSERT_TRUE(waitUntil([&] { return names(pane->listView()->rows()).contains("fresh"); }, 15000));
    EXPECT_TRUE(QFileInfo(scratch.filePath("docs/fresh")).isDir());
}

TEST_F(ExplorerViewTest, ColumnsStayReadableInOneWideOrTwoPanels)
{
    const QString longName = QStringLiteral("Quarterly reports, presentations and meeting notes 2024");
    make(longName + "/");
    make("a very long file name of a yearly report.pdf", 2500000);
    make("notes.txt", 12);
    // One panel of a 1280 px window, and one of two panels of a 1920 px window.
    for (const int paneWidth : {1270, 950}) {
        auto pane =
            open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")), ExplorerViewLayout::horizontal);
        pane->resize(paneWidth, 700);
        ExplorerTable* table = pane->listView()->table();
        // With a split of 0.3 to 0.7 and a 10 px gap the list gets 882 of 1270 px or 658 of 950
        // px, so it falls below the limits of 889 and 665 px once laid out for the new width.
        ASSERT_TRUE(waitUntil([&] { return table->viewport()->width() < paneWidth * 0.7; }));
        int total = 0;
        for (int column = 0; column < ExplorerListModel::kColumnCount; ++column) {
            const int width = table->columnWidth(column);
            total += width;
            const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
            // The 16 px stand for the space around the text in a cell, and the same figure is used
            // for the values below.
            EXPECT_GE(width, table->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 16)
                << paneWidth << " " << title.toStdString();
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QString text = table->model()->index(row, column).data().toString();
                // The name cell also holds the check box and the icon.
                const int extra = column == 0 ? 18 + 6 + 24 + 10 : 0;
                // Names of 20 or more characters may be cut, so they are not measured; shorter
                // names and the values of the other columns must fit whole. In the name column the
                // 58 px for box and icon come on top.
                if (column != 0 || text.size() < 20)
                    EXPECT_GE(width, table->fontMetrics().horizontalAdvance(text) + 16 + extra)
                        << paneWidth << " " << text.toStdString();
            }
        }
        // Wide enough columns alone would be easy to get by scrolling; together with this bound
        // they must also fit side by side.
        EXPECT_LE(total, table->viewport()->width()) << paneWidth << ": the list scrolls sideways";
        EXPECT_TRUE(waitUntil([&] { return table->horizontalScrollBar()->maximum() == 0; }, 2000))
            << paneWidth << ": " << table->horizontalScrollBar()->maximum();
        EXPECT_GE(table->columnWidth(0), 190) << paneWidth;
        // The tree scrolls sideways rather than cutting a long name.
        FolderTreeWidget* tree = pane->treeView()->tree();
        // The tree loads apart from the list, and its column can grow only once the long name is
        // there.
        ASSERT_TRUE(waitUntil([&] { return pane->treeView()->model()->findNode(longName) != nullptr; }));
        const int needed = FolderTreeWidget::kIndent + 26 + tree->fontMetrics().horizontalAdvance(longName);
        EXPECT_TRUE(waitUntil([&] { return tree->columnWidth(0) >= needed; }, 3000))
            << paneWidth << ": " << tree->columnWidth(0) << " < " << needed;
        saveShot(pane.get(), QStringLiteral("pane_columns_%1.png").arg(paneWidth));
    }
}

// Under the list of one of two panels of a 1280 px window the footer reads whole or ends in
// "…" with its whole text in a tooltip, in every language.
TEST_F(ExplorerViewTest, TheListFooterFitsOrEndsInAnEllipsisInEveryLanguage)
{
    make("a.txt", 33);
    make("b.txt", 33);
    auto pane =
        open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")), ExplorerViewLayout::horizontal);
    pane->resize(636, 380);
    ASSERT_TRUE(waitUntil(
        [&] { return !pane->listView()->isLoading() && pane->listView()->rows().size() >= 2; }, 15000));
    auto* footer = pane->findChild<QLabel*>(QStringLiteral("listSummary"));
    ASSERT_TRUE(footer);
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        // Lets the pending language and layout events run, so the footer is read in the new
        // language and at its new width.
        QApplication::processEvents();
        const QString whole = pane->listView()->summaryText();
        // Cut or not, it ends in the total size.
        ASSERT_TRUE(footer->text() == whole || footer->text().contains(QChar(0x2026)))
            << footer->text().toStdString();
        // The two files of 33 bytes add up to 66. A shortened footer therefore has its ellipsis
        // before the size and not at the end.
        EXPECT_TRUE(footer->text().endsWith(QStringLiteral(": 66 B"))) << footer->text().toStdString();
        // Joins two lists of complaints, texts cut off and shortened texts lacking a tooltip; both
        // must be empty, and a failure prints the texts concerned.
        EXPECT_THAT(cutTexts(pane->listView()) + elidedWithoutTooltip(pane->listView()), ::testing::IsEmpty())
            << locale.name().toStdString();
        saveShot(pane.get(), QStringLiteral("pane_footer_two_of_1280_%1.png").arg(locale.name()));
    }
    // The language belongs to the application, so later tests that compare English texts need it
    // set back.
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

// In one of two panels of a 1280 px window a usual name (20 average characters) shows whole in
// every language: the date, type and size columns give way first and the list does not scroll
// sideways. A header or a value that does not fit its room ends in "…" and shows whole in a
// tooltip.
TEST_F(ExplorerViewTest, TwoPanelsOfA1280WindowKeepUsualNamesReadableInEveryLanguage)
{
    make("Documents/");
    make("budget 2025 plan.ods", 2500000); // names of 20 characters
    make("Quarterly Report.pdf", 700000);
    make("notes.txt", 12);
    make("server.log", 40000000); // the engine calls it text/x-log; charset=utf-8
    make("backup.unknownkind", 999 * 1024);
    // One of two panels of a 1280 px window.
    constexpr int kPaneWidth = 636;
    auto pane =
        open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")), ExplorerViewLayout::horizontal);
    pane->resize(kPaneWidth, 380);
    ExplorerTable* table = pane->listView()->table();
    // One row more than the six entries made above.
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 7; }, 15000));
    QHeaderView* header = table->horizontalHeader();
    HeaderLabelRecorder recorder;
    // The header does not take ownership of the style, so it has to let go of it before the
    // recorder is destroyed at the end of the test.
    header->setStyle(&recorder);
    constexpr int kNameLead = 18 + 6 + 24 + 10; // check box and icon
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        const std::string language = locale.name().toStdString();
        const QFontMetrics text = table->fontMetrics();
        int total = 0;
        for (int column = 0; column < ExplorerListModel::kColumnCount; ++column)
            total += table->columnWidth(column);
        EXPECT_LE(total, table->viewport()->width())
            << language << ": the list scrolls sideways: " << table->columnWidth(0) << " "
            << table->columnWidth(1) << " " << table->columnWidth(2) << " " << table->columnWidth(3);

        // Every header title as drawn: whole, or ending in "…", within its room; a cut one shows
        // whole in its tooltip.
        recorder.labels.clear();
        // Painting is what fills the recorder. Clearing it first ensures that the titles checked
        // are those of this language and not left from the previous round.
        header->grab();
        ASSERT_EQ(recorder.labels.size(), ExplorerListModel::kColumnCount) << language;
        for (const auto& [section, label] : recorder.labels.asKeyValueRange()) {
            const QString title = table->model()->headerData(section, Qt::Horizontal).toString();
            const QFontMetrics metrics = header->fontMetrics();
            EXPECT_TRUE(label.text == title || label.text.endsWith(QChar(0x2026)))
                << language << " " << label.text.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(label.text), label.rect.width())
                << language << " " << label.text.toStdString();
            // The middle of the section in viewport coordinates, which is where the tooltip event
            // is sent.
            const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                            header->height() / 2);
            if (label.text != title)
                EXPECT_EQ(toolTipAt(header->viewport(), at), title) << language;
        }
        // Every cell whose text does not fit shows it whole in its tooltip; the names of 20
        // characters and every size fit.
        const auto room = [&](int column) {
            return table->columnWidth(column) - 16 - (column == 0 ? kNameLead : 0);
        };
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            for (int column = 0; column < ExplorerListModel::kColumnCount; ++column) {
                const QModelIndex index = table->model()->index(row, column);
                const QString value = index.data().toString();
                // Cells that fit need no tooltip; from here on only cells too narrow for their
                // value are judged.
                if (value.isEmpty() || text.horizontalAdvance(value) <= room(column))
                    continue;
                // A size must never be cut, and neither may a name of up to 20 characters, which
                // covers each name made here. What may get past both checks is a date or a type,
                // and its tooltip must then give the whole value.
                EXPECT_NE(column, 3) << language << " size " << value.toStdString();
                EXPECT_FALSE(column == 0 && value.size() <= 20) << language << " " << value.toStdString();
                EXPECT_EQ(toolTipAt(table->viewport(), table->visualRect(index).center()), value)
                    << language << " " << value.toStdString();
            }
        }
        // The titles, however cut, keep their first letters; the footer under the list fits or
        // ends in "…" with its whole text in a tooltip.
        EXPECT_THAT(cutTexts(pane->listView()) + elidedWithoutTooltip(pane->listView()), ::testing::IsEmpty())
            << language;
        saveShot(pane.get(), QStringLiteral("pane_columns_two_of_1280_%1.png").arg(locale.name()));
    }
    header->setStyle(nullptr);
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}
