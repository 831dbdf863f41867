/*
 * Feeds hand-built wire messages to VNPacketReceiver and compares the deliveries with the expected
 * ones. The helpers build a packet (id, declared length, body) and cut it into chunks, so a case
 * can repeat, damage, misplace or leave out single chunks. The first test is a table of such
 * sequences, the second looks at the receiver between two chunks, and the third feeds it
 * pseudo-random bytes. The receiver holds a partly received packet from one feed to the next, so
 * the order of messages is part of what a case tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <string>
#include <vector>

#include "VNFraming.h"
#include "VNPacketReceiver.h"

using namespace VNFraming;
using Bytes = std::vector<uint8_t>;

namespace {

// Lowest byte first: 0x00030004 becomes 04 00 03 00.
Bytes le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each value depends only on its index and the seed and wraps at 256, so pattern(3) is 1, 14, 27
// and equals the first three bytes of pattern(10). The case with extra body bytes relies on that.
Bytes pattern(size_t n, uint8_t seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// A packet with whatever header the test wants.
Bytes packet(uint32_t id, int32_t declaredLength, const Bytes& body)
{
    return cat(cat(le32(id), le32(static_cast<uint32_t>(declaredLength))), body);
}

// The chunk states the real size of the packet, not the length declared in its header, so the two
// can disagree on purpose. Nothing is checked here: offset + n must stay within the packet, and
// its size within 16 bits.
Bytes chunkAt(const Bytes& packet, size_t offset, size_t n, uint8_t flag = 0x12)
{
    Bytes m;
    appendChunk(m, flag, static_cast<uint16_t>(packet.size()), static_cast<uint16_t>(offset), packet.data() + offset,
                n);
    return m;
}

std::vector<Bytes> chunks(const Bytes& packet, uint8_t flag = 0x12)
{
    return chunksOfPacket(packet, flag);
}

struct Delivery {
    VNPacketReceiver::Result::Kind kind;
    uint32_t id;
    int32_t flag;
    Bytes bytes;

    bool operator==(const Delivery& o) const
    {
        return kind == o.kind && id == o.id && flag == o.flag && bytes == o.bytes;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Delivery for failures to print readably.
void PrintTo(const Delivery& d, std::ostream* os)
{
    *os << "{kind " << d.kind << ", id 0x" << std::hex << d.id << ", flag 0x" << d.flag << std::dec << ", "
        << d.bytes.size() << " bytes}";
}

constexpr auto kData = VNPacketReceiver::Result::Data;
constexpr auto kSpecial = VNPacketReceiver::Result::Special;

// The defaults describe an uncompressed case on a device type that uses chunks, so rows only name
// what differs. Type "98" selects the mode in which messages pass whole.
struct Case {
    std::string name;
    std::vector<Bytes> messages;
    std::vector<Delivery> expected;
    bool compressed = false;
    std::string deviceType = "97";
};

// One receiver serves all messages of a case, which lets state left by one affect the next. The
// payload is copied before the next feed, so the comparison does not depend on how long the memory
// behind res.data stays valid.
std::vector<Delivery> run(const Case& c)
{
    VNPacketReceiver r(VNPacketReceiver::isChunkedType(c.deviceType));
    std::vector<Delivery> out;
    for (const auto& m : c.messages) {
        const auto res = r.feed(m.data(), m.size(), c.compressed);
        if (res.kind != VNPacketReceiver::Result::None)
            out.push_back({res.kind, res.id, res.flag, Bytes(res.data, res.data + res.length)});
    }
    return out;
}

std::vector<Bytes> concat(std::vector<std::vector<Bytes>> parts)
{
    std::vector<Bytes> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(NativeReceive, EachMessageIsDeliveredOnceOrDroppedWithoutHarm)
{
    const Bytes body200 = pattern(200);
    const Bytes p200 = packet(0x00030004, 200, body200);
    const auto c200 = chunks(p200);  // 183 + 25 packet bytes

    // Zeros with a counter at every 50th byte: index 50 holds 1, index 3950 holds 79. The packet
    // built from it needs several chunks only if the compressed body exceeds 175 bytes, because 8
    // of the first chunk's 183 packet bytes are header.
    Bytes compressible(4000);
    for (size_t i = 0; i < compressible.size(); ++i)
        compressible[i] = static_cast<uint8_t>(i % 50 == 0 ? i / 50 : 0);
    const Bytes lzo = lzoCompress(compressible.data(), compressible.size());
    const Bytes pLzo = packet(0x00010002, static_cast<int32_t>(lzo.size()), lzo);

    // One body inflates to the limit itself and the other to one byte more, so the two cases pin
    // the comparison as inclusive.
    const Bytes exact(kMaxInflatedBytes, 0x5A);
    const Bytes lzoExact = lzoCompress(exact.data(), exact.size());
    const Bytes over(kMaxInflatedBytes + 1, 0x5A);
    const Bytes lzoOver = lzoCompress(over.data(), over.size());

    // An empty direct frame still delivers something: the bytes between its 13-byte header and the
    // closing F7.
    const Bytes direct = buildDirectFrame(0x3800, nullptr, 0, 0);
    const Bytes directData(direct.begin() + 13, direct.end() - 1);

    Bytes badChecksum = c200[1];
    badChecksum[7] ^= 0x01;
    // The nibble pairs start at byte 13, so byte 20 is a nibble of the fourth packet byte, and
    // 0x10 is the smallest value that no longer fits one.
    Bytes badNibble = c200[1];
    badNibble[20] = 0x10;

    const Bytes small = pattern(10);
    const Bytes pSmall = packet(0x40, 10, small);

    // An empty expectation means nothing may be delivered. In the wrong-offset row the chunk
    // covers bytes 190 to 207 and so reaches the end of the 208-byte packet; only the gap from 183
    // to 189 rules it out. A repeated last chunk finds no packet in progress and adds nothing,
    // while a repeated whole packet is delivered again. Address 0x3900 comes out as Special from a
    // chunked packet but as Data from a direct frame.
    const std::vector<Case> cases = {
        {"two chunks, uncompressed", c200, {{kData, 0x00030004, 0x12, body200}}},
        {"chunk flag travels", chunks(pSmall, 0x11), {{kData, 0x40, 0x11, small}}},
        {"compressed multi-chunk", chunks(pLzo), {{kData, 0x00010002, 0x12, compressible}}, true},
        {"last chunk twice", concat({c200, {c200[1]}}), {{kData, 0x00030004, 0x12, body200}}},
        {"whole packet twice", concat({c200, c200}),
         {{kData, 0x00030004, 0x12, body200}, {kData, 0x00030004, 0x12, body200}}},
        {"direct frame in the middle discards the packet", {c200[0], direct, c200[1]},
         {{kData, 0x3800, 0x11, directData}}},
        {"wrong checksum is still used", {c200[0], badChecksum}, {{kData, 0x00030004, 0x12, body200}}},
        {"nibble above 0x0F drops the chunk", {c200[0], badNibble}, {}},
        {"corrupt chunk, then a clean repeat", {c200[0], badNibble, c200[1]}, {{kData, 0x00030004, 0x12, body200}}},
        {"continuation without a first chunk", {c200[1]}, {}},
        {"continuation at the wrong offset", {c200[0], chunkAt(p200, 190, 18)}, {}},
        {"new first chunk restarts", {c200[0], c200[0], c200[1]}, {{kData, 0x00030004, 0x12, body200}}},
        {"first chunk shorter than the header", {chunkAt(packet(0x40, 0, {}), 0, 7)}, {}},
        {"length above 16,375 dropped", chunks(packet(0x40, 16376, pattern(20))), {}},
        {"negative length dropped", chunks(packet(0x40, -1, pattern(20))), {}},
        {"empty body, compression on", chunks(packet(0x40, 0, {})), {{kData, 0x40, 0x12, {}}}, true},
        {"empty body, compression off", chunks(packet(0x40, 0, {})), {{kData, 0x40, 0x12, {}}}},
        {"extra body bytes are cut at the length", chunks(packet(0x40, 3, pattern(10))),
         {{kData, 0x40, 0x12, pattern(3)}}},
        {"inflates to exactly 50,000", chunks(packet(0x41, static_cast<int32_t>(lzoExact.size()), lzoExact)),
         {{kData, 0x41, 0x12, exact}}, true},
        {"inflates beyond 50,000", chunks(packet(0x41, static_cast<int32_t>(lzoOver.size()), lzoOver)), {}, true},
        {"body that is not LZO", chunks(packet(0x41, 5, {1, 2, 3, 4, 5})), {}, true},
        {"special address goes to boot handling", chunks(packet(0x500000D, 4, le32(0x0001000A))),
         {{kSpecial, 0x500000D, 0x12, le32(0x0001000A)}}, true},
        {"special address is not inflated", chunks(packet(0x3900, 3, {9, 8, 7})), {{kSpecial, 0x3900, 0x12, {9, 8, 7}}},
         true},
        {"other device types pass messages whole", {{0xF0, 0x21, 0x25, 0x01, 0x02, 0xF7}},
         {{kData, 0, 0, {0xF0, 0x21, 0x25, 0x01, 0x02}}}, false, "98"},
        {"prefix F0 21 48 passes", {{0xF0, 0x21, 0x48, 0x01, 0x02, 0xF7}}, {{kData, 0, 0, {0xF0, 0x21, 0x48, 0x01, 0x02}}},
         false, "98"},
        {"prefix F0 22 25 does not", {{0xF0, 0x22, 0x25, 0x01, 0x02, 0xF7}}, {}, false, "98"},
        {"four bytes or fewer ignored", {{0xF0, 0x21, 0x25, 0xF7}}, {}, false, "98"},
        {"direct frame shorter than 14 bytes", {Bytes(direct.begin(), direct.begin() + 13)}, {}},
        {"direct frame with data", {buildDirectFrame(0x3900, small.data(), 2, 0)},
         {{kData, 0x3900, 0x11, {0x00, 0x01, 0x00, 0x0E, 0x0F, 0x0E}}}},
        {"chunk shorter than its header", {Bytes(c200[0].begin(), c200[0].begin() + 12)}, {}},
        {"chunk without its F7", {c200[0], Bytes(c200[1].begin(), c200[1].end() - 1)},
         {{kData, 0x00030004, 0x12, body200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c), c.expected);
    }

    // A length no packet can have is refused at its first chunk. A short body
    // is never delivered either way, so what shows the refusal is that nothing
    // stays waiting for the rest (a full 16,376-byte body cannot be chunked:
    // the chunk header counts at most 16,383 packet bytes).
    const std::pair<int32_t, bool> lengths[] = {{16375, true}, {16376, false}, {INT32_MAX, false}, {-1, false}};
    // 16,375 body bytes plus the 8 header bytes make exactly 16,383, which is why that length
    // still waits. A new receiver for each length keeps an earlier wait from showing up as a later
    // one.
    for (const auto& [length, waits] : lengths) {
        SCOPED_TRACE(length);
        VNPacketReceiver r;
        for (const Bytes& m : chunks(packet(0x40, length, pattern(20))))
            EXPECT_EQ(r.feed(m.data(), m.size(), false).kind, VNPacketReceiver::Result::None);
        EXPECT_EQ(r.hasPacketInProgress(), waits);
    }
}

TEST(NativeReceive, ChunkCarriesHeaderAndBodyAtTheRightOffsets)
{
    // 200 body bytes: the first chunk holds the 8 header bytes and 175 body
    // bytes, the second the last 25 at packet offset 183.
    const Bytes body = pattern(200);
    const auto c = chunks(packet(7, 200, body));
    ASSERT_EQ(c.size(), 2u);
    VNPacketReceiver r;
    EXPECT_EQ(r.feed(c[0].data(), c[0].size(), false).kind, VNPacketReceiver::Result::None);
    EXPECT_TRUE(r.hasPacketInProgress());
    const auto d = r.feed(c[1].data(), c[1].size(), false);
    EXPECT_EQ(d.kind, VNPacketReceiver::Result::Data);
    // The delivered length leaves out the 8 header bytes.
    EXPECT_EQ(d.length, 200u);
    EXPECT_FALSE(r.hasPacketInProgress());
}

TEST(NativeReceive, RandomBytesNeverCrashOrDeliverGarbageLengths)
{
    // The fixed seed lets a failure be repeated with the same build. The top byte is used because
    // the low bits of such a generator repeat after short periods.
    uint32_t x = 99;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        return static_cast<uint8_t>(x >> 24);
    };
    // Shared by all rounds, so leftovers of one message meet the next.
    VNPacketReceiver r;
    for (int i = 0; i < 20000; ++i) {
        // Sizes run from 0 to 423 bytes, below and above a full 380-byte chunk.
        Bytes m(static_cast<size_t>(next() % 64 + next() % 4 * 120));
        // Every third message holds only values up to 0x0F, so its body gets past the nibble check
        // and reaches the code behind it.
        for (auto& b : m)
            b = next() & (i % 3 == 0 ? 0x0F : 0xFF);
        if (m.size() > 3) {
            m[0] = 0xF0;
            m[1] = 0x21;
            m[2] = 0x25;
        }
        if (m.size() > 12 && i % 2 == 0)
            m[11] = m[12] = 0;  // first chunks with random headers
        // Compression is off in every fourth round. Those rounds have even numbers, as do the
        // forced first chunks, so first chunks are tried both with and without inflating.
        const auto res = r.feed(m.data(), m.size(), i % 4 != 0);
        if (res.kind != VNPacketReceiver::Result::None) {
            EXPECT_LE(res.length, kMaxInflatedBytes);
        }
    }
}
