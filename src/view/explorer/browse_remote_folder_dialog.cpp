/*
 * Lets the user pick a remote and then a folder, or a file in it when `selectFile` is set. This
 * object drives a separate `CustomDialog` and becomes its child, so both go together when it
 * closes. Choosing a remote rebuilds the tree, and `loadPath` walks it down to a start folder.
 * Clicking a folder label makes it the current folder and, in file mode, lists its files. Walks
 * and file listings are asynchronous, so each takes a generation number and gives up when a newer
 * one has started. The answer leaves through `finished`, null for a cancel.
 */
#include "view/explorer/browse_remote_folder_dialog.h"

#include "view/explorer/remote_icon.h"

#include "controller/fetch_child_file_items.h"
#include "controller/fetchremotelist.h"
#include "l10n/app_localizations.h"
#include "model/sync_items_info.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/explorer/explorer_list_delegate.h"
#include "view/explorer/explorer_table.h"
#include "view/explorer/explorer_widgets.h"
#include "view/explorer/folder_tree_model.h"
#include "view/explorer/folder_tree_widget.h"
#include "view/explorer/item_display.h"
#include "view/remote/progress_spinner.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPromise>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The root of one remote's tree. `Remote` is set even when the name is empty, which is why
// `loadPath` tests both for no value and for an empty one. The name "/" is not matched against a
// path, since the walk starts below the root.
FileItemPtr makeRootItem(const QString& remote)
{
    auto item = std::make_shared<FileItem>();
    item->Name = QStringLiteral("/");
    item->IsDir = true;
    item->Size = -1;
    item->ID = QString();
    item->ModTime = TimeText(QString());
    item->Remote = remote;
    return item;
}

QWidget* labelled(const QString& label, QWidget* box, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* text = new QLabel(label + QLatin1Char(':'), column);
    text->setStyleSheet(QStringLiteral("font-size: 16px;"));
    layout->addWidget(text);
    layout->addWidget(box);
    layout->addStretch(1);
    return column;
}

} // namespace

BrowseRemoteFolderDialog* BrowseRemoteFolderDialog::open(QWidget* context, Config config)
{
    return new BrowseRemoteFolderDialog(context, std::move(config));
}

QCoro::Task<FileItemPtr> BrowseRemoteFolderDialog::show(QWidget* context, Config config)
{
    BrowseRemoteFolderDialog* browse = open(context, std::move(config));
    // The outcome travels through a future that outlives the dialog, which goes when it closes.
    auto promise = std::make_shared<QPromise<FileItemPtr>>();
    QFuture<FileItemPtr> future = promise->future();
    promise->start();
    // Neither handler has a context object: they hold the promise themselves, so they work while
    // the dialog is being torn down. The first one to run decides the result, and the check for a
    // finished future keeps the other from adding a second.
    QObject::connect(browse, &BrowseRemoteFolderDialog::finished, [promise](FileItemPtr result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result);
        promise->finish();
    });
    // Covers a dialog destroyed without an answer, for example together with its parent window.
    // Without this the await below would never end.
    QObject::connect(browse, &QObject::destroyed, [promise] {
        if (!promise->future().isFinished()) {
            promise->addResult(FileItemPtr());
            promise->finish();
        }
    });
    const FileItemPtr result = co_await future;
    co_return result;
}

