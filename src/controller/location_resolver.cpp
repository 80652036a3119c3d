#include "controller/location_resolver.h"

#include "controller/api.h"
#include "model/sync_items_info.h"
#include "util/rclone_path.h"

#include <QRegularExpression>

namespace {

// An alias of an alias of ... : deeper than this is a loop in the engine's configuration.
constexpr int kMaxAliasDepth = 32;

const QRegularExpression& drivePath()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]:([/\\\\]|$)"));
    return re;
}

QString joined(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    QString head = first;
    while (head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = second;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return head + QLatin1Char('/') + tail;
}

// Parts joined by one "/", none at either end; "." parts dropped.
QString barePath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(QLatin1Char('/'));
}

// A folder of the local disk named by an alias or a local-type remote: an absolute path, or one
// relative to the engine's working folder, which is never taken for an absolute one.
ResolvedLocation localFolder(const QString& path)
{
    const bool absolute = path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
                          drivePath().match(path).hasMatch();
    const QString bare = barePath(path);
    return ResolvedLocation{true, QString(), absolute ? bare : QStringLiteral("./") + bare};
}

} // namespace

bool ResolvedLocation::holds(const ResolvedLocation& inner) const
{
    if (local != inner.local || remote != inner.remote)
        return false;
    // A Windows drive's names are one whatever their case.
    const Qt::CaseSensitivity cs =
        local && drivePath().match(path).hasMatch() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return path.isEmpty() || inner.path.compare(path, cs) == 0 ||
           inner.path.startsWith(path + QLatin1Char('/'), cs);
}

AliasTarget readAliasTarget(const QString& value)
{
    const QString text = value.trimmed();
    if (text.startsWith(QLatin1Char(':'))) {
        // A remote made on the spot (":local:/x", ":s3,provider=AWS:bucket").
        const qsizetype end = text.indexOf(QLatin1Char(':'), 1);
        const QString spec = end < 0 ? text : text.left(end);
        const QString backend = spec.mid(1).section(QLatin1Char(','), 0, 0);
        const QString path = end < 0 ? QString() : text.mid(end + 1);
        if (backend == QLatin1String("local"))
            return AliasTarget{true, QString(), path};
        return AliasTarget{false, spec, path};
    }
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\')) ||
        drivePath().match(text).hasMatch())
        return AliasTarget{true, QString(), text};
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        const QString name = text.left(colon);
        if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
            return AliasTarget{false, name.section(QLatin1Char(','), 0, 0), text.mid(colon + 1)};
    }
    return AliasTarget{true, QString(), text}; // a folder relative to the engine's working folder
}

QCoro::Task<QJsonObject> LocationResolver::configOf(QString remote)
{
    if (!m_configs.contains(remote)) {
        const QJsonObject config = co_await API::fetchRemoteDetails(remote);
        m_configs.insert(remote, config);
    }
    co_return m_configs.value(remote);
}

QCoro::Task<ResolvedLocation> LocationResolver::resolve(QString remoteOrRoot, QString path)
{
    QString name = remoteOrRoot;
    QString rest = barePath(path);
    // The program's own paths are below the remote's root; an alias's path is as the engine
    // reads it, which on a local-type remote may be below its working folder.
    bool fromRoot = true;
    for (int depth = 0; depth < kMaxAliasDepth && !name.isEmpty(); ++depth) {
        if (isLocalFs(name) || SyncItemsInfo::instance().localPaths.contains(name))
            co_return localFolder(joined(name, rest));
        if (name.startsWith(QLatin1Char(':')))
            break; // a remote made on the spot, which no configuration holds
        name = deleteColonInString(name);
        const QJsonObject config = co_await configOf(name);
        const QString type = config.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("local"))
            co_return localFolder(fromRoot ? QLatin1Char('/') + rest : rest);
        if (type != QLatin1String("alias"))
            break;
        const AliasTarget target = readAliasTarget(config.value(QStringLiteral("remote")).toString());
        fromRoot = target.path.startsWith(QLatin1Char('/'));
        rest = joined(target.path, rest);
        if (target.local)
            co_return localFolder(rest);
        rest = barePath(rest);
        name = target.remote;
    }
    co_return ResolvedLocation{false, name, rest};
}

QCoro::Task<bool> LocationResolver::holds(QString outerRemote, QString outerPath, QString innerRemote,
                                          QString innerPath)
{
    const ResolvedLocation outer = co_await resolve(std::move(outerRemote), std::move(outerPath));
    const ResolvedLocation inner = co_await resolve(std::move(innerRemote), std::move(innerPath));
    co_return outer.holds(inner);
}
