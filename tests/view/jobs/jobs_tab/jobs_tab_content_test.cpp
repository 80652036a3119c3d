/*
 * Checks the three pages of the jobs pane, which JobsTabView builds by index: 0 for running jobs,
 * 1 for completed ones, 2 for the log. Tests put jobs into the registry and state into the global
 * providers, then read the rows the view's model makes of them. Clicks travel the other way, from
 * a cell back to the provider or to a callback. Jobs have to be registered before their state is
 * published, because the registry supplies type, paths and visibility.
 */
#include "view/jobs/jobs_tab/jobs_tab_content.h"

#include "support/view/text_fit.h"
#include "view/components/custom_dialog.h"
#include "view/jobs/job_manager/job_manager_texts.h"
#include "view/jobs/jobs_tab/jobs_pane_fixture.h"
#include "view/jobs/jobs_tab/jobs_table_models.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <gmock/gmock.h>
#include <memory>

namespace {

// A speed of nullopt means that none is known; the row built from such a file reports 0.
TransferringItem inFlight(const QString& name, qint64 bytes, qint64 size, std::optional<double> speed)
{
    TransferringItem item;
    item.name = name;
    item.bytes = bytes;
    item.size = size;
    item.speed = speed;
    return item;
}

// Makes the statistics alone. Without a registerJob call for the same id the job counts as
// unknown. Rows are expanded by default, so that file rows appear below the job row.
JobStatsItemJobId statsRow(int jobId, qint64 bytes, qint64 total, QList<TransferringItem> files,
                           bool expanded = true)
{
    JobStatsItemJobId row;
    row.jobId = jobId;
    row.stats.bytes = bytes;
    row.stats.totalBytes = total;
    row.stats.transferring = std::move(files);
    row.expanded = expanded;
    return row;
}

// Each file counts 100 bytes, so a job of two files adds up to 200 B. An error of nullopt means
// none was given, while a null QString is an error that is present but empty; the status test
// covers both.
TransferredItem finished(const QString& name, std::optional<QString> error = std::nullopt)
{
    TransferredItem item;
    item.name = name;
    item.size = 100;
    item.bytes = 100;
    item.started_at = QStringLiteral("2024-05-01T10:00:00Z");
    item.completed_at = QStringLiteral("2024-05-01T10:00:01Z");
    item.error = std::move(error);
    return item;
}

using JobsTab = JobsPaneTest;

} // namespace

