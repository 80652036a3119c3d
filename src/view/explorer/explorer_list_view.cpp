#include "view/explorer/explorer_list_view.h"

#include "controller/fetch_child_file_items.h"
#include "controller/file_operation.h"
#include "controller/provider/key_state_provider.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "util/dprint.h"
#include "util/file_size_formatter.h"
#include "util/rclone_path.h"
#include "util/theme_style.h"
#include "view/components/component_support.h"
#include "view/explorer/explorer_widgets.h"
#include "view/explorer/item_display.h"
#include "view/remote/progress_spinner.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kNameWidth = 450;
constexpr int kDateWidth = 150;
constexpr int kMinGrowWidth = 90;
constexpr int kCellPadding = 8;
constexpr int kCheckBoxSize = 18;

const FileItem* itemOf(const QModelIndex& index)
{
    return static_cast<const FileItem*>(index.data(ExplorerListModel::ItemRole).value<void*>());
}

void paintCheckBox(QPainter* p, const QRect& box, Qt::CheckState state)
{
    const AppTheme& theme = currentAppTheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(box).adjusted(1, 1, -1, -1);
    if (state == Qt::Unchecked) {
        p->setPen(QPen(theme.colors.onSurface, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r, 2, 2);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xFF9E9E9E));
        p->drawRoundedRect(r, 2, 2);
        p->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (state == Qt::Checked) {
            const QPointF a(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
            const QPointF b(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
            const QPointF c(r.left() + r.width() * 0.78, r.top() + r.height() * 0.3);
            p->drawPolyline(QList<QPointF>{a, b, c});
        } else {
            p->drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
        }
    }
    p->restore();
}

} // namespace

// ---- table -------------------------------------------------------------------------------

ExplorerTable::ExplorerTable(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("explorerTable"));
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ExplorerListView::kRowHeight);
    verticalHeader()->setMinimumSectionSize(ExplorerListView::kRowHeight);
    horizontalHeader()->setFixedHeight(ExplorerListView::kRowHeight);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QRect ExplorerTable::checkBoxRect(int row) const
{
    if (!m_checkBoxes || !model())
        return {};
    const QRect cell = visualRect(model()->index(row, 0));
    return QRect(cell.left() + kCellPadding, cell.center().y() - kCheckBoxSize / 2 + 1, kCheckBoxSize,
                 kCheckBoxSize);
}

QRect ExplorerTable::nameRect(int row) const
{
    if (!model())
        return {};
    const QModelIndex index = model()->index(row, 0);
    const QRect cell = visualRect(index);
    const int left = cell.left() + kCellPadding + (m_checkBoxes ? kCheckBoxSize + 6 : 0);
    const int textWidth = fontMetrics().horizontalAdvance(index.data().toString());
    return QRect(left, cell.top(), std::min(cell.right() - left, kStandardIconSize + 10 + textWidth + 4),
                 cell.height());
}

void ExplorerTable::fitColumns()
{
    // Name and date keep their widths; type and size share the rest (scrolling sideways when
    // the list is narrower than the columns need).
    const int rest = std::max(2 * kMinGrowWidth, viewport()->width() - kNameWidth - kDateWidth);
    setColumnWidth(0, kNameWidth);
    setColumnWidth(1, kDateWidth);
    setColumnWidth(2, rest / 2);
    setColumnWidth(3, rest - rest / 2);
}

void ExplorerTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void ExplorerTable::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    if (event->button() == Qt::RightButton) {
        emit rowContextMenuRequested(row, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressRow = row;
    m_pressPos = event->position().toPoint();
    m_pressOnName = row >= 0 && nameRect(row).contains(m_pressPos);
    m_dragStarted = false;
}

void ExplorerTable::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        viewport()->update();
        viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if ((event->buttons() & Qt::LeftButton) && m_pressOnName && !m_dragStarted &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragStarted = true;
        emit dragStartRequested(m_pressRow, event->globalPosition().toPoint());
    }
}

void ExplorerTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const bool wasDoubleClick = m_pressRow == -2;
    if (!wasDoubleClick && !m_dragStarted && row >= 0 && row == m_pressRow)
        emit rowClicked(row, checkBoxRect(row).contains(event->position().toPoint()));
    m_pressRow = -1;
    m_pressOnName = false;
    m_dragStarted = false;
}

void ExplorerTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressRow = -2; // the release that follows is part of the double click
    if (index.isValid() && !checkBoxRect(index.row()).contains(event->position().toPoint()))
        emit rowDoubleClicked(index.row());
}

void ExplorerTable::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    if (m_hoveredRow != -1) {
        m_hoveredRow = -1;
        viewport()->update();
    }
}

// ---- delegate ----------------------------------------------------------------------------

