#pragma once

#include <QString>
#include <stdexcept>

// Addresses the program links to.
namespace links {
inline const QString kHomepage = QStringLiteral("https://velloram.app");
inline const QString kFeedbackMail = QStringLiteral("mailto:feedback@velloram.app");
inline const QString kEndUserLicense = QStringLiteral("https://velloram.app/eula");
inline const QString kRcloneDownloads = QStringLiteral("https://rclone.org/downloads/");
inline const QString kRcloneAuthor = QStringLiteral("https://www.craig-wood.com/nick/");
inline const QString kToolkitDocs = QStringLiteral("https://doc.qt.io/qt-6/");
inline const QString kToolkitLicenses = QStringLiteral("https://doc.qt.io/qt-6/licensing.html");
} // namespace links

class LaunchUrlError : public std::runtime_error
{
public:
    explicit LaunchUrlError(const QString& address)
        : std::runtime_error(("Could not launch " + address).toStdString())
    {}
};

// Asks the platform to open the address (the browser, or the mail program for "mailto:").
// Throws LaunchUrlError("Could not launch " + address) when the platform cannot.
void launchURL(const QString& address);
// The same for a click: a failure is logged, not shown.
void launchURLQuietly(const QString& address);
