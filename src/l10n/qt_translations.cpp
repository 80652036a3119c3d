/*
 * Keeps at most one qtbase translator installed: each install first removes the previous one, then
 * tries the folders in order and stops at the first that has a fitting file.
 */
#include "l10n/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

std::unique_ptr<QTranslator>& installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

void removeQtTranslations()
{
    if (installed()) {
        QCoreApplication::removeTranslator(installed().get());
        installed().reset();
    }
}

bool installQtTranslations(const QLocale& locale)
{
    removeQtTranslations();
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QDir(QCoreApplication::applicationDirPath()).filePath("translations")};
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : folders) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            // QCoreApplication does not take ownership. installed() keeps the translator alive,
            // and moving the pointer leaves the object's address unchanged.
            QCoreApplication::installTranslator(translator.get());
            installed() = std::move(translator);
            return true;
        }
    }
    return false;
}
