/*
 * Checks the explorer's list pane at two levels. Plain tests feed hand-built FileItem objects to
 * the sorting, cell text and address functions; the fixture tests create files in a scratch
 * folder, open an ExplorerListView on a remote that shows them, and drive it through tap methods
 * or real mouse events. A listing is read when the view loads, so files have to be made before the
 * view is opened or reloaded, and the rows may be looked at once loadFinished has come. The Ctrl
 * and Shift states are set from outside the view through setters and have to be put back before
 * the next plain click.
 */
#include "controller/provider/key_state_provider.h"
#include "explorer_fixture.h"
#include "support/closed_port.h"
#include "support/webdav_server.h"
#include "util/obscure.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_operations.h"
#include "view/explorer/folder_tree_model.h"

#include <QJsonObject>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

// Reduces rows to their names in row order, so a failed comparison prints readable text. Two
// different items with one name look the same here; tests that care which object stands where
// compare the pointers instead.
QStringList names(const QList<FileItemPtr>& items)
{
    QStringList out;
    for (const FileItemPtr& item : items)
        out.append(item->Name);
    return out;
}

// Adds two helpers to the explorer fixture: open() for a view whose first listing is in, and
// reloadAndWait() for an action that makes the view list again. Both wait with EXPECT rather than
// ASSERT, so a listing that does not come marks the test as failed but lets it run on.
class ExplorerListViewTest : public ExplorerFixture
{
protected:
    // Returns a shown view with its listing finished, whether that ended in rows or in an error.
    // The fixed size gives the table a real layout, which tests need when they point at
    // nameRect(). ASSERT cannot be used here, as it returns without a value and this function has
    // one to return.
    std::unique_ptr<ExplorerListView> open(const FileItemPtr& folder)
    {
        auto list = std::make_unique<ExplorerListView>(folder, 0, 0);
        list->resize(900, 500);
        list->show();
        EXPECT_TRUE(waitUntil([&] { return !list->isLoading(); }));
        return list;
    }
    // The connection is made before the action runs, so a load that ends while the action is still
    // running is not missed. Waiting for isLoading() to turn false would pass at once if the
    // action had not started a load. The lambda writes to a local variable by reference, so it has
    // to be disconnected before the function returns; a later load would otherwise write into a
    // stack frame that is gone.
    static void reloadAndWait(ExplorerListView& list, const std::function<void()>& action)
    {
        bool done = false;
        auto connection = QObject::connect(&list, &ExplorerListView::loadFinished, [&] { done = true; });
        action();
        EXPECT_TRUE(waitUntil([&] { return done; }));
        QObject::disconnect(connection);
    }
};

} // namespace

TEST(ExplorerListOrder, ColumnComparisons)
{
    const auto make = [](const char* name, bool dir, qint64 size, const char* mime) {
        auto item = std::make_shared<FileItem>();
        item->Name = QString::fromLatin1(name);
        item->IsDir = dir;
        item->Size = size;
        item->MimeType = QString::fromLatin1(mime);
        return item;
    };
    // The order of this list matters: Zeta stands before alpha, and b.txt before A.txt, the
    // reverse of what one might type. Items that tie on a column must come out in this order,
    // which shows whether the sort is stable.
    const QList<FileItemPtr> base{
        make("b.txt", false, 5, "text/plain"), make("Zeta", true, -1, "inode/directory"),
        make("A.txt", false, 9, "text/plain"), make("alpha", true, -1, "inode/directory"),
        make("c.bin", false, 1, "application/octet-stream")};
    const struct
    {
        // No column at all means the default order: folders first, then files, both by name. Names
        // compare by character code, so "Zeta" comes before "alpha" (Z is 90, a is 97). A sort by
        // name, in contrast, mixes folders and files: ascending gives A.txt, Zeta, alpha, b.txt,
        // c.bin.
        std::optional<SortColumn> sort;
        // Descending is not the ascending result turned round. By size the two folders tie at -1:
        // they lead when ascending and trail when descending, as Zeta, alpha both times. By type
        // the folders lead in both directions, and the tied text files keep b.txt before A.txt
        // both times while c.bin changes sides.
        QStringList expected;
    } cases[] = {
        {std::nullopt, {"Zeta", "alpha", "A.txt", "b.txt", "c.bin"}},
        {SortColumn{ColumnId::name, false}, {"c.bin", "b.txt", "alpha", "Zeta", "A.txt"}},
        {SortColumn{ColumnId::name, true}, {"A.txt", "Zeta", "alpha", "b.txt", "c.bin"}},
        {SortColumn{ColumnId::size, true}, {"Zeta", "alpha", "c.bin", "b.txt", "A.txt"}},
        {SortColumn{ColumnId::size, false}, {"A.txt", "b.txt", "c.bin", "Zeta", "alpha"}},
        {SortColumn{ColumnId::type, true}, {"Zeta", "alpha", "c.bin", "b.txt", "A.txt"}},
        {SortColumn{ColumnId::type, false}, {"Zeta", "alpha", "b.txt", "A.txt", "c.bin"}},
    };
    for (const auto& c : cases) {
        // sortFileItems() sorts in place, so each case starts from its own copy; otherwise the
        // ties would depend on the case before.
        QList<FileItemPtr> items = base;
        sortFileItems(items, c.sort);
        EXPECT_EQ(names(items), c.expected)
            << (c.sort ? columnIdText(c.sort->column).toStdString() : "default");
    }
}

