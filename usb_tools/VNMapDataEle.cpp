/*
 * Builds typed payload fields and keeps them in an ordered map. The array constructors turn their
 * input into one list form of 64-bit integers or doubles, so later code handles a single list
 * kind. VNFieldMap searches its vector linearly, which keeps the insertion order that decides the
 * byte order.
 */
#include "usb_tools/VNMapDataEle.h"

#include <QStringList>

#include <type_traits>

namespace {

QString itemText(const VNMapDataEle::Item& item)
{
    if (const auto* i = std::get_if<int64_t>(&item))
        return QString::number(*i);
    // Six significant digits are printed, so 0.1234567 shows as 0.123457; the stored value keeps
    // its precision.
    return QString::number(std::get<double>(item));
}

// Integers stay integers and reals stay reals: the encoder tells them apart.
template <class Values>
VNMapDataEle::List toList(const Values& values)
{
    VNMapDataEle::List list;
    list.reserve(values.size());
    for (const auto v : values) {
        // The branch is chosen at compile time from the element type, so even a real such as 2.0
        // stays a double.
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>)
            list.emplace_back(static_cast<double>(v));
        else
            list.emplace_back(static_cast<int64_t>(v));
    }
    return list;
}

} // namespace

VNMapDataEle::VNMapDataEle(int length, QString type, const VNBytes& bytes)
    : VNMapDataEle(length, std::move(type), toList(bytes))
{
}

VNMapDataEle::VNMapDataEle(int length, QString type, const std::vector<int>& ints)
    : VNMapDataEle(length, std::move(type), toList(ints))
{
}

VNMapDataEle::VNMapDataEle(int length, QString type, const std::vector<double>& reals)
    : VNMapDataEle(length, std::move(type), toList(reals))
{
}

QString VNMapDataEle::toString() const
{
    QString value;
    switch (m_kind) {
    case Kind::integer:
        value = QString::number(m_integer);
        break;
    case Kind::real:
        value = QString::number(m_real);
        break;
    case Kind::text:
        value = m_text;
        break;
    case Kind::list: {
        QStringList parts;
        for (const auto& item : m_list)
            parts << itemText(item);
        value = QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
        break;
    }
    case Kind::none:
        value = QStringLiteral("null");
        break;
    }
    // Type and value are filled in by one call, so a "%3" inside the type text is not taken for a
    // placeholder.
    return QStringLiteral("length: %1 --- type: %2 --- value: %3").arg(m_length).arg(m_type, value);
}

VNFieldMap::VNFieldMap(std::initializer_list<Entry> entries)
{
    // A repeated key keeps its first position but ends up with the last field given.
    for (const auto& e : entries)
        insert(e.first, e.second);
}

void VNFieldMap::insert(const QString& key, VNMapDataEle field)
{
    for (auto& e : m_entries) {
        if (e.first == key) {
            e.second = std::move(field);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(field));
}

// The pointer refers into the vector: inserting a new key may move the entries and leave it
// dangling.
const VNMapDataEle* VNFieldMap::find(const QString& key) const
{
    for (const auto& e : m_entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}
