/*
 * Shows the contents of one folder as a table and turns mouse, keyboard, menu and drag input into
 * selection changes, folder changes or file commands. A load runs as a coroutine: it fetches the
 * listing, drops the result if a newer load has begun, then counts, sorts and hands the rows to
 * the model, after which showState picks the visible page. Clicks work on the model's selection,
 * and the menu, the clipboard keys and drags read that same selection. Pasting, dropping,
 * deleting, renaming and creating folders go to the object returned by commands(), which may be
 * null and is checked before each call. The loading and failure flags must be set before showState
 * runs, because it looks at nothing else but them and the rows.
 */
#include "view/explorer/explorer_list_view.h"

#include "controller/fetch_child_file_items.h"
#include "controller/file_operation.h"
#include "controller/provider/copy_cut_paste_state_provider.h"
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/key_state_provider.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "model/cut_copy_paste.h"
#include "model/theme_style.h"
#include "util/dprint.h"
#include "util/file_size_formatter.h"
#include "util/rclone_path.h"
#include "view/components/component_support.h"
#include "view/components/elided_label.h"
#include "view/components/snackbar.h"
#include "view/explorer/engine_location.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_panel_tabs.h"
#include "view/explorer/explorer_widgets.h"
#include "view/explorer/item_display.h"
#include "view/explorer/open_in_file_manager.h"
#include "view/remote/progress_spinner.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

// ---- list --------------------------------------------------------------------------------

ExplorerListView::ExplorerListView(FileItemPtr folder, int tabBarViewIndex, int tabIndex, QWidget* parent)
    : QWidget(parent), m_currentFolder(std::move(folder)), m_tabBarViewIndex(tabBarViewIndex),
      m_tabIndex(tabIndex)
{
    setObjectName(QStringLiteral("explorerListView"));
    // Called for a double-clicked file. It is a stored function that onDataRowDoubleTap tests
    // before calling, so an empty one turns the action off.
    m_download = [this](QList<FileItemPtr> items) {
        // Local paths of another machine's engine mean nothing here.
        if (engineRunsHere()) {
            FileOperation::downloadFilesLocalRclone(ViewRef::global(), std::move(items));
            return;
        }
        const AppLocalizations& l10n = AppLocalizations::current();
        showSnackbar(this, l10n.download(), l10n.downloadNeedsLocalEngine());
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack holds four pages, for loading, table, empty and error, and showState decides which
    // one is visible.
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_loadingPage = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ProgressSpinner(36, m_loadingPage), 0, Qt::AlignCenter);
    // A listing whose first attempts failed says so while the engine tries again.
    m_loadingStatus = new QLabel(m_loadingPage);
    m_loadingStatus->setObjectName(QStringLiteral("listLoadingStatus"));
    m_loadingStatus->setAlignment(Qt::AlignCenter);
    m_loadingStatus->setWordWrap(true);
    m_loadingStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_loadingStatus->hide();
    loadingLayout->addWidget(m_loadingStatus);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loadingPage);

    m_tablePage = new QWidget(m_stack);
    m_tablePage->setObjectName(QStringLiteral("listFrame"));
    auto* tableLayout = new QVBoxLayout(m_tablePage);
    tableLayout->setContentsMargins(2, 2, 2, 2);
    tableLayout->setSpacing(0);
    m_model = new ExplorerListModel(this);
    m_table = new ExplorerTable(m_tablePage);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ExplorerListDelegate(m_table));
    tableLayout->addWidget(m_table, 1);
    m_summary = new ElidedLabel(QString(), m_tablePage);
    m_summary->setObjectName(QStringLiteral("listSummary"));
    m_summary->setFixedHeight(40);
    m_summary->setElideMode(Qt::ElideMiddle); // a long footer still ends in the total size
    tableLayout->addWidget(m_summary);
    m_stack->addWidget(m_tablePage);

    m_emptyLabel = new QLabel(m_stack);
    m_emptyLabel->setObjectName(QStringLiteral("noFilesFound"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_emptyLabel);

    m_errorPage = new QWidget(m_stack);
    m_errorPage->setObjectName(QStringLiteral("listError"));
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->addStretch(1);
    m_errorLabel = new QLabel(m_errorPage);
    m_errorLabel->setObjectName(QStringLiteral("listErrorText"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel);
    m_retryButton = new QPushButton(m_errorPage);
    m_retryButton->setObjectName(QStringLiteral("listRetryButton"));
    m_retryButton->setCursor(Qt::PointingHandCursor);
    errorLayout->addWidget(m_retryButton, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorPage);
    connect(m_retryButton, &QPushButton::clicked, this, [this] { reload(); });

    // Tells a right click on a row from one on empty space. Each press starts the timer, and a
    // release on a row stops it and opens the row's menu. If nothing stops it in time, the timeout
    // opens the menu without a row at the stored position.
    m_rightClickTimer = new QTimer(this);
    m_rightClickTimer->setSingleShot(true);
    m_rightClickTimer->setInterval(kRightClickDelayMs);
    connect(m_rightClickTimer, &QTimer::timeout, this, [this] { showPopupMenu(m_rightClickPos, nullptr); });
    connect(m_table, &ExplorerTable::secondaryPressed, this, &ExplorerListView::onSecondaryPress);
    connect(m_table, &ExplorerTable::rowSecondaryReleased, this, &ExplorerListView::onDataRowSecondaryTap);
    connect(m_table, &ExplorerTable::dragStartRequested, this, &ExplorerListView::startDrag);
    // The empty label and the header are separate widgets from the table's viewport, so their
    // right clicks are picked up in eventFilter and sent down the same path.
    m_emptyLabel->installEventFilter(this);
    m_table->horizontalHeader()->viewport()->installEventFilter(this);
    m_table->setAcceptDrops(true);
    m_table->viewport()->setAcceptDrops(true);
    // Desktop drags arrive as events on the viewport, which accepts drops for that purpose, and
    // eventFilter handles them there.
    m_table->viewport()->installEventFilter(this);
    // The view is the context object of both the connection and the timer, so a call still pending
    // when the view is destroyed is dropped.
    connect(&copyCutPasteStateProvider(), &NotifierBase::changed, this, [this] {
        // Taken after the frame, by the list under the pointer only.
        QTimer::singleShot(0, this, [this] { onClipboardKeys(); });
        updateBorder();
    });
    connect(m_table, &ExplorerTable::rowClicked, this, &ExplorerListView::onDataRowSingleTap);
    connect(m_table, &ExplorerTable::rowDoubleClicked, this, &ExplorerListView::onDataRowDoubleTap);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { onHeaderClicked(ExplorerListModel::columnAt(section)); });
    connect(m_model, &ExplorerListModel::selectionChanged, this, [this] {
        m_table->viewport()->update();
        emit selectionChanged();
    });
    connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
            &ExplorerListView::retranslate);
    components::watchTheme(this, [this] { applyTheme(); });
    // These calls touch the labels, the table and the summary, so they come after every widget has
    // been created.
    applyTheme();
    retranslate();
    showState();
    // A QCoro coroutine runs at once up to its first suspension, so the loading page is set up
    // before the constructor returns. The task is not awaited; loadFinished reports the end.
    loadListChildren();
}

