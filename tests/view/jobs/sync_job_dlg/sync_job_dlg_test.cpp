/*
 * Drives the sync-job form and its dialogs as a user would, through clicks, keys and child widgets
 * found by object name, and checks the values, JSON record, schedule preview and file results that
 * come out. The fixture fills two panels in a process-wide store, and the form takes its source
 * and destination from them. Some cases build the form alone with prepared browse answers, others
 * open the full dialog and let a real engine session do a dry run or a copy. Theme, interface
 * language and the filter tree are also shared by the whole process, so a case that changes one
 * has to put it back. Several cases also save screenshots, which are for looking at and are not
 * compared with anything.
 */
#include "view/jobs/sync_job_dlg/sync_job_dlg.h"

#include "controller/provider/job_status_provider.h"
#include "model/filter_tree_node.h"
#include "model/sync_items_info.h"
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/async.h"
#include "support/engine_session.h"
#include "support/temp_preferences.h"
#include "support/view/pixel_contrast.h"
#include "support/view/text_fit.h"
#include "util/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/theme_apply.h"
#include "view/components/view_resources.h"
#include "view/jobs/sync_job_dlg/filter_tree_view.h"
#include "view/jobs/sync_job_dlg/step_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOption>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The environment variable wins over the folder in the temp directory. The folder is made on every
// call, so callers can save into the result at once.
QString shotsDir()
{
    const QString dir =
        qEnvironmentVariable("VELLORAM_SHOTS_DIR", QDir::tempPath() + QStringLiteral("/velloram-shots"));
    QDir().mkpath(dir);
    return dir;
}

// Hands the same theme to the provider and to the application, so that widgets asking the provider
// and widgets painted with the application's look do not end up with different colours.
void useTheme(Brightness brightness)
{
    const AppTheme theme =
        createTheme(kBlueThemeColor, brightness, QLocale(QLocale::English, QLocale::UnitedStates));
    appThemeProvider().setState(theme);
    applyAppTheme(theme);
}

// A browse dialog that answers with the next of its prepared choices.
struct FakeBrowse
{
    // Used up from the front, one per browse. A nullopt entry stands for a cancelled browse.
    QList<std::optional<SyncInfo>> answers;
    // Start folders the form passed in, one per browse, in the order of the calls.
    QList<SyncInfo> starts;
    BrowseFolder function()
    {
        // The function keeps a pointer to this object, so the FakeBrowse has to outlive every form
        // that was given it.
        return [this](QWidget*, SyncInfo start) -> QCoro::Task<std::optional<SyncInfo>> {
            starts << start;
            // With no answers left the browse counts as cancelled, because takeFirst must not be
            // called on an empty list.
            co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

// Gives each case a light theme, a local folder in panel 0, a remote folder in panel 1 and a
// visible host window to serve as parent for dialogs.
class SyncJobDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initViewResources();
        useTheme(Brightness::light);
        // The store is a singleton and keeps what an earlier case wrote, so both panels are set
        // again here. Cases that need other folders overwrite them before they build a form.
        SyncItemsInfo::instance().localPaths = {QStringLiteral("/")};
        SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), QStringLiteral("/home/ann"));
        SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("gdrive:"), QStringLiteral("Photos"));
        host.resize(1000, 800);
        host.show();
        // A fatal failure in SetUp makes the test framework skip the case's body, so no case runs
        // against a host that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override
    {
        // Deleting a dialog also deletes the dialogs it owns, which may be later in this list. The
        // QPointer then turns null, and deleting null does nothing.
        QList<QPointer<QWidget>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                dialogs << w;
        for (const QPointer<QWidget>& w : dialogs)
            delete w.data();
        // A case may have left the dark theme on, and the theme outlives the fixture.
        useTheme(Brightness::light);
    }

    // Builds the form without the dialog around it and shows it, since isVisible is false for the
    // children of a widget that is not shown. The tab index picks the panel that becomes the
    // source. The caller owns the form, so it is gone before TearDown runs.
    std::unique_ptr<SyncJobState> form(SyncJobDlgType type, int tabIndex = 0)
    {
        SyncJobState::Collaborators c;
        c.browse = browse.function();
        auto f = std::make_unique<SyncJobState>(type, tabIndex, nullptr, c);
        f->show();
        return f;
    }

    // Finds the visible dialogs with this object name. A dialog that is a window and also a
    // descendant of another window can be listed more than once, so the result is good for isEmpty
    // and first, not for counting.
    static QList<CustomDialog*> openDialogs(const QString& name)
    {
        QList<CustomDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            for (CustomDialog* d : w->findChildren<CustomDialog*>(name))
                if (d->isVisible())
                    out << d;
        // findChildren looks at descendants only and never returns the widget it is called on, so
        // the top-level widgets are tested themselves in a second pass.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CustomDialog*>(w); d && d->objectName() == name && d->isVisible())
                out << d;
        return out;
    }

    QWidget host;
    FakeBrowse browse;
};

} // namespace

