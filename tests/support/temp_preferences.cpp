#include "support/temp_preferences.h"

#include "util/preferences.h"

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
