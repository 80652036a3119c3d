/*
 * Checks the colour table, the list of named colours and the way a chosen colour is stored and
 * read back. Colours are compared as full ARGB numbers, so the alpha is part of the key. A colour
 * without a row is drawn with the Blue row but keeps its own value when stored, whereas a stored
 * value that cannot be read as a colour turns into Blue itself.
 */
#include "model/theme_color_scheme.h"
#include "model/theme_style.h"
#include "support/temp_preferences.h"
#include "util/preferences.h"

#include <gtest/gtest.h>

namespace {

// Holds only the fields that vary by row; the shared ones are checked as constants in the loop.
struct RowCase
{
    const char* name;
    QRgb key;
    QRgb lightPrimary, lightSecondary, lightOnSecondaryFixed, darkPrimary, darkSecondary,
        darkOnSecondaryFixed;
};

// Rows stand in table order, since the test compares them by index. The settings list has another
// order, with Cyan first and Orange last.
const RowCase kRows[] = {
    {"Orange", 0xFFFF9800, 0xFFFF9012, 0xFFF5BE43, 0xFFBDBDBD, 0xFFF57C00, 0xFFFFA726, 0xFFBDBDBD},
    {"Blue", 0xFF2196F3, 0xFF42A5F5, 0xFF90CAF9, 0xFFBDBDBD, 0xFF1976D2, 0xFF42A5F5, 0xFFBDBDBD},
    {"Red", 0xFFF44336, 0xFFEF5350, 0xFFEF9A9A, 0xFFBDBDBD, 0xFFD32F2F, 0xFFEF5350, 0xFFBDBDBD},
    {"Purple", 0xFF9C27B0, 0xFFAB47BC, 0xFFCE93D8, 0xFFBDBDBD, 0xFF7B1FA2, 0xFFAB47BC, 0xFFBDBDBD},
    {"Cyan", 0xFF00BCD4, 0xFF26C6DA, 0xFF80DEEA, 0xFFBDBDBD, 0xFF0097A7, 0xFF26C6DA, 0xFFBDBDBD},
    {"Green", 0xFF4CAF50, 0xFF4CAF50, 0xFFA5D6A7, 0xFFBDBDBD, 0xFF388E3C, 0xFF66BB6A, 0xFFBDBDBD},
    {"Yellow", 0xFFFFEB3B, 0xFFFBC02D, 0xFFFFEB3B, 0xFFBDBDBD, 0xFFF57F17, 0xFFFBC02D, 0xFFBDBDBD},
};

} // namespace

TEST(ThemeColorScheme, TableHasTheSevenRowsInOrderWithEveryField)
{
    const auto& table = ThemeColorScheme::themeColorSchemes();
    // Guards the indexing below, which runs over seven rows of both tables.
    ASSERT_EQ(table.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const RowCase& c = kRows[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table[i].first, c.key);
        const ThemeColorScheme& row = table[i].second;
        EXPECT_EQ(row.lightPrimary, c.lightPrimary);
        EXPECT_EQ(row.lightSecondary, c.lightSecondary);
        EXPECT_EQ(row.lightOnSecondaryFixed, c.lightOnSecondaryFixed);
        EXPECT_EQ(row.darkPrimary, c.darkPrimary);
        EXPECT_EQ(row.darkSecondary, c.darkSecondary);
        EXPECT_EQ(row.darkOnSecondaryFixed, c.darkOnSecondaryFixed);
        // The five fields that every row shares.
        EXPECT_EQ(row.lightOnPrimary, 0xFFFFFFFFu);
        EXPECT_EQ(row.lightOnSecondary, 0xFF000000u);
        EXPECT_EQ(row.lightSurface, 0xFFECECECu);
        EXPECT_EQ(row.darkOnPrimary, 0xFFECECECu);
        EXPECT_EQ(row.darkOnSecondary, 0xFFFFFFFFu);
        // The lookup by key must lead to the same row as the position does.
        EXPECT_EQ(ThemeColorScheme::forColor(c.key), row);
    }
    // Green's light primary and Yellow's light secondary are their own key colours.
    EXPECT_EQ(ThemeColorScheme::forColor(0xFF4CAF50).lightPrimary, 0xFF4CAF50u);
    EXPECT_EQ(ThemeColorScheme::forColor(0xFFFFEB3B).lightSecondary, 0xFFFFEB3Bu);
}

