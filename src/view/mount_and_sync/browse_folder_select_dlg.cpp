/*
 * Lets the user pick one folder of a remote from a tree that is filled lazily, one level at a
 * time. Opening a row lists that folder once, and the result is kept in a cache whose presence
 * marks the folder as listed. Nodes, rows, cached children and running listings are all keyed by
 * folder path, so the four must stay in step. A start path is walked from the root through the
 * same listing code, then selected. The listings are coroutines, so the dialog may be gone when
 * one resumes, and each checks for that before touching members. The choice leaves through a
 * signal, not a return value.
 */
#include "view/mount_and_sync/browse_folder_select_dlg.h"

#include "controller/fetch_child_file_items.h"
#include "l10n/app_localizations.h"
#include "util/dprint.h"
#include "view/components/component_support.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/dlg_util.h"
#include "view/mount_and_sync/mount_view_parts.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Item data role under which each row stores its folder's path; nodeOf() reads it back to find the
// node.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kIndent = 25;
constexpr int kIconSize = 20;
// Tint of a folder icon at rest; updateRow() switches to the theme's icon colour while the folder
// is being listed.
const QColor kAmber(0xFF, 0xC1, 0x07);
} // namespace

BrowseFolderSelectDialog::BrowseFolderSelectDialog(QString remoteName, QString path, QWidget* parent)
    : CustomDialog(mountview::titleRow(AppLocalizations::current().selectFolder()), nullptr, {},
                   CustomDialogFrame::kDefaultContentSpacing, parent),
      m_remoteName(std::move(remoteName)), m_startPath(std::move(path))
{
    setObjectName(QStringLiteral("browseFolderSelectDialog"));
    setBarrierDismissible(false);
    const AppLocalizations& l10n = AppLocalizations::current();

    // The tree's only root.
    m_rootItem = std::make_shared<FileItem>();
    m_rootItem->ID = QString();
    m_rootItem->IsDir = true;
    m_rootItem->Name = QStringLiteral("/");
    m_rootItem->Size = -1;
    m_rootItem->Remote = m_remoteName;
    m_selectedFolder = m_rootItem;
    // The root is keyed by the empty string here, in m_rows and in its row's data; a different key
    // in one of them would break the lookup from row to node.
    m_nodes.insert(QString(), m_rootItem);

    // The title row was handed to the base class, so its close button has to be fetched by object
    // name to be connected below.
    QToolButton* close = frame()->titleArea()->findChild<QToolButton*>(QStringLiteral("dialogCloseButton"));

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(kIndent);
    m_tree->setIconSize(QSize(kIconSize, kIconSize));
    // Expanding a row starts a listing through onRowExpanded(), so a double click, which also
    // selects, must not do it.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setTextElideMode(Qt::ElideRight);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setFrameShape(QFrame::NoFrame);
    auto* box = new CustomContainerInDlg(m_tree, 500, 500, QMargins(8, 8, 8, 8));
    frame()->contentArea()->layout()->addWidget(box);

    auto* rootRow = new QTreeWidgetItem(m_tree);
    rootRow->setText(0, m_rootItem->Name);
    rootRow->setData(0, kPathRole, QString());
    m_rows.insert(QString(), rootRow);
    // Must follow the insert into m_rows, because updateRow() finds the row there and does nothing
    // without it.
    updateRow(m_rootItem);
    // Done before currentItemChanged is connected, so it doesn't reach onFolderSelected();
    // m_selectedFolder already holds the root.
    m_tree->setCurrentItem(rootRow);

    auto* cancel = mountview::textButton(l10n.cancel(), QStringLiteral("cancelButton"));
    auto* ok = mountview::textButton(l10n.ok(), QStringLiteral("okButton"));
    markDefaultButton(ok);
    markCancelButton(cancel);
    auto* actions = new QWidget;
    auto* actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->addStretch(1);
    actionLayout->addWidget(cancel);
    actionLayout->addWidget(ok);
    frame()->contentArea()->layout()->addWidget(actions);

    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &BrowseFolderSelectDialog::confirm);
    // A tap (or the keyboard) selects a folder; it neither lists nor opens it.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        if (FileItemPtr node = nodeOf(row))
            onFolderSelected(node);
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, &BrowseFolderSelectDialog::onRowExpanded);

    applyTheme();
    components::watchTheme(this, [this] { applyTheme(); });

    // After the first frame: open the start path.
    QTimer::singleShot(0, this, [this] {
        // The dialog and path are passed as parameters, not captured: a coroutine copies its
        // parameters into its own frame, while captures would die with this temporary lambda at
        // the first suspension.
        [](QPointer<BrowseFolderSelectDialog> self, QString path) -> QCoro::Task<void> {
            co_await self->loadPath(path);
            if (self) {
                // Set before the signal, so a slot sees the flag as true. Both also happen when
                // the path was empty or could not be found.
                self->m_startPathLoaded = true;
                emit self->startPathFinished();
            }
        }(this, m_startPath);
    });
}

