#pragma once

#include "model/file_item.h"
#include "view/explorer/explorer_table.h"

#include <QStyledItemDelegate>

// Draws the rows: the name cell with its check box, icon and name (on the primary colour when
// selected), the other cells as text, the row under the pointer on the dim surface colour.
class ExplorerListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ExplorerListDelegate(ExplorerTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A text cut with an ellipsis shows whole in a tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The row whose item is shown as the chosen one (the browse dialog's file), or null.
    void setHighlightedItem(const FileItem* item) { m_highlighted = item; }

private:
    ExplorerTable* m_table;
    const FileItem* m_highlighted = nullptr;
};
