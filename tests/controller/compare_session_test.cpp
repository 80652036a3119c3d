/*
 * Runs CompareSession through its whole course: list both sides, fill the rows, select some, turn
 * the selection into copy items and write the outcome back into the rows. Most tests pass in a
 * lister built from a small table, so they need no engine; the last one uses an engine to check
 * how files are counted. The order matters, because rows exist after startComparison has finished,
 * and applyTransfers needs the items that makeCopyItems produced. Stored display flags and
 * overlapping runs are covered as well.
 */
#include "controller/compare_session.h"

#include "controller/provider/compare_retrieving_provider.h"
#include "support/engine_session.h"

#include <QJsonDocument>

#include "support/async.h"
#include "support/temp_preferences.h"
#include "util/preferences.h"

#include "support/qt_printers.h"
#include <QCoroTimer>
#include <QSignalSpy>
#include <chrono>

#include <gtest/gtest.h>

namespace {

// The table maps "remote:path" to names and sizes, with a negative size marking a folder. A folder
// that is not in the table lists as empty and does not fail.
FolderComparator::Lister tree(QHash<QString, QList<std::pair<QString, qint64>>> folders)
{
    // The table is captured by value because the lister runs long after tree has returned. The
    // folder is a by-value parameter, so it stays valid while the coroutine is suspended.
    return [folders](FileItemPtr folder) -> QCoro::Task<FileListing> {
        FileListing listing;
        for (const auto& [name, size] : folders.value(*folder->Remote + ':' + folder->Path)) {
            auto item = std::make_shared<FileItem>();
            item->Name = name;
            item->IsDir = size < 0;
            item->Size = size;
            // In the root the path is just the name: "a", not "/a". A leading slash would give
            // keys for deeper folders that are not in the table.
            item->Path = folder->Path.isEmpty() ? name : folder->Path + '/' + name;
            item->ID = item->Path;
            // When a subfolder is listed in turn, its Remote is dereferenced to build the key, so
            // a null one would crash there.
            item->Remote = folder->Remote;
            listing.items << item;
        }
        co_return listing;
    };
}

} // namespace

// The result is the folder to copy into, not the file. For docs/sub/a.txt the parent is docs/sub;
// without the base docs that leaves sub, and under backup it becomes backup/sub. A base that is no
// parent leaves the path whole, as in the last case.
TEST(CompareSession, CopyDestinationFolderRewritesOnlyBelowTheBase)
{
    struct Case
    {
        QString path, srcBase, dstBase, expected;
    } cases[] = {
        {"docs/sub/a.txt", "docs", "backup", "backup/sub"},
        {"docs/sub/a.txt", "/docs/", "/backup/", "backup/sub"},
        {"sub/a.txt", "", "backup", "backup/sub"},
        {"docs/a.txt", "docs", "", ""}, // into the right remote's root
        {"docs/ab/a", "docs", "backup", "backup/ab"},
        {"docs/ab/a", "docs/a", "backup", "backup/docs/ab"}, // "docs/a" is no parent of docs/ab
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareSession::copyDestinationFolder(c.path, c.srcBase, c.dstBase), c.expected)
            << qPrintable(c.path);
    // The three forms of a location: the local root gives the bare path, a drive root is joined
    // with a slash, and a named remote gets a colon.
    EXPECT_EQ(CompareSession::engineLocation("/", "/home/x"), "/home/x");
    EXPECT_EQ(CompareSession::engineLocation("X:/", "Users/a"), "X:/Users/a");
    EXPECT_EQ(CompareSession::engineLocation("gdrive", "docs"), "gdrive:docs");
}

TEST(CompareSession, SameFolderOnBothSidesOrAMissingSideIsRefused)
{
    TempPreferences prefs;
    struct Case
    {
        const char* leftRemote;
        const char* leftPath;
        const char* rightRemote;
        const char* rightPath;
    };
    // The first pair is the same folder once the outer slashes are dropped. The second lacks the
    // right remote, and the third lacks the left one.
    for (const Case& c : {Case{"L", "/docs/", "L", "docs"}, Case{"/", "/home/ann", "", "/"},
                          Case{"", "", "gdrive", "Photos"}}) {
        SCOPED_TRACE(c.rightRemote);
        QStringList sizes;
        CompareSession session(c.leftRemote, c.leftPath, c.rightRemote, c.rightPath, tree({}),
                               [&sizes](const QString& location) { sizes << location; });
        // The spy has to be connected before the run starts, as it does not see signals sent
        // earlier.
        QSignalSpy refused(&session, &CompareSession::refused);
        EXPECT_FALSE(runTask(session.startComparison()));
        EXPECT_EQ(refused.count(), 1);
        EXPECT_FALSE(session.isComparing());
        // A refused run must not have asked for any sizes, so the check comes before that work.
        EXPECT_TRUE(sizes.isEmpty());
    }
}