// Opens the form once per mode and compares it on the first and on the last step. Standalone has
// three steps and ends in "run"; add and edit have four and end in "save".
TEST_F(SyncJobDialog, ModesDecideStepsTitleAndLastButton)
{
    struct Case
    {
        SyncJobDlgType type;
        int steps;
        const char* title;
        const char* last;
        bool saveToJobs;
    };
    for (const Case& c : {Case{SyncJobDlgType::add, 4, "Add Job", "save", false},
                          Case{SyncJobDlgType::edit, 4, "Edit Job", "save", false},
                          Case{SyncJobDlgType::standalone, 3, "Sync", "run", true}}) {
        auto f = form(c.type);
        EXPECT_EQ(f->stepCount(), c.steps);
        EXPECT_EQ(f->findChild<QLabel*>("syncJobTitle")->text(), c.title);
        // Asking for step 4 in the three-step mode gives null, so callers have to know the step
        // count before they use the indicator.
        EXPECT_EQ(f->stepIndicator(4) != nullptr, c.steps == 4);
        EXPECT_EQ(f->button("saveToJobs") != nullptr, c.saveToJobs);
        EXPECT_FALSE(f->button("previous")->isEnabled());
        // The closing button exists from the start but is hidden. On the last step it is shown and
        // "next" is hidden.
        EXPECT_FALSE(f->button(c.last)->isVisible());
        // The job name field is on the page in add and edit mode only.
        EXPECT_EQ(f->field("jobName")->isVisibleTo(f.get()), c.type != SyncJobDlgType::standalone);
        f->goToStep(c.steps);
        EXPECT_TRUE(f->button(c.last)->isVisible()) << c.title;
        EXPECT_FALSE(f->button("next")->isVisible());
        EXPECT_TRUE(f->button("dryRun")->isVisible());
    }
}

TEST_F(SyncJobDialog, StepsAreVisitedByNextAndTheList)
{
    auto f = form(SyncJobDlgType::add);
    f->next();
    f->next();
    EXPECT_TRUE(f->visited(1) && f->visited(2) && f->visited(3));
    EXPECT_TRUE(f->stepIndicator(3)->isCurrent());
    f->previous();
    EXPECT_TRUE(f->stepIndicator(3)->isVisited());
    // Going back moves the current mark to another entry but leaves the visited mark of step 3 in
    // place.
    EXPECT_FALSE(f->stepIndicator(3)->isCurrent());

    auto g = form(SyncJobDlgType::add);
    g->next();
    g->previous();
    EXPECT_FALSE(g->visited(2)); // Next marks the step left, not the one reached
    // A tap on the fourth entry goes there directly.
    QTest::mouseClick(g->stepIndicator(4), Qt::LeftButton);
    // The click jumps from step 1 to step 4 without passing 2 and 3, and the step it lands on
    // counts as visited at once.
    EXPECT_EQ(g->currentStep(), 4);
    EXPECT_TRUE(g->visited(4));
}

// Checks how panel contents turn into source and destination, and that extra destinations and
// two-way mode shut each other out.
TEST_F(SyncJobDialog, StorageStartsFromThePanelsAndKeepsExtraDestinationsOneWay)
{
    // Tab 1 makes the remote panel the source: "gdrive:" loses its colon and "Photos" gains a
    // leading slash. The local panel becomes the destination.
    auto f = form(SyncJobDlgType::add, 1);
    SyncJobValues v = f->values();
    EXPECT_EQ(v.srcRemote, "gdrive");
    EXPECT_EQ(v.srcPath, "/Photos");
    EXPECT_EQ(v.dstRemote, "/");
    EXPECT_EQ(v.dstPath, "/home/ann");
    EXPECT_TRUE(v.jobName.startsWith("Job_"));

    // The other panel has no tab: no destination is chosen, and nothing can start or be saved.
    SyncItemsInfo::instance().setSyncInfo(1, QString(), QString());
    for (SyncJobDlgType type : {SyncJobDlgType::add, SyncJobDlgType::standalone}) {
        auto g = form(type, 0);
        EXPECT_EQ(g->values().srcRemote, "/");
        EXPECT_TRUE(g->values().dstRemote.isEmpty());
        EXPECT_EQ(g->values().dstPath, "/");
        // Even on the last step, where these buttons are shown, the empty destination keeps them
        // disabled.
        g->goToStep(g->stepCount());
        EXPECT_FALSE(g->button("dryRun")->isEnabled());
        EXPECT_FALSE(g->button(type == SyncJobDlgType::add ? "save" : "run")->isEnabled());
    }

    // The three clicks below take these answers in order. The box remote has an empty path, which
    // is stored as "/". The cancelled browse and the answer without a remote add nothing, so one
    // destination is left.
    browse.answers = {SyncInfo{"box", ""}, std::nullopt, SyncInfo{"", "x"}};
    QTest::mouseClick(f->button("addDestination"), Qt::LeftButton);
    QTest::mouseClick(f->button("addDestination"), Qt::LeftButton); // cancelled
    QTest::mouseClick(f->button("addDestination"), Qt::LeftButton); // no remote chosen
    // Fatal on purpose: the next line reads element 0, which must exist.
    ASSERT_EQ(f->values().extraDestinations.size(), 1);
    EXPECT_EQ(f->values().extraDestinations[0], (ExtraDestination{"box", "/", std::nullopt}));
    auto* twoWay = f->findChild<QRadioButton*>("twoWay");
    // One extra destination is enough to disable two-way. Removing it enables two-way again, and
    // choosing two-way then disables the button that adds destinations.
    EXPECT_FALSE(twoWay->isEnabled());
    QTest::mouseClick(f->findChild<QPushButton*>("removeDestination"), Qt::LeftButton);
    EXPECT_TRUE(f->values().extraDestinations.isEmpty());
    EXPECT_TRUE(twoWay->isEnabled());
    twoWay->setChecked(true);
    EXPECT_FALSE(f->button("addDestination")->isEnabled());
    EXPECT_TRUE(f->findChild<QLabel*>("notice")->text().contains("Bisync"));

    // The job name keeps its characters and 80 of them.
    QLineEdit* name = f->field("jobName");
    // The field starts with a generated name, which would otherwise count towards the length
    // limit.
    name->clear();
    QTest::keyClicks(name, "a.b_c-(d) 9");
    EXPECT_EQ(name->text(), "ab_c-(d) 9");
    // Ten characters are already in the field because only the dot was refused. Of the 80 typed
    // here 70 still fit, which gives 80 in all.
    QTest::keyClicks(name, QString(80, 'x'));
    EXPECT_EQ(name->text().size(), 80);
}