BrowseRemoteFolderDialog::BrowseRemoteFolderDialog(QWidget* context, Config config)
    : m_config(std::move(config)), m_selectedRemote(m_config.remoteName)
{
    m_remoteNames = currentRemoteNames();
    m_rootItem = makeRootItem(m_selectedRemote);
    m_currentFolder = m_rootItem;

    const AppLocalizations& l10n = AppLocalizations::current();
    auto* heading = new QWidget;
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = CustomDialogFrame::makeTitleLabel(m_config.title.value_or(l10n.selectRemoteAndFolder()));
    headingLayout->addWidget(title, 1);
    auto* close = new QToolButton(heading);
    close->setObjectName(QStringLiteral("browseCloseButton"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    headingLayout->addWidget(close);

    QWidget* content = buildContent();
    auto* cancel = new CustomFilledButton(l10n.cancel(), [this] { pressCancel(); });
    cancel->setObjectName(QStringLiteral("browseCancelButton"));
    // Escape cancels also where a click outside does not (the Export and Import pickers).
    ModalBarrierDialog::markCancelButton(cancel);
    auto* ok = new CustomFilledButton(l10n.ok(), [this] { pressOk(); });
    ok->setObjectName(QStringLiteral("browseOkButton"));
    ModalBarrierDialog::markDefaultButton(ok);
    m_dialog =
        new CustomDialog(heading, content, {cancel, ok}, CustomDialogFrame::kDefaultContentSpacing, context);
    m_dialog->setObjectName(QStringLiteral("browseRemoteFolderDialog"));
    m_dialog->setBarrierDismissible(m_config.closesOnOutsideClick);
    // From here the dialog owns this object, so deleting the dialog on close deletes both. Code
    // that continues after an await must therefore check a QPointer before it touches a member.
    setParent(m_dialog);
    connect(close, &QToolButton::clicked, this, [this] { pressCancel(); });
    // A click outside, Escape or the window's close cancels.
    connect(m_dialog, &QDialog::rejected, this, [this] { emit finished(nullptr); });
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
    // The rows are the engine's remotes as they are now: one may have been added or deleted
    // since the list was read. They are replaced once, when the engine has answered.
    [](QPointer<BrowseRemoteFolderDialog> self) -> QCoro::Task<void> {
        // `self` is a parameter and not a capture: parameters are copied into the coroutine's
        // frame, while captures belong to the temporary lambda, which is gone after the first
        // suspension. The other coroutine lambdas here follow the same rule.
        co_await fetchRemoteListProvider().fetchCurrent();
        if (!self || fetchRemoteListProvider().remoteListState() != RemoteListState::success)
            co_return;
        const QStringList names = currentRemoteNames();
        if (names == self->m_remoteNames)
            co_return;
        // Only the list is refilled. The selected remote and its tree stay as they are, even when
        // its name is no longer among the rows; then no row is highlighted.
        self->m_remoteNames = names;
        self->fillRemoteList();
    }(QPointer<BrowseRemoteFolderDialog>(this));

    // Put off until the event loop runs again, so the constructor has returned and a caller of
    // `open` has had the chance to connect before `pathLoaded` is emitted. With `this` as context,
    // nothing runs if the dialog has gone by then.
    QTimer::singleShot(0, this, [this] {
        const qsizetype position = m_remoteNames.indexOf(m_selectedRemote);
        if (position > 5)
            m_remoteList->verticalScrollBar()->setValue(static_cast<int>((position - 5) * 48));
        [](QPointer<BrowseRemoteFolderDialog> self) -> QCoro::Task<void> {
            co_await self->loadPath(self->m_config.path);
            if (!self)
                co_return;
            // Set however the walk ended, also when the root could not be listed. `pathLoaded`
            // below likewise says that the walk is over, not that the configured path was found.
            self->m_startDone = true;
            if (self->m_treeModel && self->m_tree) {
                FolderTreeModel::Node* node =
                    self->m_treeModel->findNode(self->m_currentFolder->Path, self->m_currentFolder->Remote);
                if (node)
                    self->m_tree->scrollTo(self->m_treeModel->indexOf(node),
                                           QAbstractItemView::PositionAtCenter);
            }
            emit self->pathLoaded();
        }(QPointer<BrowseRemoteFolderDialog>(this));
    });
}

QWidget* BrowseRemoteFolderDialog::buildContent()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* content = new QWidget;
    content->setFixedHeight(520);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    m_remoteList = new QListWidget;
    m_remoteList->setObjectName(QStringLiteral("browseRemoteList"));
    m_remoteList->setFrameShape(QFrame::NoFrame);
    m_remoteList->setIconSize(QSize(30, 30));
    m_remoteList->setTextElideMode(Qt::ElideMiddle);
    m_remoteList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; font-size: 15pt; }"));
    // The tree does not exist yet at this call, so `fillRemoteList` leaves out the highlighting;
    // `resetTree` at the end of this method makes up for it.
    fillRemoteList();
    connect(m_remoteList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseRemote(item->text()); });
    row->addWidget(labelled(l10n.remote(),
                            new CustomContainerInDlg(m_remoteList, 250, 480, QMargins(0, 8, 0, 8)), content));

    m_folderStack = new QStackedWidget;
    m_pleaseSelect = new QLabel(l10n.pleaseSelectARemote());
    m_pleaseSelect->setObjectName(QStringLiteral("pleaseSelectARemote"));
    m_pleaseSelect->setAlignment(Qt::AlignCenter);
    m_folderStack->addWidget(m_pleaseSelect);
    row->addWidget(labelled(
        l10n.folder(), new CustomContainerInDlg(m_folderStack, 450, 480, QMargins(1, 8, 1, 8)), content));

    m_fileColumn = new QWidget;
    m_fileStack = new QStackedWidget;
    // The spinner has to stay the first page: `updateFileColumn` selects it by index 0, and the
    // other two pages by widget.
    m_fileStack->addWidget(new ProgressSpinner(36));
    m_fileModel = new ExplorerListModel(this);
    m_fileTable = new ExplorerTable;
    m_fileTable->setObjectName(QStringLiteral("browseFileTable"));
    m_fileTable->setCheckBoxes(false);
    m_fileTable->setModel(m_fileModel);
    m_fileDelegate = new ExplorerListDelegate(m_fileTable);
    m_fileTable->setItemDelegate(m_fileDelegate);
    m_fileStack->addWidget(m_fileTable);
    m_fileErrorLabel = new QLabel;
    m_fileErrorLabel->setObjectName(QStringLiteral("browseFileError"));
    m_fileErrorLabel->setAlignment(Qt::AlignCenter);
    m_fileErrorLabel->setWordWrap(true);
    m_fileErrorLabel->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_fileStack->addWidget(m_fileErrorLabel);
    connect(m_fileTable, &ExplorerTable::rowClicked, this, [this](int r, bool) { onFileClicked(r); });
    connect(m_fileTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { onFileHeaderClicked(ExplorerListModel::columnAt(section)); });
    auto* fileLayout = new QVBoxLayout(m_fileColumn);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(
        labelled(l10n.file(), new CustomContainerInDlg(m_fileStack, 450, 480), m_fileColumn));
    row->addWidget(m_fileColumn);
    // Hidden until the user clicks a folder in file mode. A folder reached by the walk alone does
    // not show it.
    m_fileColumn->hide();

    // Comes last because it ends in `updatePlaceholder`, which needs both the remote list and the
    // folder stack.
    resetTree();
    return content;
}

