#include "view/components/theme_apply.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

void applyAppTheme(const AppTheme& theme)
{
    // The platform styles of Windows and macOS ignore much of the palette; Fusion draws with it.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    // A new family list (another language) needs Qt's font caches emptied, or text keeps the
    // fallback of the first list used; registering the fonts anew does that.
    static QStringList appliedFamilies;
    if (theme.fontFamilies != appliedFamilies) {
        registerAppFonts();
        appliedFamilies = theme.fontFamilies;
    }
    QApplication::setPalette(buildPalette(theme));
    QApplication::setFont(theme.textTheme.bodyMedium);
    qApp->setStyleSheet(buildStyleSheet(theme));
    appThemeProvider().setState(theme);
}