TEST_F(JobsTab, TransferringRowsFollowTheRegistry)
{
    registerJob(1, JobGroupType::copy, "work", "docs", "/", "home/out");
    registerJob(2, JobGroupType::sync, "a", "", "b", "", false); // hidden
    registerJob(3, JobGroupType::delete_, "work", "old", "work", "old");
    // Gives six rows: job 1 and its file, nothing for hidden job 2, job 3 and its two files, and
    // job 4 alone, since a collapsed job shows no file rows.
    const QList<JobStatsItemContent> rows = buildTransferringRows({
        statsRow(1, 50, 200, {inFlight("docs/a.txt", 50, 100, 7.0)}), statsRow(2, 1, 2, {}),
        statsRow(3, 10, 30, {inFlight("old/x", 5, 10, 3.0), inFlight("old/y", 5, 20, std::nullopt)}),
        statsRow(4, 0, 0, {inFlight("lost", 1, 2, 9.0)}, false), // not registered, collapsed
    });
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].jobType, "Copy");
    EXPECT_EQ(rows[0].getSrcRemotePath(), "work:docs");
    // The remote "/" is joined to its path without a colon, unlike the named remote "work" above.
    EXPECT_EQ(rows[0].getDstRemotePath(), "/home/out");
    EXPECT_DOUBLE_EQ(rows[0].speed, 7.0); // one file in flight: its speed is the job's
    EXPECT_EQ(rows[1].fileName, "docs/a.txt");
    EXPECT_TRUE(rows[1].isChild);
    EXPECT_DOUBLE_EQ(rows[1].speed, 7.0);
    // A file row shows its path relative to the job's source: "docs/a.txt" below "docs" leaves
    // "a.txt".
    EXPECT_EQ(rows[1].getSrcRemotePath(), "a.txt");
    EXPECT_EQ(rows[1].getDstRemotePath(), "(New)");
    EXPECT_EQ(rows[1].total, 100);
    EXPECT_EQ(rows[2].jobId, 3);
    EXPECT_DOUBLE_EQ(rows[3].speed, 3.0); // several files: each its own speed
    EXPECT_DOUBLE_EQ(rows[4].speed, 0);
    // The destination cell of a file row carries a marker instead of a path: "(New)" for the copy
    // above, "(Delete)" for a delete job.
    EXPECT_EQ(rows[3].getDstRemotePath(), "(Delete)");
    EXPECT_EQ(rows[5].jobId, 4); // hidden job 2 is left out
    EXPECT_EQ(rows[5].jobType, "None");
    EXPECT_TRUE(rows[5].source.isEmpty());
    // Stays 0 for the unregistered job, although its one file reports 9.0.
    EXPECT_DOUBLE_EQ(rows[5].speed, 0);
    EXPECT_FALSE(rows[5].expanded);

    EXPECT_EQ(getImagePathForJobType("Sync"), "assets/images/job_content_sync_64.png");
    // A type without an image of its own falls back to the copy image.
    EXPECT_EQ(getImagePathForJobType("None"), "assets/images/job_content_copy_64.png");
    // A misspelt or missing resource gives a null image, so this catches types whose picture was
    // not bundled.
    for (const char* type : {"Copy", "Move", "Download", "Delete", "Sync", "Upload", "Rename"})
        EXPECT_FALSE(QImage(":/" + getImagePathForJobType(type)).isNull()) << type;
}

// Depends on real time: the first change after a quiet spell rebuilds at once and opens a window,
// and changes inside the window are gathered into one rebuild at its end.
TEST_F(JobsTab, TransferringRebuildsAtMostEvery400MsAndEndsWithOneTrailingRebuild)
{
    registerJob(1, JobGroupType::copy, "work", "docs", "/", "out");
    JobsTabView view(0, {});
    QSignalSpy rebuilt(&view, &JobsTabView::rowsRebuilt);
    EXPECT_TRUE(view.showsEmptyText());
    EXPECT_EQ(view.emptyLabel()->text(), "No jobs");

    auto publish = [](qint64 bytes) { jobStatsByJobIdProvider().setState({statsRow(1, bytes, 1000, {})}); };
    publish(100);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_FALSE(view.showsEmptyText());
    EXPECT_EQ(view.jobTransferringModel()->rows().first().bytes, 100);
    publish(200);
    publish(300);
    EXPECT_EQ(rebuilt.count(), 1); // inside the window: the last table stays
    EXPECT_EQ(view.jobTransferringModel()->rows().first().bytes, 100);
    // Two changes, 200 and 300, fell into the window, yet the count rises by one and the value 200
    // is never shown.
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 2; }, 1000));
    EXPECT_EQ(view.jobTransferringModel()->rows().first().bytes, 300); // the latest change shows
    // Longer than the 400 ms window, so a surplus rebuild would have time to show up in the count.
    QTest::qWait(500);
    EXPECT_EQ(rebuilt.count(), 2); // one trailing rebuild, nothing more

    // Every job hidden: an empty table, not the empty text.
    QTest::qWait(JobsTabView::kTransferringRebuildMs);
    registerJob(2, JobGroupType::sync, "a", "", "b", "", false);
    // The window has passed by now, so this change is applied at once and can be checked without
    // waiting.
    jobStatsByJobIdProvider().setState({statsRow(2, 1, 2, {})});
    EXPECT_FALSE(view.showsEmptyText());
    EXPECT_EQ(view.jobTransferringModel()->rowCount(), 0);
    // Follows directly on the previous change, yet the empty text appears at once: switching to it
    // does not wait for the window.
    jobStatsByJobIdProvider().setState({});
    EXPECT_TRUE(view.showsEmptyText());
}

