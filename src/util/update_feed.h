#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

// The update feed: reads the appcast of the update server, compares the newest version it
// lists with this program's, and tells whether there is a newer one and where its download
// page is. It never downloads or runs anything. With no update server set it does nothing.
struct UpdateInfo
{
    QString version;
    QUrl downloadPage;
};

// What one look at the feed found.
struct UpdateCheck
{
    enum class Outcome { newerVersion, upToDate, unreachable, noServer };
    Outcome outcome = Outcome::noServer;
    UpdateInfo update; // the newer version, for newerVersion
};

class UpdateFeed
{
public:
    static inline const QString kServerKey = QStringLiteral("qorin.updateServerUrl");
    static inline const QString kFeedPath = QStringLiteral("appcast/appcast-win.xml");
    static constexpr int kScheduledIntervalSeconds = 86400;

    // The feed address from the settings; empty when no update server is set.
    static QUrl feedUrl();
    // Reads the feed; the newer version when there is one.
    static QCoro::Task<std::optional<UpdateInfo>> check(QString currentVersion);
    // The same, telling apart every outcome.
    static QCoro::Task<UpdateCheck> checkOutcome(QString currentVersion);

    // Parses an appcast document: the item with the highest version.
    static std::optional<UpdateInfo> newestItem(const QByteArray& appcast);
    // Compares dotted versions by their numbers ("1.10.0" > "1.9.3"); a leading "v" is ignored.
    static int compareVersions(const QString& a, const QString& b);
};
