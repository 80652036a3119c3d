#include "view/explorer/explorer_table.h"

#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/components/elided_label.h"
#include "view/explorer/in_app_drag.h"
#include "view/explorer/item_display.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int kNameWidth = 450;
constexpr int kDateWidth = 150;
constexpr int kMinGrowWidth = 90;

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
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kRowHeight);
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
