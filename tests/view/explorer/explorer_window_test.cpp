/*
 * Builds the whole main window over a test engine and checks which explorer tabs survive two
 * events: a switch between two panels and one, and a change of the selected connection. Both tests
 * write the view count and the tab list of panel 1 to the preferences before the window is built,
 * wait until the panels have filled, and then drive them directly. Loading is asynchronous, so
 * expected states are polled with waitUntil, and panel 1 is looked up by index again after a
 * switch.
 */
#include "explorer_fixture.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_view.h"
#include "view/main_page.h"
#include "view/root_view.h"

namespace {

void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("velloram-shots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}

} // namespace

using ExplorerWindowTest = ExplorerFixture;

TEST_F(ExplorerWindowTest, PanelsInTheMainWindowKeepTheirTabsAcrossThePanelSwitch)
{
    make("docs/2024/");
    make("docs/report.pdf", 3000);
    make("docs/photo.jpg", 2'000'000);
    make("music/song.mp3", 5000);
    // Stored before the window exists, so that it comes up with two panels and gives the second
    // its saved tab. The test stores no list for panel 0, which is expected to open with a single
    // Local Disk tab.
    Preferences::store().setValue("viewCount", 2);
    Preferences::store().setValue("tabs_1", QStringList{"work/alias/"});
    Velloram window;
    window.resize(1400, 850);
    window.show();
    MainPage* page = window.mainPage();
    ASSERT_TRUE(waitUntil([&] { return explorerPanelAt(0) && explorerPanelAt(0)->tabs().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return explorerPanelAt(1) && explorerPanelAt(1)->tabs().size() == 1; }));
    ExplorerPanelView* first = explorerPanelAt(0);
    EXPECT_EQ(first->tabs().first().tabLabel, "Local Disk");
    first->addTab("work");
    ExplorerView* pane = first->selectedPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitUntil([&] { return !pane->listView()->isLoading(); }));
    pane->onFolderSelectedByTreeView(FileItemPtr(folder("work", "docs")));
    // Not loading could still be true of the previous listing, so the row count is awaited as
    // well: three entries were made under docs, and the list shows one row more.
    ASSERT_TRUE(
        waitUntil([&] { return !pane->listView()->isLoading() && pane->listView()->rows().size() == 4; }));
    pane->listView()->onDataRowSingleTap(2);
    QTest::qWait(300);
    saveShot(&window, "explorer_window_light.png");
    settingsControllerProvider().updateThemeMode(ThemeMode::dark);
    settingsControllerProvider().updateExplorerViewLayout(ExplorerViewLayout::vertical);
    QTest::qWait(300);
    EXPECT_EQ(pane->explorerViewLayout(), ExplorerViewLayout::vertical);
    saveShot(&window, "explorer_window_dark_stacked.png");
    settingsControllerProvider().updateThemeMode(ThemeMode::light);
    settingsControllerProvider().updateExplorerViewLayout(ExplorerViewLayout::horizontal);

    // One panel and back: panel 0 keeps its tabs, panel 1 comes back from its stored tabs.
    page->toggleViewCount();
    EXPECT_EQ(Preferences::store().value("viewCount").toInt(), 1);
    // An object given to deleteLater lives on until its deferred-delete event is delivered, and a
    // running test body does not return to an event loop by itself. Delivering these events here
    // lets the next line see whether panel 1 is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(explorerPanelAt(1));
    // The same pointer proves that panel 0 was kept and not rebuilt. Its two tabs are the first
    // one and the one added for work.
    EXPECT_EQ(explorerPanelAt(0), first);
    EXPECT_EQ(first->tabs().size(), 2);
    page->toggleViewCount();
    EXPECT_EQ(Preferences::store().value("viewCount").toInt(), 2);
    ASSERT_TRUE(explorerPanelAt(1));
    EXPECT_EQ(explorerPanelAt(1)->tabs().size(), 1);
    EXPECT_EQ(explorerPanelAt(0)->tabs().size(), 2);
}

TEST_F(ExplorerWindowTest, TabsFollowTheConnectionsIdentityOnly)
{
    Preferences::store().setValue("viewCount", 2);
    Preferences::store().setValue("tabs_1", QStringList{"work/alias/"});
    Velloram window;
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return explorerPanelAt(1) && explorerPanelAt(1)->tabs().size() == 1; }));

    // The program's own engine started again on another port (a restart, an update): the same
    // connection, the tabs stay.
    RcloneEngine::Options options = engine->options();
    options.configText = QStringLiteral("[work]\ntype = alias\nremote = %1\n").arg(scratch.path());
    RcloneEngine restarted(options);
    ASSERT_TRUE(restarted.start());
    enginetest::select(std::make_shared<ConnectionInfo>(true, ConnectionInfo::kEmbeddedName,
                                                        restarted.address(), options.user, options.password));
    // The expected outcome is that nothing happens, which cannot be polled for, so a fixed wait
    // gives a mistaken reset time to show.
    QTest::qWait(100);
    EXPECT_EQ(explorerPanelAt(1)->tabs().size(), 1);
    EXPECT_EQ(Preferences::store().value("tabs_1").toStringList(), QStringList{"work/alias/"});

    // Another engine: the tabs of every panel go, and the stored lists are emptied.
    enginetest::select(enginetest::connectionTo(restarted.address(), options.user, options.password));
    // The address and credentials equal those selected just before, so it is not a changed address
    // that empties the tabs.
    ASSERT_TRUE(waitUntil([&] { return explorerPanelAt(1)->tabs().isEmpty(); }));
    EXPECT_TRUE(Preferences::store().value("tabs_1").toStringList().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return explorerPanelAt(0)->tabs().size() == 1; }));
    EXPECT_EQ(explorerPanelAt(0)->tabs().first().tabLabel, "Local Disk");
}
