/*
 * Checks the wire codec from single nibbles up to whole packets, against fixed bytes and by round
 * trip. Most tests build a packet, split it into System Exclusive chunks, then parse those and
 * feed them to an assembler, expecting the original bytes back or a refusal. Payloads come from
 * seeded generators, so a failing case repeats exactly. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <random>

#include "PacketAssembler.h"
#include "UnitCodec.h"

using namespace vu;

namespace {

// Drops the first and last byte, the 0xF0 and 0xF7 around a message, so the message must hold at
// least two bytes.
Bytes body(const Bytes& message)
{
    return Bytes(message.begin() + 1, message.end() - 1);
}

Bytes randomBytes(size_t n, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, so the bytes are the same on
    // every run and platform.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

// Feeds every chunk; returns the payload of the one packet they make.
std::optional<ReceivedPacket> assemble(const std::vector<Bytes>& chunks)
{
    // One assembler sees all the chunks in order, as its progress through a packet carries over
    // from one to the next. A packet that never completes gives nullopt, just as a malformed one
    // does.
    PacketAssembler a;
    std::optional<ReceivedPacket> out;
    for (const Bytes& m : chunks) {
        auto c = wire::parseChunk(m);
        if (!c)
            return std::nullopt;
        auto r = a.feed(*c);
        if (r.status == PacketAssembler::Status::Malformed)
            return std::nullopt;
        if (r.status == PacketAssembler::Status::Complete)
            out = r.packet;
    }
    return out;
}

}  // namespace

TEST(VirtualUnitCodec, NibbleCodeGoldenValues)
{
    Bytes out;
    const uint8_t a[] = {0x12, 0x34};
    // The return value is the sum of the nibbles written: 1 + 2 + 3 + 4 = 0x0A here, and 6 + 1 + 6
    // + 2 + 6 + 3 = 0x18 for "abc" below.
    EXPECT_EQ(wire::encodeNibbles(a, 2, out), 0x0A);
    EXPECT_EQ(out, (Bytes{0x01, 0x02, 0x03, 0x04}));

    out.clear();
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(wire::encodeNibbles(abc, 3, out), 0x18);
    EXPECT_EQ(out, (Bytes{0x06, 0x01, 0x06, 0x02, 0x06, 0x03}));

    Bytes back;
    uint8_t sum = 0;
    EXPECT_TRUE(wire::decodeNibbles(out.data(), out.size(), back, sum));
    EXPECT_EQ(back, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(sum, 0x18);

    // 0x10 is more than four bits can hold, so decoding has to fail and not mask the value.
    const uint8_t bad[] = {0x10, 0x01};
    back.clear();
    EXPECT_FALSE(wire::decodeNibbles(bad, 2, back, sum));
}

TEST(VirtualUnitCodec, DirectFrameGoldenBytes)
{
    EXPECT_EQ(body(wire::buildDirectFrame(0x3800, {}, 0)),
              (Bytes{0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C, 0x11, 0x00, 0x00, 0x38, 0x00, 0x0E, 0x0A}));
    // Against the frame above, the kind byte is one higher and the address byte two higher, and
    // the checksum in the last two bytes rises by the same three, from 0x0E 0x0A to 0x0E 0x0D.
    EXPECT_EQ(body(wire::buildDirectFrame(0x3A00, {}, 1)),
              (Bytes{0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C, 0x12, 0x00, 0x00, 0x3A, 0x00, 0x0E, 0x0D}));

    const Bytes soft = {0xF0, 0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C, 0x11,
                        0x00, 0x00, 0x38, 0x00, 0x0E, 0x0A, 0xF7};
    auto f = wire::parseDirectFrame(soft);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->address, 0x3800u);
    EXPECT_EQ(f->kind, 0x11);
    EXPECT_TRUE(f->data.empty());
    EXPECT_TRUE(f->checksumOk);

    auto withData = wire::parseDirectFrame(wire::buildDirectFrame(0x01020304, {0xAB, 0x00, 0xFF}, 0));
    ASSERT_TRUE(withData);
    EXPECT_EQ(withData->address, 0x01020304u);
    EXPECT_EQ(withData->data, (Bytes{0xAB, 0x00, 0xFF}));
    EXPECT_TRUE(withData->checksumOk);

    Bytes corrupt = soft;
    // Index 13 is the checksum's high nibble. A wrong checksum still gives a parsed frame and is
    // reported only through checksumOk, so a caller has to look at that flag.
    corrupt[13] = 0x0F;
    ASSERT_TRUE(wire::parseDirectFrame(corrupt));
    EXPECT_FALSE(wire::parseDirectFrame(corrupt)->checksumOk);
}

TEST(VirtualUnitCodec, EmptyPayloadIsOneThirtyByteMessage)
{
    const Bytes packet = wire::buildPacket(0x90000, {}, true);
    // The packet header is eight bytes and starts with the address, low byte first: 0x90000
    // becomes 00 00 09 00. With 14 bytes of framing and two nibbles per packet byte, the message
    // is 14 + 2 * 8 = 30 bytes.
    EXPECT_EQ(packet, (Bytes{0x00, 0x00, 0x09, 0x00, 0, 0, 0, 0}));
    const auto chunks = wire::splitPacket(packet, 0x11);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 30u);
    EXPECT_EQ(body(chunks[0]).size(), 28u);
    const Bytes head = {0xF0, 0x21, 0x25, 0x4B, 0x58, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), chunks[0].begin()));
    EXPECT_EQ(chunks[0][8], 0x11);
    EXPECT_EQ(chunks[0][9], 8);
    EXPECT_EQ(chunks[0][10], 0);
}

TEST(VirtualUnitCodec, ChunkBoundariesAndLengthGroups)
{
    struct Case {
        size_t packetBytes;
        std::vector<size_t> chunkBytes;
        std::vector<std::pair<uint8_t, uint8_t>> offsets;
        std::pair<uint8_t, uint8_t> length;
    };
    // Lengths and offsets are written as two 7-bit groups, low group first: 183 is 1 * 128 + 55,
    // so 0x37 0x01, and 300 is 2 * 128 + 44, so 0x2C 0x02. A chunk carries at most 183 packet
    // bytes, so 184 spills one byte into a second chunk at offset 183. 16383 is the most that two
    // groups can express; its lists are empty, so only its length bytes and round trip are
    // checked.
    const Case cases[] = {
        {183, {183}, {{0, 0}}, {0x37, 0x01}},
        {184, {183, 1}, {{0, 0}, {0x37, 0x01}}, {0x38, 0x01}},
        {300, {183, 117}, {{0, 0}, {0x37, 0x01}}, {0x2C, 0x02}},
        {16383, {}, {}, {0x7F, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packetBytes);
        // The eight header bytes count towards the packet size, so the payload is that much
        // shorter.
        const Bytes payload = randomBytes(c.packetBytes - 8, 1);
        const Bytes packet = wire::buildPacket(0x1040003, payload, false);
        ASSERT_EQ(packet.size(), c.packetBytes);
        const auto chunks = wire::splitPacket(packet, 0x12);
        if (!c.chunkBytes.empty()) {
            ASSERT_EQ(chunks.size(), c.chunkBytes.size());
        }
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i][9], c.length.first);
            EXPECT_EQ(chunks[i][10], c.length.second);
            if (i < c.chunkBytes.size()) {
                EXPECT_EQ(chunks[i].size(), 14 + 2 * c.chunkBytes[i]);
            }
            if (i < c.offsets.size()) {
                EXPECT_EQ(chunks[i][11], c.offsets[i].first);
                EXPECT_EQ(chunks[i][12], c.offsets[i].second);
            }
            // The first and last byte are skipped because the System Exclusive markers are the
            // only ones allowed to have the high bit set.
            for (size_t k = 1; k + 1 < chunks[i].size(); ++k)
                ASSERT_LT(chunks[i][k], 0x80) << "not valid System Exclusive data";
        }
        auto back = assemble(chunks);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->body, payload);
        EXPECT_EQ(back->address, 0x1040003u);
        EXPECT_EQ(back->flag, 0x12);
    }
}

TEST(VirtualUnitCodec, SpecialAddressesStayUncompressed)
{
    const Bytes payload(100, 0x55);
    for (uint32_t a : {0x3800u, 0x3900u, 0x500000Au, 0x500000Bu, 0x500000Cu, 0x500000Du}) {
        EXPECT_TRUE(wire::isSpecialAddress(a));
        const Bytes packet = wire::buildPacket(a, payload, true);
        // Eight header bytes plus the 100 payload bytes unchanged, although compression was asked
        // for. The same payload at an ordinary address comes out shorter below.
        EXPECT_EQ(packet.size(), 108u);
    }
    EXPECT_FALSE(wire::isSpecialAddress(0x500000F));
    EXPECT_LT(wire::buildPacket(0x1080000, payload, true).size(), 108u);
}

TEST(VirtualUnitCodec, CompressedRoundTripOfEverySize)
{
    for (size_t n : {0, 1, 175, 176, 183, 1000, 8700, 16375}) {
        SCOPED_TRACE(n);
        // Words drawn from a small vocabulary: redundant like real payloads,
        // so even the largest one still fits a packet once compressed.
        const Bytes words = randomBytes(64, static_cast<unsigned>(n));
        std::mt19937 pick(static_cast<unsigned>(n));
        Bytes payload;
        while (payload.size() < n) {
            // Picks one of eight 8-byte words out of the 64 random bytes.
            const size_t row = 8 * (pick() % 8);
            for (size_t k = 0; k < 8 && payload.size() < n; ++k)
                payload.push_back(words[row + k]);
        }
        const Bytes packet = wire::buildPacket(0x1000000, payload, true);
        auto back = assemble(wire::splitPacket(packet, 0x11));
        ASSERT_TRUE(back);
        Bytes inflated;
        // An empty payload travels as an empty body, not as a compressed stream of nothing, so
        // there is nothing to inflate.
        if (n == 0) {
            EXPECT_TRUE(back->body.empty());
        } else {
            ASSERT_TRUE(wire::lzoDecompress(back->body.data(), back->body.size(), inflated));
            EXPECT_EQ(inflated, payload);
        }
    }
}

TEST(VirtualUnitCodec, AssemblerRefusesWhatTheFirmwareRefuses)
{
    const Bytes packet = wire::buildPacket(0x1000000, randomBytes(400, 7), false);
    const auto chunks = wire::splitPacket(packet, 0x11);
    // 400 payload bytes and the header make 408, split as 183 + 183 + 42.
    ASSERT_EQ(chunks.size(), 3u);

    auto corrupt = chunks;
    // The mask keeps the changed byte within seven bits, so the message is still valid System
    // Exclusive data when it is refused.
    corrupt[1][7] = static_cast<uint8_t>((corrupt[1][7] + 1) & 0x7F);
    EXPECT_FALSE(assemble(corrupt));

    auto swapped = chunks;
    std::swap(swapped[1], swapped[2]);
    EXPECT_FALSE(assemble(swapped));

    auto repeated = chunks;
    // The second copy again starts at offset 183, where the assembler has already moved on to 366.
    repeated.insert(repeated.begin() + 1, chunks[1]);
    EXPECT_FALSE(assemble(repeated));

    EXPECT_FALSE(assemble({chunks[1], chunks[2]}));

    // A new first chunk abandons the packet in progress and starts over.
    auto restarted = std::vector<Bytes>{chunks[0], chunks[1]};
    restarted.insert(restarted.end(), chunks.begin(), chunks.end());
    auto back = assemble(restarted);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body.size(), 400u);

    Bytes badNibble = chunks[0];
    badNibble[20] = 0x10;
    wire::ChunkError e;
    EXPECT_FALSE(wire::parseChunk(badNibble, &e));
    EXPECT_EQ(e, wire::ChunkError::BadNibble);
    Bytes odd = chunks[2];
    // Removes the byte just before the closing 0xF7, which leaves a nibble without its partner.
    odd.erase(odd.end() - 2);
    EXPECT_FALSE(wire::parseChunk(odd, &e));
    Bytes shortMsg = {0xF0, 0x21, 0x25, 0x4B, 0x58, 0xF7};
    EXPECT_FALSE(wire::parseChunk(shortMsg, &e));
    EXPECT_EQ(e, wire::ChunkError::TooShort);
}

TEST(VirtualUnitCodec, DecompressionIsBounded)
{
    const Bytes big(5000, 0);
    Bytes packed;
    ASSERT_TRUE(wire::lzoCompress(big.data(), big.size(), packed));
    Bytes out;
    // The last argument is the largest output allowed: 4999 is one byte short of the real size,
    // while 5000 fits exactly. The same vector is reused to show that the refused attempt leaves
    // nothing behind in the later result.
    EXPECT_FALSE(wire::lzoDecompress(packed.data(), packed.size(), out, 4999));
    EXPECT_TRUE(wire::lzoDecompress(packed.data(), packed.size(), out, 5000));
    EXPECT_EQ(out, big);
    // Random bytes are not a valid stream and have to end in a false return, even with the default
    // limit.
    const Bytes garbage = randomBytes(64, 3);
    EXPECT_FALSE(wire::lzoDecompress(garbage.data(), garbage.size(), out));
}
