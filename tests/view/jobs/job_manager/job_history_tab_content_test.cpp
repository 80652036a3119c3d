/*
 * Checks the table of a job's past runs at two levels: the model alone, for cell texts and
 * sorting, and the whole tab, for reading, date ranges, header clicks and deletion. A tab reads
 * from the fake store as soon as it is built, and again whenever the shared range changes or a run
 * is deleted. Reads are asynchronous, so the tests wait for a row count before they look at rows.
 * The range notifier and the fake are declared before the tab because it uses both until it is
 * destroyed.
 */
#include "view/jobs/job_manager/job_history_tab_content.h"

#include "support/async.h"
#include "support/temp_preferences.h"
#include "view/jobs/job_manager/history_fake.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Model = JobHistoryTableModel;

namespace {
QStringList rowTexts(const Model& model, int row)
{
    QStringList texts;
    // Stops before the delete column, which shows an icon and no text; this relies on Delete being
    // the last column.
    for (int c = 0; c < Model::Delete; ++c)
        texts << model.data(model.index(row, c), Qt::DisplayRole).toString();
    return texts;
}
} // namespace

TEST(JobHistoryTable, CellsOfFinishedScheduledAndRunningRuns)
{
    TempPreferences prefs;
    Model model;
    // The first run moves 1.5 MB per second for 100000 seconds, about 157 billion bytes; the LL
    // suffix keeps that product in 64 bits. The second has no values at all yet, and the third
    // took no measurable time.
    model.setRows({
        run(1, "2026-03-01T10:00:00.000", "completed", 100000, 3 * 1048576LL * 100000 / 2, 12, 1),
        JobHistoryRow{2, 0, std::nullopt, std::nullopt, "running", std::nullopt, std::nullopt},
        run(3, "2026-03-02T10:00:00.000", "error", 0, 1048576, 1),
    });
    // 100000 seconds are 27 hours (97200 s), 46 minutes (2760 s) and 40 seconds, and the hours do
    // not roll over into days.
    EXPECT_EQ(rowTexts(model, 0), (QStringList{"Scheduled", "2026-03-01T10:00:00.000", "27:46:40",
                                               "completed", "146.5 GB", "1.5 MB/s", "12", "Sync"}));
    EXPECT_EQ(rowTexts(model, 1), (QStringList{"Manual", "N/A", "0", "running", "0 B", "0", "0", "Sync"}));
    // An elapsed time of zero differs from a missing one: it prints as 00:00:00, and the speed
    // becomes "-" because there is nothing to divide by. The missing one above gives "0" in both
    // columns.
    EXPECT_EQ(rowTexts(model, 2), (QStringList{"Manual", "2026-03-02T10:00:00.000", "00:00:00", "error",
                                               "1 MB", "-", "1", "Sync"}));
    // The job type belongs to the model and not to a run, so rows that are already loaded change
    // their text with it.
    model.setJobType(8);
    EXPECT_EQ(model.data(model.index(0, Model::JobType), Qt::DisplayRole).toString(), "Bisync");
    EXPECT_FALSE(model.data(model.index(0, Model::Delete), Qt::DecorationRole).isNull());
}