TEST_F(JobsTab, TransferringButtonsAndDoubleClick)
{
    registerJob(5, JobGroupType::copy, "work", "docs", "box", "in");
    QStringList opened;
    // The callback gets both remotes first and then both paths; the string built here puts each
    // remote back beside its own path.
    JobsTabView view(0, [&](const QString& s, const QString& d, const QString& sp, const QString& dp) {
        opened.append(s + ":" + sp + " " + d + ":" + dp);
    });
    view.resize(1400, 300);
    view.show();
    // Three rows result: job 5, its file, and the collapsed job 0.
    jobStatsByJobIdProvider().setState(
        {statsRow(5, 1, 2, {inFlight("docs/f", 1, 2, 1.0)}), statsRow(0, 0, 0, {}, false)});
    ASSERT_EQ(view.jobTransferringModel()->rowCount(), 3);
    const QAbstractItemModel* model = view.jobTransferringModel();
    EXPECT_EQ(cell(model, 0, TransferringTableModel::JobId), "5");
    EXPECT_EQ(cell(model, 1, TransferringTableModel::JobId), "");
    EXPECT_EQ(cell(model, 0, TransferringTableModel::ReceivedSize), "1 B/ 2 B");
    // The button role holds the path of the icon; its last 16 characters are the file name, here
    // the minus of an expanded job.
    EXPECT_EQ(cell(model, 0, TransferringTableModel::Expand, JobsRole::Button).right(16), "circle_minus.svg");
    EXPECT_EQ(cell(model, 1, TransferringTableModel::Cancel, JobsRole::Button), ""); // file rows: none

    // Double clicks: a job row opens both remotes, a file row and an unknown job nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clickCell(view.table(), 0, TransferringTableModel::Source, true);
    EXPECT_EQ(opened, QStringList{"work:docs box:in"}); // each remote with the path the job ran on
    for (int row : {1, 2}) {
        // Waits past the double-click interval, so that the next click is not joined with the
        // previous pair.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        clickCell(view.table(), row, TransferringTableModel::Source, true);
    }
    EXPECT_EQ(opened.size(), 1);

    // The job with id 0 offers no cancellation.
    clickCell(view.table(), 2, TransferringTableModel::Cancel);
    EXPECT_FALSE(view.window()->findChild<CustomDialog*>("cancelJobDialog"));

    // Collapsing is stored in the provider, not in the view, so it is read back from there.
    clickCell(view.table(), 0, TransferringTableModel::Expand);
    EXPECT_FALSE(jobStatsByJobIdProvider().rowOf(5)->expanded);
}

TEST_F(JobsTab, CompletedStatusIsErrorOnAnySignOfFailure)
{
    // Each failing case carries a single sign of failure, so a sign that is no longer looked at
    // breaks exactly one case.
    const struct
    {
        const char* name;
        QList<TransferredItem> files;
        qint64 countedErrors;
        QString finalError;
        const char* status;
    } cases[] = {
        {"clean", {finished("a")}, 0, {}, "Success"},
        {"one file failed", {finished("a"), finished("b", QString("read error"))}, 0, {}, "Error"},
        {"an empty error is none", {finished("a", QString())}, 0, {}, "Success"},
        {"statistics counted errors", {finished("a")}, 2, {}, "Error"},
        {"final status failed", {finished("a")}, 0, "directory not found", "Error"},
    };
    JobsTabView view(1, {});
    EXPECT_TRUE(view.showsEmptyText());
    EXPECT_EQ(view.emptyLabel()->text(), "No jobs completed");
    int id = 10;
    QList<TransferredJob> jobs;
    for (const auto& c : cases) {
        registerJob(++id, JobGroupType::copy, "work", "docs", "/", "out");
        JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(id));
        info->errors = c.countedErrors;
        info->finalError = c.finalError;
        // The jobs are collapsed and give one row each, so row i belongs to case i in the checks
        // below.
        jobs.append(TransferredJob{id, c.files, info, false});
    }
    coreTransferredJobProvider().setState(jobs);
    const QAbstractItemModel* model = view.jobCompletedModel();
    ASSERT_EQ(model->rowCount(), int(std::size(cases)));
    for (int i = 0; i < model->rowCount(); ++i)
        EXPECT_EQ(cell(model, i, CompletedTableModel::Status).toStdString(), cases[i].status)
            << cases[i].name;
    EXPECT_EQ(cell(model, 4, CompletedTableModel::Status, Qt::ToolTipRole), "directory not found");
}

