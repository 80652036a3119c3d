/*
 * Switches the application language through the notifier and checks that the catalogue, Qt's own
 * texts and the change signal move together. The notifier is one shared instance, so the fixture
 * resets it around each test.
 */
#include "l10n/locale_notifier.h"
#include "l10n_test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>

class LocaleNotifierTest : public ::testing::Test
{
protected:
    // Reset on both sides: a language left by an earlier test would break the English start, and
    // one left here would leak into later tests.
    void SetUp() override { LocaleNotifier::reset(); }
    void TearDown() override { LocaleNotifier::reset(); }
};

TEST_F(LocaleNotifierTest, StartsInEnglish)
{
    EXPECT_EQ(AppLocalizations::current().localeName(), "en");
    EXPECT_EQ(AppLocalizations::of(nullptr), &AppLocalizations::current());
}

TEST_F(LocaleNotifierTest, ChangeSwitchesCatalogueAndQtTextsAtOnce)
{
    LocaleNotifier& notifier = LocaleNotifier::instance();
    QSignalSpy changed(&notifier, &LocaleNotifier::languageChanged);

    // The region is dropped when no catalogue is made for it, so de_DE resolves to "de", and de_AT
    // further down resolves to the same catalogue and sends no second signal.
    notifier.setLocale(QLocale("de_DE"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(AppLocalizations::current().localeName(), "de");
    EXPECT_EQ(AppLocalizations::current().cancel(), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");

    // A locale that resolves to the current one changes nothing.
    notifier.setLocale(QLocale("de_AT"));
    EXPECT_EQ(changed.count(), 1);

    notifier.setLocale(QLocale("en_US"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(AppLocalizations::current().cancel(), "Cancel");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(LocaleNotifierTest, CatalogueLoadedOnceKeepsItsAddress)
{
    LocaleNotifier& notifier = LocaleNotifier::instance();
    notifier.setLocale(QLocale("fr_FR"));
    // Kept as a pointer on purpose: the address must survive the switch to Spanish and be the same
    // again when fr_CA resolves to French.
    const AppLocalizations* french = &AppLocalizations::current();
    notifier.setLocale(QLocale("es_ES"));
    EXPECT_EQ(AppLocalizations::current().localeName(), "es");
    // A view that still holds the French catalogue reads valid texts until it relabels.
    EXPECT_EQ(french->cancel(), "Annuler");
    notifier.setLocale(QLocale("fr_CA"));
    EXPECT_EQ(&AppLocalizations::current(), french);
}