TEST(ThemeColorScheme, NamedColoursInSettingsOrderAndChosenEntry)
{
    const QList<NamedThemeColor> expected = {
        {"Cyan", 0xFF00BCD4}, {"Blue", 0xFF2196F3},   {"Green", 0xFF4CAF50},  {"Yellow", 0xFFFFEB3B},
        {"Red", 0xFFF44336},  {"Purple", 0xFF9C27B0}, {"Orange", 0xFFFF9800},
    };
    EXPECT_EQ(namedThemeColors(), expected);
    // Goes through the index and back to the label, so the check does not depend on where Orange
    // stands in the list.
    EXPECT_EQ(namedThemeColors()[namedThemeColorIndex(0xFFFF9800)].label, "Orange");
    // A colour of no entry shows "Blue" as chosen.
    EXPECT_EQ(namedThemeColors()[namedThemeColorIndex(0xFF123456)].label, "Blue");
    // Every named colour has its row.
    for (const auto& entry : namedThemeColors())
        EXPECT_TRUE(ThemeColorScheme::hasRow(entry.color)) << entry.label.toStdString();
}

TEST(ThemeColorScheme, UnknownColourBuildsBothSchemesFromTheBlueRow)
{
    // hasRow is the way to tell a real Blue from a fallback, because forColor returns the same row
    // for both.
    EXPECT_FALSE(ThemeColorScheme::hasRow(0xFF123456));
    EXPECT_EQ(ThemeColorScheme::forColor(0xFF123456), ThemeColorScheme::forColor(kBlueThemeColor));
    EXPECT_EQ(createColorScheme(0xFF123456, Brightness::light),
              createColorScheme(kBlueThemeColor, Brightness::light));
    EXPECT_EQ(createColorScheme(0xFF123456, Brightness::dark),
              createColorScheme(kBlueThemeColor, Brightness::dark));
    // An alpha other than full opacity is another colour too.
    EXPECT_EQ(ThemeColorScheme::forColor(0x80FF9800), ThemeColorScheme::forColor(kBlueThemeColor));
}

TEST(ThemeColorScheme, StoredValueRoundTripsThroughThePreferenceFile)
{
    TempPreferences prefs;
    const QString key = QStringLiteral("qorin.themeColor");
    struct Case
    {
        QRgb color;
        qulonglong stored;
        QRgb lightPrimary;
    };
    // The stored form is the ARGB value as an unsigned number: 0xFFFF9800 is 4294940672. That is
    // beyond the range of a signed 32-bit integer, hence the 64-bit type.
    const Case cases[] = {
        {kOrangeThemeColor, 4294940672ULL, 0xFFFF9012},
        {kBlueThemeColor, 4280391411ULL, 0xFF42A5F5},
        {0xFF123456, 0xFF123456ULL, 0xFF42A5F5}, // kept as stored, drawn with the Blue row
    };
    for (const Case& c : cases) {
        Preferences::store().setValue(key, themeColorToStoredValue(c.color));
        // Sync writes the value out and reopening makes the next read come from the file, so the
        // conversion is tested on what the file gives back and not on the number just set.
        Preferences::store().sync();
        prefs.reopen();
        const QVariant read = Preferences::store().value(key);
        EXPECT_EQ(read.toULongLong(), c.stored);
        const QRgb color = themeColorFromStoredValue(read);
        EXPECT_EQ(color, c.color);
        // The unknown colour survives the round trip unchanged, yet its primary is the one of the
        // Blue row.
        EXPECT_EQ(createColorScheme(color, Brightness::light).primary.rgba(), c.lightPrimary);
    }
}

TEST(ThemeColorScheme, MalformedStoredValuesReadAsBlue)
{
    // 4294967296 is 2^32, one too large for an unsigned 32-bit number, and -2147483649 is one
    // below the smallest signed one. Between these limits a negative number is taken by its bits:
    // -26624 plus 2^32 is 4294940672, which is Orange. A bool is refused rather than read as 1.
    const QList<QVariant> malformed = {QVariant(),
                                       QVariant(QStringLiteral("orange")),
                                       QVariant(QStringLiteral("")),
                                       QVariant(4294967296LL),
                                       QVariant(-2147483649LL),
                                       QVariant(true)};
    for (const QVariant& value : malformed)
        EXPECT_EQ(themeColorFromStoredValue(value), kBlueThemeColor) << value.toString().toStdString();
    // A value kept as a signed 32-bit number by another writer keeps its bit pattern.
    EXPECT_EQ(themeColorFromStoredValue(QVariant(-26624)), kOrangeThemeColor);
    // Digits as text must work too, since QSettings hands numbers from an INI file back as
    // strings.
    EXPECT_EQ(themeColorFromStoredValue(QVariant(QStringLiteral("4294940672"))), kOrangeThemeColor);
}
