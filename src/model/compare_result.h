#pragma once

#include "model/compare_item.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <cstddef>
#include <iterator>
#include <type_traits>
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

// The rows of one comparison, kept in the batches the walk built them in: a batch is taken
// over as it is, so a row is written once, and the rows never move while more arrive. Rows are
// found by their index across the batches.
class CompareRows
{
    using Batches = std::vector<QList<CompareItem>>;

public:
    template <bool Const> class Iterator
    {
        using Owner = std::conditional_t<Const, const Batches, Batches>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CompareItem;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const CompareItem&, CompareItem&>;
        using pointer = std::conditional_t<Const, const CompareItem*, CompareItem*>;

        Iterator() = default;
        reference operator*() const { return (*m_batches)[m_batch][m_row]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++m_row == (*m_batches)[m_batch].size()) {
                m_row = 0;
                ++m_batch;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_batch == other.m_batch && m_row == other.m_row; }

    private:
        friend class CompareRows;
        Iterator(Owner* batches, size_t batch) : m_batches(batches), m_batch(batch) {}
        Owner* m_batches = nullptr;
        size_t m_batch = 0;
        qsizetype m_row = 0;
    };
    using const_iterator = Iterator<true>;
    using iterator = Iterator<false>;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const CompareItem& operator[](size_t index) const
    {
        const auto [batch, row] = place(index);
        return m_batches[batch][row];
    }
    CompareItem& operator[](size_t index)
    {
        const auto [batch, row] = place(index);
        return m_batches[batch][row];
    }
    const_iterator begin() const { return const_iterator(&m_batches, 0); }
    const_iterator end() const { return const_iterator(&m_batches, m_batches.size()); }
    iterator begin() { return iterator(&m_batches, 0); }
    iterator end() { return iterator(&m_batches, m_batches.size()); }

    // Takes the batch over; an empty batch adds nothing.
    void append(QList<CompareItem>&& batch);
    void clear();

private:
    // The batch of a row and the row's place in it.
    std::pair<size_t, qsizetype> place(size_t index) const;

    Batches m_batches;           // none is empty
    std::vector<size_t> m_starts; // the index of each batch's first row
    size_t m_size = 0;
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

    const CompareRows& rows() const { return m_rows; }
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
    void count(const CompareItem& row, int index);

    CompareRows m_rows;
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
