/*
 * Turns typed fields into payload bytes by appending each field's encoding to one buffer.
 * encodeField picks the rule from the type string and, for some types, the kind of value held; the
 * array rules share the little-endian helper. A mismatch either throws VNEncodeError or, where no
 * rule applies, adds nothing. makeDataList lets the exception through, while tryMakeDataList turns
 * it into an empty optional and a message.
 */
#include "usb_tools/VNMessageManager.h"

#include <bit>
#include <cmath>

namespace {

using List = VNMapDataEle::List;

// The shift stays defined only while count is at most 8; the callers here pass 1, 2 or 4.
void appendLittleEndian(VNBytes& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

// The item count of an array rule: ceil(length / itemSize); 0 for length <= 0.
std::size_t itemCount(int length, int itemSize)
{
    if (length <= 0)
        return 0;
    // A length of 5 with 2-byte items gives (5 + 1) / 2 = 3 items, so 6 bytes are written, one
    // more than the length.
    return static_cast<std::size_t>((length + itemSize - 1) / itemSize);
}

const List& requireList(const VNMapDataEle& field)
{
    if (field.kind() != VNMapDataEle::Kind::list)
        throw VNEncodeError(("field of type " + field.type() + " needs a list").toStdString());
    return field.list();
}

int64_t requireInteger(const VNMapDataEle::Item& item, const VNMapDataEle& field)
{
    const auto* i = std::get_if<int64_t>(&item);
    if (i == nullptr)
        throw VNEncodeError(("field of type " + field.type() + " holds a non-integer item").toStdString());
    return *i;
}

void appendIntegerArray(VNBytes& out, const VNMapDataEle& field, int itemSize)
{
    const List& list = requireList(field);
    const std::size_t n = itemCount(field.length(), itemSize);
    // Checked before anything is appended. Surplus items are not an error; they are left out.
    if (list.size() < n)
        throw VNEncodeError(("field of type " + field.type() + " has fewer items than its length").toStdString());
    // Only the low itemSize bytes of an item are kept: 300 in an int8Array becomes 0x2C.
    for (std::size_t i = 0; i < n; ++i)
        appendLittleEndian(out, static_cast<uint64_t>(requireInteger(list[i], field)), itemSize);
}

uint32_t floatBits(double value)
{
    // The value is rounded to single precision first; the cast then copies its bits unchanged, so
    // 1.0 gives 0x3F800000.
    return std::bit_cast<uint32_t>(static_cast<float>(value));
}

void encodeField(VNBytes& out, const VNMapDataEle& field)
{
    const QString& type = field.type();
    using Kind = VNMapDataEle::Kind;
    const int length = field.length();
    // No message of the unit comes near this; a larger field is a caller's bug
    // that would otherwise allocate without bound.
    constexpr int kMaxFieldLength = 1 << 16;
    // A float is exempt because its rule ignores the length and writes four bytes.
    if (length > kMaxFieldLength && type != QLatin1String("float"))
        throw VNEncodeError("field longer than any payload of the unit");

    // The kind is part of the condition, so a mismatch falls through to the end instead of
    // throwing. 300 with length 2 becomes 2C 01.
    if (type == QLatin1String("int") && field.kind() == Kind::integer) {
        const VNBytes bytes = VNMessageManager::coverIntToList(field.integer(), length);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return;
    }
    if (type == QLatin1String("string") && field.kind() == Kind::text) {
        const QByteArray utf8 = field.text().toUtf8();
        // The length counts UTF-8 bytes, not characters. Longer text is cut, possibly inside a
        // character, and shorter text is filled with zeros; text that fills the field gets no
        // terminator.
        for (int i = 0; i < length; ++i)
            out.push_back(i < utf8.size() ? static_cast<uint8_t>(utf8[i]) : uint8_t{0});
        return;
    }
    if (type == QLatin1String("charArray")) {
        // Returning before requireList means an empty field passes whatever kind of value it
        // holds.
        if (length <= 0)
            return;
        const List& list = requireList(field);
        for (int i = 0; i < length; ++i) {
            // A short list is padded with zeros here, whereas the other array types throw.
            if (static_cast<std::size_t>(i) >= list.size()) {
                out.push_back(0);
                continue;
            }
            const auto& item = list[static_cast<std::size_t>(i)];
            int64_t v = 0;
            if (const auto* n = std::get_if<int64_t>(&item))
                v = *n;
            else
                v = static_cast<int64_t>(std::trunc(std::get<double>(item)));
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF));
        }
        return;
    }
    if (type == QLatin1String("float")) {
        if (field.kind() != Kind::real)
            throw VNEncodeError("field of type float needs a real value");
        appendLittleEndian(out, floatBits(field.real()), 4);
        return;
    }
    if (type == QLatin1String("int8Array")) {
        appendIntegerArray(out, field, 1);
        return;
    }
    if (type == QLatin1String("int16Array")) {
        appendIntegerArray(out, field, 2);
        return;
    }
    if (type == QLatin1String("intArray")) {
        appendIntegerArray(out, field, 4);
        return;
    }
    if (type == QLatin1String("floatArray")) {
        const List& list = requireList(field);
        const std::size_t n = itemCount(length, 4);
        if (list.size() < n)
            throw VNEncodeError("field of type floatArray has fewer items than its length");
        for (std::size_t i = 0; i < n; ++i) {
            // Integer items are refused, not converted, so a list for this type must be built from
            // doubles.
            const auto* d = std::get_if<double>(&list[i]);
            if (d == nullptr)
                throw VNEncodeError("field of type floatArray holds a non-real item");
            appendLittleEndian(out, floatBits(*d), 4);
        }
        return;
    }
    // Anything else (an "int" holding a real, an unknown type) adds no bytes.
}

} // namespace

VNMessageManager& VNMessageManager::instance()
{
    static VNMessageManager manager;
    return manager;
}

VNBytes VNMessageManager::makeDataList(const VNFieldMap& map)
{
    // The buffer is local, so an exception from a later field discards the bytes of the earlier
    // ones.
    VNBytes out;
    for (const auto& [key, field] : map)
        encodeField(out, field);
    return out;
}

std::optional<VNBytes> VNMessageManager::tryMakeDataList(const VNFieldMap& map, QString* error)
{
    try {
        return makeDataList(map);
    } catch (const VNEncodeError& e) {
        // The text is written only on failure; on success the caller's string keeps its old
        // content.
        if (error != nullptr)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

VNBytes VNMessageManager::coverIntToList(int64_t value, int count)
{
    VNBytes out;
    if (count <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(count));
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < count; ++i) {
        // Shifting a 64-bit value by 64 or more is undefined, so later bytes come from the sign:
        // -2 in 10 bytes is FE followed by nine FF.
        if (i < 8)
            out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
        else
            out.push_back(value < 0 ? 0xFF : 0x00);
    }
    return out;
}

VNBytes VNMessageManager::coverFloatTocharList(double value)
{
    return coverIntToList(static_cast<int64_t>(floatBits(value)), 4);
}
