#include "view/jobs/job_manager/job_history_tab_content.h"

#include "support/async.h"
#include "support/temp_preferences.h"
#include "view/jobs/job_manager/history_fake.h"

#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Model = JobHistoryTableModel;

namespace {
QStringList rowTexts(const Model& model, int row)
{
    QStringList texts;
    for (int c = 0; c < Model::Delete; ++c)
        texts << model.data(model.index(row, c), Qt::DisplayRole).toString();
    return texts;
}
} // namespace

TEST(JobHistoryTable, CellsOfFinishedScheduledAndRunningRuns)
{
    TempPreferences prefs;
    Model model;
    model.setRows({
        run(1, "2026-03-01T10:00:00.000", "completed", 100000, 3 * 1048576LL * 100000 / 2, 12, 1),
        JobHistoryRow{2, 0, std::nullopt, std::nullopt, "running", std::nullopt, std::nullopt},
        run(3, "2026-03-02T10:00:00.000", "error", 0, 1048576, 1),
    });
    EXPECT_EQ(rowTexts(model, 0), (QStringList{"Scheduled", "2026-03-01T10:00:00.000", "27:46:40",
                                               "completed", "146.5 GB", "1.5 MB/s", "12", "Sync"}));
    EXPECT_EQ(rowTexts(model, 1), (QStringList{"Manual", "N/A", "0", "running", "0 B", "0", "0", "Sync"}));
    EXPECT_EQ(rowTexts(model, 2), (QStringList{"Manual", "2026-03-02T10:00:00.000", "00:00:00", "error",
                                               "1 MB", "-", "1", "Sync"}));
    model.setJobType(8);
    EXPECT_EQ(model.data(model.index(0, Model::JobType), Qt::DisplayRole).toString(), "Bisync");
    EXPECT_FALSE(model.data(model.index(0, Model::Delete), Qt::DecorationRole).isNull());
}

TEST(JobHistoryTable, SortByTextStaysAcrossRereadsAndSkipsTheDeleteColumn)
{
    TempPreferences prefs;
    Model model;
    model.sort(Model::NumFiles, Qt::DescendingOrder);
    // Compared as texts: "9" sorts above "10".
    model.setRows({run(1, "a", "completed", 1, 1, 10), run(2, "b", "completed", 1, 1, 9),
                   run(3, "c", "completed", 1, 1, 2)});
    EXPECT_EQ(model.rows()[0].id, 2);
    EXPECT_EQ(model.rows()[1].id, 3);
    EXPECT_EQ(model.rows()[2].id, 1);
    model.sort(Model::Delete, Qt::AscendingOrder);
    EXPECT_EQ(model.rows()[0].id, 2);
    model.setRows({run(4, "x", "completed", 1, 1, 1), run(5, "y", "completed", 1, 1, 5)});
    EXPECT_EQ(model.rows()[0].id, 5);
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

    range.setState(
        DateRange{QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime(QDate(2026, 3, 9), QTime(0, 0))});
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 1; }));
    EXPECT_EQ(tab.model()->rows()[0].id, 2);

    // The delete column removes that run and rereads with the same range; nothing is asked.
    fake.calls.clear();
    range.setState(DateRange{});
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 3; }));
    tab.resize(900, 300);
    tab.show();
    QSignalSpy reread(&tab, &JobHistoryTabContent::rowsRead);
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
    fake.delay = 300ms;
    JobHistoryTabContent tab({7, "Backup", 7, "gdrive", "docs"}, &range, fake.source());
    fake.delay = 0ms;
    range.setState(
        DateRange{QDateTime(QDate(2026, 3, 4), QTime(0, 0)), QDateTime(QDate(2026, 3, 6), QTime(0, 0))});
    ASSERT_TRUE(waitUntil([&] { return tab.model()->rowCount() == 1; }));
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
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3}));
}
