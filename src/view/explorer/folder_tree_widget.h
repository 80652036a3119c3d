#pragma once

#include "model/file_item.h"
#include "view/explorer/folder_tree_model.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeView>

// The tree control of folder trees: draws each row's leading button (progress circle while
// listing, chevron, nothing for a listed folder without subfolders, a red mark after a failed
// listing) and reports presses on it and on the label apart.
class FolderTreeWidget : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kIndent = 22;
    static constexpr int kRowHeight = 28;

    explicit FolderTreeWidget(QWidget* parent = nullptr);
    FolderTreeModel* folderModel() const { return static_cast<FolderTreeModel*>(model()); }
    // The leading button's place in a row, in viewport coordinates.
    QRect leadingRect(const QModelIndex& index) const;
    // The label's place (icon and name).
    QRect labelRect(const QModelIndex& index) const;
    const QPersistentModelIndex& hoveredIndex() const { return m_hovered; }
    // The folder drawn as the chosen one (same remote and path).
    void setChosenFolder(FileItemPtr folder);
    // Repaints the whole row of `index`, its leading button (chevron, arc or mark) included.
    void updateRow(const QModelIndex& index);
    const FileItemPtr& chosenFolder() const { return m_chosen; }

signals:
    void leadingPressed(const QModelIndex& index);
    // A press and release on a row's label that did not become a drag.
    void labelPressed(const QModelIndex& index);
    void contextMenuRequested(const QModelIndex& index, QPoint globalPos);
    // The label was dragged beyond the drag distance; the drag's moves and its release then go
    // to the running in-application drag.
    void dragStartRequested(const QModelIndex& index, QPoint globalPos);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressedLabel;
    QPoint m_pressPos;
    bool m_dragging = false;
    FileItemPtr m_chosen;
    int m_spinAngle = 0;
    class QTimer* m_spinTimer = nullptr;
};

// Draws a folder row: amber folder icon, 6 px and the name, on the secondary colour for the
// chosen folder and with a 1 px outline in that colour under the pointer.
class FolderTreeDelegate : public QStyledItemDelegate
{
public:
    explicit FolderTreeDelegate(FolderTreeWidget* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FolderTreeWidget* m_tree;
};
