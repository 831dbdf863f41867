/*
 * Converts between raw little-endian bytes and integers, floats and text. The list readers cut
 * their input into fixed-size groups and hand each one to a scalar reader, and the float reader
 * takes its bit pattern from the integer reader. The numeric readers check lengths before they
 * touch a byte and throw on a mismatch, so a caller gets a full result or none. Nothing here keeps
 * state between calls.
 */
#include "model/VNBaseDefine.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace {

void requireBytes(VNBaseDefine::Bytes bytes, std::size_t needed, const char* what)
{
    if (bytes.size() < needed)
        throw std::out_of_range(std::string(what) + ": needs " + std::to_string(needed) + " bytes, has "
                                + std::to_string(bytes.size()));
}

} // namespace

int64_t VNBaseDefine::coverCharListToInt(Bytes bytes, int width)
{
    if (width <= 0)
        throw std::invalid_argument("coverCharListToInt: width must be positive");
    requireBytes(bytes, static_cast<std::size_t>(width), "coverCharListToInt");

    uint64_t sum = 0;
    // Bytes from the ninth on are ignored, since a shift by 64 or more is undefined. The bytes 34
    // 12 give 0x34 | (0x12 << 8) = 0x1234.
    for (int i = 0; i < width && i < 8; ++i)
        sum |= static_cast<uint64_t>(bytes[static_cast<std::size_t>(i)]) << (8 * i);
    // With eight bytes the cast alone gives the signed value; for larger widths the shift below
    // would leave the 64-bit range.
    if (width >= 8)
        return static_cast<int64_t>(sum);
    // The top bit counts with negative weight. Width 1 and byte FE: 0x7E - 0x80 = 126 - 128 = -2.
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    return static_cast<int64_t>(sum & (sign - 1)) - static_cast<int64_t>(sum & sign);
}

double VNBaseDefine::coverCharListToFloat(Bytes bytes)
{
    const int64_t bits = coverCharListToInt(bytes, 4);
    // Four FF bytes sign-extend to -1, so this test catches them before they would decode as a
    // NaN.
    if (bits == -1)
        return -1.0;
    // The cast to 32 bits drops the sign extension; bit_cast needs both types to have the same
    // size.
    return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)));
}

std::vector<double> VNBaseDefine::coverCharListToFloatList(Bytes bytes, int count)
{
    if (count < 0)
        throw std::invalid_argument("coverCharListToFloatList: negative count");
    // Checked once for the whole list, because subspan itself does no bounds check.
    requireBytes(bytes, static_cast<std::size_t>(count) * 4, "coverCharListToFloatList");
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        out.push_back(coverCharListToFloat(bytes.subspan(static_cast<std::size_t>(k) * 4, 4)));
    return out;
}

std::vector<int64_t> VNBaseDefine::coverIntListToSigned(Bytes bytes, int width)
{
    if (width <= 0)
        throw std::invalid_argument("coverIntListToSigned: width must be positive");
    const auto w = static_cast<std::size_t>(width);
    // Seven bytes at width 2 leave 7 % 2 = 1 and throw before anything is decoded. Empty input
    // passes and gives an empty list.
    if (bytes.size() % w != 0)
        throw std::out_of_range("coverIntListToSigned: trailing partial value");
    std::vector<int64_t> out;
    out.reserve(bytes.size() / w);
    for (std::size_t k = 0; k + w <= bytes.size(); k += w)
        out.push_back(coverCharListToInt(bytes.subspan(k, w), width));
    return out;
}

QString VNBaseDefine::getDataString(Bytes bytes)
{
    QString text;
    for (uint8_t b : bytes) {
        if (b == 0)
            break;
        if (b < 32 || b > 127)
            break;
        text.append(QChar(b));
    }
    return text;
}

VNBytes VNBaseDefine::CoverIntToList(int64_t value)
{
    // Going through unsigned keeps the two's complement pattern: -2 gives FE FF FF FF.
    const auto v = static_cast<uint64_t>(value);
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
            static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<uint8_t>((v >> 24) & 0xFF)};
}

VNBytes VNBaseDefine::CoverIntToList1(int64_t value)
{
    return {static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF)};
}

VNBaseDefine::Bytes VNBaseDefine::slice(Bytes bytes, std::size_t offset, std::size_t length)
{
    // The length is compared with what remains, because offset + length could wrap around and
    // pass. With 10 bytes and offset 8, length 2 passes and 3 throws.
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw std::out_of_range("VNBaseDefine::slice: outside the payload");
    return bytes.subspan(offset, length);
}

VNBaseDefine::Bytes VNBaseDefine::sliceFrom(Bytes bytes, std::size_t offset)
{
    // An offset equal to the size is allowed and gives an empty slice.
    if (offset > bytes.size())
        throw std::out_of_range("VNBaseDefine::sliceFrom: outside the payload");
    return bytes.subspan(offset);
}
