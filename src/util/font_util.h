#pragma once

#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

// The text styles by role, as the default light theme of the interface defines them
// (sizes in logical pixels).
struct TextTheme
{
    QFont displayLarge, displayMedium, displaySmall;
    QFont headlineLarge, headlineMedium, headlineSmall;
    QFont titleLarge, titleMedium, titleSmall;
    QFont bodyLarge, bodyMedium, bodySmall;
    QFont labelLarge, labelMedium, labelSmall;
};

inline const QString kAppFontFamily = QStringLiteral("Poppins");

// Registers the bundled font files with the font database, after the QGuiApplication exists.
// Call once at start, and again when the fallback families change (another interface
// language): registering anew empties Qt's font caches, which otherwise keep drawing with the
// fallback of the first family list that used the same font. Returns false when a file could
// not be registered.
bool registerAppFonts();

// The application's font family: "Poppins" for every locale.
QString getFontFamilyForLocale(const QLocale& locale);

// The family list to draw with: the application's family first, then, for Japanese, Korean and
// Chinese, a family that has the locale's own glyph forms for the characters Poppins lacks.
QStringList getFontFamiliesForLocale(const QLocale& locale);

// The default text theme, its fonts drawn with getFontFamiliesForLocale(locale).
TextTheme getTextThemeForLocale(const QLocale& locale);
