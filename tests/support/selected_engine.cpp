#include "support/selected_engine.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "support/async.h"
#include "util/http_client.h"

#include <QNetworkReply>

SelectedEngine::SelectedEngine(const QString& os, QString address, QString user, QString password)
{
    const bool useAccount = !user.isEmpty();
    if (address.isEmpty())
        address = QStringLiteral("http://127.0.0.1:1");
    m_connection = std::make_shared<ConnectionInfo>(false, QStringLiteral("test engine"), address, user,
                                                    password, useAccount);
    m_connection->setOs(os);
    // The version probe of the selection flow would overwrite the system; keep the one asked
    // for once the flow is through.
    runTask(connectionControllerProvider().selectConnection(m_connection));
    QCoreApplication::processEvents();
    m_connection->setOs(os);
}

SelectedEngine::~SelectedEngine()
{
    runTask(connectionControllerProvider().selectConnection(nullptr));
    // Requests the selection started without waiting (the version probe) must be through
    // before the test ends: the network thread must not deliver into a process that exits.
    waitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !HttpClient::hasPendingReplies();
        },
        3000);
}