// Opens the dialog without waiting for the user and returns it, so callers connect to folderChosen
// on the result. The dialog deletes itself on closing: don't delete it, and hold it in a QPointer
// if it is kept.
BrowseFolderSelectDialog* BrowseFolderSelectDialog::showFor(QWidget* context, const QString& remoteName,
                                                            const QString& path)
{
    auto* dialog = new BrowseFolderSelectDialog(remoteName, path, context ? context : scaffoldContext());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void BrowseFolderSelectDialog::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: transparent; }"
                                         "QTreeWidget::item { padding: 2px; }"
                                         "QTreeWidget::item:selected { background: %1; color: %2; }")
                              .arg(theme.colors.secondary.name(), theme.colors.onSecondary.name()));
    // The icons are pixmaps already tinted, which a style sheet can't recolour, so each row's icon
    // is drawn again.
    for (const FileItemPtr& node : std::as_const(m_nodes))
        updateRow(node);
}

bool BrowseFolderSelectDialog::isExpanded(const QString& path) const
{
    QTreeWidgetItem* row = m_rows.value(path);
    return row && row->isExpanded();
}

// Gives null for a null row, which the tree passes when no item is current, and for an unknown
// path.
FileItemPtr BrowseFolderSelectDialog::nodeOf(QTreeWidgetItem* row) const
{
    return row ? m_nodes.value(row->data(0, kPathRole).toString()) : nullptr;
}

void BrowseFolderSelectDialog::updateRow(const FileItemPtr& node)
{
    QTreeWidgetItem* row = m_rows.value(node->Path);
    if (!row)
        return;
    const qreal dpr = devicePixelRatioF();
    const bool loading = m_loadingPaths.contains(node->Path);
    const QStyle::StandardPixmap kind = loading ? QStyle::SP_BrowserReload : QStyle::SP_DirIcon;
    const QColor color = loading ? currentAppTheme().iconColor : kAmber;
    row->setIcon(0, QIcon(components::tintedIcon(style()->standardIcon(kind), kIconSize, color, dpr)));
    row->setToolTip(0, node->Name);
    // The leading arrow: shown until the folder is listed, then only when it has subfolders.
    const bool listed = m_childrenCache.contains(node->Path);
    // An unlisted folder isn't known to be empty, so it keeps its arrow; without it the user could
    // not open the row and trigger the listing.
    const bool empty = listed && m_childrenCache.value(node->Path).isEmpty();
    row->setChildIndicatorPolicy(empty ? QTreeWidgetItem::DontShowIndicator : QTreeWidgetItem::ShowIndicator);
}

void BrowseFolderSelectDialog::addChildRows(const FileItemPtr& node)
{
    QTreeWidgetItem* parentRow = m_rows.value(node->Path);
    if (!parentRow)
        return;
    for (const FileItemPtr& child : childrenProvider(node)) {
        // Two listings of one folder can overlap, when the user opens a row that loadPath() is
        // also loading; the second must not add the same rows again.
        if (m_rows.contains(child->Path))
            continue;
        auto* row = new QTreeWidgetItem(parentRow);
        row->setText(0, child->Name);
        row->setData(0, kPathRole, child->Path);
        m_rows.insert(child->Path, row);
        m_nodes.insert(child->Path, child);
        updateRow(child);
    }
}

