#pragma once

#include "view/explorer/explorer_list_model.h"

#include <QTableView>
#include <functional>
#include <optional>

// The cell geometry that the table and its delegate share.
constexpr int kCellPadding = 8;
constexpr int kCheckBoxSize = 18;

// The table of a folder list: rows are clicked, double-clicked, checked and right-clicked
// here; the widget above decides what that means.
class ExplorerTable : public QTableView
{
    Q_OBJECT
public:
    // The height of a row and of the header.
    static constexpr int kRowHeight = 32;

    explicit ExplorerTable(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // Whether the row's name cell draws a check box (the explorer list) or not (the browse
    // dialog's file table).
    void setCheckBoxes(bool on) { m_checkBoxes = on; }
    bool checkBoxes() const { return m_checkBoxes; }
    int hoveredRow() const { return m_hoveredRow; }
    // The check box of a row's name cell, in viewport coordinates.
    QRect checkBoxRect(int row) const;
    // The name text and icon of a row, the part that a drag starts from.
    QRect nameRect(int row) const;

signals:
    void rowClicked(int row, bool onCheckBox);
    void rowDoubleClicked(int row);
    // Any press of the secondary button (on rows, header or empty space alike).
    void secondaryPressed(QPoint globalPos);
    // The secondary button released on a row.
    void rowSecondaryReleased(int row, QPoint globalPos);
    // A drag by a row's name; the drag's moves and its release then go to the running
    // in-application drag.
    void dragStartRequested(int row, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitColumns();

    bool m_checkBoxes = true;
    int m_hoveredRow = -1;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_pressOnName = false;
    bool m_dragStarted = false;
};
