#pragma once

#include "model/compare_result.h"

#include <QString>
#include <optional>

// Moves through the folders of a comparison by the size of their changes ("Count": changed
// files, "Size": their bytes), and to the next folder header up or down the list. Each move
// gives the list position to select alone and scroll to, or -1 for none.
class CompareFolderFinder
{
public:
    enum class SortType { count, size };

    SortType sortType = SortType::count;
    double sliderValue = 0; // 0 to 1

    const CompareResult::SortedList& currentList(const CompareResult& result) const
    {
        return sortType == SortType::size ? result.sortedSizeList() : result.sortedCountList();
    }

    int smallest(const CompareResult& result);
    int largest(const CompareResult& result);
    // With exactly one row selected that is in the current list.
    int nextLarger(const CompareResult& result);
    int nextSmaller(const CompareResult& result);
    int slide(const CompareResult& result, double value);

    // The list's smallest value as a share of its largest: "0%" for an empty list.
    QString leftPercent(const CompareResult& result) const;

    // The place of the row shown at `position` in `list`.
    static std::optional<int> placeInList(const CompareResult& result, const CompareResult::SortedList& list,
                                          int position);
    // The position of the header row `row`.
    static int jumpTarget(const CompareResult& result, int row);
    // The nearest header row after (below) or before (above) the anchor; with no selection
    // or anchor, the first or the last header row.
    static int lowerFolder(const CompareResult& result);
    static int upperFolder(const CompareResult& result);

private:
    int step(const CompareResult& result, int delta);
};