TEST(CompareSession, RunFillsTheResultAndANewRunClearsTheSelection)
{
    TempPreferences prefs;
    QStringList sizes;
    CompareSession session(
        "L", "docs", "R", "/backup",
        tree({{"L:docs", {{"a", 1}, {"sub", -1}}}, {"R:backup", {{"a", 2}}}, {"L:docs/sub", {{"b", 3}}}}),
        [&sizes](const QString& location) { sizes << location; });
    QSignalSpy appended(&session, &CompareSession::rowsAppended);
    EXPECT_TRUE(runTask(session.startComparison()));
    // Sizes are asked for the left side first, and the slash in "/backup" is kept in the location.
    EXPECT_EQ(sizes, QStringList({"L:docs", "R:/backup"}));
    // The rows are the file a, the header of sub and the file b inside it.
    EXPECT_EQ(session.result().rows().size(), 3u);
    EXPECT_EQ(appended.count(), 3);
    EXPECT_EQ(session.result().sortedCountList(), (CompareResult::SortedList{{1, 1}}));
    // Something has to be selected before the second run, or the count of 0 afterwards would prove
    // nothing.
    session.result().tap(0, false, false);
    EXPECT_TRUE(runTask(session.startComparison()));
    EXPECT_EQ(session.result().selectedCount(), 0);
}

TEST(CompareSession, CopyItemsTakeOnlyShownSelectedChangesOfTheComparedSides)
{
    TempPreferences prefs;
    CompareSession session("L", "docs", "R", "backup",
                           tree({{"L:docs", {{"only", 4}, {"diff", 1}, {"same", 2}, {"sub", -1}}},
                                 {"R:backup", {{"diff", 5}, {"same", 2}, {"right", 7}}},
                                 {"L:docs/sub", {{"deep", 3}}}}),
                           [](const QString&) {});
    runTask(session.startComparison());
    // Rows: only(R) diff(!) same(=) right(L) | sub header | deep(R)
    CompareResult& result = session.result();
    // The true adds each row to the selection. Tapping without it, as the other tests do for their
    // first row, starts a new one.
    for (int p = 0; p < result.visibleCount(); ++p)
        result.tap(p, true, false);
    // The items have to keep the folders that were compared. Were they built from the current
    // path, the checks below would find "elsewhere" in place of "docs".
    session.leftPath = "elsewhere"; // a path bar changed after the comparison
    const QList<TransferItem> right = session.makeCopyItems(FileOperationType::copyToRight);
    // These are only, diff and deep. same is equal on both sides, and right has no left file to
    // copy from.
    ASSERT_EQ(right.size(), 3);
    EXPECT_EQ(right[0].item.leftItem->Path, "docs/only");
    EXPECT_EQ(right[0].item.leftItem->Parent->Path, "docs");
    // There is no right file for this row, so rightItem stands for the folder to copy into: remote
    // R, path backup.
    EXPECT_EQ(*right[0].item.rightItem->Remote, "R");
    EXPECT_EQ(right[0].item.rightItem->Path, "backup");
    EXPECT_EQ(right[1].item.leftItem->Name, "diff");
    EXPECT_EQ(right[2].item.rightItem->Path, "backup/sub");
    // The index counts all rows from 0, headers included: four files take 0 to 3, the header of
    // sub is 4 and deep is 5.
    EXPECT_EQ(right[2].index, 5);
    const QList<TransferItem> left = session.makeCopyItems(FileOperationType::copyToLeft);
    // Towards the left there are diff and right. The roles swap: rightItem is now the source and
    // leftItem the folder to copy into.
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(*left[1].item.rightItem->Remote, "R");
    EXPECT_EQ(left[1].item.leftItem->Path, "docs");
    EXPECT_EQ(left[1].size, 7);

    // Hidden rows leave the selection, so they are not copied.
    CompareDisplayFlags flags;
    flags.showNotEqual = true;
    session.setDisplayFlags(flags);
    // Of the three rows copied before, diff alone is still shown; only and deep are hidden by the
    // new flags.
    EXPECT_EQ(session.makeCopyItems(FileOperationType::copyToRight).size(), 1);
}