void BrowseRemoteFolderDialog::resetTree()
{
    // A new remote gets a new tree and an empty cache: listings of the former remote that end
    // later land in the former model, which is gone.
    if (m_tree) {
        m_folderStack->removeWidget(m_tree);
        m_tree->deleteLater();
    }
    if (m_treeModel)
        m_treeModel->deleteLater();
    // The tree is built from `m_rootItem` and `m_currentFolder`, so a caller has to set both
    // before it calls this method.
    m_treeModel = new FolderTreeModel({m_rootItem}, this);
    m_tree = new FolderTreeWidget;
    m_tree->setIndentation(20);
    m_tree->setModel(m_treeModel);
    m_tree->setItemDelegate(new FolderTreeDelegate(m_tree));
    m_tree->setChosenFolder(m_currentFolder);
    FolderTreeModel* model = m_treeModel;
    // A press on the leading part of a row has four outcomes. A node that is loading ignores it,
    // one not yet listed or whose listing failed is loaded and then expanded, a listed one with
    // children is toggled, and a listed one without children does nothing. The handler holds the
    // model it was made for, not whatever `m_treeModel` points to later.
    connect(m_tree, &FolderTreeWidget::leadingPressed, this, [this, model](const QModelIndex& index) {
        FolderTreeModel::Node* node = model->nodeOf(index);
        if (!node || node->loading)
            return;
        if (!node->listed || node->failed) {
            QPointer<FolderTreeWidget> tree(m_tree);
            const FileItemPtr item = node->item;
            [](QPointer<FolderTreeModel> model, QPointer<FolderTreeWidget> tree, FolderTreeModel::Node* node,
               FileItemPtr item) -> QCoro::Task<void> {
                const bool listed = co_await model->loadChildren(node, node->failed);
                if (!model || !tree || !listed)
                    co_return;
                // The node is looked up again by path and remote instead of using the pointer from
                // before the await, as the tree may have changed meanwhile.
                if (FolderTreeModel::Node* n = model->findNode(item->Path, item->Remote))
                    tree->expand(model->indexOf(n));
            }(QPointer<FolderTreeModel>(model), tree, node, item);
        } else if (!node->children.empty()) {
            m_tree->setExpanded(index, !m_tree->isExpanded(index));
        }
    });
    connect(m_tree, &FolderTreeWidget::labelPressed, this, [this, model](const QModelIndex& index) {
        if (FolderTreeModel::Node* node = model->nodeOf(index))
            onFolderSelected(node->item, true);
    });
    m_folderStack->addWidget(m_tree);
    updatePlaceholder();
}

