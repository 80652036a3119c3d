/*
 * Hands addresses to the desktop's own handler, in a throwing form and in one that turns that
 * exception into a log entry.
 */
#include "view/launch_url.h"

#include "util/dprint.h"

#include <QDesktopServices>
#include <QUrl>

void launchURL(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        throw LaunchUrlError(address);
}

void launchURLQuietly(const QString& address)
{
    try {
        launchURL(address);
    } catch (const LaunchUrlError& error) {
        appLogError(QString::fromStdString(error.what()));
    }
}