// Checks the number fields in three places: the arrow button, the button that restores defaults,
// and buildConfigJson, which decides whether a value is accepted.
TEST_F(SyncJobDialog, NumberFieldsAreBoundedAndDefaultsRestored)
{
    auto f = form(SyncJobDlgType::add);
    f->goToStep(2);
    QLineEdit* transfers = f->field("transfers");
    transfers->setText("1");
    // Searching from the field's own parent ties the button to this field, since the name "down"
    // does not say which number it changes.
    auto* down = transfers->parentWidget()->findChild<QToolButton*>("down");
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(transfers->text(), "0");
    QTest::mouseClick(down, Qt::LeftButton);
    // The arrow goes below what a record accepts: from "1" two clicks give "0" and then "-1". The
    // range is applied when the record is built.
    EXPECT_EQ(transfers->text(), "-1");

    f->findChild<QRadioButton*>("twoWay")->setChecked(true);
    f->findChild<QCheckBox*>("resync")->setChecked(true);
    f->findChild<QCheckBox*>("checksum")->setChecked(true);
    QTest::mouseClick(f->button("restoreDefault"), Qt::LeftButton);
    EXPECT_EQ(transfers->text(), "4");
    EXPECT_FALSE(f->findChild<QCheckBox*>("checksum")->isChecked());
    // The restore resets transfers and checksum but leaves resync ticked.
    EXPECT_TRUE(f->findChild<QCheckBox*>("resync")->isChecked());
    f->findChild<QRadioButton*>("oneWay")->setChecked(true);
    EXPECT_FALSE(f->findChild<QCheckBox*>("resync")->isVisibleTo(f.get()));
    EXPECT_TRUE(f->values().resyncEnabled); // hidden, still kept

    struct Case
    {
        const char* field;
        const char* text;
        bool accepted;
    };
    // Each row sits at or past a limit. Transfers take 64 but neither 65 nor 0, while multi-thread
    // streams take 0 but not 9. Retries refuse 0, a letter and an empty text.
    for (const Case& c :
         {Case{"transfers", "64", true}, Case{"transfers", "65", false}, Case{"transfers", "0", false},
          Case{"multiThreadStreams", "0", true}, Case{"multiThreadStreams", "9", false},
          Case{"numEqualityCheckers", "0", false}, Case{"retries", "0", false}, Case{"retries", "x", false},
          Case{"retries", "", false}}) {
        SyncJobValues v;
        // Both remotes are filled and the other fields keep their defaults, so only the field
        // under test differs from one row to the next.
        v.srcRemote = v.dstRemote = "/";
        if (QString(c.field) == "transfers")
            v.transfers = c.text;
        else if (QString(c.field) == "multiThreadStreams")
            v.multiThreadStreams = c.text;
        else if (QString(c.field) == "numEqualityCheckers")
            v.numEqualityCheckers = c.text;
        else
            v.retries = c.text;
        QString error;
        // The error text goes with the result: a refusal returns no record and fills the text, and
        // an accepted value leaves it empty.
        EXPECT_EQ(buildConfigJson(v, &error).has_value(), c.accepted) << c.field << " " << c.text;
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.field;
    }
    SyncJobValues size;
    size.maxSizeEnabled = true;
    size.maxSize = "ten";
    // The error argument is optional; a caller that only needs yes or no leaves it out.
    EXPECT_FALSE(buildConfigJson(size));
    size.maxSizeEnabled = false; // off: stored as typed
    ASSERT_TRUE(buildConfigJson(size));

    // A refused value stops the dry run with the error dialog.
    transfers->setText("100");
    // 100 is above the limit of 64, so the dry run reports false instead of starting.
    EXPECT_FALSE(f->performDryRun());
    bool shown = false;
    // All widgets are searched because the error appears in a dialog of its own. Only a visible
    // label counts, so text in a hidden dialog cannot satisfy the check.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* l = qobject_cast<QLabel*>(w);
            l && l->isVisible() && l->text().contains("Number of file transfers"))
            shown = true;
    EXPECT_TRUE(shown);
}

// Checks the stored record both as text and as parsed JSON, because each shows something the other
// cannot.
TEST_F(SyncJobDialog, RecordHasAllKeysInOrder)
{
    SyncJobValues v;
    v.srcRemote = "/";
    v.srcPath = "/a";
    // The blanks are there to be removed: " 5, 10 " is stored as "5,10".
    v.minutes = " 5, 10 ";
    v.excludeRules = {"*.iso"};
    v.excludeRulesEnabled = {"*.iso"};
    v.excludeRulesEnabledGroups = {"Others"};
    // Dereferencing is valid only because these values are accepted; a refused record would leave
    // the optional empty.
    const QString json = *buildConfigJson(v);
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(o.size(), 29);
    // Key order has to be checked on the raw text, since QJsonObject sorts its keys. No
    // destination was set, so the target is written as null and not left out.
    EXPECT_TRUE(json.startsWith(R"({"source":"/","sourcePath":"/a","target":null,)")) << json.toStdString();
    EXPECT_TRUE(json.endsWith(R"("minutes":"5,10","hours":"","daysOfWeek":"","daysOfMonth":"","months":"",)"
                              R"("localRemotePathsAbsolute":true,"excludeRulesEnabledGroups":["Others"]})"))
        << json.toStdString();
    // The form holds these as text, but the record must hold numbers: toInt returns 0 for a JSON
    // string, so a quoted "4" would fail here.
    EXPECT_EQ(o["transfers"].toInt(), 4);
    EXPECT_EQ(o["numEqualityCheckers"].toInt(), 8);
    EXPECT_EQ(o["retries"].toInt(), 3);
    EXPECT_EQ(o["excludeRulesEnabled"].toArray(), QJsonArray{"*.iso"});
}

