#pragma once

#include "model/file_item.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <optional>

// The columns of the explorer's tables.
enum class ColumnId { icon, name, dateModified, type, size };
QString columnIdText(ColumnId id); // "ColumnId.name", ...

// One marked column and its direction.
struct SortColumn
{
    ColumnId column = ColumnId::name;
    bool ascending = true;
    bool operator==(const SortColumn&) const = default;
};

// Orders a listing: by the marked column, or without one folders first and then by name. Names
// and times compare as text, code unit by code unit; sizes as numbers; by type, folders come
// first in both directions and the rest compare by MIME type.
void sortFileItems(QList<FileItemPtr>& items, const std::optional<SortColumn>& sort);

// "dd/MM/yyyy HH:mm": a time with "Z" or an offset in UTC, one without a zone as written;
// empty for an empty text or one that is not a date and time.
QString formatModTime(const QString& text);
// The type column: empty for "..", "Folder" for other folders, else the file's type text.
QString typeCellText(const FileItem& item);
// The size column: empty for folders and negative sizes.
QString sizeCellText(const FileItem& item);
bool isPseudoRow(const FileItem& item);

// The rows of a folder table over a plain list of shared items, with the selection kept as the
// selected records in selection order plus a set of them for lookups. A new listing of the same
// folder carries the selection onto its rows by path.
class ExplorerListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumnCount = 4;
    enum Role { ItemRole = Qt::UserRole + 1, SelectedRole };

    explicit ExplorerListModel(QObject* parent = nullptr);

    static ColumnId columnAt(int column);
    static int columnOf(ColumnId id);

    void setRows(QList<FileItemPtr> rows);
    void clearRows();
    const QList<FileItemPtr>& rows() const { return m_rows; }
    FileItemPtr itemAt(int row) const;

    const QList<FileItemPtr>& selection() const { return m_selection; }
    void setSelection(QList<FileItemPtr> items);
    bool isSelected(const FileItem& item) const;
    // Checked when every row but the pseudo row is selected, partly checked when some are.
    Qt::CheckState selectAllState() const;
    // The selected paths mapped onto the present rows, in the former selection order.
    QList<FileItemPtr> carrySelection(const QList<FileItemPtr>& selection) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void selectionChanged();

private:
    QList<FileItemPtr> m_rows;
    QList<FileItemPtr> m_selection;
    QSet<const FileItem*> m_selected;
};
