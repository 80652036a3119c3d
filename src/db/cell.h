#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// One field of a stored record: a nullable value that also knows whether it was ever set.
// Only set cells are written to a row, so an update leaves the other columns as they are.
template <class T> struct Cell
{
    bool isSet = false;
    std::optional<T> value;

    Cell& operator=(std::optional<T> v)
    {
        isSet = true;
        value = std::move(v);
        return *this;
    }
    Cell& operator=(T v) { return *this = std::optional<T>(std::move(v)); }
    Cell& operator=(std::nullopt_t) { return *this = std::optional<T>(); }
    void unset()
    {
        isSet = false;
        value.reset();
    }
    bool isNull() const { return !value.has_value(); }
    T valueOr(T fallback) const { return value ? *value : fallback; }

    QVariant toVariant() const { return value ? QVariant::fromValue(*value) : QVariant(); }
    // Sets the cell from a column value (SQL NULL gives null).
    void setFromVariant(const QVariant& v)
    {
        if (v.isNull())
            *this = std::nullopt;
        else if constexpr (std::is_same_v<T, QString>)
            *this = v.toString();
        else
            *this = static_cast<T>(v.toLongLong());
    }
    // The cell's own text: "null" for a null or unset cell.
    QString toText() const
    {
        if (!value)
            return QStringLiteral("null");
        if constexpr (std::is_same_v<T, QString>)
            return *value;
        else
            return QString::number(*value);
    }
    bool operator==(const Cell&) const = default;
};