// Feeds the rule field a padded rule, its duplicate and two blank texts, and expects a single
// trimmed rule.
TEST_F(SyncJobDialog, CustomRulesAreTrimmedOnceAndEmptyOnesRefused)
{
    auto f = form(SyncJobDlgType::add);
    f->goToStep(3);
    QLineEdit* entry = f->field("customRule");
    // The first text is stored as "*.tmp". The second equals that trimmed form and is dropped as a
    // duplicate, and the last two have nothing left after trimming.
    for (const char* text : {"  *.tmp  ", "*.tmp", "   ", ""}) {
        entry->setText(text);
        QTest::mouseClick(f->button("addRule"), Qt::LeftButton);
        // The field is emptied whether the rule was taken or refused.
        EXPECT_TRUE(entry->text().isEmpty());
    }
    EXPECT_EQ(f->values().excludeRules, QStringList{"*.tmp"});
}

// Covers two levels of checking: the field filters what is typed, and Simulate tests the whole
// schedule, which can still be wrong after each key was accepted.
TEST_F(SyncJobDialog, ScheduleFieldsTakeOnlyWhatCanRunAndSimulateNamesTheWrongField)
{
    auto f = form(SyncJobDlgType::add);
    f->goToStep(4);
    QPushButton* simulate = f->findChild<QPushButton*>("simulate");
    EXPECT_FALSE(simulate->isEnabled());
    // The schedule fields can be edited while scheduling is off; only Simulate waits for the
    // checkbox.
    EXPECT_TRUE(f->field("minutes")->isEnabled());
    f->findChild<QCheckBox*>("schedulingEnabled")->setChecked(true);
    EXPECT_TRUE(simulate->isEnabled());

    // What the user types: an edit beyond the field's bounds or syntax is not taken.
    struct Typed
    {
        const char* field;
        const char* keys;
        const char* kept;
    };
    // Keys arrive one at a time, so unfinished text such as "6-" has to be allowed. "99" keeps its
    // first 9 because minutes end at 59, and "24" keeps the 2 because hours end at 23. In "1x2"
    // only the x is dropped and the 2 after it is still taken.
    for (const Typed& t : std::initializer_list<Typed>{{"minutes", "99", "9"},
                                                       {"minutes", "0-59/15", "0-59/15"},
                                                       {"hours", "24", "2"},
                                                       {"daysOfWeek", "6-9", "6-"},
                                                       {"daysOfWeek", "1,3-5", "1,3-"},
                                                       {"daysOfMonth", "31", "31"},
                                                       {"months", "1x2", "12"}}) {
        SCOPED_TRACE(std::string(t.field) + " " + t.keys);
        QLineEdit* field = f->field(t.field);
        field->clear();
        QTest::keyClicks(field, t.keys);
        EXPECT_EQ(field->text(), t.kept);
    }
    f->field("daysOfMonth")->clear();
    // insert offers the text as one edit, so it is refused as a whole. Typed key by key, an
    // accepted beginning would have stayed.
    f->field("daysOfMonth")->insert("0-5"); // a paste below the bound
    EXPECT_EQ(f->field("daysOfMonth")->text(), "");

    // Simulate names the first field the scheduler could not read and keeps its text.
    const auto alertText = [&] {
        // Collects the label texts of all visible dialogs under the form. An empty result
        // therefore means that no alert is showing.
        QString text;
        for (CustomDialog* d : f->findChildren<CustomDialog*>())
            if (d->isVisible())
                for (QLabel* l : d->findChildren<QLabel*>())
                    text += l->text() + u'|';
        return text;
    };
    const auto closeAlerts = [&] {
        for (CustomDialog* d : f->findChildren<CustomDialog*>())
            d->reject();
        // Waits until the alert is gone, so that the next round cannot take the old text for a new
        // alert.
        waitUntil([&] { return alertText().isEmpty(); }, 2000);
    };
    // The table is built again with every preview.
    const auto firstRun = [&] {
        // Looked up again on each call, because a pointer from before a preview could be stale.
        // "no table" differs from an empty cell, so an expected "" also proves that the table
        // exists.
        QTableWidget* table = f->findChild<QTableWidget*>("runTable");
        return table && table->item(0, 1) ? table->item(0, 1)->text() : QStringLiteral("no table");
    };
    for (const auto& [field, text, named] : {std::tuple{"minutes", "1,3-", "Minute: \"1,3-\""},
                                             std::tuple{"daysOfWeek", "5-2", "Day of Week: \"5-2\""}}) {
        SCOPED_TRACE(field);
        // All five fields are emptied first, so the alert can only be about the field set below.
        // Hours get a valid "2".
        for (const char* name : {"minutes", "hours", "daysOfWeek", "daysOfMonth", "months"})
            f->field(name)->clear();
        f->field("hours")->setText("2");
        // setText is not held back by the field's input check, so it can leave text such as "5-2"
        // that Simulate then has to refuse.
        f->field(field)->setText(text);
        QTest::mouseClick(simulate, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !alertText().isEmpty(); }, 2000));
        EXPECT_TRUE(alertText().contains(QString::fromUtf8(named))) << alertText().toStdString();
        EXPECT_EQ(f->field(field)->text(), text);
        EXPECT_EQ(firstRun(), ""); // no preview of a schedule that cannot run
        f->grab().save(shotsDir() + QStringLiteral("/schedule_refused_%1.png").arg(field));
        closeAlerts();
    }
    // Hours still hold "2" from the last round, so with minute 0 the runs fall at 02:00 on the
    // chosen weekdays.
    f->field("minutes")->setText("0");
    f->field("daysOfWeek")->setText(" 1, 3 "); // blanks go
    QTest::mouseClick(simulate, Qt::LeftButton);
    EXPECT_EQ(f->field("daysOfWeek")->text(), "1,3");
    EXPECT_TRUE(alertText().isEmpty());
    // Only the time is compared, because the date depends on the day the test runs.
    EXPECT_TRUE(firstRun().endsWith("02:00")) << firstRun().toStdString();
    f->grab().save(shotsDir() + QStringLiteral("/schedule_accepted.png"));
}

