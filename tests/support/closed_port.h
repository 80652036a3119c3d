#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// A loopback port that refuses every connection for the rest of the process: it stays bound
// without listening, so no other test's server can take it up meanwhile.
inline int closedPort()
{
    auto* holder = new QTcpSocket; // kept until the process ends
    holder->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    return holder->localPort();
}
