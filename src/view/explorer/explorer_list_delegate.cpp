/*
 * Paints the cells of the explorer table and answers their tooltips. Texts come from the model
 * through the index, while the hovered row and the check box switch come from the table, so the
 * delegate itself holds only the highlighted item. The name cell is laid out from left to right as
 * an optional check box, the icon and the text, and painting and tooltips share one width
 * calculation so that they agree on when a name is cut.
 */
#include "view/explorer/explorer_list_delegate.h"

#include "model/theme_style.h"
#include "view/explorer/item_display.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The model hands out a bare pointer that it still owns, so it is for use during the current call
// only. An invalid index gives null.
const FileItem* itemOf(const QModelIndex& index)
{
    return static_cast<const FileItem*>(index.data(ExplorerListModel::ItemRole).value<void*>());
}

void paintCheckBox(QPainter* p, const QRect& box, Qt::CheckState state)
{
    const AppTheme& theme = currentAppTheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The inset by one pixel keeps the outline's stroke inside the box.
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
            // The tick's three corners are fractions of the box, so it scales with the box size.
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
    // The 6 and 10 pixel gaps repeat those in paint(). Change both places together, or names are
    // cut at the wrong width and tooltips appear for the wrong cells.
    const int x = cell.left() + kCellPadding + (checkBoxes ? kCheckBoxSize + 6 : 0);
    return std::max(0, cell.right() - x - kStandardIconSize - 10 - kCellPadding);
}

} // namespace

// ---- delegate ----------------------------------------------------------------------------

ExplorerListDelegate::ExplorerListDelegate(ExplorerTable* table) : QStyledItemDelegate(table), m_table(table)
{}

QSize ExplorerListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(100, ExplorerTable::kRowHeight);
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
        // The cast needs the view to show an ExplorerListModel directly; a proxy model in between
        // would make it invalid.
        const auto* model = static_cast<const ExplorerListModel*>(index.model());
        // The box of the "." or ".." row stands for the whole list, so it shows the select-all
        // state instead of its own.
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
        // The highlighted item's colour wins when the row is selected as well.
        const QColor background =
            item == m_highlighted ? theme.colors.secondary : withAlpha(theme.colors.primary, 100);
        // The background starts 6 pixels after the icon and the text 10 after it. The extra width
        // of 8 therefore leaves a margin of 4 on both sides of the name.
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
    // Both widths match what paint() gives the text, so a tooltip shows exactly when the text was
    // elided.
    const int room = ExplorerListModel::columnAt(index.column()) == ColumnId::name
                         ? nameTextRoom(option.rect, m_table->checkBoxes())
                         : option.rect.width() - 2 * kCellPadding;
    if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > room)
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}
