// Engine operations for configuration, mounts and information.
#include "controller/api.h"
#include "model/json_read.h"
#include "util/dprint.h"

#include <QJsonArray>
#include <QJsonDocument>

// Asks the engine over HTTP for its remotes, configuration path, file information and mounts, and
// tells it to mount, unmount or clear its cache. Nearly every method fills an ApiCall and hands it
// on in one of three ways. send() gives the raw HttpResult, for methods that throw or sort
// failures themselves; post() gives an optional reply whose status the method still has to check;
// request() takes a fallback value and a parser that turns the reply into the result. A parser
// reports an unreadable reply by setting the error text and returning nullopt. Apart from the
// remote list and a usage query that times out, failures come back as empty or false results, not
// as exceptions.
QCoro::Task<QStringList> API::fetchRemoteItems(std::shared_ptr<ConnectionInfo> connectionInfo)
{
    ApiCall call;
    call.endpoint = QStringLiteral("config/listremotes");
    call.body = QByteArray();
    call.authorizationOnly = true;
    // Without a connection, address and credentials stay unset in the call; with one, both come
    // from it, so the two never mix.
    if (connectionInfo) {
        call.address = editedAddress(*connectionInfo);
        call.credentials = editedCredentials(*connectionInfo);
    }
    // The raw result is needed here because the failures become different exceptions: no answer or
    // an unreadable list is an ApiError, 401 and 403 an AccountRefusedError, any other status but
    // 200 a RemoteListRefusedError.
    const HttpResult result = co_await send(call);
    if (!result.answered()) {
        appLogError(QStringLiteral("fetchRemoteItems - Error: ") + result.errorText);
        throw ApiError(QStringLiteral("Failed to fetch remote items"));
    }
    if (result.status != 200) {
        appLogDebug(QStringLiteral("fetchRemoteItems - Failed to fetch remote items. Status Code: ") +
                    QString::number(result.status));
        // A refused account is no empty engine.
        if (result.status == 401 || result.status == 403)
            throw AccountRefusedError(
                QStringLiteral("Failed to fetch remote items: the engine refused the account"));
        // An engine that cannot read its configuration (a wrong config password) answers 500:
        // that is no engine without remotes.
        const QString error = readReply(result.body, result.contentType, nullptr)
                                  .value_or(QJsonObject())
                                  .value(QStringLiteral("error"))
                                  .toString()
                                  .trimmed();
        // The reason goes into the exception twice, inside the full message and on its own. A 500
        // whose error text is blank gives "Status Code: 500"; one with an error text gives that
        // text, trimmed.
        const QString reason = error.isEmpty() ? QStringLiteral("Status Code: %1").arg(result.status) : error;
        throw RemoteListRefusedError(QStringLiteral("Failed to fetch remote items: ") + reason, reason);
    }
    // The engine declares its charset; a reply that declares none is read as UTF-8, the
    // engine's own encoding, so that names outside ASCII survive.
    const std::optional<QJsonObject> json = readReply(result.body, result.contentType, nullptr);
    // An unreadable body gives a null value here and a missing key an undefined one. Neither is an
    // array, so the single isArray() test covers both as well as a value of the wrong type. An
    // empty array passes and is returned as an empty list: the engine really has no remotes.
    const QJsonValue remotes = json ? json->value(QStringLiteral("remotes")) : QJsonValue();
    bool readable = remotes.isArray();
    QStringList names;
    if (readable) {
        for (const QJsonValue& name : remotes.toArray()) {
            // One entry that is not a string spoils the whole list: ["a", 5] ends in the exception
            // below, not in a list holding just "a".
            if (!name.isString()) {
                readable = false;
                break;
            }
            names << name.toString();
        }
    }
    if (!readable) {
        appLogError(QStringLiteral("fetchRemoteItems - Failed to parse JSON. Response body: ") +
                    result.decodedBody("UTF-8"));
        appLogError(QStringLiteral("fetchRemoteItems - Error: FormatException: unreadable remote list"));
        throw ApiError(QStringLiteral("Failed to fetch remote items"));
    }
    co_return names;
}

