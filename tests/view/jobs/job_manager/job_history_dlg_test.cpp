/*
 * Opens the history dialog for three jobs over an in-memory store and checks its tabs, date range,
 * delete-all question, icons, calendar and translated texts. A date range is shared by the tabs,
 * and a new one makes all three read again, so the fixture's tests follow progress by the number
 * of recorded reads: 3 after opening, then 6, then 9. The clock is fixed at 15 March 2026, which
 * gives the preset buttons known dates. One test does without the fixture, since it needs an
 * engine with a configured remote.
 */
#include "view/jobs/job_manager/job_history_dlg.h"

#include "controller/fetchremotelist.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/temp_preferences.h"
#include "support/view/text_fit.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_tab_item.h"
#include "view/jobs/job_manager/history_fake.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
class JobHistoryDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The times are chosen for the range tests: run 12 starts half a second after 23:59:59 and
        // so falls just outside a range ending that day, and run 31 lies more than a week before
        // the fixed date.
        fake.runs[1] = {run(11, "2026-03-14T08:00:00.000"), run(12, "2026-03-15T23:59:59.500")};
        fake.runs[2] = {run(21, "2026-03-15T09:00:00.000")};
        fake.runs[3] = {run(31, "2026-02-01T09:00:00.000")};
        host.resize(1400, 800);
        host.show();
        dialog = JobHistoryDlg::show(&host, jobs, 2, fake.source());
        ASSERT_TRUE(dialog);
        content = dialog->findChild<JobHistoryDlg*>();
        content->setClock([] { return QDateTime(QDate(2026, 3, 15), QTime(14, 30)); });
        // Each of the three tabs reads once on opening. Waiting for this gives the tests a settled
        // count to start from.
        ASSERT_TRUE(waitUntil([&] { return fake.reads.size() == 3; }));
    }
    void TearDown() override
    {
        // The pointer is null if the dialog has already been deleted, or if it was not opened at
        // all.
        if (dialog)
            dialog->close();
    }
    int rows(int tab) const { return content->tabs()[tab]->model()->rowCount(); }

    // The order of these members matters: the dialog is a child of host, and host is destroyed
    // before the fake whose functions the dialog calls, and before the preferences.
    TempPreferences prefs;
    HistoryFake fake;
    QWidget host;
    // Only the first job has a name. The title is expected to use it even though the dialog opens
    // on the third tab, while the label of an unnamed job is its remote and path.
    QList<JobHistoryTarget> jobs = {
        {1, "Backup", 7, "gdrive", "docs"}, {2, "", 7, "s3", "bucket/a"}, {3, "", 7, "local", "/mnt/b"}};
    QPointer<CustomDialog> dialog;
    JobHistoryDlg* content = nullptr;
};
} // namespace

TEST_F(JobHistoryDialog, OneTabPerDestinationOpenOnTheGivenOne)
{
    ASSERT_EQ(content->tabs().size(), 3);
    EXPECT_EQ(content->selectedTab(), 2);
    EXPECT_EQ(content->tabs()[1]->job().label(), "s3:bucket/a");
    EXPECT_EQ(dialog->findChild<QLabel*>("historyTitle")->text(), "History of Backup");
    EXPECT_EQ(rows(0), 2);
    EXPECT_EQ(rows(2), 1);
    content->selectTab(0);
    EXPECT_EQ(content->selectedTab(), 0);
    saveHistoryShot(dialog, "history_dialog.png");
}

