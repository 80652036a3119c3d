/*
 * Converts the engine's transfer statistics between JSON and records, and gives the records text
 * and hash forms. StatsItem holds the totals plus an optional list of TransferringItem, and each
 * of its conversions calls the matching one of the item for every entry. Reading is all or
 * nothing: one value of the wrong type, at either level, yields no record. Absent optional values
 * stay distinct from zero: they are written as JSON null, printed as "null" and hashed as -1.
 */
#include "model/stats_item.h"

#include "model/reply_fields.h"

#include <QJsonArray>

using namespace reply_fields;

std::optional<TransferringItem> TransferringItem::fromJson(const QJsonObject& json)
{
    TransferringItem item;
    // The readers fill optionals and accept a missing key, so the fields that are not optional in
    // the record go through locals first.
    std::optional<QString> name;
    std::optional<qint64> size;
    std::optional<bool> isWaiting;
    // The chain stops at the first unreadable value. The integer reader cuts fractions, so a
    // percentage of 45.9 is kept as 45.
    if (!readInt(json, "bytes", item.bytes) || !readInt(json, "eta", item.eta) ||
        !readText(json, "group", item.group) || !readText(json, "name", name) ||
        !readInt(json, "percentage", item.percentage) || !readInt(json, "size", size) ||
        !readDouble(json, "speed", item.speed) || !readDouble(json, "speedAvg", item.speedAvg) ||
        !readBool(json, "isWaiting", isWaiting))
        return std::nullopt;
    // A name and a size are required: if either is missing or null the entry is rejected, while
    // the other fields may be absent.
    if (!name || !size)
        return std::nullopt;
    item.name = *name;
    item.size = *size;
    item.isWaiting = isWaiting.value_or(false);
    return item;
}

OrderedJsonObject TransferringItem::toJson() const
{
    // Absent fields are written as null rather than left out, and fromJson reads null as absent,
    // so they survive a round trip.
    OrderedJsonObject json;
    json.insert("bytes", toValue(bytes))
        .insert("eta", toValue(eta))
        .insert("group", toValue(group))
        .insert("name", name)
        .insert("percentage", toValue(percentage))
        .insert("size", size)
        .insert("speed", toValue(speed))
        .insert("speedAvg", toValue(speedAvg))
        .insert("isWaiting", isWaiting);
    return json;
}

QString TransferringItem::toString() const
{
    // The values go into one multi-argument arg call, so a name that contains "%1" is not taken
    // for a marker, as it could be in chained calls.
    return QStringLiteral(
               "TransferringItem(bytes: %1, eta: %2, group: %3, name: %4, percentage: %5, size: %6, "
               "speed: %7, speedAvg: %8, isWaiting: %9)")
        .arg(textOf(bytes), textOf(eta), textOf(group), name, textOf(percentage), QString::number(size),
             textOf(speed), textOf(speedAvg), isWaiting ? QStringLiteral("true") : QStringLiteral("false"));
}

size_t qHash(const TransferringItem& item, size_t seed)
{
    // Each result seeds the next step, so the order of the fields affects the hash.
    seed = hashOf(item.bytes, seed);
    seed = hashOf(item.eta, seed);
    seed = hashOf(item.group, seed);
    seed = qHash(item.name, seed);
    seed = hashOf(item.percentage, seed);
    seed = qHash(item.size, seed);
    seed = hashOf(item.speed, seed);
    seed = hashOf(item.speedAvg, seed);
    return qHash(item.isWaiting, seed);
}

std::optional<StatsItem> StatsItem::fromJson(const QJsonObject& json)
{
    StatsItem s;
    // All these values are optional, so an empty object gives a valid record with nothing set. The
    // chain stops at the first value of a wrong type, such as errors given as the text "3".
    const bool ok =
        readInt(json, "bytes", s.bytes) && readInt(json, "checks", s.checks) &&
        readInt(json, "deletedDirs", s.deletedDirs) && readInt(json, "deletes", s.deletes) &&
        readDouble(json, "elapsedTime", s.elapsedTime) && readInt(json, "errors", s.errors) &&
        readInt(json, "eta", s.eta) && readBool(json, "fatalError", s.fatalError) &&
        readInt(json, "renames", s.renames) && readBool(json, "retryError", s.retryError) &&
        readInt(json, "serverSideCopies", s.serverSideCopies) &&
        readInt(json, "serverSideCopyBytes", s.serverSideCopyBytes) &&
        readInt(json, "serverSideMoveBytes", s.serverSideMoveBytes) &&
        readInt(json, "serverSideMoves", s.serverSideMoves) && readDouble(json, "speed", s.speed) &&
        readInt(json, "totalBytes", s.totalBytes) && readInt(json, "totalChecks", s.totalChecks) &&
        readInt(json, "totalTransfers", s.totalTransfers) &&
        readDouble(json, "transferTime", s.transferTime) && readInt(json, "transfers", s.transfers);
    if (!ok)
        return std::nullopt;
    const QJsonValue transferring = json.value(QLatin1String("transferring"));
    if (transferring.isArray()) {
        QList<TransferringItem> items;
        const QJsonArray array = transferring.toArray();
        items.reserve(array.size());
        for (const QJsonValue& entry : array) {
            // One entry that is not an object, or that lacks a name or size, discards the whole
            // reply instead of shortening the list.
            if (!entry.isObject())
                return std::nullopt;
            std::optional<TransferringItem> item = TransferringItem::fromJson(entry.toObject());
            if (!item)
                return std::nullopt;
            items.append(std::move(*item));
        }
        // Set even for an empty array, so an empty list stays distinct from a missing one.
        s.transferring = std::move(items);
    } else if (!transferring.isUndefined() && !transferring.isNull()) {
        // Any type other than an array or null counts as unreadable, the same rule the field
        // readers follow.
        return std::nullopt;
    }
    return s;
}

