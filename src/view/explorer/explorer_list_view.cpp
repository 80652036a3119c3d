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
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_operations.h"
#include "view/explorer/explorer_panel_view.h"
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

// The room of a name cell's text, after its check box and icon.
int nameTextRoom(const QRect& cell, bool checkBoxes)
{
    const int x = cell.left() + kCellPadding + (checkBoxes ? kCheckBoxSize + 6 : 0);
    return std::max(0, cell.right() - x - kStandardIconSize - 10 - kCellPadding);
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
    // A title with too little room ends in an ellipsis and shows whole in a tooltip.
    setHorizontalHeader(new ElidingHeaderView(kCellPadding, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ExplorerListView::kRowHeight);
    verticalHeader()->setMinimumSectionSize(ExplorerListView::kRowHeight);
    horizontalHeader()->setFixedHeight(ExplorerListView::kRowHeight);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(2 * kCellPadding); // the widths come from fitColumns
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Another language brings other headers, its theme other fonts: the columns fit anew.
    components::watchTheme(this, [this] { fitColumns(); });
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
    // With room enough, name and date take their full widths and type and size share the rest.
    // A narrower list gives up room in this order: the name's down to a usual name (20 average
    // characters), the date's spare room, the type's long texts, the date header's room beyond
    // a date (the header then ends in an ellipsis), the room of the sort mark beside the other
    // headers, the type's down to a few characters and the date's down to the day, then both
    // further down to a character and the day and month, and the size's to a short size (all cut
    // with an ellipsis). The name keeps its usual room: only below that does the table scroll
    // sideways. Whatever is cut shows whole in a tooltip.
    const int width = viewport()->width();
    const QFontMetrics text = fontMetrics();
    const QFontMetrics header = horizontalHeader()->fontMetrics();
    const auto title = [this](int column) {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    };
    // The sort mark shows on one column only: where room is short, the others do without its
    // space.
    const auto need = [&](const QString& sample, int column, bool sortMark = true) {
        return std::max(text.horizontalAdvance(sample),
                        header.horizontalAdvance(title(column)) +
                            (sortMark ? ElidingHeaderView::kSortMarkWidth : 0)) +
               2 * kCellPadding + 4;
    };
    // However narrow, a column's title keeps its first letters.
    const auto* eliding = static_cast<const ElidingHeaderView*>(horizontalHeader());
    const auto titleStub = [&](int column) { return eliding->leastSectionSize(title(column)); };
    const auto valueNeed = [&](const QString& sample) {
        return text.horizontalAdvance(sample) + 2 * kCellPadding + 2;
    };
    const QString dateSample = QStringLiteral("00/00/0000 00:00");
    // 150 wide, or wider where a language's header needs it.
    const int dateFull = std::max(kDateWidth, need(dateSample, 1, false));
    const int dateNeed = std::min(dateFull, need(dateSample, 1));
    // The whole date and time under a header cut with an ellipsis where the header is longer.
    const int dateTight = std::min(dateNeed, valueNeed(dateSample));
    // At the last the day alone, the time cut with an ellipsis.
    const int dateDay = std::min(dateTight, valueNeed(QStringLiteral("00/00/0000") + QChar(0x2026)));
    // Then to the day and month.
    const int dateEnd =
        std::max(std::min(dateDay, valueNeed(QStringLiteral("00/00") + QChar(0x2026))), titleStub(1));
    const int sizeNeed = std::max(kMinGrowWidth, need(QStringLiteral("1023.9 MB"), 3));
    const int sizeTight = std::min(sizeNeed, need(QStringLiteral("999.9 MB"), 3, false));
    const int sizeEnd = std::max(std::min(sizeTight, valueNeed(QStringLiteral("99.9 MB"))), titleStub(3));
    const int typeMin = need(QStringLiteral("Folder"), 2);
    const int typeTight = std::min(typeMin, need(QStringLiteral("Folder"), 2, false));
    const QChar ellipsis(0x2026);
    const int typeStub = std::min(typeTight, valueNeed(QStringLiteral("Fold") + ellipsis));
    const int typeEnd = std::max(std::min(typeStub, valueNeed(QStringLiteral("F") + ellipsis)), titleStub(2));
    // The type texts differ in length ("PowerPoint Document"): the first rows say how long.
    constexpr int kMeasuredRows = 500;
    constexpr int kMaxTypeWidth = 220;
    int typeWant = std::max(kMinGrowWidth, typeMin);
    for (int row = 0; model() && row < std::min(model()->rowCount(), kMeasuredRows); ++row)
        typeWant =
            std::max(typeWant, std::min(kMaxTypeWidth,
                                        text.horizontalAdvance(model()->index(row, 2).data().toString()) +
                                            2 * kCellPadding + 4));
    const int nameLead = kCellPadding + (m_checkBoxes ? kCheckBoxSize + 6 : 0) + kStandardIconSize + 10;
    // A usual name: 20 characters of the average width of the letters, digits and marks names
    // are mostly written in.
    constexpr int kUsualNameLength = 20;
    const QString characters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ._-");
    const int usualName =
        (text.horizontalAdvance(characters) * kUsualNameLength + characters.size() - 1) / characters.size();
    const int nameUsual =
        std::min(kNameWidth, std::max(nameLead + usualName + kCellPadding + 2,
                                      header.horizontalAdvance(title(0)) + 20 + 2 * kCellPadding + 4));

    int name = kNameWidth;
    int date = dateFull;
    int type = typeWant;
    int size = sizeNeed;
    const int grow = std::max(typeWant, sizeNeed);
    if (width >= kNameWidth + dateFull + 2 * grow) {
        const int rest = width - name - date;
        type = rest / 2;
        size = rest - rest / 2;
    } else {
        int excess = name + date + type + size - width;
        const auto giveUp = [&excess](int& column, int floor) {
            const int cut = std::clamp(excess, 0, std::max(0, column - floor));
            column -= cut;
            excess -= cut;
        };
        giveUp(name, nameUsual);
        giveUp(date, dateNeed);
        giveUp(type, typeMin);
        giveUp(date, dateTight);
        giveUp(type, typeTight);
        giveUp(size, sizeTight);
        giveUp(type, typeStub);
        giveUp(date, dateDay);
        giveUp(type, typeEnd);
        giveUp(date, dateEnd);
        giveUp(size, sizeEnd);
        if (excess < 0) {
            // Room left over: type and size share it as they do in a wide list.
            const int spare = -excess;
            const int even = std::max(0, std::min(spare, type - size));
            size += even;
            type += (spare - even) / 2;
            size += spare - even - (spare - even) / 2;
        }
    }
    setColumnWidth(0, name);
    setColumnWidth(1, date);
    setColumnWidth(2, type);
    setColumnWidth(3, size);
}

void ExplorerTable::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitColumns();
}

void ExplorerTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

bool ExplorerTable::viewportEvent(QEvent* event)
{
    // The viewport also changes without the table: a frame or a scroll bar that comes or goes.
    if (event->type() == QEvent::Resize)
        fitColumns();
    return QTableView::viewportEvent(event);
}

void ExplorerTable::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    if (!model)
        return;
    // New rows may hold longer type texts.
    connect(model, &QAbstractItemModel::modelReset, this, &ExplorerTable::fitColumns);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ExplorerTable::fitColumns);
    fitColumns();
}

void ExplorerTable::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    if (event->button() == Qt::RightButton) {
        emit secondaryPressed(event->globalPosition().toPoint());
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
    if (m_dragStarted) {
        if (InAppDrag* drag = InAppDrag::current())
            drag->move(event->globalPosition().toPoint());
        return;
    }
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
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    if (event->button() == Qt::RightButton) {
        if (row >= 0)
            emit rowSecondaryReleased(row, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragStarted)
        if (InAppDrag* drag = InAppDrag::current())
            drag->finish(event->globalPosition().toPoint());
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
    const int available = nameTextRoom(cell, m_table->checkBoxes());
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, available);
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

bool ExplorerListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A text cut with an ellipsis shows whole in a tooltip.
    const QString text = index.data(Qt::DisplayRole).toString();
    const int room = ExplorerListModel::columnAt(index.column()) == ColumnId::name
                         ? nameTextRoom(option.rect, m_table->checkBoxes())
                         : option.rect.width() - 2 * kCellPadding;
    if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > room)
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}

// ---- list --------------------------------------------------------------------------------

