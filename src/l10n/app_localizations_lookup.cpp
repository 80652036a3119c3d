/*
 * Finds the translation catalogue for a locale and maps arbitrary requests onto the eight locales
 * on offer. A UI index becomes a full locale, resolveAppLocale reduces that to an offered one, and
 * lookupAppLocalizations loads its catalogue. Resolve before loading: the lookup throws for a
 * language outside the list, where the resolver falls back to English.
 */
#include "l10n/app_localizations_lookup.h"

#include <array>

namespace {

const QStringList& catalogueLanguages()
{
    // Traditional Chinese is absent because it is chosen by country. isSupported and the lookup
    // share this list, so they agree on the languages.
    static const QStringList languages = {"de", "en", "es", "fr", "ja", "ko", "zh"};
    return languages;
}

} // namespace

QString currentLanguageCode(const QLocale& locale)
{
    // Neither value names a real language. The empty code is in no list, so such a locale is
    // unsupported and resolves to English.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        return {};
    }
    return QLocale::languageToCode(locale.language());
}

QString currentCountryCode(const QLocale& locale)
{
    if (locale.territory() == QLocale::AnyTerritory) {
        return {};
    }
    return QLocale::territoryToCode(locale.territory());
}

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale& locale)
{
    const QString language = currentLanguageCode(locale);
    QString name;
    // Has to come before the list test, which also accepts "zh" and would give zh_TW the "zh"
    // catalogue.
    if (language == u"zh" && currentCountryCode(locale) == u"TW") {
        name = QStringLiteral("zh_TW");
    } else if (catalogueLanguages().contains(language)) {
        name = language;
    } else {
        throw UnsupportedLocaleError(
            QStringLiteral("AppLocalizations delegate failed to load unsupported locale \"%1\".")
                .arg(locale.name()));
    }
    if (auto catalogue = makeAppLocalizations(name)) {
        return catalogue;
    }
    // Only a tree built without one of the data files gets here.
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations delegate failed to load locale \"%1\": the catalogue \"%2\" "
                       "is not built into this program.")
            .arg(locale.name(), name));
}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale)
{
    return catalogueLanguages().contains(currentLanguageCode(locale));
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale)
{
    return lookupAppLocalizations(locale);
}

QList<QLocale> supportedAppLocales()
{
    return {QLocale(QLocale::German),
            QLocale(QLocale::English),
            QLocale(QLocale::Spanish),
            QLocale(QLocale::French),
            QLocale(QLocale::Japanese),
            QLocale(QLocale::Korean),
            QLocale(QLocale::Chinese, QLocale::China),
            QLocale(QLocale::Chinese, QLocale::Taiwan)};
}

QLocale resolveAppLocale(const QLocale& requested)
{
    // The supported entries as language and country codes; only zh_TW names a country.
    static const std::array<std::pair<const char*, const char*>, 8> supported = {
        {{"de", ""}, {"en", ""}, {"es", ""}, {"fr", ""}, {"ja", ""}, {"ko", ""}, {"zh", ""}, {"zh", "TW"}}};
    // Entry i here belongs to entry i of the table above, so both must keep the same order. The
    // table is needed because QLocale fills in a default country: QLocale(QLocale::German) reports
    // Germany, not none.
    const QList<QLocale> locales = supportedAppLocales();
    const QString language = currentLanguageCode(requested);
    const QString country = currentCountryCode(requested);
    // Only the last entry names a country, so this pass can match zh_TW alone; zh_CN goes on to
    // the next.
    for (size_t i = 0; i < supported.size(); ++i) {
        if (language == QLatin1String(supported[i].first) && !country.isEmpty() &&
            country == QLatin1String(supported[i].second)) {
            return locales[qsizetype(i)];
        }
    }
    // The first hit wins: zh at index 6 comes before zh_TW at 7, so zh_HK gives zh.
    for (size_t i = 0; i < supported.size(); ++i) {
        if (language == QLatin1String(supported[i].first)) {
            return locales[qsizetype(i)];
        }
    }
    return QLocale(QLocale::English);
}

QLocale localeForUiLanguageIndex(int index)
{
    static const std::array<std::pair<QLocale::Language, QLocale::Territory>, 8> table = {{
        {QLocale::English, QLocale::UnitedStates},
        {QLocale::Korean, QLocale::SouthKorea},
        {QLocale::French, QLocale::France},
        {QLocale::German, QLocale::Germany},
        {QLocale::Chinese, QLocale::China},
        {QLocale::Chinese, QLocale::Taiwan},
        {QLocale::Japanese, QLocale::Japan},
        {QLocale::Spanish, QLocale::Spain},
    }};
    // Both -1 and 8 become 0, the en_US entry, before the index is cast to an unsigned type.
    if (index < 0 || index >= int(table.size())) {
        index = 0;
    }
    return QLocale(table[size_t(index)].first, table[size_t(index)].second);
}
