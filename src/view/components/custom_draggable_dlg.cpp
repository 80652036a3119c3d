#include "view/components/custom_draggable_dlg.h"

#include <QMouseEvent>

DraggableDialog::DraggableDialog(QWidget* child, int width, int height, QWidget* parent)
    : ModalBarrierDialog(parent), m_width(width), m_height(height)
{
    setPanel(child);
}

void DraggableDialog::aboutToShow()
{
    if (m_placed)
        return;
    m_position = QPointF((width() - (m_width + kHorizontalMargin)) / 2.0,
                         (height() - (m_height + kVerticalMargin)) / 2.0);
    m_placed = true;
}

QPoint DraggableDialog::panelPosition(const QSize& panelSize) const
{
    if (!m_dragging && !m_moved) {
        // Until the user moves it, the child stands fully inside the window where it fits, and
        // with its top-left corner inside where it does not.
        const QPoint placed = m_position.toPoint();
        return QPoint(qBound(0, placed.x(), qMax(0, width() - panelSize.width())),
                      qBound(0, placed.y(), qMax(0, height() - panelSize.height())));
    }
    return m_position.toPoint();
}

QSize DraggableDialog::panelSize() const
{
    // The child keeps its own size wherever it stands, also partly outside the window.
    QWidget* child = panel();
    if (!child)
        return {};
    return child->sizeHint()
        .expandedTo(child->minimumSizeHint())
        .expandedTo(child->minimumSize())
        .boundedTo(child->maximumSize());
}

void DraggableDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses that the child's own controls do not take reach here; those on the child start a drag.
    if (event->button() == Qt::LeftButton && isOnPanel(event->position().toPoint())) {
        m_dragging = true;
        m_lastPointer = event->globalPosition();
        event->accept();
        return;
    }
    ModalBarrierDialog::mousePressEvent(event);
}

void DraggableDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        ModalBarrierDialog::mouseMoveEvent(event);
        return;
    }
    const QPointF pointer = event->globalPosition();
    if (!m_moved) {
        m_moved = true;
        m_position = child()->pos(); // the drag starts where the child stands
    }
    m_position += pointer - m_lastPointer;
    m_lastPointer = pointer;
    // The child may go partly out of the window, but its title row with the close mark (top
    // right) stays in it: the right edge inside the window, at least a strip of the child in it,
    // and the top inside.
    const QSize size = child()->size();
    const int keep = std::min(kKeptInView, size.width());
    m_position.setX(
        std::clamp(m_position.x(), qreal(keep - size.width()), qreal(std::max(0, width() - size.width()))));
    m_position.setY(std::clamp(m_position.y(), 0.0, qreal(std::max(0, height() - kKeptInView))));
    layoutPanel();
    event->accept();
}

void DraggableDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    ModalBarrierDialog::mouseReleaseEvent(event);
}