ExplorerListView::ExplorerListView(FileItemPtr folder, int tabBarViewIndex, int tabIndex, QWidget* parent)
    : QWidget(parent), m_currentFolder(std::move(folder)), m_tabBarViewIndex(tabBarViewIndex),
      m_tabIndex(tabIndex)
{
    setObjectName(QStringLiteral("explorerListView"));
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

    m_rightClickTimer = new QTimer(this);
    m_rightClickTimer->setSingleShot(true);
    m_rightClickTimer->setInterval(kRightClickDelayMs);
    connect(m_rightClickTimer, &QTimer::timeout, this, [this] { showPopupMenu(m_rightClickPos, nullptr); });
    connect(m_table, &ExplorerTable::secondaryPressed, this, &ExplorerListView::onSecondaryPress);
    connect(m_table, &ExplorerTable::rowSecondaryReleased, this, &ExplorerListView::onDataRowSecondaryTap);
    connect(m_table, &ExplorerTable::dragStartRequested, this, &ExplorerListView::startDrag);
    m_emptyLabel->installEventFilter(this);
    m_table->horizontalHeader()->viewport()->installEventFilter(this);
    m_table->setAcceptDrops(true);
    m_table->viewport()->setAcceptDrops(true);
    m_table->viewport()->installEventFilter(this);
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
    m_summary->setFullText(summaryText());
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
    m_loadingHeld = true;
    showState();
}