ExplorerListDelegate::ExplorerListDelegate(ExplorerTable* table) : QStyledItemDelegate(table), m_table(table)
{}

QSize ExplorerListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(100, ExplorerListView::kRowHeight);
}

void ExplorerListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const AppTheme& theme = currentAppTheme();
    const FileItem* item = itemOf(index);
    if (!item)
        return;
    const QRect cell = option.rect;
    if (index.row() == m_table->hoveredRow())
        p->fillRect(cell, theme.colors.surfaceContainer);
    p->setFont(option.font);
    const int column = index.column();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (ExplorerListModel::columnAt(column) != ColumnId::name) {
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        p->setPen(theme.colors.onSurface);
        const QRect textRect = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
        p->drawText(textRect, alignment,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        return;
    }
    int x = cell.left() + kCellPadding;
    if (m_table->checkBoxes()) {
        const auto* model = static_cast<const ExplorerListModel*>(index.model());
        const Qt::CheckState state = isPseudoRow(*item)         ? model->selectAllState()
                                     : model->isSelected(*item) ? Qt::Checked
                                                                : Qt::Unchecked;
        paintCheckBox(p, QRect(x, cell.center().y() - kCheckBoxSize / 2 + 1, kCheckBoxSize, kCheckBoxSize),
                      state);
        x += kCheckBoxSize + 6;
    }
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const int iconY = cell.center().y() - kStandardIconSize / 2 + 1;
    const bool selected = index.data(ExplorerListModel::SelectedRole).toBool() || item == m_highlighted;
    const int textWidth = option.fontMetrics.horizontalAdvance(text);
    const int available = cell.right() - x - kStandardIconSize - 10 - kCellPadding;
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, std::max(0, available));
    if (selected) {
        const QColor background =
            item == m_highlighted ? theme.colors.secondary : withAlpha(theme.colors.primary, 100);
        p->fillRect(QRect(x + kStandardIconSize + 6, cell.top() + 4, std::min(textWidth, available) + 8,
                          cell.height() - 8),
                    background);
    }
    p->drawPixmap(x, iconY, getDisplayIcon(*item, kStandardIconSize, dpr));
    x += kStandardIconSize + 10;
    p->setPen(theme.colors.onSurface);
    p->drawText(QRect(x, cell.top(), std::max(0, available), cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                shown);
}

// ---- list --------------------------------------------------------------------------------

ExplorerListView::ExplorerListView(FileItemPtr folder, int tabBarViewIndex, int tabIndex, QWidget* parent)
    : QWidget(parent), m_currentFolder(std::move(folder)), m_tabBarViewIndex(tabBarViewIndex),
      m_tabIndex(tabIndex)
{
    setObjectName(QStringLiteral("explorerListView"));
    m_download = [](QList<FileItemPtr> items) {
        FileOperation::downloadFilesLocalRclone(ViewRef::global(), std::move(items));
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_loadingPage = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new ProgressSpinner(36, m_loadingPage), 0, Qt::AlignCenter);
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
    m_summary = new QLabel(m_tablePage);
    m_summary->setObjectName(QStringLiteral("listSummary"));
    m_summary->setFixedHeight(40);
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
    applyTheme();
    retranslate();
    showState();
    loadListChildren();
}

