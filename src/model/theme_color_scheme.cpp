/*
 * Maps a theme colour to its row of light and dark colours, lists the colours offered by name, and
 * converts a colour to and from its stored form. Both lookups compare the full ARGB value and fall
 * back to Blue, as does reading a bad stored value. Both tables are built on first use and live
 * until the program ends, so references into them stay valid.
 */
#include "model/theme_color_scheme.h"

#include <algorithm>

namespace {

// The five fields that are the same in every row.
constexpr QRgb kLightOnPrimary = 0xFFFFFFFF;
constexpr QRgb kLightOnSecondary = 0xFF000000;
constexpr QRgb kLightSurface = 0xFFECECEC;
constexpr QRgb kDarkOnPrimary = 0xFFECECEC;
constexpr QRgb kDarkOnSecondary = 0xFFFFFFFF;
constexpr QRgb kGrey400 = 0xFFBDBDBD;

ThemeColorScheme row(QRgb lightPrimary, QRgb lightSecondary, QRgb lightOnSecondaryFixed, QRgb darkPrimary,
                     QRgb darkSecondary, QRgb darkOnSecondaryFixed)
{
    // The values are matched to the struct's fields by position and all have the same type, so
    // reordering the fields there would mix up colours without a compile error.
    return ThemeColorScheme{lightPrimary,  kLightOnPrimary,       lightSecondary,      kLightOnSecondary,
                            kLightSurface, lightOnSecondaryFixed, darkPrimary,         kDarkOnPrimary,
                            darkSecondary, kDarkOnSecondary,      darkOnSecondaryFixed};
}

} // namespace

const QList<ThemeColorScheme::Entry>& ThemeColorScheme::themeColorSchemes()
{
    static const QList<Entry> table = {
        {0xFFFF9800, row(0xFFFF9012, 0xFFF5BE43, kGrey400, 0xFFF57C00, 0xFFFFA726, kGrey400)}, // Orange
        {0xFF2196F3, row(0xFF42A5F5, 0xFF90CAF9, kGrey400, 0xFF1976D2, 0xFF42A5F5, kGrey400)}, // Blue
        {0xFFF44336, row(0xFFEF5350, 0xFFEF9A9A, kGrey400, 0xFFD32F2F, 0xFFEF5350, kGrey400)}, // Red
        {0xFF9C27B0, row(0xFFAB47BC, 0xFFCE93D8, kGrey400, 0xFF7B1FA2, 0xFFAB47BC, kGrey400)}, // Purple
        {0xFF00BCD4, row(0xFF26C6DA, 0xFF80DEEA, kGrey400, 0xFF0097A7, 0xFF26C6DA, kGrey400)}, // Cyan
        {0xFF4CAF50, row(0xFF4CAF50, 0xFFA5D6A7, kGrey400, 0xFF388E3C, 0xFF66BB6A, kGrey400)}, // Green
        {0xFFFFEB3B, row(0xFFFBC02D, 0xFFFFEB3B, kGrey400, 0xFFF57F17, 0xFFFBC02D, kGrey400)}, // Yellow
    };
    return table;
}

bool ThemeColorScheme::hasRow(QRgb themeColor)
{
    const auto& table = themeColorSchemes();
    return std::any_of(table.cbegin(), table.cend(), [&](const Entry& e) { return e.first == themeColor; });
}

const ThemeColorScheme& ThemeColorScheme::forColor(QRgb themeColor)
{
    const auto& table = themeColorSchemes();
    const ThemeColorScheme* blue = nullptr;
    for (const auto& entry : table) {
        if (entry.first == themeColor)
            return entry.second;
        if (entry.first == kBlueThemeColor)
            blue = &entry.second;
    }
    // Reached only after the whole table was passed without a match, so the Blue row has been met
    // by then. The table must keep that row, or this pointer would be null.
    return *blue;
}

const QList<NamedThemeColor>& namedThemeColors()
{
    static const QList<NamedThemeColor> list = {
        {QStringLiteral("Cyan"), 0xFF00BCD4},   {QStringLiteral("Blue"), 0xFF2196F3},
        {QStringLiteral("Green"), 0xFF4CAF50},  {QStringLiteral("Yellow"), 0xFFFFEB3B},
        {QStringLiteral("Red"), 0xFFF44336},    {QStringLiteral("Purple"), 0xFF9C27B0},
        {QStringLiteral("Orange"), 0xFFFF9800},
    };
    return list;
}

int namedThemeColorIndex(QRgb themeColor)
{
    const auto& list = namedThemeColors();
    // Replaced once the loop meets Blue: an unlisted 0xFF123456 gives 1, Blue's place in the list,
    // not 0, which is Cyan.
    int blue = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].color == themeColor)
            return i;
        if (list[i].color == kBlueThemeColor)
            blue = i;
    }
    return blue;
}

QVariant themeColorToStoredValue(QRgb themeColor)
{
    return QVariant::fromValue<quint32>(themeColor);
}

QRgb themeColorFromStoredValue(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return kBlueThemeColor;
    bool ok = false;
    const qlonglong value = stored.toString().trimmed().toLongLong(&ok);
    // The range spans signed and unsigned 32-bit values, since either may have been stored.
    if (!ok || value < -0x80000000LL || value > 0xFFFFFFFFLL)
        return kBlueThemeColor;
    // Masking turns a negative number into its bit pattern: -26624 becomes 4294940672, which is
    // 0xFFFF9800, Orange.
    return static_cast<QRgb>(static_cast<quint64>(value) & 0xFFFFFFFFULL);
}
