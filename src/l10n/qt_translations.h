#pragma once

#include <QLocale>

// Qt's own translations of its standard controls (dialog buttons, context menus, file
// dialogs), from the "qtbase_<locale>.qm" files of the Qt installation (Debian's
// qt6-translations-l10n) or, in a deployed program, the "translations" folder beside it.
// Replaces the translations installed before; returns false when no file fits the locale, in
// which case Qt's built-in English texts show. Call on the UI thread with the application made.
bool installQtTranslations(const QLocale& locale);
// Removes what installQtTranslations installed.
void removeQtTranslations();
