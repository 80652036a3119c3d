/*
 * Drives live explorer panels against a running engine and checks how their tabs, remote grid, add
 * menu and translated labels behave. Fixture tests begin once the shared remote list holds three
 * remotes. A test builds and shows a panel, then polls with waitUntil, because restored tabs,
 * listings and rebuilt widgets arrive through the event loop. Tabs live in the preferences under a
 * key with the panel's number, so a test can seed that key before building a panel or read it back
 * after a change. The preferences, the remote list, SyncItemsInfo and the locale are shared by the
 * panels of the process.
 */
#include "explorer_fixture.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "view/components/custom_tab_item.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QToolButton>

namespace {

// Panel 1 reads the key tabs_1. A missing key gives an invalid variant, which toStringList turns
// into an empty list, so a panel that never stored tabs and one whose list was emptied look the
// same here.
QStringList storedTabs(int panel)
{
    return Preferences::store().value(QStringLiteral("tabs_%1").arg(panel)).toStringList();
}

// Keeps the order of the tabs, so a comparison with this list checks their places as well as their
// names.
QStringList labels(const ExplorerPanelView& panel)
{
    QStringList out;
    for (const ExplorerTabViewContent& tab : panel.tabs())
        out.append(tab.tabLabel);
    return out;
}

class ExplorerPanelViewTest : public ExplorerFixture
{
protected:
    // The remote list fills asynchronously. Waiting for its three remotes keeps a test from
    // building a panel on a list that is still empty, and a fatal failure here makes googletest
    // skip the test body.
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        ASSERT_TRUE(waitUntil([] { return fetchRemoteListProvider().remoteItems().size() == 3; }));
    }
};

} // namespace

TEST(ExplorerPanelLayout, TabWidthsAndGridColumns)
{
    // The three results fit an equal share of the panel width less 32, capped at 150: (500 - 32) /
    // 4 is 117, (800 - 32) / 3 is 256 and is cut to 150, and (632 - 32) / 4 is exactly 150.
    EXPECT_EQ(ExplorerPanelView::tabWidth(500, 4), 117);
    EXPECT_EQ(ExplorerPanelView::tabWidth(800, 3), 150);
    EXPECT_EQ(ExplorerPanelView::tabWidth(632, 4), 150);
    // The pairs sit on both sides of each step: 499 still has two columns and 500 has three, 699
    // still has three and 700 has four.
    EXPECT_EQ(ExplorerPanelView::gridColumns(499), 2);
    EXPECT_EQ(ExplorerPanelView::gridColumns(500), 3);
    EXPECT_EQ(ExplorerPanelView::gridColumns(699), 3);
    EXPECT_EQ(ExplorerPanelView::gridColumns(700), 4);
}