// Either source is enough: the application's own key tracking or the modifiers Qt knows from its
// latest input event.
bool ExplorerListView::ctrlHeld() const
{
    return isCtrlKeyDown || (QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
}

bool ExplorerListView::shiftHeld() const
{
    return isShiftKeyDown || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
}

// Rebuilds the style sheet from the theme and from m_shownBorder, so it serves theme changes and
// border changes alike. The border stays 2 pixels wide even when transparent, which keeps the
// table from shifting when a colour appears.
void ExplorerListView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const QString onSurface = theme.colors.onSurface.name(QColor::HexArgb);
    // Themes without a valid bright surface colour fall back to the plain surface.
    const QColor brightColor =
        theme.colors.surfaceBright.isValid() ? theme.colors.surfaceBright : theme.colors.surface;
    const QString bright = brightColor.name(QColor::HexArgb);
    m_tablePage->setStyleSheet(
        QStringLiteral("#listFrame { background: %1; border: 2px solid %3; }"
                       "#explorerTable { background: %1; color: %2; }"
                       "#explorerTable QHeaderView::section { background: %1; color: %2; border: none;"
                       " padding-left: 8px; padding-right: 8px; }"
                       "#listSummary { color: %2; padding: 8px; border-top: 1px solid #E0E0E0; }")
            .arg(bright, onSurface, m_shownBorder.name(QColor::HexArgb)));
    m_emptyLabel->setStyleSheet(QStringLiteral("background: #EEEEEE; color: #424242;"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_table->viewport()->update();
}

void ExplorerListView::retranslate()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_emptyLabel->setText(l10n.noFilesFound());
    m_retryButton->setText(l10n.reload());
    // Emitted by hand because the column titles change without any change in the model's data; the
    // header asks for them again.
    m_model->headerDataChanged(Qt::Horizontal, 0, ExplorerListModel::kColumnCount - 1);
    updateSummary();
}

QString ExplorerListView::loadingStatusText() const
{
    return m_loadingStatus->text();
}

bool ExplorerListView::showsError() const
{
    return m_stack->currentWidget() == m_errorPage;
}

// The order of the tests is the priority: loading hides an earlier failure, and a failure hides
// the fact that there are no rows. Callers must update the flags and the rows first.
void ExplorerListView::showState()
{
    if (m_loading)
        m_stack->setCurrentWidget(m_loadingPage);
    else if (m_failed)
        m_stack->setCurrentWidget(m_errorPage);
    else if (m_model->rows().isEmpty())
        m_stack->setCurrentWidget(m_emptyLabel);
    else
        m_stack->setCurrentWidget(m_tablePage);
}

// Joins the counts and the total into one line, in the order files, folders, size. The numbers
// come from the last successful load and leave out the pseudo row, which is added after counting.
QString ExplorerListView::summaryText() const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    return l10n.nFiles(m_numFiles) + QStringLiteral(", ") + l10n.nFolders(m_numFolders) +
           QStringLiteral(", ") + l10n.totalFileSize() + QStringLiteral(": ") +
           FileSizeFormatter::readableFileSize(static_cast<double>(m_totalSize));
}

