#pragma once

#include "model/file_item.h"
#include "model/remote_item.h"
#include "model/settings_state.h"

#include <QCoroTask>

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class ExplorerFileCommands;
class ExplorerListView;
class ExplorerTreeView;
class QLabel;
class QToolButton;

// Where a finished job's folder text ("remote:path") points: the remote (or local root) and the
// folder path without a leading "/". A drive root keeps its own colon ("D:/:x" is D:/ and x).
struct RefreshTarget
{
    QString remote;
    QString path;
};
RefreshTarget parseRefreshFolder(const QString& text);

// The root folder item of a tab's root.
FileItemPtr rootFolderOf(const RemoteItem& root);
// What a local root is called in the tree and the path row, in the language in use: "Local
// Disk (/)".
QString localRootDisplayName(const QString& rootName);
// The folder a tab opens on: the first root's start path.
FileItemPtr startFolderOf(const RemoteItem& root);
// The name proposed for an alias of the shown folder: letters, digits, "_", "-" and "." only.
QString proposedAliasName(const FileItem& folder, bool localTab);

// The content of one explorer tab: the path row, then the folder tree and the file list side by
// side or stacked with a splitter between them. It keeps the tree and the list on one folder and
// reloads the folders that finished jobs wrote into.
class ExplorerView : public QWidget
{
    Q_OBJECT
public:
    using FolderCallback = std::function<void(FileItemPtr)>;

    static constexpr int kPathRowHeight = 40;
    static constexpr int kSplitterThickness = 10;

    ExplorerView(ExplorerViewLayout layout, QList<RemoteItem> rootItems, int tabBarViewIndex, int tabIndex,
                 FolderCallback onSelectedFolderChanged, QWidget* parent = nullptr);
    ~ExplorerView() override;

    void onFolderSelectedByTreeView(FileItemPtr folder);
    void onFolderSelectedByListView(FileItemPtr folder);
    void onReload(FileItemPtr folder);
    // Lists the shown folder and its tree branch again, as the engine has them now (after the
    // engine came back or was started again).
    void reloadShown();
    // Shows the folder at `path` on the root `remote` of this tab (its root for an empty path).
    void showFolder(const QString& remote, const QString& path);
    // A rename of `item` to `newName` is about to start: the list shows its loading state until
    // the job ends, and a shown folder inside a renamed folder then follows it to its new path.
    void beginRename(const FileItem& item, const QString& newName);
    // One splitter drag step of `delta` pixels along the split direction.
    void dragSplitter(double delta);

    ExplorerViewLayout explorerViewLayout() const { return m_layout; }
    void setExplorerViewLayout(ExplorerViewLayout layout);
    double treeFraction() const { return m_treeFraction; }
    double listFraction() const { return m_listFraction; }
    const QList<FileItemPtr>& rootFolders() const { return m_rootFolders; }
    FileItemPtr selectedFolder() const { return m_selectedFolder; }
    const QList<RemoteItem>& rootItems() const { return m_rootItems; }
    bool isLocalTab() const { return !m_rootItems.isEmpty() && m_rootItems.first().isLocal; }
    int tabBarViewIndex() const { return m_tabBarViewIndex; }
    int tabIndex() const { return m_tabIndex; }
    // The tab's place in its panel changed (a tab before it closed).
    void setTabIndex(int index);
    ExplorerTreeView* treeView() const { return m_tree; }
    ExplorerListView* listView() const { return m_list; }
    QWidget* pathRow() const { return m_pathRow; }
    ExplorerFileCommands* commands() const { return m_commands.get(); }
    // The geometry of the tree, the splitter and the list inside the pane.
    QRect treeGeometry() const;
    QRect listGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPathRow();
    void updatePathRow();
    void layoutContent();
    void onFinishedJobs();
    // After a job changed the folder `changedPath` that holds the shown folder: the list stays
    // on the shown folder when it exists, else on `formerPath` (where a rename came from) when
    // that still exists, else moves up to the nearest folder that does.
    QCoro::Task<void> followShownFolder(QString changedPath, QString formerPath);
    // Forgets the folder renames inside `changedPath` whose jobs ended; gives the new path of the
    // shown folder when one of them took it along.
    std::optional<QString> takeRenamesUnder(const QString& remote, const QString& changedPath,
                                            const QString& shownPath);
    FileItemPtr folderAt(const QString& path) const;
    // The deepest folder along `target` below `from` that exists (listed level by level).
    QCoro::Task<QString> deepestExisting(QString remote, QString from, QString target);
    void applyTheme();
    void retranslate();

    QList<RemoteItem> m_rootItems;
    int m_tabBarViewIndex = 0;
    int m_tabIndex = 0;
    FolderCallback m_onSelectedFolderChanged;
    ExplorerViewLayout m_layout = ExplorerViewLayout::horizontal;
    double m_treeFraction = 0.3;
    double m_listFraction = 0.7;
    QList<FileItemPtr> m_rootFolders;
    FileItemPtr m_selectedFolder;
    std::shared_ptr<ExplorerFileCommands> m_commands;
    QSet<QString> m_handledRecords; // finished-job records already taken ("id|folder")
    struct PendingRename
    {
        QString remote;
        QString oldPath;
        QString newPath;
    };
    QList<PendingRename> m_pendingRenames; // folder renames whose jobs have not ended yet

    QWidget* m_pathRow = nullptr;
    QLabel* m_remoteLabel = nullptr;
    QLabel* m_pathLabel = nullptr;
    QToolButton* m_aliasButton = nullptr;
    QToolButton* m_mountButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_reloadButton = nullptr;
    QWidget* m_content = nullptr;
    ExplorerTreeView* m_tree = nullptr;
    QWidget* m_splitter = nullptr;
    ExplorerListView* m_list = nullptr;
};
