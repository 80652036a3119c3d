/*
 * Asks the engine for one folder's children and turns the reply into items linked to their parent.
 * fetchChildFileItems builds the request once, sends it up to three times and hands a 200 reply to
 * readListing. That chooses the thread by the reply's length, and both ways end in readFileListOf,
 * which tries a one-pass reader before the JSON tree. Reading errors come back as text through a
 * QString pointer and are retried just like failed requests.
 */
#include "controller/fetch_child_file_items.h"

#include "controller/api.h"
#include "controller/connection_controller.h"
#include "controller/fetchremotelist.h"
#include "controller/file_list_reader.h"
#include "util/dprint.h"
#include "util/ordered_json.h"
#include "util/precise_wait.h"
#include "util/rclone_path.h"
#include "util/worker_thread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The wait doubles after each failed attempt, up to the cap. Three attempts have two waits between
// them, 1000 and 2000 ms; the cap would first shorten a fourth wait, from 8000 to 5000 ms.
constexpr int kAttempts = 3;
constexpr int kFirstDelayMs = 1000;
constexpr int kMaxDelayMs = 5000;
// A reply at least this long is read on a worker thread, so the event loop does not wait for it.
constexpr qsizetype kLongReply = 256 * 1024;

} // namespace

QString listingFs(const QString& remote)
{
    // A local-type remote's root is "name:/", as for every other request.
    QString fs = isLocalFs(remote) ? remote : remoteRootFs(remote);
    // A Dropbox Business remote lists its team space from "/".
    const std::optional<RemoteItem> item = fetchRemoteListProvider().getRemoteItem(remote);
    if (item && item->type == QLatin1String("dropbox")) {
        // Only the string "true" counts, and an fs that already ends in "/" gets no second one.
        const std::optional<QJsonValue> business = item->getOption(QStringLiteral("dropbox_business"));
        if (business && business->isString() && business->toString() == QLatin1String("true") &&
            !fs.endsWith(QLatin1Char('/')))
            fs += QLatin1Char('/');
    }
    return fs;
}

QByteArray fileListBody(const QString& remote, const QString& path, bool dirsOnly, bool filesOnly,
                        bool recurse, bool mimeTypes)
{
    // Options that are off are left out rather than sent as false. A plain listing of folders
    // only, with MIME types, has an "opt" of {"showOrigIDs":true,"dirsOnly":true}.
    OrderedJsonObject opt;
    if (recurse)
        opt.insert(QStringLiteral("recurse"), true);
    if (!mimeTypes)
        opt.insert(QStringLiteral("noMimeType"), true);
    opt.insert(QStringLiteral("showOrigIDs"), true);
    if (dirsOnly)
        opt.insert(QStringLiteral("dirsOnly"), true);
    if (filesOnly)
        opt.insert(QStringLiteral("filesOnly"), true);
    OrderedJsonObject body;
    body.insert(QStringLiteral("fs"), listingFs(remote))
        .insert(QStringLiteral("remote"), path)
        .insert(QStringLiteral("opt"), opt);
    return body.toJson();
}

ApiCall fileListCall(QByteArray body)
{
    ApiCall call;
    call.endpoint = QStringLiteral("operations/list");
    call.address = API::serverURL();
    call.freshHeaders = true;
    call.body = std::move(body);
    call.pool = HttpClient::Pool::listing;
    return call;
}

namespace {

// Reads a reply with `remote` standing for the parent's Remote, so the parent is not read.
std::optional<QList<FileItemPtr>> readFileListOf(const QByteArray& reply, const FileItemPtr& parent,
                                                 const std::optional<QString>& remote, QString* error)
{
    if (std::optional<QList<FileItemPtr>> items = readFileListFast(reply, parent, remote))
        return items;
    // Anything the one-pass reader does not take goes through the JSON tree, which also
    // names what is wrong.
    const std::optional<QJsonObject> json = API::readReply(reply, QByteArray(), error);
    if (!json)
        return std::nullopt;
    const QJsonValue list = json->value(QLatin1String("list"));
    if (!list.isArray()) {
        *error = QStringLiteral("TypeError: the reply has no \"list\"");
        return std::nullopt;
    }
    const QJsonArray entries = list.toArray();
    QList<FileItemPtr> items;
    items.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        FileItemPtr item = entry.isObject() ? FileItem::fromJson(entry.toObject()) : nullptr;
        // One unreadable entry rejects the whole reply, so a caller never takes part of a folder
        // for all of it.
        if (!item) {
            *error = QStringLiteral("TypeError: unreadable entry in \"list\"");
            return std::nullopt;
        }
        if (!item->ID)
            item->ID = item->Path;
        // Taken from the argument, since this may run on a worker thread: the parent pointer is
        // only stored here, and its fields are left alone.
        item->Remote = remote;
        item->Parent = parent;
        items.append(std::move(item));
    }
    return items;
}

