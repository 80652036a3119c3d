/*
 * Looks at the GTK_THEME variable first, which can settle the answer without starting a process,
 * then asks gsettings. The call blocks its thread for up to a second.
 */
#include "platform/dark_mode.h"

#include <QProcess>
#include <QString>
#include <QtGlobal>

namespace platform {
bool systemPrefersDark()
{
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    if (gtkTheme.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive))
        return true;
    // GNOME and the desktops that follow its setting.
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
    // Also false when gsettings cannot be started, so a desktop without it counts as light.
    if (!gsettings.waitForFinished(1000))
        return false;
    return QString::fromUtf8(gsettings.readAllStandardOutput()).contains(QLatin1String("prefer-dark"));
}
} // namespace platform
