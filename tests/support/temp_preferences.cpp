#include "support/temp_preferences.h"

#include "support/test_services.h"
#include "util/preferences.h"

// The services keep the store they were made over: a new store comes with new services.
TempPreferences::TempPreferences()
{
    Preferences::setStore(std::make_unique<QSettings>(filePath(), QSettings::IniFormat));
    testservices::fresh();
}

TempPreferences::~TempPreferences()
{
    Preferences::setStore(nullptr);
    testservices::fresh();
}

QString TempPreferences::filePath() const
{
    return m_dir.filePath(QStringLiteral("prefs.ini"));
}

void TempPreferences::reopen()
{
    Preferences::store().sync();
    Preferences::setStore(std::make_unique<QSettings>(filePath(), QSettings::IniFormat));
    testservices::fresh();
}