TEST(ExplorerListOrder, ListingsInOrderOrReversedSortAsAFullSortDoes)
{
    // Listings usually come in name order; sorting them must still give exactly what one stable
    // sort gives, equal keys in their listed order included.
    const auto make = [](const char* name, bool dir, qint64 size) {
        auto item = std::make_shared<FileItem>();
        item->Name = QString::fromLatin1(name);
        item->IsDir = dir;
        item->Size = size;
        return item;
    };
    // Already in ascending name order by character code (A, B, a, b, c), with folders and files
    // mixed, so the default order and the size orders still have work to do.
    const QList<FileItemPtr> unique{make("A", false, 3), make("B", true, -1), make("a", false, 1),
                                    make("b", true, -1), make("c", false, 2)};
    // Also in name order, but with three entries named "a" and two named "b". The two "b" entries
    // agree in every field, so just their addresses tell them apart.
    const QList<FileItemPtr> withEqualNames{make("a", false, 1), make("a", true, -1), make("a", false, 2),
                                            make("b", false, 1), make("b", false, 1), make("c", true, -1)};
    // Reversing also turns round the entries that share a name. From c, b2, b1, a3, a2, a1 a
    // stable ascending sort must give a3, a2, a1, b2, b1, c; simply flipping the list back would
    // give a1, a2, a3 and be wrong.
    const auto reversed = [](QList<FileItemPtr> items) {
        std::reverse(items.begin(), items.end());
        return items;
    };
    // The reference answer: one std::stable_sort over the whole list. For a descending order the
    // operands are swapped instead of the result being negated; a negated comparison would call
    // equal items "less" than one another, which breaks the ordering that std::stable_sort
    // requires and the listed order of ties.
    const auto fullSort = [](QList<FileItemPtr> items, const std::optional<SortColumn>& sort) {
        std::stable_sort(items.begin(), items.end(), [&](const FileItemPtr& a, const FileItemPtr& b) {
            if (!sort)
                return a->IsDir != b->IsDir ? a->IsDir : a->Name < b->Name;
            const bool asc = sort->ascending;
            if (sort->column == ColumnId::size)
                return asc ? a->Size < b->Size : b->Size < a->Size;
            return asc ? a->Name < b->Name : b->Name < a->Name;
        });
        return items;
    };
    const std::optional<SortColumn> sorts[] = {
        std::nullopt, SortColumn{ColumnId::name, true}, SortColumn{ColumnId::name, false},
        SortColumn{ColumnId::size, true}, SortColumn{ColumnId::size, false}};
    // Five inputs under five sorts, the empty list among them, so a shortcut for ordered or
    // reversed input is also tried where there is nothing to look at.
    for (const QList<FileItemPtr>& input :
         {unique, reversed(unique), withEqualNames, reversed(withEqualNames), QList<FileItemPtr>{}}) {
        for (const std::optional<SortColumn>& sort : sorts) {
            QList<FileItemPtr> items = input;
            sortFileItems(items, sort);
            // The lists hold shared pointers, so this compares which object stands at which place.
            // Names alone would not reveal two equal entries that changed places.
            EXPECT_EQ(items, fullSort(input, sort))
                << names(input).join(' ').toStdString() << " by "
                << (sort ? columnIdText(sort->column).toStdString() + (sort->ascending ? " up" : " down")
                         : "default");
        }
    }
}

