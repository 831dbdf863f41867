#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pack of a boot-pack update: a file cut into 1,024-byte packets, with the
// header the unit checks it against.
struct BootPack {
    static constexpr size_t kPacketDataBytes = 1024;
    static constexpr int32_t kBytesPerPacketSent = 1026;  // data and its 16-bit sum
    // packetCount travels in 16 bits.
    static constexpr size_t kMaxFileBytes = 65535 * kPacketDataBytes;

    uint8_t id = 0;
    uint8_t mark = 0;
    uint16_t packetCount = 0;
    int32_t size = 0;
    int32_t base = 0;
    uint16_t sum16 = 0;
    uint16_t headerSum = 0;
    std::vector<uint8_t> file;
    size_t nextPacket = 0;  // packets sent so far
    int32_t bytesSent = 0;
    int32_t state = 0;      // 0 new, 1 header sent, -1 next packet due, 2 packet sent
    bool done = false;

    static BootPack fromBytes(std::vector<uint8_t> bytes, uint8_t id, uint8_t mark, uint32_t base);

    bool packetsLeft() const { return nextPacket < packetCount; }
    // 16 bytes: id, mark, packetCount, size, base, sum16, headerSum (LE).
    std::vector<uint8_t> headerPayload() const;
    // 1,026 bytes: packet k's 1,024 file bytes (zero past the end), then their sum.
    std::vector<uint8_t> packetPayload(size_t k) const;
    // 4 bytes: packetCount, 0x55, 0x55.
    std::vector<uint8_t> endPayload() const;
};
