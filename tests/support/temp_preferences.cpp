/*
 * Swaps the process-wide preference store for an ini file in a scratch folder. Every swap is
 * followed by a fresh service set.
 */
#include "support/temp_preferences.h"

#include "support/test_services.h"
#include "util/preferences.h"
#include "util/usage_data_collector.h"

// The services keep the store they were made over: a new store comes with new services.
TempPreferences::TempPreferences()
{
    Preferences::setStore(std::make_unique<QSettings>(filePath(), QSettings::IniFormat));
    testservices::fresh();
}

TempPreferences::~TempPreferences()
{
    // The store is let go here, before the member `m_dir` removes the folder that holds its file.
    Preferences::setStore(nullptr);
    testservices::fresh();
}

QString TempPreferences::filePath() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }

void TempPreferences::reopen()
{
    // Pending values must reach the file before another store is opened over it.
    Preferences::store().sync();
    Preferences::setStore(std::make_unique<QSettings>(filePath(), QSettings::IniFormat));
    testservices::fresh();
}

void TempPreferences::recordUsageEvents()
{
    QSettings& store = Preferences::store();
    store.setValue(QLatin1String(UsageDataCollector::kServiceUrlKey), QStringLiteral("http://127.0.0.1:9"));
    store.setValue(QLatin1String(UsageDataCollector::kSecurityKeyKey),
                   QStringLiteral("0123456789abcdef0123456789abcdef"));
}
