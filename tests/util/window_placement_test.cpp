/*
 * Pins down the text that window placements are stored as and the choice made when a window opens.
 * A list of display areas becomes a preferences key and a rectangle becomes four numbers joined by
 * dashes; parsing turns that text back, and chooseWindowPlacement restores it or falls back to a
 * default size. The dash is both separator and minus sign, which is why negative coordinates recur
 * in the cases.
 */
#include "util/window_placement.h"

#include "support/temp_preferences.h"
#include "util/preferences.h"

#include <gtest/gtest.h>

namespace {

const QRect kLaptop(0, 0, 1920, 1040);
// Lies left of the origin, so the key of both displays holds a separator followed by a minus sign:
// 1040.0--1280.0.
const QRect kLeftMonitor(-1280, 0, 1280, 1024);

TEST(WindowPlacement, NumbersAndDisplayKeyAreWrittenWithAFractionalPart)
{
    EXPECT_EQ(placementNumberText(0), QStringLiteral("0.0"));
    EXPECT_EQ(placementNumberText(1920), QStringLiteral("1920.0"));
    EXPECT_EQ(placementNumberText(-1280), QStringLiteral("-1280.0"));
    EXPECT_EQ(placementNumberText(1040.5), QStringLiteral("1040.5"));

    const struct
    {
        QList<QRect> areas;
        const char* key;
    } cases[] = {
        {{kLaptop}, "display-config-0.0-0.0-1920.0-1040.0"},
        {{kLaptop, kLeftMonitor}, "display-config-0.0-0.0-1920.0-1040.0--1280.0-0.0-1280.0-1024.0"},
        {{QRect(), kLaptop}, "display-config-0.0-0.0-1920.0-1040.0"}, // a display without a visible area
        {{}, "display-config"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayConfigurationId(c.areas), QLatin1String(c.key));
    EXPECT_EQ(windowInfoText(QRect(-1280, -5, 1200, 700)), QStringLiteral("-1280.0--5.0-1200.0-700.0"));
}

TEST(WindowPlacement, ParsesExactlyFourNumbersWithOptionalSigns)
{
    using P = WindowPositionAndSize;
    // After a number the first dash separates and a second one is a sign: 10.0--20.5 reads as 10
    // and -20.5. A third dash, a point without digits after it, a leading space or a fifth number
    // rejects the whole text rather than part of it.
    const struct
    {
        const char* text;
        std::optional<P> expected;
    } cases[] = {
        {"10.0-20.0-1920.0-1080.0", P{10, 20, 1920, 1080}},
        {"-1280.0-0.0-1920.0-1080.0", P{-1280, 0, 1920, 1080}},
        {"10.0--20.5-1200-700", P{10, -20.5, 1200, 700}},
        {"10.0-20.0-1920.0", std::nullopt},
        {"x10.0-20.0-1920.0-1080.0", std::nullopt},
        {"abc-20.0-1920.0-1080.0", std::nullopt},
        {"10.0-20.0-1920.0-1080.0-5.0", std::nullopt},
        {"10.0---20.0-1920.0-1080.0", std::nullopt},
        {"10.-20.0-1920.0-1080.0", std::nullopt},
        {" 10.0-20.0-1920.0-1080.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWindowInfo(QLatin1String(c.text)), c.expected) << c.text;
}

TEST(WindowPlacement, DefaultSizeFitsTheScreenButNeverBelowTheMinimum)
{
    EXPECT_EQ(defaultWindowSize(QRect(0, 0, 2560, 1400)), QSize(1920, 1080));
    // Each side is limited on its own: the width stays 1920 while the height drops from 1080 to
    // 1040.
    EXPECT_EQ(defaultWindowSize(kLaptop), QSize(1920, 1040));
    EXPECT_EQ(defaultWindowSize(QRect(0, 0, 1366, 728)), QSize(1366, 728));
    // The minimum wins over the screen, so this window is larger than the 640 x 480 area.
    EXPECT_EQ(defaultWindowSize(QRect(0, 0, 640, 480)), QSize(800, 600));
}

TEST(WindowPlacement, RestoresAReadableSavedPlacementThatLiesOnADisplay)
{
    const QList<QRect> two{kLaptop, kLeftMonitor};
    const QRect centred(0, 0, 1920, 1040); // the default fitted to the laptop and centred on it
    // Overlapping a display is enough: the partly off window covers 120 x 140 pixels of the
    // laptop's corner and is kept as saved. A restored window may shrink to 800 x 600, while a
    // default one has its own size as minimum. An additional window with nothing saved gets a size
    // but is not positioned.
    const struct
    {
        const char* name;
        QString stored;
        bool isMainWindow;
        WindowPlacement expected;
    } cases[] = {
        {"saved", "100.0-50.0-1200.0-700.0", true, {true, true, QRect(100, 50, 1200, 700), QSize(800, 600)}},
        {"left monitor",
         "-1200.0-10.0-1000.0-800.0",
         true,
         {true, true, QRect(-1200, 10, 1000, 800), QSize(800, 600)}},
        {"partly off",
         "1800.0-900.0-1200.0-700.0",
         true,
         {true, true, QRect(1800, 900, 1200, 700), QSize(800, 600)}},
        {"additional",
         "100.0-50.0-1200.0-700.0",
         false,
         {true, true, QRect(100, 50, 1200, 700), QSize(800, 600)}},
        {"nothing saved", "", true, {false, true, centred, QSize(1920, 1040)}},
        {"three numbers", "100.0-50.0-1200.0", true, {false, true, centred, QSize(1920, 1040)}},
        {"not a number", "left-50.0-1200.0-700.0", true, {false, true, centred, QSize(1920, 1040)}},
        {"off every display", "5000.0-3000.0-1200.0-700.0", true, {false, true, centred, QSize(1920, 1040)}},
        {"additional default", "", false, {false, false, QRect(0, 0, 1920, 1040), QSize(1920, 1040)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement placement = chooseWindowPlacement(c.stored, two, kLaptop, c.isMainWindow);
        EXPECT_EQ(placement.restored, c.expected.restored);
        EXPECT_EQ(placement.positioned, c.expected.positioned);
        EXPECT_EQ(placement.geometry, c.expected.geometry);
        EXPECT_EQ(placement.minimumSize, c.expected.minimumSize);
    }
    // Centred on a larger screen: the 1920 x 1080 default sits in the middle.
    const QRect wide(0, 0, 2560, 1400);
    // The margins are (2560 - 1920) / 2 = 320 and (1400 - 1080) / 2 = 160.
    EXPECT_EQ(chooseWindowPlacement({}, {wide}, wide, true).geometry, QRect(320, 160, 1920, 1080));
}

TEST(WindowPlacement, StoresTheRealPlacementPerDisplayConfiguration)
{
    TempPreferences prefs;
    const QList<QRect> single{kLaptop};
    const QList<QRect> two{kLaptop, kLeftMonitor};
    storeWindowInfo(single, QRect(-20, 10, 1200, 700));
    // Read by the literal key, not through storedWindowInfo, so a change of the key format that
    // would orphan saved placements fails here.
    EXPECT_EQ(Preferences::store().value(QStringLiteral("display-config-0.0-0.0-1920.0-1040.0")).toString(),
              QStringLiteral("-20.0-10.0-1200.0-700.0"));

    // A second monitor is another configuration; unplugging it brings the first one back.
    EXPECT_TRUE(storedWindowInfo(two).isEmpty());
    storeWindowInfo(two, QRect(-1200, 0, 1000, 800));
    // Both entries must survive the reopen, the second write leaving the first alone.
    prefs.reopen();
    EXPECT_EQ(storedWindowInfo(single), QStringLiteral("-20.0-10.0-1200.0-700.0"));
    EXPECT_EQ(storedWindowInfo(two), QStringLiteral("-1200.0-0.0-1000.0-800.0"));
}

} // namespace
