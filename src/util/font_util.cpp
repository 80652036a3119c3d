/*
 * Registers the bundled font files and builds the text styles for a locale. The locale is turned
 * into a family list, the application's family first and any Chinese, Japanese or Korean fallbacks
 * after it, and each style of the theme gets that same list. The only state is the set of font ids
 * kept between registrations. The style functions merely name families, so the bundled fonts must
 * be registered for the text to be drawn with them.
 */
#include "util/font_util.h"

#include "util/dprint.h"
#include "util/resources.h"

#include <QFontDatabase>

namespace {

const char* const kFontFiles[] = {
    ":/assets/fonts/Poppins-Regular.ttf",
    ":/assets/fonts/Poppins-Medium.ttf",
    ":/assets/fonts/Poppins-SemiBold.ttf",
    ":/assets/fonts/Poppins-Bold.ttf",
};

QFont::Weight toWeight(int weight)
{
    // Clamped to the range of QFont::Weight before the cast: 0 becomes 100, 1000 becomes 900.
    return static_cast<QFont::Weight>(qBound(100, weight, 900));
}

QFont style(const QStringList& families, int pixelSize, int weight, qreal letterSpacing)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(toWeight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

bool registerAppFonts()
{
    initCoreResources();
    // Kept between calls so that a repeated call first removes what the previous one added.
    static QList<int> registered;
    for (int id : std::as_const(registered))
        QFontDatabase::removeApplicationFont(id);
    registered.clear();
    bool allLoaded = true;
    for (const char* file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        // A failed load gives -1. The loop goes on, so one bad file does not cost the other
        // weights.
        if (id >= 0) {
            registered << id;
        } else {
            appLogError(QStringLiteral("Could not register the font ") + QString::fromLatin1(file));
            allLoaded = false;
        }
    }
    return allLoaded;
}

QString getFontFamilyForLocale(const QLocale& /*locale*/)
{
    return kAppFontFamily;
}

QStringList getFontFamiliesForLocale(const QLocale& locale)
{
    QStringList families{getFontFamilyForLocale(locale)};
    switch (locale.language()) {
    case QLocale::Japanese:
        families << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("Yu Gothic UI")
                 << QStringLiteral("Meiryo UI");
        break;
    case QLocale::Korean:
        families << QStringLiteral("Noto Sans CJK KR") << QStringLiteral("Malgun Gothic");
        break;
    case QLocale::Chinese: {
        // Either the script or the territory is enough: Chinese in Hong Kong gets the TC families,
        // while simplified script in Singapore gets the SC ones.
        const bool traditional =
            locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan ||
            locale.territory() == QLocale::HongKong || locale.territory() == QLocale::Macao;
        if (traditional)
            families << QStringLiteral("Noto Sans CJK TC") << QStringLiteral("Microsoft JhengHei UI");
        else
            families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Microsoft YaHei UI");
        break;
    }
    default:
        break;
    }
    return families;
}

TextTheme getTextThemeForLocale(const QLocale& locale)
{
    const QStringList f = getFontFamiliesForLocale(locale);
    TextTheme theme;
    // The numbers are the pixel size, the weight and the letter spacing in pixels.
    theme.displayLarge = style(f, 57, 400, -0.25);
    theme.displayMedium = style(f, 45, 400, 0);
    theme.displaySmall = style(f, 36, 400, 0);
    theme.headlineLarge = style(f, 32, 400, 0);
    theme.headlineMedium = style(f, 28, 400, 0);
    theme.headlineSmall = style(f, 24, 400, 0);
    theme.titleLarge = style(f, 22, 400, 0);
    theme.titleMedium = style(f, 16, 500, 0.15);
    theme.titleSmall = style(f, 14, 500, 0.1);
    theme.bodyLarge = style(f, 16, 400, 0.5);
    theme.bodyMedium = style(f, 14, 400, 0.25);
    theme.bodySmall = style(f, 12, 400, 0.4);
    theme.labelLarge = style(f, 14, 500, 0.1);
    theme.labelMedium = style(f, 12, 500, 0.5);
    theme.labelSmall = style(f, 11, 500, 0.5);
    return theme;
}
