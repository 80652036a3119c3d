/*
 * Follows the hover state of a button with an icon and a label: the pointer enters, taps and
 * leaves, and after each step the tests compare the reported hovers, the colours and the drawn
 * pixels. The hover callback appends to a list, so the order and the number of its calls are
 * checked as well as the last value. Without a tap action the button is disabled and none of this
 * happens. The last test needs no pointer and looks only at the layout.
 */
#include "theme_fixture.h"
#include "view/components/custom_filled_icon_button.h"

#include <QPixmap>

namespace {

QIcon squareIcon()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

class ContainerIconButtonTest : public ComponentTest
{
};

} // namespace

TEST_F(ContainerIconButtonTest, WithoutATapActionItIgnoresThePointer)
{
    QList<bool> hovers;
    auto* button = new CustomContainerIconButton({}, QStringLiteral("Copy"), squareIcon(),
                                                 [&hovers](bool h) { hovers << h; });
    place(button);
    EXPECT_FALSE(button->isEnabled());
    // One grab before the pointer enters and one while it is over the button: equal images show
    // that neither the hover nor the click left a trace.
    const QImage before = button->grab().toImage();
    enter(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->hovered());
    const QImage under = button->grab().toImage();
    leave(button);
    EXPECT_TRUE(hovers.isEmpty());
    EXPECT_EQ(before, under);
    // The missing action shows in the content, which is drawn in a translucent onSurface, while
    // the background stays the normal one.
    EXPECT_EQ(button->contentColor(), withAlpha(colors().onSurface, 100));
    EXPECT_EQ(button->backgroundColor(), colors().surfaceBright);
}

TEST_F(ContainerIconButtonTest, HoverReportsAndColoursAndATapClearsTheHighlight)
{
    QList<bool> hovers;
    int taps = 0;
    auto* b = new CustomContainerIconButton([&taps] { ++taps; }, QStringLiteral("Copy"), squareIcon(),
                                            [&hovers](bool h) { hovers << h; });
    place(b);
    CustomContainerIconButton& button = *b;
    EXPECT_EQ(button.contentColor(), colors().onSurface);

    enter(&button);
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(hovers, QList<bool>{true});
    EXPECT_EQ(button.backgroundColor(), colors().primary);
    EXPECT_EQ(button.contentColor(), colors().onPrimary);
    const QPoint centre(button.width() / 2, button.height() / 2);
    // Near the top edge the sample misses the icon and the label, so it reads the painted
    // background.
    EXPECT_EQ(pixel(&button, QPoint(button.width() / 2, 2)).rgb(), colors().primary.rgb());

    // A tap with the pointer still over it: normal colours until it leaves and enters again.
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button.hovered());
    EXPECT_EQ(button.backgroundColor(), colors().surfaceBright);
    // The event goes to the native window, so the point is mapped to window coordinates; one pixel
    // of movement inside the button must not bring the highlight back.
    QTest::mouseMove(button.window()->windowHandle(), button.mapTo(button.window(), centre + QPoint(1, 0)));
    EXPECT_FALSE(button.hovered());
    leave(&button);
    // The tap and the leave together add a single false, though the highlight was already gone
    // after the tap.
    EXPECT_EQ(hovers, (QList<bool>{true, false}));
    enter(&button);
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(hovers, (QList<bool>{true, false, true}));
}

TEST_F(ContainerIconButtonTest, IconBeforeOrAfterTheLabel)
{
    CustomContainerIconButton after([] {}, QStringLiteral("Copy"), squareIcon(), {}, false);
    CustomContainerIconButton before([] {}, QStringLiteral("Copy"), squareIcon(), {}, true);
    for (auto* b : {&after, &before})
        b->resize(b->sizeHint());
    // QRect::right() is left + width - 1, so a strictly greater left edge means that the two do
    // not overlap, though they may touch.
    EXPECT_GT(after.iconRect().left(), after.labelRect().right());
    EXPECT_LT(before.iconRect().right(), before.labelRect().left());
    EXPECT_EQ(before.iconRect().left(), 12);
    // Swapping the order moves the parts but takes the same space.
    EXPECT_EQ(after.sizeHint(), before.sizeHint());
    EXPECT_EQ(after.iconRect().size(), QSize(20, 20));
}
