#include "model/theme_style.h"

#include "model/theme_color_scheme.h"

#include <cmath>

namespace {

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

QColor withAlpha(const QColor& color, int alpha)
{
    QColor c = color;
    c.setAlpha(qBound(0, alpha, 255));
    return c;
}

namespace {

// `a` moved `t` (0 to 1) of the way to `b`, alpha kept.
QColor mixed(const QColor& a, const QColor& b, double t)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    const auto mix = [t](double u, double v) { return u + (v - u) * t; };
    return QColor::fromRgbF(float(mix(x.redF(), y.redF())), float(mix(x.greenF(), y.greenF())),
                            float(mix(x.blueF(), y.blueF())), x.alphaF());
}

} // namespace

double relativeLuminance(const QColor& color)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleOn(const QColor& color, const QColor& background, double ratio)
{
    if (contrastRatio(color, background) >= ratio)
        return color;
    // Towards the end that lies further from the background, in small steps: the first shade
    // that is enough keeps as much of the colour as can be kept.
    const QColor end = relativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 1; step <= 20; ++step) {
        const QColor shade = mixed(color, end, step / 20.0);
        if (contrastRatio(shade, background) >= ratio)
            return shade;
    }
    return end;
}

namespace {

// A ground shaded towards black or white, away from `text`, until the text stands `ratio`
// against it: the same hue, darker (or lighter).
QColor groundFor(const QColor& ground, const QColor& text, double ratio)
{
    if (contrastRatio(text, ground) >= ratio)
        return ground;
    const QColor end = relativeLuminance(text) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 1; step <= 40; ++step) {
        const QColor shade = mixed(ground, end, step / 40.0);
        if (contrastRatio(text, shade) >= ratio)
            return shade;
    }
    return end;
}

// What a translucent colour looks like over an opaque ground.
QColor over(const QColor& color, const QColor& ground)
{
    return mixed(ground, QColor(color.rgb()), color.alphaF());
}

} // namespace

ColorScheme createColorScheme(QRgb themeColor, Brightness brightness)
{
    const ThemeColorScheme& row = ThemeColorScheme::forColor(themeColor);
    ColorScheme s;
    s.brightness = brightness;
    const auto c = [](QRgb argb) { return QColor::fromRgba(argb); };
    if (brightness == Brightness::light) {
        s.primary = c(row.lightPrimary);
        s.onPrimary = c(0xFFFFFFFF);
        s.secondary = c(row.lightSecondary);
        s.onSecondary = c(0xFF000000);
        s.surface = c(0xFFECECEC);
        s.onSurface = c(0xFF000000);
        s.onSecondaryFixed = c(row.lightOnSecondaryFixed);
        s.surfaceBright = c(0xB3FFFFFF);
        s.surfaceContainer = c(0xFFFAFAFA);
        s.background = c(0xFFFFFFFF);
        s.onBackground = c(0xFF000000);
    } else {
        s.primary = c(row.darkPrimary);
        s.onPrimary = c(0xFFECECEC);
        s.secondary = c(row.darkSecondary);
        s.onSecondary = c(0xFFFFFFFF);
        s.surface = c(0xFF424242);
        s.onSurface = c(0xFFE0E0E0);
        s.onSecondaryFixed = c(row.darkOnSecondaryFixed);
        s.surfaceBright = c(0xFF757575);
        s.surfaceContainer = c(0xFFBDBDBD);
        s.background = c(0xFF121212);
        s.onBackground = c(0xFFFFFFFF);
    }
    s.error = c(0xFFFF5252);
    s.onError = c(0xFFFF5252);
    if (brightness == Brightness::dark) {
        // The table's dark pairs read below 4.5 : 1: the grounds are shaded under their texts
        // (selected rows and tabs on the primary, buttons and panels on the surface bright),
        // the warning red lightened over the surface, each keeping its hue.
        s.primary = groundFor(s.primary, s.onPrimary, 4.5);
        s.surfaceBright = groundFor(s.surfaceBright, s.onSurface, 4.5);
        s.error = legibleOn(legibleOn(s.error, s.surface, 4.5), s.surfaceBright, 4.5);
        s.onError = s.error;
    }
    return s;
}

QFont AppTheme::font(int pixelSize, int weight) const
{
    QFont f;
    f.setFamilies(fontFamilies);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
    return f;
}