// A long reply is read on a worker thread, with a copy of what it needs of the parent.
QCoro::Task<std::optional<QList<FileItemPtr>>> readListing(QByteArray reply, FileItemPtr parent,
                                                           QString* error)
{
    // A reply of 262143 bytes is still read on the calling thread; one of 262144 goes to the
    // worker.
    if (reply.size() < kLongReply)
        co_return readFileList(reply, parent, error);
    struct Read
    {
        std::optional<QList<FileItemPtr>> items;
        QString error;
    };
    // The lambda owns copies of the reply and the parent pointer, and the Remote is copied before
    // the work is handed over. Its error text travels inside Read, so the caller's string is
    // written only after the await.
    Read read = co_await onWorkerThread([reply, parent, remote = parent->Remote]() {
        Read out;
        out.items = readFileListOf(reply, parent, remote, &out.error);
        return out;
    });
    *error = read.error;
    co_return std::move(read.items);
}

} // namespace

std::optional<QList<FileItemPtr>> readFileList(const QByteArray& reply, const FileItemPtr& parent,
                                               QString* error)
{
    return readFileListOf(reply, parent, parent->Remote, error);
}

// The body is parsed only for a 404. The message is matched by its ending, so text in front of
// "directory not found" does no harm; a body that is not JSON, or has no "error" string, gives
// false.
bool isDirectoryNotFound(int status, const QByteArray& body)
{
    if (status != 404)
        return false;
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QLatin1String("error"));
    return error.toString().endsWith(QLatin1String("directory not found"));
}

QCoro::Task<FileListing> fetchChildFileItems(FileItemPtr parent, bool dirsOnly, bool filesOnly,
                                             bool missingIsEmpty, ListingRetryHandler onRetry)
{
    FileListing listing;
    if (!parent || !parent->Remote)
        co_return listing;
    // Ends at once, without a retry or a call to onRetry.
    if (!connectionControllerProvider().selectedConnection()) {
        listing.failed = true;
        listing.error = QStringLiteral("No connection is selected");
        appLogDebug(QStringLiteral("fetchChildFileItems - An error occurred: ") + listing.error);
        co_return listing;
    }
    // Built once before the loop, so a retry asks the same address for the same folder even if
    // another connection is selected during the wait.
    const ApiCall call = fileListCall(fileListBody(*parent->Remote, parent->Path, dirsOnly, filesOnly));

    int delayMs = kFirstDelayMs;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        QString error;
        const HttpResult result = co_await API::send(call);
        if (!result.answered()) {
            error = result.errorText;
        } else if (missingIsEmpty && isDirectoryNotFound(result.status, result.body)) {
            listing.notFound = true;
            co_return listing;
        } else if (result.status != 200) {
            appLogDebug(QStringLiteral("responseString: ") + QString::fromUtf8(result.body));
            error = QStringLiteral("Failed to load file items: ") + QString::number(result.status) +
                    QStringLiteral(", ") + parent->Path;
            // The engine's reason (a refused login, a server that is down) is what the user
            // can act on.
            const QString reason = API::refusalText(ApiReply{result.status, result.body, {}, {}});
            if (!reason.isEmpty())
                error += QLatin1Char('\n') + reason;
        } else if (std::optional<QList<FileItemPtr>> items =
                       co_await readListing(result.body, parent, &error)) {
            // After an earlier failed attempt, listing.error still holds that attempt's text here,
            // so success is told by `failed` and not by an empty error.
            listing.items = std::move(*items);
            co_return listing;
        }
        appLogDebug(QStringLiteral("fetchChildFileItems - An error occurred: ") + error);
        listing.error = error;
        // The last attempt neither waits nor reports a retry; its error reaches the caller in the
        // listing alone.
        if (attempt < kAttempts) {
            if (onRetry)
                onRetry(attempt, kAttempts, error);
            co_await waitPrecisely(delayMs);
            delayMs = std::min(delayMs * 2, kMaxDelayMs);
        }
    }
    listing.failed = true;
    co_return listing;
}
