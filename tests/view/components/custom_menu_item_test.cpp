/*
 * Walks one menu item through rest, hover, selection and a tap, comparing its colours with the
 * theme at each step. Hover tints the background only while the item is not selected.
 */
#include "theme_fixture.h"
#include "view/components/custom_menu_item.h"

namespace {

class CustomMenuItemTest : public ComponentTest
{
};

} // namespace

TEST_F(CustomMenuItemTest, BackgroundAndLabelBySelectionAndHover)
{
    int taps = 0;
    auto* menuItem = new CustomMenuItem(
        QStringLiteral("Home"), false, [&taps] { ++taps; }, 90);
    CustomMenuItem& item = *menuItem;
    EXPECT_EQ(item.width(), 90);
    EXPECT_EQ(item.sizeHint(), QSize(90, 30));
    place(menuItem);
    EXPECT_EQ(item.backgroundColor(), colors().primary);
    EXPECT_EQ(item.labelColor(), withAlpha(colors().onPrimary, 200));
    EXPECT_EQ(pixel(&item, QPoint(2, 2)).rgb(), colors().primary.rgb());

    enter(&item);
    EXPECT_TRUE(item.hovered());
    // Alpha 51 of 255 is one fifth, so the hover colour is a faint veil of surface.
    EXPECT_EQ(item.backgroundColor(), withAlpha(colors().surface, 51));
    leave(&item);
    EXPECT_FALSE(item.hovered());

    item.setSelected(true);
    EXPECT_EQ(item.backgroundColor(), colors().surface);
    EXPECT_EQ(item.labelColor(), colors().onSurface);
    // Entering again while selected must leave the background as it was.
    enter(&item);
    EXPECT_EQ(item.backgroundColor(), colors().surface);

    QTest::mouseClick(&item, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}
