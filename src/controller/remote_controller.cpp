#include "controller/remote_controller.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/dprint.h"
#include "util/obscure.h"
#include "util/service_slot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// One configuration request with headers built afresh from the selected connection.
QCoro::Task<HttpResult> postConfig(QString endpoint, QByteArray body)
{
    ApiCall call;
    call.endpoint = std::move(endpoint);
    call.body = std::move(body);
    call.freshHeaders = true;
    co_return co_await API::send(std::move(call));
}

// One value of the "parameters" object, with whether the catalogue marks it a password.
struct Parameter
{
    QString name;
    QString text;
    bool password = false;
};

// The parameters rule: the options that apply to `subProvider` and were changed, in option
// order; of two options with one name the later value wins in the place of the first.
QList<Parameter> collectParameters(const ProviderItem& provider, const QString& subProvider)
{
    QList<Parameter> parameters;
    const auto put = [&parameters](const Option& option, const QString& text) {
        for (Parameter& parameter : parameters)
            if (parameter.name == option.name) {
                parameter.text = text;
                parameter.password = option.isPassword;
                return;
            }
        parameters.append({option.name, text, option.isPassword});
    };
    for (const Option& option : provider.options) {
        // A secret goes exactly as typed: blanks may be part of a password.
        const QString text = option.isSecret() ? option.controller.text : option.controller.text.trimmed();
        const std::optional<QString>& filter = option.provider;
        if (filter && filter->startsWith(QLatin1Char('!'))) {
            // Meant for every sub-provider but the listed ones; a changed value is sent even
            // when it is empty, so that the user can clear it.
            if (filter->mid(1).split(QLatin1Char(',')).contains(subProvider))
                continue;
            if (option.isChanged)
                put(option, text);
        } else if (!filter || filter->isEmpty() || filter->split(QLatin1Char(',')).contains(subProvider)) {
            if (!option.controller.text.isEmpty() && option.isChanged)
                put(option, text);
        }
    }
    return parameters;
}

// The body's "parameters" as they leave the program: a password goes in the engine's obscured
// form, the form its configuration stores, so that no request (nor the engine's log of it)
// carries it in the clear; "noObscure" tells the engine that it already is obscured. False
// when a password could not be obscured: nothing may be sent then.
bool addParameters(OrderedJsonObject& body, const ProviderItem& provider)
{
    OrderedJsonObject parameters;
    bool obscured = false;
    for (const Parameter& parameter :
         collectParameters(provider, RemoteController::getSelectedProvider(provider))) {
        if (parameter.password) {
            const QString value = obscure::obscure(parameter.text);
            if (value.isEmpty() && !parameter.text.isEmpty())
                return false;
            parameters.insert(parameter.name, value);
            obscured = true;
        } else {
            parameters.insert(parameter.name, parameter.text);
        }
    }
    body.insert(QStringLiteral("parameters"), parameters);
    if (obscured) {
        OrderedJsonObject opt;
        opt.insert(QStringLiteral("noObscure"), true);
        body.insert(QStringLiteral("opt"), opt);
    }
    return true;
}

const char* const kNotObscured = "A password could not be obscured; nothing was sent.";

