/*
 * Drives a real tab bar and checks its geometry, its selection and its clear button. The tests
 * change the global log setting and the global job and log holders, then read the effect from the
 * widget. Selections are also checked through the usage collector, where the newest event alone
 * counts.
 */
#include "view/jobs/jobs_tab/jobs_tab_bar.h"

#include "view/components/custom_tab_item.h"
#include "view/jobs/jobs_tab/jobs_pane_fixture.h"

#include <QToolButton>

namespace {

using JobsBar = JobsPaneTest;

// Empty when nothing was recorded or when the newest event is of another kind; earlier tab events
// are not searched for.
QString lastTabEvent()
{
    const auto& events = UsageDataCollector::instance().events();
    if (events.isEmpty() || events.last().name != "click_jobs_tab")
        return {};
    return events.last().parameters.value("tab").toString();
}

} // namespace

TEST_F(JobsBar, TabWidthsFollowThePaneAndTheLogSetting)
{
    JobsTabBarView bar({});
    bar.show();
    // The expected width is (pane width - 32) / tabs, rounded down and capped at 150. So 482 gives
    // 450 / 3 = 150, 481 gives 449 / 3 = 149, and 1000 would give 322 but stops at 150.
    const struct
    {
        bool log;
        int width;
        int tabs;
        int tabWidth;
    } cases[] = {
        {true, 482, 3, 150},  {true, 1000, 3, 150},
        {true, 481, 3, 149},  {true, 400, 3, (400 - 32) / 3},
        {false, 332, 2, 150}, {false, 300, 2, (300 - 32) / 2},
    };
    for (const auto& c : cases) {
        settingsControllerProvider().updateShowJobStateLog(c.log);
        bar.resize(c.width, 250);
        // Lets pending layout events run before sizes are read.
        QCoreApplication::processEvents();
        SCOPED_TRACE(::testing::Message() << c.width << (c.log ? " with log" : " without log"));
        EXPECT_EQ(bar.visibleTabCount(), c.tabs);
        EXPECT_EQ(bar.tabWidth(), c.tabWidth);
        // The Log tab stays in tabs() when it is switched off; it is hidden, not removed.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bar.tabs()[i]->isVisible(), i < c.tabs) << i;
        EXPECT_EQ(bar.tabs()[0]->width(), c.tabWidth);
    }
    settingsControllerProvider().updateShowJobStateLog(true);
    EXPECT_EQ(bar.tabs()[0]->options().label, "Transfer");
    EXPECT_EQ(bar.tabs()[1]->options().label, "Completed");
    EXPECT_EQ(bar.tabs()[2]->options().label, "Log");
}

TEST_F(JobsBar, SelectingTabsRecordsThemAndShowsTheClearButtonWhereItClears)
{
    JobsTabBarView bar({});
    bar.resize(900, 250);
    bar.show();
    EXPECT_EQ(bar.selectedIndex(), 0);
    EXPECT_FALSE(bar.clearButton()->isVisible());

    QTest::mouseClick(bar.tabs()[1], Qt::LeftButton);
    EXPECT_EQ(lastTabEvent(), "Completed");
    EXPECT_EQ(bar.selectedIndex(), 1);
    EXPECT_TRUE(bar.pages()[1]->isVisible());
    EXPECT_FALSE(bar.pages()[0]->isVisible());
    EXPECT_TRUE(bar.clearButton()->isVisible());
    EXPECT_EQ(bar.clearButton()->toolTip(), "Clear All Completed Jobs");
    // Without this, the event of the click above would satisfy the next check.
    UsageDataCollector::instance().clear();
    bar.selectTab(1); // already selected: recorded again
    EXPECT_EQ(lastTabEvent(), "Completed");

    TransferredItem item;
    item.name = QStringLiteral("f");
    coreTransferredJobProvider().setState({TransferredJob{1, {item}, nullptr, false}});
    // The button acts on the selected tab: here it empties the transferred jobs, further down the
    // log.
    bar.clearButton()->click();
    EXPECT_TRUE(coreTransferredJobProvider().state().isEmpty());
    EXPECT_TRUE(bar.pages()[1]->view()->showsEmptyText());

    bar.selectTab(2);
    EXPECT_EQ(lastTabEvent(), "Log");
    EXPECT_EQ(bar.clearButton()->toolTip(), "Clear All Logs");
    jobStateLogProvider().addLog(
        {QDateTime::currentDateTime(), "INFO", "Sync", OperationStatus::success, "{}"});
    EXPECT_FALSE(bar.pages()[2]->view()->showsEmptyText());
    bar.clearButton()->click();
    EXPECT_TRUE(jobStateLogProvider().state().isEmpty());

    // The Log tab going while selected hands over to the Transfer tab.
    settingsControllerProvider().updateShowJobStateLog(false);
    EXPECT_EQ(bar.selectedIndex(), 0);
    EXPECT_FALSE(bar.clearButton()->isVisible());
    EXPECT_FALSE(bar.tabs()[2]->isVisible());

    // The hand-over has already selected this tab, yet the call is recorded. The event says
    // "Transferring" while the tab's label reads "Transfer".
    bar.selectTab(0);
    EXPECT_EQ(lastTabEvent(), "Transferring");
    EXPECT_FALSE(bar.clearButton()->isVisible());
}
