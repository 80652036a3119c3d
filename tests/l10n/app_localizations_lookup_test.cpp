/*
 * Follows a locale on its way to a catalogue: a settings index gives a requested locale,
 * resolveAppLocale maps that to a supported one, and lookupAppLocalizations returns the catalogue,
 * identified by its localeName. The two later steps treat unknown languages differently: resolving
 * falls back to English, while a direct lookup throws. Cases that need Asian catalogues are
 * skipped or left out when those are not built.
 */
#include "l10n/app_localizations_lookup.h"
#include "l10n_test_support.h"

namespace {

// Throws UnsupportedLocaleError for a language without a catalogue, so it suits supported locales
// only.
QString lookedUp(const char* locale)
{
    return lookupAppLocalizations(QLocale(QString::fromLatin1(locale)))->localeName();
}

} // namespace

TEST(LookupAppLocalizations, EuropeanLanguagesByLanguageCodeAlone)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"en_US", "en"}, {"en", "en"},    {"en_GB", "en"}, {"de_DE", "de"}, {"de_AT", "de"},
        {"de_CH", "de"}, {"es_ES", "es"}, {"es_MX", "es"}, {"fr_FR", "fr"}, {"fr_CA", "fr"},
    };
    for (const auto& [locale, expected] : cases) {
        EXPECT_EQ(lookedUp(locale), QString::fromLatin1(expected)) << locale;
    }
}

TEST(LookupAppLocalizations, ChineseByCountryAndAsianLanguages)
{
    SKIP_UNLESS_CATALOGUES_BUILT("ja", "ko", "zh", "zh_TW");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"zh_CN", "zh"},
        {"zh_TW", "zh_TW"},
        {"zh_HK", "zh"},
        {"zh_SG", "zh"},
        {"zh_MO", "zh"},
        {"zh", "zh"},
        {"ja_JP", "ja"},
        {"ko_KR", "ko"},
        // The script plays no part: only the country TW picks Traditional Chinese.
        {"zh_Hant_HK", "zh"},
    };
    for (const auto& [locale, expected] : cases) {
        EXPECT_EQ(lookedUp(locale), QString::fromLatin1(expected)) << locale;
    }
}

TEST(LookupAppLocalizations, DeprecatedCodesReadInTheirCurrentForm)
{
    EXPECT_EQ(currentLanguageCode(QLocale("iw")), "he");
    EXPECT_EQ(currentLanguageCode(QLocale("in")), "id");
    EXPECT_EQ(currentLanguageCode(QLocale("ji")), "yi");
    EXPECT_EQ(currentLanguageCode(QLocale("mo")), "ro");
    EXPECT_EQ(currentCountryCode(QLocale("zh_TW")), "TW");
    // The C locale belongs to no language, so its code is empty and matches no catalogue.
    EXPECT_EQ(currentLanguageCode(QLocale::c()), "");
}

TEST(LookupAppLocalizations, UnsupportedLocaleRaisesAndIsNotSupported)
{
    // Hebrew is given by its old code to show that being rewritten to "he" does not make it
    // supported.
    for (const char* name : {"iw_IL", "pt_BR", "ru", "C"}) {
        const QLocale locale{QString::fromLatin1(name)};
        EXPECT_FALSE(AppLocalizationsDelegate::isSupported(locale)) << name;
        try {
            lookupAppLocalizations(locale);
            // Reached only when the lookup returned instead of throwing. Without it, a missing
            // exception would pass unnoticed.
            ADD_FAILURE() << name << " gave a catalogue";
        } catch (const UnsupportedLocaleError& error) {
            EXPECT_TRUE(error.message().contains("failed to load unsupported locale")) << name;
            // Compares with the name QLocale reports, not the input, since QLocale can fill in a
            // country: "ru" becomes "ru_RU".
            EXPECT_TRUE(error.message().contains(locale.name())) << name;
        }
    }
}

TEST(AppLocalizationsDelegate, SupportsTheSevenLanguagesWhateverTheCountry)
{
    // There is no skip here: Japanese, Korean and Chinese must count as supported even in a build
    // without their catalogues.
    for (const char* name :
         {"de", "en_US", "en_AU", "es_AR", "fr_BE", "ja_JP", "ko_KR", "zh_CN", "zh_TW", "zh_HK"}) {
        EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QString::fromLatin1(name)))) << name;
    }
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload());
    EXPECT_EQ(AppLocalizationsDelegate::load(QLocale("de_DE"))->localeName(), "de");
}

TEST(ResolveAppLocale, ExactLanguageAndCountryFirstThenLanguage)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"en_US", "en"}, {"de_DE", "de"}, {"zh_CN", "zh"}, {"zh_TW", "zh_TW"},
        {"zh_HK", "zh"}, {"ja_JP", "ja"}, {"ko_KR", "ko"}, {"pt_BR", "en"},
    };
    for (const auto& [requested, expected] : cases) {
        const QLocale resolved = resolveAppLocale(QLocale(QString::fromLatin1(requested)));
        // Only Taiwan needs its country to be told apart, so it keeps the full name and the others
        // are reduced to the language. A result of en_US would therefore read as "en", but zh_TW
        // stays "zh_TW" and cannot pass for "zh".
        const QString name =
            currentCountryCode(resolved) == "TW" ? resolved.name() : currentLanguageCode(resolved);
        EXPECT_EQ(name, QString::fromLatin1(expected)) << requested;
    }
    // Seven languages, plus zh_TW as a second entry for Chinese.
    EXPECT_EQ(supportedAppLocales().size(), 8);
}

TEST(LocaleForUiLanguageIndex, EveryIndexRequestsItsLocaleAndCatalogue)
{
    const std::vector<std::tuple<int, const char*, const char*>> cases = {
        {0, "en_US", "en"},
        {1, "ko_KR", "ko"},
        {2, "fr_FR", "fr"},
        {3, "de_DE", "de"},
        {4, "zh_CN", "zh"},
        {5, "zh_TW", "zh_TW"},
        {6, "ja_JP", "ja"},
        {7, "es_ES", "es"},
        // An index outside the list reads as english.
        {-1, "en_US", "en"},
        {8, "en_US", "en"},
    };
    for (const auto& [index, locale, catalogue] : cases) {
        const QLocale requested = localeForUiLanguageIndex(index);
        EXPECT_EQ(requested.name(), QString::fromLatin1(locale)) << index;
        // The requested locale is checked for every index, the catalogue only if it was built.
        // Index 5, for example, must request zh_TW in any build but loads that catalogue only
        // where it exists.
        if (catalogueBuilt(QString::fromLatin1(catalogue))) {
            EXPECT_EQ(lookupAppLocalizations(resolveAppLocale(requested))->localeName(),
                      QString::fromLatin1(catalogue))
                << index;
        }
    }
}
