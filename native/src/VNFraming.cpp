/*
 * Converts between payloads and the System Exclusive messages that carry them. On the chunked path
 * a payload is optionally compressed, given an id and length header, then cut into messages whose
 * bytes travel as nibbles; the parser reverses one message at a time. The direct path puts an
 * address and nibble data in a single frame with a different checksum. The functions keep no
 * transfer state: only the one-time LZO setup and a per-thread work buffer outlive a call.
 */
#include "VNFraming.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace VNFraming {

namespace {

// LZO has to be initialised before its other calls. With call_once, threads arriving together wait
// until the first has finished.
void ensureLzo()
{
    static std::once_flag once;
    std::call_once(once, [] { lzo_init(); });
}

void putLE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 24));
}

}  // namespace

// Splits each byte high nibble first and returns the sum of the nibbles, cut to 7 bits so that it
// is a legal data byte. A5 3C becomes 0A 05 03 0C with sum 30. The output needs room for 2 * count
// bytes; a count over the limit writes nothing and returns 0.
uint8_t encodeNibbles(uint8_t* out, const uint8_t* bytes, size_t count)
{
    if (count > kMaxNibbleEncodeBytes)
        return 0;
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t hi = bytes[i] >> 4;
        const uint8_t lo = bytes[i] & 0x0F;
        out[2 * i] = hi;
        out[2 * i + 1] = lo;
        sum += hi + lo;
    }
    return static_cast<uint8_t>(sum & 0x7F);
}

// Computes the same sum as encodeNibbles, so the two can be compared. An odd last nibble is
// ignored. On failure, pairs before the bad one have already been written to out.
std::optional<uint8_t> decodeNibbles(uint8_t* out, const uint8_t* nibbles, size_t count)
{
    const size_t pairs = count / 2;
    unsigned sum = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const uint8_t hi = nibbles[2 * i];
        const uint8_t lo = nibbles[2 * i + 1];
        // OR-ing tests both halves at once: 03 with 10 gives 13, which is above 0F.
        if ((hi | lo) > 0x0F)
            return std::nullopt;
        out[i] = static_cast<uint8_t>((hi << 4) | lo);
        sum += hi + lo;
    }
    return static_cast<uint8_t>(sum & 0x7F);
}

uint8_t nibbleChecksum(const uint8_t* nibbles, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += nibbles[i];
    return static_cast<uint8_t>(sum & 0x7F);
}

// Adds one extra per byte, so the length counts as well: 10 20 gives 11 + 21 = 32 in hex, and an
// additional zero byte would change the result. All 8 bits are kept because the caller sends the
// sum as two nibbles.
uint8_t directFrameChecksum(const uint8_t* body, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += body[i] + 1u;
    return static_cast<uint8_t>(sum & 0xFF);
}

bool isSpecialId(uint32_t id)
{
    switch (id) {
    case kSoftStatePing:
    case kLoaderStatus:
    case kBootPackHeader:
    case kBootPackEnd:
    case kBootPacket:
    case kBootStatus:
        return true;
    default:
        return false;
    }
}

std::vector<uint8_t> lzoCompress(const uint8_t* data, size_t length)
{
    ensureLzo();
    // LZO1X-1's worst case is n + n/16 + 64 + 3.
    std::vector<uint8_t> out(length + length / 16 + 64 + 3);
    // The compressor needs this scratch memory. One buffer per thread avoids allocating it on each
    // call and keeps concurrent compressions apart.
    thread_local std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint outLength = out.size();
    if (lzo1x_1_compress(data, length, out.data(), &outLength, work.data()) != LZO_E_OK)
        return {};
    out.resize(outLength);
    return out;
}

// The caller's limit serves as the buffer size, since the expanded length is not known beforehand.
// Data that would expand beyond it fails in the bounds-checked decompressor and leaves out empty.
bool lzoDecompress(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t limit)
{
    ensureLzo();
    out.resize(limit);
    lzo_uint outLength = limit;
    const int r = lzo1x_decompress_safe(data, length, out.data(), &outLength, nullptr);
    if (r != LZO_E_OK) {
        out.clear();
        return false;
    }
    out.resize(outLength);
    return true;
}

// The length field counts the body as sent, after compression, without the header. An empty
// payload takes the plain branch even when compression is requested, and gives a header with
// length 0.
std::optional<std::vector<uint8_t>> buildPacket(uint32_t id, const uint8_t* payload, size_t length, bool compress)
{
    std::vector<uint8_t> packet;
    if (compress && length > 0) {
        std::vector<uint8_t> body = lzoCompress(payload, length);
        // LZO output is never empty for input that is not: an empty body is
        // a compressor that could not run, and nothing is sent.
        if (body.empty() || body.size() > kMaxBodyBytes)
            return std::nullopt;
        packet.reserve(kPacketHeaderBytes + body.size());
        putLE32(packet, id);
        putLE32(packet, static_cast<uint32_t>(body.size()));
        packet.insert(packet.end(), body.begin(), body.end());
    } else {
        if (length > kMaxBodyBytes)
            return std::nullopt;
        packet.reserve(kPacketHeaderBytes + length);
        putLE32(packet, id);
        putLE32(packet, static_cast<uint32_t>(length));
        if (length > 0)
            packet.insert(packet.end(), payload, payload + length);
    }
    return packet;
}

