/*
 * Keeps one process-wide QSettings, created on first use; replacing it destroys the old store,
 * which ends references to it.
 */
#include "util/preferences.h"

std::unique_ptr<QSettings>& Preferences::slot()
{
    static std::unique_ptr<QSettings> instance;
    return instance;
}

QSettings& Preferences::store()
{
    auto& current = slot();
    if (!current)
        current = std::make_unique<QSettings>();
    return *current;
}

void Preferences::setStore(std::unique_ptr<QSettings> store) { slot() = std::move(store); }
