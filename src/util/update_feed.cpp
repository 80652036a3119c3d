/*
 * Looks up the newest version in the server's appcast and compares it with the running one.
 * checkOutcome does the whole pass: it builds the address from the settings, downloads the
 * document, has newestItem pick an item and compareVersions judge it. check is a shorter view of
 * the same pass, for callers that need only a newer version. Nothing is kept between calls.
 */
#include "util/update_feed.h"

#include "util/dprint.h"
#include "util/http_client.h"
#include "util/preferences.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

QUrl UpdateFeed::feedUrl()
{
    QString server = Preferences::store().value(kServerKey).toString().trimmed();
    if (server.isEmpty())
        return {};
    // kFeedPath has no leading slash; without this one the server's last path part would run into
    // "appcast".
    if (!server.endsWith(QLatin1Char('/')))
        server += QLatin1Char('/');
    const QUrl url(server + kFeedPath);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return url;
}

int UpdateFeed::compareVersions(const QString& a, const QString& b)
{
    static const QRegularExpression number(QStringLiteral("\\d+"));
    auto parts = [](QString v) {
        if (v.startsWith(QLatin1Char('v')) || v.startsWith(QLatin1Char('V')))
            v.remove(0, 1);
        QList<qint64> out;
        // Each piece counts by its first run of digits, or as 0 without one: "v1.2-beta3" gives 1
        // and 2, the 3 being ignored.
        for (const QString& piece : v.split(QLatin1Char('.'))) {
            const auto match = number.match(piece);
            out.append(match.hasMatch() ? match.captured().toLongLong() : 0);
        }
        return out;
    };
    const QList<qint64> pa = parts(a);
    const QList<qint64> pb = parts(b);
    // The shorter list is filled up with zeros, so "1.2" equals "1.2.0" and is lower than "1.2.1".
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = pa.value(i, 0);
        const qint64 y = pb.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateInfo> UpdateFeed::newestItem(const QByteArray& appcast)
{
    QXmlStreamReader xml(appcast);
    std::optional<UpdateInfo> best;
    UpdateInfo current;
    bool inItem = false;
    // An item without a version is passed over, and of two equal versions the earlier item stays.
    auto finishItem = [&] {
        if (!current.version.isEmpty() && (!best || compareVersions(current.version, best->version) > 0))
            best = current;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // name() leaves out the namespace prefix, so prefixed and plain elements are matched
            // alike.
            const QStringView name = xml.name();
            if (name == QLatin1String("item")) {
                inItem = true;
                current = UpdateInfo{};
            } else if (inItem && name == QLatin1String("enclosure")) {
                for (const auto& attribute : xml.attributes()) {
                    if (attribute.name() == QLatin1String("version") ||
                        attribute.name() == QLatin1String("shortVersionString")) {
                        // On an enclosure, shortVersionString wins over version whichever comes
                        // first; version only fills an empty value.
                        if (current.version.isEmpty() || attribute.name() == QLatin1String("shortVersionString"))
                            current.version = attribute.value().toString();
                    }
                }
            } else if (inItem && (name == QLatin1String("version") || name == QLatin1String("shortVersionString"))) {
                current.version = xml.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("link")) {
                current.downloadPage = QUrl(xml.readElementText().trimmed());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item")) {
            inItem = false;
            finishItem();
        }
    }
    // A document that breaks off or is malformed gives no result, even if complete items were read
    // before the error.
    if (xml.hasError())
        return std::nullopt;
    return best;
}

QCoro::Task<std::optional<UpdateInfo>> UpdateFeed::check(QString currentVersion)
{
    const UpdateCheck found = co_await checkOutcome(std::move(currentVersion));
    // Failures and a missing server also end up as none here; checkOutcome tells them apart.
    if (found.outcome != UpdateCheck::Outcome::newerVersion)
        co_return std::nullopt;
    co_return found.update;
}

QCoro::Task<UpdateCheck> UpdateFeed::checkOutcome(QString currentVersion)
{
    const QUrl url = feedUrl();
    if (url.isEmpty())
        co_return UpdateCheck{UpdateCheck::Outcome::noServer, {}};
    const HttpResult result = co_await HttpClient::get(url, {}, 30000);
    if (!result.answered() || result.status != 200) {
        appLogWarning(QStringLiteral("Update check failed: ") +
                      (result.answered() ? QStringLiteral("Status Code: ") + QString::number(result.status)
                                         : result.errorText));
        co_return UpdateCheck{UpdateCheck::Outcome::unreachable, {}};
    }
    // None means either malformed XML or a feed without any versioned item; both are reported as
    // unreachable.
    const std::optional<UpdateInfo> newest = newestItem(result.body);
    if (!newest) {
        appLogWarning(QStringLiteral("Update check failed: the feed cannot be read"));
        co_return UpdateCheck{UpdateCheck::Outcome::unreachable, {}};
    }
    // An equal version, or a feed older than this program, counts as up to date.
    if (compareVersions(newest->version, currentVersion) <= 0)
        co_return UpdateCheck{UpdateCheck::Outcome::upToDate, {}};
    // Only a web page is ever opened for an update.
    if (newest->downloadPage.scheme() != QLatin1String("https") && newest->downloadPage.scheme() != QLatin1String("http"))
        co_return UpdateCheck{UpdateCheck::Outcome::newerVersion, UpdateInfo{newest->version, QUrl()}};
    co_return UpdateCheck{UpdateCheck::Outcome::newerVersion, *newest};
}