// Returns the remote's configuration with its name added under "remoteName". No reply, a status
// other than 200 and an unknown name all give an empty object, so the caller cannot tell them
// apart. The name is taken by value because the coroutine still uses it after the wait.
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
        appLogError(
            QStringLiteral("Failed to fetch details for %1. Status Code: %2, Response: %3")
                .arg(remoteName, QString::number(reply->status), QString::fromUtf8(reply->reasonPhrase)));
        co_return QJsonObject{};
    }
    // The engine answers an empty configuration for a name it does not know; every remote it
    // knows has at least its "type".
    if (reply->json.isEmpty())
        co_return QJsonObject{};
    // The name may be added only after the emptiness check above: with "remoteName" inserted, the
    // object would never be empty and an unknown remote would look like a known one.
    QJsonObject details = reply->json;
    details.insert(QStringLiteral("remoteName"), remoteName);
    co_return details;
}

QCoro::Task<std::optional<QJsonObject>> API::fetchFsFeatures(QString fs)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs);
    ApiCall call;
    call.endpoint = QStringLiteral("operations/fsinfo");
    call.body = body.toJson();
    call.operation = QStringLiteral("fetchFsFeatures");
    call.failText = QStringLiteral("Failed to fetch the features of ") + fs;
    // The result type is itself an optional, so the parser returns an optional within an optional.
    // The outer one says whether the reply could be read, the inner one is what the caller gets. A
    // plain nullopt empties the outer one.
    co_return co_await request<std::optional<QJsonObject>>(
        call, std::nullopt,
        [](const ApiReply& reply, QString* error) -> std::optional<std::optional<QJsonObject>> {
            const QJsonValue features = reply.json.value(QStringLiteral("Features"));
            if (!features.isObject()) {
                *error = QStringLiteral("TypeError: \"Features\" is missing or not an object");
                return std::nullopt;
            }
            return std::optional<QJsonObject>(features.toObject());
        });
}

namespace {

// The engine's "operations/stat" of `path` in `fs`: the entry, an empty object when there is
// none; no value when the engine could not tell (logged at debug level).
QCoro::Task<std::optional<QJsonObject>> statEntry(QString fs, QString path, const char* operation)
{
    // Both entryExists and fileSize build on this lookup; they pass their own name so that the log
    // shows which of them asked.
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs).insert(QStringLiteral("remote"), path);
    ApiCall call;
    call.endpoint = QStringLiteral("operations/stat");
    call.body = body.toJson();
    call.operation = QString::fromLatin1(operation);
    call.failText = QStringLiteral("Failed to look up ") + fs + path;
    call.logErrorsAtDebug = true;
    co_return co_await API::request<std::optional<QJsonObject>>(
        call, std::nullopt,
        [](const ApiReply& reply, QString* error) -> std::optional<std::optional<QJsonObject>> {
            const QJsonValue item = reply.json.value(QStringLiteral("item"));
            // A null "item" is a valid answer meaning there is no such entry, and toObject() below
            // turns it into the empty object. A missing "item" is undefined, which is not null, so
            // it is rejected as an unreadable reply.
            if (!item.isNull() && !item.isObject()) {
                *error = QStringLiteral("TypeError: \"item\" is missing or not an object");
                return std::nullopt;
            }
            return std::optional<QJsonObject>(item.toObject());
        });
}

} // namespace

// The answer has three states: true, false, and no value when the engine could not tell. Testing
// the optional itself only says whether there is an answer; an entry known to be absent still
// tests as true there.
QCoro::Task<std::optional<bool>> API::entryExists(QString fs, QString path)
{
    const std::optional<QJsonObject> entry = co_await statEntry(fs, path, "entryExists");
    if (!entry)
        co_return std::nullopt;
    co_return !entry->isEmpty();
}

