#pragma once

#include "model/settings_state.h"
#include "util/font_util.h"
#include "util/notifier.h"

#include <QColor>
#include <QLocale>
#include <QPalette>
#include <QRgb>
#include <QString>
#include <QStringList>


// The colour roles the views draw with.
struct ColorScheme
{
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor onSecondaryFixed;
    QColor surfaceBright;
    QColor surfaceContainer;
    QColor background, onBackground;

    bool operator==(const ColorScheme&) const = default;
};

// Builds the colour scheme of one brightness from a theme colour (a colour without a row of its
// own takes the Blue row).
ColorScheme createColorScheme(QRgb themeColor, Brightness brightness);

// A whole theme: the colour scheme plus the colours and fonts the widgets share.
struct AppTheme
{
    Brightness brightness = Brightness::light;
    ColorScheme colors;
    QColor textColor;           // body text
    QColor dialogColor;         // dialog background
    QColor badgeTextColor;      // text on a badge (badges are drawn in primary)
    QColor dividerColor;        // dividers and separating lines
    QColor scrollThumbColor;    // scroll bar thumb
    QColor inputHintColor;      // input field labels and hints
    QColor focusedOutlineColor; // outline of the focused input field
    QColor iconColor;           // default icon colour
    QString fontFamily;
    QStringList fontFamilies; // fontFamily followed by its fallbacks for the locale
    TextTheme textTheme;

    bool isDark() const { return brightness == Brightness::dark; }
    // A font of the theme's families with a pixel size and a weight (400 regular, 700 bold).
    QFont font(int pixelSize, int weight = 400) const;
};

// The light or the dark theme made from a theme colour, for the fonts of a locale.
AppTheme createTheme(QRgb themeColor, Brightness brightness, const QLocale& locale);

// The application palette and style sheet that carry a theme to the standard widgets.
QPalette buildPalette(const AppTheme& theme);
QString buildStyleSheet(const AppTheme& theme);

// `color` with an alpha out of 255.
QColor withAlpha(const QColor& color, int alpha);

// The relative luminance of an opaque colour (0 for black to 1 for white).
double relativeLuminance(const QColor& color);
// The contrast of two opaque colours as accessibility guidelines reckon it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `color`, or the nearest shade of it towards black or white (whichever gets there) that stands
// `ratio` : 1 against `background`, for a mark or a text that must be seen.
QColor legibleOn(const QColor& color, const QColor& background, double ratio = 3.0);

// The theme in use; the views watch it and redraw. Starts as the light Blue theme.
using AppThemeNotifier = Notifier<AppTheme>;
AppThemeNotifier& appThemeProvider();
inline const AppTheme& currentAppTheme()
{
    return appThemeProvider().state();
}
