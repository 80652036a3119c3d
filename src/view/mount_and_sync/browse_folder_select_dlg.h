#pragma once

#include "model/file_item.h"
#include "view/components/custom_dialog.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// Picks one folder of a remote, or of a drive root of the engine's host, from a folder tree
// that is listed lazily (folders only, each at most once). Opens on `path` and selects it;
// OK gives the selected folder's path (no leading "/", empty for the root) through
// `folderChosen`. A click beside it does not close it.
class BrowseFolderSelectDialog : public CustomDialog
{
    Q_OBJECT
public:
    // `remoteName` without ":", or a drive root; `path` segments separated by "/".
    BrowseFolderSelectDialog(QString remoteName, QString path, QWidget* parent = nullptr);

    // Opens the picker over `context`; the caller listens to `folderChosen`.
    static BrowseFolderSelectDialog* showFor(QWidget* context, const QString& remoteName,
                                             const QString& path);

    const QString& remoteName() const { return m_remoteName; }
    const FileItemPtr& rootItem() const { return m_rootItem; }
    const FileItemPtr& selectedFolder() const { return m_selectedFolder; }
    bool isListed(const QString& path) const { return m_childrenCache.contains(path); }
    bool isLoading(const QString& path) const { return m_loadingPaths.contains(path); }
    bool isExpanded(const QString& path) const;
    // The tree row of a listed folder (null for one not shown).
    QTreeWidgetItem* rowFor(const QString& path) const { return m_rows.value(path); }
    QTreeWidget* tree() const { return m_tree; }
    // Whether opening the start path has ended.
    bool startPathLoaded() const { return m_startPathLoaded; }

    // Lists `node` (unless it was listed before) and expands it.
    QCoro::Task<void> loadChildren(FileItemPtr node);
    // Lists and expands the folders on the way to `path` and selects its last folder; stops,
    // keeping the selection, at a folder that is not there.
    QCoro::Task<void> loadPath(QString path);
    void onFolderSelected(const FileItemPtr& node);
    // OK: emits the selection's path and closes.
    void confirm();

signals:
    void folderChosen(const QString& path);
    void startPathFinished();

private:
    QList<FileItemPtr> childrenProvider(const FileItemPtr& node) const
    {
        return m_childrenCache.value(node->Path);
    }
    void updateRow(const FileItemPtr& node);
    void addChildRows(const FileItemPtr& node);
    void onRowExpanded(QTreeWidgetItem* row);
    FileItemPtr nodeOf(QTreeWidgetItem* row) const;
    void applyTheme();

    QString m_remoteName;
    QString m_startPath;
    FileItemPtr m_rootItem;
    FileItemPtr m_selectedFolder;
    QTreeWidget* m_tree = nullptr;
    QHash<QString, QList<FileItemPtr>> m_childrenCache;
    QSet<QString> m_loadingPaths;
    QHash<QString, QTreeWidgetItem*> m_rows;
    QHash<QString, FileItemPtr> m_nodes;
    bool m_startPathLoaded = false;
};