TEST(ExplorerListOrder, LongListsSortAsOneStableSortDoes)
{
    // Long lists are sorted in parts on several threads and merged; equal keys (many here) must
    // keep their listed order all the same.
    QList<FileItemPtr> items;
    // The multipliers scatter the keys while keeping them repeatable. 7919 shares no factor with
    // 1000, so any 1000 consecutive items take 1000 different names and each name occurs 50 times.
    // Sizes take 37 values and days 28. Item 1, for example, is n919 with size 31, dated
    // 2024-01-14. The day is padded to two digits so that text order is also date order.
    for (int i = 0; i < 50000; ++i) {
        auto item = std::make_shared<FileItem>();
        item->Name = QStringLiteral("n%1").arg((i * 7919) % 1000);
        item->Size = (i * 31) % 37;
        item->ModTime =
            TimeText(QStringLiteral("2024-01-%1T00:00:00Z").arg(1 + (i * 13) % 28, 2, 10, QLatin1Char('0')));
        items.append(item);
    }
    // The texts are fetched once per item and looked up by address, which spares a toString() in
    // every comparison. The addresses stay good because items holds the objects for the whole
    // test.
    QHash<const FileItem*, QString> times;
    for (const FileItemPtr& item : items)
        times.insert(item.get(), item->ModTime.toString());
    const auto less = [&](const FileItemPtr& a, const FileItemPtr& b, ColumnId column) {
        if (column == ColumnId::size)
            return a->Size < b->Size;
        if (column == ColumnId::dateModified)
            return times[a.get()] < times[b.get()];
        return a->Name < b->Name;
    };
    for (const ColumnId column : {ColumnId::name, ColumnId::size, ColumnId::dateModified}) {
        for (const bool ascending : {true, false}) {
            QList<FileItemPtr> sorted = items;
            sortFileItems(sorted, SortColumn{column, ascending});
            QList<FileItemPtr> expected = items;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const FileItemPtr& a, const FileItemPtr& b) {
                                 return ascending ? less(a, b, column) : less(b, a, column);
                             });
            // A plain equality test keeps a failure message down to the column and the direction,
            // without printing parts of two lists of 50000 pointers.
            EXPECT_TRUE(sorted == expected) << columnIdText(column).toStdString() << " " << ascending;
        }
    }
}

TEST(ExplorerListCells, TimeTypeAndSize)
{
    // Times are shown in UTC as day/month/year, and the seconds are dropped: 10:00 at +02:00
    // becomes 08:00. In the third case 23:30 at -01:00 is 00:30 of the next day, which carries
    // over into the next year.
    EXPECT_EQ(formatModTime("2024-05-01T10:00:00.123456789+02:00"), "01/05/2024 08:00");
    EXPECT_EQ(formatModTime("2024-05-01T23:30:00Z"), "01/05/2024 23:30");
    EXPECT_EQ(formatModTime("2024-12-31T23:30:00-01:00"), "01/01/2025 00:30");
    // A time without an offset is shown unchanged, that is, it is read as UTC and not as local
    // time. Empty or unreadable text gives an empty cell.
    EXPECT_EQ(formatModTime("2024-05-01T10:00:00"), "01/05/2024 10:00");
    EXPECT_EQ(formatModTime(""), "");
    EXPECT_EQ(formatModTime("yesterday"), "");
    FileItem item;
    item.Name = QStringLiteral("..");
    item.IsDir = true;
    item.Size = -1;
    // The parent row has an empty type although IsDir is set, while the "." row says "Folder".
    EXPECT_EQ(typeCellText(item), "");
    item.Name = QStringLiteral(".");
    EXPECT_EQ(typeCellText(item), "Folder");
    EXPECT_EQ(sizeCellText(item), "");
    item.IsDir = false;
    item.Name = QStringLiteral("x.txt");
    // Size -1 gives an empty cell for a file just as for a folder, so an unknown size is not shown
    // as 0.
    EXPECT_EQ(sizeCellText(item), "");
    item.Size = 1536;
    // 1536 bytes are 1.5 KB; the cell shows whole units, rounded to 2.
    EXPECT_EQ(sizeCellText(item), "2 KB");
}

