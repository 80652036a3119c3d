#pragma once

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/mount_controller.h"
#include "controller/provider/compare_retrieving_provider.h"
#include "controller/provider/job_state_log_provider.h"
#include "controller/remote_controller.h"
#include "support/async.h"
#include "support/closed_port.h"
#include "support/test_services.h"
#include "util/global.h"
#include "util/http_client.h"
#include "util/talker.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

// Helpers shared by the tests of the engine operations.
namespace enginetest {

inline std::shared_ptr<ConnectionInfo> connectionTo(const QString& address, const QString& user,
                                                    const QString& password, bool useAccount = true)
{
    return std::make_shared<ConnectionInfo>(false, QStringLiteral("test"), address, user, password,
                                            useAccount);
}

// Lets every request still on its way end (the selection flow starts some without waiting).
inline void settle()
{
    waitUntil([] { return !HttpClient::hasPendingReplies(); }, 15000);
}

// Makes `connection` the selected one through the whole selection flow and waits until the
// reloads it starts have settled.
inline void select(const std::shared_ptr<ConnectionInfo>& connection)
{
    runTask(connectionControllerProvider().selectConnection(connection));
    settle();
}

inline bool logContains(const QString& text)
{
    for (const LogEntry& entry : Global::talker().history())
        if (entry.message.contains(text))
            return true;
    return false;
}

// A view with its own job state log and compare counter.
class TestViewRef : public ViewRef
{
public:
    JobStateLogNotifier& jobStateLog() const override { return log; }
    CompareRetrievingNotifier& compareRetrieving() const override { return counter; }
    mutable JobStateLogNotifier log;
    mutable CompareRetrievingNotifier counter;
};

// Awaits `task` and gives back the message of the error it raised, if any. An exception must
// not leave a task that QCoro::waitFor awaits, so it is caught inside.
template <class T> QCoro::Task<std::optional<QString>> raisedBy(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const ApiError& error) {
        co_return error.message();
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

// Lets requests settle and gives the test fresh services, as at the start of a process.
inline void resetEngineLink()
{
    settle();
    testservices::fresh();
    Global::talker().clear();
    jobStateLogProvider().clear();
}

} // namespace enginetest