// Tests the schedule widgets on their own with fixed dates, so the expected labels and rows do not
// depend on today.
TEST(ScheduleWidgets, MonthTabsTableAndCalendarShowThePreview)
{
    initViewResources();
    SchedulePreview oneYear;
    oneYear.years = {QDateTime(QDate(2030, 1, 1), QTime())};
    oneYear.months = {QDateTime(QDate(2030, 3, 1), QTime()), QDateTime(QDate(2030, 4, 1), QTime())};
    // An index into the months list: 1 is April 2030, the second tab.
    oneYear.selectedMonth = 1;
    oneYear.runTimes = {QDateTime(QDate(2030, 3, 4), QTime(2, 20)),
                        QDateTime(QDate(2030, 3, 4), QTime(3, 20)),
                        QDateTime(QDate(2030, 4, 1), QTime(2, 20))};
    // The builder returns a widget without a parent, so the unique_ptr has to own it. The empty
    // callback is enough here because no tab is clicked.
    std::unique_ptr<QWidget> tabs(buildMonthTabs(oneYear, {}));
    QList<QPushButton*> buttons = tabs->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // Within a single year the tab shows just the month and is 40 wide. Once the preview spans two
    // years the same tabs read "2030-04" and are 80 wide.
    EXPECT_EQ(buttons[0]->text(), "03");
    EXPECT_EQ(buttons[0]->width(), 40);
    EXPECT_TRUE(buttons[1]->isChecked());

    SchedulePreview twoYears = oneYear;
    twoYears.years << QDateTime(QDate(2031, 1, 1), QTime());
    twoYears.selectedMonth = 9; // beyond the tabs: none selected
    int chosen = -1;
    // reset deletes the first strip and its buttons, so the list has to be fetched again before it
    // is used.
    tabs.reset(buildMonthTabs(twoYears, [&](int i) { chosen = i; }));
    buttons = tabs->findChildren<QPushButton*>();
    EXPECT_EQ(buttons[1]->text(), "2030-04");
    EXPECT_EQ(buttons[1]->width(), 80);
    EXPECT_FALSE(buttons[0]->isChecked() || buttons[1]->isChecked());
    buttons[1]->click();
    EXPECT_EQ(chosen, 1);

    std::unique_ptr<QTableWidget> table(buildRunTable(oneYear.runTimes));
    // The table has ten rows even for three runs. The number column counts from 1, so row 9 shows
    // "10", and row 3 is the first with an empty time.
    EXPECT_EQ(table->rowCount(), 10);
    EXPECT_EQ(table->item(0, 1)->text(), "2030-03-04 02:20");
    EXPECT_EQ(table->item(9, 0)->text(), "10");
    EXPECT_EQ(table->item(3, 1)->text(), "");

    ScheduleCalendar calendar;
    calendar.setRunTimes(oneYear.runTimes);
    EXPECT_TRUE(calendar.isMarked(QDate(2030, 3, 4)));
    EXPECT_FALSE(calendar.isMarked(QDate(2030, 3, 5)));
    // A new list replaces the old marks and does not add to them, so an empty one clears the
    // calendar.
    calendar.setRunTimes({});
    EXPECT_FALSE(calendar.isMarked(QDate(2030, 3, 4)));
}

// Builds the form anew in each interface language and compares the calendar's names with those of
// QLocale.
TEST_F(SyncJobDialog, TheScheduleStepsCalendarSpeaksTheInterfaceLanguage)
{
    // A failed ASSERT leaves the test at once. The guard still runs then, so later cases get
    // English back.
    const auto restore =
        qScopeGuard([] { applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates)); });
    for (const QLocale& language : interfaceLanguages()) {
        SCOPED_TRACE(language.name().toStdString());
        applyInterfaceLanguage(language);
        auto f = form(SyncJobDlgType::add);
        f->goToStep(4);
        auto* calendar = f->findChild<ScheduleCalendar*>();
        ASSERT_TRUE(calendar);
        // A fixed page makes the expected month January, whatever today's date is.
        calendar->setCurrentPage(2027, 1);
        QCoreApplication::processEvents();
        // The month in the navigation bar and the names of the days, as the language writes them.
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(month);
        // The standalone form is compared because some languages write a month differently when it
        // stands without a day.
        EXPECT_EQ(month->text(), language.standaloneMonthName(1)) << month->text().toStdString();
        // The first row of the calendar's model holds the day names. Sunday is expected in the
        // first column for every language.
        const QAbstractItemModel* days = calendar->findChild<QTableView*>()->model();
        EXPECT_EQ(days->data(days->index(0, 0)).toString(),
                  language.dayName(Qt::Sunday, QLocale::ShortFormat));
    }
}

