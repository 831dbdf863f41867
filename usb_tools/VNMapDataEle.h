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
    enum class Kind { none, integer, real, text, list };

    VNMapDataEle() = default;
    template <std::integral I>
    VNMapDataEle(int length, QString type, I value)
        : m_length(length), m_type(std::move(type)), m_kind(Kind::integer), m_integer(static_cast<int64_t>(value))
    {
    }
    VNMapDataEle(int length, QString type, double value)
        : m_length(length), m_type(std::move(type)), m_kind(Kind::real), m_real(value)
    {
    }
    VNMapDataEle(int length, QString type, QString text)
        : m_length(length), m_type(std::move(type)), m_kind(Kind::text), m_text(std::move(text))
    {
    }
    VNMapDataEle(int length, QString type, const char* text)
        : VNMapDataEle(length, std::move(type), QString::fromUtf8(text))
    {
    }
    VNMapDataEle(int length, QString type, List list)
        : m_length(length), m_type(std::move(type)), m_kind(Kind::list), m_list(std::move(list))
    {
    }
    VNMapDataEle(int length, QString type, const VNBytes& bytes);
    VNMapDataEle(int length, QString type, const std::vector<int>& ints);
    VNMapDataEle(int length, QString type, const std::vector<double>& reals);

    int length() const { return m_length; }
    const QString& type() const { return m_type; }
    Kind kind() const { return m_kind; }
    int64_t integer() const { return m_integer; }
    double real() const { return m_real; }
    const QString& text() const { return m_text; }
    const List& list() const { return m_list; }

    // Debug form: "length: 4 --- type: int --- value: 300".
    QString toString() const;

private:
    int m_length = 0;
    QString m_type;
    Kind m_kind = Kind::none;
    int64_t m_integer = 0;
    double m_real = 0.0;
    QString m_text;
    List m_list;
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
