/*
 * Serves the provider list to the view without copying it. The rows are the entries of the
 * filtered index list, and each index leads to an item in the full list. Both lists belong to the
 * caller, must outlive the model, and are read live, so the caller has to call reset after
 * changing the filter.
 */
#pragma once

#include "model/provider_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>

namespace remotewizard {

// The backends shown in the provider list: rows over indices into the wizard's copies.
class ProviderListModel : public QAbstractListModel
{
public:
    enum Roles { descriptionRole = Qt::UserRole + 1, pickedRole };

    ProviderListModel(const QList<ProviderItem>* all, const QList<int>* filtered, QObject* parent)
        : QAbstractListModel(parent), m_all(all), m_filtered(filtered)
    {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_filtered->size();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_filtered->size())
            return {};
        // Two steps: with a filter of 4 and 9, row 1 shows item 9 of the full list.
        const ProviderItem& item = (*m_all)[(*m_filtered)[index.row()]];
        switch (role) {
        case Qt::DisplayRole:
            return item.name;
        case descriptionRole:
            return item.description;
        case pickedRole:
            return index.row() == m_picked;
        case Qt::DecorationRole:
            return icon(item.name);
        default:
            return {};
        }
    }

    void reset()
    {
        beginResetModel();
        endResetModel();
    }

    void setPicked(int row)
    {
        // Both the old and the new row need a repaint. The old one may lie beyond a list that has
        // become shorter, and -1 stands for no row, hence the range tests.
        const int old = m_picked;
        m_picked = row;
        if (old >= 0 && old < rowCount())
            emit dataChanged(index(old), index(old), {pickedRole});
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row), index(row), {pickedRole});
    }

private:
    QImage icon(const QString& type) const
    {
        auto found = m_icons.constFind(type);
        // Each type's icon is made once and then kept, since the view asks for it at every paint.
        // A null image is kept as well.
        if (found == m_icons.constEnd())
            found = m_icons.insert(type, RemoteItem(type, type).getIconImage(25));
        return *found;
    }

    const QList<ProviderItem>* m_all;
    const QList<int>* m_filtered;
    int m_picked = -1;
    mutable QHash<QString, QImage> m_icons;
};

} // namespace remotewizard