// Local paths come first, then the engine's remotes in the order of the fetched list. The
// constructor compares two results of this method, so a change of order alone also refills the
// rows.
QStringList BrowseRemoteFolderDialog::currentRemoteNames()
{
    QStringList names = SyncItemsInfo::instance().localPaths;
    for (const RemoteItem& remote : fetchRemoteListProvider().remoteItems())
        names.append(remote.currentRemoteName);
    return names;
}

void BrowseRemoteFolderDialog::fillRemoteList()
{
    const int scroll = m_remoteList->verticalScrollBar()->value();
    m_remoteList->clear();
    for (const QString& name : std::as_const(m_remoteNames)) {
        // The row's text is the remote's exact name and serves as its key: the click handler
        // passes it to `chooseRemote`, and `updatePlaceholder` compares it with the selected
        // remote. Shortening it for display here would break both.
        auto* item = new QListWidgetItem(QIcon(remoteIconPixmap(name, 30)), name);
        item->setSizeHint(QSize(230, 48));
        item->setToolTip(name); // two mounted folders under one parent differ only at their end
        m_remoteList->addItem(item);
    }
    m_remoteList->verticalScrollBar()->setValue(scroll);
    if (m_tree)
        updatePlaceholder();
}

void BrowseRemoteFolderDialog::updatePlaceholder()
{
    m_folderStack->setCurrentWidget(m_selectedRemote.isEmpty() ? static_cast<QWidget*>(m_pleaseSelect)
                                                               : m_tree);
    for (int i = 0; i < m_remoteList->count(); ++i) {
        QListWidgetItem* item = m_remoteList->item(i);
        const bool selected = item->text() == m_selectedRemote;
        // An empty brush takes a former highlight away again, so every row is set, not just the
        // newly selected one.
        item->setBackground(selected ? currentAppTheme().colors.secondary : QBrush());
        item->setForeground(
            selected ? legibleOn(currentAppTheme().textColor, currentAppTheme().colors.secondary, 4.5)
                     : QBrush());
    }
}

// Asks for the column's own hidden flag. `isVisible` would also be false whenever the dialog
// around it is not on screen.
bool BrowseRemoteFolderDialog::fileColumnShown() const
{
    return !m_fileColumn->isHidden();
}

// What OK returns. Null here means that nothing usable was chosen, and a caller of `show` cannot
// tell it from a cancel.
FileItemPtr BrowseRemoteFolderDialog::outcome() const
{
    // A file counts while its column shows: one chosen before another remote or a walk hid the
    // column is not what the user sees chosen.
    if (m_config.selectFile)
        return m_userSelected ? m_selectedFile : nullptr;
    // Nothing reached (no remote, or its root could not be listed) returns nothing rather than
    // a root the user never saw.
    if (m_selectedRemote.isEmpty() || !m_folderReached)
        return nullptr;
    return m_currentFolder;
}