// Gives the size in the entry's "Size" field, or no value when the lookup failed, the entry does
// not exist, it is a directory, or the size is missing or negative. A size of 0 is a real answer
// for an empty file.
QCoro::Task<std::optional<qint64>> API::fileSize(QString fs, QString path)
{
    const std::optional<QJsonObject> entry = co_await statEntry(fs, path, "fileSize");
    if (!entry || entry->isEmpty() || entry->value(QStringLiteral("IsDir")).toBool())
        co_return std::nullopt;
    const QJsonValue size = entry->value(QStringLiteral("Size"));
    if (!size.isDouble() || size.toDouble() < 0)
        co_return std::nullopt;
    // The figure passes through a double, which holds whole numbers exactly up to 2^53.
    co_return qint64(size.toDouble());
}

QCoro::Task<bool> API::clearFsCache()
{
    ApiCall call;
    call.endpoint = QStringLiteral("fscache/clear");
    call.operation = QStringLiteral("clearFsCache");
    call.failText = QStringLiteral("Failed to clear the engine's file system cache");
    call.freshHeaders = true;
    call.replyIsJson = false; // its answer is an empty object: the status tells
    // The parser never looks at the reply, so true means only that the request got as far as the
    // parser; false is the fallback.
    co_return co_await request<bool>(call, false,
                                     [](const ApiReply&, QString*) -> std::optional<bool> { return true; });
}

QCoro::Task<QString> API::getConfigPath()
{
    // The program's own engine reads the file the program started it with (none named: the
    // default one, which the commands it runs read as well). It need not be asked, and an engine
    // without "config/paths" could not tell.
    const std::shared_ptr<ConnectionInfo> selected = selectedConnection();
    // With no callback set, the path is empty. Returning here also keeps the warning at the end
    // away from this case, since an empty path means the default file for the program's own
    // engine.
    if (selected && selected->isInternal)
        co_return (sinks().ownEngineConfigPath ? sinks().ownEngineConfigPath() : QString()).trimmed();
    ApiCall call;
    call.endpoint = QStringLiteral("config/paths");
    call.operation = QStringLiteral("getConfig");
    call.failText = QStringLiteral("Failed to fetch config path");
    // A failed request yields the empty fallback, so it ends in the same warning below as a reply
    // whose path is empty.
    const QString path =
        co_await request<QString>(call, QString(), [](const ApiReply& reply, QString* error) {
            const std::optional<QString> path = jsonread::text(reply.json.value(QStringLiteral("config")));
            if (!path)
                *error = QStringLiteral("TypeError: \"config\" is missing or not a text");
            return path;
        });
    // A command the engine runs does not take over the engine's own "--config": it reads its
    // default file unless it is named.
    if (path.isEmpty())
        appLogWarning(QStringLiteral("Cannot tell which configuration file the engine reads; the commands it "
                                     "runs read their default configuration file"));
    co_return path;
}

// Only a timeout throws. Every other failure, including a remote that does not support the query,
// gives a default RemoteAbout, so the caller can carry on without usage figures.
QCoro::Task<RemoteAbout> API::fetchRemoteAbout(QString remoteName)
{
    OrderedJsonObject body;
    // The colon turns the bare name into a file system the engine can address: "drive" becomes
    // "drive:". Callers must pass the name without it.
    body.insert(QStringLiteral("fs"), remoteName + QLatin1Char(':'));
    ApiCall call;
    call.endpoint = QStringLiteral("operations/about");
    call.body = body.toJson();
    call.freshHeaders = true;
    call.timeoutMs = 10000;
    const HttpResult result = co_await send(call);
    // Tested before answered(), so that a timeout reaches the caller as an exception and does not
    // end in the empty result below.
    if (result.failure == HttpResult::Failure::timeout) {
        appLogDebug(QStringLiteral("Timeout exception occurred: ") + result.errorText);
        throw ApiError(QStringLiteral("Failed to fetch data for ") + remoteName +
                       QStringLiteral(" within the given time"));
    }
    if (!result.answered()) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: ") + result.errorText);
        co_return RemoteAbout{};
    }
    if (result.status != 200) {
        appLogError(
            QStringLiteral("Failed to fetch about for %1. Status Code: %2, Response: %3")
                .arg(remoteName, QString::number(result.status), QString::fromUtf8(result.reasonPhrase)));
        co_return RemoteAbout{};
    }
    QString error;
    const std::optional<QJsonObject> json = readReply(result.body, result.contentType, &error);
    if (!json) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: ") + error);
        co_return RemoteAbout{};
    }
    // Even a reply with status 200 may carry an "error" key. It is taken to mean that the remote
    // has no usage query and is logged at debug level only.
    if (json->contains(QStringLiteral("error"))) {
        appLogDebug(remoteName + QStringLiteral(" doesn't support about"));
        co_return RemoteAbout{};
    }
    const std::optional<RemoteAbout> about = RemoteAbout::fromJson(*json);
    if (!about) {
        appLogDebug(
            QStringLiteral("fetchRemoteAbout - Error: TypeError: a usage figure is not a whole number"));
        co_return RemoteAbout{};
    }
    co_return *about;
}

