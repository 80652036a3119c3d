#include "controller/api.h"

#include "controller/connection_controller.h"
#include "controller/provider/job_state_log_provider.h"
#include "util/dprint.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

struct ClientState
{
    bool initialised = false;
    QString serverURL;
    QString credentials;
};

ClientState& state()
{
    static ClientState instance;
    return instance;
}

QString credentialsOf(const QString& userName, const QString& password, bool useAccount)
{
    if (!useAccount)
        return {};
    return QString::fromLatin1((userName + QLatin1Char(':') + password).toUtf8().toBase64());
}

QString trimmedAddress(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

void API::ensureInitialised()
{
    auto& s = state();
    if (s.initialised)
        return;
    s.initialised = true;
    auto selected = ConnectionController::instance().selectedConnection();
    s.serverURL = selected ? trimmedAddress(selected->remoteAddress) : QString();
    s.credentials = selected ? getCredentials(selected.get()) : QString();
}

QString API::serverURL()
{
    ensureInitialised();
    return state().serverURL;
}

QMap<QString, QString> API::headers()
{
    ensureInitialised();
    return {{QStringLiteral("Authorization"), QStringLiteral("Basic ") + state().credentials},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

QString API::getCredentials(const ConnectionInfo* connectionInfo)
{
    std::shared_ptr<ConnectionInfo> selected;
    if (!connectionInfo) {
        selected = ConnectionController::instance().selectedConnection();
        connectionInfo = selected.get();
    }
    if (!connectionInfo)
        return {};
    return credentialsOf(connectionInfo->userName, connectionInfo->password, connectionInfo->useAccount);
}

void API::updateConnectionInfo(const ConnectionInfo* connection)
{
    auto& s = state();
    s.initialised = true;
    s.serverURL = connection ? trimmedAddress(connection->remoteAddress) : QString();
    s.credentials = connection ? getCredentials(connection) : QString();
}

void API::resetForTests() { state() = ClientState{}; }

HttpHeaders API::buildHeaders(const ConnectionInfo* connection, bool authorizationOnly)
{
    const QString credentials = connection ? getCredentials(connection) : QString();
    HttpHeaders out{{"Authorization", ("Basic " + credentials).toUtf8()}};
    if (!authorizationOnly)
        out.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return out;
}

HttpHeaders API::requestHeaders(bool fresh, bool authorizationOnly)
{
    if (fresh) {
        auto selected = ConnectionController::instance().selectedConnection();
        return buildHeaders(selected.get(), authorizationOnly);
    }
    ensureInitialised();
    HttpHeaders out{{"Authorization", ("Basic " + state().credentials).toUtf8()}};
    if (!authorizationOnly)
        out.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return out;
}

QString API::selectedConnectionAddress()
{
    auto selected = ConnectionController::instance().selectedConnection();
    return selected ? trimmedAddress(selected->remoteAddress) : QString();
}

QString API::editedAddress(const ConnectionInfo& connection)
{
    return trimmedAddress(connection.remoteAddressController.text);
}

QString API::editedCredentials(const ConnectionInfo& connection)
{
    return credentialsOf(connection.userNameController.text, connection.passwordController.text,
                         connection.useAccount);
}

QString API::compactJson(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

void API::logException(const ApiCall& call, const QString& error)
{
    const QString line = call.operation + QStringLiteral(" - Error: ") + error;
    if (call.logErrorsAtDebug)
        appLogDebug(line);
    else
        appLogError(line);
    if (!call.category.isEmpty())
        addJobStateLog(call.ref, QStringLiteral("ERROR"), call.category, OperationStatus::exception, error);
}

void API::logStatus(const ApiCall& call, const ApiReply& reply)
{
    const QString code = QString::number(reply.status);
    const QString line = call.failText + QStringLiteral(". Status Code: ") + code;
    if (call.logErrorsAtDebug)
        appLogDebug(line);
    else
        appLogError(line);
    if (!call.category.isEmpty())
        addJobStateLog(call.ref, QStringLiteral("ERROR"), call.category, OperationStatus::failed,
                       QStringLiteral("Status Code: ") + code);
}

void API::logSuccess(const ApiCall& call, const QString& details)
{
    if (!call.category.isEmpty())
        addJobStateLog(call.ref, QStringLiteral("INFO"), call.category, OperationStatus::success, details);
}

QCoro::Task<std::optional<ApiReply>> API::post(ApiCall call)
{
    const QString base = call.freshHeaders ? selectedConnectionAddress() : serverURL();
    const QUrl url(base + QLatin1Char('/') + call.endpoint);
    HttpHeaders headers = requestHeaders(call.freshHeaders, call.authorizationOnly);
    HttpResult result = co_await HttpClient::post(url, headers, call.body, call.timeoutMs);
    if (!result.answered()) {
        logException(call, result.errorText);
        co_return std::nullopt;
    }
    ApiReply reply;
    reply.status = result.status;
    reply.body = result.body;
    reply.reasonPhrase = result.reasonPhrase;
    if (reply.status == 200 && call.replyIsJson) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(result.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            logException(call, parseError.error != QJsonParseError::NoError
                                   ? QStringLiteral("FormatException: ") + parseError.errorString()
                                   : QStringLiteral("FormatException: the reply is not a JSON object"));
            co_return std::nullopt;
        }
        reply.json = doc.object();
    }
    co_return reply;
}

QCoro::Task<bool> API::getVersion(std::shared_ptr<ConnectionInfo> connection, const ViewRef* ref)
{
    const VersionProbe probe = co_await probeVersion(std::move(connection), ref);
    co_return probe.reachable;
}

QCoro::Task<API::VersionProbe> API::probeVersion(std::shared_ptr<ConnectionInfo> connection, const ViewRef* ref)
{
    const QString address = editedAddress(*connection);
    const QString credentials = editedCredentials(*connection);
    const HttpHeaders headers{{"Authorization", ("Basic " + credentials).toUtf8()},
                              {"Content-Type", "application/json"}};
    const QUrl url(address + QStringLiteral("/core/version"));
    HttpResult result = co_await HttpClient::post(url, headers, "{}", 10000);

    if (result.answered() && result.status == 200) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(result.body, &parseError);
        QString error;
        if (parseError.error != QJsonParseError::NoError)
            error = QStringLiteral("FormatException: ") + parseError.errorString();
        else if (!doc.isObject())
            error = QStringLiteral("FormatException: the reply is not a JSON object");
        const QJsonObject json = doc.object();
        const QJsonValue os = json.value(QStringLiteral("os"));
        const QJsonValue version = json.value(QStringLiteral("version"));
        if (error.isEmpty() && !(os.isUndefined() || os.isString()))
            error = QStringLiteral("TypeError: \"os\" is not a text");
        if (error.isEmpty() && !(version.isUndefined() || version.isString()))
            error = QStringLiteral("TypeError: \"version\" is not a text");
        if (!error.isEmpty()) {
            appLogError(QStringLiteral("❌ getVersion - Error: ") + error);
            addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::exception,
                           error);
            co_return VersionProbe{false, result.status};
        }
        addJobStateLog(ref, QStringLiteral("INFO"), QStringLiteral("getVersion"), OperationStatus::success,
                       QString::fromUtf8(result.body));
        connection->setOs(os.toString());
        connection->rcloneVersion = version.toString();
        co_return VersionProbe{true, result.status};
    }
    if (result.answered()) {
        const QString code = QString::number(result.status);
        appLogError(QStringLiteral("❌ Failed to getVersion. Status Code: ") + code + QStringLiteral(", Response: ") +
                    QString::fromUtf8(result.body));
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::failed,
                       QStringLiteral("Status Code: ") + code);
        connection->setOs(QStringLiteral("N/A"));
        connection->rcloneVersion = QStringLiteral("N/A");
        co_return VersionProbe{true, result.status};
    }
    switch (result.failure) {
    case HttpResult::Failure::timeout:
        appLogError(QStringLiteral("❌ getVersion - Error: Request timed out"));
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion timed out"),
                       OperationStatus::exception, result.errorText);
        break;
    case HttpResult::Failure::socket:
        appLogError(QStringLiteral("❌ getVersion - Error: SocketException: ") + result.errorText);
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::exception,
                       result.errorText);
        break;
    default:
        appLogError(QStringLiteral("❌ getVersion - Error: ") + result.errorText);
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::exception,
                       result.errorText);
    }
    co_return VersionProbe{false, result.status};
}