TEST_F(JobHistoryDialog, PresetButtonsPublishWholeDays)
{
    dialog->findChild<CustomFilledButton*>("lastWeekButton")->click();
    ASSERT_TRUE(waitUntil([&] { return fake.reads.size() == 6; }));
    // This reference points into the list of reads and may dangle once another read is appended,
    // so it is used up before the next button is clicked.
    const auto& read = fake.reads.last();
    EXPECT_EQ(*read.from, QDateTime(QDate(2026, 3, 8), QTime(0, 0)));
    EXPECT_EQ(*read.to, QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59)));
    EXPECT_EQ(content->fromField()->edit()->text(), "3/8/2026");
    EXPECT_EQ(content->toField()->edit()->text(), "3/15/2026");
    // The run at 23:59:59.5 of the last day lies outside; February's run too.
    ASSERT_TRUE(waitUntil([&] { return rows(0) == 1 && rows(2) == 0; }));

    // Seven days back from 15 March gave the 8th as the start above; here both ends fall on the
    // 14th, from midnight to 23:59:59.
    dialog->findChild<CustomFilledButton*>("yesterdayButton")->click();
    ASSERT_TRUE(waitUntil([&] { return fake.reads.size() == 9; }));
    EXPECT_EQ(*fake.reads.last().from, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    EXPECT_EQ(*fake.reads.last().to, QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)));
}

TEST_F(JobHistoryDialog, OneDateAlonePublishesNothingAndPickedDatesAreWholeDays)
{
    content->fromField()->pick(QDate(2026, 3, 1));
    EXPECT_EQ(content->fromField()->edit()->text(), "3/1/2026");
    // No read is expected, so there is nothing to poll for; the short wait lets an unwanted one
    // turn up.
    QTest::qWait(50);
    EXPECT_EQ(fake.reads.size(), 3);
    // An ignored date must not complete the range either, so the count stays at 3 although a start
    // date is already set.
    content->toField()->pick(QDate(1999, 12, 31)); // outside the picker's years: ignored
    EXPECT_EQ(fake.reads.size(), 3);
    content->toField()->pick(QDate(2026, 3, 14));
    ASSERT_TRUE(waitUntil([&] { return fake.reads.size() == 6; }));
    EXPECT_EQ(*fake.reads.last().to, QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)));
    // Of job 1's two runs, the one on the 14th is inside the range and the one on the 15th is not.
    ASSERT_TRUE(waitUntil([&] { return rows(0) == 1; }));
}

TEST_F(JobHistoryDialog, DeleteAllAsksThenEmptiesTheSelectedJobAndShowsEveryRun)
{
    content->selectTab(1);
    dialog->findChild<CustomFilledButton*>("todayButton")->click();
    ASSERT_TRUE(waitUntil([&] { return fake.reads.size() == 6; }));

    // Returns null if no question appears, so callers must check the result. EXPECT is used inside
    // because a failing ASSERT returns without a value, which does not compile in a lambda that
    // returns a pointer. The visibility test passes over the question cancelled earlier, which may
    // still exist as a hidden child.
    const auto confirm = [&] {
        content->deleteAll();
        CustomDialog* asked = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (auto* d : host.findChildren<CustomDialog*>("confirmDeleteAllDialog"))
                if (d->isVisible())
                    asked = d;
            return asked != nullptr;
        }));
        return asked;
    };
    CustomDialog* asked = confirm();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->findChild<QLabel*>("deleteAllMessage")->text().contains("s3:bucket/a"));
    asked->findChild<CustomFilledButton*>("cancelButton")->click();
    QTest::qWait(30);
    EXPECT_FALSE(fake.calls.contains("removeAll 2"));

    asked = confirm();
    ASSERT_TRUE(asked);
    // Forgets the earlier reads, so that the first call recorded from here on shows that the
    // removal comes before the tabs read again.
    fake.calls.clear();
    asked->findChild<CustomFilledButton*>("deleteButton")->click();
    ASSERT_TRUE(waitUntil([&] { return fake.reads.size() == 9; }));
    EXPECT_EQ(fake.calls.first(), "removeAll 2");
    EXPECT_FALSE(fake.reads.last().from); // every tab reads without a range
    // With today's range job 1 had no rows, as run 12 starts half a second too late. Both of its
    // runs and the February run are back, which shows that the range was dropped for all tabs and
    // not just for the emptied one.
    ASSERT_TRUE(waitUntil([&] { return rows(0) == 2 && rows(1) == 0 && rows(2) == 1; }));
    // The field keeps the date of the last preset although the tables no longer apply it.
    EXPECT_EQ(content->fromField()->edit()->text(), "3/15/2026");
}