TEST(JobHistoryTable, SortsByValueStaysAcrossRereadsAndSkipsTheDeleteColumn)
{
    TempPreferences prefs;
    Model model;
    // The values are picked so that sorting the displayed texts would give a wrong order: as text,
    // "5 KB" comes after "20 KB". The speed is bytes over seconds, for run 1 1000448 / 9, or about
    // 108.6 KB/s.
    const QList<JobHistoryRow> rows{
        run(1, "2026-03-10T09:00:00.000", "completed", 9, 977 * 1024, 10),
        run(2, "2026-03-09T10:00:00.000", "completed", 100, 5 * 1024, 9),
        run(3, "2026-03-10T10:00:00.000", "completed", 20, 3, 2),
        run(4, "2026-03-01T08:00:00.000", "completed", 0, 20 * 1024, 100), // speed "-"
    };
    const struct
    {
        Model::Column column;
        std::vector<qint64> descending;
    } cases[] = {
        {Model::NumBytes, {1, 4, 2, 3}},    // 977 KB, 20 KB, 5 KB, 3 B
        {Model::NumFiles, {4, 1, 2, 3}},    // 100, 10, 9, 2
        {Model::ElapsedTime, {2, 3, 1, 4}}, // 00:01:40, 00:00:20, 00:00:09, 00:00:00
        {Model::Speed, {1, 2, 3, 4}},       // 108.6 KB/s, 51 B/s, 0 B/s, then "-"
        {Model::StartTime, {3, 1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        model.setRows(rows);
        model.sort(c.column, Qt::DescendingOrder);
        std::vector<qint64> ids;
        for (const JobHistoryRow& row : model.rows())
            ids.push_back(row.id);
        EXPECT_EQ(ids, c.descending);
        model.sort(c.column, Qt::AscendingOrder);
        // The run that was last in descending order must come first in ascending order; for the
        // speed column that is the run showing "-".
        EXPECT_EQ(model.rows().first().id, c.descending.back());
    }
    // Sorting by the delete column is ignored: run 4 with its 100 files stays on top. The order
    // also outlives a new set of rows, where run 6 with 5 files comes before run 5 with 1.
    model.sort(Model::NumFiles, Qt::DescendingOrder);
    model.sort(Model::Delete, Qt::AscendingOrder);
    EXPECT_EQ(model.rows()[0].id, 4);
    model.setRows({run(5, "x", "completed", 1, 1, 1), run(6, "y", "completed", 1, 1, 5)});
    EXPECT_EQ(model.rows()[0].id, 6);
}

// A click on the Total Size header orders the runs by their sizes, not by the sizes' texts.
TEST(JobHistoryTab, TheTotalSizeHeaderSortsBySize)
{
    TempPreferences prefs;
    HistoryFake fake;
    fake.runs[7] = {run(1, "2026-03-01T10:00:00.000", "completed", 10, 5 * 1024),
                    run(2, "2026-03-02T10:00:00.000", "completed", 10, 977 * 1024),
                    run(3, "2026-03-03T10:00:00.000", "completed", 10, 3),
                    run(4, "2026-03-04T10:00:00.000", "completed", 10, 20 * 1024),
                    run(5, "2026-03-05T10:00:00.000", "completed", 10, 2)};
    DateRangeNotifier range;
    JobHistoryTabContent tab({7, "Backup", 7, "gdrive", "docs"}, &range, fake.source());
    tab.resize(1000, 400);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 5; }));
    auto* table = tab.findChild<QTableView*>();
    ASSERT_TRUE(table);
    QHeaderView* header = table->horizontalHeader();
    const auto sizes = [&] {
        QStringList texts;
        for (int r = 0; r < tab.model()->rowCount(); ++r)
            texts << tab.model()->index(r, Model::NumBytes).data().toString();
        return texts;
    };
    const QStringList ascending{"2 B", "3 B", "5 KB", "20 KB", "977 KB"};
    const QStringList descending{"977 KB", "20 KB", "5 KB", "3 B", "2 B"};
    // A point 10 pixels inside the column, in the header viewport's own coordinates, where the
    // mouse events are sent.
    const QPoint section(header->sectionViewportPosition(Model::NumBytes) + 10, header->height() / 2);
    // The direction of the first click is left open, but the second must give the exact reverse. A
    // sort by text would put "20 KB" between "2 B" and "3 B" and match neither list.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
    const QStringList first = sizes();
    EXPECT_TRUE(first == ascending || first == descending) << first.join(", ").toStdString();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
    EXPECT_EQ(sizes(), first == ascending ? descending : ascending);
}