void ExplorerListView::updateSummary()
{
    m_summary->setFullText(summaryText());
}

// Shows m_sortMark in the header. Section -1 is Qt's way of showing no indicator at all.
void ExplorerListView::applySortIndicator()
{
    QHeaderView* header = m_table->horizontalHeader();
    if (m_sortMark)
        header->setSortIndicator(ExplorerListModel::columnOf(m_sortMark->column),
                                 m_sortMark->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

// Switches to a folder given from outside. A null folder is ignored, and so is the folder already
// shown unless force is set.
void ExplorerListView::setFolder(FileItemPtr folder, bool force)
{
    if (!folder)
        return;
    // Compared by remote and path rather than by pointer, since another object may describe the
    // same folder.
    const bool sameFolder =
        m_currentFolder && folder->Remote == m_currentFolder->Remote && folder->Path == m_currentFolder->Path;
    if (sameFolder && !force)
        return;
    m_currentFolder = std::move(folder);
    // A forced reload of the same folder keeps the selection, so that loadListChildren can carry
    // it over by path. For another folder those records would have no meaning.
    if (!sameFolder)
        m_model->setSelection({});
    loadListChildren();
}

// Enters a folder from within the view and then tells the owner. Unlike setFolder it has no check
// for the same folder, so it loads each time.
void ExplorerListView::openFolder(FileItemPtr folder)
{
    // Copied, not moved, because the callback below still needs the pointer. It must be set before
    // the load, which takes its folder from this member.
    m_currentFolder = folder;
    m_model->setSelection({});
    loadListChildren();
    if (m_onFolderSelected)
        m_onFolderSelected(std::move(folder));
}

// Shows the loading page without starting a load. The view stays in this state until a later
// loadListChildren clears m_loadingHeld and finishes.
void ExplorerListView::setLoading()
{
    m_loading = true;
    m_loadingHeld = true;
    showState();
}

// Loads the current folder and fills the table. Loads may overlap: each takes a new generation
// number, and the latest one alone may change the view after the wait. An overtaken load ends
// silently, without emitting loadFinished.
QCoro::Task<void> ExplorerListView::loadListChildren(std::optional<SortColumn> sort)
{
    // The widget can be destroyed while the coroutine is suspended, so members may be touched
    // after the wait once this pointer has been checked.
    QPointer<ExplorerListView> self(this);
    // For example, load 4 is waiting when load 5 starts. When the result of 4 arrives,
    // m_generation is 5, the numbers differ and the result is dropped.
    const quint64 generation = ++m_generation;
    // Kept as a local because m_currentFolder may change during the wait; the pseudo row must be
    // built from the folder that was asked for.
    const FileItemPtr folder = m_currentFolder;
    m_loading = true;
    m_loadingHeld = false;
    m_model->clearRows();
    m_loadingStatus->clear();
    m_loadingStatus->hide();
    showState();
    applySortIndicator();

    FileListing listing = co_await fetchChildFileItems(
        folder, false, false, false, [self, generation](int attempt, int attempts, const QString& error) {
            // Progress reports need the same check as the result, or a late one from an overtaken
            // load would overwrite the status of the newer load.
            if (!self || generation != self->m_generation)
                return;
            self->m_loadingStatus->setText(
                AppLocalizations::current().listingStillTrying(attempt, attempts, error));
            self->m_loadingStatus->show();
        });
    // A later load, or the end of the view, makes this one's result stale.
    if (!self || generation != m_generation)
        co_return;
    // The anchor is a row number, and a new listing can put a different item at that row, so a
    // range selection needs a fresh plain click first.
    m_anchor.reset();
    // The rows were cleared when the load began, so a failure leaves the table empty and shows the
    // message with the retry button. loadFinished is emitted here too, so listeners must not take
    // it for success.
    if (listing.failed) {
        m_failed = true;
        m_errorText = QStringLiteral("Failed to load data: ") + listing.error;
        m_errorLabel->setText(m_errorText);
        m_loading = false;
        showState();
        emit loadFinished();
        co_return;
    }
    m_failed = false;
    m_errorText.clear();
    // Folders add nothing to the total, and a file with a negative size is counted but not summed:
    // files of 100, -1 and 50 bytes give 3 files and a total of 150.
    qint64 files = 0, folders = 0, total = 0;
    for (const FileItemPtr& item : std::as_const(listing.items)) {
        if (item->IsDir) {
            ++folders;
        } else {
            ++files;
            if (item->Size >= 0)
                total += item->Size;
        }
    }
    // Sorted before the pseudo row is added, which keeps that row at the top for any column and
    // direction.
    sortFileItems(listing.items, sort);

    // The first row stands for the way up: ".." inside a folder and "." at the root of a remote.
    // Its path is already the parent's, so opening the item goes up a level. The size of -1 leaves
    // its size cell empty.
    auto pseudo = std::make_shared<FileItem>();
    pseudo->Name = folder->Path.isEmpty() ? QStringLiteral(".") : QStringLiteral("..");
    pseudo->IsDir = true;
    pseudo->ID = QString();
    pseudo->ModTime = TimeText(QString());
    pseudo->Size = -1;
    pseudo->Path = getParentPath(folder->Path);
    pseudo->Remote = folder->Remote;
    // A new list with room for exactly the rows: prepending would leave spare capacity.
    QList<FileItemPtr> rows;
    rows.reserve(listing.items.size() + 1);
    rows.append(std::move(pseudo));
    for (FileItemPtr& item : listing.items)
        rows.append(std::move(item));
    // The list now holds nothing but moved-from null pointers; assigning an empty one gives up its
    // storage.
    listing.items = {};

    m_numFiles = files;
    m_numFolders = folders;
    m_totalSize = total;
    // A copy taken before the rows are replaced, since selection() returns a reference to the
    // model's own list. Reading it after the wait means that changes made during the load count as
    // well.
    const QList<FileItemPtr> former = m_model->selection();
    // The rows go in first because carrySelection looks up the old paths among the rows the model
    // holds at that moment.
    m_model->setRows(std::move(rows));
    // What is shown selected is what the commands act on: the selection follows its paths onto
    // the new rows.
    m_model->setSelection(m_model->carrySelection(former));
    updateSummary();
    // Cleared before showState, where loading takes priority over the table. The signal comes
    // last, so listeners see the finished state.
    m_loading = false;
    showState();
    emit loadFinished();
}

// Steps a column through three states. Three clicks on the size column give ascending, descending
// and then no mark, which brings back folders first and then names. A click on another column
// starts there with ascending.
void ExplorerListView::onHeaderClicked(ColumnId column)
{
    if (!m_sortMark || m_sortMark->column != column)
        m_sortMark = SortColumn{column, true};
    else if (m_sortMark->ascending)
        m_sortMark = SortColumn{column, false};
    else
        m_sortMark.reset();
    applySortIndicator();
    // The new order is applied by fetching the listing again, not by sorting the present rows.
    loadListChildren(m_sortMark);
}

// Acts as a toggle on the whole table: if anything is selected, even in part, the click clears it;
// all rows are selected when none was.
void ExplorerListView::onSelectAllClicked()
{
    const Qt::CheckState state = m_model->selectAllState();
    appLogDebug(QStringLiteral("onChanged: ") + (state == Qt::Unchecked ? QStringLiteral("true")
                                                 : state == Qt::Checked ? QStringLiteral("null")
                                                                        : QStringLiteral("false")));
    if (state != Qt::Unchecked) {
        m_model->setSelection({});
        return;
    }
    const QList<FileItemPtr>& rows = m_model->rows();
    QList<FileItemPtr> all;
    all.reserve(rows.size());
    // The pseudo row is left out, as commands on the selection must not reach the parent folder or
    // the root.
    for (const FileItemPtr& row : rows)
        if (!isPseudoRow(*row))
            all.append(row);
    m_model->setSelection(std::move(all));
}

// Handles a click by precedence: the pseudo rows first, then the check box, Ctrl, Shift and last
// the plain click. Ctrl therefore wins when both keys are held.
void ExplorerListView::onDataRowSingleTap(int row, bool onCheckBox)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item)
        return;
    // Remembered before anything changes, so that onDataRowDoubleTap can undo what the first click
    // of a double click did to the selection.
    m_selectionBeforeClick = m_model->selection();
    m_clickOpenedFolder = false;
    if (item->Name == QLatin1String("..")) {
        if (onCheckBox && m_table->checkBoxes()) {
            onSelectAllClicked();
            return;
        }
        // The item becomes the current folder, so it takes a real name from the last part of its
        // path: "a/b" gives "b", and a path without a slash gives itself.
        item->Name = item->Path.section(QLatin1Char('/'), -1);
        m_clickOpenedFolder = true;
        openFolder(item);
        return;
    }
    // At the root there is no level to go up to, so a click here does nothing apart from the check
    // box.
    if (item->Name == QLatin1String(".")) {
        if (onCheckBox && m_table->checkBoxes())
            onSelectAllClicked();
        return;
    }
    QList<FileItemPtr> selection = m_model->selection();
    if (onCheckBox) {
        // The row's check box adds or removes that row alone.
        if (m_model->isSelected(*item)) {
            // Removal compares shared pointers, which works because the selection holds the same
            // objects as the rows.
            selection.removeOne(item);
        } else {
            selection.append(item);
        }
        m_model->setSelection(std::move(selection));
        return;
    }
    if (ctrlHeld()) {
        if (m_model->isSelected(*item))
            selection.removeOne(item);
        else
            selection.append(item);
        m_model->setSelection(std::move(selection));
        return;
    }
    // Replaces the selection with the rows between the anchor and the click, in either direction.
    // With the anchor at row 5, a click on row 2 selects rows 2 to 5 in table order. Without an
    // anchor, or with one beyond the last row, nothing happens.
    if (shiftHeld()) {
        const QList<FileItemPtr>& rows = m_model->rows();
        if (!m_anchor || *m_anchor >= rows.size())
            return;
        const int from = std::min(*m_anchor, row);
        const int to = std::max(*m_anchor, row);
        QList<FileItemPtr> range;
        range.reserve(to - from + 1);
        for (int i = from; i <= to; ++i)
            if (!isPseudoRow(*rows[i]))
                range.append(rows[i]);
        // The anchor stays where it is, so another Shift click measures its range from the same
        // starting row.
        m_model->setSelection(std::move(range));
        return;
    }
    m_model->setSelection({item});
    // A plain click on an item is what sets the anchor; Ctrl, Shift and check box clicks leave it
    // alone.
    m_anchor = row;
}

