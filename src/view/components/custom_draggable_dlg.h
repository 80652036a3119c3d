#pragma once

#include "view/components/modal_barrier_dialog.h"

#include <QPointF>

// A modal dialog whose child the user moves by dragging it. When first shown the child stands
// at ((window width - (width + 140)) / 2, (window height - (height + 220)) / 2), moved inside
// the window as far as it fits there; later resizes of the window keep the position. A drag
// may take it partly out of the window, to the left or down, but its top right corner, where the
// close mark is, stays in the window.
class DraggableDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kHorizontalMargin = 140;
    static constexpr int kVerticalMargin = 220;
    // How much of the child a drag keeps in the window, across and down.
    static constexpr int kKeptInView = 160;

    DraggableDialog(QWidget* child, int width, int height, QWidget* parent = nullptr);

    QWidget* child() const { return panel(); }
    QPointF position() const { return m_position; }
    bool placed() const { return m_placed; }
    int childWidth() const { return m_width; }
    int childHeight() const { return m_height; }

protected:
    void aboutToShow() override;
    QPoint panelPosition(const QSize& panelSize) const override;
    QSize panelSize() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_width = 0;
    int m_height = 0;
    QPointF m_position;
    bool m_placed = false;
    bool m_dragging = false;
    bool m_moved = false;
    QPointF m_lastPointer;
};
