#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"

// The unit's side of the System Exclusive wire: packets (address, length,
// LZO1X-1 body), chunks of at most 183 packet bytes in nibble code behind a
// 12-byte header, and direct frames. Pure functions over bytes; the unit's
// firmware has its own implementation, independent of the editor's library.
namespace vu::wire {

constexpr size_t kMaxChunkPacketBytes = 183;
// Lengths and offsets travel as two 7-bit groups.
constexpr size_t kMaxPacketBytes = 16383;
constexpr size_t kPacketHeaderBytes = 8;
constexpr size_t kChunkHeaderBytes = 12;   // body bytes before the nibbles
constexpr size_t kDirectHeaderBytes = 12;  // body bytes before the nibbles
// Upper bound the unit accepts for an inflated body.
constexpr size_t kMaxInflatedBytes = 65536;

constexpr uint32_t kSoftStatePing = 0x3800;
constexpr uint32_t kLoaderStatus = 0x3900;
constexpr uint32_t kFirmwareApply = 0x3A00;

// Addresses whose packets are never compressed.
bool isSpecialAddress(uint32_t address);

// Appends 2 * count nibble bytes (high nibble first); returns their 7-bit sum.
uint8_t encodeNibbles(const uint8_t* bytes, size_t count, Bytes& out);
// Joins count / 2 pairs; false when a nibble byte is above 0x0F. sum gets the
// 7-bit sum of the nibble values that were read.
bool decodeNibbles(const uint8_t* nibbles, size_t count, Bytes& out, uint8_t& sum);

// address (LE32) | body length (LE32) | body. The body is the LZO1X-1
// compression of the payload when compress is set, the address is not
// special and the payload is not empty; otherwise the payload itself.
Bytes buildPacket(uint32_t address, const Bytes& payload, bool compress);

// One complete chunk message (F0 ... F7) carrying up to maxBytes packet bytes
// from offset. totalLength is what the header announces (normally the
// packet's size).
Bytes buildChunk(const Bytes& packet, size_t offset, uint8_t flag, size_t maxBytes = kMaxChunkPacketBytes);
// The chunks of a whole packet, in order.
std::vector<Bytes> splitPacket(const Bytes& packet, uint8_t flag);

struct Chunk {
    uint8_t checksum = 0;      // as carried in the header
    bool checksumOk = false;
    uint8_t flag = 0;
    uint16_t totalLength = 0;  // packet length from the header
    uint16_t offset = 0;
    Bytes data;                // decoded packet bytes
};
enum class ChunkError { None, NotAChunk, TooShort, BadNibble, OddNibbles, Unterminated };
// Strict parse of a chunk message; error says why it was refused.
std::optional<Chunk> parseChunk(const Bytes& message, ChunkError* error = nullptr);

// Direct frame: 21 25 7F 4B 58 01 2C, kind 0x11 + mode, big-endian address,
// nibble-coded data, checksum nibbles.
Bytes buildDirectFrame(uint32_t address, const Bytes& data, int mode);
struct DirectFrame {
    uint8_t kind = 0;
    uint32_t address = 0;
    Bytes data;  // decoded data bytes
    bool checksumOk = false;
};
bool isDirectFrame(const Bytes& message);
std::optional<DirectFrame> parseDirectFrame(const Bytes& message);

// LZO1X-1; false only when the library refuses.
bool lzoCompress(const uint8_t* data, size_t size, Bytes& out);
// lzo1x_decompress_safe bounded at maxOut bytes.
bool lzoDecompress(const uint8_t* data, size_t size, Bytes& out, size_t maxOut = kMaxInflatedBytes);

}  // namespace vu::wire