void BrowseRemoteFolderDialog::chooseRemote(const QString& name)
{
    m_selectedRemote = name;
    m_rootItem = makeRootItem(name);
    m_currentFolder = m_rootItem;
    // Until the new root has answered or the user clicks a folder, OK in folder mode gives null.
    // Choosing the remote that is already selected also starts again from its root.
    m_folderReached = false;
    resetTree();
    QPointer<BrowseRemoteFolderDialog> self(this);
    [](QPointer<BrowseRemoteFolderDialog> self) -> QCoro::Task<void> {
        co_await self->loadPath(QStringLiteral("/"));
        if (self)
            emit self->pathLoaded();
    }(self);
}

// Walks down from the root one segment at a time, listing each level before looking for the next
// name, and selects the deepest folder it reached. For "/a/b" the segments are "a" and "b": the
// root is listed and "a" found, then "a" is listed and "b" found and selected, without listing "b"
// itself. If "a" has no "b", then "a" is selected.
QCoro::Task<void> BrowseRemoteFolderDialog::loadPath(QString path)
{
    appLogDebug(QStringLiteral("loadPath : path = ") + path);
    QPointer<BrowseRemoteFolderDialog> self(this);
    // Starting a walk makes every earlier one stale. The earlier one notices after its current
    // listing and leaves without selecting anything.
    const quint64 generation = ++m_walkGeneration;
    QPointer<FolderTreeModel> model(m_treeModel);
    QStringList segments = path.split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    // `resetTree` gives each model exactly one root, so `front` has an element.
    FolderTreeModel::Node* node = model->roots().front().get();
    if (!node->item->Remote || node->item->Remote->isEmpty()) {
        appLogDebug(QStringLiteral("loadTreeChildren: remote or path is empty"));
        co_return;
    }
    FileItemPtr reached;
    FileItemPtr item = node->item;
    for (qsizetype i = 0;; ++i) {
        appLogDebug(QStringLiteral("loadChildren data.Remote = ") + item->Remote.value_or(QString()));
        appLogDebug(QStringLiteral("loadChildren data.Path = ") + item->Path);
        const bool listed = co_await model->loadChildren(node, false);
        // Another walk (another remote) took over, or the dialog went.
        if (!self || !model || generation != m_walkGeneration)
            co_return;
        // Fetched anew after the await, by path and remote, because the node pointer from before
        // may no longer be valid. `item` is a shared pointer and survives the wait.
        node = model->findNode(item->Path, item->Remote);
        if (!listed || !node) {
            appLogDebug(QStringLiteral("children is null"));
            break;
        }
        if (!reached)
            reached = node->item; // the root answered
        m_tree->expand(model->indexOf(node));
        // Ends the walk at the root for an empty path, which leaves no segments. "/" leaves one
        // empty segment, and the walk stops at the root when no child has that name.
        if (i >= segments.size())
            break;
        FolderTreeModel::Node* next = nullptr;
        for (const auto& child : node->children)
            if (child->item->Name == segments[i]) {
                next = child.get();
                break;
            }
        if (!next) {
            appLogDebug(QStringLiteral("item not found: ") + segments[i]);
            break;
        }
        node = next;
        item = node->item;
        reached = item;
        if (i + 1 >= segments.size())
            break;
    }
    // `reached` stays null when the root itself could not be listed; then nothing is selected and
    // `m_folderReached` is not set. A failure further down keeps the last folder found.
    if (reached) {
        m_folderReached = true;
        onFolderSelected(reached, false);
    }
}

// `userSelected` separates a click from the end of a walk. Only a click loads the files and lets
// the file column show; a walk hides the column again.
void BrowseRemoteFolderDialog::onFolderSelected(FileItemPtr item, bool userSelected)
{
    if (!item)
        return;
    appLogDebug(QStringLiteral("Selected folder: ") + item->Name);
    appLogDebug(QStringLiteral("Selected folder path: ") + item->Path);
    if (m_config.selectFile && userSelected)
        loadListChildren(item);
    m_userSelected = userSelected;
    m_currentFolder = item;
    if (userSelected)
        m_folderReached = true;
    m_tree->setChosenFolder(item);
    // Needed although `loadListChildren` has already updated the column: that call ran before
    // `m_userSelected` was set for this click.
    updateFileColumn();
}

