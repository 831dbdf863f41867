/*
 * Builds and parses the two framed messages exchanged with the unit. On the chunk path,
 * buildPacket puts address and length before a body that may be LZO-compressed, splitPacket cuts
 * the result into chunks, and parseChunk turns each message back into packet bytes for reassembly.
 * Direct frames carry address and data in a single message with a different checksum. Both send
 * data bytes as two nibbles, which keeps them below 0x80 between the F0 and F7 markers.
 */
#include "UnitCodec.h"

#include <lzo/lzo1x.h>

#include <mutex>

namespace vu::wire {

namespace {

const uint8_t kChunkMagic[4] = {0x21, 0x25, 0x4B, 0x58};
const uint8_t kDirectMagic[7] = {0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C};

bool lzoReady()
{
    static std::once_flag once;
    static bool ok = false;
    // LZO has to be initialised before use. call_once makes concurrent first callers wait for the
    // result, and a failure is remembered, not retried.
    std::call_once(once, [] { ok = lzo_init() == LZO_E_OK; });
    return ok;
}

void putLe32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Payloads for these addresses go out raw even when the caller asks for compression.
bool isSpecialAddress(uint32_t address)
{
    switch (address) {
    case 0x3800:
    case 0x3900:
    case 0x500000A:
    case 0x500000B:
    case 0x500000C:
    case 0x500000D:
        return true;
    default:
        return false;
    }
}

// Appends to out, high nibble first, and returns the nibble sum in 7 bits. Bytes AB CD become 0A
// 0B 0C 0D with sum 46.
uint8_t encodeNibbles(const uint8_t* bytes, size_t count, Bytes& out)
{
    unsigned sum = 0;
    out.reserve(out.size() + 2 * count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t hi = bytes[i] >> 4;
        const uint8_t lo = bytes[i] & 0x0F;
        out.push_back(hi);
        out.push_back(lo);
        sum += hi + lo;
    }
    return static_cast<uint8_t>(sum & 0x7F);
}

// Also appends. On a value above 0x0F it stops, leaving in out the bytes decoded so far. An odd
// last nibble would be ignored, so both parsers check for an even count first.
bool decodeNibbles(const uint8_t* nibbles, size_t count, Bytes& out, uint8_t& sum)
{
    unsigned s = 0;
    out.reserve(out.size() + count / 2);
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint8_t hi = nibbles[i];
        const uint8_t lo = nibbles[i + 1];
        if (hi > 0x0F || lo > 0x0F) {
            sum = static_cast<uint8_t>(s & 0x7F);
            return false;
        }
        s += hi + lo;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    sum = static_cast<uint8_t>(s & 0x7F);
    return true;
}

// The length word counts the body as stored, after compression, not the expanded size. If
// compression fails, the payload is sent raw.
Bytes buildPacket(uint32_t address, const Bytes& payload, bool compress)
{
    Bytes packet;
    putLe32(packet, address);
    if (compress && !payload.empty() && !isSpecialAddress(address)) {
        Bytes body;
        if (lzoCompress(payload.data(), payload.size(), body)) {
            putLe32(packet, static_cast<uint32_t>(body.size()));
            packet.insert(packet.end(), body.begin(), body.end());
            return packet;
        }
    }
    putLe32(packet, static_cast<uint32_t>(payload.size()));
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Bytes buildChunk(const Bytes& packet, size_t offset, uint8_t flag, size_t maxBytes)
{
    const size_t n = offset < packet.size() ? std::min(maxBytes, packet.size() - offset) : 0;
    Bytes msg;
    msg.reserve(2 + kChunkHeaderBytes + 2 * n);
    msg.push_back(0xF0);
    msg.insert(msg.end(), kChunkMagic, kChunkMagic + 4);
    msg.push_back(0);
    msg.push_back(0);
    msg.push_back(0);  // checksum, filled below
    msg.push_back(flag & 0x7F);
    const size_t total = packet.size();
    // Length and offset are 14-bit values in two 7-bit bytes, low part first: 300 becomes 0x2C
    // 0x02. The packet therefore has to stay below 16384 bytes.
    msg.push_back(static_cast<uint8_t>(total & 0x7F));
    msg.push_back(static_cast<uint8_t>((total >> 7) & 0x7F));
    msg.push_back(static_cast<uint8_t>(offset & 0x7F));
    msg.push_back(static_cast<uint8_t>((offset >> 7) & 0x7F));
    const uint8_t sum = encodeNibbles(packet.data() + offset, n, msg);
    // Index 7 follows F0, four magic bytes and two zeros. The sum covers the data nibbles only,
    // not the header.
    msg[7] = sum;
    msg.push_back(0xF7);
    return msg;
}

std::vector<Bytes> splitPacket(const Bytes& packet, uint8_t flag)
{
    std::vector<Bytes> chunks;
    size_t offset = 0;
    // The body runs at least once, so an empty packet still yields one chunk. The step has to
    // equal buildChunk's default maxBytes, or the offsets would overlap or leave gaps.
    do {
        chunks.push_back(buildChunk(packet, offset, flag));
        offset += kMaxChunkPacketBytes;
    } while (offset < packet.size());
    return chunks;
}

std::optional<Chunk> parseChunk(const Bytes& m, ChunkError* error)
{
    auto fail = [&](ChunkError e) -> std::optional<Chunk> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (error)
        *error = ChunkError::None;
    // 14 bytes are F0, 12 header bytes and F7 with no data. A shorter message counts as a cut-off
    // chunk only if the magic is there; otherwise it is some other message.
    if (m.size() < 14)
        return fail(m.size() >= 5 && m[0] == 0xF0 && std::equal(kChunkMagic, kChunkMagic + 4, m.begin() + 1)
                        ? ChunkError::TooShort
                        : ChunkError::NotAChunk);
    if (m[0] != 0xF0 || !std::equal(kChunkMagic, kChunkMagic + 4, m.begin() + 1))
        return fail(ChunkError::NotAChunk);
    if (m.back() != 0xF7)
        return fail(ChunkError::Unterminated);
    // Once this passes, the header bytes have 7 bits each, so the shifts below cannot overlap.
    for (size_t i = 1; i + 1 < m.size(); ++i)
        if (m[i] & 0x80)
            return fail(ChunkError::Unterminated);  // a status byte inside the message
    const size_t nibbleCount = m.size() - 1 - 13;
    if (nibbleCount % 2 != 0)
        return fail(ChunkError::OddNibbles);
    Chunk c;
    c.checksum = m[7];
    c.flag = m[8];
    c.totalLength = static_cast<uint16_t>(m[9] | m[10] << 7);
    c.offset = static_cast<uint16_t>(m[11] | m[12] << 7);
    uint8_t sum = 0;
    if (!decodeNibbles(m.data() + 13, nibbleCount, c.data, sum))
        return fail(ChunkError::BadNibble);
    // A wrong sum does not fail the parse; the chunk is returned with its header so that the
    // caller can decide.
    c.checksumOk = sum == c.checksum;
    return c;
}

Bytes buildDirectFrame(uint32_t address, const Bytes& data, int mode)
{
    Bytes body(kDirectMagic, kDirectMagic + 7);
    body.push_back(static_cast<uint8_t>(0x11 + mode));
    // The address goes high byte first as plain bytes, unlike the little-endian word in a packet.
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<uint8_t>(address >> shift));
    encodeNibbles(data.data(), data.size(), body);
    unsigned sum = 0;
    // Adding 1 per byte makes even zero bytes count, and header bytes are included. Mode 0,
    // address 0 and no data give 434, masked to 0xB2 and sent as 0B 02.
    for (uint8_t b : body)
        sum += b + 1u;
    sum &= 0xFF;
    body.push_back(static_cast<uint8_t>(sum >> 4));
    body.push_back(static_cast<uint8_t>(sum & 0x0F));
    Bytes msg;
    msg.reserve(body.size() + 2);
    msg.push_back(0xF0);
    msg.insert(msg.end(), body.begin(), body.end());
    msg.push_back(0xF7);
    return msg;
}

// Looks at the opening bytes only; parseDirectFrame checks the length and the end.
bool isDirectFrame(const Bytes& m)
{
    return m.size() >= 8 && m[0] == 0xF0 && std::equal(kDirectMagic, kDirectMagic + 7, m.begin() + 1);
}

std::optional<DirectFrame> parseDirectFrame(const Bytes& m)
{
    // F0, 12 header bytes, 2n data nibbles, 2 checksum nibbles, F7.
    if (!isDirectFrame(m) || m.size() < 16 || m.back() != 0xF7)
        return std::nullopt;
    // At least 14 after the size check, so the subtractions below cannot wrap under zero.
    const size_t bodySize = m.size() - 2;
    if ((bodySize - kDirectHeaderBytes - 2) % 2 != 0)
        return std::nullopt;
    DirectFrame f;
    f.kind = m[8];
    f.address = uint32_t(m[9]) << 24 | uint32_t(m[10]) << 16 | uint32_t(m[11]) << 8 | m[12];
    const size_t dataNibbles = bodySize - kDirectHeaderBytes - 2;
    uint8_t ignored = 0;
    if (!decodeNibbles(m.data() + 13, dataNibbles, f.data, ignored))
        return std::nullopt;
    unsigned sum = 0;
    // Starts after F0 and stops before the checksum nibbles, the same span buildDirectFrame
    // summed.
    for (size_t i = 1; i < 1 + kDirectHeaderBytes + dataNibbles; ++i)
        sum += m[i] + 1u;
    sum &= 0xFF;
    const uint8_t hi = m[m.size() - 3];
    const uint8_t lo = m[m.size() - 2];
    f.checksumOk = hi <= 0x0F && lo <= 0x0F && ((hi << 4) | lo) == static_cast<int>(sum);
    return f;
}

bool lzoCompress(const uint8_t* data, size_t size, Bytes& out)
{
    if (!lzoReady())
        return false;
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    // Data that does not compress grows, so the buffer allows for LZO's worst case: 1600 bytes
    // need 1767.
    out.resize(size + size / 16 + 64 + 3);
    lzo_uint outLen = out.size();
    if (lzo1x_1_compress(data, size, out.data(), &outLen, work.data()) != LZO_E_OK)
        return false;
    out.resize(outLen);
    return true;
}

bool lzoDecompress(const uint8_t* data, size_t size, Bytes& out, size_t maxOut)
{
    if (!lzoReady())
        return false;
    out.resize(maxOut);
    // Goes in as the capacity and comes back as the real size. Output larger than maxOut is an
    // error, not a truncated result.
    lzo_uint outLen = maxOut;
    const int r = lzo1x_decompress_safe(data, size, out.data(), &outLen, nullptr);
    if (r != LZO_E_OK) {
        out.clear();
        return false;
    }
    out.resize(outLen);
    return true;
}

}  // namespace vu::wire