// The Completed table and the run history take a run's speed by one rule: neither tells a speed
// for bytes moved in less than a whole second (a time of 00:00:00).
TEST_F(JobsTab, CompletedAndTheHistoryShowOneSpeedForOneRun)
{
    // 0.5 and 0.999 seconds both truncate to 0, so no speed is told. 3,000,000 bytes in 2 seconds
    // are 1,500,000 / 1,048,576 = 1.43 MB/s, which the history rounds to 1.4. With no bytes moved
    // the speed is zero rather than unknown, even for a run below one second.
    const struct
    {
        qint64 bytes;
        double seconds;
        const char* completed;
        const char* history;
    } cases[] = {
        {4016, 0.5, "-", "-"},
        {4016, 0.999, "-", "-"},
        {3000000, 2.0, "1.43 MB/s", "1.4 MB/s"}, // 1,500,000 bytes a second
        {0, 0.4, "0.00 B/s", "0"},
    };
    JobsTabView view(1, {});
    QList<TransferredJob> jobs;
    int id = 40;
    for (const auto& c : cases) {
        registerJob(++id, JobGroupType::copy, "work", "docs", "/", "out");
        JobGroupInfoPtr info = getJobGroupInfo(jobGroupKey(id));
        info->totalBytes = c.bytes;
        info->transferTime = c.seconds;
        jobs.append(TransferredJob{id, {finished("a")}, info, false});
    }
    coreTransferredJobProvider().setState(jobs);
    const QAbstractItemModel* model = view.jobCompletedModel();
    ASSERT_EQ(model->rowCount(), int(std::size(cases)));
    for (int i = 0; i < model->rowCount(); ++i) {
        const auto& c = cases[i];
        // The history stores the run's whole seconds, as the Completed table shows them.
        const qint64 stored = qint64(c.seconds);
        EXPECT_EQ(cell(model, i, CompletedTableModel::TimeSpent), JobManagerTexts::formatDuration(stored));
        EXPECT_EQ(cell(model, i, CompletedTableModel::Speed).toStdString(), c.completed) << c.seconds;
        EXPECT_EQ(JobManagerTexts::speedText(c.bytes, stored).toStdString(), c.history) << c.seconds;
    }
}

