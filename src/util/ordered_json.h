#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>
#include <variant>

// A JSON object that keeps its keys in insertion order. QJsonObject sorts its keys, but the
// engine's request bodies, the stored records and the usage events are written in a fixed
// order, so every such text goes through this writer.
class OrderedJsonObject;
class OrderedJsonArray;

using OrderedJsonValue = std::variant<QJsonValue, OrderedJsonObject*, OrderedJsonArray*>;

class OrderedJsonArray
{
public:
    OrderedJsonArray() = default;
    OrderedJsonArray(const OrderedJsonArray& other);
    OrderedJsonArray& operator=(const OrderedJsonArray& other);
    ~OrderedJsonArray();

    OrderedJsonArray& append(const QJsonValue& value);
    OrderedJsonArray& append(const OrderedJsonObject& value);
    int size() const { return static_cast<int>(m_items.size()); }
    QByteArray toJson() const;

private:
    friend class OrderedJsonObject;
    void clear();
    QList<OrderedJsonValue> m_items;
};

class OrderedJsonObject
{
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(const OrderedJsonObject& other);
    OrderedJsonObject& operator=(const OrderedJsonObject& other);
    ~OrderedJsonObject();

    // Adds a key at the end, or replaces the value of a key that is already there (keeping
    // its place).
    OrderedJsonObject& insert(const QString& key, const QJsonValue& value);
    OrderedJsonObject& insert(const QString& key, const OrderedJsonObject& value);
    OrderedJsonObject& insert(const QString& key, const OrderedJsonArray& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    QStringList keys() const;
    int size() const { return static_cast<int>(m_items.size()); }

    // The compact JSON text, keys in insertion order.
    QByteArray toJson() const;
    // A QJsonObject with the same content (key order lost): for reading back and comparing.
    QJsonObject toJsonObject() const;

private:
    friend class OrderedJsonArray;
    void clear();
    int indexOf(const QString& key) const;
    void set(const QString& key, OrderedJsonValue value);
    QList<std::pair<QString, OrderedJsonValue>> m_items;
};

// Compact JSON text of one plain value (a string is quoted and escaped).
QByteArray jsonValueText(const QJsonValue& value);