TEST_F(ExplorerPanelViewTest, FirstPanelOpensOnLocalDiskAndRestoresItsTabs)
{
    // The seed has to be stored before the panel is built. It mixes three cases: an entry with
    // name and type, a Local Disk entry that must not lead to a second Local Disk tab, and a bare
    // name with no type.
    Preferences::store().setValue("tabs_0", QStringList{"work/alias/", "Local Disk/local/", "mirror"});
    ExplorerPanelView panel(true, 0);
    panel.resize(900, 600);
    panel.show();
    EXPECT_TRUE(panel.showsRemoteGrid());
    ASSERT_TRUE(waitUntil([&] { return panel.tabs().size() == 3; }));
    EXPECT_EQ(labels(panel), (QStringList{"Local Disk", "work", "mirror"}));
    EXPECT_EQ(panel.selectedTabIndex(), 0);
    // The Linux engine's local root is "/" and the tab starts in the home folder, written like
    // every other path without a leading "/".
    const ExplorerTabViewContent& local = panel.tabs().first();
    ASSERT_EQ(local.rootItems.size(), 1);
    EXPECT_EQ(local.rootItems.first().currentRemoteName, "/");
    // mid(1) drops the leading slash, so a home folder of /home/u is expected as home/u.
    EXPECT_EQ(local.rootItems.first().path, qEnvironmentVariable("HOME").mid(1));
    EXPECT_EQ(SyncItemsInfo::instance().localPaths, QStringList{"/"});
    EXPECT_EQ(SyncItemsInfo::instance().syncInfos[0].remoteName, "/");
    // A stored text without type takes it from the remote list.
    EXPECT_EQ(panel.tabs()[2].remoteType(), "alias");
    EXPECT_EQ(panel.paneAt(0)->selectedFolder()->Path, qEnvironmentVariable("HOME").mid(1));

    // Closing re-indexes; the stored list follows, Local Disk never stored.
    panel.selectTab(2);
    // The selected tab stands behind the removed one, so the selection has to move with it: mirror
    // goes from 2 to 1, and the tab's content, its pane and the selected index must agree on the
    // new number. The bare seed "mirror" is written back with its type, as mirror/alias/.
    panel.removeTabByIndex(1);
    EXPECT_EQ(labels(panel), (QStringList{"Local Disk", "mirror"}));
    EXPECT_EQ(panel.tabs()[1].tabIndex, 1);
    EXPECT_EQ(panel.paneAt(1)->tabIndex(), 1);
    EXPECT_EQ(panel.selectedTabIndex(), 1);
    EXPECT_EQ(storedTabs(0), QStringList{"mirror/alias/"});

    // Tabs come back in a new panel (a new start).
    reopenPreferences();
    // Uses the same panel number as the first panel and therefore the same key. That key now holds
    // just mirror, so the Local Disk tab in front of it comes from the panel itself and not from
    // the stored list.
    ExplorerPanelView again(true, 0);
    ASSERT_TRUE(waitUntil([&] { return again.tabs().size() == 2; }));
    EXPECT_EQ(labels(again), (QStringList{"Local Disk", "mirror"}));
}

TEST_F(ExplorerPanelViewTest, SecondPanelJobTabsAndReset)
{
    ExplorerPanelView panel(false, 1);
    panel.resize(900, 600);
    panel.show();
    EXPECT_TRUE(panel.tabs().isEmpty());
    EXPECT_TRUE(panel.showsRemoteGrid());
    // Widgets released with deleteLater remain children of the panel until their deferred delete
    // is delivered. Delivering it now keeps findChildren from counting replaced cards next to the
    // current ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<RemotePanel*> cards = panel.findChildren<RemotePanel*>("remoteCard");
    ASSERT_EQ(cards.size(), 3);
    QTest::qWait(200);
    // Saving a pixmap does not create folders, so the target folder has to exist first.
    QDir().mkpath(QDir::temp().filePath("velloram-shots"));
    panel.grab().save(QDir::temp().filePath("velloram-shots/panel_remote_grid.png"));
    // A card's Open adds the remote's tab to this panel.
    for (RemotePanel* card : cards)
        if (card->remoteItem().currentRemoteName == "work")
            card->open();
    ASSERT_EQ(panel.tabs().size(), 1);
    // No remote is called backup, yet the job's tab is added and selected, and it is stored with
    // the type "remote". The later call for work finds a tab of that name and selects index 0.
    panel.selectJobTab("backup");
    EXPECT_EQ(labels(panel), (QStringList{"work", "backup"}));
    EXPECT_EQ(storedTabs(1), (QStringList{"work/alias/", "backup/remote/"}));
    panel.selectJobTab("work");
    EXPECT_EQ(panel.selectedTabIndex(), 0);
    // selectTab also returns the tab's values as a map. An index past the end, 5 with two tabs,
    // gives an empty map.
    EXPECT_EQ(panel.selectTab(0).value("currentRemoteName").toString(), "work");
    EXPECT_TRUE(panel.selectTab(5).isEmpty());
    // The pane of another panel tells its tab the starting folder.
    ASSERT_TRUE(waitUntil([&] { return SyncItemsInfo::instance().syncInfos[1].remoteName == "work"; }));

    // A reset empties the stored list along with the open tabs; otherwise the old tabs would
    // return with the next panel of this number.
    panel.resetTabs();
    EXPECT_TRUE(panel.tabs().isEmpty());
    EXPECT_TRUE(storedTabs(1).isEmpty());
    EXPECT_TRUE(panel.showsRemoteGrid());
}