// Opens a folder or passes a file to m_download. It relies on onDataRowSingleTap having run for
// the first click, which leaves the former selection and the flag tested here. std::exchange
// clears that flag, so it blocks a single double click.
void ExplorerListView::onDataRowDoubleTap(int row)
{
    // Its first click went up a level already; the row now under the pointer belongs to the
    // parent folder's listing.
    if (std::exchange(m_clickOpenedFolder, false))
        return;
    const FileItemPtr item = m_model->itemAt(row);
    if (!item)
        return;
    // The first click of the double click selected the row; a double click leaves the
    // selection as it was.
    if (m_model->selection() != m_selectionBeforeClick)
        m_model->setSelection(m_selectionBeforeClick);
    if (item->IsDir) {
        // The row still has this name if the first click did not open it, as when that click went
        // to the check box and toggled the selection.
        if (item->Name == QLatin1String(".."))
            item->Name = item->Path.section(QLatin1Char('/'), -1);
        openFolder(item);
        return;
    }
    if (m_download)
        m_download({item});
}

// ---- commands ----------------------------------------------------------------------------

namespace {

// Copies item by item into a list with room for exactly these items. A plain QList copy would
// share the storage of the model's selection until one of them changed. The items themselves stay
// shared.
QList<FileItemPtr> ownList(const QList<FileItemPtr>& items)
{
    QList<FileItemPtr> copy;
    copy.reserve(items.size());
    for (const FileItemPtr& item : items)
        copy.append(item);
    return copy;
}

// The timestamp form the engine's local listings use.
QString localModTime(const QDateTime& when)
{
    // The fields run from the year down to the milliseconds with fixed widths, which suits the
    // listing's comparison of times as text.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

// Remembers where the press happened and starts the wait. A second press before the timeout
// restarts it with the new position.
void ExplorerListView::onSecondaryPress(QPoint globalPos)
{
    m_rightClickPos = globalPos;
    m_rightClickTimer->start();
}

bool ExplorerListView::rightClickPending() const
{
    return m_rightClickTimer->isActive();
}

void ExplorerListView::onDataRowSecondaryTap(int row, QPoint globalPos)
{
    // Stopped before the row is examined, so that a right click on the ".." row does not bring up
    // the empty-area menu afterwards.
    m_rightClickTimer->stop();
    const FileItemPtr item = m_model->itemAt(row);
    if (!item || item->Name == QLatin1String(".."))
        return; // the parent folder's row has no menu
    // The root's "." row stands for a folder no command may take whole: only the empty-area menu.
    showPopupMenu(globalPos, isPseudoRow(*item) ? nullptr : item);
}

// Builds and opens the menu. A null row means the empty area. Which entries appear depends on the
// row, the selection, the clipboard, whether the remote is local and whether the engine runs on
// this machine; entries that need the pane's commands are disabled without them.
QMenu* ExplorerListView::showPopupMenu(QPoint globalPos, FileItemPtr row)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const QList<FileItemPtr> selection = m_model->selection();
    const qsizetype count = selection.size();
    const bool itemsAtHand = row || count > 0;
    const bool local = m_currentFolder && isLocalFs(m_currentFolder->Remote);
    const bool here = engineRunsHere();
    const bool handler = commands() != nullptr;
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    const FileItemPtr folder = m_currentFolder;
    // The entries run after this function has returned, so they hold a guarded pointer to the view
    // and copies of everything else.
    QPointer<ExplorerListView> self(this);

    auto* menu = new QMenu(this);
    menu->setObjectName(row ? QStringLiteral("listRowMenu") : QStringLiteral("listAreaMenu"));
    // The menu deletes itself when it closes, so the returned pointer must not be kept beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme& theme = currentAppTheme();
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; } QMenu::item { min-height: 48px;"
                                       " padding: 0 16px 0 8px; }")
                            .arg(theme.colors.surface.name(), theme.colors.onSecondary.name()));
    // Captures by reference, which is fine because it is called within this function alone; the
    // run function is moved into the connection and outlives it.
    const auto add = [&](MenuAction action, const QString& label, std::function<void()> run,
                         bool enabled = true) {
        QAction* a =
            menu->addAction(menuActionIcon(action, theme.colors.onSecondary, 24, devicePixelRatioF()), label);
        // The action's number is stored with it, so an entry can be recognised whatever language
        // its label is in.
        a->setData(static_cast<int>(action));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    // Looks up the commands when the entry is triggered, not when the menu is built, because they
    // may have gone in the meantime.
    const auto onPane = [self](std::function<void(ExplorerFileCommands*)> run) {
        return [self, run] {
            if (self)
                if (ExplorerFileCommands* c = self->commands())
                    run(c);
        };
    };
    // The selection comes before the clicked row: with three items selected, a right click on a
    // fourth still acts on the three. The row counts when nothing is selected.
    const QList<FileItemPtr> targets =
        count > 0 ? selection : (row ? QList<FileItemPtr>{row} : QList<FileItemPtr>{});

    // Both transfers involve this machine's disk, so they are offered when the folder is on a
    // remote and the engine runs here.
    if (itemsAtHand && !local && here)
        add(MenuAction::download, l10n.download(),
            [targets] { FileOperation::downloadFilesLocalRclone(ViewRef::global(), targets); });
    if (!local && here)
        add(MenuAction::upload, l10n.upload(),
            [folder] { FileOperation::uploadFilesLocalRclone(ViewRef::global(), folder); });
    if (itemsAtHand) {
        // Cut and copy read the selection at the moment they run and fall back to the clicked row.
        // Download, delete and rename use the targets fixed when the menu was built.
        add(MenuAction::cut, count < 2 ? l10n.cut() : l10n.cutMultipleItems(QString::number(count)),
            [self, row] {
                if (!self)
                    return;
                // The old contents go first, so a cut or copy replaces the clipboard rather than
                // adding to it.
                CutCopyPaste::instance().clearItems();
                if (!self->selection().isEmpty())
                    CutCopyPaste::instance().putItems(ownList(self->selection()), true);
                else if (row)
                    CutCopyPaste::instance().cutItem(row);
            });
        add(MenuAction::copy, count < 2 ? l10n.copy() : l10n.copyMultipleItems(QString::number(count)),
            [self, row] {
                if (!self)
                    return;
                CutCopyPaste::instance().clearItems();
                if (!self->selection().isEmpty())
                    CutCopyPaste::instance().putItems(ownList(self->selection()), false);
                else if (row)
                    CutCopyPaste::instance().copyItem(row);
            });
    }
    if (clipboard.hasItems()) {
        // Pasting goes into the folder under the pointer; on a file or on empty space it goes into
        // the folder shown.
        const FileItemPtr target = row && row->IsDir ? row : folder;
        add(
            MenuAction::paste, l10n.pasteMultipleItems(QString::number(clipboard.items().size())),
            [self, target] {
                CutCopyPaste::instance().toStringItems();
                if (!self)
                    return;
                if (ExplorerFileCommands* c = self->commands())
                    c->onPaste(target);
                self->m_model->setSelection({});
            },
            handler);
    }
    if (itemsAtHand)
        add(MenuAction::delete_,
            count < 2 ? l10n.delete_() : l10n.deleteMultipleItems(QString::number(count)),
            onPane([targets](ExplorerFileCommands* c) { c->onDelete(targets); }), handler);
    // A rename takes one item: the menu's entries act on the selection when there is one.
    if (targets.size() == 1) {
        const FileItemPtr renamed = targets.first();
        add(MenuAction::rename, l10n.rename(),
            onPane([renamed](ExplorerFileCommands* c) { c->onRename(renamed); }), handler);
    }
    add(MenuAction::newFolder, l10n.newFolder(),
        onPane([folder](ExplorerFileCommands* c) { c->onCreateDirectory(folder); }), handler);
    // Concerns the clicked row, not the selection. The path must exist on this machine, hence the
    // test for both a local remote and an engine running here.
    if (local && row && here)
        add(MenuAction::openInExplorer, QStringLiteral("Open in Explorer"),
            [row] { openInFileManager(*row); });
    // The owner's handler takes the request if one is set; otherwise the view reloads itself.
    add(MenuAction::reload, l10n.reload(), [self, folder] {
        if (self && self->m_onReload)
            self->m_onReload(folder);
        else if (self)
            self->reload();
    });
    // Placed within the window.
    menu->popup(globalPos);
    // popup returns at once, so the signal and the return value reach their receivers while the
    // menu is still open.
    emit popupMenuShown(menu);
    return menu;
}