TEST_F(ExplorerListViewTest, PseudoRowsHeaderCycleAndSummary)
{
    make("Zeta/");
    make("alpha/");
    make("b.txt", 1024);
    make("A.txt", 512);
    make("alpha/inner.txt");
    auto list = open(folder("work", QString()));
    EXPECT_EQ(names(list->rows()), (QStringList{".", "Zeta", "alpha", "A.txt", "b.txt"}));
    EXPECT_EQ(typeCellText(*list->rows().first()), "Folder");
    // Neither the "." row nor anything inside alpha is counted: two folders, two files, and 1024 +
    // 512 = 1536 bytes, shown as 2 KB.
    EXPECT_EQ(list->summaryText(), "2 files, 2 folders, Total file size: 2 KB");

    // Name starts marked ascending: the first click sorts descending, then unmarked, then ascending.
    reloadAndWait(*list, [&] { list->onHeaderClicked(ColumnId::name); });
    EXPECT_EQ(names(list->rows()), (QStringList{".", "b.txt", "alpha", "Zeta", "A.txt"}));
    EXPECT_EQ(list->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    reloadAndWait(*list, [&] { list->onHeaderClicked(ColumnId::name); });
    EXPECT_EQ(names(list->rows()), (QStringList{".", "Zeta", "alpha", "A.txt", "b.txt"}));
    EXPECT_FALSE(list->sortMark());
    reloadAndWait(*list, [&] { list->onHeaderClicked(ColumnId::name); });
    // Ascending by name after a click mixes files and folders, unlike the first listing, which put
    // folders first although Name was marked ascending then too. The "." row stays on top in all
    // of these orders.
    EXPECT_EQ(names(list->rows()), (QStringList{".", "A.txt", "Zeta", "alpha", "b.txt"}));

    // A folder under the root shows "..", which leads back to the root with an empty name.
    FileItemPtr alpha;
    for (const FileItemPtr& row : list->rows())
        if (row->Name == QLatin1String("alpha"))
            alpha = row;
    FileItemPtr opened;
    list->setOnFolderSelected([&](FileItemPtr f) { opened = f; });
    // The row number is looked up from the item, as it depends on the current order. The callback
    // must receive that very item, not a copy made from its name.
    reloadAndWait(*list, [&] { list->onDataRowDoubleTap(static_cast<int>(list->rows().indexOf(alpha))); });
    EXPECT_EQ(opened, alpha);
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "inner.txt"}));
    EXPECT_EQ(list->rows().first()->Path, "");
    EXPECT_EQ(list->summaryText(), "1 file, No folders, Total file size: 1 B");
    // A single tap is enough on the ".." row, whereas alpha above was opened by a double tap.
    reloadAndWait(*list, [&] { list->onDataRowSingleTap(0); });
    EXPECT_EQ(opened->Path, "");
    EXPECT_EQ(opened->Name, "");
    EXPECT_EQ(list->rows().first()->Name, ".");
}