// Remotes that arrive from the engine after the panel is shown lie whole in a scrolling grid at
// the window sizes the program meets: no card drawn over another, every card's Open button in
// reach of the scroll bar.
TEST_F(ExplorerPanelViewTest, ManyRemotesArrivingAfterShowLieWholeInAScrollingGrid)
{
    ExplorerPanelView panel(false, 1);
    // One panel goes through the three sizes in turn, so a later size also checks that the grid
    // lays itself out again after a resize.
    for (const QSize size : {QSize(640, 700), QSize(1280, 700), QSize(420, 500)}) {
        SCOPED_TRACE(size.width());
        panel.resize(size);
        panel.show();
        // Delivers the deferred deletes on each poll, because cards from the previous list would
        // otherwise keep the count too high and the wait would time out.
        const auto cardsShown = [&](qsizetype count) {
            return waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return panel.findChildren<RemotePanel*>("remoteCard").size() == count;
            });
        };
        ASSERT_TRUE(cardsShown(3));
        // The names carry the window width, so they differ from size to size: width 640 creates
        // r64000 to r64014, width 1280 starts at r128000. With the three remotes of the fixture
        // that makes 18 cards.
        for (int i = 0; i < 15; ++i)
            engine->call(QStringLiteral("config/create"),
                         {{"name", QStringLiteral("r%1").arg(size.width() * 100 + i)},
                          {"type", "memory"},
                          {"parameters", QJsonObject()}});
        fetchRemoteListProvider().fetchCurrent();
        ASSERT_TRUE(cardsShown(18));
        const QList<RemotePanel*> cards = panel.findChildren<RemotePanel*>("remoteCard");
        // The pairs of cards drawn over each other, once the grid has been laid out.
        const auto overlaps = [&] {
            QStringList pairs;
            // Compares each pair once, in the panel's coordinates, since a card's own geometry is
            // relative to its parent. QRect::intersects is false for neighbours that only touch,
            // so a grid without gaps passes too.
            for (qsizetype i = 0; i < cards.size(); ++i)
                for (qsizetype j = i + 1; j < cards.size(); ++j)
                    if (QRect(cards[i]->mapTo(&panel, QPoint(0, 0)), cards[i]->size())
                            .intersects(QRect(cards[j]->mapTo(&panel, QPoint(0, 0)), cards[j]->size())))
                        pairs << cards[i]->remoteItem().currentRemoteName + QStringLiteral(" over ") +
                                     cards[j]->remoteItem().currentRemoteName;
            return pairs;
        };
        // The result of the wait is left unused on purpose: the check after it runs the comparison
        // again and prints the names of the overlapping pairs if there are still some.
        waitUntil([&] { return overlaps().isEmpty(); }, 3000);
        EXPECT_THAT(overlaps(), ::testing::IsEmpty());
        auto* scroll = panel.findChild<QScrollArea*>(QStringLiteral("remoteCardsScroll"));
        ASSERT_TRUE(scroll) << "the cards are not in a scroll area";
        // The scroll area must itself lie within the panel. If it reached past the edge, a button
        // could be inside its viewport and still be out of sight.
        EXPECT_TRUE(panel.rect().contains(QRect(scroll->mapTo(&panel, QPoint(0, 0)), scroll->size())));
        for (RemotePanel* card : cards) {
            auto* open = card->findChild<QPushButton*>(QStringLiteral("openButton"));
            ASSERT_TRUE(open);
            // Two conditions make a button reachable: its card does not cut it off, and scrolling
            // with no margin brings the whole button into the viewport.
            EXPECT_TRUE(card->rect().contains(QRect(open->mapTo(card, QPoint(0, 0)), open->size())));
            scroll->ensureWidgetVisible(open, 0, 0);
            EXPECT_TRUE(scroll->viewport()->rect().contains(
                QRect(open->mapTo(scroll->viewport(), QPoint(0, 0)), open->size())))
                << card->remoteItem().currentRemoteName.toStdString();
        }
        if (size.width() == 640)
            panel.grab().save(QDir::temp().filePath("velloram-shots/panel_remote_grid_eighteen.png"));
        // Removes this size's remotes and waits for three cards again, since the next round starts
        // by expecting exactly three.
        for (int i = 0; i < 15; ++i)
            engine->call(QStringLiteral("config/delete"),
                         {{"name", QStringLiteral("r%1").arg(size.width() * 100 + i)}});
        fetchRemoteListProvider().fetchCurrent();
        ASSERT_TRUE(cardsShown(3));
    }
}