QCoro::Task<void> ExplorerListView::loadListChildren(std::optional<SortColumn> sort)
{
    QPointer<ExplorerListView> self(this);
    const quint64 generation = ++m_generation;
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
            if (!self || generation != self->m_generation)
                return;
            self->m_loadingStatus->setText(
                AppLocalizations::current().listingStillTrying(attempt, attempts, error));
            self->m_loadingStatus->show();
        });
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
    m_clickOpenedFolder = false;
    if (item->Name == QLatin1String("..")) {
        if (onCheckBox && m_table->checkBoxes()) {
            onSelectAllClicked();
            return;
        }
        item->Name = item->Path.section(QLatin1Char('/'), -1);
        m_clickOpenedFolder = true;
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
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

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
    m_rightClickTimer->stop();
    const FileItemPtr item = m_model->itemAt(row);
    if (!item || item->Name == QLatin1String(".."))
        return; // the parent folder's row has no menu
    // The root's "." row stands for a folder no command may take whole: only the empty-area menu.
    showPopupMenu(globalPos, isPseudoRow(*item) ? nullptr : item);
}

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
    QPointer<ExplorerListView> self(this);

    auto* menu = new QMenu(this);
    menu->setObjectName(row ? QStringLiteral("listRowMenu") : QStringLiteral("listAreaMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme& theme = currentAppTheme();
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; } QMenu::item { min-height: 48px;"
                                       " padding: 0 16px 0 8px; }")
                            .arg(theme.colors.surface.name(), theme.colors.onSecondary.name()));
    const auto add = [&](MenuAction action, const QString& label, std::function<void()> run,
                         bool enabled = true) {
        QAction* a =
            menu->addAction(menuActionIcon(action, theme.colors.onSecondary, 24, devicePixelRatioF()), label);
        a->setData(static_cast<int>(action));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    const auto onPane = [self](std::function<void(ExplorerFileCommands*)> run) {
        return [self, run] {
            if (self)
                if (ExplorerFileCommands* c = self->commands())
                    run(c);
        };
    };
    const QList<FileItemPtr> targets =
        count > 0 ? selection : (row ? QList<FileItemPtr>{row} : QList<FileItemPtr>{});

    if (itemsAtHand && !local && here)
        add(MenuAction::download, l10n.download(),
            [targets] { FileOperation::downloadFilesLocalRclone(ViewRef::global(), targets); });
    if (!local && here)
        add(MenuAction::upload, l10n.upload(),
            [folder] { FileOperation::uploadFilesLocalRclone(ViewRef::global(), folder); });
    if (itemsAtHand) {
        add(MenuAction::cut, count < 2 ? l10n.cut() : l10n.cutMultipleItems(QString::number(count)),
            [self, row] {
                if (!self)
                    return;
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
    if (local && row && here)
        add(MenuAction::openInExplorer, QStringLiteral("Open in Explorer"),
            [row] { openInFileManager(*row); });
    add(MenuAction::reload, l10n.reload(), [self, folder] {
        if (self && self->m_onReload)
            self->m_onReload(folder);
        else if (self)
            self->reload();
    });
    // Placed within the window.
    menu->popup(globalPos);
    emit popupMenuShown(menu);
    return menu;
}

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

void ExplorerListView::pasteItems()
{
    CutCopyPaste& clipboard = CutCopyPaste::instance();
    if (!clipboard.hasItems())
        return;
    const QList<FileItemPtr>& selection = m_model->selection();
    const FileItemPtr target =
        !selection.isEmpty() && selection.first()->IsDir ? selection.first() : m_currentFolder;
    if (ExplorerFileCommands* c = commands())
        c->onDrop(clipboard.items(), target, isCtrlKeyDown, clipboard.isCutMode, true);
    clipboard.clearItems();
}

void ExplorerListView::onClipboardKeys()
{
    if (!m_pointerInside)
        return;
    CopyCutPasteStateNotifier& keys = copyCutPasteStateProvider();
    if (keys.state().isCopyPressed) {
        if (m_model->selection().isEmpty()) {
            keys.resetState();
            return;
        }
        copySelectedItems();
        keys.resetState();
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

bool ExplorerListView::isTabSelected() const
{
    const ExplorerPanelView* panel = explorerPanelAt(m_tabBarViewIndex);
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

void ExplorerListView::startDrag(int row, QPoint globalPos)
{
    const FileItemPtr item = m_model->itemAt(row);
    if (!item || isPseudoRow(*item))
        return;
    const QList<FileItemPtr>& selection = m_model->selection();
    QList<FileItemPtr> dragged = selection.isEmpty() ? QList<FileItemPtr>{item} : ownList(selection);
    InAppDrag::start(std::move(dragged), item, m_currentFolder, globalPos);
}

bool ExplorerListView::dragOver(const QList<FileItemPtr>& items, QPoint globalPos)
{
    // A row's name cell is asked first, then the table area for the shown folder.
    FileItemPtr target;
    const QPoint pos = m_table->viewport()->mapFromGlobal(globalPos);
    const QModelIndex index = m_table->indexAt(pos);
    const bool handler = commands() != nullptr && m_stack->currentWidget() == m_tablePage;
    if (handler && index.isValid() && m_table->nameRect(index.row()).contains(pos)) {
        const FileItemPtr rowItem = m_model->itemAt(index.row());
        if (checkDropAcceptance(items, rowItem))
            target = rowItem;
    }
    if (handler && !target && m_table->viewport()->rect().contains(pos) &&
        checkDropAcceptance(items, m_currentFolder))
        target = m_currentFolder;
    setDragState(true, target != nullptr);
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

FileItemPtr ExplorerListView::desktopItem(const QString& path, const QFileInfo& info)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The root: a drive ("D:/") or "/".
    QString drive;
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

    auto parent = std::make_shared<FileItem>();
    parent->IsDir = true;
    parent->Path = folderPath;
    parent->Size = -1;
    parent->Remote = drive;

    auto item = std::make_shared<FileItem>();
    item->IsDir = info.isDir();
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

QCoro::Task<void> ExplorerListView::dropDesktopPaths(QStringList paths)
{
    QList<FileItemPtr> items;
    for (const QString& path : paths) {
        // Links are followed: the entry is what they point at.
        const QFileInfo info(
            QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath());
        items.append(desktopItem(path, info));
    }
    setDragState(false, false);
    if (items.isEmpty())
        co_return;
    if (ExplorerFileCommands* c = commands())
        c->onDrop(items, m_currentFolder, false, false, false);
}

bool ExplorerListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_emptyLabel || watched == m_table->horizontalHeader()->viewport()) &&
        event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            onSecondaryPress(mouse->globalPosition().toPoint());
        return false;
    }
    if (watched != m_table->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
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
        if (event->type() == QEvent::DragEnter)
            setDragState(true, true);
        return true;
    }
    case QEvent::DragLeave:
        setDragState(false, false);
        return true;
    case QEvent::Drop: {
        auto* dropEvent = static_cast<QDropEvent*>(event);
        if (!dropEvent->mimeData()->hasUrls() || !isTabSelected() || !engineRunsHere() || !commands()) {
            dropEvent->ignore();
            setDragState(false, false);
            return true;
        }
        QStringList paths;
        for (const QUrl& url : dropEvent->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(QDir::toNativeSeparators(url.toLocalFile()));
        dropEvent->setDropAction(Qt::CopyAction);
        dropEvent->accept();
        dropDesktopPaths(paths);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