// Runs a dry run through the real engine and checks the summary, the details and that nothing was
// written. A two-way dry run follows in the same dialog.
TEST_F(SyncJobDialog, DryRunOfTwoLocalFoldersShowsBlocksAndDetails)
{
    TempPreferences prefs; // first: a new store comes with new services
    prefs.recordUsageEvents();
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // Braces, a quote and non-Latin letters in the names show that paths reach the details list
    // unchanged. The sizes 5, 3 and 2 make the 10 B expected below, and old.txt, which is only in
    // the destination, makes the one deletion.
    session.writeFile(QStringLiteral("src/{a}.txt"), "12345");
    session.writeFile(QStringLiteral("src/q\"uote.txt"), "123");
    session.writeFile(QStringLiteral("src/日本語.txt"), "12");
    session.writeFile(QStringLiteral("dst/old.txt"), "x");
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), session.path("src"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), session.path("dst"));
    UsageDataCollector::instance().clear();

    DraggableDialog* dialog = SyncJobDlg::open(&host, SyncJobDlgType::add);
    auto* f = dialog->findChild<SyncJobState*>();
    ASSERT_TRUE(f);
    QTest::mouseClick(f->button("dryRun"), Qt::LeftButton);
    // The engine answers asynchronously, so the result dialog is waited for, with a limit of 20
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return !openDialogs("dryRunResult").isEmpty(); }, 20000));
    CustomDialog* result = openDialogs("dryRunResult").first();
    const QList<QWidget*> blocks = result->findChildren<QWidget*>("dryRunBlock");
    // One destination gives one block; its labels are read in order below.
    ASSERT_EQ(blocks.size(), 1);
    QStringList lines;
    for (QLabel* l : blocks[0]->findChildren<QLabel*>())
        lines << l->text();
    EXPECT_EQ(lines[0], "On the '" + session.path("dst"));
    EXPECT_EQ(lines[1], "10 B will be transferred");
    EXPECT_EQ(lines[2], "1 files, 0 dirs will be deleted");
    EXPECT_EQ(lines[3], "3/3(100.0%) files will be transferred");
    // Only the beginning is compared because the time itself varies from run to run.
    EXPECT_TRUE(lines[4].startsWith("Elapsed Time: "));
    result->frame()->grab().save(shotsDir() + "/sync_job_dry_run_result.png");

    QLabel* link = result->findChild<QLabel*>("seeDetails");
    // Sends the label's signal directly, so the test does not need to know where the link is
    // drawn.
    emit link->linkActivated("#");
    ASSERT_FALSE(openDialogs("dryRunDetails").isEmpty());
    CustomDialog* details = openDialogs("dryRunDetails").first();
    QStringList objects;
    for (QLabel* cell : details->findChildren<QLabel*>("detailObject")) {
        QTextDocument shown; // a cell shows its line's colours
        shown.setHtml(cell->text());
        objects << shown.toPlainText();
    }
    EXPECT_TRUE(objects.contains("{a}.txt")) << objects.join('|').toStdString();
    EXPECT_TRUE(objects.contains("q\"uote.txt"));
    EXPECT_TRUE(objects.contains("日本語.txt"));
    EXPECT_TRUE(objects.contains("old.txt"));
    details->frame()->grab().save(shotsDir() + "/sync_job_dry_run_details.png");
    // The dry run reported this file as a transfer, yet it must not appear in the destination.
    EXPECT_FALSE(session.exists("dst/{a}.txt"));
    EXPECT_TRUE(f->isVisible()); // the sync-job dialog stays open
    details->done(QDialog::Accepted);
    result->done(QDialog::Accepted);

    // Two-way, with empty folders created as the dialog stores it by default: this engine's
    // two-way sync answers with its result as well.
    ASSERT_TRUE(waitUntil([] { return openDialogs("dryRunResult").isEmpty(); }));
    f->findChild<QRadioButton*>("twoWay")->setChecked(true);
    f->findChild<QCheckBox*>("resync")->setChecked(true);
    ASSERT_TRUE(f->values().createEmptyDir);
    QTest::mouseClick(f->button("dryRun"), Qt::LeftButton);
    // Waits for either dialog, so that a refusal by the engine fails the check below with a clear
    // cause and not as a timeout.
    ASSERT_TRUE(waitUntil(
        [&] { return !openDialogs("dryRunResult").isEmpty() || !openDialogs("dryRunMessage").isEmpty(); },
        20000));
    EXPECT_TRUE(openDialogs("dryRunMessage").isEmpty()); // no "unknown flag"
    EXPECT_FALSE(openDialogs("dryRunResult").isEmpty());
    EXPECT_FALSE(session.exists("dst/{a}.txt"));
}

