/*
 * Pins the colours derived from a theme colour and a brightness. The tests follow the chain from
 * createColorScheme to createTheme, then to the palette and the style sheet built from that theme;
 * the last one measures contrast for each named theme colour in dark. Colours taken over unchanged
 * are compared as exact ARGB values. Those shaded for legibility are checked by hue, luminance or
 * contrast ratio instead, so the amount of shading can change without new literals here.
 */
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"

#include <QPalette>
#include <gtest/gtest.h>

namespace {

// Compares colours as 8-bit ARGB. QColor's own == also looks at the colour model and at 16-bit
// channels, so a colour computed through HSV could differ from the same colour written as a
// literal.
QRgb argb(const QColor& c)
{
    return c.rgba();
}

} // namespace

TEST(ThemeStyle, ColourSchemeRolesForLightAndDark)
{
    struct Case
    {
        Brightness brightness;
        // Written as 0xAARRGGBB and filled by position, so the rows below must keep this order.
        // Alpha counts too: the light surfaceBright 0xB3FFFFFF is white at 179 of 255.
        QRgb primary, onPrimary, secondary, onSecondary, error, surface, onSurface, onSecondaryFixed,
            surfaceBright, surfaceContainer, background, onBackground;
    };
    const Case cases[] = {
        {Brightness::light, 0xFF42A5F5, 0xFFFFFFFF, 0xFF90CAF9, 0xFF000000, 0xFFFF5252, 0xFFECECEC,
         0xFF000000, 0xFFBDBDBD, 0xB3FFFFFF, 0xFFFAFAFA, 0xFFFFFFFF, 0xFF000000},
        // Dark: the primary, the surface bright and the red as the table gives them, before they
        // are shaded to be read (below).
        {Brightness::dark, 0xFF1976D2, 0xFFECECEC, 0xFF42A5F5, 0xFFFFFFFF, 0xFFFF5252, 0xFF424242, 0xFFE0E0E0,
         0xFFBDBDBD, 0xFF757575, 0xFFBDBDBD, 0xFF121212, 0xFFFFFFFF},
    };
    // The same hue, the shade aside.
    const auto sameHue = [](const QColor& shaded, QRgb from) {
        const QColor original = QColor::fromRgba(from);
        // A grey has no hue to compare, so it only has to stay nearly grey. The dark surfaceBright
        // 0xFF757575 has saturation 0 and takes this branch.
        if (original.hsvSaturation() < 10)
            return shaded.hsvSaturation() < 10;
        // Three degrees leave room for rounding to whole channel values: 0xFF1976D2 has a hue near
        // 210, so a shade from about 207 to 213 still passes.
        return std::abs(shaded.hsvHue() - original.hsvHue()) <= 3;
    };
    for (const Case& c : cases) {
        const ColorScheme s = createColorScheme(kBlueThemeColor, c.brightness);
        const bool dark = c.brightness == Brightness::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        EXPECT_EQ(s.brightness, c.brightness);
        if (dark) {
            EXPECT_TRUE(sameHue(s.primary, c.primary)) << s.primary.name().toStdString();
            // Strictly darker than the table's value: a scheme that handed the table colour
            // through unshaded would fail here, although its hue matches.
            EXPECT_LT(relativeLuminance(s.primary), relativeLuminance(QColor::fromRgba(c.primary)));
            EXPECT_TRUE(sameHue(s.surfaceBright, c.surfaceBright)) << s.surfaceBright.name().toStdString();
            EXPECT_TRUE(sameHue(s.error, c.error)) << s.error.name().toStdString();
            // onError carries the error colour itself, not one that contrasts with it. In dark it
            // is compared with the shaded red, since the table's red is only the starting point.
            EXPECT_EQ(s.onError, s.error);
        } else {
            EXPECT_EQ(argb(s.primary), c.primary);
            EXPECT_EQ(argb(s.error), c.error);
            EXPECT_EQ(argb(s.onError), c.error);
            EXPECT_EQ(argb(s.surfaceBright), c.surfaceBright);
        }
        // From here on the values are exact in dark as well: shading is confined to the primary,
        // the surface bright and the red.
        EXPECT_EQ(argb(s.onPrimary), c.onPrimary);
        EXPECT_EQ(argb(s.secondary), c.secondary);
        EXPECT_EQ(argb(s.onSecondary), c.onSecondary);
        EXPECT_EQ(argb(s.surface), c.surface);
        EXPECT_EQ(argb(s.onSurface), c.onSurface);
        EXPECT_EQ(argb(s.onSecondaryFixed), c.onSecondaryFixed);
        EXPECT_EQ(argb(s.surfaceContainer), c.surfaceContainer);
        EXPECT_EQ(argb(s.background), c.background);
        EXPECT_EQ(argb(s.onBackground), c.onBackground);
    }
    // Orange's light scheme takes its own primary and secondary.
    const ColorScheme orange = createColorScheme(kOrangeThemeColor, Brightness::light);
    EXPECT_EQ(argb(orange.primary), 0xFFFF9012u);
    EXPECT_EQ(argb(orange.secondary), 0xFFF5BE43u);
}