TEST(CompareSession, FinishedCopiesTurnRowsEqualOrMarkThem)
{
    TempPreferences prefs;
    CompareSession session("L", "", "R", "", tree({{"L:", {{"a", 1}, {"b", 2}}}, {"R:", {{"b", 5}}}}),
                           [](const QString&) {});
    runTask(session.startComparison());
    session.result().tap(0, false, false);
    session.result().tap(1, true, false);
    TransferItemsInfo info;
    info.items = session.makeCopyItems(FileOperationType::copyToRight);
    ASSERT_EQ(info.items.size(), 2);
    // The first item keeps the default of isSuccess, which counts as a success, while the second
    // is completed but failed. This covers both outcomes in one call.
    info.items[0].isCompleted = true;
    info.items[1].isCompleted = true;
    info.items[1].isSuccess = false;
    EXPECT_TRUE(session.applyTransfers(info, false));
    const CompareItem& copied = session.result().rows()[0];
    EXPECT_EQ(copied.type, FileComparisonType::equal);
    // The right side had no such file. After the copy it takes the size of the left one, so the
    // row is equal without a new listing.
    EXPECT_EQ(copied.rightItem->Size, 1);
    EXPECT_TRUE(session.result().rows()[1].hasError);
    // A failed copy changed nothing, so the row keeps its type and gets the error mark on top.
    EXPECT_EQ(session.result().rows()[1].type, FileComparisonType::notEqual);
    EXPECT_TRUE(session.needsReload);

    // After a cancel, failures leave no mark.
    session.result().row(1).hasError = false;
    // The same outcomes are applied again, this time as cancelled. The mark was reset just before,
    // so it could come back through this call alone.
    session.applyTransfers(info, true);
    EXPECT_FALSE(session.result().rows()[1].hasError);
}

TEST(CompareSession, DisplayFlagsAreStoredUnderTheirKeys)
{
    TempPreferences prefs;
    // isShowDelete is set in the store and not touched through the flags below, which makes it the
    // probe for a value that has to survive a load and a save.
    Preferences::store().setValue("isShowDelete", true);
    Preferences::store().setValue("isShowEqual", true);
    {
        // The session ends with this block, so the values checked afterwards come from the store
        // and not from a living session.
        CompareSession session("L", "", "R", "", tree({}), [](const QString&) {});
        session.loadDisplayFlags();
        EXPECT_TRUE(session.result().flags().showEqual);
        CompareDisplayFlags flags = session.result().flags();
        flags.showEqual = false;
        flags.showCopyToRight = true;
        flags.showCopyToLeft = true;
        flags.showNotEqual = true;
        flags.showError = true;
        session.setDisplayFlags(flags);
    }
    prefs.reopen();
    QSettings& store = Preferences::store();
    EXPECT_TRUE(store.value("isShowCopyToRight").toBool());
    EXPECT_TRUE(store.value("isShowCopyToLeft").toBool());
    // This key was true at the start, so false shows that it was overwritten. A missing key would
    // also read as false, which is why the newly set flags are checked for true.
    EXPECT_FALSE(store.value("isShowEqual").toBool());
    EXPECT_TRUE(store.value("isShowNotEqual").toBool());
    EXPECT_TRUE(store.value("isShowError").toBool());
    EXPECT_TRUE(store.value("isShowDelete").toBool()); // written back as loaded
}

