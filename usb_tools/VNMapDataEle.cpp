#include "usb_tools/VNMapDataEle.h"

#include <QStringList>

namespace {

QString itemText(const VNMapDataEle::Item& item)
{
    if (const auto* i = std::get_if<int64_t>(&item))
        return QString::number(*i);
    return QString::number(std::get<double>(item));
}

} // namespace

VNMapDataEle::VNMapDataEle(int length, QString type, const VNBytes& bytes)
    : m_length(length), m_type(std::move(type)), m_kind(Kind::list)
{
    List list;
    list.reserve(bytes.size());
    for (uint8_t b : bytes)
        list.emplace_back(int64_t{b});
    m_list = std::move(list);
}

VNMapDataEle::VNMapDataEle(int length, QString type, const std::vector<int>& ints)
    : m_length(length), m_type(std::move(type)), m_kind(Kind::list)
{
    List list;
    list.reserve(ints.size());
    for (int v : ints)
        list.emplace_back(int64_t{v});
    m_list = std::move(list);
}

VNMapDataEle::VNMapDataEle(int length, QString type, const std::vector<double>& reals)
    : m_length(length), m_type(std::move(type)), m_kind(Kind::list)
{
    List list;
    list.reserve(reals.size());
    for (double v : reals)
        list.emplace_back(v);
    m_list = std::move(list);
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
    return QStringLiteral("length: %1 --- type: %2 --- value: %3").arg(m_length).arg(m_type, value);
}

VNFieldMap::VNFieldMap(std::initializer_list<Entry> entries)
{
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

const VNMapDataEle* VNFieldMap::find(const QString& key) const
{
    for (const auto& e : m_entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}