void BrowseRemoteFolderDialog::updateFileColumn()
{
    m_fileColumn->setVisible(m_config.selectFile && m_userSelected);
    // Loading goes before an error and an error before the table, so a message from the previous
    // folder does not show while a new listing runs.
    if (m_fileLoading)
        m_fileStack->setCurrentIndex(0);
    else if (!m_fileError.isEmpty())
        m_fileStack->setCurrentWidget(m_fileErrorLabel);
    else
        m_fileStack->setCurrentWidget(m_fileTable);
}

QCoro::Task<void> BrowseRemoteFolderDialog::loadListChildren(FileItemPtr folder,
                                                             std::optional<SortColumn> sort)
{
    QPointer<BrowseRemoteFolderDialog> self(this);
    // The latest call wins: when two folders are clicked quickly, the answer for the first finds a
    // newer number and is dropped, whichever arrives first.
    const quint64 generation = ++m_fileGeneration;
    m_fileLoading = true;
    m_fileModel->clearRows();
    updateFileColumn();
    QList<FileItemPtr> rows;
    QString error;
    // With a sort column and rows at hand, the kept rows are reordered without a new listing, and
    // this method runs through without suspending. Without a sort column, or with no rows kept,
    // the folder is listed again.
    if (sort && !m_fileList.isEmpty()) {
        rows = m_fileList;
    } else {
        FileListing listing = co_await fetchChildFileItems(folder, false, true);
        if (!self || generation != m_fileGeneration)
            co_return;
        if (listing.failed)
            error = QStringLiteral("Failed to load data: ") + listing.error;
        rows = std::move(listing.items);
    }
    rows.removeIf([](const FileItemPtr& row) { return isPseudoRow(*row); });
    sortFileItems(rows, sort);
    m_fileError = error;
    m_fileErrorLabel->setText(error);
    m_fileList = rows;
    m_fileModel->setRows(std::move(rows));
    m_fileLoading = false;
    updateFileColumn();
    // Emitted also after a failed listing and after a mere re-sort, but not for a call that a
    // newer one has replaced.
    emit fileListLoaded();
}

void BrowseRemoteFolderDialog::onFileClicked(int row)
{
    if (FileItemPtr item = m_fileModel->itemAt(row)) {
        // The delegate gets a bare pointer, and `m_selectedFile` keeps the item behind it alive.
        // The model does not change here, so the view has to be told to repaint. A row without an
        // item leaves the selection as it was.
        m_selectedFile = item;
        m_fileDelegate->setHighlightedItem(item.get());
        m_fileTable->viewport()->update();
    }
}

void BrowseRemoteFolderDialog::onFileHeaderClicked(ColumnId column)
{
    // Clicks on one column go through ascending, descending and no sorting, then start over. A
    // click on a different column starts with ascending.
    if (!m_fileSort || m_fileSort->column != column)
        m_fileSort = SortColumn{column, true};
    else if (m_fileSort->ascending)
        m_fileSort = SortColumn{column, false};
    else
        m_fileSort.reset();
    QHeaderView* header = m_fileTable->horizontalHeader();
    if (m_fileSort)
        header->setSortIndicator(ExplorerListModel::columnOf(m_fileSort->column),
                                 m_fileSort->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
    // Without a mark the rows go back to the default order (the list is sorted, not listed).
    loadListChildren(m_currentFolder, m_fileSort ? m_fileSort : std::optional<SortColumn>());
}

void BrowseRemoteFolderDialog::pressOk()
{
    const FileItemPtr result = outcome();
    emit finished(result);
    if (m_dialog) {
        // `finished` is sent once: the rejection that closing sends is not a second outcome.
        disconnect(m_dialog, &QDialog::rejected, this, nullptr);
        m_dialog->accept();
    }
}

void BrowseRemoteFolderDialog::pressCancel()
{
    // Emits nothing itself: `reject` sends `rejected`, and the constructor's connection turns that
    // into `finished(nullptr)`. The close mark and Cancel thus share one way out with Escape and a
    // click outside.
    if (m_dialog)
        m_dialog->reject();
}