TEST_F(ExplorerListViewTest, ClickCtrlShiftAndTheAnchor)
{
    for (int i = 1; i <= 7; ++i)
        make(QStringLiteral("f%1.txt").arg(i));
    auto list = open(folder("work", QString()));
    ASSERT_EQ(list->rows().size(), 8); // "." and seven files
    setCtrlKeyDown(false);
    setShiftKeyDown(true);
    list->onDataRowSingleTap(4); // Shift before any plain click: nothing
    EXPECT_TRUE(list->selection().isEmpty());
    setShiftKeyDown(false);

    // Row numbers match the file numbers here, because "." is row 0. The plain click on row 3 sets
    // the anchor, and Shift on row 6 selects f3 to f6.
    list->onDataRowSingleTap(3);
    setShiftKeyDown(true);
    list->onDataRowSingleTap(6);
    setShiftKeyDown(false);
    EXPECT_EQ(names(list->selection()), (QStringList{"f3.txt", "f4.txt", "f5.txt", "f6.txt"}));
    setCtrlKeyDown(true);
    list->onDataRowSingleTap(4);
    setCtrlKeyDown(false);
    EXPECT_EQ(names(list->selection()), (QStringList{"f3.txt", "f5.txt", "f6.txt"}));
    setShiftKeyDown(true);
    // Ctrl on row 4 took f4 out but left the anchor where it was: the new range ends at row 3, not
    // at row 4. A Shift range replaces the selection, so f5 and f6 are gone afterwards.
    list->onDataRowSingleTap(1);
    setShiftKeyDown(false);
    EXPECT_EQ(names(list->selection()), (QStringList{"f1.txt", "f2.txt", "f3.txt"}));
    EXPECT_EQ(list->model()->selectAllState(), Qt::PartiallyChecked);

    // A header click lists the folder again: what is shown selected is what stays selected, on
    // the new rows, and the Shift anchor starts afresh.
    reloadAndWait(*list, [&] { list->onHeaderClicked(ColumnId::name); });
    EXPECT_EQ(names(list->selection()), (QStringList{"f1.txt", "f2.txt", "f3.txt"}));
    for (const FileItemPtr& selected : list->selection())
        EXPECT_TRUE(list->rows().contains(selected));
    EXPECT_FALSE(list->anchor());
    setShiftKeyDown(true);
    list->onDataRowSingleTap(7);
    setShiftKeyDown(false);
    EXPECT_EQ(list->selection().size(), 3);

    // Select all from partly checked empties; again selects every entry in table order.
    list->onSelectAllClicked();
    EXPECT_TRUE(list->selection().isEmpty());
    list->onSelectAllClicked();
    // Seven of eight rows: the "." row cannot be selected.
    EXPECT_EQ(list->selection().size(), 7);
    EXPECT_EQ(list->model()->selectAllState(), Qt::Checked);

    // A file deleted outside drops out of the selection at the next reload.
    QFile::remove(scratch.filePath("f7.txt"));
    reloadAndWait(*list, [&] { list->reload(); });
    EXPECT_EQ(list->selection().size(), 6);
    // Another folder empties it.
    make("sub/x.txt");
    reloadAndWait(*list, [&] { list->setFolder(folder("work", "sub")); });
    EXPECT_TRUE(list->selection().isEmpty());
}

TEST_F(ExplorerListViewTest, NewFolderIsComparedByRemoteAndPath)
{
    make("docs/a.txt");
    make("mirror/docs/b.txt");
    auto list = open(folder("work", "docs"));
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "a.txt"}));
    // The same path on another remote is another folder: listed anew.
    const QString samePath = QStringLiteral("docs");
    bool loaded = false;
    // Connected before setFolder(), so the end of the load cannot slip by. The view must report
    // loading as soon as setFolder() returns.
    QObject::connect(list.get(), &ExplorerListView::loadFinished, [&] { loaded = true; });
    list->setFolder(folder("mirror", samePath));
    EXPECT_TRUE(list->isLoading());
    EXPECT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "b.txt"}));
    // The same remote and path without force: nothing happens.
    list->setFolder(folder("mirror", samePath));
    EXPECT_FALSE(list->isLoading());
}