AppTheme createTheme(QRgb themeColor, Brightness brightness, const QLocale& locale)
{
    AppTheme t;
    t.brightness = brightness;
    t.colors = createColorScheme(themeColor, brightness);
    const bool light = brightness == Brightness::light;
    t.textColor = QColor::fromRgba(light ? 0xFF000000 : 0xFFE0E0E0);
    t.dialogColor = QColor::fromRgba(light ? 0xFFECECEC : 0xFF424242);
    t.badgeTextColor = QColor::fromRgba(light ? 0xFFFFFFFF : 0xFFECECEC);
    t.dividerColor = QColor::fromRgba(0xFFBDBDBD);
    t.scrollThumbColor = withAlpha(t.colors.secondary, 150);
    if (!light) {
        // Seen over the surface and over a list's ground, the thumb stands 3 : 1 against both.
        QColor thumb = over(t.scrollThumbColor, t.colors.surface);
        for (int pass = 0; pass < 2; ++pass)
            for (const QColor& ground : {t.colors.surface, t.colors.background})
                thumb = legibleOn(thumb, ground, 3.0);
        t.scrollThumbColor = thumb;
    }
    t.inputHintColor = withAlpha(t.textColor, 150);
    if (!light) {
        // Hints and field labels read 4.5 : 1 on the dialog, the surface and a field's ground.
        QColor hint = over(t.inputHintColor, t.dialogColor);
        for (int pass = 0; pass < 2; ++pass)
            for (const QColor& ground : {t.dialogColor, t.colors.surface, t.colors.background})
                hint = legibleOn(hint, ground, 4.5);
        t.inputHintColor = hint;
    }
    t.focusedOutlineColor = light ? t.colors.primary : t.colors.secondary;
    {
        // The keyboard focus mark stands 3 : 1 (with a margin for its smoothed edges) against
        // every ground a control is put on: the dialog, the surface, a field's or a list's base
        // and the surface-bright panels; its hue kept.
        const QColor panel = over(t.colors.surfaceBright, t.colors.surface);
        const QColor grounds[] = {t.dialogColor, t.colors.surface, t.colors.background, panel};
        QColor mark = t.focusedOutlineColor;
        for (int pass = 0; pass < 2; ++pass)
            for (const QColor& ground : grounds)
                mark = legibleOn(mark, ground, 3.5);
        t.focusedOutlineColor = mark;
    }
    t.iconColor = t.colors.onSurface;
    t.fontFamily = getFontFamilyForLocale(locale);
    t.fontFamilies = getFontFamiliesForLocale(locale);
    t.textTheme = getTextThemeForLocale(locale);
    return t;
}

QPalette buildPalette(const AppTheme& theme)
{
    const ColorScheme& s = theme.colors;
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, theme.textColor);
    set(QPalette::Base, s.background);
    set(QPalette::AlternateBase, theme.isDark() ? s.surface.lighter(115) : s.surfaceContainer);
    set(QPalette::Text, theme.textColor);
    set(QPalette::PlaceholderText, theme.inputHintColor);
    set(QPalette::Button, s.surface);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.error);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    if (theme.isDark()) {
        // A link is text on the surface or on the surface bright: the secondary, made to read
        // 4.5 : 1 on both.
        const QColor link = legibleOn(legibleOn(s.secondary, s.surfaceBright, 4.5), s.surface, 4.5);
        set(QPalette::Link, link);
        set(QPalette::LinkVisited, link);
    } else {
        set(QPalette::Link, s.primary);
        set(QPalette::LinkVisited, s.primary.darker(120));
    }
    set(QPalette::ToolTipBase, theme.dialogColor);
    set(QPalette::ToolTipText, theme.textColor);
    set(QPalette::Light, s.surface.lighter(140));
    set(QPalette::Midlight, s.surface.lighter(115));
    set(QPalette::Mid, theme.dividerColor);
    set(QPalette::Dark, s.surface.darker(150));
    set(QPalette::Shadow, QColor(0, 0, 0, 120));
    const QColor disabledText = withAlpha(theme.textColor, 97);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(s.onSurface, 97));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.primary, 97));
    return p;
}

QString buildStyleSheet(const AppTheme& theme)
{
    const ColorScheme& s = theme.colors;
    QString sheet;
    sheet += QStringLiteral(".QDialog { background-color: %1; }\n").arg(css(theme.dialogColor));
    sheet +=
        QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3; padding: 4px; }\n")
            .arg(css(theme.dialogColor), css(theme.textColor), css(theme.dividerColor));
    sheet +=
        QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 4px 0; }\n"
                       "QMenu::item { padding: 6px 24px; }\n"
                       "QMenu::item:selected { background-color: %4; }\n"
                       "QMenu::separator { height: 1px; background: %3; margin: 4px 0; }\n")
            .arg(css(theme.dialogColor), css(theme.textColor), css(theme.dividerColor),
                 css(withAlpha(s.primary, 60)));
    const QString inputs = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox");
    sheet +=
        QStringLiteral("%1 { color: %2; border: 1px solid %3; border-radius: 4px; padding: 4px 6px; "
                       "selection-background-color: %4; selection-color: %5; }\n")
            .arg(inputs, css(theme.textColor), css(theme.inputHintColor), css(s.primary), css(s.onPrimary));
    // A drop-down opens as a list under its box, every entry of a short list in view (the menu
    // form of the popup comes one row short under a style sheet and hides the last behind an
    // arrow).
    sheet += QStringLiteral("QComboBox { combobox-popup: 0; }\n");
    sheet += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                            "QComboBox:focus { border: 2px solid %1; padding: 3px 5px; }\n")
                 .arg(css(theme.focusedOutlineColor));
    sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
                            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
                            "QScrollBar::handle { background: %1; border-radius: 3px; margin: 2px; }\n"
                            "QScrollBar::handle:vertical { min-height: 24px; }\n"
                            "QScrollBar::handle:horizontal { min-width: 24px; }\n"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                 .arg(css(theme.scrollThumbColor));
    sheet += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; }\n")
                 .arg(css(theme.dividerColor));
    // Whatever colour a dialog gives its texts, a control that is off reads as off.
    sheet += QStringLiteral("QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled, QLineEdit:disabled, "
                            "QPlainTextEdit:disabled, QTextEdit:disabled, QSpinBox:disabled, "
                            "QComboBox:disabled, QPushButton:flat:disabled, QToolButton:disabled "
                            "{ color: %1; }\n")
                 .arg(css(withAlpha(theme.textColor, 97)));
    return sheet;
}

AppThemeNotifier& appThemeProvider()
{
    static AppThemeNotifier notifier(
        createTheme(kBlueThemeColor, Brightness::light, QLocale(QLocale::English, QLocale::UnitedStates)));
    return notifier;
}