// Replaces the clipboard with the selection, marked as cut. An empty selection still empties the
// clipboard, which is why onClipboardKeys checks for one before calling.
void ExplorerListView::cutSelectedItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    clipboard.clearItems();
    if (!m_model->selection().isEmpty())
        clipboard.putItems(ownList(m_model->selection()), true);
}

void ExplorerListView::copySelectedItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    clipboard.clearItems();
    if (!m_model->selection().isEmpty())
        clipboard.putItems(ownList(m_model->selection()), false);
}

// Pastes into the first selected item if it is a folder, otherwise into the folder shown. With a
// file selected first and a folder second, the target is the folder shown.
void ExplorerListView::pasteItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    if (!clipboard.hasItems())
        return;
    const QList<FileItemPtr>& selection = m_model->selection();
    const FileItemPtr target =
        !selection.isEmpty() && selection.first()->IsDir ? selection.first() : m_currentFolder;
    // Goes through the same command as a drop, with the clipboard's cut mode passed along. The
    // last argument is true here and false for both kinds of drop.
    if (ExplorerFileCommands* c = commands())
        c->onDrop(clipboard.items(), target, isCtrlKeyDown, clipboard.isCutMode, true);
    // Emptied after the paste, so the same items cannot be pasted twice.
    clipboard.clearItems();
}