TEST_F(ExplorerListViewTest, DoubleClickDownloadsAFileAndKeepsTheSelection)
{
    make("a.txt");
    make("b.txt");
    auto list = open(folder("work", QString()));
    QList<FileItemPtr> downloaded;
    // Replaces the real download, so the test sees which items would be fetched without any
    // transfer taking place.
    list->setDownloadAction([&](QList<FileItemPtr> items) { downloaded = items; });
    list->onDataRowSingleTap(1);
    const QList<FileItemPtr> before = list->selection();
    // The double click's first click selects row 2; the double click leaves the selection as before.
    list->onDataRowSingleTap(2);
    list->onDataRowDoubleTap(2);
    ASSERT_EQ(downloaded.size(), 1);
    EXPECT_EQ(downloaded.first()->Name, "b.txt");
    EXPECT_EQ(list->selection(), before);
}

TEST_F(ExplorerListViewTest, FailedListingShowsAnErrorWithARetry)
{
    auto list = std::make_unique<ExplorerListView>(folder("work", "missing"), 0, 0);
    list->show();
    // The view is built by hand instead of through open(), because this listing gets up to 15
    // seconds to fail. The folder is made after the failure, so the retry button has something to
    // find.
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }, 15000));
    EXPECT_TRUE(list->showsError());
    EXPECT_TRUE(list->errorText().startsWith("Failed to load data: "));
    make("missing/now.txt");
    bool loaded = false;
    QObject::connect(list.get(), &ExplorerListView::loadFinished, [&] { loaded = true; });
    auto* retry = list->findChild<QPushButton*>(QStringLiteral("listRetryButton"));
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 15000));
    EXPECT_FALSE(list->showsError());
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "now.txt"}));
}

TEST(ExplorerListOrder, DatesCompareAsTheirTexts)
{
    // The order is that of the texts, not of the moments they name. ".5Z" comes before "Z" at the
    // same second because a dot sorts before a letter, although half a second later is the later
    // time. Ascending, the empty text comes first, then 2023, then the fractions .12, .123456789
    // and .5, then the plain second.
    const QStringList times{"2024-05-01T10:00:00.5Z",       "2024-05-01T10:00:00.123456789+02:00",
                            "2024-05-01T10:00:00Z",         "2023-12-31T23:59:59.9-01:00",
                            "2024-05-01T10:00:00.12+02:00", ""};
    // The second round adds a text that is no time at all. It must sort among the others by its
    // characters and come back from toString() unchanged.
    for (const bool withOtherText : {false, true}) {
        QList<FileItemPtr> items;
        QStringList texts = times;
        if (withOtherText)
            texts.append(QStringLiteral("not a time"));
        for (const QString& text : texts) {
            auto item = std::make_shared<FileItem>();
            item->ModTime = TimeText(text);
            items.append(item);
        }
        QStringList expected = texts;
        std::sort(expected.begin(), expected.end());
        for (const bool ascending : {true, false}) {
            sortFileItems(items, SortColumn{ColumnId::dateModified, ascending});
            QStringList got;
            for (const FileItemPtr& item : items)
                got.append(item->ModTime.toString());
            // The texts are all different, so the descending order is exactly the ascending one
            // reversed; with ties this would not hold.
            QStringList want = expected;
            if (!ascending)
                std::reverse(want.begin(), want.end());
            EXPECT_EQ(got, want) << withOtherText << ascending;
        }
    }
}

TEST_F(ExplorerListViewTest, ADoubleClickOnTheParentRowGoesUpOneLevel)
{
    make("a/b/c/file.txt");
    auto list = open(folder("work", "a/b/c"));
    FileItemPtr opened;
    list->setOnFolderSelected([&](FileItemPtr f) { opened = f; });
    ExplorerTable* table = list->table();
    const QPoint parentRow = table->nameRect(0).center();
    // The first click of the double click opens the parent; its listing may be shown before the
    // second press arrives, with that folder's own ".." under the pointer.
    reloadAndWait(*list, [&] { QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, parentRow); });
    // The view is now at a/b while the pointer is still over row 0, which has become the ".." of
    // a/b. The remaining events are sent one at a time because QTest::mouseDClick would leave no
    // room to wait for the listing in between.
    ASSERT_EQ(list->currentFolder()->Path, "a/b");
    ASSERT_EQ(list->rows().first()->Name, "..");
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, parentRow);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, parentRow, table->viewport()->mapToGlobal(parentRow),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &doubleClick);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, parentRow);
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
    // Still a/b: the double click that belongs to the click that opened this folder must not carry
    // on to "a".
    EXPECT_EQ(list->currentFolder()->Path, "a/b");
    EXPECT_EQ(opened->Path, "a/b");
    EXPECT_EQ(names(list->rows()), (QStringList{"..", "c"}));
    // A later double click on the row opens the next level up.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->nameRect(1).center());
    reloadAndWait(*list, [&] { list->onDataRowDoubleTap(0); });
    EXPECT_EQ(list->currentFolder()->Path, "a");
}

