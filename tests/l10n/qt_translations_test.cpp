/*
 * Installs Qt's own translations for one language after another and reads sample texts back
 * through QCoreApplication. The installed translation is state of the whole application, so each
 * install has to displace the last.
 */
#include "l10n/qt_translations.h"
#include "l10n_test_support.h"

#include <QCoreApplication>

namespace {

// With no translation installed, translate() returns the source text, so "Cancel" means that Qt is
// back to English.
QString qtCancel()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

TEST(QtTranslations, InstallReplacesThePreviousLanguage)
{
    ASSERT_TRUE(installQtTranslations(QLocale(QLocale::French, QLocale::France)));
    EXPECT_EQ(qtCancel(), "Annuler");
    ASSERT_TRUE(installQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_EQ(qtCancel(), "Abbrechen");
    // Traditional and Simplified Chinese come from their own files.
    const auto qtSave = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    ASSERT_TRUE(installQtTranslations(QLocale(QLocale::Chinese, QLocale::Taiwan)));
    // Read before the next install, which replaces the texts; the two are compared afterwards.
    const QString traditional = qtSave();
    ASSERT_TRUE(installQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    EXPECT_NE(qtSave(), "Save");
    EXPECT_NE(traditional, "Save");
    EXPECT_NE(qtSave(), traditional);
    removeQtTranslations();
    EXPECT_EQ(qtCancel(), "Cancel");
}

TEST(QtTranslations, LanguageWithoutFileLeavesQtsEnglish)
{
    // German goes in first so that the failed install below is shown to remove it, rather than
    // leave the old language in place.
    ASSERT_TRUE(installQtTranslations(QLocale(QLocale::German)));
    EXPECT_FALSE(installQtTranslations(QLocale(QLocale::Swahili, QLocale::Kenya)));
    EXPECT_EQ(qtCancel(), "Cancel");
}