// Each list view hears of the shared key state, and the one with the pointer inside acts on it.
// Every handled key ends in resetState, so the same press is not carried out again.
void ExplorerListView::onClipboardKeys()
{
    if (!m_pointerInside)
        return;
    CopyCutPasteStateNotifier& keys = copyCutPasteStateProvider();
    if (keys.state().isCopyPressed) {
        // With nothing selected the key press is used up and the clipboard keeps what it had.
        if (m_model->selection().isEmpty()) {
            keys.resetState();
            return;
        }
        copySelectedItems();
        keys.resetState();
        // Set after the reset, which would otherwise wipe it. The waiting state is what makes
        // borderColor show green in the list under the pointer.
        keys.setCopyWaiting();
    }
    if (keys.state().isCutPressed) {
        if (m_model->selection().isEmpty()) {
            keys.resetState();
            return;
        }
        cutSelectedItems();
        keys.resetState();
        keys.setCopyWaiting();
    }
    if (keys.state().isPastePressed) {
        pasteItems();
        keys.resetState();
    }
}

// A panel that cannot be found counts as not selected, so the view then refuses desktop drops.
bool ExplorerListView::isTabSelected() const
{
    const ExplorerPanelTabs* panel = explorerPanelTabsAt(m_tabBarViewIndex);
    return panel && panel->selectedTabIndex() == m_tabIndex;
}

