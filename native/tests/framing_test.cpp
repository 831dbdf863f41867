/*
 * Checks the wire format from the smallest piece up: nibble coding and its checksum, direct
 * frames, packets cut into chunks, and finally chunks put back together by VNPacketReceiver. Many
 * expected bytes are written out as literals, so a change that breaks building and parsing in the
 * same way still shows. The tests share no state. A message is used up by chunksOf, because
 * building its chunks moves it on to its final state.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "VNFraming.h"
#include "VNMIDIMessage.h"
#include "VNPacketReceiver.h"

using namespace VNFraming;
using Bytes = std::vector<uint8_t>;

namespace {

// Byte i is seed + 7 * i modulo 256, so pattern(4) is 1, 8, 15, 22. As 7 is odd, any 256
// neighbouring bytes all differ, and a byte that lands a few places off shows up in a comparison.
Bytes pattern(size_t n, uint8_t seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// Every chunk of a message, sent the way the queue sends it.
std::vector<Bytes> chunksOf(VNMIDIMessage& m)
{
    std::vector<Bytes> out;
    // Ends only when buildNextChunk has set LastChunkSent, so a second call for the same message
    // returns no chunks.
    while (m.state != VNMIDIMessage::LastChunkSent) {
        out.emplace_back();
        m.buildNextChunk(out.back());
    }
    return out;
}

}  // namespace

TEST(NativeFraming, NibbleCodeAndChunkChecksum)
{
    // The sum adds the nibbles and keeps seven bits: "abc" gives 6+1+6+2+6+3 = 24 = 0x18, while
    // five 0xFF bytes give 150, which wraps to 22.
    struct Case {
        Bytes in;
        Bytes nibbles;
        uint8_t sum;
    } cases[] = {
        {{0x12, 0x34}, {0x01, 0x02, 0x03, 0x04}, 0x0A},
        {{'a', 'b', 'c'}, {0x06, 0x01, 0x06, 0x02, 0x06, 0x03}, 0x18},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes(10, 0x0F), (10 * 15) & 0x7F},
        {{}, {}, 0},
    };
    for (const auto& c : cases) {
        Bytes out(c.in.size() * 2);
        EXPECT_EQ(encodeNibbles(out.data(), c.in.data(), c.in.size()), c.sum);
        EXPECT_EQ(out, c.nibbles);
        Bytes back(c.in.size());
        EXPECT_EQ(decodeNibbles(back.data(), out.data(), out.size()), c.sum);
        EXPECT_EQ(back, c.in);
        EXPECT_EQ(nibbleChecksum(out.data(), out.size()), c.sum);
    }
}

TEST(NativeFraming, NibbleCodeRefusesOversizeInputAndOutOfRangeNibbles)
{
    Bytes big(kMaxNibbleEncodeBytes + 1, 0x55);
    // The 0xEE filling makes a write visible. The returned 0 alone would not tell a refusal from
    // empty input, whose checksum is 0 too.
    Bytes out(big.size() * 2, 0xEE);
    EXPECT_EQ(encodeNibbles(out.data(), big.data(), big.size()), 0);
    EXPECT_EQ(out, Bytes(big.size() * 2, 0xEE));  // nothing written

    // 0x10 is the smallest value that is not a nibble.
    const Bytes bad = {0x01, 0x10};
    uint8_t b = 0;
    EXPECT_FALSE(decodeNibbles(&b, bad.data(), bad.size()).has_value());
}

TEST(NativeFraming, DirectFramesMatchTheUnitsBytes)
{
    const Bytes softState = {0xF0, 0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C,
                             0x11, 0x00, 0x00, 0x38, 0x00, 0x0E, 0x0A, 0xF7};
    const Bytes apply = {0xF0, 0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C,
                         0x12, 0x00, 0x00, 0x3A, 0x00, 0x0E, 0x0D, 0xF7};
    EXPECT_EQ(buildSoftStateRequest(), softState);
    EXPECT_EQ(buildDirectFrame(0x3800, nullptr, 0, 0), softState);
    EXPECT_EQ(buildApplyFrame(), apply);
    EXPECT_EQ(directFrameChecksum(softState.data() + 1, 12), 0xEA);
    // Between the two frames byte 8 grows by 1 and byte 11 by 2, so the checksum rises by 3, from
    // 0xEA to 0xED. It travels as two nibbles (0E 0D) because bytes inside a SysEx message must
    // stay below 0x80.
    EXPECT_EQ(directFrameChecksum(apply.data() + 1, 12), 0xED);

    // Data travels as nibbles; the checksum covers them.
    const Bytes data = {0xAB, 0x01};
    const Bytes f = buildDirectFrame(0x01020304, data.data(), data.size(), 0);
    ASSERT_EQ(f.size(), kMinDirectFrameBytes + 2 + 4);  // and two checksum nibbles
    EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 17), (Bytes{0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x00, 0x01}));
    // The 16 bytes after F0 are eight up to and including the kind, four of address and four data
    // nibbles.
    const uint8_t sum = directFrameChecksum(f.data() + 1, 16);
    EXPECT_EQ(f[17], sum >> 4);
    EXPECT_EQ(f[18], sum & 0x0F);

    const auto parsed = parseDirectFrame(f.data(), f.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, 0x01020304u);
    EXPECT_EQ(parsed->kind, 0x11);
    // The parser leaves the two checksum nibbles at the end of the data, so the length is 6 for
    // two data bytes, and a caller has to allow for them.
    EXPECT_EQ(Bytes(parsed->data, parsed->data + parsed->length), (Bytes{0x0A, 0x0B, 0x00, 0x01, static_cast<uint8_t>(sum >> 4), static_cast<uint8_t>(sum & 0x0F)}));
    EXPECT_FALSE(parseDirectFrame(f.data(), 13));  // shorter than any direct frame
}

TEST(NativeFraming, ChunkSizesAndHeaders)
{
    // A chunk with n packet bytes is 14 + 2n bytes long: 13 in front, two nibbles per byte, and
    // F7. So 8 bytes give 30 and 183 give 380. Length and offset are each split into seven-bit
    // halves, low half first: 300 is 2C 02, or 44 + 2 * 128.
    struct Case {
        size_t payload;                 // uncompressed payload bytes
        size_t chunks;
        std::vector<size_t> messageSizes;
        std::vector<Bytes> lengthAndOffset;  // message bytes 9..12 per chunk
    } cases[] = {
        // An empty payload: 8-byte packet, one chunk, body 28 bytes.
        {0, 1, {30}, {{0x08, 0x00, 0x00, 0x00}}},
        // 183-byte packet: one full chunk.
        {175, 1, {380}, {{0x37, 0x01, 0x00, 0x00}}},
        // 184 bytes: 183 at offset 0, then 1 at offset 183 (37 01).
        {176, 2, {380, 16}, {{0x38, 0x01, 0x00, 0x00}, {0x38, 0x01, 0x37, 0x01}}},
        // 300 bytes: every chunk says 2C 02.
        {292, 2, {380, 2 + 12 + 2 * 117}, {{0x2C, 0x02, 0x00, 0x00}, {0x2C, 0x02, 0x37, 0x01}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto m = VNMIDIMessage::create(0x00020003, pattern(c.payload), 0x12, false);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->totalLen, c.payload + 8);
        const auto chunks = chunksOf(*m);
        ASSERT_EQ(chunks.size(), c.chunks);
        for (size_t i = 0; i < chunks.size(); ++i) {
            const Bytes& ch = chunks[i];
            EXPECT_EQ(ch.size(), c.messageSizes[i]);
            EXPECT_EQ(Bytes(ch.begin(), ch.begin() + 7), (Bytes{0xF0, 0x21, 0x25, 0x4B, 0x58, 0x00, 0x00}));
            EXPECT_EQ(ch[8], 0x12);
            EXPECT_EQ(Bytes(ch.begin() + 9, ch.begin() + 13), c.lengthAndOffset[i]);
            // The checksum covers the body nibbles alone, hence the 13 bytes skipped in front and
            // the 14 taken off the size, which include F7.
            EXPECT_EQ(ch[7], nibbleChecksum(ch.data() + 13, ch.size() - 14));
            EXPECT_EQ(ch.back(), 0xF7);
        }
    }
    // The first chunk starts with the packet header: address and body
    // length, little-endian, in nibbles.
    auto m = VNMIDIMessage::create(0x00020003, pattern(4), 0x11, false);
    const auto ch = chunksOf(*m);
    // Sixteen nibbles are the eight bytes 03 00 02 00 04 00 00 00: bytes run low to high, but
    // within a byte the high nibble comes first.
    EXPECT_EQ(Bytes(ch[0].begin() + 13, ch[0].begin() + 29),
              (Bytes{0, 3, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}));
}

TEST(NativeFraming, EmptyAndSpecialPacketsAreNeverCompressed)
{
    // Compression is asked for here, yet the packet must be the bare header with a body length of
    // zero.
    auto empty = VNMIDIMessage::create(0x10001, {}, 0x11, true);
    EXPECT_EQ(empty->packet, (Bytes{0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0}));

    const Bytes zeros(1000, 0);
    auto packed = buildPacket(0x10001, zeros.data(), zeros.size(), true);
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->size(), 100u);
    EXPECT_TRUE(isSpecialId(0x3900));
    for (uint32_t id : {0x3800u, 0x3900u, 0x500000Au, 0x500000Bu, 0x500000Cu, 0x500000Du})
        EXPECT_TRUE(isSpecialId(id)) << id;
    // 0x3A00, the address in the apply frame, is not special although 0x3800 is, and 0x500000E
    // lies just past the last special id above.
    for (uint32_t id : {0x3A00u, 0x500000Eu, 0u, 0x10001u})
        EXPECT_FALSE(isSpecialId(id)) << id;
}

TEST(NativeFraming, PacketsBeyondTheFourteenBitLengthAreRefused)
{
    // The length sent with each chunk counts the eight header bytes as well, so the limit on the
    // body has to leave room for them.
    const Bytes fits = pattern(kMaxBodyBytes);
    const Bytes over = pattern(kMaxBodyBytes + 1);
    EXPECT_TRUE(buildPacket(1, fits.data(), fits.size(), false));
    EXPECT_FALSE(buildPacket(1, over.data(), over.size(), false));
    EXPECT_EQ(VNMIDIMessage::create(1, over, 0x12, false), nullptr);
    // Compression decides: what shrinks below the limit goes.
    const Bytes zeros(40000, 0);
    EXPECT_TRUE(buildPacket(1, zeros.data(), zeros.size(), true));
    // Incompressible bytes stay too long.
    Bytes noise(20000);
    // A fixed start value gives the same noise on every run. The bytes come from bits 16 to 23
    // because the low bits of such a generator repeat after short periods and could be compressed.
    uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    EXPECT_FALSE(buildPacket(1, noise.data(), noise.size(), true));
}

TEST(NativeFraming, CompressedPacketsSurviveTheRoundTrip)
{
    // 50000 bytes exceed a 14-bit length and pass only because they compress: with every fifth
    // byte zeroed, the pattern repeats after 1280 bytes.
    for (size_t n : {1u, 183u, 5000u, 16000u, 50000u}) {
        SCOPED_TRACE(n);
        Bytes payload = pattern(n, 3);
        for (size_t i = 0; i < n; i += 5)
            payload[i] = 0;
        auto m = VNMIDIMessage::create(0x00050001, payload, 0x12, true);
        ASSERT_NE(m, nullptr);
        VNPacketReceiver receiver;
        VNPacketReceiver::Result last;
        int deliveries = 0;
        for (const auto& ch : chunksOf(*m)) {
            last = receiver.feed(ch.data(), ch.size(), true);
            // Any result other than None counts, so an error also stops the loop and then fails
            // the check of the kind.
            if (last.kind != VNPacketReceiver::Result::None)
                ++deliveries;
            if (deliveries == 1)
                break;
        }
        // The chunks are gone once the loop ends, while the receiver still lives, so last.data
        // must not point into a chunk.
        ASSERT_EQ(deliveries, 1);
        EXPECT_EQ(last.kind, VNPacketReceiver::Result::Data);
        EXPECT_EQ(last.id, 0x00050001u);
        EXPECT_EQ(last.flag, 0x12);
        EXPECT_EQ(Bytes(last.data, last.data + last.length), payload);
    }
}