// A run that was stopped and is still waiting for a listing when the next run starts ends
// without a word about the next run: that run alone says when it has ended.
TEST(CompareSession, AStoppedRunThatEndsLateLeavesTheNextRunGoing)
{
    TempPreferences prefs;
    // The lister captures both gates and the counter by reference, so they have to outlive both
    // runs.
    bool releaseFirst = false;
    bool releaseSecond = false;
    // Counts the calls of the lister. Calls 0 and 1 belong to the first run and wait for its gate;
    // calls 2 and 3 wait for the second.
    int listings = 0;
    FolderComparator::Lister gated = [&](FileItemPtr folder) -> QCoro::Task<FileListing> {
        // The first run's two listings (both sides at once) wait for the first gate, the next
        // run's for the second.
        bool* gate = listings++ < 2 ? &releaseFirst : &releaseSecond;
        // The sleep gives control back to the event loop. A plain loop would block the thread, and
        // the test could not open the gate.
        while (!*gate)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        FileListing listing;
        auto item = std::make_shared<FileItem>();
        item->Name = QStringLiteral("a");
        item->Path = folder->Path + QStringLiteral("/a");
        item->ID = item->Path;
        item->Size = 1;
        listing.items << item;
        co_return listing;
    };
    CompareSession session("L", "docs", "R", "backup", gated, [](const QString&) {});
    QSignalSpy ended(&session, &CompareSession::runEnded);

    QCoro::Task<bool> first = session.startComparison();
    // Both listings of the first run have to be waiting before the next run starts, or one of the
    // next run's calls would be given the first gate.
    ASSERT_TRUE(waitUntil([&] { return listings == 2; }));
    session.stopComparison();
    // A QCoro task starts running when it is called, so both runs are under way here although
    // nobody awaits them yet.
    QCoro::Task<bool> second = session.startComparison();
    ASSERT_TRUE(waitUntil([&] { return listings == 4; }));
    releaseFirst = true;
    runTask(std::move(first));
    // The first run has ended while the second still waits at its gate, so the session has to
    // count as comparing and no end may have been announced.
    EXPECT_TRUE(session.isComparing());
    EXPECT_EQ(ended.count(), 0);

    releaseSecond = true;
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_FALSE(session.isComparing());
    // One signal for two runs: the stopped run stayed silent to the end.
    EXPECT_EQ(ended.count(), 1);
    // The next run's rows alone: "a" on both sides, one equal row.
    ASSERT_EQ(session.result().rows().size(), 1u);
    EXPECT_EQ(session.result().rows()[0].type, FileComparisonType::equal);
}

// A local side's files are counted from the one listing of its whole tree, without a second
// walk of the engine; a remote side, and a local folder whose tree cannot be listed, are asked
// of the engine as before. The top bar's total comes to the files of both sides.
TEST(CompareSession, ALocalSideCountsItsFilesFromItsOwnListingAndARemoteSideAsksTheEngine)
{
    TempPreferences prefs;
    // The text configures a memory remote named mem, which serves as the side that is not local.
    EngineSession engine("[mem]\ntype = memory\n");
    ASSERT_TRUE(engine.ok());
    for (const char* name : {"left/a", "left/sub/b", "left/sub/deeper/c", "right/a"})
        engine.writeFile(name, "x");
    // Puts two files into mem:b, so the remote side adds 2 to the total.
    for (const char* name : {"b/a", "b/d"}) {
        const QJsonObject reply = engine.engineCall(
            "operations/copyfile",
            {{"srcFs", engine.path("left")}, {"srcRemote", "a"}, {"dstFs", "mem:"}, {"dstRemote", name}});
        ASSERT_TRUE(reply.isEmpty());
    }
    struct Case
    {
        QString rightRemote, rightPath;
        QStringList sizeRequests; // the "fs" of each size request, in order
        int total;
    };
    // left holds three files at three depths. The local right side adds 1 without a size request,
    // the remote one adds 2 with one, and the missing folder adds 0 but is still asked for.
    const QList<Case> cases{
        {"/", engine.itemPath("right"), {}, 3 + 1},
        {"mem", "b", {"mem:b"}, 3 + 2},
        {"/", engine.itemPath("missing"), {engine.path("missing")}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.rightRemote + ':' + c.rightPath));
        // The recorded requests pile up over the cases, so the number so far marks where this case
        // begins.
        const qsizetype before = engine.received().requestsTo("/operations/size").size();
        // No lister is passed, so the session lists the folders by its own means, which is what
        // this test is about.
        CompareSession session("/", engine.itemPath("left"), c.rightRemote, c.rightPath);
        ASSERT_TRUE(runTask(session.startComparison()));
        EXPECT_EQ(session.failedFolderCount(), 0);
        const int compared = int(session.result().counters().leftFileCount + session.result().counters().rightFileCount);
        EXPECT_EQ(compared, c.total);
        // The total can arrive after the comparison has ended, so the test waits up to five
        // seconds for it.
        EXPECT_TRUE(waitUntil([&] { return compareRetrievingProvider().fileCount() == c.total; }, 5000))
            << compareRetrievingProvider().fileCount();
        // Reaching the total once is not enough: a side counted twice would show up as a later
        // increase.
        QTest::qWait(200); // no late answer adds to it
        EXPECT_EQ(compareRetrievingProvider().fileCount(), c.total);
        const QList<RecordingProxy::Request> sizes = engine.received().requestsTo("/operations/size");
        QStringList asked;
        for (qsizetype i = before; i < sizes.size(); ++i)
            asked << QJsonDocument::fromJson(sizes[i].body).object()["fs"].toString();
        // Comparing the whole list also shows that the left side, local in all three cases, caused
        // no size request.
        EXPECT_EQ(asked, c.sizeRequests);
    }
}
