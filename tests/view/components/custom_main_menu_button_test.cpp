/*
 * Checks the colours, the action, the icon's turn and the focus ring of a menu button. Default
 * colours follow the theme's brightness, and colours handed to the constructor replace them. The
 * turn is proved from pixels: the icon is dark on one half only, and the same two points are read
 * in a plain and a rotated button.
 */
#include "theme_fixture.h"
#include "view/components/custom_main_menu_button.h"

#include <QPainter>
#include <QPixmap>

namespace {

class CustomMainMenuButtonTest : public ComponentTest
{
};

QIcon wideIcon()
{
    // Dark on the left half only, so that a quarter turn shows.
    QPixmap pixmap(20, 20);
    // A new pixmap has undefined contents, so the right half must be cleared before the left one
    // is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(0, 0, 10, 20, Qt::black);
    return QIcon(pixmap);
}

} // namespace

TEST_F(CustomMainMenuButtonTest, DefaultColoursByBrightnessAndGivenColours)
{
    CustomMainMenuButton button(wideIcon(), QStringLiteral("Layout"), [] {});
    EXPECT_EQ(button.backgroundColor(), withAlpha(colors().onSurface, 20));
    EXPECT_EQ(button.highlightColor(), withAlpha(colors().onSurface, 80));
    // The button made under the first theme is asked again, which shows that its default colours
    // follow a theme change.
    useTheme(kBlueThemeColor, Brightness::dark);
    EXPECT_EQ(button.backgroundColor(), colors().surfaceBright);
    EXPECT_EQ(button.highlightColor(), withAlpha(colors().onSurface, 120));

    // Built while the dark theme is on, whose defaults differ from both given colours.
    CustomMainMenuButton coloured(
        wideIcon(), QStringLiteral("Sync"), [] {}, false, QColor(Qt::red), QColor(Qt::blue));
    EXPECT_EQ(coloured.backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(coloured.highlightColor(), QColor(Qt::blue));
}

TEST_F(CustomMainMenuButtonTest, PressCallsTheActionAndRotatedTurnsTheIcon)
{
    int presses = 0;
    CustomMainMenuButton plain(wideIcon(), QStringLiteral("Layout"), [&presses] { ++presses; });
    CustomMainMenuButton rotated(wideIcon(), QStringLiteral("Layout"), {}, true);
    for (auto* b : {&plain, &rotated}) {
        b->resize(b->sizeHint());
        b->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b));
    }
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    QTest::mouseClick(&rotated, Qt::LeftButton); // no action: nothing happens
    EXPECT_EQ(presses, 1);

    // Unturned, the dark half is on the left; a quarter turn clockwise puts it on top.
    const int iconLeft = 12;
    // Centres the 20 pixel icon vertically: a button 40 high would give 10.
    const int iconTop = (plain.height() - 20) / 2;
    const QImage a = plain.grab().toImage();
    const QImage b = rotated.grab().toImage();
    // The two points lie in opposite quarters of the icon, where a clockwise turn swaps dark and
    // clear. Point (3, 16) is in the left half, dark before the turn, and in the lower half, clear
    // after it; (16, 3) is the reverse. A point such as (3, 3) would be dark both times and prove
    // nothing.
    EXPECT_LT(a.pixelColor(iconLeft + 3, iconTop + 16).lightness(), 60);
    EXPECT_GT(a.pixelColor(iconLeft + 16, iconTop + 3).lightness(), 150);
    EXPECT_LT(b.pixelColor(iconLeft + 16, iconTop + 3).lightness(), 60);
    EXPECT_GT(b.pixelColor(iconLeft + 3, iconTop + 16).lightness(), 150);
}

TEST_F(CustomMainMenuButtonTest, TabBringsAFocusRingInBothThemes)
{
    CustomMainMenuButton button(wideIcon(), QStringLiteral("Sync"), [] {});
    for (const FocusGrabs& grab : grabsAroundTab(&button)) {
        SCOPED_TRACE(grab.brightness == Brightness::light ? "light" : "dark");
        EXPECT_NE(grab.without, grab.with);
        // Two pixels below the top edge, halfway across, the sample meets the ring and stays above
        // the icon and the label.
        const QColor ring = grab.with.pixelColor(grab.with.width() / 2, 2);
        const QColor face = grab.without.pixelColor(grab.without.width() / 2, 2);
        EXPECT_GE(contrastRatio(ring, face), 3.0)
            << ring.name().toStdString() << " on " << face.name().toStdString();
    }
}
