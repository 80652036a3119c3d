#pragma once

// Readers, writers and hashes of the optional fields of the engine reply records.

#include "model/json_read.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <optional>

namespace reply_fields {

// Each reader leaves `out` absent for a missing or null key and returns false for a value of
// another JSON type.
inline bool readInt(const QJsonObject& json, const char* key, std::optional<qint64>& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    // Integers stay exact (beyond 2^53 too); fractions are cut toward zero; a number outside
    // 64 bits makes the record unreadable.
    const std::optional<qint64> number = jsonread::truncatedInteger(v);
    if (!number)
        return false;
    out = *number;
    return true;
}

inline bool readDouble(const QJsonObject& json, const char* key, std::optional<double>& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

inline bool readText(const QJsonObject& json, const char* key, std::optional<QString>& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

inline bool readBool(const QJsonObject& json, const char* key, std::optional<bool>& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

inline bool readObject(const QJsonObject& json, const char* key, std::optional<QJsonObject>& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isObject())
        return false;
    out = v.toObject();
    return true;
}

template <class T> QJsonValue toValue(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

template <class T> size_t hashOf(const std::optional<T>& v, size_t seed)
{
    return v ? qHash(*v, seed) : qHash(-1, seed);
}

inline QString textOf(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}
inline QString textOf(const std::optional<double>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}
inline QString textOf(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("null");
}
inline QString textOf(const std::optional<bool>& v)
{
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}

} // namespace reply_fields