QCoro::Task<std::optional<DiskUsage>> API::getDiskUsage(QString dir)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("dir"), dir);
    ApiCall call;
    call.endpoint = QStringLiteral("core/du");
    call.body = body.toJson();
    call.operation = QStringLiteral("getDiskUsage");
    call.failText = QStringLiteral("Failed to get disk usage of ") + dir;
    co_return co_await request<std::optional<DiskUsage>>(
        call, std::nullopt,
        [](const ApiReply& reply, QString* error) -> std::optional<std::optional<DiskUsage>> {
            std::optional<DiskUsage> usage = DiskUsage::fromJson(reply.json);
            if (!usage) {
                *error =
                    QStringLiteral("TypeError: the disk usage reply has no \"dir\" text or \"info\" figures");
                // Returning the empty usage itself would not do: it would be wrapped into a filled
                // outer optional and count as a successfully read reply. Only a plain nullopt
                // reports the failure together with the error text.
                return std::nullopt;
            }
            return usage;
        });
}

// Nothing is returned: the file count reaches the view through the fileCount callback, and only on
// success. On failure the callback is not called, so the view gets no signal from here. The ref is
// a bare pointer passed on after the wait, so it must still be valid then.
QCoro::Task<void> API::getTotalSize(QString fs, const ViewRef* ref)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs);
    ApiCall call;
    call.endpoint = QStringLiteral("operations/size");
    call.body = body.toJson();
    call.operation = QStringLiteral("getTotalSize");
    call.failText = QStringLiteral("Failed to getTotalSize");
    const std::optional<int> count = co_await request<std::optional<int>>(
        call, std::nullopt, [](const ApiReply& reply, QString* error) -> std::optional<std::optional<int>> {
            const std::optional<qint64> count = jsonread::integer(reply.json.value(QStringLiteral("count")));
            if (!count) {
                *error = QStringLiteral("TypeError: \"count\" is missing or not a whole number");
                return std::nullopt;
            }
            return std::optional<int>(static_cast<int>(*count));
        });
    if (!count)
        co_return;
    if (!ref) {
        appLogError(QStringLiteral("getTotalSize - Error: no view to count the files for"));
        co_return;
    }
    if (sinks().fileCount)
        sinks().fileCount(ref, *count);
}

// Merges two replies into one object: the engine's options and, beside them, the mount types under
// "mountTypes". The second request is sent only once the first has brought something.
QCoro::Task<QJsonObject> API::fetchMountOptions()
{
    ApiCall call;
    call.endpoint = QStringLiteral("options/get");
    call.operation = QStringLiteral("fetchMountOptions");
    call.failText = QStringLiteral("Failed to fetch mount options");
    appLogDebug(QStringLiteral("fetchMountOptions : url = ") + serverURL() + QLatin1Char('/') +
                call.endpoint);
    QJsonObject options = co_await request<QJsonObject>(
        call, QJsonObject{},
        [](const ApiReply& reply, QString*) -> std::optional<QJsonObject> { return reply.json; });
    // Stops before the merge because fetchMountTypes returns a "mountTypes" key even when it
    // fails. Merged into empty options, that key would hide from the caller that the options could
    // not be read.
    if (options.isEmpty())
        co_return options;
    const QJsonObject types = co_await fetchMountTypes();
    // insert() replaces an existing value, so where both replies have the same key, the one from
    // the mount types wins.
    for (auto it = types.begin(); it != types.end(); ++it)
        options.insert(it.key(), it.value());
    co_return options;
}