// Adds two patterns that share their names with built-in groups and ticks one. The ticked pattern
// must exclude its file in the dry run and in the real run, and the other must exclude nothing.
TEST_F(SyncJobDialog, AnAddedPatternNamedLikeAGroupIsExcludedInTheDryRunAndTheRun)
{
    TempPreferences prefs;
    EngineSession session;
    ASSERT_TRUE(session.ok());
    // Added patterns go into a filter tree that outlives the form. It is reset before the test and
    // again by the guard, even if an ASSERT ends the test early.
    resetClonedFilters();
    const auto restore = qScopeGuard([] { resetClonedFilters(); });
    session.writeFile(QStringLiteral("src/Music"), "12345");
    session.writeFile(QStringLiteral("src/Video"), "123");
    session.writeFile(QStringLiteral("src/a.txt"), "12");
    QDir().mkpath(session.path("dst"));
    SyncItemsInfo::instance().setSyncInfo(0, QStringLiteral("/"), session.path("src"));
    SyncItemsInfo::instance().setSyncInfo(1, QStringLiteral("/"), session.path("dst"));

    DraggableDialog* dialog = SyncJobDlg::open(&host, SyncJobDlgType::standalone);
    auto* f = dialog->findChild<SyncJobState*>();
    ASSERT_TRUE(f);
    f->goToStep(3);
    // Two patterns named like built-in groups, one of them ticked.
    for (const char* pattern : {"Music", "Video"}) {
        QTest::keyClicks(f->field("customRule"), pattern);
        QTest::mouseClick(f->button("addRule"), Qt::LeftButton);
    }
    // Added patterns become children of the last group, "Others", in the order they were typed:
    // Music is 0 and Video is 1.
    const FilterTreeNodePtr others = clonedFilters().last();
    ASSERT_EQ(others->name, "Others");
    ASSERT_EQ(others->children.size(), 2);
    // The item is found by its node, because a search for the text "Music" could also hit the
    // built-in group.
    QTreeWidgetItem* music = f->filterTree()->itemFor(others->children[0].get());
    ASSERT_TRUE(music);
    music->setCheckState(0, Qt::Checked);

    QTest::mouseClick(f->button("dryRun"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !openDialogs("dryRunResult").isEmpty(); }, 20000));
    CustomDialog* result = openDialogs("dryRunResult").first();
    QLabel* link = result->findChild<QLabel*>("seeDetails");
    emit link->linkActivated("#");
    ASSERT_FALSE(openDialogs("dryRunDetails").isEmpty());
    QStringList objects;
    for (QLabel* cell : openDialogs("dryRunDetails").first()->findChildren<QLabel*>("detailObject")) {
        QTextDocument shown;
        shown.setHtml(cell->text());
        objects << shown.toPlainText();
    }
    EXPECT_TRUE(objects.contains("a.txt")) << objects.join('|').toStdString();
    EXPECT_TRUE(objects.contains("Video")); // added, not ticked
    EXPECT_FALSE(objects.contains("Music"));
    openDialogs("dryRunDetails").first()->done(QDialog::Accepted);
    result->done(QDialog::Accepted);

    QTest::mouseClick(f->button("run"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session.exists("dst/a.txt") && session.exists("dst/Video"); }, 20000));
    // The two expected files can arrive while the job is still running. Only once it is idle does
    // the absence of Music below prove anything.
    ASSERT_TRUE(waitUntil([] { return jobStatusProvider().idle(); }, 20000));
    EXPECT_FALSE(session.exists("dst/Music"));
}

// Walks through the four steps in both themes and saves a picture of each, with a few checks on
// the schedule step.
TEST_F(SyncJobDialog, ScreenshotsOfEachStep)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        useTheme(b);
        auto f = form(SyncJobDlgType::add);
        // Each theme's click uses up one answer, so the list is filled again in every round.
        browse.answers = {SyncInfo{"box", "Backup"}};
        QTest::mouseClick(f->button("addDestination"), Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) {
            f->goToStep(step);
            if (step == 4) {
                f->findChild<QCheckBox*>("schedulingEnabled")->setChecked(true);
                f->field("minutes")->setText("20");
                f->field("hours")->setText("2");
                f->findChild<QPushButton*>("simulate")->click();
                // Every day at 2:20: ten runs listed, the first month's tab selected.
                QTableWidget* table = f->findChild<QTableWidget*>("runTable");
                ASSERT_TRUE(table);
                EXPECT_TRUE(table->item(9, 1)->text().endsWith("02:20"));
                EXPECT_EQ(f->preview().selectedMonth, 0);
                // Ten daily runs touch at most two months, so three or more tabs show that the
                // months reach beyond the listed runs.
                EXPECT_GE(f->preview().months.size(), 3);
            }
            if (step == 3)
                f->field("customRule")->setText("*.iso");
            // Lets pending layout and paint work finish before the picture is taken.
            QApplication::processEvents();
            const QImage image = f->grab().toImage();
            EXPECT_FALSE(image.isNull());
            image.save(shotsDir() + QStringLiteral("/sync_job_step%1_%2.png")
                                        .arg(step)
                                        .arg(b == Brightness::dark ? "dark" : "light"));
        }
    }
}

// Shows the dialog with a prepared preview that crosses a year, and checks that a click on a tab
// reaches the caller, the calendar and the strip.
TEST_F(SyncJobDialog, ScheduleInformationDialogTurnsToTheChosenMonth)
{
    SchedulePreview preview;
    preview.years = {QDateTime(QDate(2030, 1, 1), QTime()), QDateTime(QDate(2031, 1, 1), QTime())};
    preview.months = {QDateTime(QDate(2030, 12, 1), QTime()), QDateTime(QDate(2031, 1, 1), QTime())};
    preview.focusedDay = QDate(2030, 12, 1);
    preview.runTimes = {QDateTime(QDate(2030, 12, 24), QTime(2, 20)),
                        QDateTime(QDate(2031, 1, 7), QTime(2, 20))};
    int chosen = -1;
    // The five texts fill the five schedule fields in order, so "20" is expected in the first one.
    CustomDialog* dialog =
        SchedulingDialog::show(&host, {"20", "2", "", "", ""}, preview, [&](int index) { chosen = index; });
    auto* calendar = dialog->findChild<ScheduleCalendar*>();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->monthShown(), 12);
    const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>("scheduleField");
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0]->text(), "20");
    for (QLineEdit* field : fields)
        EXPECT_TRUE(field->isReadOnly());
    QList<QPushButton*> tabs = dialog->findChildren<QPushButton*>("monthTab");
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[1]->text(), "2031-01");
    tabs[1]->click();
    EXPECT_EQ(chosen, 1);
    // One click has two effects: the caller is told the index, and the calendar moves from
    // December 2030 to January 2031 by itself.
    EXPECT_EQ(calendar->yearShown(), 2031);
    EXPECT_EQ(calendar->monthShown(), 1);
    QApplication::processEvents();
    // Fetched again after the events have run, because the click may have replaced the strip and
    // its old buttons.
    tabs = dialog->findChildren<QPushButton*>("monthTab");
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_TRUE(tabs[1]->isChecked()); // the strip shows the choice
    EXPECT_EQ(dialog->findChild<QTableWidget*>("runTable")->item(2, 1)->text(), "2031-01-07 02:20");
    dialog->frame()->grab().save(shotsDir() + "/schedule_information.png");
}

