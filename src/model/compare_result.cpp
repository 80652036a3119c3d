/*
 * Collects the rows of a comparison batch by batch and keeps beside them the counters, the changes
 * per folder, the shown rows and the selection. append counts and filters each row as it arrives;
 * sortFolderList then turns the folder totals into the sorted lists, which further batches leave
 * unchanged. Shown rows are stored as ascending row indices, and the lookups between row and
 * position are binary searches that depend on this order. The selection is kept twice, as a list
 * for its order and as a set for quick lookup, and the two must change together.
 */
#include "model/compare_result.h"

#include <algorithm>

bool CompareDisplayFlags::passes(const CompareItem& row) const
{
    if (!anySelecting())
        return true;
    // Tested before the kind, so a failed row follows showError alone, whatever its kind. A header
    // with only a listing error goes on to the switch and passes.
    if (row.hasError || (row.listError && !row.isDir))
        return showError;
    switch (row.type) {
    case FileComparisonType::copyToRight:
        return showCopyToRight;
    case FileComparisonType::copyToLeft:
        return showCopyToLeft;
    case FileComparisonType::equal:
        return showEqual;
    case FileComparisonType::notEqual:
        return showNotEqual;
    case FileComparisonType::none:
        return true;
    }
    return true;
}

void CompareRows::append(QList<CompareItem>&& batch)
{
    // An empty batch would break the iterators, which expect each batch before end() to have a row
    // to point at.
    if (batch.isEmpty())
        return;
    m_starts.push_back(m_size);
    m_size += static_cast<size_t>(batch.size());
    m_batches.push_back(std::move(batch));
}

void CompareRows::clear()
{
    m_batches.clear();
    m_batches.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_size = 0;
}

std::pair<size_t, qsizetype> CompareRows::place(size_t index) const
{
    Q_ASSERT(index < m_size);
    // Finds the first batch that starts after the index and steps back one: with starts 0, 100 and
    // 250, index 120 gives batch 1, row 20.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    const size_t batch = static_cast<size_t>(after - m_starts.begin()) - 1;
    return {batch, static_cast<qsizetype>(index - m_starts[batch])};
}

void CompareResult::clear()
{
    // m_flags is left alone, so the next comparison is filtered as this one was.
    m_rows.clear();
    m_visible.clear();
    m_counters = {};
    m_currentFolderIndex = -1;
    m_folderCountChanges.clear();
    m_folderSizeChanges.clear();
    m_sortedCountList.clear();
    m_sortedSizeList.clear();
    clearSelection();
}

std::pair<int, int> CompareResult::append(QList<CompareItem>&& batch)
{
    const int firstPosition = visibleCount();
    int index = static_cast<int>(m_rows.size());
    // The rows are counted where they stand, then the batch is taken over without a copy.
    for (CompareItem& row : batch) {
        count(row, index);
        row.isVisible = m_flags.passes(row);
        if (row.isVisible)
            m_visible.push_back(index);
        ++index;
    }
    m_rows.append(std::move(batch));
    return {firstPosition, visibleCount() - firstPosition};
}

void CompareResult::count(const CompareItem& row, int index)
{
    Counters& c = m_counters;
    const bool leftDir = row.leftItem && row.leftItem->IsDir;
    const bool rightDir = row.rightItem && row.rightItem->IsDir;
    // A folder row opens the bucket that the changed files after it are added to, so rows must be
    // counted in stream order.
    if (row.isDir || leftDir || rightDir) {
        if (row.leftItem)
            ++c.leftFolderCount;
        if (row.rightItem)
            ++c.rightFolderCount;
        m_folderCountChanges.insert(index, 0);
        m_folderSizeChanges.insert(index, 0);
        m_currentFolderIndex = index;
        return;
    }
    const qint64 l = row.leftItem ? row.leftItem->Size : 0;
    const qint64 r = row.rightItem ? row.rightItem->Size : 0;
    if (row.leftItem) {
        ++c.leftFileCount;
        c.leftTotalSize += l;
    }
    if (row.rightItem) {
        ++c.rightFileCount;
        c.rightTotalSize += r;
    }
    if (row.listError) {
        // What the other side holds is unknown: no difference to count or copy.
        ++c.errorRowCount;
        return;
    }
    auto bucket = [this](qint64 size) {
        // Files before the first header belong to no folder's totals.
        if (m_folderCountChanges.isEmpty())
            return;
        m_folderCountChanges[m_currentFolderIndex] += 1;
        m_folderSizeChanges[m_currentFolderIndex] += size;
    };
    switch (row.type) {
    case FileComparisonType::copyToRight:
        ++c.copyToRightCount;
        c.copyToRightSize += l;
        bucket(l);
        break;
    case FileComparisonType::copyToLeft:
        ++c.copyToLeftCount;
        c.copyToLeftSize += r;
        bucket(r);
        break;
    case FileComparisonType::notEqual:
        // A differing file can go either way, so it counts for both directions but once for its
        // folder, with the left size: 10 bytes left and 7 right add 10 to the copies to the right,
        // 7 to those to the left and 10 to the folder.
        ++c.copyToRightCount;
        c.copyToRightSize += l;
        ++c.copyToLeftCount;
        c.copyToLeftSize += r;
        bucket(l);
        break;
    case FileComparisonType::equal:
    case FileComparisonType::none:
        break;
    }
}