TEST_F(JobsTab, CompletedRowsExpandDeleteAndHide)
{
    registerJob(1, JobGroupType::copy, "work", "docs", "/", "out");
    registerJob(2, JobGroupType::copy, "work", "x", "/", "y", false);
    getJobGroupInfo(jobGroupKey(1))->totalBytes = 0;
    JobsTabView view(1, {});
    view.resize(1400, 300);
    view.show();
    coreTransferredJobProvider().setState({
        TransferredJob{
            1, {finished("docs/a.txt"), finished("docs/b.txt", QString("<i>gone</i>"))}, nullptr, true},
        TransferredJob{2, {finished("x/c")}, nullptr, false}, // hidden
        TransferredJob{3, {finished("z")}, nullptr, false},   // unknown to the registry
    });
    const QAbstractItemModel* model = view.jobCompletedModel();
    // Job 1 with its two files and the unregistered job 3; the hidden job 2 adds nothing.
    ASSERT_EQ(model->rowCount(), 4);
    // No statistics came before the job ended: its size is that of its files.
    EXPECT_EQ(cell(model, 0, CompletedTableModel::Size), "200 B");
    EXPECT_EQ(cell(model, 0, CompletedTableModel::StartedAt), "2024/05/01 10:00:00");
    EXPECT_EQ(cell(model, 1, CompletedTableModel::Source), "a.txt");
    EXPECT_EQ(cell(model, 1, CompletedTableModel::Files), "1/1");
    // A failed file shows its error text as the status, with the markup left as written.
    EXPECT_EQ(cell(model, 2, CompletedTableModel::Status), "<i>gone</i>");
    EXPECT_EQ(cell(model, 3, CompletedTableModel::Job), "None");
    // The file of job 3 has the same start time as those of job 1, so this fixed date shows that
    // the start is not taken from the files.
    EXPECT_EQ(cell(model, 3, CompletedTableModel::StartedAt), "2000/01/01 00:12:12");

    clickCell(view.table(), 0, CompletedTableModel::Expand);
    EXPECT_FALSE(coreTransferredJobProvider().entryOf(1)->expanded);
    // The two file rows of job 1 are gone; the rows of jobs 1 and 3 remain.
    EXPECT_EQ(model->rowCount(), 2);
    clickCell(view.table(), 0, CompletedTableModel::Delete); // without asking
    EXPECT_FALSE(coreTransferredJobProvider().entryOf(1));
    EXPECT_EQ(model->rowCount(), 1);
    // The provider dropped job 1, so job 3 has moved up to the first row.
    EXPECT_EQ(cell(model, 0, CompletedTableModel::JobId), "3");
}

TEST_F(JobsTab, LogRowsMessagesAndSortByTime)
{
    JobsTabView view(2, {});
    view.resize(1200, 300);
    view.show();
    EXPECT_EQ(view.emptyLabel()->text(), "No logs");
    const QDateTime t0(QDate(2024, 5, 1), QTime(10, 0, 0, 5));
    JobStateLogNotifier& log = jobStateLogProvider();
    log.addLog({t0, "INFO", "Sync", OperationStatus::success, "{\"jobid\":1}"});
    log.addLog({t0.addSecs(60), "ERROR", "Mount", OperationStatus::failed, "Status Code: 500"});
    // Logged last but dated between the other two, so that the order of logging and the order of
    // time give different first rows.
    log.addLog({t0.addSecs(30), "ERROR", "Copy", OperationStatus::exception, "<b>refused</b>"});
    const JobStateLogTableModel* model = view.jobStateLogModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_FALSE(view.showsEmptyText());
    // Newest first, as logged.
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::JobType), "Copy");
    EXPECT_EQ(cell(model, 2, JobStateLogTableModel::Time), "2024-05-01 10:00:00.005");
    EXPECT_EQ(cell(model, 2, JobStateLogTableModel::Message), "Sync request completed successfully.");
    EXPECT_EQ(cell(model, 1, JobStateLogTableModel::Message), "Mount: Error");
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::Details), "<b>refused</b>");

    QHeaderView* header = view.table()->horizontalHeader();
    // Aims 20 pixels into the section, at half the header's height. The position is relative to
    // the viewport, which is where the click is sent.
    const auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 20, header->height() / 2));
    };
    clickHeader(JobStateLogTableModel::JobType); // does not sort
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::JobType), "Copy");
    // Clicks on the Time header go round in three steps: oldest first, newest first, then back to
    // the log's own order.
    clickHeader(JobStateLogTableModel::Time);
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::JobType), "Sync"); // oldest first
    // Dated before every other entry, so under the ascending sort it has to land in the first row
    // although it was logged last.
    log.addLog({t0.addSecs(-5), "INFO", "Delete", OperationStatus::success, "{}"});
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::JobType), "Delete"); // the sort stays
    clickHeader(JobStateLogTableModel::Time);
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::JobType), "Mount");
    clickHeader(JobStateLogTableModel::Time);
    // "Delete" is the oldest entry by time but the last one logged, so its place on top proves
    // that the sort is off and not merely reversed.
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::JobType), "Delete"); // the log's order again
    EXPECT_EQ(cell(model, 1, JobStateLogTableModel::JobType), "Copy");

    log.clear();
    EXPECT_TRUE(view.showsEmptyText());
}