TEST(ThemeStyle, ThemeColoursAndPaletteFollowTheBrightness)
{
    // A fixed locale keeps the themes from depending on the language of the machine that runs the
    // test.
    const AppTheme light = createTheme(kOrangeThemeColor, Brightness::light, QLocale(QLocale::English));
    const AppTheme dark = createTheme(kOrangeThemeColor, Brightness::dark, QLocale(QLocale::English));
    // Text, dialog and badge text have the same values as onSurface, surface and onPrimary in the
    // blue table above, although this theme is orange: these neutrals follow the brightness, not
    // the theme colour.
    EXPECT_EQ(argb(light.textColor), 0xFF000000u);
    EXPECT_EQ(argb(dark.textColor), 0xFFE0E0E0u);
    EXPECT_EQ(argb(light.dialogColor), 0xFFECECECu);
    EXPECT_EQ(argb(dark.dialogColor), 0xFF424242u);
    EXPECT_EQ(argb(light.badgeTextColor), 0xFFFFFFFFu);
    EXPECT_EQ(argb(dark.badgeTextColor), 0xFFECECECu);
    EXPECT_EQ(argb(light.dividerColor), 0xFFBDBDBDu);
    // Focused input outline: primary in light, secondary in dark; scroll thumb secondary at 150
    // in light (the dark one is read below).
    // (either shaded, its hue kept, until it stands out from every ground, see below).
    EXPECT_NEAR(light.focusedOutlineColor.hsvHue(), light.colors.primary.hsvHue(), 3);
    EXPECT_NEAR(dark.focusedOutlineColor.hsvHue(), dark.colors.secondary.hsvHue(), 3);
    // Orange's primary 0xFFFF9012 reaches only about 2.3 : 1 on white, below the 3 : 1 asked for
    // here. That is why the outline is matched to the primary by hue and not by value.
    for (const QColor& ground : {light.colors.surface, light.colors.background, light.dialogColor})
        EXPECT_GE(contrastRatio(light.focusedOutlineColor, ground), 3.0) << ground.name().toStdString();
    EXPECT_EQ(light.scrollThumbColor.alpha(), 150);
    // rgb() leaves the alpha out, so the translucent thumb can be compared with the opaque
    // secondary; the alpha has its own check above.
    EXPECT_EQ(light.scrollThumbColor.rgb(), light.colors.secondary.rgb());
    EXPECT_EQ(light.inputHintColor, QColor(0, 0, 0, 150));

    const QPalette lp = buildPalette(light);
    const QPalette dp = buildPalette(dark);
    EXPECT_EQ(lp.color(QPalette::Highlight), light.colors.primary);
    EXPECT_EQ(dp.color(QPalette::Window), QColor::fromRgba(0xFF424242));
    EXPECT_EQ(dp.color(QPalette::WindowText), dark.textColor);
    EXPECT_EQ(lp.color(QPalette::PlaceholderText), light.inputHintColor);

    // The style sheet carries the theme's own colours.
    const QColor ring = dark.focusedOutlineColor;
    // The search is for exact text: one space after each comma and the alpha as 255, not as 1 or
    // 100%. Writing rgba() differently in the style sheet breaks this test.
    const QString ringCss =
        QStringLiteral("rgba(%1, %2, %3, 255)").arg(ring.red()).arg(ring.green()).arg(ring.blue());
    EXPECT_TRUE(buildStyleSheet(dark).contains(ringCss)) << "dark secondary as focus outline";
    // The light sheet must lack the dark ring's colour, which shows that the colour comes from the
    // theme passed in and is not fixed in the sheet.
    EXPECT_FALSE(buildStyleSheet(light).contains(ringCss));
}

// Every text of the dark theme stands 4.5 : 1 on its ground and every mark 3 : 1, whatever the
// theme colour: the pairs as the palette and the theme give them to the widgets.
TEST(ThemeStyle, DarkThemePairsCanBeRead)
{
    for (const NamedThemeColor& named : namedThemeColors()) {
        SCOPED_TRACE(named.label.toStdString());
        const AppTheme theme = createTheme(named.color, Brightness::dark, QLocale(QLocale::English));
        const ColorScheme& s = theme.colors;
        const QPalette p = buildPalette(theme);
        struct Pair
        {
            const char* what;
            QColor fore, ground;
            double least;
        };
        // Rebuilt for each theme colour, since both sides of a pair may change with it. Grounds
        // are listed separately because a colour that can be read on the dark background may fail
        // on the lighter surface bright.
        const Pair pairs[] = {
            {"text on the surface bright (buttons, panels, headers)", s.onSurface, s.surfaceBright, 4.5},
            {"text on the window", p.color(QPalette::WindowText), p.color(QPalette::Window), 4.5},
            {"selected row or tab", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), 4.5},
            {"text on the primary", s.onPrimary, s.primary, 4.5},
            {"warning red on the surface", s.error, s.surface, 4.5},
            {"warning red on the surface bright", s.error, s.surfaceBright, 4.5},
            {"link on the window", p.color(QPalette::Link), p.color(QPalette::Window), 4.5},
            {"link on the surface bright", p.color(QPalette::Link), s.surfaceBright, 4.5},
            {"scroll bar thumb on the surface", theme.scrollThumbColor, s.surface, 3.0},
            {"scroll bar thumb on a list", theme.scrollThumbColor, s.background, 3.0},
            {"focus mark on the surface", theme.focusedOutlineColor, s.surface, 3.0},
            {"focus mark on a list", theme.focusedOutlineColor, s.background, 3.0},
            {"focus mark on the surface bright", theme.focusedOutlineColor, s.surfaceBright, 3.0},
        };
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(pair.what);
            // The ground would show through a translucent colour, and a ratio taken from its own
            // channels would not be the one seen. The dark thumb must therefore be opaque, unlike
            // the light one with its alpha of 150.
            EXPECT_EQ(pair.fore.alpha(), 255) << pair.what;
            EXPECT_GE(contrastRatio(pair.fore, pair.ground), pair.least)
                << pair.what << ": " << pair.fore.name().toStdString() << " on "
                << pair.ground.name().toStdString();
        }
    }
}