TEST(ExplorerLocalEngine, LoopbackAddressesCountAsThisComputer)
{
    const struct
    {
        const char* address;
        bool here;
    } cases[] = {
        {"http://127.0.0.1:5572", true},
        {"http://localhost:5572", true},
        {"http://LOCALHOST", true},
        {"http://[::1]:5572", true},
        {"127.0.0.2:5572", true},
        {"http://192.168.1.4:5572", false},
        {"https://rclone.example.com", false},
        {"http://0.0.0.0:5572", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOnThisComputer(ConnectionInfo(false, "x", QString::fromLatin1(c.address))), c.here)
            << c.address;
    }
    // The program's own engine is on this computer whatever its address says.
    EXPECT_TRUE(
        isOnThisComputer(ConnectionInfo(true, ConnectionInfo::kEmbeddedName, "http://10.1.1.1:5572")));
}

TEST_F(ExplorerListViewTest, AnExternalEngineOnThisComputerDownloadsAndOneElsewhereSaysWhyNot)
{
    make("docs/a.txt", 5);
    QTemporaryDir downloads;
    settingsControllerProvider().updateDefaultDownloadFolder(downloads.path());
    // The same running engine with the same login, but entered as one that the program did not
    // start itself. Just the address differs between the two halves of the test, so that alone
    // decides whether a download is allowed.
    const auto external = [&](const QString& address) {
        return std::make_shared<ConnectionInfo>(false, QStringLiteral("Other"), address,
                                                engine->options().user, engine->options().password);
    };
    enginetest::select(external(engine->address()));
    ASSERT_TRUE(engineRunsHere());
    auto list = open(folder("work", "docs"));
    const int file = 1;
    ASSERT_EQ(list->rows()[file]->Name, "a.txt");
    QMenu* menu = list->showPopupMenu(QCursor::pos(), list->rows()[file]);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_TRUE(entries.contains("Download") && entries.contains("Upload"))
        << entries.join(", ").toStdString();
    const QString shots = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(shots);
    menu->grab().save(QDir(shots).filePath("loopback_engine_row_menu.png"));
    menu->close();
    const QPoint at = list->table()->nameRect(file).center();
    QTest::mouseDClick(list->table()->viewport(), Qt::LeftButton, {}, at);
    // Waits for the full five bytes, not merely for the file to exist, since it may appear before
    // its content is complete.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(downloads.filePath("a.txt")).size() == 5; }, 15000));
    EXPECT_FALSE(list->findChild<QWidget*>("snackbar"));

    // 0.0.0.0 reaches this machine's engine without being a loopback name: it stands for an
    // engine on another computer.
    QFile::remove(downloads.filePath("a.txt"));
    enginetest::select(external(engine->address().replace("127.0.0.1", "0.0.0.0")));
    ASSERT_FALSE(engineRunsHere());
    QTest::mouseDClick(list->table()->viewport(), Qt::LeftButton, {}, at);
    QLabel* message = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The message is looked for under every top-level window, as it need not be a child of the
        // list, which has no parent here.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* label = top->findChild<QLabel*>("snackbarMessage"))
                message = label;
        return message != nullptr;
    }));
    list->grab().save(QDir(shots).filePath("elsewhere_engine_double_click.png"));
    EXPECT_EQ(message->text(),
              "Files are downloaded only from an engine on this computer. This engine runs on "
              "another computer, so the file was not downloaded.");
    enginetest::settle();
    EXPECT_FALSE(QFileInfo::exists(downloads.filePath("a.txt")));
}

