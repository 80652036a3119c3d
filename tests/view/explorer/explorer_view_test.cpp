#include "controller/file_operation.h"
#include "controller/provider/job_status_provider.h"
#include "explorer_fixture.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"

#include <QLabel>
#include <QToolButton>

namespace {

void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}

QStringList names(const QList<FileItemPtr>& items)
{
    QStringList out;
    for (const FileItemPtr& item : items)
        out.append(item->Name);
    return out;
}

class ExplorerViewTest : public ExplorerFixture
{
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
    }
    void TearDown() override
    {
        waitUntil([] { return jobStatusProvider().idle(); }, 15000);
        ExplorerFixture::TearDown();
    }
    std::unique_ptr<ExplorerView> open(RemoteItem root, ExplorerViewLayout layout, int panel = 0,
                                       ExplorerView::FolderCallback callback = {})
    {
        root.displayName = root.currentRemoteName;
        auto pane = std::make_unique<ExplorerView>(layout, QList<RemoteItem>{root}, panel, 0, callback);
        pane->resize(1000, 500);
        pane->show();
        EXPECT_TRUE(waitUntil([&] { return !pane->listView()->isLoading(); }));
        return pane;
    }
};

} // namespace

TEST(ExplorerPaneText, RefreshFoldersAndAliasNames)
{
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
    EXPECT_EQ(pane->treeGeometry(), QRect(0, 0, 800, 75));
    EXPECT_EQ(pane->listGeometry(), QRect(0, 85, 800, 175));
    pane->setExplorerViewLayout(ExplorerViewLayout::horizontal);

    pane->dragSplitter(-5000);
    EXPECT_EQ(pane->treeFraction(), 0.0);
    EXPECT_EQ(pane->listFraction(), 1.0);
    pane->dragSplitter(790 * 0.25);
    EXPECT_DOUBLE_EQ(pane->treeFraction(), 0.25);
    EXPECT_DOUBLE_EQ(pane->treeFraction() + pane->listFraction(), 1.0);

    pane->resize(800, 30);
    EXPECT_TRUE(pane->treeView()->isHidden() || !pane->treeView()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->pathRow()->isVisible());
}

TEST_F(ExplorerViewTest, ListAndTreeStayOnOneFolder)
{
    make("docs/2024/");
    make("docs/x.txt");
    FileItemPtr told;
    auto pane = open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")),
                     ExplorerViewLayout::horizontal, 1, [&](FileItemPtr f) { told = f; });
    // A pane of another panel than the first tells its tab the starting folder.
    ASSERT_TRUE(waitUntil([&] { return told != nullptr; }));
    EXPECT_EQ(told->Path, "");
    ExplorerListView* list = pane->listView();
    const qsizetype docsRow = list->rows().indexOf(*std::find_if(
        list->rows().begin(), list->rows().end(), [](const FileItemPtr& r) { return r->Name == "docs"; }));
    list->onDataRowDoubleTap(static_cast<int>(docsRow));
    EXPECT_EQ(pane->selectedFolder()->Path, "docs");
    EXPECT_EQ(told->Path, "docs");
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->rows().size() == 3; }));
    EXPECT_EQ(pane->treeView()->tree()->chosenFolder()->Path, "docs");
    // The tree unfolds down to the folder (its root opens; the folder itself stays closed).
    ASSERT_TRUE(waitUntil([&] { return pane->treeView()->model()->findNode("docs") != nullptr; }));
    FolderTreeModel* model = pane->treeView()->model();
    EXPECT_TRUE(pane->treeView()->tree()->isExpanded(model->indexOf(model->roots().front().get())));
    runTask(pane->treeView()->loadTreeChildren(model->findNode("docs")));
    // The tree's tap moves the list.
    FolderTreeModel::Node* year = pane->treeView()->model()->findNode("docs/2024");
    ASSERT_TRUE(year);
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
    runTask(pane->treeView()->loadTreeChildren(dst, true, false));
    EXPECT_TRUE(dst->children.empty());

    // A copy started through the file operations: when the job ends the shown folder lists again
    // and the tree's folder is listed anew.
    auto file = std::make_shared<FileItem>(*folder("work", "src/new.txt"));
    file->IsDir = false;
    file->Name = QStringLiteral("new.txt");
    auto dir = folder("work", "src/newdir");
    const FileItemPtr target = pane->selectedFolder();
    runTask(FileOperation::copyFileItems(ViewRef::global(), {file, dir}, target));
    ASSERT_TRUE(waitUntil(
        [&] { return names(list->rows()).contains("new.txt") && names(list->rows()).contains("newdir"); },
        20000));
    ASSERT_TRUE(
        waitUntil([&] { return !pane->treeView()->model()->findNode("dst")->children.empty(); }, 10000));
    EXPECT_EQ(pane->treeView()->model()->findNode("dst/newdir")->item->Name, "newdir");
    // The records are gone 100 ms after the pane took them.
    EXPECT_TRUE(waitUntil([] { return jobStatusProvider().state().isEmpty(); }, 5000));
}

TEST_F(ExplorerViewTest, RecordsOfOtherRemotesStay)
{
    auto pane =
        open(RemoteItem(QStringLiteral("work"), QStringLiteral("alias")), ExplorerViewLayout::horizontal);
    jobStatusProvider().setState({JobStatusItem{7, QStringLiteral("elsewhere:docs")}});
    QTest::qWait(250);
    EXPECT_EQ(jobStatusProvider().state().size(), 1);
    jobStatusProvider().setState({});
}
