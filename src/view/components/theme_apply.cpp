#include "view/components/theme_apply.h"

#include "view/components/app_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

void applyAppTheme(const AppTheme& theme)
{
    // The platform styles of Windows and macOS ignore much of the palette; Fusion draws with it.
    static bool styleSet = false;
    if (!styleSet) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(new AppStyle(fusion));
        followKeyboardFocus();
        styleSet = true;
    }
    // A new family list (another language) needs Qt's font caches emptied, or text keeps the
    // fallback of the first list used; registering the fonts anew does that.
    static QStringList appliedFamilies;
    if (theme.fontFamilies != appliedFamilies) {
        registerAppFonts();
        appliedFamilies = theme.fontFamilies;
    }
    // Without this, a style sheet stops fonts and palettes set on a widget from reaching its
    // children (a dialog's title area could not give its label the title size).
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    QApplication::setPalette(buildPalette(theme));
    QApplication::setFont(theme.textTheme.bodyMedium);
    qApp->setStyleSheet(buildStyleSheet(theme));
    appThemeProvider().setState(theme);
}
