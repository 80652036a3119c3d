/*
 * Checks the fonts chosen for each language. Poppins is bundled and must be registered before use;
 * it comes first for every locale, and Chinese, Japanese and Korean get a matching Noto font as
 * second choice. One test goes beyond the family names and looks at which font really draws a
 * character, since the same code point has different forms in these languages.
 */
#include "util/font_util.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The order matters: the tests below pick Japanese, Korean, Simplified and Traditional Chinese as
// entries 4 to 7.
const QList<QLocale> kAppLocales = {
    QLocale(QLocale::German),
    QLocale(QLocale::English, QLocale::UnitedStates),
    QLocale(QLocale::Spanish),
    QLocale(QLocale::French),
    QLocale(QLocale::Japanese),
    QLocale(QLocale::Korean),
    QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China),
    QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
};

} // namespace

TEST(FontUtil, BundledPoppinsRegistersWithItsWeights)
{
    ASSERT_TRUE(registerAppFonts());
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Poppins")));
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Poppins"));
    for (const char* style : {"Regular", "Medium", "SemiBold", "Bold"})
        EXPECT_TRUE(styles.contains(QString::fromLatin1(style)))
            << style << " in " << styles.join(',').toStdString();
    QFont font(getFontFamilyForLocale(QLocale(QLocale::English)));
    font.setWeight(QFont::Bold);
    // QFontInfo reports the font that was really matched, while QFont would only repeat the name
    // asked for.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Poppins"));
    // Registering again is harmless.
    EXPECT_TRUE(registerAppFonts());
}

TEST(FontUtil, SameFamilyForEveryLocaleWithACjkFallbackWhereNeeded)
{
    for (const QLocale& locale : kAppLocales) {
        EXPECT_EQ(getFontFamilyForLocale(locale), QStringLiteral("Poppins")) << locale.name().toStdString();
        EXPECT_EQ(getFontFamiliesForLocale(locale).front(), QStringLiteral("Poppins"));
        EXPECT_EQ(getTextThemeForLocale(locale).bodyMedium.families().front(), QStringLiteral("Poppins"));
    }
    // The whole list is compared, so a needless fallback for a Latin script language would fail.
    EXPECT_EQ(getFontFamiliesForLocale(QLocale(QLocale::French)), QStringList{"Poppins"});
    const struct
    {
        QLocale locale;
        const char* fallback;
    } cjk[] = {
        {kAppLocales[4], "Noto Sans CJK JP"},
        {kAppLocales[5], "Noto Sans CJK KR"},
        {kAppLocales[6], "Noto Sans CJK SC"},
        {kAppLocales[7], "Noto Sans CJK TC"},
        {QLocale(QStringLiteral("zh_TW")), "Noto Sans CJK TC"},
    };
    // value(1) gives an empty string when there is no second family, so a missing fallback fails
    // the check instead of stopping the program.
    for (const auto& c : cjk)
        EXPECT_EQ(getFontFamiliesForLocale(c.locale).value(1), QString::fromLatin1(c.fallback))
            << c.locale.name().toStdString();
}

TEST(FontUtil, HanCharactersAreDrawnWithTheLocalesOwnForms)
{
    // Repeated here so that the test also works when it is run alone.
    registerAppFonts();
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    // U+76F4 has different glyph forms in Japanese, Simplified and Traditional Chinese.
    const auto familyDrawing = [](const QLocale& locale) {
        registerAppFonts(); // as the theme does when the language changes
        QTextLayout layout(QString(QChar(0x76F4)), getTextThemeForLocale(locale).bodyMedium);
        // The layout has no glyphs until a line has been created between beginLayout and
        // endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // A glyph run carries the font chosen after fallback, here one of the Noto fonts, although
        // Poppins is the first family asked for.
        const auto runs = layout.glyphRuns();
        return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
    };
    EXPECT_EQ(familyDrawing(kAppLocales[4]), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(familyDrawing(kAppLocales[5]), QStringLiteral("Noto Sans CJK KR"));
    EXPECT_EQ(familyDrawing(kAppLocales[6]), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(familyDrawing(kAppLocales[7]), QStringLiteral("Noto Sans CJK TC"));
}

TEST(FontUtil, TextThemeSizesAndWeights)
{
    // Sizes are set in pixels; a font sized in points would return -1 from pixelSize.
    const TextTheme t = getTextThemeForLocale(QLocale(QLocale::English));
    EXPECT_EQ(t.headlineMedium.pixelSize(), 28);
    EXPECT_EQ(t.bodyMedium.pixelSize(), 14);
    EXPECT_EQ(t.bodyMedium.weight(), QFont::Normal);
    EXPECT_EQ(t.labelLarge.pixelSize(), 14);
    EXPECT_EQ(t.labelLarge.weight(), QFont::Medium);
    EXPECT_EQ(t.displayLarge.pixelSize(), 57);
}