void CompareResult::sortFolderList()
{
    auto sorted = [](const QMap<int, qint64>& changes) {
        SortedList list;
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // Folders without changes are left out. One whose changes add up to 0 bytes is in the
            // count list but not in the size list.
            if (it.value() > 0)
                list.append({it.key(), it.value()});
        }
        // Equal values keep the folders' order in the list.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        return list;
    };
    m_sortedCountList = sorted(m_folderCountChanges);
    m_sortedSizeList = sorted(m_folderSizeChanges);
}

int CompareResult::countOf(FileComparisonType type) const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [type](const CompareItem& row) {
        return row.type == type && !row.listError;
    }));
}

void CompareResult::setFlags(const CompareDisplayFlags& flags)
{
    m_flags = flags;
    refreshVisibility();
}

void CompareResult::refreshVisibility()
{
    m_visible.clear();
    int index = 0;
    for (CompareItem& row : m_rows) {
        row.isVisible = m_flags.passes(row);
        if (row.isVisible)
            m_visible.push_back(index);
        ++index;
    }
    // Hidden rows leave the selection; so does a hidden anchor.
    QList<int> kept;
    for (int row : std::as_const(m_selected)) {
        if (m_rows[static_cast<size_t>(row)].isVisible)
            kept.append(row);
    }
    if (kept.size() != m_selected.size()) {
        m_selected = kept;
        m_selectedSet = QSet<int>(kept.begin(), kept.end());
    }
    if (m_anchorRow >= 0 && !m_rows[static_cast<size_t>(m_anchorRow)].isVisible)
        m_anchorRow = -1;
}

int CompareResult::rowAt(int position) const
{
    return position >= 0 && position < visibleCount() ? m_visible[static_cast<size_t>(position)] : -1;
}

int CompareResult::positionOf(int row) const
{
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), row);
    return it != m_visible.end() && *it == row ? static_cast<int>(it - m_visible.begin()) : -1;
}

int CompareResult::visibleUpTo(int row) const
{
    // With rows 0, 2 and 5 shown, row 4 gives 2: the row itself need not be shown.
    return static_cast<int>(std::upper_bound(m_visible.begin(), m_visible.end(), row) - m_visible.begin());
}

void CompareResult::clearSelection()
{
    m_selected.clear();
    m_selectedSet.clear();
    m_anchorRow = -1;
}

void CompareResult::select(int row)
{
    // Skipping -1 and rows already selected keeps the list free of duplicates and in step with the
    // set.
    if (row < 0 || m_selectedSet.contains(row))
        return;
    m_selectedSet.insert(row);
    m_selected.append(row);
}

void CompareResult::deselect(int row)
{
    if (m_selectedSet.remove(row))
        m_selected.removeOne(row);
}

void CompareResult::tap(int position, bool ctrl, bool shift)
{
    const int row = rowAt(position);
    if (row < 0)
        return;
    const int anchor = anchorPosition();
    // Shift selects from the anchor to the tapped row, and Ctrl with it adds that range to the
    // selection. Without a shown anchor Shift is ignored and the branches below decide.
    if (shift && anchor >= 0) {
        if (!ctrl) {
            m_selected.clear();
            m_selectedSet.clear();
        }
        for (int p = std::min(anchor, position); p <= std::max(anchor, position); ++p)
            select(rowAt(p));
        m_anchorRow = row;
    } else if (ctrl) {
        if (isSelected(row))
            deselect(row);
        else
            select(row);
        // The anchor follows the tap even when the row was just deselected.
        m_anchorRow = row;
    } else if (m_selected.size() == 1 && m_selected.first() == row) {
        clearSelection();
    } else {
        m_selected.clear();
        m_selectedSet.clear();
        select(row);
        m_anchorRow = row;
    }
}

void CompareResult::selectBand(double top, double bottom, double offset, int pitch)
{
    m_selected.clear();
    m_selectedSet.clear();
    if (top > bottom)
        std::swap(top, bottom);
    // Only rows whose band can overlap are looked at.
    const int first = std::max(0, static_cast<int>((top + offset - (pitch - 1)) / pitch) - 1);
    // With pitch 30, offset 100 and top 50, the scan starts at position 3: 121 / 30 gives 4, less
    // one as a margin. Positions 3 and 4 end at 19 and 49, above the band, so position 5 is the
    // first that can be selected.
    for (int i = first; i < visibleCount(); ++i) {
        const double rowTop = static_cast<double>(i) * pitch - offset;
        if (rowTop > bottom)
            break;
        if (rowTop + (pitch - 1) >= top)
            select(rowAt(i));
    }
}

void CompareResult::selectOnly(int position)
{
    const int row = rowAt(position);
    if (row < 0)
        return;
    // Unlike a plain tap, a second call on the same row leaves it selected.
    m_selected.clear();
    m_selectedSet.clear();
    select(row);
    m_anchorRow = row;
}
