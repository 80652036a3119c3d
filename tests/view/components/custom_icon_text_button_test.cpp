/*
 * Exercises a button that is a 35 by 35 icon at rest and widens to show its label under the
 * pointer. The size hint changes at once on entering, while the label fades in and out over time,
 * so the tests poll the opacity before they look at the end state. Clicks are tried in both forms,
 * and the label's colour is checked in both themes.
 */
#include "support/async.h"
#include "theme_fixture.h"
#include "view/components/custom_icon_text_button.h"

#include <QPixmap>

namespace {

class CustomIconTextButtonTest : public ComponentTest
{
};

QIcon squareIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

} // namespace

TEST_F(CustomIconTextButtonTest, ShowsTheLabelWhileHoveredAfterAFade)
{
    auto* b = new CustomIconTextButton(squareIcon(), QStringLiteral("Browse remote folders"), [] {});
    CustomIconTextButton& button = *b;
    place(b);
    EXPECT_EQ(button.sizeHint(), QSize(35, 35));
    EXPECT_EQ(button.labelOpacity(), 0);

    enter(&button);
    EXPECT_TRUE(button.hovered());
    EXPECT_GT(button.sizeHint().width(), 35);
    EXPECT_EQ(button.sizeHint().height(), 35);
    // The comparison is exact, so the fade has to end on 1.0 itself and not just near it.
    ASSERT_TRUE(waitUntil([&] { return button.labelOpacity() == 1.0; }, 2000));

    leave(&button);
    EXPECT_FALSE(button.hovered());
    ASSERT_TRUE(waitUntil([&] { return button.labelOpacity() == 0.0; }, 2000));
    // The narrow size is checked only once the label has faded out completely.
    EXPECT_EQ(button.sizeHint(), QSize(35, 35));
}

TEST_F(CustomIconTextButtonTest, EitherFormCallsTheActionOnce)
{
    int presses = 0;
    auto* b = new CustomIconTextButton(squareIcon(), QStringLiteral("Browse"), [&presses] { ++presses; });
    CustomIconTextButton& button = *b;
    place(b);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    enter(&button);
    // Takes the wide form's size by hand, so that the click, which lands in the centre by default,
    // hits the widened button.
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 2);
}

TEST_F(CustomIconTextButtonTest, LabelReadsOnItsBackgroundInBothThemes)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        useTheme(kBlueThemeColor, brightness);
        CustomIconTextButton button(squareIcon(), QStringLiteral("Browse"), [] {});
        // Label against the on-primary background: a clear difference in lightness.
        const int contrast = qAbs(button.labelColor().lightness() - colors().onPrimary.lightness());
        EXPECT_GT(contrast, 120) << (brightness == Brightness::light ? "light" : "dark");
    }
    // The loop ends in the dark theme, so the light one is set again before the button without an
    // action is checked.
    useTheme(kBlueThemeColor, Brightness::light);
    EXPECT_EQ(CustomIconTextButton(squareIcon(), "B", {}).labelColor(), colors().onSurface);
}