// The result has a "mountTypes" key in every case: a failed request and a reply without the key
// both give an empty array. A key that is present is passed on as it came.
QCoro::Task<QJsonObject> API::fetchMountTypes()
{
    ApiCall call;
    call.endpoint = QStringLiteral("mount/types");
    call.operation = QStringLiteral("fetchMountTypes");
    call.failText = QStringLiteral("Failed to fetch fetchMountTypes");
    const QJsonObject failure{{QStringLiteral("mountTypes"), QJsonArray()}};
    co_return co_await request<QJsonObject>(
        call, failure, [](const ApiReply& reply, QString*) -> std::optional<QJsonObject> {
            QJsonObject types = reply.json;
            if (!types.contains(QStringLiteral("mountTypes")))
                types.insert(QStringLiteral("mountTypes"), QJsonArray());
            return types;
        });
}

// An empty list can mean that nothing is mounted or that the request failed; only the log tells
// the two apart.
QCoro::Task<QList<MountPoint>> API::fetchMountList()
{
    ApiCall call;
    call.endpoint = QStringLiteral("mount/listmounts");
    call.operation = QStringLiteral("fetchMountList");
    call.failText = QStringLiteral("Failed to fetch mount list");
    co_return co_await request<QList<MountPoint>>(
        call, QList<MountPoint>{},
        [](const ApiReply& reply, QString* error) -> std::optional<QList<MountPoint>> {
            const QJsonValue entries = reply.json.value(QStringLiteral("mountPoints"));
            if (!entries.isArray()) {
                *error = QStringLiteral("TypeError: \"mountPoints\" is missing or not a list");
                return std::nullopt;
            }
            QList<MountPoint> points;
            for (const QJsonValue& entry : entries.toArray()) {
                const std::optional<MountPoint> point = MountPoint::fromJson(entry.toObject());
                // toObject() gives an empty object for an entry of another type, so isObject() is
                // checked as well. One unreadable entry rejects the whole list, so a partial list
                // never passes for the full set of mounts.
                if (!entry.isObject() || !point) {
                    *error = QStringLiteral("TypeError: a mount point has no \"Fs\" or \"MountPoint\" text");
                    return std::nullopt;
                }
                points.append(*point);
            }
            return points;
        });
}

// Uses post() and not request(), because a refused mount must also show up as a failed job line
// for the view. The ref is used again after the reply has come and has to stay valid until then.
// Returns true only for status 200.
QCoro::Task<bool> API::mount(QString fs, QString mountPoint, QString mountType, OrderedJsonObject mountOpt,
                             OrderedJsonObject vfsOpt, const ViewRef* ref)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs);
    body.insert(QStringLiteral("mountPoint"), mountPoint);
    body.insert(QStringLiteral("mountType"), mountType);
    body.insert(QStringLiteral("mountOpt"), mountOpt);
    body.insert(QStringLiteral("vfsOpt"), vfsOpt);
    ApiCall call;
    call.endpoint = QStringLiteral("mount/mount");
    call.body = body.toJson();
    call.operation = QStringLiteral("mount");
    call.ref = ref;
    call.category = QStringLiteral("Mount");
    call.userCommand = true;
    std::optional<ApiReply> reply = co_await post(call);
    if (!reply)
        co_return false;
    if (reply->status != 200) {
        const QString code = QString::number(reply->status);
        appLogError(QStringLiteral("Failed to mount/mount. Status Code: ") + code);
        appLogError(QStringLiteral("body: ") + reply->bodyText());
        addJobStateLine(ref, QStringLiteral("ERROR"), call.category, OperationStatus::failed,
                        QStringLiteral("Status Code: ") + code);
        co_return false;
    }
    logSuccess(call, QString());
    co_return true;
}

