#pragma once

#include "model/file_item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Reads an "operations/list" reply into FileItems in one pass over its bytes, without
// building a JSON tree first: a folder of 100,000 entries costs a fraction of what the
// engine takes to list it. Items get what the listing gives them (ID, Remote, Parent); equal
// MIME types share one text, and the paths, names and IDs of a listing share a few blocks
// (a name that ends its path is that part of the path). A long list is read by several
// threads at once.
//
// It takes strict JSON only and reads the entries as FileItem::fromJson does. No value when
// the reply holds anything it does not read itself (a malformed text, an unexpected type, a
// "Parent" object, a duplicate key, a lone surrogate escape): the caller then reads the reply
// with the general reader, which also gives the error.
std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent);
// The same with `remote` standing for the parent's Remote: the parent itself is not read, so
// this may run on another thread while the parent changes.
std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent,
                                                   const std::optional<QString>& remote);
// Whether each entry must carry its "MimeType": a listing asked for with "noMimeType" gives
// none, and its items have an empty one.
enum class ListedMimeTypes { required, optional };
std::optional<QList<FileItemPtr>> readFileListFast(const QByteArray& reply, const FileItemPtr& parent,
                                                   const std::optional<QString>& remote,
                                                   ListedMimeTypes mimeTypes);
