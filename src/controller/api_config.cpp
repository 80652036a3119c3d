// Engine operations for configuration, mounts and information.
#include "controller/api.h"
#include "util/dprint.h"

#include <QJsonArray>
#include <QJsonDocument>

QCoro::Task<QStringList> API::fetchRemoteItems(std::shared_ptr<ConnectionInfo> connectionInfo)
{
    HttpHeaders headers;
    QString base;
    if (connectionInfo) {
        base = connectionInfo->remoteAddressController.text;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QString credentials =
            connectionInfo->useAccount
                ? QString::fromLatin1((connectionInfo->userNameController.text + QLatin1Char(':') +
                                       connectionInfo->passwordController.text)
                                          .toUtf8()
                                          .toBase64())
                : QString();
        headers = {{"Authorization", ("Basic " + credentials).toUtf8()}};
    } else {
        base = serverURL();
        headers = requestHeaders(false, true);
    }
    const HttpResult result = co_await HttpClient::post(QUrl(base + QStringLiteral("/config/listremotes")), headers,
                                                        QByteArray());
    if (!result.answered()) {
        appLogError(QStringLiteral("fetchRemoteItems - Error: ") + result.errorText);
        throw ApiError(QStringLiteral("Failed to fetch remote items"));
    }
    if (result.status != 200) {
        appLogDebug(QStringLiteral("fetchRemoteItems - Failed to fetch remote items. Status Code: ") +
                    QString::number(result.status));
        co_return QStringList{};
    }
    const QString text = result.decodedBody("ISO-8859-1");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const QJsonValue remotes = doc.object().value(QStringLiteral("remotes"));
    bool readable = parseError.error == QJsonParseError::NoError && doc.isObject() && remotes.isArray();
    QStringList names;
    if (readable) {
        for (const QJsonValue& name : remotes.toArray()) {
            if (!name.isString()) {
                readable = false;
                break;
            }
            names << name.toString();
        }
    }
    if (!readable) {
        appLogError(QStringLiteral("fetchRemoteItems - Failed to parse JSON. Response body: ") + text);
        appLogError(QStringLiteral("fetchRemoteItems - Error: FormatException: unreadable remote list"));
        throw ApiError(QStringLiteral("Failed to fetch remote items"));
    }
    co_return names;
}

QCoro::Task<QJsonObject> API::fetchRemoteDetails(QString remoteName)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("name"), remoteName);
    ApiCall call;
    call.endpoint = QStringLiteral("config/get");
    call.body = body.toJson();
    call.operation = QStringLiteral("fetchRemoteDetails");
    call.freshHeaders = true;
    std::optional<ApiReply> reply = co_await post(call);
    if (!reply)
        co_return QJsonObject{};
    if (reply->status != 200) {
        appLogError(QStringLiteral("Failed to fetch details for %1. Status Code: %2, Response: %3")
                        .arg(remoteName, QString::number(reply->status), reply->bodyText()));
        co_return QJsonObject{};
    }
    QJsonObject details = reply->json;
    details.insert(QStringLiteral("remoteName"), remoteName);
    co_return details;
}
