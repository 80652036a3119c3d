#pragma once

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QObject>
#include <map>
#include <memory>

// The process's interface language: its catalogue and the language change signal.
//
// Each window process has one. A view reads its texts from AppLocalizations::current() when it
// is built and relabels itself at once when the language changes:
//
//     connect(&LocaleNotifier::instance(), &LocaleNotifier::languageChanged, this,
//             &MyView::retranslate);
//
// A view that stores a text in its own state (a status line) keeps it until it sets it again.
// setLocale also installs Qt's own translations for the standard controls. The program's
// number and date formats stay English (United States) whatever the language: QLocale's
// default is not touched.
//
// Until setLocale is first called the language is the setting's default, English (en_US).
class LocaleNotifier : public QObject
{
    Q_OBJECT
public:
    static LocaleNotifier& instance();
    // Back to English with no Qt translations installed (tests).
    static void reset();

    // Switches to the requested locale (a `UILanguage` locale, resolved against the supported
    // locales). A locale that resolves to the current one changes nothing and emits nothing.
    void setLocale(const QLocale& requested);
    // The resolved locale in use: de, en, es, fr, ja, ko, zh or zh_TW.
    QLocale locale() const { return m_locale; }
    // The current catalogue. Catalogues stay alive for the whole process, one per locale, so a
    // reference taken from it never dangles.
    std::shared_ptr<const AppLocalizations> catalogue() const { return m_catalogue; }

signals:
    void languageChanged();

private:
    LocaleNotifier();
    void apply(const QLocale& resolved);

    QLocale m_locale;
    std::shared_ptr<const AppLocalizations> m_catalogue;
    std::map<QString, std::shared_ptr<const AppLocalizations>> m_loaded;
};
