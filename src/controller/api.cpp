/*
 * Sends the engine's HTTP requests and turns what comes back into replies, log lines and sink
 * calls. An ordinary request runs through post, which has send choose the address and account, ask
 * the guard and do the exchange, and then logs failures and decodes the JSON. The version probe
 * calls send directly, because it tests a connection's edit texts and words its own log lines.
 * Address, credentials and engine generation sit in one shared state, filled by the first request
 * or by updateConnectionInfo, whichever comes first.
 */
#include "controller/api.h"

#include "util/dprint.h"
#include "util/service_slot.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace {

ApiClientState& state()
{
    return ServiceSlot<ApiClientState>::get();
}

// User "a" with password "b" gives "a:b" and so "YTpi". The empty text is kept for "no account":
// an account whose name and password are both empty still encodes its colon, as "Og==".
QString credentialsOf(const QString& userName, const QString& password, bool useAccount)
{
    if (!useAccount)
        return {};
    return QString::fromLatin1((userName + QLatin1Char(':') + password).toUtf8().toBase64());
}

ApiSinks& installedSinks()
{
    // Process-wide, so that work still on its way when its service set retires reports as it did.
    static ApiSinks sinks;
    return sinks;
}

QString trimmedAddress(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

// Reads the selected connection once. Without a selection the state still counts as initialised,
// with an empty address, and from then on updateConnectionInfo is what changes the address and
// credentials kept here.
void API::ensureInitialised()
{
    auto& s = state();
    if (s.initialised)
        return;
    s.initialised = true;
    auto selected = selectedConnection();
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
    // Declared outside the branch so that it owns the selected connection for as long as the raw
    // pointer below is used.
    std::shared_ptr<ConnectionInfo> selected;
    if (!connectionInfo) {
        selected = selectedConnection();
        connectionInfo = selected.get();
    }
    if (!connectionInfo)
        return {};
    return credentialsOf(connectionInfo->userName, connectionInfo->password, connectionInfo->useAccount);
}

void API::setSelectedConnection(std::shared_ptr<ConnectionInfo> connection)
{
    // A selection that settles after its service set retired reaches no client.
    if (ApiClientState* s = ServiceSlot<ApiClientState>::current())
        s->selected = std::move(connection);
}

// Replaces the whole set: a sink left empty in the new one drops its reports, even if the earlier
// set had it.
void API::installSinks(ApiSinks sinks)
{
    installedSinks() = std::move(sinks);
}

std::shared_ptr<ConnectionInfo> API::selectedConnection()
{
    return state().selected;
}

const ApiSinks& API::sinks()
{
    return installedSinks();
}

void API::addJobStateLine(const ViewRef* ref, const QString& eventType, const QString& jobType,
                          OperationStatus status, const QString& details)
{
    if (sinks().jobStateLine)
        sinks().jobStateLine(ref, eventType, jobType, status, details);
}

// Compares the new address and credentials with the kept ones before overwriting them. Going from
// port 5572 to 5573 takes generation 1 to 2; adding a trailing slash to the same address changes
// nothing.
void API::updateConnectionInfo(const ConnectionInfo* connection)
{
    auto& s = state();
    const QString serverURL = connection ? trimmedAddress(connection->remoteAddress) : QString();
    // The null test matters: getCredentials would take a null connection to mean the selected one
    // and return its account instead of nothing.
    const QString credentials = connection ? getCredentials(connection) : QString();
    // The first fill does not count as a change, because no request has used an engine before it.
    if (s.initialised && (serverURL != s.serverURL || credentials != s.credentials))
        ++s.engineGeneration;
    s.initialised = true;
    s.serverURL = serverURL;
    s.credentials = credentials;
}

quint64 API::engineGeneration()
{
    return state().engineGeneration;
}

void API::advanceEngineGeneration()
{
    ++state().engineGeneration;
}

bool API::targetsLoopbackPort(int port)
{
    const QUrl url(serverURL());
    const QString host = url.host().toLower();
    return port > 0 && url.port() == port &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

bool API::targetsLoopback()
{
    const QString host = QUrl(serverURL()).host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

HttpHeaders API::buildHeaders(const QString& credentials, bool authorizationOnly)
{
    HttpHeaders out{{"Authorization", ("Basic " + credentials).toUtf8()}};
    if (!authorizationOnly)
        out.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return out;
}

HttpHeaders API::requestHeaders(bool fresh, bool authorizationOnly)
{
    // The fresh path reads the selected connection and leaves the kept state alone, so it neither
    // needs nor causes initialisation.
    if (fresh) {
        auto selected = selectedConnection();
        return buildHeaders(selected ? getCredentials(selected.get()) : QString(), authorizationOnly);
    }
    ensureInitialised();
    return buildHeaders(state().credentials, authorizationOnly);
}

QString API::selectedConnectionAddress()
{
    auto selected = selectedConnection();
    return selected ? trimmedAddress(selected->remoteAddress) : QString();
}

QString API::editedAddress(const ConnectionInfo& connection)
{
    return trimmedAddress(connection.remoteAddressController.text);
}

// The name and password come from the edit texts, but whether an account is used at all comes from
// the connection itself.
QString API::editedCredentials(const ConnectionInfo& connection)
{
    return credentialsOf(connection.userNameController.text, connection.passwordController.text,
                         connection.useAccount);
}

QString API::compactJson(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// Serves failures without a usable reply: post calls it when no answer came or the JSON was
// unreadable, request when a field did not fit. The debug switch lowers the program log line only;
// the job state line depends on the category alone.
void API::logException(const ApiCall& call, const QString& error)
{
    const QString line = call.operation + QStringLiteral(" - Error: ") + error;
    if (call.logErrorsAtDebug)
        appLogDebug(line);
    else
        appLogError(line);
    if (!call.category.isEmpty())
        addJobStateLine(call.ref, QStringLiteral("ERROR"), call.category, OperationStatus::exception, error);
}

// For an answer with an unwanted status. A fail text "Failed to mount" with status 500 logs
// "Failed to mount. Status Code: 500", while the job state line carries just "Status Code: 500"
// and is marked failed, not exception.
void API::logStatus(const ApiCall& call, const ApiReply& reply)
{
    const QString code = QString::number(reply.status);
    const QString line = call.failText + QStringLiteral(". Status Code: ") + code;
    if (call.logErrorsAtDebug)
        appLogDebug(line);
    else
        appLogError(line);
    if (!call.category.isEmpty())
        addJobStateLine(call.ref, QStringLiteral("ERROR"), call.category, OperationStatus::failed,
                        QStringLiteral("Status Code: ") + code);
}

QString API::refusalText(const ApiReply& reply)
{
    // Only the bodies of answered requests are read on arrival; a refusal's is read here.
    QJsonObject json = reply.json;
    if (json.isEmpty()) {
        QString ignored;
        // The empty content type makes readReply take the body as UTF-8. A body that is no JSON
        // object becomes an empty object, so the caller gets the empty text.
        json = readReply(reply.body, QByteArray(), &ignored).value_or(QJsonObject());
    }
    return json.value(QStringLiteral("error")).toString().trimmed();
}

void API::logSuccess(const ApiCall& call, const QString& details)
{
    if (!call.category.isEmpty())
        addJobStateLine(call.ref, QStringLiteral("INFO"), call.category, OperationStatus::success, details);
}

QString API::addressOf(const ApiCall& call)
{
    // An address that is set wins even when its text is empty, as the optional is tested and not
    // its content.
    if (call.address)
        return *call.address;
    return call.freshHeaders ? selectedConnectionAddress() : serverURL();
}

void API::noteJobStarting(const QString& address)
{
    if (sinks().jobStarting)
        sinks().jobStarting(address);
}

void API::noteJobStarted(const QString& address, int jobId)
{
    if (sinks().jobStarted)
        sinks().jobStarted(address, jobId);
}

QCoro::Task<HttpResult> API::send(ApiCall call)
{
    // Address and credentials are copied before the wait below, so a selection made meanwhile
    // changes neither this request nor the address reported for a large answer. Both follow the
    // same order: the call's own, the selection as it is now, the kept state.
    const QString base = addressOf(call);
    QString credentials;
    if (call.credentials)
        credentials = *call.credentials;
    else if (call.freshHeaders)
        credentials = getCredentials();
    else {
        // A call with its own address has not passed through serverURL, so the kept credentials
        // may not have been read yet.
        ensureInitialised();
        credentials = state().credentials;
    }
    HttpResult result;
    // Without credentials there is no account to hold back, so the guard is not asked. A refusal
    // is given the socket failure, which makes callers treat it like an unreachable engine and
    // lets the user command report below fire.
    if (!credentials.isEmpty() && state().accountGuard && !state().accountGuard(base, credentials)) {
        // Not sent: whatever listens there is not the engine this account belongs to.
        result.failure = HttpResult::Failure::socket;
        result.errorText = QStringLiteral("not sent: the program's own engine does not listen at ") + base;
    } else {
        result = co_await HttpClient::post(QUrl(base + QLatin1Char('/') + call.endpoint),
                                           buildHeaders(credentials, call.authorizationOnly), call.body,
                                           call.timeoutMs, call.pool, call.pending);
    }
    // The status plays no part here: a body of 1048576 bytes is reported, one of 1048575 is not.
    if (result.answered() && result.body.size() >= kLargeAnswerBytes && sinks().largeAnswer)
        sinks().largeAnswer(base);
    // A call with its own address does not concern the selected engine and is not reported.
    // Otherwise 401 or 403 reports true and a socket failure reports false; a time-out or a status
    // such as 500 reports nothing.
    if (call.userCommand && !call.address) {
        const bool refused = result.answered() && (result.status == 401 || result.status == 403);
        if (sinks().commandFailure && (refused || result.failure == HttpResult::Failure::socket))
            sinks().commandFailure(refused);
    }
    co_return result;
}

std::optional<QJsonObject> API::readReply(const QByteArray& body, const QByteArray& contentType,
                                          QString* error)
{
    QByteArray charset;
    // A content type of application/json; charset="ISO-8859-1" yields iso-8859-1: the 8 characters
    // of "charset=" are cut off, then the quotes. If the parameter occurs twice, the last one
    // counts.
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().replace('"', "").toLower();
    }
    // QJsonDocument parses UTF-8, so a body in another charset is decoded and encoded again first,
    // while a UTF-8 body goes in untouched.
    const bool utf8 = charset.isEmpty() || charset == "utf-8" || charset == "utf8";
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(
        utf8 ? body : HttpResult{.body = body, .contentType = contentType}.decodedBody("UTF-8").toUtf8(),
        &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("FormatException: ") + parseError.errorString();
        return std::nullopt;
    }
    // Valid JSON can still be refused here: a body of [1,2] parses, but the field readers need an
    // object.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("FormatException: the reply is not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

QCoro::Task<std::optional<ApiReply>> API::post(ApiCall call)
{
    HttpResult result = co_await send(call);
    // Tested before the general failure case, so that a withdrawal is logged as information and
    // writes no error to the job state log.
    if (result.failure == HttpResult::Failure::withdrawn) {
        // Taken back by its sender before it left: the engine never saw it.
        appLogInfo(call.operation + QStringLiteral(": the request was withdrawn before it was sent"));
        co_return std::nullopt;
    }
    if (!result.answered()) {
        logException(call, result.errorText);
        co_return std::nullopt;
    }
    ApiReply reply;
    reply.status = result.status;
    reply.body = result.body;
    reply.reasonPhrase = result.reasonPhrase;
    // A reply with another status, or one not meant as JSON, is returned with an empty json, and
    // the caller must check the status. A 200 whose body cannot be decoded counts as no reply at
    // all.
    if (reply.status == 200 && call.replyIsJson) {
        QString error;
        std::optional<QJsonObject> json = readReply(result.body, result.contentType, &error);
        if (!json) {
            logException(call, error);
            co_return std::nullopt;
        }
        reply.json = std::move(*json);
    }
    co_return reply;
}

// Drops the status, so a refused account also gives true here; probeVersion tells the two apart.
QCoro::Task<bool> API::getVersion(std::shared_ptr<ConnectionInfo> connection, const ViewRef* ref)
{
    const VersionProbe probe = co_await probeVersion(std::move(connection), ref);
    co_return probe.reachable;
}

// The connection must not be null, as it is dereferenced at once. Holding it by shared pointer
// keeps it alive over the wait, after which the results are written into it.
QCoro::Task<API::VersionProbe> API::probeVersion(std::shared_ptr<ConnectionInfo> connection,
                                                 const ViewRef* ref)
{
    ApiCall call;
    call.endpoint = QStringLiteral("core/version");
    call.address = editedAddress(*connection);
    // Set even when empty, so a connection without an account is probed without one and does not
    // fall back to the client's credentials.
    call.credentials = editedCredentials(*connection);
    call.timeoutMs = 10000;
    HttpResult result = co_await send(call);

    if (result.answered() && result.status == 200) {
        QString error;
        const QJsonObject json = readReply(result.body, result.contentType, &error).value_or(QJsonObject());
        const QJsonValue os = json.value(QStringLiteral("os"));
        const QJsonValue version = json.value(QStringLiteral("version"));
        // The first error is kept: after an unreadable body the type checks are skipped. A missing
        // field passes and ends as an empty text, but a null or a number, such as "os": 7, is
        // refused.
        if (error.isEmpty() && !(os.isUndefined() || os.isString()))
            error = QStringLiteral("TypeError: \"os\" is not a text");
        if (error.isEmpty() && !(version.isUndefined() || version.isString()))
            error = QStringLiteral("TypeError: \"version\" is not a text");
        if (!error.isEmpty()) {
            appLogError(QStringLiteral("❌ getVersion - Error: ") + error);
            addJobStateLine(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"),
                            OperationStatus::exception, error);
            // An unreadable 200 counts as not reachable although the status is 200, and the
            // connection keeps its earlier system and version.
            co_return VersionProbe{false, result.status};
        }
        addJobStateLine(ref, QStringLiteral("INFO"), QStringLiteral("getVersion"), OperationStatus::success,
                        QString::fromUtf8(result.body));
        // Written after both fields have passed, so a bad version cannot leave a new system beside
        // an old version.
        connection->setOs(os.toString());
        connection->rcloneVersion = version.toString();
        co_return VersionProbe{true, result.status};
    }
    if (result.answered()) {
        const QString code = QString::number(result.status);
        appLogError(QStringLiteral("❌ Failed to getVersion. Status Code: ") + code +
                    QStringLiteral(", Response: ") + QString::fromUtf8(result.body));
        addJobStateLine(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::failed,
                        QStringLiteral("Status Code: ") + code);
        // The engine answered but told nothing about itself, so the earlier values are replaced. A
        // 401 returns reachable with status 401, from which refusedAccount becomes true.
        connection->setOs(QStringLiteral("N/A"));
        connection->rcloneVersion = QStringLiteral("N/A");
        co_return VersionProbe{true, result.status};
    }
    // No answer came, so the connection keeps its earlier values. A request the account guard held
    // back arrives here as a socket failure. The branches differ in their log wording, and a
    // time-out also gets a job type of its own.
    switch (result.failure) {
    case HttpResult::Failure::timeout:
        appLogError(QStringLiteral("❌ getVersion - Error: Request timed out"));
        addJobStateLine(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion timed out"),
                        OperationStatus::exception, result.errorText);
        break;
    case HttpResult::Failure::socket:
        appLogError(QStringLiteral("❌ getVersion - Error: SocketException: ") + result.errorText);
        addJobStateLine(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"),
                        OperationStatus::exception, result.errorText);
        break;
    default:
        appLogError(QStringLiteral("❌ getVersion - Error: ") + result.errorText);
        addJobStateLine(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"),
                        OperationStatus::exception, result.errorText);
    }
    co_return VersionProbe{false, result.status};
}
