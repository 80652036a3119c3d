/*
 * Joins a folder model, a tree widget and the pane's callbacks. Signals of the widget arrive as
 * model indexes, are turned into nodes, and lead to a listing, a callback or a file command.
 * Listings are coroutines during which the model can change, so code that continues after one
 * first checks that the view still exists, then looks its node up again by path and remote. Marks
 * for listing again sit on the items; expanding, scrolling or inserting rows queues one pass that
 * lists the marked rows on screen. Many reactions run through zero timers bound to the view, which
 * drop out if it is destroyed first.
 */
#include "view/explorer/explorer_tree_view.h"

#include "controller/file_operation.h"
#include "controller/provider/copy_cut_paste_state_provider.h"
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/key_state_provider.h"
#include "l10n/app_localizations.h"
#include "model/cut_copy_paste.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "util/rclone_path.h"
#include "view/components/component_support.h"
#include "view/dlg_util.h"
#include "view/explorer/engine_location.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_widgets.h"
#include "view/explorer/item_display.h"
#include "view/explorer/open_in_file_manager.h"
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"
#include "view/mount_and_sync/mount_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// ---- folder tree of a pane ---------------------------------------------------------------

ExplorerTreeView::ExplorerTreeView(QList<FileItemPtr> roots, FileItemPtr selectedFolder, int tabBarViewIndex,
                                   Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_selectedFolder(std::move(selectedFolder)), m_tabBarViewIndex(tabBarViewIndex),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("explorerTreeView"));
    auto* layout = new QVBoxLayout(this);
    // Keeps a 2-pixel rim free of children; paintEvent draws the border there, and a child
    // reaching the edge would cover it.
    layout->setContentsMargins(2, 2, 2, 2);
    m_model = new FolderTreeModel(std::move(roots), this);
    m_tree = new FolderTreeWidget(this);
    m_tree->setModel(m_model);
    // Neither setModel nor setItemDelegate takes ownership in Qt, so the model and the delegate
    // are given parents that delete them.
    m_tree->setItemDelegate(new FolderTreeDelegate(m_tree));
    m_tree->setChosenFolder(m_selectedFolder);
    layout->addWidget(m_tree);
    // The leading button lies left of the row's item, outside what a change of the item repaints.
    connect(m_model, &FolderTreeModel::nodeStateChanged, m_tree, &FolderTreeWidget::updateRow);

    // The leading button has three outcomes: a node being listed ignores the press, one not yet
    // listed or whose listing failed is listed and then expanded, and a listed one with children
    // toggles. A listed folder without children does nothing. The listing is forced just for a
    // failed node.
    connect(m_tree, &FolderTreeWidget::leadingPressed, this, [this](const QModelIndex& index) {
        Node* node = m_model->nodeOf(index);
        if (!node || node->loading)
            return;
        if (!node->listed || node->failed)
            loadTreeChildren(node, true, node->failed);
        else if (!node->children.empty())
            m_tree->setExpanded(index, !m_tree->isExpanded(index));
    });
    connect(m_tree, &FolderTreeWidget::labelPressed, this,
            [this](const QModelIndex& index) { tap(m_model->nodeOf(index)); });
    connect(m_tree, &FolderTreeWidget::contextMenuRequested, this,
            [this](const QModelIndex& index, QPoint pos) { showPopupMenu(pos, m_model->nodeOf(index)); });
    connect(m_tree, &FolderTreeWidget::dragStartRequested, this,
            [this](const QModelIndex& index, QPoint pos) {
                if (Node* node = m_model->nodeOf(index))
                    InAppDrag::start({node->item}, node->item, node->item, pos);
            });
    // Expanding, scrolling and inserting rows can each bring a marked folder on screen, so each
    // asks for a check. Without them a mark set on a hidden row would stay unnoticed until another
    // mark was set.
    connect(m_tree, &QTreeView::expanded, this, [this] { scheduleDirtyCheck(); });
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleDirtyCheck(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { scheduleDirtyCheck(); });
    connect(&copyCutPasteStateProvider(), &NotifierBase::changed, this, [this] {
        // Taken after the frame, by the view under the pointer only.
        QTimer::singleShot(0, this, [this] { onClipboardKeys(); });
        // Repaints at once because borderColor depends on whether copied items are waiting.
        update();
    });
    components::watchTheme(this, [this] { applyTheme(); });
    applyTheme();
    // After the first frame: down to the selected folder.
    QTimer::singleShot(0, this, [this] {
        if (m_selectedFolder)
            expandToFolder(m_selectedFolder);
    });
}

