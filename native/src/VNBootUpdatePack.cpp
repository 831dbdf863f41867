/*
 * Builds the little-endian payloads for one boot pack: a header, fixed-size data packets and an
 * end marker. fromBytes() computes the counts and sums once; the payload methods then only read
 * them, so building a payload again gives the same bytes.
 */
#include "VNBootUpdatePack.h"

namespace {

void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

BootPack BootPack::fromBytes(std::vector<uint8_t> bytes, uint8_t id, uint8_t mark, uint32_t base)
{
    BootPack p;
    p.id = id;
    p.mark = mark;
    p.size = static_cast<int32_t>(bytes.size());
    // Rounds up, so 2,500 bytes make 3 packets. The count fits 16 bits only for files up to
    // kMaxFileBytes.
    p.packetCount = static_cast<uint16_t>((bytes.size() + kPacketDataBytes - 1) / kPacketDataBytes);
    p.base = static_cast<int32_t>(base);
    uint32_t sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    p.sum16 = static_cast<uint16_t>(sum);
    p.file = std::move(bytes);
    // The header sum covers the first 14 bytes, leaving out its own field, which is still 0 here.
    const auto h = p.headerPayload();
    uint32_t hs = 0;
    for (size_t i = 0; i < 14; ++i)
        hs += h[i];
    p.headerSum = static_cast<uint16_t>(hs);
    return p;
}

std::vector<uint8_t> BootPack::headerPayload() const
{
    std::vector<uint8_t> h{id, mark};
    put16(h, packetCount);
    put32(h, static_cast<uint32_t>(size));
    put32(h, static_cast<uint32_t>(base));
    put16(h, sum16);
    put16(h, headerSum);
    return h;
}

std::vector<uint8_t> BootPack::packetPayload(size_t k) const
{
    // Starts zeroed, so a short last packet is padded without changing its sum.
    std::vector<uint8_t> p(kPacketDataBytes, 0);
    const size_t from = k * kPacketDataBytes;
    uint32_t sum = 0;
    for (size_t i = 0; i < kPacketDataBytes && from + i < file.size(); ++i) {
        p[i] = file[from + i];
        sum += p[i];
    }
    put16(p, static_cast<uint16_t>(sum));
    return p;
}

std::vector<uint8_t> BootPack::endPayload() const
{
    std::vector<uint8_t> e;
    put16(e, packetCount);
    e.push_back(0x55);
    e.push_back(0x55);
    return e;
}
