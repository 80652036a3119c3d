#include "support/temp_preferences.h"

#include "util/preferences.h"
#include "util/usage_data_collector.h"

TempPreferences::TempPreferences()
{
    Preferences::setStore(std::make_unique<QSettings>(filePath(), QSettings::IniFormat));
}

TempPreferences::~TempPreferences() { Preferences::setStore(nullptr); }

QString TempPreferences::filePath() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }

void TempPreferences::reopen()
{
    Preferences::store().sync();
    Preferences::setStore(std::make_unique<QSettings>(filePath(), QSettings::IniFormat));
}

void TempPreferences::recordUsageEvents()
{
    QSettings& store = Preferences::store();
    store.setValue(QLatin1String(UsageDataCollector::kServiceUrlKey), QStringLiteral("http://127.0.0.1:9"));
    store.setValue(QLatin1String(UsageDataCollector::kSecurityKeyKey),
                   QStringLiteral("0123456789abcdef0123456789abcdef"));
}