TEST_F(JobsTab, EngineAndFileTextStaysPlainText)
{
    const QString text = "<b>a</b> &amp; <img src=x>\nnext";
    QTextDocument document;
    // Reads the tooltip back as HTML: tags, the entity and the line break must all come out as the
    // characters they were.
    document.setHtml(plainToolTip(text));
    EXPECT_EQ(document.toPlainText(), text);
    EXPECT_TRUE(Qt::mightBeRichText(plainToolTip(text))); // so the tooltip never guesses

    // A selectable cell opens read-only with exactly the text.
    jobStateLogProvider().addLog(
        {QDateTime::currentDateTime(), "ERROR", "Copy", OperationStatus::failed, text});
    // Created after the entry was logged, so the view also has to pick up what the provider
    // already holds.
    JobsTabView view(2, {});
    view.resize(1200, 300);
    view.show();
    // One click opens the text field, which is then found by its object name below the table.
    clickCell(view.table(), 0, JobStateLogTableModel::Details);
    auto* editor = view.table()->findChild<QLineEdit*>("jobsCellText");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->text(), text);
    EXPECT_EQ(view.emptyLabel()->textFormat(), Qt::PlainText);
}

TEST_F(JobsTab, StatusTooltipShowsTheWholeTextAfterTheRestingTime)
{
    registerJob(1, JobGroupType::copy, "work", "docs", "/", "out");
    const QString error = "<b>open</b> docs/a.txt: no such file";
    // Expanded, because the error is looked up in row 1, the row of the failed file below its job.
    coreTransferredJobProvider().setState(
        {TransferredJob{1, {finished("docs/a.txt", error)}, nullptr, true}});
    JobsTabView view(1, {});
    view.resize(1400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint centre =
        view.table()->visualRect(view.jobCompletedModel()->index(1, CompletedTableModel::Status)).center();
    // Timed from before the move: a slow machine may sleep past the resting time inside the
    // wait, and the tooltip is then due. The timer may fire up to 5% early.
    QElapsedTimer rested;
    rested.start();
    QTest::mouseMove(view.table()->viewport(), centre);
    // Half the resting time: normally too early for the tooltip, so it should still be hidden.
    QTest::qWait(JobsTableView::kToolTipDelayMs / 2);
    EXPECT_TRUE(!QToolTip::isVisible() || rested.elapsed() >= JobsTableView::kToolTipDelayMs * 95 / 100)
        << "shown after " << rested.elapsed() << " ms";
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }, 2000));
    // Compared with the escaped form first; the document below then shows that the user reads the
    // original text, tags included.
    EXPECT_EQ(QToolTip::text(), plainToolTip(error));
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), error);
    // The tooltip belongs to the whole application and could still be visible to the next test.
    QToolTip::hideText();
}

