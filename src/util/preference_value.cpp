/*
 * Turns loosely typed stored settings into strict optionals. The readers fetch a variant through
 * one shared helper and then switch on its runtime type, because a store may hand back a number or
 * the same number as text. Whatever does not convert cleanly becomes no value, so a missing key
 * and a malformed one look the same to the caller.
 */
#include "util/preference_value.h"

#include <QSettings>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

std::optional<QVariant> stored(const QSettings& prefs, const QString& key)
{
    if (!prefs.contains(key))
        return std::nullopt;
    return prefs.value(key);
}

} // namespace

std::optional<bool> readBoolPreference(const QSettings& prefs, const QString& key)
{
    const std::optional<QVariant> value = stored(prefs, key);
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::Bool:
        return value->toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // Of the numbers, only 0 and 1 count as booleans: a stored 2 gives no value, not true.
        const qlonglong number = value->toLongLong();
        if (number == 0 || number == 1)
            return number == 1;
        return std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Spaces around the word and its letter case do not matter, so " TRUE " reads as true;
        // "yes" gives no value.
        const QString text = value->toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> readIntPreference(const QSettings& prefs, const QString& key)
{
    const std::optional<QVariant> value = stored(prefs, key);
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value->toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // A value above the qint64 maximum would turn negative in the cast below, so it is refused
        // first.
        const qulonglong number = value->toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    case QMetaType::Double: {
        // The registry and JSON-backed stores may hand back whole numbers as doubles.
        const double number = value->toDouble();
        // Up to this size a double holds whole numbers exactly and the cast fits. 3.0 gives 3;
        // 3.5, infinity and NaN give no value.
        if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
            return std::nullopt;
        return qint64(number);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        // The conversion must use up the whole text: " 42 " gives 42, while "42px", an empty text
        // and an overflowing number clear `ok`.
        const qint64 number = value->toString().trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> readIntPreference(const QSettings& prefs, const QString& key, qint64 min, qint64 max)
{
    // Both bounds are inclusive and nothing is clamped: with 1 to 10, 10 passes and 11 gives no
    // value.
    const std::optional<qint64> number = readIntPreference(prefs, key);
    if (!number || *number < min || *number > max)
        return std::nullopt;
    return number;
}

std::optional<QString> readTextPreference(const QSettings& prefs, const QString& key)
{
    const std::optional<QVariant> value = stored(prefs, key);
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::QString:
        return value->toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value->toByteArray());
    // A text made of digits may have been stored as a number, so scalars are turned back into
    // text: 42 gives "42".
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value->toString();
    default:
        // A list (an INI line with unquoted commas), a map or anything else is not a text.
        return std::nullopt;
    }
}
