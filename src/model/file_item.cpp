/*
 * Reads and writes one folder entry as JSON and as text. The helpers separate two kinds of field:
 * a required text must be present, while an optional one may be missing or null and then holds no
 * value. `fromJson` fills a new record step by step and gives it out only when every field has
 * passed. Parents are nested records, so reading and both ways of writing call themselves along
 * the parent chain, which must therefore end.
 */
#include "model/file_item.h"

#include "model/json_read.h"

#include <QJsonValue>

namespace {

// Returns false only for a value of a wrong type; a missing or null one succeeds and clears `out`.
bool readOptionalText(const QJsonObject& json, const char* key, std::optional<QString>& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Null is refused here just like a missing key, but an empty text passes.
bool readText(const QJsonObject& json, const char* key, QString& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// No value becomes JSON null, which `readOptionalText` takes back as no value.
QJsonValue optionalValue(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

QString optionalText(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }

} // namespace

FileItemPtr FileItem::fromJson(const QJsonObject& json)
{
    auto item = std::make_shared<FileItem>();
    if (!readOptionalText(json, "ID", item->ID))
        return nullptr;
    const QJsonValue isDir = json.value(QStringLiteral("IsDir"));
    if (!isDir.isBool())
        return nullptr;
    item->IsDir = isDir.toBool();
    // `readText` fills a QString, so the time passes through a local before it becomes a TimeText.
    QString modTime;
    if (!readText(json, "MimeType", item->MimeType) || !readText(json, "ModTime", modTime) ||
        !readText(json, "Name", item->Name) || !readText(json, "Path", item->Path))
        return nullptr;
    item->ModTime = modTime;
    const std::optional<qint64> size = jsonread::truncatedInteger(json.value(QStringLiteral("Size")));
    if (!size)
        return nullptr;
    item->Size = *size;
    if (!readOptionalText(json, "Remote", item->Remote))
        return nullptr;
    const QJsonValue parent = json.value(QStringLiteral("Parent"));
    if (parent.isObject()) {
        // A parent that is present but unreadable refuses the child too, so the item never
        // silently loses its parent.
        item->Parent = fromJson(parent.toObject());
        if (!item->Parent)
            return nullptr;
    } else if (!parent.isUndefined() && !parent.isNull()) {
        return nullptr;
    }
    // Three states are kept: true, false and not told, the last for a missing or null key.
    const QJsonValue dirty = json.value(QStringLiteral("Dirty"));
    if (dirty.isBool())
        item->Dirty = dirty.toBool();
    else if (!dirty.isUndefined() && !dirty.isNull())
        return nullptr;
    if (!readOptionalText(json, "DisplayName", item->DisplayName))
        return nullptr;
    return item;
}

OrderedJsonObject FileItem::toJson() const
{
    OrderedJsonObject json;
    json.insert(QStringLiteral("ID"), optionalValue(ID))
        .insert(QStringLiteral("IsDir"), IsDir)
        .insert(QStringLiteral("MimeType"), MimeType)
        .insert(QStringLiteral("ModTime"), ModTime.toString())
        .insert(QStringLiteral("Name"), Name)
        .insert(QStringLiteral("Path"), Path)
        .insert(QStringLiteral("Size"), Size)
        .insert(QStringLiteral("Remote"), optionalValue(Remote));
    // The key is written even without a parent, so each record has the same eleven keys in the
    // same order.
    if (Parent)
        json.insert(QStringLiteral("Parent"), Parent->toJson());
    else
        json.insert(QStringLiteral("Parent"), QJsonValue());
    json.insert(QStringLiteral("Dirty"), Dirty ? QJsonValue(*Dirty) : QJsonValue())
        .insert(QStringLiteral("DisplayName"), optionalValue(DisplayName));
    return json;
}

QString FileItem::toString() const
{
    // The first call fills %1 to %9 and leaves %10 and %11 to the second.
    return QStringLiteral("FileItem(ID: %1, IsDir: %2, MimeType: %3, ModTime: %4, Name: %5, Path: %6, Size: %7, "
                          "Remote: %8, Parent: %9, Dirty: %10, DisplayName: %11)")
        .arg(optionalText(ID), IsDir ? QStringLiteral("true") : QStringLiteral("false"), MimeType,
             ModTime.toString(), Name, Path, QString::number(Size), optionalText(Remote),
             Parent ? Parent->toString() : QStringLiteral("null"))
        .arg(Dirty ? (*Dirty ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"),
             optionalText(DisplayName));
}

const FileItemPtr& kErrorFileItem()
{
    // Built once, on the first call. Each call returns the same pointer, so callers can compare
    // pointers; another item with the same name and size would not match. The record is shared, so
    // changing it would change it for all callers.
    static const FileItemPtr item = [] {
        auto error = std::make_shared<FileItem>();
        error->Name = QStringLiteral("Error");
        error->Size = -1;
        error->IsDir = false;
        error->Dirty = false;
        return error;
    }();
    return item;
}
