#pragma once

#include "l10n/app_localizations.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <memory>
#include <stdexcept>

// Raised when a catalogue is asked for a locale the program has no catalogue for. Callers keep
// such locales away with AppLocalizationsDelegate::isSupported, so meeting it is a programming
// error.
class UnsupportedLocaleError : public std::logic_error
{
public:
    explicit UnsupportedLocaleError(const QString& message)
        : std::logic_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The locale's language code in its current form ("iw" reads as "he", "in" as "id", ...), as
// QLocale normalises it; empty for the C locale.
QString currentLanguageCode(const QLocale& locale);
// The country code in its current form ("BU" reads as "MM", ...); empty when the locale has none.
QString currentCountryCode(const QLocale& locale);

// A new catalogue for the locale: zh with the country TW gives Traditional Chinese ("zh_TW"),
// otherwise the language code alone decides (de, en, es, fr, ja, ko, zh). The script is not
// looked at. Any other language throws UnsupportedLocaleError.
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale& locale);

// The catalogue's entry in the window's list of translation sources.
struct AppLocalizationsDelegate
{
    // True when the language code is one of de, en, es, fr, ja, ko, zh; the country plays no part.
    static bool isSupported(const QLocale& locale);
    // The catalogue for the locale, at once (loading never waits).
    static std::shared_ptr<const AppLocalizations> load(const QLocale& locale);
    // A catalogue once loaded for a locale is kept when the window is rebuilt.
    static bool shouldReload() { return false; }
};

// The locales the windows offer, in order: de, en, es, fr, ja, ko, zh, zh_TW.
QList<QLocale> supportedAppLocales();

// Resolves a requested locale against supportedAppLocales(): the same language and country
// first, then the same language alone; a language without a catalogue resolves to English.
// en_US gives en, zh_CN and zh_HK give zh, zh_TW gives zh_TW.
QLocale resolveAppLocale(const QLocale& requested);

// The locale a `UILanguage` index requests: english (0) en_US, korean (1) ko_KR, french (2) fr_FR,
// german (3) de_DE, chineseSimplified (4) zh_CN, chineseTraditional (5) zh_TW, japanese (6)
// ja_JP, spanish (7) es_ES. An index outside the list reads as english.
QLocale localeForUiLanguageIndex(int index);
