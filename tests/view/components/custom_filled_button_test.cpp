/*
 * Checks a filled button through its public state, synthetic clicks and the pixels it paints. An
 * empty action disables the button, and setAction later brings it to life, so the tests count
 * calls through lambdas that capture a local counter. Colours are read from the current theme, and
 * the last test compares grabs with and without focus for each theme it is given.
 */
#include "theme_fixture.h"
#include "view/components/custom_filled_button.h"

#include <QLabel>

namespace {

class CustomFilledButtonTest : public ComponentTest
{
};

} // namespace

TEST_F(CustomFilledButtonTest, WithoutAnActionItIsDisabledAndLooksTheSame)
{
    int presses = 0;
    CustomFilledButton enabled(QStringLiteral("OK"), [&presses] { ++presses; });
    CustomFilledButton disabled(QStringLiteral("OK"), {});
    EXPECT_TRUE(enabled.isEnabled());
    EXPECT_FALSE(disabled.isEnabled());
    // Both get the same size, because images of different sizes would never compare equal.
    enabled.resize(100, 40);
    disabled.resize(100, 40);
    EXPECT_EQ(enabled.grab().toImage(), disabled.grab().toImage());

    disabled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&disabled));
    QTest::mouseClick(&disabled, Qt::LeftButton);
    enabled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&enabled));
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // Adding 10 instead of 1 shows which action ran: 1 + 10 gives 11, while a second run of the
    // first action would give 2.
    disabled.setAction([&presses] { presses += 10; });
    EXPECT_TRUE(disabled.isEnabled());
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(presses, 11);
}

TEST_F(CustomFilledButtonTest, ChildInOnSurfaceAndPrimaryHighlightWhilePressed)
{
    auto* label = new QLabel(QStringLiteral("Create"));
    CustomFilledButton button(label, [] {});
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), colors().onSurface);
    // The disabled colour group holds the same colour, so the label does not grey out when the
    // button has no action.
    EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText), colors().onSurface);
    // Three pixels below the top edge the sample hits the button's face and not the label's text.
    const QPoint inside(button.width() / 2, 3);
    const QColor normal = pixel(&button, inside);
    // setDown changes only the drawn state and emits no click, so the action does not run here.
    button.setDown(true);
    EXPECT_EQ(pixel(&button, inside).rgb(), colors().primary.rgb());
    button.setDown(false);
    EXPECT_EQ(pixel(&button, inside), normal);
    // A press on the child reaches the button.
    int presses = 0;
    button.setAction([&presses] { ++presses; });
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(CustomFilledButtonTest, TabBringsAFocusRingThatStandsOutInBothThemes)
{
    CustomFilledButton button(QStringLiteral("Save"), [] {});
    for (const FocusGrabs& grab : grabsAroundTab(&button)) {
        SCOPED_TRACE(grab.brightness == Brightness::light ? "light" : "dark");
        EXPECT_NE(grab.without, grab.with);
        // The ring runs along the inside of the outline and stands out from the button's face.
        const QColor ring = grab.with.pixelColor(grab.with.width() / 2, 2);
        // Both samples come from the same point, so focus alone accounts for the difference
        // between them.
        const QColor face = grab.without.pixelColor(grab.without.width() / 2, 2);
        EXPECT_GE(contrastRatio(ring, face), 3.0)
            << ring.name().toStdString() << " on " << face.name().toStdString();
    }
}
