/*
 * Tests a connection in two steps, ending at the first failure: the version probe, then the
 * remote-name list. Separately, an address text is judged by parsing alone, without contacting the
 * host.
 */
#include "controller/connection_check.h"

#include "controller/api.h"

#include <QHostAddress>
#include <QUrl>

QCoro::Task<ConnectionCheck> probeConnection(std::shared_ptr<ConnectionInfo> connection, const ViewRef* ref)
{
    const API::VersionProbe probe = co_await API::probeVersion(connection, ref);
    if (!probe.reachable)
        co_return ConnectionCheck::unreachable;
    if (probe.refusedAccount())
        co_return ConnectionCheck::refusedAccount;
    co_return ConnectionCheck::ok;
}

QCoro::Task<ConnectionCheck> checkConnection(std::shared_ptr<ConnectionInfo> connection, const ViewRef* ref)
{
    const ConnectionCheck probed = co_await probeConnection(connection, ref);
    if (probed != ConnectionCheck::ok)
        co_return probed;
    bool listed = true;
    try {
        co_await API::fetchRemoteItems(connection);
    } catch (const ApiError&) {
        // Only ApiError becomes listFailed; another exception type leaves through the awaited
        // task.
        listed = false;
    }
    co_return listed ? ConnectionCheck::ok : ConnectionCheck::listFailed;
}

bool sendsAccountUnencrypted(const QString& address)
{
    const QUrl url(address.trimmed());
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress ip(host);
    // QHostAddress parses without a name lookup, so a host name gives a null address and counts as
    // another computer; a numeric loopback address does not.
    return ip.isNull() || !ip.isLoopback();
}
