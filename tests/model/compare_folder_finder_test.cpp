/*
 * Builds a small comparison result and checks jumps between its folder headers, ordered by number
 * of changes, by changed bytes or by place in the list. The finder reads the selection from the
 * result but doesn't move it, so the tests select a row before each relative jump. Jumps return a
 * visible position, or -1 when there is no target.
 */
#include "model/compare_folder_finder.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

CompactFileItem entry(const QString& name, qint64 size, bool isDir = false)
{
    CompactFileItem e;
    e.ID = e.Path = e.Name = name;
    e.Size = size;
    e.IsDir = isDir;
    return e;
}

// A folder row present on both sides; the true at the end marks it as a header, and the files
// appended after it count towards it.
CompareItem header(const QString& name)
{
    return CompareItem(entry(name, -1, true), entry(name, -1, true), true);
}

// A file missing on the right is a change, so it adds one to its folder's count and its size to
// the folder's bytes.
CompareItem onlyLeft(const QString& name, qint64 size)
{
    return CompareItem(entry(name, size), std::nullopt);
}

// Rows: 0 equal, 1 "a" (2 changes, 10 bytes), 4 "b" (1 change, 0 bytes), 7 "c" (3 changes,
// 3 bytes), 11 "d" (no change).
CompareResult sample()
{
    CompareResult result;
    result.append({CompareItem(entry("eq", 1), entry("eq", 1))});
    result.append({header("a")});
    result.append({onlyLeft("a1", 4), onlyLeft("a2", 6)});
    result.append({header("b")});
    result.append({onlyLeft("b1", 0), CompareItem(entry("b2", 1), entry("b2", 1))});
    result.append({header("c")});
    result.append({onlyLeft("c1", 1), onlyLeft("c2", 1), onlyLeft("c3", 1)});
    result.append({header("d")});
    result.sortFolderList();
    return result;
}

} // namespace

// With no display flags set every row is visible, so positions and row numbers are the same here.
// The percentage is the smallest value against the largest: 1 of 3 gives 33% by count, and 3 of 10
// gives 30% by size.
TEST(CompareFolderFinder, JumpsByCountAndBySize)
{
    CompareResult result = sample();
    CompareFolderFinder finder;
    // Count: b (1), a (2), c (3). Size: c (3), a (10); b holds no bytes.
    EXPECT_EQ(finder.leftPercent(result), "33%");
    EXPECT_EQ(finder.smallest(result), 4);
    result.selectOnly(4);
    EXPECT_EQ(finder.nextSmaller(result), -1);
    EXPECT_EQ(finder.nextLarger(result), 1);
    // The slider is the index in the sorted list divided by the last index: "a" is at index 1 of 0
    // to 2, hence 0.5.
    EXPECT_DOUBLE_EQ(finder.sliderValue, 0.5);
    result.selectOnly(1);
    EXPECT_EQ(finder.nextLarger(result), 7);
    EXPECT_DOUBLE_EQ(finder.sliderValue, 1.0);
    result.selectOnly(7);
    EXPECT_EQ(finder.nextLarger(result), -1);

    // The measure changes, the selection and the slider stay; "b" is not in the size list.
    finder.sortType = CompareFolderFinder::SortType::size;
    EXPECT_EQ(finder.leftPercent(result), "30%");
    result.selectOnly(4);
    EXPECT_EQ(finder.nextLarger(result), -1);
    EXPECT_EQ(finder.nextSmaller(result), -1);
    EXPECT_EQ(finder.largest(result), 1);
    // The size list has two entries, so the slider value times 1 is rounded to an index: 0.2 gives
    // 0, which is "c" at row 7.
    EXPECT_EQ(finder.slide(result, 0.2), 7);
    EXPECT_EQ(finder.slide(result, 0.5), 1); // halves round away from zero

    // A file row or two selected rows: nothing.
    result.selectOnly(2);
    EXPECT_EQ(finder.nextSmaller(result), -1);
    result.selectOnly(1);
    result.select(result.rowAt(7));
    EXPECT_EQ(finder.nextSmaller(result), -1);
}

TEST(CompareFolderFinder, HiddenRowsAboveStillLandOnTheHeader)
{
    CompareResult result = sample();
    CompareDisplayFlags flags;
    flags.showEqual = true; // hides the changed files
    result.setFlags(flags);
    CompareFolderFinder finder;
    const int target = finder.largest(result); // "c"
    EXPECT_EQ(result.rowAt(target), 7);
    EXPECT_EQ(target, 4); // eq, a, b and b2 above it
    EXPECT_TRUE(result.rows()[7].isDir);
}

TEST(CompareFolderFinder, EmptyListsAndSingleFolder)
{
    // A folder without changes enters neither list, so there is nothing to jump to although a
    // header row exists.
    CompareResult empty;
    empty.append({header("x")});
    empty.sortFolderList();
    CompareFolderFinder finder;
    EXPECT_EQ(finder.leftPercent(empty), "0%");
    EXPECT_EQ(finder.largest(empty), -1);
    EXPECT_DOUBLE_EQ(finder.sliderValue, 1.0);
    EXPECT_EQ(finder.slide(empty, 0.3), -1);

    CompareResult one;
    one.append({header("x")});
    one.append({onlyLeft("f", 2)});
    one.sortFolderList();
    EXPECT_EQ(finder.leftPercent(one), "100%");
    // The only folder is both smallest and largest, so it is found from either end but has no
    // neighbour in either direction.
    EXPECT_EQ(finder.smallest(one), 0);
    one.selectOnly(0);
    EXPECT_EQ(finder.nextLarger(one), -1);
    EXPECT_EQ(finder.nextSmaller(one), -1);
}

// These two go by place and not by size of change, so "d" at row 11 counts although nothing in it
// changed.
TEST(CompareFolderFinder, LowerAndUpperFolder)
{
    CompareResult result = sample();
    EXPECT_EQ(CompareFolderFinder::lowerFolder(result), 1); // nothing selected: the first header
    EXPECT_EQ(CompareFolderFinder::upperFolder(result), 11);
    result.selectOnly(1);
    EXPECT_EQ(CompareFolderFinder::upperFolder(result), -1);
    EXPECT_EQ(CompareFolderFinder::lowerFolder(result), 4);
    // Row 5 is a file inside "b": going up lands on its own header at 4, going down on the next
    // folder at 7.
    result.selectOnly(5);
    EXPECT_EQ(CompareFolderFinder::upperFolder(result), 4);
    EXPECT_EQ(CompareFolderFinder::lowerFolder(result), 7);
}
