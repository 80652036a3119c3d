/*
 * Holds the one current locale and its catalogue for the program; setLocale swaps them and then
 * tells listeners.
 */
#include "l10n/locale_notifier.h"

#include "l10n/app_localizations_lookup.h"
#include "l10n/qt_translations.h"

LocaleNotifier& LocaleNotifier::instance()
{
    static LocaleNotifier notifier;
    return notifier;
}

LocaleNotifier::LocaleNotifier()
{
    // Sets English without a signal, so a catalogue is there from the first use.
    apply(resolveAppLocale(localeForUiLanguageIndex(0)));
}

void LocaleNotifier::reset()
{
    LocaleNotifier& notifier = instance();
    removeQtTranslations();
    notifier.m_loaded.clear();
    notifier.apply(resolveAppLocale(localeForUiLanguageIndex(0)));
}

void LocaleNotifier::setLocale(const QLocale& requested)
{
    const QLocale resolved = resolveAppLocale(requested);
    // Compares resolved locales: going from zh_CN to zh_HK changes nothing and emits nothing.
    if (m_catalogue && resolved == m_locale) {
        return;
    }
    // Both steps precede the signal, so listeners already read the new texts.
    apply(resolved);
    installQtTranslations(resolved);
    emit languageChanged();
}

void LocaleNotifier::apply(const QLocale& resolved)
{
    // A locale loaded before keeps its catalogue (the delegate never asks for a reload).
    const auto fresh = AppLocalizationsDelegate::load(resolved);
    // try_emplace keeps an existing entry and drops `fresh`.
    const auto it = m_loaded.try_emplace(fresh->localeName(), fresh).first;
    m_locale = resolved;
    m_catalogue = it->second;
}

const AppLocalizations& AppLocalizations::current()
{
    return *LocaleNotifier::instance().catalogue();
}

const AppLocalizations* AppLocalizations::of(const QObject* /*view*/)
{
    return LocaleNotifier::instance().catalogue().get();
}
