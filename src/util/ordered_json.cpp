/*
 * Builds JSON whose object keys keep their insertion order, where QJsonObject would sort them. An
 * item is either a plain QJsonValue or a raw pointer to a nested object or array that its
 * container owns, so both classes copy and release items through the same helpers. Writing is
 * recursive: a container asks for the text of each item, and a nested container answers with its
 * own toJson. Converting to QJsonObject gives up the order.
 */
#include "util/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A deep copy: the copy constructors called here clone their own items in turn. The caller owns a
// returned pointer and must store it in a container or free it.
OrderedJsonValue cloneValue(const OrderedJsonValue& value)
{
    if (auto* object = std::get_if<OrderedJsonObject*>(&value))
        return new OrderedJsonObject(**object);
    if (auto* array = std::get_if<OrderedJsonArray*>(&value))
        return new OrderedJsonArray(**array);
    return std::get<QJsonValue>(value);
}

// The pointer stays in `value` and dangles afterwards, so callers overwrite or drop the item right
// away.
void freeValue(OrderedJsonValue& value)
{
    if (auto* object = std::get_if<OrderedJsonObject*>(&value))
        delete *object;
    else if (auto* array = std::get_if<OrderedJsonArray*>(&value))
        delete *array;
}

QByteArray valueText(const OrderedJsonValue& value)
{
    if (auto* object = std::get_if<OrderedJsonObject*>(&value))
        return (*object)->toJson();
    if (auto* array = std::get_if<OrderedJsonArray*>(&value))
        return (*array)->toJson();
    return jsonValueText(std::get<QJsonValue>(value));
}

QJsonValue toPlain(const OrderedJsonValue& value)
{
    if (auto* object = std::get_if<OrderedJsonObject*>(&value))
        return (*object)->toJsonObject();
    // The array is written as text and parsed again, which turns ordered objects nested at any
    // depth into plain ones.
    if (auto* array = std::get_if<OrderedJsonArray*>(&value))
        return QJsonDocument::fromJson((*array)->toJson()).array();
    return std::get<QJsonValue>(value);
}

} // namespace

QByteArray jsonValueText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isUndefined())
        return "null";
    // Wrap the scalar in an array and strip the brackets: QJsonDocument does the escaping.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text a"b becomes ["a\"b"] in the array; without its first and last character "a\"b" is
    // left, quotes included.
    return text.mid(1, text.size() - 2);
}

// ---- OrderedJsonArray --------------------------------------------------------------------------

OrderedJsonArray::OrderedJsonArray(const OrderedJsonArray& other)
{
    for (const auto& item : other.m_items)
        m_items.append(cloneValue(item));
}

OrderedJsonArray& OrderedJsonArray::operator=(const OrderedJsonArray& other)
{
    // Without this test, assigning an array to itself would free the items before they are copied.
    if (this != &other) {
        clear();
        for (const auto& item : other.m_items)
            m_items.append(cloneValue(item));
    }
    return *this;
}

OrderedJsonArray::~OrderedJsonArray() { clear(); }

void OrderedJsonArray::clear()
{
    for (auto& item : m_items)
        freeValue(item);
    m_items.clear();
}

OrderedJsonArray& OrderedJsonArray::append(const QJsonValue& value)
{
    m_items.append(value);
    return *this;
}

OrderedJsonArray& OrderedJsonArray::append(const OrderedJsonObject& value)
{
    // The array owns this copy until clear() frees it; later changes to `value` do not reach it.
    m_items.append(new OrderedJsonObject(value));
    return *this;
}

QByteArray OrderedJsonArray::toJson() const
{
    QByteArray out = "[";
    for (int i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += valueText(m_items[i]);
    }
    out += ']';
    return out;
}

// ---- OrderedJsonObject -------------------------------------------------------------------------

OrderedJsonObject::OrderedJsonObject(const OrderedJsonObject& other)
{
    for (const auto& [key, value] : other.m_items)
        m_items.append({key, cloneValue(value)});
}

OrderedJsonObject& OrderedJsonObject::operator=(const OrderedJsonObject& other)
{
    if (this != &other) {
        clear();
        for (const auto& [key, value] : other.m_items)
            m_items.append({key, cloneValue(value)});
    }
    return *this;
}

OrderedJsonObject::~OrderedJsonObject() { clear(); }

void OrderedJsonObject::clear()
{
    for (auto& item : m_items)
        freeValue(item.second);
    m_items.clear();
}

int OrderedJsonObject::indexOf(const QString& key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == key)
            return i;
    return -1;
}

// Takes ownership of a pointer in `value`. A known key keeps its place: setting a, b and then a
// again still writes a first, with the new value.
void OrderedJsonObject::set(const QString& key, OrderedJsonValue value)
{
    const int index = indexOf(key);
    if (index >= 0) {
        // Must come before the overwrite, which would otherwise lose the only pointer to a nested
        // container.
        freeValue(m_items[index].second);
        m_items[index].second = value;
    } else {
        m_items.append({key, value});
    }
}

OrderedJsonObject& OrderedJsonObject::insert(const QString& key, const QJsonValue& value)
{
    set(key, value);
    return *this;
}

// The copy is complete before set() frees the old value, so `value` may itself be part of what is
// being replaced.
OrderedJsonObject& OrderedJsonObject::insert(const QString& key, const OrderedJsonObject& value)
{
    set(key, new OrderedJsonObject(value));
    return *this;
}

OrderedJsonObject& OrderedJsonObject::insert(const QString& key, const OrderedJsonArray& value)
{
    set(key, new OrderedJsonArray(value));
    return *this;
}

void OrderedJsonObject::remove(const QString& key)
{
    const int index = indexOf(key);
    if (index >= 0) {
        // removeAt drops only the pointer, so a nested container is deleted first.
        freeValue(m_items[index].second);
        m_items.removeAt(index);
    }
}

bool OrderedJsonObject::contains(const QString& key) const { return indexOf(key) >= 0; }

QStringList OrderedJsonObject::keys() const
{
    QStringList out;
    for (const auto& item : m_items)
        out << item.first;
    return out;
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out = "{";
    for (int i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out += ',';
        // The key is written like a string value, which gives it its quotes and escapes.
        out += jsonValueText(m_items[i].first);
        out += ':';
        out += valueText(m_items[i].second);
    }
    out += '}';
    return out;
}

QJsonObject OrderedJsonObject::toJsonObject() const
{
    QJsonObject out;
    // Nested objects are converted by toPlain, which calls back into this method for each of them.
    for (const auto& [key, value] : m_items)
        out.insert(key, toPlain(value));
    return out;
}