void ExplorerListView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_pointerInside = true;
    updateBorder();
}

void ExplorerListView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerInside = false;
    updateBorder();
}

// A drag over the view takes priority, green if it can be dropped and red if not. Next comes a
// waiting copy or cut, shown in the list that holds the pointer. Otherwise the border is
// transparent.
QColor ExplorerListView::borderColor() const
{
    if (m_dragOver)
        return m_dropAcceptable ? QColor(0xFF4CAF50) : QColor(0xFFF44336);
    if (copyCutPasteStateProvider().state().isCopyWaiting && m_pointerInside)
        return QColor(0xFF4CAF50);
    return Qt::transparent;
}

void ExplorerListView::updateBorder()
{
    const QColor next = borderColor();
    // Drag moves call this again and again, and setting a style sheet makes Qt restyle the whole
    // page, so an unchanged colour stops here.
    if (next == m_shownBorder)
        return;
    m_shownBorder = next;
    applyTheme();
}

void ExplorerListView::setDragState(bool over, bool acceptable)
{
    m_dragOver = over;
    m_dropAcceptable = acceptable;
    updateBorder();
}

// Starts a drag with the whole selection, or with the pressed row when nothing is selected. The
// pressed row is passed on separately as well. The pseudo rows cannot be dragged.
void ExplorerListView::startDrag(int row, QPoint globalPos)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item || isPseudoRow(*item))
        return;
    const QList<FileItemPtr>& selection = m_model->selection();
    QList<FileItemPtr> dragged = selection.isEmpty() ? QList<FileItemPtr>{item} : ownList(selection);
    InAppDrag::start(std::move(dragged), item, m_currentFolder, globalPos);
}

// Finds the folder that would take the items, shows the answer as a border colour and returns it.
// Without commands, or while another page than the table is visible, there is no target.
bool ExplorerListView::dragOver(const QList<FileItemPtr>& items, QPoint globalPos)
{
    // A row's name cell is asked first, then the table area for the shown folder.
    FileItemPtr target;
    const QPoint pos = m_table->viewport()->mapFromGlobal(globalPos);
    const QModelIndex index = m_table->indexAt(pos);
    const bool handler = commands() != nullptr && m_stack->currentWidget() == m_tablePage;
    // Only the name cell stands for the row. Over its other cells, or over a row that refuses the
    // items, the folder shown is tried instead.
    if (handler && index.isValid() && m_table->nameRect(index.row()).contains(pos)) {
        const FileItemPtr rowItem = m_model->itemAt(index.row());
        if (checkDropAcceptance(items, rowItem))
            target = rowItem;
    }
    if (handler && !target && m_table->viewport()->rect().contains(pos) &&
        checkDropAcceptance(items, m_currentFolder))
        target = m_currentFolder;
    setDragState(true, target != nullptr);
    // Published so that drop can use the target found by the latest move; null means that nothing
    // here takes the items.
    dragTargetProvider().setState(target);
    return target != nullptr;
}

void ExplorerListView::dragLeave()
{
    setDragState(false, false);
    dragTargetProvider().setState(nullptr);
}

