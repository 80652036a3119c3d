#pragma once

#include "model/file_item.h"
#include "view/explorer/folder_tree_model.h"
#include "view/explorer/folder_tree_widget.h"
#include "view/explorer/in_app_drag.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class ExplorerFileCommands;
class QMenu;

// The folder tree of an explorer pane: the tab's roots, each folder listed once when opened
// and kept; a tap selects the folder for the pane and lists it again; folders the pane marks
// `Dirty` are listed again when they are next on screen. Its menu, keys and drags hand file
// commands to the pane's handler.
class ExplorerTreeView : public QWidget, public ExplorerDropTarget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(FileItemPtr)> onFolderSelected; // the pane's folder selection
        std::function<void(FileItemPtr)> onReload;
        std::function<ExplorerFileCommands*()> commands; // null while no handler is set
    };
    using Node = FolderTreeModel::Node;

    ExplorerTreeView(QList<FileItemPtr> roots, FileItemPtr selectedFolder, int tabBarViewIndex,
                     Callbacks callbacks, QWidget* parent = nullptr);

    // The pane's selected folder changed.
    void setSelectedFolder(FileItemPtr folder);
    // Marks the first folder with this path (breadth-first) for listing again when next shown.
    void reloadRequired(const QString& path);
    // The same for the first folder of this path on one remote (all remotes when none).
    void markDirty(const QString& path, const std::optional<QString>& remote);
    // After the next frame, expands down to the folder and scrolls to it.
    void folderSelected(FileItemPtr folder);

    QCoro::Task<void> loadTreeChildren(Node* node, bool expand = true, bool force = false);
    QCoro::Task<void> expandToFolder(FileItemPtr folder);
    // A tap on a row's label.
    void tap(Node* node);
    // The context menu of a folder at a screen position (opened without waiting).
    QMenu* showPopupMenu(QPoint globalPos, Node* node);

    void copySelectedItems();
    void cutSelectedItems();
    void pasteItems();

    FolderTreeModel* model() const { return m_model; }
    FolderTreeWidget* tree() const { return m_tree; }
    FileItemPtr selectedFolder() const { return m_selectedFolder; }
    // The frame's colour: green while a drag over a row would be taken or copied items wait and
    // the pointer is over the tree, red while a drag over a row would be refused.
    QColor borderColor() const;

    bool dragOver(const QList<FileItemPtr>& items, QPoint globalPos) override;
    void dragLeave() override;
    void drop(const QList<FileItemPtr>& items, QPoint globalPos) override;

signals:
    // Listing a folder again because of its mark has finished.
    void dirtyReloaded(const QString& path);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleDirtyCheck();
    void reloadDirtyVisibleNodes();
    void onClipboardKeys();
    void applyTheme();

    FolderTreeModel* m_model = nullptr;
    FolderTreeWidget* m_tree = nullptr;
    FileItemPtr m_selectedFolder;
    int m_tabBarViewIndex = 0;
    Callbacks m_callbacks;
    bool m_pointerOver = false;
    bool m_dirtyCheckPending = false;
    bool m_dragOver = false;
    bool m_dropAccepted = false;
};
