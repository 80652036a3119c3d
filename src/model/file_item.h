#pragma once

#include "model/time_text.h"
#include "util/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;

// One entry of a folder as the engine lists it, plus what the program sets itself. Records
// are shared, never copied: two items are the same only when they are the same record.
class FileItem
{
public:
    // A listing holds many of these: the small members come last, where they share a word.
    std::optional<QString> ID;
    QString MimeType;
    QString Name;
    QString Path;
    qint64 Size = 0;
    std::optional<QString> Remote;
    FileItemPtr Parent;
    std::optional<QString> DisplayName;
    TimeText ModTime;
    bool IsDir = false;
    std::optional<bool> Dirty;

    // No value when a key is missing or of another kind.
    static FileItemPtr fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;
    QString toString() const;
};

// The item that stands for a folder that could not be opened; recognised by identity.
const FileItemPtr& kErrorFileItem();