bool ExplorerListView::ctrlHeld() const
{
    return isCtrlKeyDown || (QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
}

bool ExplorerListView::shiftHeld() const
{
    return isShiftKeyDown || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
}

void ExplorerListView::applyTheme()
{
    const AppTheme& theme = currentAppTheme();
    const QString onSurface = theme.colors.onSurface.name(QColor::HexArgb);
    const QColor brightColor =
        theme.colors.surfaceBright.isValid() ? theme.colors.surfaceBright : theme.colors.surface;
    const QString bright = brightColor.name(QColor::HexArgb);
    m_tablePage->setStyleSheet(
        QStringLiteral("#listFrame { background: %1; border: 2px solid transparent; }"
                       "#explorerTable { background: %1; color: %2; }"
                       "#explorerTable QHeaderView::section { background: %1; color: %2; border: none;"
                       " padding-left: 8px; padding-right: 8px; }"
                       "#listSummary { color: %2; padding: 8px; border-top: 1px solid #E0E0E0; }")
            .arg(bright, onSurface));
    m_emptyLabel->setStyleSheet(QStringLiteral("background: #EEEEEE; color: #424242;"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_table->viewport()->update();
}

void ExplorerListView::retranslate()
{
    const AppLocalizations& l10n = AppLocalizations::current();
    m_emptyLabel->setText(l10n.noFilesFound());
    m_retryButton->setText(l10n.reload());
    m_model->headerDataChanged(Qt::Horizontal, 0, ExplorerListModel::kColumnCount - 1);
    updateSummary();
}

bool ExplorerListView::showsError() const
{
    return m_stack->currentWidget() == m_errorPage;
}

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

QString ExplorerListView::summaryText() const
{
    const AppLocalizations& l10n = AppLocalizations::current();
    return l10n.nFiles(m_numFiles) + QStringLiteral(", ") + l10n.nFolders(m_numFolders) +
           QStringLiteral(", ") + l10n.totalFileSize() + QStringLiteral(": ") +
           FileSizeFormatter::readableFileSize(static_cast<double>(m_totalSize));
}

void ExplorerListView::updateSummary()
{
    m_summary->setText(summaryText());
}

void ExplorerListView::applySortIndicator()
{
    QHeaderView* header = m_table->horizontalHeader();
    if (m_sortMark)
        header->setSortIndicator(ExplorerListModel::columnOf(m_sortMark->column),
                                 m_sortMark->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

void ExplorerListView::setFolder(FileItemPtr folder, bool force)
{
    if (!folder)
        return;
    const bool sameFolder =
        m_currentFolder && folder->Remote == m_currentFolder->Remote && folder->Path == m_currentFolder->Path;
    if (sameFolder && !force)
        return;
    m_currentFolder = std::move(folder);
    if (!sameFolder)
        m_model->setSelection({});
    loadListChildren();
}

void ExplorerListView::openFolder(FileItemPtr folder)
{
    m_currentFolder = folder;
    m_model->setSelection({});
    loadListChildren();
    if (m_onFolderSelected)
        m_onFolderSelected(std::move(folder));
}

void ExplorerListView::setLoading()
{
    m_loading = true;
    showState();
}

QCoro::Task<void> ExplorerListView::loadListChildren(std::optional<SortColumn> sort)
{
    QPointer<ExplorerListView> self(this);
    const quint64 generation = ++m_generation;
    const FileItemPtr folder = m_currentFolder;
    m_loading = true;
    m_model->clearRows();
    showState();
    applySortIndicator();

    FileListing listing = co_await fetchChildFileItems(folder, false);
    // A later load, or the end of the view, makes this one's result stale.
    if (!self || generation != m_generation)
        co_return;
    m_anchor.reset();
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
    sortFileItems(listing.items, sort);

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
    listing.items = {};

    m_numFiles = files;
    m_numFolders = folders;
    m_totalSize = total;
    const QList<FileItemPtr> former = m_model->selection();
    m_model->setRows(std::move(rows));
    // What is shown selected is what the commands act on: the selection follows its paths onto
    // the new rows.
    m_model->setSelection(m_model->carrySelection(former));
    updateSummary();
    m_loading = false;
    showState();
    emit loadFinished();
}

void ExplorerListView::onHeaderClicked(ColumnId column)
{
    if (!m_sortMark || m_sortMark->column != column)
        m_sortMark = SortColumn{column, true};
    else if (m_sortMark->ascending)
        m_sortMark = SortColumn{column, false};
    else
        m_sortMark.reset();
    applySortIndicator();
    loadListChildren(m_sortMark);
}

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
    for (const FileItemPtr& row : rows)
        if (!isPseudoRow(*row))
            all.append(row);
    m_model->setSelection(std::move(all));
}

void ExplorerListView::onDataRowSingleTap(int row, bool onCheckBox)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item)
        return;
    m_selectionBeforeClick = m_model->selection();
    if (item->Name == QLatin1String("..")) {
        if (onCheckBox && m_table->checkBoxes()) {
            onSelectAllClicked();
            return;
        }
        item->Name = item->Path.section(QLatin1Char('/'), -1);
        openFolder(item);
        return;
    }
    if (item->Name == QLatin1String(".")) {
        if (onCheckBox && m_table->checkBoxes())
            onSelectAllClicked();
        return;
    }
    QList<FileItemPtr> selection = m_model->selection();
    if (onCheckBox) {
        // The row's check box adds or removes that row alone.
        if (m_model->isSelected(*item)) {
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
        m_model->setSelection(std::move(range));
        return;
    }
    m_model->setSelection({item});
    m_anchor = row;
}

void ExplorerListView::onDataRowDoubleTap(int row)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item)
        return;
    // The first click of the double click selected the row; a double click leaves the
    // selection as it was.
    if (m_model->selection() != m_selectionBeforeClick)
        m_model->setSelection(m_selectionBeforeClick);
    if (item->IsDir) {
        if (item->Name == QLatin1String(".."))
            item->Name = item->Path.section(QLatin1Char('/'), -1);
        openFolder(item);
        return;
    }
    if (m_download)
        m_download({item});
}