TEST_F(ExplorerPanelViewTest, AddMenuListsAliasesFirstWithADivider)
{
    ExplorerPanelView panel(false, 2);
    panel.show();
    QMenu* menu = panel.showAddMenu();
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // The engine lists remotes by name: disk (local), mirror and work (aliases).
    const QList<RemoteItem>& remotes = fetchRemoteListProvider().remoteItems();
    // Builds the expected menu from the provider's order, with one divider before the first remote
    // that is not an alias, unless that remote comes first. For mirror, work, disk this gives
    // mirror, work, -, disk, followed by another divider and New Remote.
    QStringList expected;
    bool divided = false;
    for (int i = 0; i < remotes.size(); ++i) {
        if (i > 0 && !divided && remotes[i].type != "alias") {
            expected.append("-");
            divided = true;
        }
        expected.append(remotes[i].currentRemoteName);
    }
    expected << "-"
             << "New Remote";
    EXPECT_EQ(entries, expected);
    for (QAction* action : menu->actions())
        if (action->text() == "mirror")
            action->trigger();
    menu->close();
    EXPECT_EQ(labels(panel), QStringList{"mirror"});
}

TEST_F(ExplorerPanelViewTest, TheAddMenuOpensTheRemoteClickedAfterAnOutsideChange)
{
    // The two folders hold differently named children, so the listing at the end tells which
    // remote was really opened, whatever the tab's label says.
    make("mirror/inMirror/");
    make("fresh/inFresh/");
    ExplorerPanelView panel(false, 2);
    panel.resize(900, 600);
    panel.show();
    // Outside the program: a remote is added and another deleted.
    engine->call(QStringLiteral("config/create"),
                 {{"name", "fresh"},
                  {"type", "alias"},
                  {"parameters", QJsonObject{{"remote", scratch.filePath(QStringLiteral("fresh"))}}}});
    engine->call(QStringLiteral("config/delete"), {{"name", "mirror"}});

    // The remote list is not fetched here after the outside change. The menu must show the new
    // state by itself, with fresh in and mirror out.
    QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("addTabButton")), Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = panel.findChild<QMenu*>(QStringLiteral("addRemoteMenu"));
        return menu && menu->isVisible();
    }));
    QStringList entries;
    QAction* fresh = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        entries << action->text();
        if (action->text() == QLatin1String("fresh"))
            fresh = action;
    }
    EXPECT_EQ(entries, (QStringList{"fresh", "work", "disk", "New Remote"}));
    ASSERT_TRUE(fresh);
    // Clicks at the entry's place on screen instead of triggering the action, so the test also
    // covers the way from a position in the menu to the remote that opens.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(fresh).center());
    ASSERT_TRUE(waitUntil([&] { return panel.tabs().size() == 1; }));
    EXPECT_EQ(labels(panel), QStringList{"fresh"});
    ExplorerView* pane = panel.paneAt(0);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->rootItems().first().currentRemoteName, "fresh");
    const auto names = [pane] {
        QStringList out;
        for (const FileItemPtr& row : pane->listView()->rows())
            out << row->Name;
        return out;
    };
    EXPECT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("inFresh")); }))
        << names().join(',').toStdString();
}

TEST_F(ExplorerPanelViewTest, TheLocalDiskTabShowsItsWholeNameInEveryLanguage)
{
    ExplorerPanelView panel(true, 0);
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return !panel.tabs().isEmpty(); }));
    for (const char* name : {"de", "en", "es", "fr", "ja", "ko", "zh", "zh_TW"}) {
        LocaleNotifier::instance().setLocale(QLocale(QString::fromLatin1(name)));
        CustomTabItem* tab = nullptr;
        // The strip is rebuilt for the new language; the old tabs go later.
        ASSERT_TRUE(waitUntil([&] {
            // Tabs of the old language can still be among the children, so the tab is picked by
            // its label in the current language and not just by its object name.
            for (CustomTabItem* item : panel.findChildren<CustomTabItem*>(QStringLiteral("explorerTab0")))
                if (item->options().label == AppLocalizations::current().localDisk())
                    tab = item;
            return tab != nullptr;
        })) << name;
        SCOPED_TRACE(tab->options().label.toStdString());
        // A tab narrower than its content would have to shorten the name, so the width is measured
        // against the label of each language.
        EXPECT_GE(tab->options().width, CustomTabItem::contentWidth(tab->options()));
    }
    // The locale belongs to the whole process; without the reset, later tests would compare their
    // English texts with Japanese or Chinese ones.
    LocaleNotifier::reset();
}