TEST(JobHistoryTab, ReadsAtOnceFollowsTheRangeAndDeletesOneRun)
{
    TempPreferences prefs;
    HistoryFake fake;
    fake.runs[7] = {run(1, "2026-03-01T10:00:00.000"), run(2, "2026-03-05T10:00:00.000"),
                    run(3, "2026-03-09T10:00:00.000")};
    DateRangeNotifier range;
    JobHistoryTabContent tab({7, "Backup", 7, "gdrive", "docs"}, &range, fake.source());
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 3; }));
    EXPECT_FALSE(fake.reads.last().from);

    // The range ends at midnight at the start of the 9th, so run 3 at 10:00 that day is outside,
    // as is run 1 on the 1st.
    range.setState(
        DateRange{QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime(QDate(2026, 3, 9), QTime(0, 0))});
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 1; }));
    EXPECT_EQ(tab.model()->rows()[0].id, 2);

    // The delete column removes that run and rereads with the same range; nothing is asked.
    fake.calls.clear();
    // Clearing the range causes a read of its own, which is the first entry in the expected calls
    // below. It has to finish before the spy is created, so that the spy counts just the read that
    // follows the deletion.
    range.setState(DateRange{});
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 3; }));
    tab.resize(900, 300);
    tab.show();
    QSignalSpy reread(&tab, &JobHistoryTabContent::rowsRead);
    // Row 1 holds run 2. The click needs a real cell rectangle, which is why the tab is given a
    // size and shown first.
    const QModelIndex cell = tab.model()->index(1, Model::Delete);
    QTest::mouseClick(tab.table()->viewport(), Qt::LeftButton, {}, tab.table()->visualRect(cell).center());
    ASSERT_TRUE(waitUntil([&] { return reread.count() == 1; }));
    EXPECT_EQ(fake.calls, (QStringList{"read 7", "remove 2", "read 7"}));
    ASSERT_EQ(tab.model()->rowCount(), 2);
    EXPECT_EQ(tab.model()->rows()[1].id, 3);
    saveHistoryShot(&tab, "history_tab.png");
}

TEST(JobHistoryTab, ALateAnswerToAnOlderRangeIsDropped)
{
    TempPreferences prefs;
    HistoryFake fake;
    fake.runs[7] = {run(1, "2026-03-01T10:00:00.000"), run(2, "2026-03-05T10:00:00.000")};
    DateRangeNotifier range;
    // The fake looks at the delay when a read is called, so it applies to the read started by the
    // constructor; resetting it afterwards lets the next read answer at once.
    fake.delay = 300ms;
    JobHistoryTabContent tab({7, "Backup", 7, "gdrive", "docs"}, &range, fake.source());
    fake.delay = 0ms;
    range.setState(
        DateRange{QDateTime(QDate(2026, 3, 4), QTime(0, 0)), QDateTime(QDate(2026, 3, 6), QTime(0, 0))});
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 1; }));
    // Longer than the 300 ms delay, so the older answer with both runs has arrived by now. If it
    // were applied, the table would go back to two rows.
    QTest::qWait(450); // the first read (all runs) answers now
    ASSERT_EQ(tab.model()->rowCount(), 1);
    EXPECT_EQ(tab.model()->rows()[0].id, 2);
}

TEST(JobHistoryTab, RunsStayInTheStoresOrderUntilAHeaderIsClicked)
{
    TempPreferences prefs;
    HistoryFake fake;
    // Manual, scheduled, manual: a sort by the first column would group them.
    fake.runs[7] = {run(1, "2026-03-01T10:00:00.000"),
                    run(2, "2026-03-02T10:00:00.000", QStringLiteral("completed"), 10, 2048, 2, 1),
                    run(3, "2026-03-03T10:00:00.000")};
    DateRangeNotifier range;
    JobHistoryTabContent tab({7, "Backup", 7, "gdrive", "docs"}, &range, fake.source());
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 3; }));
    std::vector<qint64> ids;
    for (const JobHistoryRow& row : tab.model()->rows())
        ids.push_back(row.id);
    // The types alternate, so an ascending sort by the first column would bring the two manual
    // runs together as 1, 3, 2.
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3}));
}
