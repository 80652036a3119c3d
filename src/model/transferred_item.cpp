/*
 * Moves one entry of the engine's reply between JSON, struct, readable text and hash, and works
 * out how long the transfer took. The two times stay as the engine's text in the struct and are
 * parsed when getTransferTime asks for them. It runs both through parseEngineTimeNs, subtracts in
 * nanoseconds and hands the whole seconds to formatHms.
 */
#include "model/transferred_item.h"

#include "model/reply_fields.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace reply_fields;

std::optional<TransferredItem> TransferredItem::fromJson(const QJsonObject& json)
{
    TransferredItem t;
    // The chain stops at the first reader that returns false, and the half-filled item is then
    // dropped: a caller gets a whole item or none.
    if (!readText(json, "error", t.error) || !readText(json, "name", t.name) ||
        !readInt(json, "size", t.size) || !readInt(json, "bytes", t.bytes) ||
        !readBool(json, "checked", t.checked) || !readText(json, "started_at", t.started_at) ||
        !readText(json, "completed_at", t.completed_at) || !readText(json, "group", t.group))
        return std::nullopt;
    return t;
}

OrderedJsonObject TransferredItem::toJson() const
{
    OrderedJsonObject json;
    json.insert("error", toValue(error))
        .insert("name", toValue(name))
        .insert("size", toValue(size))
        .insert("bytes", toValue(bytes))
        .insert("checked", toValue(checked))
        .insert("started_at", toValue(started_at))
        .insert("completed_at", toValue(completed_at))
        .insert("group", toValue(group));
    return json;
}

QString TransferredItem::toString() const
{
    return QStringLiteral(
               "TransferredItem(error: %1, name: %2, size: %3, bytes: %4, checked: %5, started_at: %6, "
               "completed_at: %7, group: %8)")
        .arg(textOf(error), textOf(name), textOf(size), textOf(bytes), textOf(checked), textOf(started_at),
             textOf(completed_at), textOf(group));
}

size_t qHash(const TransferredItem& t, size_t seed)
{
    // Each result seeds the next, so the order of the fields is part of the hash. These are the
    // eight fields the defaulted == compares.
    seed = hashOf(t.error, seed);
    seed = hashOf(t.name, seed);
    seed = hashOf(t.size, seed);
    seed = hashOf(t.bytes, seed);
    seed = hashOf(t.checked, seed);
    seed = hashOf(t.started_at, seed);
    seed = hashOf(t.completed_at, seed);
    return hashOf(t.group, seed);
}

std::optional<qint64> parseEngineTimeNs(const QString& text)
{
    // QDateTime keeps milliseconds and rounds longer fractions, which can carry a time into
    // the next second; the fraction is read here to the nanosecond instead.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:[.,](\\d+))?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The fraction is left out and the offset joined back: "2024-05-01T10:00:00.5+02:00" is read
    // as "2024-05-01T10:00:00+02:00". Without an offset Qt takes the time as local.
    const QDateTime whole = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    // The pattern checks digits, not ranges: month 13 matches it and is turned away here.
    if (!whole.isValid())
        return std::nullopt;
    // Brought to exactly nine digits so that it reads as nanoseconds: "5" becomes 500000000, no
    // fraction becomes 0, and digits past the ninth are cut, not rounded.
    QString fraction = match.captured(2).left(9);
    while (fraction.size() < 9)
        fraction += QLatin1Char('0');
    qint64 nanoseconds = 0;
    // A qint64 of nanoseconds reaches about 292 years either side of 1970, so a time in the year
    // 2300 overflows and gives no value.
    if (__builtin_mul_overflow(whole.toSecsSinceEpoch(), qint64(1'000'000'000), &nanoseconds) ||
        __builtin_add_overflow(nanoseconds, fraction.toLongLong(), &nanoseconds))
        return std::nullopt;
    return nanoseconds;
}

QString formatHms(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Pads but never cuts, which lets the hours grow: 3661 gives 01:01:01 and 360000 gives
    // 100:00:00.
    const auto pad = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return pad(seconds / 3600) + QLatin1Char(':') + pad(seconds / 60 % 60) + QLatin1Char(':') +
           pad(seconds % 60);
}

QString TransferredItem::getTransferTime() const
{
    if (!started_at || !completed_at)
        return {};
    const std::optional<qint64> start = parseEngineTimeNs(*started_at);
    const std::optional<qint64> end = parseEngineTimeNs(*completed_at);
    qint64 difference = 0;
    if (!start || !end || __builtin_sub_overflow(*end, *start, &difference))
        return {};
    // The division drops the part of a second: 1.999 s shows as 00:00:01.
    return formatHms(difference / 1'000'000'000LL);
}
