#pragma once

#include "model/compare_result.h"
#include "view/compare/compare_images.h"

#include <QAbstractScrollArea>
#include <QPointF>
#include <functional>
#include <optional>

class ElidedLabel;
class QPropertyAnimation;

// The header above the compare list: name, size and date of each side.
// A title without room enough ends in "…" and shows whole in its tooltip.
class CompareColumnHeader : public QWidget
{
    Q_OBJECT
public:
    explicit CompareColumnHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {600, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();

    // Name, size and date of the left side, then of the right side.
    ElidedLabel* m_titles[6] = {};
};

// The rows of a comparison, painted from the result's shown rows: only rows in view are
// drawn, each 25 px and a 1-px divider. A click reports the row's position; a drag spans a
// rubber band whose rows become the selection.
class CompareListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kPitch = 26;

    explicit CompareListView(CompareResult* result, QWidget* parent = nullptr);

    // The dialog decides what a tap does (copies in progress ignore it).
    std::function<void(int position, Qt::KeyboardModifiers modifiers)> onTap;
    std::function<void()> onSelectionDragged;

    // Call after rows were added, shown or hidden.
    void refresh();
    // Scrolls (animated) so that the row's middle stands in the middle of the list.
    void scrollToPosition(int position);
    int offset() const;
    bool isDragging() const { return m_dragging; }
    // The text a cell shows for a modification time: "dd/MM/yyyy HH:mm" in the stamp's own zone.
    static QString timeText(const QString& modTime);
    // The size a file cell of a row shows: readable, or the exact bytes where two different
    // sizes would read alike.
    static QString sizeText(const CompareItem& row, bool left);
    // The image between a row's two sides: its kind, or the error mark of a failed copy or listing.
    static std::optional<CompareImage> centreImage(const CompareItem& row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void paintRow(QPainter& p, int position, const QRect& band);
    void paintCell(QPainter& p, const CompareItem& row, bool left, const QRect& cell);
    QString toolTipAt(const QPoint& pos) const;

    CompareResult* m_result;
    QPropertyAnimation* m_scroll = nullptr;
    std::optional<QPointF> m_pressAt;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragEnd;
    bool m_dragging = false;
};