void ExplorerTreeView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const QColor bright =
        theme.colors.surfaceBright.isValid() ? theme.colors.surfaceBright : theme.colors.surface;
    m_tree->setStyleSheet(QStringLiteral("#folderTree { background: transparent; }"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bright);
    setPalette(pal);
    // A plain QWidget paints its palette's Window colour just when this is on; the tree above it
    // is styled transparent so that the colour shows through.
    setAutoFillBackground(true);
    update();
}

// A drag over a row takes precedence over waiting copied items. The transparent result has alpha
// 0, which paintEvent reads as "no border".
QColor ExplorerTreeView::borderColor() const
{
    if (m_dragOver)
        return m_dropAccepted ? QColor(0xFF4CAF50) : QColor(0xFFF44336);
    if (copyCutPasteStateProvider().state().isCopyWaiting && m_pointerOver)
        return QColor(0xFF4CAF50);
    return Qt::transparent;
}

void ExplorerTreeView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const QColor border = borderColor();
    if (border.alpha() == 0)
        return;
    QPainter p(this);
    p.setPen(QPen(border, 2));
    // A 2-pixel pen is centred on its line, so the rectangle moves in by 1: the left edge at x = 1
    // covers 0 to 2 and stays inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void ExplorerTreeView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Entering and leaving are both deferred in the same way, so a quick enter and leave are still
    // applied in the order they happened.
    QTimer::singleShot(0, this, [this] {
        m_pointerOver = true;
        update();
    });
}

void ExplorerTreeView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    QTimer::singleShot(0, this, [this] {
        m_pointerOver = false;
        update();
    });
}

// Updates just the stored folder and the tree's highlight. It neither calls onFolderSelected nor
// expands anything; folderSelected does the expanding.
void ExplorerTreeView::setSelectedFolder(FileItemPtr folder)
{
    m_selectedFolder = std::move(folder);
    m_tree->setChosenFolder(m_selectedFolder);
}

void ExplorerTreeView::reloadRequired(const QString& path)
{
    markDirty(path, std::nullopt);
}

// A path that has no node in the tree is ignored. The mark alone lists nothing; the check queued
// here does so if the row is on screen, otherwise the mark waits for a later check.
void ExplorerTreeView::markDirty(const QString& path, const std::optional<QString>& remote)
{
    if (Node* node = m_model->findNode(path, remote)) {
        node->item->Dirty = true;
        scheduleDirtyCheck();
    }
}

void ExplorerTreeView::folderSelected(FileItemPtr folder)
{
    QTimer::singleShot(0, this, [this, folder] { expandToFolder(folder); });
}

// Merges many requests into one pass: marking ten folders in a row queues a single timer.
void ExplorerTreeView::scheduleDirtyCheck()
{
    if (m_dirtyCheckPending)
        return;
    m_dirtyCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that a request made while it runs, for example by rows
        // inserted during a listing, queues another one.
        m_dirtyCheckPending = false;
        reloadDirtyVisibleNodes();
    });
}

void ExplorerTreeView::reloadDirtyVisibleNodes()
{
    // The rows on screen whose folder is marked are listed again.
    const int bottom = m_tree->viewport()->height();
    // Walks the shown rows downwards from the one at the top left corner and stops at the first
    // that starts below the viewport. An empty tree gives an invalid index, so the loop does not
    // run.
    for (QModelIndex index = m_tree->indexAt(QPoint(1, 1)); index.isValid();
         index = m_tree->indexBelow(index)) {
        if (m_tree->visualRect(index).top() > bottom)
            break;
        Node* node = m_model->nodeOf(index);
        if (!node->item->Dirty.value_or(false))
            continue;
        // Cleared before the listing starts: a later pass then doesn't list the folder a second
        // time, and a mark set while the listing runs is kept for the next pass.
        node->item->Dirty = false;
        const FileItemPtr item = node->item;
        QPointer<ExplorerTreeView> self(this);
        // The lambda captures nothing and takes parameters, because a coroutine copies its
        // parameters into its own frame, whereas captures would die with the temporary lambda at
        // the first suspension. The loop goes on to the next row while this listing waits.
        [](QPointer<ExplorerTreeView> self, Node* node, FileItemPtr item) -> QCoro::Task<void> {
            co_await self->m_model->loadChildren(node, true);
            if (!self)
                co_return;
            // A selected folder below a folder listed anew becomes that folder when the
            // listing no longer holds the way down to it (deeper levels are not listed yet).
            const FileItemPtr selected = self->m_selectedFolder;
            if (selected && selected->Remote == item->Remote && isBelow(selected->Path, item->Path) &&
                self->m_callbacks.onFolderSelected) {
                // Finds the first folder on the way from the listed one to the selected one. With
                // "a/b" listed and "a/b/c/d" selected, the search for a slash starts at 4, finds
                // it at 5 and yields "a/b/c". If "a/b/c" itself is selected, no slash is found and
                // left(-1) returns the whole path. For a root with an empty path the search starts
                // at 0.
                const qsizetype from = item->Path.isEmpty() ? 0 : item->Path.size() + 1;
                const QString step = selected->Path.left(selected->Path.indexOf(QLatin1Char('/'), from));
                if (!self->m_model->findNode(step, selected->Remote))
                    self->m_callbacks.onFolderSelected(item);
            }
            emit self->dirtyReloaded(item->Path);
        }(self, node, item);
    }
}