TEST_F(ExplorerListViewTest, TheParentRowOpensNoMenu)
{
    make("docs/a.txt");
    auto list = open(folder("work", "docs"));
    QList<QMenu*> shown;
    // Menus opened by the mouse are not returned to the caller, so the signal is the way to learn
    // which ones came up.
    QObject::connect(list.get(), &ExplorerListView::popupMenuShown, [&](QMenu* menu) { shown << menu; });
    ExplorerTable* table = list->table();
    // A right-click on "..": the press starts the empty-area delay, the release on the row ends it
    // and nothing opens.
    const QPoint parentRow = table->nameRect(0).center();
    QTest::mousePress(table->viewport(), Qt::RightButton, {}, parentRow);
    EXPECT_TRUE(list->rightClickPending());
    QTest::mouseRelease(table->viewport(), Qt::RightButton, {}, parentRow);
    EXPECT_FALSE(list->rightClickPending());
    EXPECT_TRUE(shown.isEmpty());
    // The same on a file opens that row's menu.
    const QPoint fileRow = table->nameRect(1).center();
    QTest::mousePress(table->viewport(), Qt::RightButton, {}, fileRow);
    QTest::mouseRelease(table->viewport(), Qt::RightButton, {}, fileRow);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->objectName(), "listRowMenu");
    shown.first()->close();
}

// A remote whose server refuses the login, or is down: the tab and the tree's mark give the
// engine's reason beside their own text, and while the engine tries again the tab says so.
TEST_F(ExplorerListViewTest, ARefusedLoginOrADownServerShowsTheEngineReason)
{
    // The server accepts the password "right", while the remotes below are created with "wrong".
    // The second remote points at a port on which nothing listens, so it fails before any login.
    WebDavServer server(QStringLiteral("user"), QStringLiteral("right"));
    ASSERT_TRUE(server.start());
    struct Case
    {
        QString remote;
        QString url;
        const char* reason;
    };
    const Case cases[] = {{QStringLiteral("refused"), server.url(), "401 Unauthorized"},
                          {QStringLiteral("down"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()),
                           "connection refused"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote.toStdString());
        const QJsonObject parameters{{"url", c.url},
                                     {"vendor", "other"},
                                     {"user", "user"},
                                     {"pass", obscure::obscure(QStringLiteral("wrong"))}};
        engine->call(QStringLiteral("config/create"),
                     QJsonObject{{"name", c.remote}, {"type", "webdav"}, {"parameters", parameters}});

        auto list = std::make_unique<ExplorerListView>(folder(c.remote, QString()), 0, 0);
        list->resize(900, 500);
        list->show();
        // Two waits in a row: first the reason must show while the list is still loading, then the
        // loading must end. The limits are long because the engine goes on trying before it gives
        // up.
        ASSERT_TRUE(waitUntil(
            [&] { return list->isLoading() && list->loadingStatusText().contains(QLatin1String(c.reason)); },
            60000))
            << list->loadingStatusText().toStdString();
        EXPECT_TRUE(list->loadingStatusText().contains(QLatin1String("still trying")));
        ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }, 90000));
        EXPECT_TRUE(list->showsError());
        const QString shown = list->findChild<QLabel*>(QStringLiteral("listErrorText"))->text();
        // The text is built in layers: the view's own words, then those of the failed call with
        // its status 500, then the engine's reason.
        EXPECT_TRUE(shown.startsWith(QLatin1String("Failed to load data: Failed to load file items: 500, ")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.reason))) << shown.toStdString();
    }

    // Uses the "refused" remote created in the first round of the loop. A failed load returns
    // false and leaves its text in the root's tooltip.
    FolderTreeModel tree({folder(QStringLiteral("refused"), QString())});
    FolderTreeModel::Node* root = tree.roots().front().get();
    EXPECT_FALSE(runTask(tree.loadChildren(root, false)));
    const QString mark = tree.data(tree.indexOf(root), Qt::ToolTipRole).toString();
    EXPECT_TRUE(mark.startsWith(QLatin1String("Failed to load data: "))) << mark.toStdString();
    EXPECT_TRUE(mark.contains(QLatin1String("401 Unauthorized"))) << mark.toStdString();
}
