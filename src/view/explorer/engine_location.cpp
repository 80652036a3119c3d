/*
 * Decides from the address text alone, with no name lookup, whether a connection's engine shares
 * this machine.
 */
#include "view/explorer/engine_location.h"

#include "controller/connection_controller.h"

#include <QHostAddress>
#include <QUrl>

bool isOnThisComputer(const ConnectionInfo& connection)
{
    if (connection.isInternal)
        return true;
    const QString host = QUrl::fromUserInput(connection.remoteAddress).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost does not parse as an address and leaves this null.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool engineRunsHere()
{
    const std::shared_ptr<ConnectionInfo> selected = connectionControllerProvider().selectedConnection();
    return selected && isOnThisComputer(*selected);
}