// Lists a node's children and, if asked, expands it once the listing has succeeded. The item is
// kept across the wait because the node pointer may no longer be valid afterwards.
QCoro::Task<void> ExplorerTreeView::loadTreeChildren(Node* node, bool expand, bool force)
{
    if (!node)
        co_return;
    QPointer<ExplorerTreeView> self(this);
    const FileItemPtr item = node->item;
    const bool listed = co_await m_model->loadChildren(node, force);
    if (!self || !listed || !expand)
        co_return;
    // Find the node again: the model may have changed while the listing ran.
    Node* again = self->m_model->findNode(item->Path, item->Remote);
    // Compares the item as well as the path: if another item now stands at the same path, the node
    // was replaced and is not expanded on behalf of the old request.
    if (again && again->item == item)
        self->m_tree->expand(self->m_model->indexOf(again));
}

// The pane learns of the selection before the listing starts. The listing is forced but does not
// expand the row, which stays as open or closed as it was.
void ExplorerTreeView::tap(Node* node)
{
    if (!node)
        return;
    if (m_callbacks.onFolderSelected)
        m_callbacks.onFolderSelected(node->item);
    loadTreeChildren(node, false, true);
}

// Goes down one level at a time, listing and expanding each folder until the path matches. For
// "a/b" under a root with an empty path, it opens the root, then "a", and stops at "a/b" without
// opening it. If the way breaks off, it scrolls to the deepest folder reached.
QCoro::Task<void> ExplorerTreeView::expandToFolder(FileItemPtr folder)
{
    if (!folder || m_model->roots().empty())
        co_return;
    QPointer<ExplorerTreeView> self(this);
    Node* node = nullptr;
    for (const auto& root : m_model->roots())
        if (root->item->Remote == folder->Remote && isSameOrBelow(folder->Path, root->item->Path)) {
            node = root.get();
            break;
        }
    // A folder that lies under none of the roots falls back to the first root, which then gets
    // opened and scrolled to.
    if (!node)
        node = m_model->roots().front().get();
    while (node && node->item->Path != folder->Path) {
        const FileItemPtr item = node->item;
        const bool listed = co_await m_model->loadChildren(node, false);
        if (!self)
            co_return;
        // The node pointer from before the wait may be stale, so the node is looked up again. It
        // is assigned before the check for a failed listing, so that the code after the loop works
        // with a current node.
        node = m_model->findNode(item->Path, item->Remote);
        if (!listed || !node)
            break;
        m_tree->expand(m_model->indexOf(node));
        Node* next = nullptr;
        for (const auto& child : node->children)
            if (isSameOrBelow(folder->Path, child->item->Path)) {
                next = child.get();
                break;
            }
        if (!next)
            break;
        node = next;
    }
    if (!node)
        co_return;
    // Applies when the loop did not run or went no further than the root. The listing is not
    // forced here, unlike the one after a tap.
    if (!node->parent) {
        // A tab that opens on a root shows that root's folders.
        const FileItemPtr item = node->item;
        const bool listed = co_await m_model->loadChildren(node, false);
        if (!self)
            co_return;
        node = m_model->findNode(item->Path, item->Remote);
        if (!node)
            co_return;
        if (listed)
            m_tree->expand(m_model->indexOf(node));
    }
    // A persistent index follows its row when the model changes before the timer fires, and
    // becomes invalid if the row is removed; a plain index could then point at a wrong row.
    const QPersistentModelIndex target(m_model->indexOf(node));
    QTimer::singleShot(0, this, [this, target] {
        if (target.isValid())
            m_tree->scrollTo(target, QAbstractItemView::EnsureVisible);
    });
}

