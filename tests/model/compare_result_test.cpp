#include "model/compare_result.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

CompactFileItem file(const QString& name, qint64 size)
{
    CompactFileItem e;
    e.ID = e.Path = e.Name = name;
    e.Size = size;
    return e;
}

CompactFileItem dir(const QString& name)
{
    CompactFileItem e = file(name, -1);
    e.IsDir = true;
    return e;
}

// Base files, then folder "a" (3 changes of 0 bytes), "b" (1 change of 9 bytes) and "c"
// (no change).
CompareResult sample()
{
    CompareResult result;
    result.append({CompareItem(file("top", 4), std::nullopt), CompareItem(file("eq", 2), file("eq", 2))});
    result.append({CompareItem(dir("a"), dir("a"), true)});
    result.append({CompareItem(file("e1", 0), std::nullopt), CompareItem(std::nullopt, file("e2", 0)),
                   CompareItem(file("e3", 0), file("e3", 1))});
    result.append({CompareItem(dir("b"), std::nullopt, true)});
    result.append({CompareItem(file("big", 9), std::nullopt)});
    result.append({CompareItem(std::nullopt, dir("c"), true)});
    result.append(
        {CompareItem(std::nullopt, file("same", 3)), CompareItem(file("same2", 3), file("same2", 3))});
    result.sortFolderList();
    return result;
}

QList<int> positions(const CompareResult& result)
{
    QList<int> out;
    for (int row : result.selectedRows())
        out << result.positionOf(row);
    return out;
}

} // namespace

TEST(CompareResult, CountsSidesCopiesAndChangesPerFolder)
{
    const CompareResult result = sample();
    CompareResult::Counters expected;
    expected.leftFolderCount = 2;
    expected.rightFolderCount = 2;
    expected.leftFileCount = 6; // top eq e1 e3 big same2
    expected.leftTotalSize = 4 + 2 + 0 + 0 + 9 + 3;
    expected.rightFileCount = 5; // eq e2 e3 same same2
    expected.rightTotalSize = 2 + 0 + 1 + 3 + 3;
    expected.copyToRightCount = 4; // top e1 e3 big
    expected.copyToRightSize = 4 + 0 + 0 + 9;
    expected.copyToLeftCount = 3; // e2 e3 same ("same" is a change of folder c)
    expected.copyToLeftSize = 0 + 1 + 3;
    EXPECT_EQ(result.counters(), expected);
    // The base folder's files belong to no folder; header rows are 2, 6 and 8.
    EXPECT_EQ(result.folderCountChanges(), (QMap<int, qint64>{{2, 3}, {6, 1}, {8, 1}}));
    EXPECT_EQ(result.folderSizeChanges(), (QMap<int, qint64>{{2, 0}, {6, 9}, {8, 3}}));
    EXPECT_EQ(result.sortedCountList(), (CompareResult::SortedList{{6, 1}, {8, 1}, {2, 3}}));
    // A folder whose changes hold no bytes is reachable by count only.
    EXPECT_EQ(result.sortedSizeList(), (CompareResult::SortedList{{8, 3}, {6, 9}}));
    EXPECT_EQ(result.countOf(FileComparisonType::equal), 2);
}

TEST(CompareResult, ListErrorRowsAreNoChanges)
{
    CompareResult result;
    CompareItem unknown(file("f", 5), std::nullopt);
    unknown.listError = true;
    result.append({CompareItem(dir("a"), dir("a"), true), unknown});
    EXPECT_EQ(result.counters().copyToRightCount, 0);
    EXPECT_EQ(result.counters().errorRowCount, 1);
    EXPECT_EQ(result.counters().leftFileCount, 1);
    EXPECT_EQ(result.folderCountChanges().value(0), 0);
    EXPECT_FALSE(result.rows()[1].isChange());
}

TEST(CompareResult, DisplayRuleAndHiddenRowsLeaveTheSelection)
{
    CompareResult result = sample();
    EXPECT_EQ(result.visibleCount(), 11); // no flag set: everything
    result.tap(0, false, false);          // "top"
    result.tap(1, true, false);           // "eq"
    result.tap(2, true, false);           // header "a"
    CompareDisplayFlags flags;
    flags.showEqual = true;
    result.setFlags(flags);
    // Equal rows and every header row.
    EXPECT_EQ(result.visibleCount(), 5);
    EXPECT_EQ(result.selectedRows(), QList<int>({1, 2}));
    EXPECT_EQ(positions(result), QList<int>({0, 1}));
    EXPECT_EQ(result.anchorRow(), 2);

    // Failed copies follow the error flag alone.
    result.row(0).hasError = true;
    flags = {};
    flags.showError = true;
    result.setFlags(flags);
    EXPECT_EQ(result.rowAt(0), 0);
    EXPECT_EQ(result.visibleCount(), 4);
    EXPECT_EQ(result.selectedRows(), QList<int>({2}));
    result.setFlags({});
    EXPECT_EQ(result.visibleCount(), 11);
    EXPECT_EQ(result.visibleUpTo(6), 7);

    result.clear(); // a new comparison
    EXPECT_EQ(result.selectedCount(), 0);
    EXPECT_EQ(result.anchorRow(), -1);
}

