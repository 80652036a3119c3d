#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QVariant>
#include <utility>

// One named theme colour the user can pick; `color` is the key colour as 32-bit ARGB.
struct NamedThemeColor
{
    QString label;
    QRgb color = 0;
    bool operator==(const NamedThemeColor&) const = default;
};

// The colours of the light and the dark colour scheme that one theme colour gives.
struct ThemeColorScheme
{
    QRgb lightPrimary = 0;
    QRgb lightOnPrimary = 0;
    QRgb lightSecondary = 0;
    QRgb lightOnSecondary = 0;
    QRgb lightSurface = 0;
    QRgb lightOnSecondaryFixed = 0;
    QRgb darkPrimary = 0;
    QRgb darkOnPrimary = 0;
    QRgb darkSecondary = 0;
    QRgb darkOnSecondary = 0;
    QRgb darkOnSecondaryFixed = 0;

    bool operator==(const ThemeColorScheme&) const = default;

    // Key colour -> row, seven rows in the order the settings list them (Orange first).
    using Entry = std::pair<QRgb, ThemeColorScheme>;
    static const QList<Entry>& themeColorSchemes();

    // The row of a stored theme colour; a value that is not a key gets the Blue row.
    static const ThemeColorScheme& forColor(QRgb themeColor);
    // Whether the table has a row for this exact value.
    static bool hasRow(QRgb themeColor);
};

inline constexpr QRgb kBlueThemeColor = 0xFF2196F3;
inline constexpr QRgb kOrangeThemeColor = 0xFFFF9800;

// The seven colours the settings dialog offers, in its order (Cyan, Blue, Green, Yellow, Red,
// Purple, Orange). The labels are shown in English in every language.
const QList<NamedThemeColor>& namedThemeColors();

// Index into namedThemeColors() of the entry shown as chosen for a stored colour: the entry with
// the same ARGB value, else the "Blue" entry.
int namedThemeColorIndex(QRgb themeColor);

// The stored form of a theme colour: its unsigned 32-bit ARGB value (Orange 4294940672,
// Blue 4280391411).
QVariant themeColorToStoredValue(QRgb themeColor);
// Reads a stored theme colour. A missing or malformed value, or one outside 32 bits, gives Blue;
// a negative value from a signed store is read as its 32-bit pattern.
QRgb themeColorFromStoredValue(const QVariant& stored);