// Appends one complete message after whatever sysexOut already holds. packetLength and offset
// describe the whole packet, not this chunk; n beyond the chunk maximum is cut, so the caller must
// split first.
void appendChunk(std::vector<uint8_t>& sysexOut, uint8_t flag, uint16_t packetLength, uint16_t offset,
                 const uint8_t* packetBytes, size_t n)
{
    n = std::min(n, kMaxChunkPacketBytes);
    const size_t start = sysexOut.size();
    sysexOut.resize(start + 2 + kChunkHeaderBytes + 2 * n);
    // Take the pointer only after the resize, which may move the buffer.
    uint8_t* m = sysexOut.data() + start;
    m[0] = kSysExStart;
    std::memcpy(m + 1, kChunkMagic, sizeof kChunkMagic);
    m[5] = 0;
    m[6] = 0;
    m[8] = flag;
    m[9] = packetLength & 0x7F;
    // Both 16-bit fields are split into 7-bit halves, low first: 300 becomes 44 and 2, as 2 * 128
    // + 44 = 300. The high half remains a legal data byte for values up to 16383.
    m[10] = static_cast<uint8_t>(packetLength >> 7);
    m[11] = offset & 0x7F;
    m[12] = static_cast<uint8_t>(offset >> 7);
    // Encodes straight into the message and stores the returned sum, which covers the nibbles but
    // not the flag, length or offset.
    m[7] = encodeNibbles(m + 13, packetBytes, n);
    m[13 + 2 * n] = kSysExEnd;
}

std::vector<std::vector<uint8_t>> chunksOfPacket(const std::vector<uint8_t>& packet, uint8_t flag)
{
    std::vector<std::vector<uint8_t>> chunks;
    const auto total = static_cast<uint16_t>(packet.size());
    size_t offset = 0;
    // The body runs before the test, so an empty packet still produces one chunk.
    do {
        const size_t n = std::min(kMaxChunkPacketBytes, packet.size() - offset);
        chunks.emplace_back();
        appendChunk(chunks.back(), flag, total, static_cast<uint16_t>(offset), packet.data() + offset, n);
        offset += n;
    } while (offset < packet.size());
    return chunks;
}

// Reads fixed positions without comparing the magic. The received and the computed sum are both
// handed back, leaving the comparison to the caller. TooShort leaves out untouched; Corrupt leaves
// the header fields filled and bytes empty.
ChunkParse parseChunk(const uint8_t* message, size_t length, ParsedChunk& out)
{
    if (length < kMinChunkMessageBytes)
        return ChunkParse::TooShort;
    out.checksum = message[7];
    out.flag = message[8];
    out.packetLength = static_cast<uint16_t>(message[10] * 128 + message[9]);
    out.offset = static_cast<uint16_t>(message[12] * 128 + message[11]);

    const uint8_t* nibbles = message + 13;
    const uint8_t* end = message + length;
    const uint8_t* stop = std::find(nibbles, end, kSysExEnd);
    // Data ends at the first F7, or at the message's end if there is none. Clearing the lowest bit
    // drops an unpaired nibble: 7 becomes 6.
    const size_t count = static_cast<size_t>(stop - nibbles) & ~size_t{1};
    out.bytes.resize(count / 2);
    const auto sum = decodeNibbles(out.bytes.data(), nibbles, count);
    if (!sum) {
        out.bytes.clear();
        return ChunkParse::Corrupt;
    }
    out.computedSum = *sum;
    return ChunkParse::Ok;
}

// A null data pointer stands for length zero bytes. mode is added to the request kind to form the
// kind byte.
std::vector<uint8_t> buildDirectFrame(uint32_t address, const uint8_t* data, size_t length, int mode)
{
    std::vector<uint8_t> m;
    m.reserve(kMinDirectFrameBytes + 2 * length);
    m.push_back(kSysExStart);
    m.insert(m.end(), std::begin(kDirectMagic), std::end(kDirectMagic));
    m.push_back(static_cast<uint8_t>(kKindRequest + mode));
    m.push_back(static_cast<uint8_t>(address >> 24));
    m.push_back(static_cast<uint8_t>(address >> 16));
    m.push_back(static_cast<uint8_t>(address >> 8));
    m.push_back(static_cast<uint8_t>(address));
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data != nullptr ? data[i] : 0;
        m.push_back(b >> 4);
        m.push_back(b & 0x0F);
    }
    // The sum starts after F0 and is taken before its own nibbles are appended, so it covers
    // magic, kind, address and data.
    const uint8_t sum = directFrameChecksum(m.data() + 1, m.size() - 1);
    m.push_back(sum >> 4);
    m.push_back(sum & 0x0F);
    m.push_back(kSysExEnd);
    return m;
}

std::vector<uint8_t> buildSoftStateRequest()
{
    return buildDirectFrame(kSoftStatePing, nullptr, 0, 0);
}

std::vector<uint8_t> buildApplyFrame()
{
    return buildDirectFrame(kFirmwareApply, nullptr, 0, 1);
}

bool hasDirectMagic(const uint8_t* message, size_t length)
{
    return length >= 1 + sizeof kDirectMagic && std::memcmp(message + 1, kDirectMagic, sizeof kDirectMagic) == 0;
}

// The data pointer refers into message and still points at undecoded nibbles, with length counting
// nibbles. The result is therefore usable only while the message buffer lives.
std::optional<DirectFrame> parseDirectFrame(const uint8_t* message, size_t length)
{
    if (length < kMinDirectFrameBytes || !hasDirectMagic(message, length))
        return std::nullopt;
    DirectFrame f;
    f.kind = message[8];
    f.address = (uint32_t{message[9]} << 24) | (uint32_t{message[10]} << 16) | (uint32_t{message[11]} << 8) |
                uint32_t{message[12]};
    f.data = message + 13;
    f.length = length - kMinDirectFrameBytes;
    return f;
}

}  // namespace VNFraming