TEST(JobHistoryTabs, EachTabShowsItsDestinationRemotesIcon)
{
    TempPreferences prefs;
    EngineSession session(QStringLiteral("[gdrive]\ntype = memory\n"));
    ASSERT_TRUE(session.ok());
    // The remotes' details must be loaded before the dialog opens, since its tab icons are
    // compared with what this provider knows. The remote "gone" is deliberately absent from the
    // engine's configuration.
    runTask(fetchRemoteListProvider().fetchAllRemoteDetails());
    ASSERT_TRUE(fetchRemoteListProvider().getRemoteItem(QStringLiteral("gdrive")));
    HistoryFake fake;
    QWidget host;
    host.resize(1400, 800);
    host.show();
    const QList<JobHistoryTarget> jobs = {{1, "Backup", 7, "gdrive", "docs"}, {2, "", 7, "gone", "a"}};
    QPointer<CustomDialog> dialog = JobHistoryDlg::show(&host, jobs, 0, fake.source());
    ASSERT_TRUE(dialog);
    const QList<CustomTabItem*> tabs = dialog->findChildren<CustomTabItem*>();
    ASSERT_EQ(tabs.size(), 2);
    // The configured remote has its own icon; a remote the engine no longer has, none.
    ASSERT_TRUE(tabs[0]->options().leadingImage);
    EXPECT_EQ(*tabs[0]->options().leadingImage,
              fetchRemoteListProvider().getRemoteItem("gdrive")->getIconImage(20));
    EXPECT_FALSE(tabs[1]->options().leadingImage);
    dialog->close();
}

TEST_F(JobHistoryDialog, TheDatePickerOpensWholeOnTheScreenNearItsBottom)
{
    const QRect area = host.screen()->availableGeometry();
    QToolButton* button = content->fromField()->findChild<QToolButton*>(QStringLiteral("calendarButton"));
    ASSERT_TRUE(button);
    // The window moved so that the field sits just above the screen's bottom edge.
    const QPoint field = content->fromField()->mapTo(&host, QPoint(0, content->fromField()->height()));
    // Puts the lower edge of the field about 40 pixels above the bottom of the usable screen. With
    // a bottom of 1079 and the field's edge at 100 inside the window, the window moves to y = 939.
    // A calendar opened straight below the field would run off the screen.
    host.move(host.x(), area.bottom() - 40 - field.y());
    QApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    QCalendarWidget* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The calendar is looked for among the top-level windows, as it is a window of its own and
        // not a widget inside the dialog.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<QCalendarWidget*>(w); c && c->isVisible())
                picker = c;
        return picker != nullptr;
    }));
    EXPECT_TRUE(area.contains(picker->frameGeometry()))
        << picker->frameGeometry().y() << "+" << picker->frameGeometry().height() << " in " << area.height();
    picker->close();
}

// The run table's column titles fit, or end in "…" keeping their first letters, in every
// language of the program.
TEST_F(JobHistoryDialog, TheColumnTitlesFitOrEndInAnEllipsisInEveryLanguage)
{
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        // Delivers the pending events of the language switch, so that the texts measured next are
        // the new ones.
        QCoreApplication::processEvents();
        EXPECT_THAT(cutTexts(content->tabs()[content->selectedTab()]), ::testing::IsEmpty())
            << locale.name().toStdString();
        // The date fields of a dialog opened in the language show their whole hint.
        QPointer<CustomDialog> opened = JobHistoryDlg::show(&host, jobs, 0, fake.source());
        // The dialog opened by the fixture had its language changed while open; this second one is
        // built in the language from the start.
        ASSERT_TRUE(opened);
        auto* history = opened->findChild<JobHistoryDlg*>();
        ASSERT_TRUE(waitUntil([&] { return history->isVisible(); }));
        for (const char* field : {"fromField", "toField"})
            EXPECT_THAT(cutTexts(history->findChild<QWidget*>(field)), ::testing::IsEmpty())
                << locale.name().toStdString();
        opened->close();
    }
    // The interface language applies to the whole process, so later tests would otherwise run in
    // the last language of the loop.
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}
