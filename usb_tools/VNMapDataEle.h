#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

#include "usb_tools/VNBytes.h"

// One field of a message payload: its byte size, its type ("int", "float",
// "string", "charArray", "int8Array", "int16Array", "intArray", "floatArray")
// and its value. VNMessageManager::makeDataList turns a map of them into bytes.
class VNMapDataEle
{
public:
    using Item = std::variant<int64_t, double>;
    using List = std::vector<Item>;
    using Value = std::variant<std::monostate, int64_t, double, QString, List>;

    VNMapDataEle() = default;
    VNMapDataEle(int length, QString type, Value value)
        : m_length(length), m_type(std::move(type)), m_value(std::move(value))
    {
    }
    template <std::integral I>
    VNMapDataEle(int length, QString type, I value)
        : VNMapDataEle(length, std::move(type), Value(static_cast<int64_t>(value)))
    {
    }
    VNMapDataEle(int length, QString type, double value)
        : VNMapDataEle(length, std::move(type), Value(value))
    {
    }
    VNMapDataEle(int length, QString type, const char* text)
        : VNMapDataEle(length, std::move(type), Value(QString::fromUtf8(text)))
    {
    }
    VNMapDataEle(int length, QString type, const VNBytes& bytes);
    VNMapDataEle(int length, QString type, const std::vector<int>& ints);
    VNMapDataEle(int length, QString type, const std::vector<double>& reals);

    int length() const { return m_length; }
    const QString& type() const { return m_type; }
    const Value& value() const { return m_value; }

    // Debug form: "length: 4 --- type: int --- value: 300".
    QString toString() const;

private:
    int m_length = 0;
    QString m_type;
    Value m_value;
};

// A payload description: fields in insertion order, which is the byte order.
// Setting a key that is already there replaces its field in place.
class VNFieldMap
{
public:
    using Entry = std::pair<QString, VNMapDataEle>;

    VNFieldMap() = default;
    VNFieldMap(std::initializer_list<Entry> entries);

    void insert(const QString& key, VNMapDataEle field);
    const VNMapDataEle* find(const QString& key) const;
    bool isEmpty() const { return m_entries.empty(); }
    int size() const { return static_cast<int>(m_entries.size()); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};
