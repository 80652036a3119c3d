/*
 * Checks window placement on real widgets: restoring it from the preference store, and saving it
 * once moves have stopped. Records are stored under a key computed from the current screen
 * geometries, so the tests compute it too. The save test runs in real time, with waits on both
 * sides of the delay.
 */
#include "view/window_placement_widget.h"

#include "support/async.h"
#include "support/temp_preferences.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/window_placement.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class WindowPlacementWidgetTest : public ::testing::Test
{
protected:
    // The id outlives the fixture object, so without this the 2 set in the last test would reach
    // whichever test runs next.
    void TearDown() override { Global::windowId = 0; }

    QString key() const { return displayConfigurationId(screenAvailableGeometries()); }

    TempPreferences m_prefs;
};

TEST_F(WindowPlacementWidgetTest, RestoresTheSavedPlacementOrShowsTheFittedDefault)
{
    // The minus is both sign and separator: the leading one makes x -30, the others set off 20,
    // 820 and 610.
    Preferences::store().setValue(key(), QStringLiteral("-30.0-20.0-820.0-610.0"));
    QWidget restored;
    EXPECT_TRUE(restoreWindowPositionAndSizeFromPrefs(&restored));
    EXPECT_TRUE(restored.isVisible());
    EXPECT_EQ(restored.pos(), QPoint(-30, 20));
    EXPECT_EQ(restored.size(), QSize(820, 610));
    EXPECT_EQ(restored.minimumSize(), QSize(800, 600));
    EXPECT_EQ(restored.windowTitle(), QStringLiteral("Velloram"));

    // With the height left out, the whole record must be refused.
    Preferences::store().setValue(key(), QStringLiteral("-30.0-20.0-820.0"));
    QWidget fallback;
    EXPECT_FALSE(restoreWindowPositionAndSizeFromPrefs(&fallback));
    const QSize expected = defaultWindowSize(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(fallback.size(), expected);
    EXPECT_EQ(fallback.minimumSize(), expected);
}

TEST_F(WindowPlacementWidgetTest, SavesOnceTwoSecondsAfterTheLastMove)
{
    QWidget window;
    window.resize(900, 650);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WindowPlacementSaver saver(&window);

    // A resize, then moves: had the moves not pushed the save back, it would come 2 s after
    // the resize, before the checks below.
    window.resize(1000, 700);
    QElapsedTimer sinceLastMove;
    for (int i = 1; i <= 4; ++i) {
        QTest::qWait(300);
        window.move(10 * i, 5 * i);
        sinceLastMove.start();
        // Each move pushes the save back: nothing is stored during the burst.
        EXPECT_FALSE(Preferences::store().contains(key())) << "move " << i;
    }
    // The last move comes about 1200 ms after the resize; this wait ends some 300 ms before the
    // save is due.
    QTest::qWait(1700);
    EXPECT_FALSE(Preferences::store().contains(key()));
    ASSERT_TRUE(waitUntil([&] { return Preferences::store().contains(key()); }, 1000));
    // The clock starts after move() returns, so it can read slightly under the full delay.
    EXPECT_GE(sinceLastMove.elapsed(), WindowPlacementSaver::kSaveDelayMs - 20);
    // The real size, not widened to the default.
    EXPECT_EQ(Preferences::store().value(key()).toString(), QStringLiteral("40.0-20.0-1000.0-700.0"));
    EXPECT_FALSE(saver.isPending());
}

TEST_F(WindowPlacementWidgetTest, AdditionalWindowsNeverSave)
{
    Global::windowId = 2;
    QWidget window;
    window.show();
    WindowPlacementSaver saver(&window);
    window.move(30, 30);
    QCoreApplication::processEvents();
    // Covers the direct call as well as the move event.
    saver.saveWindowPositionAndSize();
    EXPECT_FALSE(saver.isPending());
}

} // namespace
