#pragma once

#include <QSettings>
#include <memory>

// The per-user preference store (the registry on Windows, an INI file elsewhere). Tests put
// a temporary file in its place.
class Preferences
{
public:
    static QSettings& store();
    // Replaces the store (tests); null goes back to the user's own store.
    static void setStore(std::unique_ptr<QSettings> store);

private:
    static std::unique_ptr<QSettings>& slot();
};
