#pragma once

#include "controller/api.h"
#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

// The children of one folder. A folder that could not be read is `failed`, which callers
// show as an error, not as an empty folder.
struct FileListing
{
    QList<FileItemPtr> items;
    bool failed = false;
    QString error;         // the last attempt's error when failed
    bool notFound = false; // the engine said the folder does not exist (see `missingIsEmpty`)
};

// Lists the direct children of `parent` (its Remote and Path) through "operations/list", in
// the engine's order. Each child gets its ID (the Path when the engine gave none), the
// parent's Remote and the parent itself. A failed attempt is tried again after 1 s, then
// after 2 s; after the third the listing has failed. A parent without Remote lists nothing.
// A long reply is read on a worker thread while the event loop runs on.
// With `missingIsEmpty`, a folder the engine reports as not found is an empty folder at once
// (`notFound` set, not `failed`, no further attempt): a destination not created yet.
// `onRetry` hears of each failed attempt that is tried again: its number, the number of attempts
// and its error. A refused status's error carries the engine's reason on a line of its own.
using ListingRetryHandler = std::function<void(int attempt, int attempts, const QString& error)>;
QCoro::Task<FileListing> fetchChildFileItems(FileItemPtr parent, bool dirsOnly, bool filesOnly = false,
                                             bool missingIsEmpty = false, ListingRetryHandler onRetry = {});

// Whether an engine reply says that the listed folder does not exist.
bool isDirectoryNotFound(int status, const QByteArray& body);

// The "fs" of a listing: a remote's name with its ":" (and the "/" of a Dropbox Business
// remote's team space), a local root as it is.
QString listingFs(const QString& remote);

// The "operations/list" body for a folder, keys in order; with `recurse`, for everything below
// it; without `mimeTypes`, the entries carry no "MimeType".
QByteArray fileListBody(const QString& remote, const QString& path, bool dirsOnly, bool filesOnly,
                        bool recurse = false, bool mimeTypes = true);

// The "operations/list" request for `body`: on the listing connections, to the selected
// connection's address with its account read now.
ApiCall fileListCall(QByteArray body);

// Reads an "operations/list" reply into items of `parent`; no value (and `error` set) when
// the reply is not a JSON object with a "list" of readable entries.
std::optional<QList<FileItemPtr>> readFileList(const QByteArray& reply, const FileItemPtr& parent,
                                               QString* error);