// Whether the engine knows a remote of that name; no value when it could not be asked.
QCoro::Task<std::optional<bool>> engineHasRemote(QString name)
{
    try {
        const QStringList names = co_await API::fetchRemoteItems();
        co_return names.contains(name);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// The engine keeps the file system it built for a remote and would go on using its former set-up
// (an alias's former folder, a former account) after the remote was created anew, edited or
// deleted: it is told to drop them. An engine that cannot is left as it is, and the user learns
// that its restart is needed.
QCoro::Task<void> dropEngineFileSystems(QString name)
{
    if (co_await API::clearFsCache())
        co_return;
    appLogError(QStringLiteral("The engine still holds the former set-up of ") + name);
    globalAlertProvider().showAlert(
        AppLocalizations::current().engineRestartNeededForRemote(name));
}

// The engine's reason for refusing a configuration request.
QString refusalText(const HttpResult& result)
{
    if (!result.answered())
        return result.errorText;
    const QJsonObject reply = QJsonDocument::fromJson(result.body).object();
    const QString error = reply.value(QStringLiteral("error")).toString().trimmed();
    if (!error.isEmpty())
        return error;
    return QStringLiteral("Status Code: ") + QString::number(result.status);
}

} // namespace

RemoteController& RemoteController::instance()
{
    return ServiceSlot<RemoteController>::get();
}

QCoro::Task<void> RemoteController::init()
{
    co_await fetchProviders();
}

QCoro::Task<void> RemoteController::fetchProviders()
{
    ApiCall call;
    call.endpoint = QStringLiteral("config/providers");
    call.body = QByteArray();
    call.authorizationOnly = true;
    const HttpResult result = co_await API::send(std::move(call));
    if (!result.answered()) {
        appLogDebug(QStringLiteral("fetchProviders - Error: ") + result.errorText);
        co_return;
    }
    if (result.status != 200) {
        appLogDebug(QStringLiteral("Failed to fetch providers. Status Code: ") +
                    QString::number(result.status));
        co_return;
    }
    // A reply that declares no charset is read as UTF-8, the engine's own encoding.
    QString readError;
    const std::optional<QJsonObject> json = API::readReply(result.body, result.contentType, &readError);
    if (!json) {
        appLogDebug(QStringLiteral("fetchProviders - Error: ") + readError);
        co_return;
    }
    const QJsonValue entries = json->value(QStringLiteral("providers"));
    if (!entries.isArray()) {
        appLogDebug(
            QStringLiteral("fetchProviders - Error: TypeError: \"providers\" is missing or not a list"));
        co_return;
    }
    QList<ProviderItem> providers;
    for (const QJsonValue& entry : entries.toArray()) {
        QString error = QStringLiteral("a provider is not an object");
        std::optional<ProviderItem> item =
            entry.isObject() ? ProviderItem::fromJson(entry.toObject(), &error) : std::nullopt;
        if (!item) {
            appLogDebug(QStringLiteral("fetchProviders - Error: TypeError: ") + error);
            co_return;
        }
        providers.append(std::move(*item));
    }
    m_providers = providers;
}

QString RemoteController::getSelectedProvider(const ProviderItem& provider)
{
    for (const Option& option : provider.options)
        if (option.name == QLatin1String("provider"))
            return option.controller.text;
    return {};
}

OrderedJsonObject RemoteController::getParameters(const ProviderItem& provider, const QString& subProvider)
{
    OrderedJsonObject parameters;
    for (const Parameter& parameter : collectParameters(provider, subProvider))
        parameters.insert(parameter.name, parameter.text);
    return parameters;
}

QCoro::Task<bool> RemoteController::createRemote(QString name, ProviderItem provider)
{
    const RemoteSaveResult result = co_await createRemoteWithReason(std::move(name), std::move(provider));
    co_return result.saved;
}

QCoro::Task<bool> RemoteController::updateRemote(QString name, ProviderItem provider)
{
    const RemoteSaveResult result = co_await updateRemoteWithReason(std::move(name), std::move(provider));
    co_return result.saved;
}

QString RemoteController::signInAddress(const QString& logText)
{
    static const QRegularExpression address(
        QStringLiteral("https?://(?:127\\.0\\.0\\.1|localhost|\\[::1\\]):53682/auth\\?state=[^\\s\"'<>]+"));
    QString last;
    for (const QRegularExpressionMatch& match : address.globalMatch(logText))
        last = match.captured(0);
    return last;
}

bool RemoteController::signsInWithBrowser(const ProviderItem& provider)
{
    bool token = false;
    bool tokenUrl = false;
    for (const Option& option : provider.options) {
        token = token || option.name == QLatin1String("token");
        tokenUrl = tokenUrl || option.name == QLatin1String("token_url");
    }
    return token && tokenUrl;
}

QString RemoteController::remoteNameProblem(const QString& name)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    if (name.isEmpty())
        return l10n.thisFieldIsRequired();
    for (const char32_t c : name.toUcs4())
        if (!QChar::isLetterOrNumber(c) &&
            !(c < 0x10000 && QStringView(u"_-.+@ ").contains(QChar(static_cast<char16_t>(c)))))
            return l10n.remoteNameInvalidCharacters();
    if (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char(' ')))
        return l10n.remoteNameBadStart();
    if (name.endsWith(QLatin1Char(' ')))
        return l10n.remoteNameBadEnd();
    return {};
}

