/*
 * Works out which list position to jump to, either from the result's sorted folder lists or by
 * scanning the shown rows for headers. The moves by size of change pass the row they find to
 * jumpTarget, which turns it into a list position. The sorted lists are read as they stand, so
 * CompareResult::sortFolderList must have run after the last batch. The selection is only read
 * here; the caller applies the move.
 */
#include "model/compare_folder_finder.h"

#include <algorithm>
#include <cmath>

int CompareFolderFinder::jumpTarget(const CompareResult& result, int row)
{
    // The count includes the row itself, so one less is its position. A hidden header gives the
    // shown row before it, or -1 when there is none.
    const int n = result.visibleUpTo(row);
    return n > 0 ? n - 1 : -1;
}

std::optional<int> CompareFolderFinder::placeInList(const CompareResult& result,
                                                    const CompareResult::SortedList& list, int position)
{
    const int row = result.rowAt(position);
    const int key = row < 0 ? 0 : row;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].first == key)
            return i;
    }
    return std::nullopt;
}

int CompareFolderFinder::smallest(const CompareResult& result)
{
    // Set even when the list is empty and nothing is found.
    sliderValue = 0;
    const auto& list = currentList(result);
    return list.isEmpty() ? -1 : jumpTarget(result, list.first().first);
}

int CompareFolderFinder::largest(const CompareResult& result)
{
    sliderValue = 1;
    const auto& list = currentList(result);
    return list.isEmpty() ? -1 : jumpTarget(result, list.last().first);
}

int CompareFolderFinder::step(const CompareResult& result, int delta)
{
    const auto& list = currentList(result);
    if (result.selectedCount() != 1 || list.isEmpty())
        return -1;
    const std::optional<int> place =
        placeInList(result, list, result.positionOf(result.selectedRows().first()));
    if (!place)
        return -1;
    // The slider moves only when the step succeeds: from place 1 of 5 entries, one up gives place
    // 2 and 2 / 4 = 0.5.
    const int next = *place + delta;
    if (next < 0 || next >= list.size())
        return -1;
    sliderValue = list.size() > 1 ? static_cast<double>(next) / (list.size() - 1) : 0;
    return jumpTarget(result, list[next].first);
}

int CompareFolderFinder::nextLarger(const CompareResult& result)
{
    return step(result, 1);
}

int CompareFolderFinder::nextSmaller(const CompareResult& result)
{
    return step(result, -1);
}

int CompareFolderFinder::slide(const CompareResult& result, double value)
{
    sliderValue = value;
    const auto& list = currentList(result);
    if (list.isEmpty())
        return -1;
    // With 4 entries, 0.5 * 3 = 1.5 rounds to entry 2. The clamp covers values outside 0 to 1.
    const int i = static_cast<int>(std::round(value * (list.size() - 1)));
    return jumpTarget(result, list[std::clamp(i, 0, static_cast<int>(list.size()) - 1)].first);
}

QString CompareFolderFinder::leftPercent(const CompareResult& result) const
{
    const auto& list = currentList(result);
    if (list.isEmpty() || list.last().second < 1)
        return QStringLiteral("0%");
    // Smallest 3 and largest 8 give 37.5, shown as 38%.
    return QString::number(std::llround(100.0 * static_cast<double>(list.first().second) /
                                        static_cast<double>(list.last().second))) +
           QLatin1Char('%');
}

int CompareFolderFinder::lowerFolder(const CompareResult& result)
{
    const int anchor = result.anchorPosition();
    // The search starts past the anchor, so a header that is itself the anchor is not found again.
    const int from = result.selectedCount() > 0 && anchor >= 0 ? anchor + 1 : 0;
    for (int p = from; p < result.visibleCount(); ++p) {
        if (result.rows()[static_cast<size_t>(result.rowAt(p))].isDir)
            return p;
    }
    return -1;
}

int CompareFolderFinder::upperFolder(const CompareResult& result)
{
    const int anchor = result.anchorPosition();
    // With the anchor at position 0 the start is -1, the loop does not run and the result is -1.
    const int from = result.selectedCount() > 0 && anchor >= 0 ? anchor - 1 : result.visibleCount() - 1;
    for (int p = from; p >= 0; --p) {
        if (result.rows()[static_cast<size_t>(result.rowAt(p))].isDir)
            return p;
    }
    return -1;
}