// Clearing first makes the folder replace earlier clipboard items instead of joining them. With no
// folder selected the clipboard ends up empty; cutting works the same way.
void ExplorerTreeView::copySelectedItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    clipboard.clearItems();
    if (m_selectedFolder)
        clipboard.copyItem(m_selectedFolder);
}

void ExplorerTreeView::cutSelectedItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    clipboard.clearItems();
    if (m_selectedFolder)
        clipboard.cutItem(m_selectedFolder);
}

// Leaves the clipboard as it is when there is no handler or no selected folder, so the items can
// still be pasted later. Once handed over, they are cleared.
void ExplorerTreeView::pasteItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    ExplorerFileCommands* commands = m_callbacks.commands ? m_callbacks.commands() : nullptr;
    if (!clipboard.hasItems() || !commands || !m_selectedFolder)
        return;
    commands->onDrop(clipboard.items(), m_selectedFolder, isCtrlKeyDown, clipboard.isCutMode, true);
    clipboard.clearItems();
}

void ExplorerTreeView::onClipboardKeys()
{
    CopyCutPasteStateNotifier& keys = copyCutPasteStateProvider();
    const CopyCutPasteState state = keys.state();
    // Each view gets the key change, but those without the pointer return before resetting it,
    // which leaves it for the view that has the pointer. underMouse covers the moment before the
    // deferred m_pointerOver is set.
    if (!m_pointerOver && !underMouse())
        return;
    if (state.isCopyPressed) {
        copySelectedItems();
        keys.resetState();
        keys.setCopyWaiting();
    } else if (state.isCutPressed) {
        cutSelectedItems();
        keys.resetState();
        keys.setCopyWaiting();
    } else if (state.isPastePressed) {
        pasteItems();
        keys.resetState();
    }
}

