/*
 * Checks a tab that works out its shape from its own index and the selected one, without asking
 * its neighbours. Options go in through the constructor or setOptions, and the tests then compare
 * the answers about corners, separator and colours with pixels of the grabbed tab. A negative
 * width takes a tab out of its row, and clicks go either to the tab or to its close mark, not to
 * both.
 */
#include "theme_fixture.h"
#include "view/components/custom_tab_item.h"

#include <QHBoxLayout>
#include <memory>
#include <vector>

namespace {

// Builds the options for one tab of a strip; selected is derived from the two indexes, so they
// cannot disagree.
CustomTabItem::Options tab(int index, int selectedIndex, double width = 120)
{
    CustomTabItem::Options o;
    o.label = QStringLiteral("remote %1").arg(index);
    o.index = index;
    o.selectedIndex = selectedIndex;
    o.selected = index == selectedIndex;
    o.width = width;
    return o;
}

class CustomTabItemTest : public ComponentTest
{
};

} // namespace

TEST_F(CustomTabItemTest, NegativeWidthTakesNoSpace)
{
    QWidget strip;
    auto* row = new QHBoxLayout(&strip);
    row->setContentsMargins(0, 0, 0, 0);
    // Without margins and spacing each x position is just the sum of the widths before it.
    row->setSpacing(0);
    auto* first = new CustomTabItem(tab(0, 0, 100));
    auto* hidden = new CustomTabItem(tab(1, 0, -1));
    auto* last = new CustomTabItem(tab(2, 0, 100));
    row->addWidget(first);
    row->addWidget(hidden);
    row->addWidget(last);
    // The stretch takes the spare width of the 600 pixel strip, so the tabs stay packed at the
    // left.
    row->addStretch(1);
    strip.resize(600, 32);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    EXPECT_FALSE(hidden->isVisible());
    // Only the first tab's 100 pixels come before it.
    EXPECT_EQ(last->x(), 100);
    // Showing it explicitly does not bring it back while its width is negative.
    hidden->show();
    EXPECT_FALSE(hidden->isVisible());
    // A later non-negative width does.
    hidden->setOptions(tab(1, 0, 80));
    hidden->show();
    // Lets the layout run with the new width before positions are read: the last tab then starts
    // at 100 + 80 = 180.
    QApplication::processEvents();
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(last->x(), 180);
}

TEST_F(CustomTabItemTest, FiveTabsWithTheThirdSelectedFlowIntoItsNeighbours)
{
    struct Expect
    {
        bool bottomLeft, bottomRight, separator;
    };
    // With tab 2 selected, a bottom corner is round only on the side that touches it: the right
    // one of tab 1 and the left one of tab 3. A separator stands at a tab's left edge when neither
    // it nor its left neighbour is selected, so tab 4 has one and tab 3 has none.
    const Expect expected[] = {
        {false, false, false}, // 0: first tab, never a separator
        {false, true, true},   // 1: just left of the selected one
        {false, false, false}, // 2: selected
        {true, false, false},  // 3: just right of the selected one
        {false, false, true},  // 4
    };
    for (int i = 0; i < 5; ++i) {
        CustomTabItem item(tab(i, 2));
        SCOPED_TRACE(i);
        EXPECT_EQ(item.roundsBottomLeft(), expected[i].bottomLeft);
        EXPECT_EQ(item.roundsBottomRight(), expected[i].bottomRight);
        EXPECT_EQ(item.drawsSeparator(), expected[i].separator);

        // What is drawn: a rounded bottom corner shows the selected colour beneath, a square one
        // the tab's own colour; the separator is a surface line at the left edge.
        item.resize(120, 32);
        const QImage image = item.grab().toImage();
        // Primary is the selected tab's colour in the light theme only; the dark theme swaps
        // primary and secondary between selected and other tabs.
        const QColor selected = colors().primary;
        const QColor own = item.tabColor();
        // In a 120 by 32 image (0, 31) and (119, 31) are the outermost bottom pixels, the first
        // ones a rounded corner leaves uncovered.
        EXPECT_EQ(image.pixelColor(0, 31).rgb(), (expected[i].bottomLeft ? selected : own).rgb());
        EXPECT_EQ(image.pixelColor(119, 31).rgb(), (expected[i].bottomRight ? selected : own).rgb());
        EXPECT_EQ(image.pixelColor(0, 16).rgb(), (expected[i].separator ? colors().surface : own).rgb());
    }
}

TEST_F(CustomTabItemTest, ColoursByBrightnessAndSelection)
{
    CustomTabItem selected(tab(1, 1));
    CustomTabItem other(tab(0, 1));
    EXPECT_EQ(selected.tabColor(), colors().primary);
    EXPECT_EQ(selected.labelColor(), colors().onPrimary);
    EXPECT_EQ(other.tabColor(), colors().secondary);
    EXPECT_EQ(other.labelColor(), colors().onSecondary);
    // Both tabs already exist here, so the checks below also show that they follow a theme change.
    useTheme(kBlueThemeColor, Brightness::dark);
    EXPECT_EQ(selected.tabColor(), colors().secondary);
    // White on the light secondary reads 2.5 : 1: the label is shaded until it reads 4.5 : 1.
    EXPECT_NE(selected.labelColor(), colors().onSecondary);
    EXPECT_GE(contrastRatio(selected.labelColor(), colors().secondary), 4.5);
    EXPECT_EQ(other.tabColor(), colors().primary);
    EXPECT_EQ(other.labelColor(), colors().onPrimary);
}

TEST_F(CustomTabItemTest, TapAndCloseCallTheirActions)
{
    int taps = 0;
    int closes = 0;
    CustomTabItem::Options o = tab(1, 0);
    o.closable = true;
    o.onTap = [&taps] { ++taps; };
    o.onClose = [&closes] { ++closes; };
    CustomTabItem item(o);
    item.resize(120, 32);
    item.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    // Kept in a variable because the same spot is clicked again after the close mark is gone.
    const QRect close = item.closeButtonRect();
    ASSERT_FALSE(close.isEmpty());
    EXPECT_EQ(close.size(), QSize(12, 12));
    QTest::mouseClick(&item, Qt::LeftButton, {}, close.center());
    EXPECT_EQ(closes, 1);
    // The close mark lies inside the tab, yet a click on it must not count as a tap too.
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(30, 16));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(closes, 1);

    o.closable = false;
    item.setOptions(o);
    EXPECT_TRUE(item.closeButtonRect().isEmpty());
    // Without a close mark the same point belongs to the tab, so taps goes from 1 to 2 and closes
    // stays at 1.
    QTest::mouseClick(&item, Qt::LeftButton, {}, close.center());
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(closes, 1);
}
