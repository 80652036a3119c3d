#pragma once

#include "model/connection_info.h"
#include "util/view_ref.h"

#include <QCoroTask>
#include <QString>
#include <memory>

// What testing a connection found out.
enum class ConnectionCheck {
    ok,             // the engine answered with its version (and, when asked, its remote names)
    unreachable,    // no answer within the probe's time
    refusedAccount, // the engine answered 401 or 403: the account is wrong
    listFailed,     // the version came, the remote names could not be read
};

// The version probe against the texts the connection's editors hold now. A refused account is
// a failure here, although the probe itself counts any answer as reachable.
QCoro::Task<ConnectionCheck> probeConnection(std::shared_ptr<ConnectionInfo> connection,
                                             const ViewRef* ref = nullptr);

// The probe, then the remote-name list from the same engine with the same account: what a
// connection must pass before it is selected.
QCoro::Task<ConnectionCheck> checkConnection(std::shared_ptr<ConnectionInfo> connection,
                                             const ViewRef* ref = nullptr);

// True for a plain "http://" address whose host is not this computer: the account would
// travel unencrypted.
bool sendsAccountUnencrypted(const QString& address);