void BrowseFolderSelectDialog::onRowExpanded(QTreeWidgetItem* row)
{
    FileItemPtr node = nodeOf(row);
    if (!node || m_childrenCache.contains(node->Path))
        return; // a listed folder only opens
    // Closing and reopening a row during its listing doesn't start another. The returned task is
    // dropped on purpose: a QCoro task starts at once and runs on without an owner.
    if (!m_loadingPaths.contains(node->Path))
        loadChildren(node);
}

QCoro::Task<void> BrowseFolderSelectDialog::loadChildren(FileItemPtr node)
{
    appLogDebug(QStringLiteral("BrowseFolderSelectDialog.loadChildren: ") + m_remoteName);
    if (m_childrenCache.contains(node->Path))
        co_return;
    // Closing the dialog can delete it during the fetch below, after which even reading a member
    // would be invalid.
    QPointer<BrowseFolderSelectDialog> self(this);
    const QString path = node->Path;
    m_loadingPaths.insert(path);
    updateRow(node);
    const FileListing listing = co_await fetchChildFileItems(node, true);
    if (!self)
        co_return;
    // A failed listing counts as an empty folder: it is not listed again here.
    QList<FileItemPtr> folders;
    for (const FileItemPtr& item : listing.items)
        if (item->IsDir)
            folders.append(item);
    // The cache and the loading set are updated before updateRow(), which reads both to choose the
    // icon and the arrow.
    m_childrenCache.insert(path, folders);
    m_loadingPaths.remove(path);
    addChildRows(node);
    updateRow(node);
    if (QTreeWidgetItem* row = m_rows.value(path)) {
        // Keeps this expansion from coming back through itemExpanded into onRowExpanded().
        const QSignalBlocker blocker(m_tree);
        row->setExpanded(true);
    }
}

// Walks the path one segment at a time, listing each parent before looking for the child by exact
// name. For "/a/b" the segments are "a" and "b": the root is listed and "a" found, "a" is listed
// and "b" found, then "b" is selected but not listed itself. If a segment is missing, the walk
// stops with the selection unchanged and the folders opened so far left open.
QCoro::Task<void> BrowseFolderSelectDialog::loadPath(QString path)
{
    QPointer<BrowseFolderSelectDialog> self(this);
    if (path.isEmpty())
        co_return;
    FileItemPtr current = m_rootItem;
    QStringList segments = path.split(QLatin1Char('/'));
    if (segments.first().isEmpty())
        segments.removeFirst(); // one leading "/"; any later empty segment is looked up
    const bool used = !segments.isEmpty();
    for (const QString& segment : std::as_const(segments)) {
        co_await loadChildren(current);
        if (!self)
            co_return;
        if (!m_childrenCache.contains(current->Path)) {
            appLogDebug(QStringLiteral("children is null"));
            co_return;
        }
        FileItemPtr next;
        for (const FileItemPtr& child : m_childrenCache.value(current->Path))
            if (child->Name == segment) {
                next = child;
                break;
            }
        if (!next) {
            appLogDebug(QStringLiteral("item not found: ") + segment);
            appLogDebug(QStringLiteral("currentItem is kErrorFileItem"));
            co_return;
        }
        current = next;
    }
    if (used)
        onFolderSelected(current);
}

// Reached from the user's selection in the tree and from the end of loadPath(); m_selectedFolder
// is what confirm() later reports.
void BrowseFolderSelectDialog::onFolderSelected(const FileItemPtr& node)
{
    appLogDebug(QStringLiteral("Selected folder: ") + node->Name);
    appLogDebug(QStringLiteral("Selected folder path: ") + node->Path);
    m_selectedFolder = node;
    if (QTreeWidgetItem* row = m_rows.value(node->Path)) {
        // setCurrentItem() would otherwise emit currentItemChanged and call this method again.
        const QSignalBlocker blocker(m_tree);
        m_tree->setCurrentItem(row);
        m_tree->scrollToItem(row);
    }
}

void BrowseFolderSelectDialog::confirm()
{
    // Emitted before accept(), so listeners have the path before the dialog closes. Cancelling or
    // closing emits no path.
    emit folderChosen(m_selectedFolder->Path);
    accept();
}