TEST_F(JobsTab, HeadersAndEverydayValuesFitTheirColumnsInEveryLanguage)
{
    // Just below the step to the next unit, where four digits stand before the point and the text
    // is at its widest.
    constexpr qint64 kBig = 1073636966; // 1023.9 MB
    registerJob(1, JobGroupType::download, "work", "docs", "/", "home/out");
    getJobGroupInfo(jobGroupKey(1))->totalBytes = kBig;
    // One second makes the speed equal to the size, so the speed column gets a wide value too.
    getJobGroupInfo(jobGroupKey(1))->transferTime = 1;
    // File speeds of 456.99 kB/s and 1023.99 MB/s.
    jobStatsByJobIdProvider().setState(
        {statsRow(1, kBig, kBig,
                  {inFlight("docs/a", kBig, kBig, 467957.76), inFlight("docs/b", 1, kBig, 1073731010.0)})});
    coreTransferredJobProvider().setState({TransferredJob{1, {finished("docs/a.txt")}, nullptr, true}});
    jobStateLogProvider().addLog({QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 5)), "ERROR", "Download",
                                  OperationStatus::failed, "Status Code: 500"});
    std::vector<std::unique_ptr<JobsTabView>> pages;
    for (int tab = 0; tab < 3; ++tab) {
        // Built after the data was set, so each page has rows to measure.
        pages.push_back(std::make_unique<JobsTabView>(tab, OpenRemotesCallback{}));
        pages.back()->resize(1400, 300);
        pages.back()->show();
    }
    // Source, destination and the selectable texts are cut with an ellipsis by design and
    // show whole in their tooltips.
    const auto elidedByDesign = [](const JobsTableModel* model, int column) {
        const JobsColumn& c = model->columns()[column];
        return c.kind != JobsCellKind::text || c.alignment == Qt::AlignLeft;
    };
    for (const QLocale& locale : interfaceLanguages()) {
        // The catalogue of the language; the fonts stay those of the test's application.
        LocaleNotifier::instance().setLocale(locale);
        // Gives the pages time to take over the new language before anything is measured.
        QTest::qWait(20);
        for (const auto& page : pages) {
            const std::string where =
                locale.name().toStdString() + " tab " + page->objectName().toStdString();
            EXPECT_THAT(cutTexts(page.get()), ::testing::IsEmpty()) << where;
            JobsTableView* table = page->table();
            const JobsTableModel* model = table->jobsModel();
            // With an empty table the width checks below would pass without testing anything.
            ASSERT_GT(model->rowCount(), 0) << where;
            for (int column = 0; column < model->columnCount(); ++column) {
                if (elidedByDesign(model, column))
                    continue;
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QString text = cell(model, row, column);
                    // The text has to fit the column width less 16 pixels.
                    EXPECT_LE(table->fontMetrics().horizontalAdvance(text), table->columnWidth(column) - 16)
                        << where << ": " << text.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(cell(pages[0]->table()->jobsModel(), 1, TransferringTableModel::Speed), "456.99 kB/s");
    saveShot(pages[0].get(), "transferring-es_ES.png");
    // The pages go first, so that they do not react to the emptied holders and the language reset
    // that follow. All of these are global and would carry over into later tests.
    pages.clear();
    jobStatsByJobIdProvider().setState({});
    coreTransferredJobProvider().setState({});
    LocaleNotifier::reset();
}

// rclone 1.75 colours parts of its messages: the Log shows the words alone, in its cell, its
// tooltip and the cell's text field.
TEST_F(JobsTab, LogDetailsShowTheEnginesTextWithoutItsColourCodes)
{
    const QString esc(QChar(27));
    // Uses several forms of the code: one number, as in [34m, two numbers, as in [1;31m, and none
    // at all, as in [m. The round brackets around "2 files" belong to the message and have to
    // stay.
    const QString coloured = esc + "[34mdocs/a.txt" + esc + "[0m: " + esc +
                             "[35mModtime not equal in listing" + esc + "[0m (" + esc + "[1;31m2 files" +
                             esc + "[m)";
    const QString plain = "docs/a.txt: Modtime not equal in listing (2 files)";
    jobStateLogProvider().addLog(
        {QDateTime::currentDateTime(), "ERROR", "Sync", OperationStatus::failed, coloured});
    JobsTabView view(2, {});
    view.resize(1200, 300);
    view.show();
    const JobStateLogTableModel* model = view.jobStateLogModel();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(cell(model, 0, JobStateLogTableModel::Details), plain);
    // Cell and tooltip are asked for separately, as each role could return the raw text on its
    // own.
    EXPECT_EQ(model->index(0, JobStateLogTableModel::Details).data(Qt::ToolTipRole).toString(), plain);
    clickCell(view.table(), 0, JobStateLogTableModel::Details);
    auto* editor = view.table()->findChild<QLineEdit*>("jobsCellText");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), plain);
}