void ExplorerListView::drop(const QList<FileItemPtr>& items, QPoint globalPos)
{
    // The target of the last move is preferred to a new search, so the items go where the pointer
    // feedback said they would.
    const FileItemPtr target = dragTargetProvider().state();
    setDragState(false, false);
    FileItemPtr folder = target;
    if (!folder) {
        // The target of the last move, found again.
        const QPoint pos = m_table->viewport()->mapFromGlobal(globalPos);
        const QModelIndex index = m_table->indexAt(pos);
        const FileItemPtr rowItem = index.isValid() ? m_model->itemAt(index.row()) : nullptr;
        folder = checkDropAcceptance(items, rowItem) ? rowItem : m_currentFolder;
    }
    if (ExplorerFileCommands* c = commands())
        c->onDrop(items, folder, isCtrlKeyDown, false, false);
}

// Builds a file item from a path on this machine by splitting it into root, folder and name.
// "C:\docs\a\b.txt" becomes remote "C:/", folder "docs/a", name "b.txt" and path "docs/a/b.txt".
// For "D:\x.txt" no slash is left after the root, so the folder is empty and the path is "/x.txt".
FileItemPtr ExplorerListView::desktopItem(const QString& path, const QFileInfo& info)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The root: a drive ("D:/") or "/".
    QString drive;
    // Static, so the pattern is compiled once and reused for each dropped path.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:/"));
    const QRegularExpressionMatch match = driveRoot.match(text);
    if (match.hasMatch())
        drive = match.captured(0);
    else if (text.startsWith(QLatin1Char('/')))
        drive = QStringLiteral("/");
    const QString inner = text.mid(drive.size());
    const qsizetype cut = inner.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = cut < 0 ? QString() : inner.left(cut);
    const QString name = cut < 0 ? inner : inner.mid(cut + 1);

    // The item carries its own parent record, filled from the same split, because no listing
    // exists that could supply one.
    auto parent = std::make_shared<FileItem>();
    parent->IsDir = true;
    parent->Path = folderPath;
    parent->Size = -1;
    parent->Remote = drive;

    auto item = std::make_shared<FileItem>();
    item->IsDir = info.isDir();
    // Folders get size 0 and no time; the size and time of a file come from the file info, which
    // may describe the target of a link.
    if (item->IsDir) {
        item->Size = 0;
    } else {
        item->ModTime = localModTime(info.lastModified());
        item->Size = info.size();
    }
    item->Name = name;
    item->Path = folderPath.isEmpty() ? QLatin1Char('/') + name : folderPath + QLatin1Char('/') + name;
    item->ID = item->Path;
    item->Remote = drive;
    item->Parent = parent;
    return item;
}

// Turns dropped paths into items and hands them to the pane for the current folder. The paths are
// taken by value, so they live in the coroutine's own frame.
QCoro::Task<void> ExplorerListView::dropDesktopPaths(QStringList paths)
{
    QList<FileItemPtr> items;
    for (const QString& path : paths) {
        // Links are followed: the entry is what they point at.
        const QFileInfo info(
            QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath());
        // The item keeps the name and place of the dropped path, while kind, size and time come
        // from what the link points at. A path that cannot be resolved is used as it is.
        items.append(desktopItem(path, info));
    }
    setDragState(false, false);
    if (items.isEmpty())
        co_return;
    if (ExplorerFileCommands* c = commands())
        c->onDrop(items, m_currentFolder, false, false, false);
}

// Watches the empty label and the header for right clicks and the table's viewport for desktop
// drags.
bool ExplorerListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_emptyLabel || watched == m_table->horizontalHeader()->viewport()) &&
        event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            onSecondaryPress(mouse->globalPosition().toPoint());
        // Returning false lets the press go on to the widget, so the header keeps its normal
        // behaviour.
        return false;
    }
    if (watched != m_table->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Every tab of a panel stays alive: only the shown one takes desktop drops, and only
        // from this machine's engine, where the dropped paths exist.
        if (!drag->mimeData()->hasUrls() || !isTabSelected() || !engineRunsHere() || !commands()) {
            drag->ignore();
            return true;
        }
        // Copy, never move: the desktop must not delete the originals while the engine still
        // reads them.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        // Set on entering alone; later moves leave the border as it is until the drag leaves or
        // drops.
        if (event->type() == QEvent::DragEnter)
            setDragState(true, true);
        // Returning true keeps the event from the table, whose own drag handling could otherwise
        // change the answer.
        return true;
    }
    case QEvent::DragLeave:
        setDragState(false, false);
        return true;
    case QEvent::Drop: {
        auto* dropEvent = static_cast<QDropEvent*>(event);
        // Checked again, because the tab, the engine or the commands may have changed since the
        // drag came in. A refusal also clears the border.
        if (!dropEvent->mimeData()->hasUrls() || !isTabSelected() || !engineRunsHere() || !commands()) {
            dropEvent->ignore();
            setDragState(false, false);
            return true;
        }
        // Links to web pages and the like are skipped. If no local path remains, dropDesktopPaths
        // clears the border and sends no command.
        QStringList paths;
        for (const QUrl& url : dropEvent->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(QDir::toNativeSeparators(url.toLocalFile()));
        // The action is set and then accepted with accept(); acceptProposedAction() would put back
        // the action the source proposed, which may be a move.
        dropEvent->setDropAction(Qt::CopyAction);
        dropEvent->accept();
        dropDesktopPaths(paths);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
