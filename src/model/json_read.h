#pragma once

#include <QJsonValue>
#include <QString>
#include <cmath>
#include <optional>

// Strict readers for engine replies: a value of another type gives no value.
namespace jsonread {

inline std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A number that is not whole gives each fallback back, so the two differ.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

// A number cut toward zero to a whole one; no value when that does not fit in 64 bits (or the
// number is no number at all).
inline std::optional<qint64> truncated(double number)
{
    const double whole = std::trunc(number);
    // 2^63 is exact as a double; every double below it converts without overflow.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<qint64>(whole);
}

// A number read for an integer field: exact when the reply writes an integer (beyond 2^53 too),
// a fraction cut toward zero; no value for another type or a number outside 64 bits.
inline std::optional<qint64> truncatedInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    if (const std::optional<qint64> exact = integer(value))
        return exact;
    return truncated(value.toDouble());
}

inline std::optional<QString> text(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

inline std::optional<bool> boolean(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace jsonread
