#pragma once

#include "model/compare_item.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <optional>
#include <utility>
#include <vector>

// Which rows the compare list shows. With no selecting flag set every row is shown.
struct CompareDisplayFlags
{
    bool showCopyToRight = false;
    bool showDelete = false; // kept with the others; selects nothing
    bool showCopyToLeft = false;
    bool showEqual = false;
    bool showNotEqual = false;
    bool showError = false;

    bool anySelecting() const
    {
        return showCopyToRight || showCopyToLeft || showEqual || showNotEqual || showError;
    }
    // Header rows always pass; rows with an error mark follow `showError`.
    bool passes(const CompareItem& row) const;
    bool operator==(const CompareDisplayFlags&) const = default;
};

// The result of one comparison: every row in stream order, the side and copy counters, the
// changed files per folder, the rows shown and the selection.
//
// The selection holds rows (indices into `rows()`), not places in the list: a row that the
// display filter hides leaves it, and a new comparison empties it.
class CompareResult
{
public:
    struct Counters
    {
        qint64 leftFolderCount = 0, leftFileCount = 0, leftTotalSize = 0;
        qint64 rightFolderCount = 0, rightFileCount = 0, rightTotalSize = 0;
        qint64 copyToRightCount = 0, copyToRightSize = 0;
        qint64 copyToLeftCount = 0, copyToLeftSize = 0;
        qint64 errorRowCount = 0; // rows whose side could not be listed
        bool operator==(const Counters&) const = default;
    };
    // {header row, value} ascending by value.
    using SortedList = QList<std::pair<int, qint64>>;

    void clear();
    // Appends a batch, counts its rows and gives each its visibility. Returns the visible
    // position of the first new visible row and the number of new visible rows.
    std::pair<int, int> append(QList<CompareItem>&& batch);
    void sortFolderList();

    const std::vector<CompareItem>& rows() const { return m_rows; }
    CompareItem& row(int index) { return m_rows[static_cast<size_t>(index)]; }
    const Counters& counters() const { return m_counters; }
    const QMap<int, qint64>& folderCountChanges() const { return m_folderCountChanges; }
    const QMap<int, qint64>& folderSizeChanges() const { return m_folderSizeChanges; }
    const SortedList& sortedCountList() const { return m_sortedCountList; }
    const SortedList& sortedSizeList() const { return m_sortedSizeList; }
    int countOf(FileComparisonType type) const;

    // ---- Display ----
    const CompareDisplayFlags& flags() const { return m_flags; }
    // Applies the flags to every row, rebuilds the shown rows and drops hidden rows from the
    // selection.
    void setFlags(const CompareDisplayFlags& flags);
    // Applies the current flags to one row again (after its error mark changed).
    void refreshVisibility();
    int visibleCount() const { return static_cast<int>(m_visible.size()); }
    // The row shown at a position; -1 outside the list.
    int rowAt(int position) const;
    // The position of a row; -1 when it is hidden.
    int positionOf(int row) const;
    // Number of visible rows among rows 0 to `row`, `row` included.
    int visibleUpTo(int row) const;

    // ---- Selection ----
    const QList<int>& selectedRows() const { return m_selected; } // in the order selected
    bool isSelected(int row) const { return m_selectedSet.contains(row); }
    bool isPositionSelected(int position) const { return isSelected(rowAt(position)); }
    int selectedCount() const { return static_cast<int>(m_selected.size()); }
    void clearSelection();
    void select(int row);
    void deselect(int row);
    // The anchor of Shift ranges and the navigation buttons, as a row; -1 for none.
    int anchorRow() const { return m_anchorRow; }
    void setAnchorRow(int row) { m_anchorRow = row; }
    int anchorPosition() const { return m_anchorRow < 0 ? -1 : positionOf(m_anchorRow); }

    // A tap on a shown row with the key states of the moment.
    void tap(int position, bool ctrl, bool shift);
    // The rows whose band [i*pitch - offset, +pitch-1] overlaps [top, bottom] become the selection.
    void selectBand(double top, double bottom, double offset, int pitch);
    // One shown row alone selected, and the anchor.
    void selectOnly(int position);

private:
    void count(int index);

    std::vector<CompareItem> m_rows;
    std::vector<int> m_visible; // rows shown, ascending
    Counters m_counters;
    int m_currentFolderIndex = -1;
    QMap<int, qint64> m_folderCountChanges;
    QMap<int, qint64> m_folderSizeChanges;
    SortedList m_sortedCountList;
    SortedList m_sortedSizeList;
    CompareDisplayFlags m_flags;
    QList<int> m_selected;
    QSet<int> m_selectedSet;
    int m_anchorRow = -1;
};