// Builds the menu for the folder under the pointer and returns it while it is open, or null
// without a node. The actions hold the item and not the node, since the tree may be rebuilt before
// one is chosen.
QMenu* ExplorerTreeView::showPopupMenu(QPoint globalPos, Node* node)
{
    if (!node)
        return nullptr;
    const FileItemPtr item = node->item;
    const AppLocalizations& l10n = AppLocalizations::current();
    const FileItemPtr& firstRoot = m_model->roots().front()->item;
    // Decided by the tab's first root, not by the clicked folder; it selects between download and
    // upload on one side and opening in the file manager on the other.
    const bool localRoot = isLocalFs(firstRoot->Remote);
    const bool isRoot = item->Path.isEmpty();
    ExplorerFileCommands* commands = m_callbacks.commands ? m_callbacks.commands() : nullptr;
    CutCopyPaste& clipboard = CutCopyPaste::instance();

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("treeContextMenu"));
    // The menu deletes itself on closing, so the returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor surface = currentAppTheme().colors.surface;
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; }").arg(surface.name()));
    QPointer<ExplorerTreeView> self(this);
    const auto add = [&](MenuAction action, const QString& label, std::function<void()> run,
                         bool enabled = true) {
        QAction* a = menu->addAction(label);
        a->setData(static_cast<int>(action));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    // Records the pane's selected folder, which can differ from the clicked one, before the sync
    // or mount dialog opens. With nothing selected, both the remote and the path are empty.
    const auto recordSelected = [this] {
        const QString remote =
            m_selectedFolder ? deleteColonInString(m_selectedFolder->Remote.value_or(QString())) : QString();
        SyncItemsInfo::instance().setSyncInfo(m_tabBarViewIndex, remote,
                                              m_selectedFolder ? m_selectedFolder->Path : QString());
    };
    add(MenuAction::sync, l10n.sync(), [this, recordSelected] {
        recordSelected();
        SyncJobDlg::show(scaffoldContext(), SyncJobDlgType::standalone, {}, m_tabBarViewIndex);
    });
    add(MenuAction::mount, l10n.mount(), [this, recordSelected] {
        recordSelected();
        MountDialog::show(scaffoldContext(), m_tabBarViewIndex);
    });
    // Local paths only mean something when the engine runs on this machine.
    const bool here = engineRunsHere();
    if (!localRoot && here) {
        // From a remote's root the whole remote downloads, into a folder named after it.
        add(MenuAction::download, l10n.download(),
            [item] { FileOperation::downloadFilesLocalRclone(ViewRef::global(), {item}); });
        add(MenuAction::upload, l10n.upload(),
            [item] { FileOperation::uploadFilesLocalRclone(ViewRef::global(), item); });
    }
    // An item with an empty path is a root: cut, delete and rename are left out for it, while copy
    // and new folder remain.
    if (!isRoot)
        add(MenuAction::cut, l10n.cut(), [item] {
            CutCopyPaste::instance().clearItems();
            CutCopyPaste::instance().cutItem(item);
        });
    add(MenuAction::copy, l10n.copy(), [item] {
        CutCopyPaste::instance().clearItems();
        CutCopyPaste::instance().copyItem(item);
    });
    if (clipboard.hasItems())
        add(
            MenuAction::paste, l10n.pasteMultipleItems(QString::number(clipboard.items().size())),
            [self, item] {
                CutCopyPaste::instance().toStringItems();
                // The handler is asked for again when the action runs, because the one found while
                // building the menu may be gone by then. The earlier pointer just decides whether
                // the entry is enabled.
                if (self && self->m_callbacks.commands)
                    if (ExplorerFileCommands* c = self->m_callbacks.commands())
                        c->onPaste(item);
            },
            commands != nullptr);
    if (!isRoot) {
        add(
            MenuAction::delete_, l10n.delete_(),
            [self, item] {
                if (self && self->m_callbacks.commands)
                    if (ExplorerFileCommands* c = self->m_callbacks.commands())
                        c->onDelete({item});
            },
            commands != nullptr);
        add(
            MenuAction::rename, l10n.rename(),
            [self, item] {
                if (self && self->m_callbacks.commands)
                    if (ExplorerFileCommands* c = self->m_callbacks.commands())
                        c->onRename(item);
            },
            commands != nullptr);
    }
    add(
        MenuAction::newFolder, l10n.newFolder(),
        [self, item] {
            if (self && self->m_callbacks.commands)
                if (ExplorerFileCommands* c = self->m_callbacks.commands())
                    c->onCreateDirectory(item);
        },
        commands != nullptr);
    if (localRoot && here)
        add(MenuAction::openInExplorer, QStringLiteral("Open in Explorer"),
            [item] { openInFileManager(*item); });
    add(MenuAction::reload, QStringLiteral("Reload"), [self, item] {
        if (self && self->m_callbacks.onReload)
            self->m_callbacks.onReload(item);
    });
    menu->popup(globalPos);
    return menu;
}

// Gives three displays: green over a row that accepts the items, red over a row that refuses them,
// and no drag colour over empty space, where there is no node. The shared drag target is set just
// for an accepting row and is null otherwise.
bool ExplorerTreeView::dragOver(const QList<FileItemPtr>& items, QPoint globalPos)
{
    const QModelIndex index = m_tree->indexAt(m_tree->viewport()->mapFromGlobal(globalPos));
    Node* node = m_model->nodeOf(index);
    ExplorerFileCommands* commands = m_callbacks.commands ? m_callbacks.commands() : nullptr;
    // Only rows take drops, and only while a handler can carry them out.
    const bool accepted = node && commands && checkDropAcceptance(items, node->item);
    m_dragOver = node != nullptr;
    m_dropAccepted = accepted;
    dragTargetProvider().setState(accepted ? node->item : nullptr);
    update();
    return accepted;
}

void ExplorerTreeView::dragLeave()
{
    QTimer::singleShot(0, this, [this] {
        m_dragOver = false;
        m_dropAccepted = false;
        dragTargetProvider().setState(nullptr);
        update();
    });
}

// Finds the row again from the release position and does not rely on the last dragOver. The border
// flags are cleared first, so the drag colour goes away even if no row or no handler is there.
void ExplorerTreeView::drop(const QList<FileItemPtr>& items, QPoint globalPos)
{
    const QModelIndex index = m_tree->indexAt(m_tree->viewport()->mapFromGlobal(globalPos));
    Node* node = m_model->nodeOf(index);
    m_dragOver = false;
    m_dropAccepted = false;
    update();
    ExplorerFileCommands* commands = m_callbacks.commands ? m_callbacks.commands() : nullptr;
    if (node && commands)
        commands->onDrop(items, node->item, isCtrlKeyDown, false, false);
}