QCoro::Task<RemoteSaveResult> RemoteController::createRemoteWithReason(QString name, ProviderItem provider)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("type"), provider.name);
    if (!addParameters(body, provider)) {
        appLogDebug(QStringLiteral("Error during remote creation: ") + QLatin1String(kNotObscured));
        co_return RemoteSaveResult{false, QLatin1String(kNotObscured)};
    }
    // The engine's "config/create" overwrites a remote of the same name: a taken name is
    // refused here, and so is one whose use the engine could not tell.
    const std::optional<bool> existed = co_await engineHasRemote(name);
    if (!existed) {
        appLogDebug(QStringLiteral("Error during remote creation: the engine's remotes could not be read"));
        co_return RemoteSaveResult{false, QStringLiteral("Failed to fetch remote items")};
    }
    if (*existed) {
        appLogDebug(QStringLiteral("Failed to create new remote: the name is taken: ") + name);
        co_return RemoteSaveResult{false, AppLocalizations::current().remoteNameTaken(name), true};
    }
    // A creation that fails half-way (a browser sign-in that failed or was cancelled) leaves the
    // remote in the engine's memory though not in its configuration file; such a remote is
    // removed again, never one that was there before.
    const HttpResult result = co_await postConfig(QStringLiteral("config/create"), body.toJson());
    if (!result.answered() || result.status != 200) {
        if (!result.answered())
            appLogDebug(QStringLiteral("Error during remote creation: ") + result.errorText);
        else
            appLogDebug(QStringLiteral("Failed to create new remote. Status Code: ") +
                        QString::number(result.status));
        if (co_await engineHasRemote(name) == true) {
            appLogDebug(QStringLiteral("Removing the half-made remote ") + name);
            co_await deleteRemote(name);
        }
        co_return RemoteSaveResult{false, refusalText(result)};
    }
    co_await dropEngineFileSystems(name);
    co_await fetchRemoteListProvider().fetchAllRemoteDetails();
    co_return RemoteSaveResult{true, {}};
}

QCoro::Task<RemoteSaveResult> RemoteController::updateRemoteWithReason(QString name, ProviderItem provider)
{
    const QString subProvider = getSelectedProvider(provider);
    const OrderedJsonObject parameters = getParameters(provider, subProvider);
    OrderedJsonObject body;
    body.insert(QStringLiteral("name"), name);
    if (!addParameters(body, provider)) {
        appLogDebug(QStringLiteral("Error during remote edit: ") + QLatin1String(kNotObscured));
        co_return RemoteSaveResult{false, QLatin1String(kNotObscured)};
    }

    // The catalogue marks only some secrets as passwords (tokens, keys and secrets of many
    // backends are not), so the log line names the parameters and masks every value.
    OrderedJsonObject masked;
    for (const QString& key : parameters.keys())
        masked.insert(key, QStringLiteral("****"));
    OrderedJsonObject loggedBody;
    loggedBody.insert(QStringLiteral("name"), name);
    loggedBody.insert(QStringLiteral("parameters"), masked);
    appLogDebug(QStringLiteral("updateRemote body = ") + QString::fromUtf8(loggedBody.toJson()));

    const HttpResult result = co_await postConfig(QStringLiteral("config/update"), body.toJson());
    if (!result.answered()) {
        appLogDebug(QStringLiteral("Error during remote edit: ") + result.errorText);
        co_return RemoteSaveResult{false, refusalText(result)};
    }
    if (result.status != 200) {
        appLogDebug(QStringLiteral("Failed to edit remote. Status Code: ") + QString::number(result.status));
        co_return RemoteSaveResult{false, refusalText(result)};
    }
    appLogDebug(QStringLiteral("Remote edited successfully"));
    co_await dropEngineFileSystems(name);
    co_await fetchRemoteListProvider().fetchAllRemoteDetails();
    co_return RemoteSaveResult{true, {}};
}

QCoro::Task<bool> RemoteController::deleteRemote(QString name)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("name"), name);
    const HttpResult result = co_await postConfig(QStringLiteral("config/delete"), body.toJson());
    if (!result.answered()) {
        appLogDebug(QStringLiteral("Error during remote delete: ") + result.errorText);
        co_return false;
    }
    if (result.status != 200) {
        appLogDebug(QStringLiteral("Failed to delete remote. Status Code: ") +
                    QString::number(result.status));
        co_return false;
    }
    appLogDebug(QStringLiteral("Remote delete successfully"));
    co_await dropEngineFileSystems(name);
    co_await fetchRemoteListProvider().fetchAllRemoteDetails();
    co_return true;
}