TEST(CompareResult, PlainCtrlAndShiftTaps)
{
    CompareResult result;
    for (int i = 0; i < 14; ++i)
        result.append({CompareItem(file(QString::number(i), i), std::nullopt)});
    result.tap(3, false, false);
    result.tap(3, false, false); // the only selected row: deselected
    EXPECT_EQ(result.selectedCount(), 0);
    EXPECT_EQ(result.anchorRow(), -1);
    result.tap(5, false, true); // Shift without an anchor: a plain tap
    EXPECT_EQ(positions(result), QList<int>({5}));
    result.tap(7, true, true); // Ctrl+Shift: the range is added
    EXPECT_EQ(positions(result), QList<int>({5, 6, 7}));
    result.tap(6, true, false); // Ctrl removes and moves the anchor
    EXPECT_EQ(positions(result), QList<int>({5, 7}));
    result.tap(10, false, false);
    result.tap(4, false, true);
    EXPECT_EQ(positions(result), QList<int>({4, 5, 6, 7, 8, 9, 10}));
    result.tap(12, false, true);
    EXPECT_EQ(positions(result), QList<int>({4, 5, 6, 7, 8, 9, 10, 11, 12}));
    result.tap(8, false, false); // a plain tap in a larger selection leaves that row alone
    EXPECT_EQ(positions(result), QList<int>({8}));
}

TEST(CompareResult, RubberBandTakesRowsOverlappingTheBand)
{
    CompareResult result;
    for (int i = 0; i < 40; ++i)
        result.append({CompareItem(file(QString::number(i), i), std::nullopt)});
    struct Case
    {
        double top, bottom, offset;
        QList<int> expected;
    } cases[] = {
        {30, 40, 0, {1}},         // within one row's band
        {40, 30, 0, {1}},         // dragged upwards
        {25, 26, 0, {0, 1}},      // the last pixel of row 0 and the first of row 1
        {-60, 10, 52, {0, 1, 2}}, // above the list area: rows out of view count too
        {0, 51, 260, {10, 11}},   // scrolled by ten rows
        {1040, 2000, 0, {}},      // below the last row
    };
    for (const Case& c : cases) {
        result.selectBand(c.top, c.bottom, c.offset, 26);
        EXPECT_EQ(positions(result), c.expected) << c.top << ".." << c.bottom << " at " << c.offset;
    }
}

// Each appended batch keeps the rows where the walk built them: a row is neither copied nor
// moved again as the result grows, and is found by its index across batches, read or changed.
TEST(CompareResult, BatchesStayWhereTheyWereBuiltAndRowsAreFoundAcrossThem)
{
    CompareResult result;
    QList<const CompareItem*> built;
    QStringList names;
    for (int b = 0; b < 40; ++b) {
        QList<CompareItem> batch;
        for (int i = 0; i <= b % 7; ++i) {
            const QString name = QStringLiteral("f%1_%2").arg(b).arg(i);
            batch.append(CompareItem(file(name, i), std::nullopt));
            names << name;
        }
        for (const CompareItem& row : std::as_const(batch))
            built << &row;
        result.append(std::move(batch));
    }
    ASSERT_EQ(result.rows().size(), size_t(names.size()));
    QStringList walked;
    for (const CompareItem& row : result.rows())
        walked << row.leftItem->Name;
    EXPECT_EQ(walked, names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(&result.rows()[size_t(i)], built[i]) << i;
        EXPECT_EQ(result.rows()[size_t(i)].leftItem->Name, names[i]);
    }
    result.row(int(names.size()) - 1).hasError = true;
    EXPECT_TRUE(result.rows()[size_t(names.size()) - 1].hasError);
    EXPECT_EQ(result.countOf(FileComparisonType::copyToRight), names.size());
    EXPECT_EQ(result.visibleCount(), names.size());
    result.clear();
    EXPECT_TRUE(result.rows().empty());
    EXPECT_EQ(result.rows().begin(), result.rows().end());
}
