/*
 * Draws the folder tree and turns mouse input into signals, leaving expansion, loading and
 * selection to whoever is connected. drawBranches paints the leading button from the node's
 * listing state and starts or stops one timer that turns the arcs of all rows. The delegate paints
 * the icon and name, asking the widget for the hovered and chosen folder. A press on a label is
 * remembered until it ends as a click or grows into a drag, whose further events go to the current
 * InAppDrag.
 */
#include "view/explorer/folder_tree_widget.h"

#include "model/theme_style.h"
#include "view/components/component_support.h"
#include "view/explorer/explorer_widgets.h"
#include "view/explorer/in_app_drag.h"
#include "view/explorer/item_display.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kLeadingSize = 24;

FolderTreeModel::Node* nodeAt(const QModelIndex& index)
{
    // Reads the pointer straight from the index, so the view's model must be a FolderTreeModel
    // itself, not a proxy in front of one.
    return index.isValid() ? static_cast<FolderTreeModel::Node*>(index.internalPointer()) : nullptr;
}

void drawChevron(QPainter* p, const QRectF& box, bool down, const QColor& color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = box.center();
    // `s` is half the long side: 4.5 gives a downward chevron 9 wide and 4.5 high, and the
    // sideways one has these swapped.
    const qreal s = 4.5;
    if (down)
        p->drawPolyline(
            QList<QPointF>{{c.x() - s, c.y() - s / 2}, {c.x(), c.y() + s / 2}, {c.x() + s, c.y() - s / 2}});
    else
        p->drawPolyline(
            QList<QPointF>{{c.x() - s / 2, c.y() - s}, {c.x() + s / 2, c.y()}, {c.x() - s / 2, c.y() + s}});
    p->restore();
}

} // namespace

// ---- tree control ------------------------------------------------------------------------

FolderTreeWidget::FolderTreeWidget(QWidget* parent) : QTreeView(parent), m_spinTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("folderTree"));
    setHeaderHidden(true);
    setIndentation(kIndent);
    setRootIsDecorated(true);
    // Lets the view measure one row for all, which holds because the delegate returns the same
    // height for each.
    setUniformRowHeights(true);
    // Hovering needs move events while no button is held.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setAnimated(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column takes the width of its longest row, so that a narrow tree scrolls sideways
    // instead of cutting names.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_spinTimer->setInterval(50);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        // 15 degrees every 50 ms make a full turn in 24 steps, or 1.2 seconds.
        m_spinAngle = (m_spinAngle + 15) % 360;
        viewport()->update();
    });
}

void FolderTreeWidget::setChosenFolder(FileItemPtr folder)
{
    m_chosen = std::move(folder);
    // Both the former and the new chosen row change, so everything visible is repainted.
    viewport()->update();
}

void FolderTreeWidget::updateRow(const QModelIndex& index)
{
    const QRect row = visualRect(index);
    // visualRect starts after the indentation; widening it to the viewport takes in the leading
    // button too.
    if (row.isValid())
        viewport()->update(QRect(0, row.top(), viewport()->width(), row.height()));
}

QRect FolderTreeWidget::leadingRect(const QModelIndex& index) const
{
    const QRect row = visualRect(index);
    // The button lies directly left of the item's cell. In a row 28 high it starts 2 below the
    // top.
    return QRect(row.left() - kLeadingSize, row.top() + (row.height() - kLeadingSize) / 2, kLeadingSize,
                 kLeadingSize);
}

QRect FolderTreeWidget::labelRect(const QModelIndex& index) const
{
    const QRect row = visualRect(index);
    // Icon 20, gap 6, the text, and 8 of padding: a text 50 wide gives 84. The delegate paints its
    // background with the same sum, so the area that reacts is the one that is seen.
    const int width = 20 + 6 + fontMetrics().horizontalAdvance(index.data().toString()) + 8;
    return QRect(row.left(), row.top(), width, row.height());
}

void FolderTreeWidget::drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const
{
    const FolderTreeModel::Node* node = nodeAt(index);
    if (!node)
        return;
    // QRect::right() is the last pixel inside, hence the + 1. The box then matches leadingRect
    // horizontally, so presses meet what is drawn.
    const QRectF box(rect.right() - kLeadingSize + 1, rect.top() + (rect.height() - kLeadingSize) / 2.0,
                     kLeadingSize, kLeadingSize);
    const QColor color = withAlpha(currentAppTheme().colors.onSurface, 150);
    bool anyLoading = node->loading;
    // The order of the cases matters: a retry shows the arc instead of the red mark, and a folder
    // whose refresh failed keeps its chevron because it is still listed.
    if (node->loading) {
        paintSpinnerArc(*p, box.adjusted(4, 4, -4, -4), 2, color, m_spinAngle);
    } else if (node->failed && !node->listed) {
        // A listing that failed: a red mark; pressing it tries again.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(QColor(0xFFD32F2F), 2));
        p->drawEllipse(box.adjusted(5, 5, -5, -5));
        p->drawLine(QPointF(box.center().x(), box.top() + 8),
                    QPointF(box.center().x(), box.center().y() + 1));
        p->drawPoint(QPointF(box.center().x(), box.bottom() - 8));
        p->restore();
    } else if (!node->listed) {
        // Whether there are subfolders is unknown before the first listing, so the chevron is
        // offered anyway.
        drawChevron(p, box, isExpanded(index), color);
    } else if (!node->children.empty()) {
        drawChevron(p, box, isExpanded(index), color);
    }
    // The timer is changed from the event loop, not during painting, as this method is const and
    // runs inside a paint event. With `self` as context the call is dropped if the widget is
    // destroyed first.
    auto* self = const_cast<FolderTreeWidget*>(this);
    if (anyLoading && !m_spinTimer->isActive())
        QTimer::singleShot(0, self, [self] { self->m_spinTimer->start(); });
    else if (!anyLoading && m_spinTimer->isActive()) {
        // Stops once no visible row lists any more.
        QTimer::singleShot(0, self, [self] {
            // This row being idle says nothing about the others, so the visible rows are walked
            // from the top. A loading row outside the view does not keep the timer alive; painting
            // it after a scroll starts the timer again.
            bool loading = false;
            for (QModelIndex i = self->indexAt(QPoint(1, 1)); i.isValid() && !loading;
                 i = self->indexBelow(i)) {
                if (self->visualRect(i).top() > self->viewport()->height())
                    break;
                loading = nodeAt(i)->loading;
            }
            if (!loading) {
                self->m_spinTimer->stop();
                self->viewport()->update(); // no arc stays where the last one turned
            }
        });
    }
}

void FolderTreeWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Cleared before anything else, so that a press elsewhere cannot leave an earlier label
    // waiting for its release. The base class is not called, which keeps QTreeView's own expanding
    // and selecting out.
    m_pressedLabel = QPersistentModelIndex();
    if (!index.isValid())
        return;
    if (event->button() == Qt::RightButton) {
        emit contextMenuRequested(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (leadingRect(index).contains(pos)) {
        emit leadingPressed(index);
    } else if (labelRect(index).contains(pos)) {
        // Kept as a persistent index because a listing may insert or remove rows between press and
        // release.
        m_pressedLabel = index;
        m_pressPos = pos;
        m_dragging = false;
    }
}

void FolderTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragging) {
        m_dragging = false;
        // The drag may already have been cancelled, in which case there is nothing to finish.
        if (InAppDrag* drag = InAppDrag::current())
            drag->finish(event->globalPosition().toPoint());
    } else if (m_pressedLabel.isValid() &&
               indexAt(event->position().toPoint()) == QModelIndex(m_pressedLabel)) {
        emit labelPressed(m_pressedLabel);
    }
    m_pressedLabel = QPersistentModelIndex();
}

void FolderTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as this event; passing it on makes two quick
    // clicks count as two presses.
    mousePressEvent(event);
}

void FolderTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragging) {
        if (InAppDrag* drag = InAppDrag::current())
            drag->move(event->globalPosition().toPoint());
        return;
    }
    // The distance is the sum of both axes: with a limit of 10, moving 6 across and 4 down starts
    // the drag.
    if ((event->buttons() & Qt::LeftButton) && m_pressedLabel.isValid() &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        emit dragStartRequested(m_pressedLabel, event->globalPosition().toPoint());
        return;
    }
    const QModelIndex index = indexAt(pos);
    const QModelIndex hovered = index.isValid() && labelRect(index).contains(pos) ? index : QModelIndex();
    // Repaints only when the hovered label changes, not on every pixel of movement.
    if (hovered != QModelIndex(m_hovered)) {
        m_hovered = hovered;
        viewport()->update();
        viewport()->setCursor(hovered.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void FolderTreeWidget::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    if (m_hovered.isValid()) {
        m_hovered = QPersistentModelIndex();
        viewport()->update();
    }
}

QSize FolderTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The width feeds the column's resize to contents. It is 4 more than the painted label, which
    // leaves a small margin at the right.
    return QSize(20 + 6 + m_tree->fontMetrics().horizontalAdvance(index.data().toString()) + 12,
                 FolderTreeWidget::kRowHeight);
}

void FolderTreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const FolderTreeModel::Node* node = nodeAt(index);
    if (!node)
        return;
    const AppTheme& theme = currentAppTheme();
    const QRect cell = option.rect;
    const QString text = index.data().toString();
    const int textWidth = option.fontMetrics.horizontalAdvance(text);
    const QRect label(cell.left(), cell.top() + 2, 20 + 6 + textWidth + 8, cell.height() - 4);
    const FileItemPtr& chosen = m_tree->chosenFolder();
    // Compares remote and path instead of pointers, so a chosen item that is another object for
    // the same folder still marks its row.
    const bool isChosen = chosen && chosen->Remote == node->item->Remote && chosen->Path == node->item->Path;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (isChosen) {
        p->setPen(Qt::NoPen);
        p->setBrush(theme.colors.secondary);
        p->drawRoundedRect(label, 4, 4);
    }
    if (m_tree->hoveredIndex() == index) {
        p->setPen(QPen(theme.colors.secondary, 1));
        p->setBrush(Qt::NoBrush);
        // The half pixel puts the centre of the 1 px line on pixel centres, so antialiasing does
        // not smear it over two.
        p->drawRoundedRect(QRectF(label).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // For a cell of height 28 at top 0, center() gives 13, and 13 - 10 + 1 = 4 leaves 4 above and
    // below the 20 px icon.
    p->drawPixmap(cell.left() + 2, cell.center().y() - 10 + 1,
                  iconPixmap(FileIconKind::folder, QColor(0xFFFFC107), 20, dpr));
    p->setPen(theme.colors.onSecondary);
    p->drawText(QRect(cell.left() + 26, cell.top(), textWidth + 8, cell.height()),
                Qt::AlignLeft | Qt::AlignVCenter, text);
    p->restore();
}
