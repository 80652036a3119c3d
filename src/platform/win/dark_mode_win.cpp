/*
 * Reads the user's theme setting from the registry; when the value is missing it counts as 1, so
 * the answer is false.
 */
#include "platform/dark_mode.h"

#include <QSettings>

namespace platform {
bool systemPrefersDark()
{
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
}
} // namespace platform