OrderedJsonObject StatsItem::toJson() const
{
    OrderedJsonObject json;
    json.insert("bytes", toValue(bytes))
        .insert("checks", toValue(checks))
        .insert("deletedDirs", toValue(deletedDirs))
        .insert("deletes", toValue(deletes))
        .insert("elapsedTime", toValue(elapsedTime))
        .insert("errors", toValue(errors))
        .insert("eta", toValue(eta))
        .insert("fatalError", toValue(fatalError))
        .insert("renames", toValue(renames))
        .insert("retryError", toValue(retryError))
        .insert("serverSideCopies", toValue(serverSideCopies))
        .insert("serverSideCopyBytes", toValue(serverSideCopyBytes))
        .insert("serverSideMoveBytes", toValue(serverSideMoveBytes))
        .insert("serverSideMoves", toValue(serverSideMoves))
        .insert("speed", toValue(speed))
        .insert("totalBytes", toValue(totalBytes))
        .insert("totalChecks", toValue(totalChecks))
        .insert("totalTransfers", toValue(totalTransfers))
        .insert("transferTime", toValue(transferTime));
    // The list needs a loop, so it interrupts the insert chain; transfers comes after it, which
    // leaves the keys inserted in alphabetical order.
    if (transferring) {
        OrderedJsonArray array;
        for (const TransferringItem& item : *transferring)
            array.append(item.toJson());
        json.insert("transferring", array);
    } else {
        json.insert("transferring", QJsonValue(QJsonValue::Null));
    }
    json.insert("transfers", toValue(transfers));
    return json;
}

QString StatsItem::toString() const
{
    QString list = QStringLiteral("null");
    if (transferring) {
        QStringList parts;
        for (const TransferringItem& item : *transferring)
            parts << item.toString();
        list = QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // The pairs are joined rather than filled into numbered markers, so a field is added in one
    // place and a "%" within a value has no effect.
    const QList<std::pair<const char*, QString>> fields = {
        {"bytes", textOf(bytes)},
        {"checks", textOf(checks)},
        {"deletedDirs", textOf(deletedDirs)},
        {"deletes", textOf(deletes)},
        {"elapsedTime", textOf(elapsedTime)},
        {"errors", textOf(errors)},
        {"eta", textOf(eta)},
        {"fatalError", textOf(fatalError)},
        {"renames", textOf(renames)},
        {"retryError", textOf(retryError)},
        {"serverSideCopies", textOf(serverSideCopies)},
        {"serverSideCopyBytes", textOf(serverSideCopyBytes)},
        {"serverSideMoveBytes", textOf(serverSideMoveBytes)},
        {"serverSideMoves", textOf(serverSideMoves)},
        {"speed", textOf(speed)},
        {"totalBytes", textOf(totalBytes)},
        {"totalChecks", textOf(totalChecks)},
        {"totalTransfers", textOf(totalTransfers)},
        {"transferTime", textOf(transferTime)},
        {"transferring", list},
        {"transfers", textOf(transfers)},
    };
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts << QLatin1String(name) + QStringLiteral(": ") + value;
    return QStringLiteral("StatsItem(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

size_t qHash(const StatsItem& s, size_t seed)
{
    // Fields are grouped by type because one braced list can hold pointers of a single type only;
    // a new integer field belongs in this one.
    for (const auto* v : {&s.bytes, &s.checks, &s.deletedDirs, &s.deletes, &s.errors, &s.eta, &s.renames,
                          &s.serverSideCopies, &s.serverSideCopyBytes, &s.serverSideMoveBytes,
                          &s.serverSideMoves, &s.totalBytes, &s.totalChecks, &s.totalTransfers, &s.transfers})
        seed = hashOf(*v, seed);
    for (const auto* v : {&s.elapsedTime, &s.speed, &s.transferTime})
        seed = hashOf(*v, seed);
    seed = hashOf(s.fatalError, seed);
    seed = hashOf(s.retryError, seed);
    if (s.transferring) {
        seed = qHash(s.transferring->size(), seed);
        for (const TransferringItem& item : *s.transferring)
            seed = qHash(item, seed);
    } else {
        // A size is never -1, so a missing list feeds the hash a different number than an empty
        // one, which feeds 0.
        seed = qHash(-1, seed);
    }
    return seed;
}