// Switching the language renames the local root in the folder tree as on its tab: every open
// view changes at once.
TEST_F(ExplorerPanelViewTest, TheFolderTreesLocalRootFollowsTheLanguage)
{
    ExplorerPanelView panel(true, 0);
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return !panel.tabs().isEmpty(); }));
    for (const char* name : {"de", "ja"}) {
        LocaleNotifier::instance().setLocale(QLocale(QString::fromLatin1(name)));
        const QString localDisk = AppLocalizations::current().localDisk();
        QString root;
        EXPECT_TRUE(waitUntil([&] {
            // Takes only trees that are shown and already have a row, since a hidden tree or an
            // empty model has no root label to read. The opening bracket after the name makes sure
            // that the whole translated name was matched.
            for (FolderTreeWidget* tree : panel.findChildren<FolderTreeWidget*>())
                if (tree->isVisibleTo(&panel) && tree->model() && tree->model()->rowCount() > 0)
                    root = tree->model()->index(0, 0).data().toString();
            return root.startsWith(localDisk + QStringLiteral(" ("));
        })) << name
            << ": " << root.toStdString();
    }
    LocaleNotifier::reset();
}

// A remote named like the wizard's entry opens its tab; the wizard's own entry opens the wizard.
TEST_F(ExplorerPanelViewTest, ARemoteNamedNewRemoteOpensItsTabAndTheWizardEntryTheWizard)
{
    make("named/inNamed/");
    engine->call(QStringLiteral("config/create"),
                 {{"name", "New Remote"},
                  {"type", "alias"},
                  {"parameters", QJsonObject{{"remote", scratch.filePath(QStringLiteral("named"))}}}});
    ExplorerPanelView panel(false, 1);
    panel.resize(900, 600);
    panel.show();
    // Counts visible wizards only, because a dialog that was closed but not yet deleted is still
    // listed among the top-level widgets.
    const auto wizards = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<RemoteConfigDialog*>(widget) && widget->isVisible();
        return count;
    };
    const auto choose = [&](bool wizardEntry) {
        QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("addTabButton")), Qt::LeftButton);
        QMenu* menu = nullptr;
        // Uses EXPECT and a plain return when no menu is found. A fatal ASSERT would leave only
        // this lambda as well, so the checks after each call to choose have to show whether the
        // click worked.
        EXPECT_TRUE(waitUntil([&] {
            menu = panel.findChild<QMenu*>(QStringLiteral("addRemoteMenu"));
            return menu && menu->isVisible();
        }));
        if (!menu)
            return;
        QAction* chosen = nullptr;
        // Both entries read "New Remote", so the text alone cannot tell them apart. The object
        // name decides: with wizardEntry false the loop takes the entry that is not called
        // newRemoteEntry.
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("New Remote") &&
                (action->objectName() == QLatin1String("newRemoteEntry")) == wizardEntry)
                chosen = action;
        ASSERT_TRUE(chosen);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    };
    choose(false);
    ASSERT_TRUE(waitUntil([&] { return panel.tabs().size() == 1; }));
    EXPECT_EQ(labels(panel), QStringList{"New Remote"});
    EXPECT_EQ(panel.tabs().first().remoteType(), "alias");
    EXPECT_EQ(wizards(), 0);

    choose(true);
    EXPECT_TRUE(waitUntil([&] { return wizards() == 1; }));
    EXPECT_EQ(panel.tabs().size(), 1);
    // Closes the wizard, as a top-level window left open would still be there for the tests that
    // follow.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* wizard = qobject_cast<RemoteConfigDialog*>(widget))
            wizard->done(QDialog::Rejected);
}