// Goes through each language and step and expects no text to be cut off by its widget.
TEST_F(SyncJobDialog, EveryStepsLabelsAndButtonsShowTheirWholeTextInEveryLanguage)
{
    for (const QLocale& locale : interfaceLanguages()) {
        applyInterfaceLanguage(locale);
        auto f = form(SyncJobDlgType::add);
        for (int step = 1; step <= 4; ++step) {
            // Checked step by step, since each step brings its own page into view.
            f->goToStep(step);
            QApplication::processEvents();
            EXPECT_THAT(cutTexts(f.get()), ::testing::IsEmpty())
                << locale.name().toStdString() << " step " << step;
        }
    }
    // EXPECT_THAT does not end the test early, so this line is reached after a failed check too.
    applyInterfaceLanguage(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A visited step's title is the theme's primary colour where that can be read on the step list,
// and a shade of it that can where it could not.
TEST_F(SyncJobDialog, VisitedStepTitlesCanBeReadInTheDarkTheme)
{
    useTheme(Brightness::dark);
    // The whole dialog is opened, not just the form, so the title is measured on the background it
    // really has.
    QPointer<QDialog> dialog = SyncJobDlg::open(
        &host, SyncJobDlgType::add, [] {}, 0, std::nullopt);
    ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
    auto* f = dialog->findChild<SyncJobState*>();
    // Moving on makes step 1 visited but no longer current, which is the state whose colour is
    // tested.
    f->next();
    ASSERT_TRUE(f->stepIndicator(1)->isVisited() && !f->stepIndicator(1)->isCurrent());
    QLabel* title = nullptr;
    // The indicator holds several labels, so the title is picked out by its English text.
    for (QLabel* label : f->stepIndicator(1)->findChildren<QLabel*>())
        if (label->text() == "Configure Storage")
            title = label;
    ASSERT_TRUE(title);
    EXPECT_GE(pixels::strongest(pixels::inWindow(title)), 3.0);
    dialog->done(QDialog::Rejected);
}

// The round marks of the two modes and the Filtering step's boxes are seen in both themes, and
// an unselected mode never looks selected: its mark is a ring that stands out from the dialog,
// hollow where the chosen one has its dot.
TEST_F(SyncJobDialog, RadioMarksAndFilterBoxesCanBeSeenInBothThemes)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        useTheme(b);
        QPointer<QDialog> dialog = SyncJobDlg::open(
            &host, SyncJobDlgType::add, [] {}, 0, std::nullopt);
        ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
        auto* f = dialog->findChild<SyncJobState*>();
        auto* oneWay = f->findChild<QRadioButton*>("oneWay");
        auto* twoWay = f->findChild<QRadioButton*>("twoWay");
        ASSERT_TRUE(oneWay && twoWay);
        ASSERT_TRUE(oneWay->isChecked() && !twoWay->isChecked());
        // Asks the style where it draws the round mark and cuts that part out of the window, so
        // the button's text does not enter the measurement.
        const auto mark = [](QRadioButton* radio) {
            QStyleOptionButton option;
            option.initFrom(radio);
            return pixels::inWindow(
                radio, radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio));
        };
        // The middle pixel tells the two states apart: the dot covers it in the chosen mark, while
        // the ground shows through in the other.
        const auto centre = [](const QImage& image) {
            return image.pixelColor(image.width() / 2, image.height() / 2);
        };
        // What lies around the marks: the dialog's ground beside the buttons.
        const QColor ground = pixels::inWindow(twoWay).pixelColor(0, 0);
        const QImage chosen = mark(oneWay);
        const QImage unchosen = mark(twoWay);
        EXPECT_GE(pixels::strongest(unchosen), 3.0) << "the ring of the unselected mode";
        // Contrast is a ratio in which 1 means equal colours, so below 1.5 the middle is nearly
        // the ground colour.
        EXPECT_LT(pixels::contrast(centre(unchosen), ground), 1.5) << "the unselected mode is not hollow";
        EXPECT_GE(pixels::contrast(centre(chosen), ground), 3.0) << "the selected mode shows no dot";
        unchosen.save(shotsDir() +
                      QStringLiteral("/sync_job_radio_%1.png").arg(b == Brightness::dark ? "dark" : "light"));

        f->goToStep(3);
        QApplication::processEvents();
        auto* tree = f->findChild<QTreeWidget*>("filterTree");
        ASSERT_TRUE(tree);
        int boxes = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            // Only empty boxes are measured. An item without a visible rectangle, such as one
            // inside a closed branch, has nothing to capture.
            if (item->checkState(0) != Qt::Unchecked || tree->visualItemRect(item).isEmpty())
                continue;
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.rect = tree->visualItemRect(item);
            // The style reports a place for the check box only if the option says that the item
            // has one.
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            const QRect box =
                tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
            // Item rectangles are in the viewport's coordinates, so the picture is taken from the
            // viewport and not from the tree.
            const QImage shot = tree->viewport()->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_GE(pixels::strongest(shot), 3.0) << item->text(0).toStdString();
            ++boxes;
        }
        // Without this the loop could skip every item and the test would pass with nothing
        // measured.
        EXPECT_GT(boxes, 0);
        dialog->done(QDialog::Rejected);
        // Removes the dialog before the next theme is applied. If closing it has already deleted
        // it, the QPointer is null and this does nothing.
        delete dialog.data();
    }
}