// No value means that the state is unknown, not that nothing is waiting to be sent. A caller about
// to unmount must keep the two apart.
QCoro::Task<std::optional<PendingUploads>> API::fetchPendingUploads(QString fs)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), fs);
    ApiCall call;
    call.endpoint = QStringLiteral("vfs/stats");
    call.body = body.toJson();
    call.operation = QStringLiteral("fetchPendingUploads");
    call.failText = QStringLiteral("Failed to read the unsent writes of ") + fs;
    // An unmount waits on this: an engine that does not answer cannot tell either.
    call.timeoutMs = 10000;
    co_return co_await request<std::optional<PendingUploads>>(
        call, std::nullopt,
        [](const ApiReply& reply, QString* error) -> std::optional<std::optional<PendingUploads>> {
            // fromVfsStats is given the error pointer and reports its own reason, so the parser
            // adds no text. The check below still matters: an empty result has to become a plain
            // nullopt to count as a failure.
            std::optional<PendingUploads> pending = PendingUploads::fromVfsStats(reply.json, error);
            if (!pending)
                return std::nullopt;
            return pending;
        });
}

// The refusal text is optional and is written only when the engine answered with a status other
// than 200. Without a reply the method returns false and leaves the string untouched, so a caller
// should pass an empty one to tell the cases apart.
QCoro::Task<bool> API::unmount(QString mountPoint, const ViewRef* ref, QString* refusal)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("mountPoint"), mountPoint);
    ApiCall call;
    call.endpoint = QStringLiteral("mount/unmount");
    call.body = body.toJson();
    call.operation = QStringLiteral("unmount");
    call.ref = ref;
    call.category = QStringLiteral("Unmount");
    std::optional<ApiReply> reply = co_await post(call);
    if (!reply)
        co_return false;
    if (reply->status != 200) {
        const QString code = QString::number(reply->status);
        appLogError(QStringLiteral("Failed to mount/unmount. Status Code: ") + code);
        addJobStateLine(ref, QStringLiteral("ERROR"), call.category, OperationStatus::failed, code);
        if (refusal)
            *refusal = refusalText(*reply);
        co_return false;
    }
    logSuccess(call, QString());
    co_return true;
}

// Keeps the same contract as unmount: refusal may be null and is filled only when the engine
// answers and declines. The call names no mount point, as it covers all of them.
QCoro::Task<bool> API::unmountAllActiveMounts(const ViewRef* ref, QString* refusal)
{
    ApiCall call;
    call.endpoint = QStringLiteral("mount/unmountall");
    call.operation = QStringLiteral("unmountAllActiveMounts");
    call.failText = QStringLiteral("Failed to mount/unmountall");
    call.ref = ref;
    call.category = QStringLiteral("Unmount");
    std::optional<ApiReply> reply = co_await post(call);
    if (!reply)
        co_return false;
    if (reply->status != 200) {
        // The failure is reported through logStatus, which takes its text, view and category from
        // the call; failText, ref and category must therefore be set before posting.
        logStatus(call, *reply);
        if (refusal)
            *refusal = refusalText(*reply);
        co_return false;
    }
    logSuccess(call, QString());
    co_return true;
}

// Sends one request to a web server on this machine and waits for it to finish. Status and body
// are ignored; only a missing answer is logged, and the caller learns nothing of it.
QCoro::Task<void> API::getRequestOnAuthWebServer()
{
    const HttpResult result = co_await HttpClient::get(QUrl(QStringLiteral("http://localhost:53682/")), {});
    if (!result.answered())
        appLogError(QStringLiteral("getRequestOnAuthWebServer - Error: ") + result.errorText);
}
