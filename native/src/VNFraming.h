#pragma once

// The unit's System Exclusive framing as pure functions over bytes: nibble
// code, checksums, packets, chunks and direct frames. No I/O, no state; the
// send queue, the receive path and the update drivers all build and read
// frames through these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace VNFraming {

// Addresses the link itself uses.
constexpr uint32_t kSoftStatePing = 0x3800;
constexpr uint32_t kLoaderStatus = 0x3900;
constexpr uint32_t kFirmwareApply = 0x3A00;
constexpr uint32_t kBootPackHeader = 0x500000A;
constexpr uint32_t kBootPackEnd = 0x500000B;
constexpr uint32_t kBootPacket = 0x500000C;
constexpr uint32_t kBootStatus = 0x500000D;

constexpr uint8_t kKindRequest = 0x11;
constexpr uint8_t kKindSet = 0x12;

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

// Packet: address (LE int32), body length (LE int32), body.
constexpr size_t kPacketHeaderBytes = 8;
// Lengths and offsets travel as two 7-bit groups.
constexpr size_t kMaxPacketBytes = 16383;
constexpr size_t kMaxBodyBytes = kMaxPacketBytes - kPacketHeaderBytes;  // 16375
// Largest payload a compressed reply may inflate to.
constexpr size_t kMaxInflatedBytes = 50000;

// Chunk: F0, 12 header bytes, 2n nibble bytes, F7.
constexpr uint8_t kChunkMagic[4] = {0x21, 0x25, 0x4B, 0x58};
constexpr size_t kChunkHeaderBytes = 12;
constexpr size_t kMaxChunkPacketBytes = 183;
constexpr size_t kMaxChunkMessageBytes = 2 + kChunkHeaderBytes + 2 * kMaxChunkPacketBytes;  // 380
// Smallest message that holds a whole chunk header (F0 + 12 bytes).
constexpr size_t kMinChunkMessageBytes = 13;

// Direct frame: F0, 7 magic bytes, kind, 4 address bytes (MSB first), 2n
// nibble bytes of data, 2 checksum nibbles, F7.
constexpr uint8_t kDirectMagic[7] = {0x21, 0x25, 0x7F, 0x4B, 0x58, 0x01, 0x2C};
constexpr size_t kMinDirectFrameBytes = 14;

// encodeNibbles refuses more than this many bytes.
constexpr size_t kMaxNibbleEncodeBytes = 2024;

// ---- Nibble code and checksums ------------------------------------------

// Writes 2*count nibble bytes (high, low) to out and returns their 7-bit sum.
// More than kMaxNibbleEncodeBytes: writes nothing and returns 0.
uint8_t encodeNibbles(uint8_t* out, const uint8_t* bytes, size_t count);

// Joins count nibble bytes pairwise into count/2 bytes (an odd last nibble is
// not used) and returns the 7-bit sum of the nibbles used. A nibble byte above
// 0x0F means the message is corrupt: nullopt, out partly written.
std::optional<uint8_t> decodeNibbles(uint8_t* out, const uint8_t* nibbles, size_t count);

// 7-bit sum of nibble bytes: the chunk checksum.
uint8_t nibbleChecksum(const uint8_t* nibbles, size_t count);

// Sum of (byte + 1) over the body, modulo 256: the direct-frame checksum.
uint8_t directFrameChecksum(const uint8_t* body, size_t count);

// ---- Packets -------------------------------------------------------------

// The six addresses whose packets are never compressed and whose replies go to
// the boot-pack update rather than to the host.
bool isSpecialId(uint32_t id);

// Builds a packet. The body is the LZO1X-1 compression of the payload when
// compress is set and the payload is not empty. nullopt when the packet would
// be longer than kMaxPacketBytes.
std::optional<std::vector<uint8_t>> buildPacket(uint32_t id, const uint8_t* payload, size_t length, bool compress);

// LZO1X-1 compression with correctly sized output and work memory; empty
// when the compressor could not run.
std::vector<uint8_t> lzoCompress(const uint8_t* data, size_t length);

// Bounded LZO1X decompression into out (resized to the inflated length).
// False when the input is not one complete LZO1X stream or would inflate
// beyond limit.
bool lzoDecompress(const uint8_t* data, size_t length, std::vector<uint8_t>& out, size_t limit = kMaxInflatedBytes);

// ---- Chunks --------------------------------------------------------------

// Appends one chunk message (F0 ... F7) carrying n packet bytes at offset of a
// packet of packetLength bytes. n is cut to kMaxChunkPacketBytes.
void appendChunk(std::vector<uint8_t>& sysexOut, uint8_t flag, uint16_t packetLength, uint16_t offset,
                 const uint8_t* packetBytes, size_t n);

// Every chunk of a packet, in sending order.
std::vector<std::vector<uint8_t>> chunksOfPacket(const std::vector<uint8_t>& packet, uint8_t flag);

struct ParsedChunk {
    uint8_t checksum = 0;        // message byte 7
    uint8_t computedSum = 0;     // 7-bit sum of the nibbles used
    uint8_t flag = 0;            // message byte 8
    uint16_t packetLength = 0;   // bytes 9-10
    uint16_t offset = 0;         // bytes 11-12
    std::vector<uint8_t> bytes;  // decoded packet bytes (reused between calls)

    bool checksumMatches() const { return checksum == computedSum; }
};

enum class ChunkParse {
    Ok,
    TooShort,  // cannot hold the 12-byte header
    Corrupt,   // a nibble byte above 0x0F
};

// Reads a chunk message (F0 first). Does not test the magic bytes; the
// receive path's prefix test has already run.
ChunkParse parseChunk(const uint8_t* message, size_t length, ParsedChunk& out);

// ---- Direct frames -------------------------------------------------------

// Direct frame with kind 0x11 + mode (0 soft-state request, 1 firmware apply).
std::vector<uint8_t> buildDirectFrame(uint32_t address, const uint8_t* data, size_t length, int mode);

// The soft-state request the editor polls with.
std::vector<uint8_t> buildSoftStateRequest();

// The command that tells the update loader to apply the image.
std::vector<uint8_t> buildApplyFrame();

// True when message bytes 1-7 are the direct-frame magic (whatever the length).
bool hasDirectMagic(const uint8_t* message, size_t length);

struct DirectFrame {
    uint32_t address = 0;
    uint8_t kind = 0;
    // Message bytes 13 up to the byte before the last, as they stand: the data
    // nibbles and the two checksum nibbles.
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// nullopt when the message lacks the magic or is shorter than
// kMinDirectFrameBytes.
std::optional<DirectFrame> parseDirectFrame(const uint8_t* message, size_t length);

}  // namespace VNFraming
