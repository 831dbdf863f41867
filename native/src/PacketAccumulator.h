#pragma once

#include <cstdint>
#include <vector>

// One incoming packet being put back together from its chunks.
class PacketAccumulator {
public:
    PacketAccumulator(int32_t id, int32_t flag, int32_t totalLen);

    // Appends count bytes when offset (a body position) is exactly where the
    // body ends so far; 0 when appended, -1 when refused.
    int putData(const uint8_t* bytes, int32_t count, int32_t offset);

    bool complete() const { return received >= totalLen; }

    int32_t id;
    int32_t flag;
    int32_t totalLen;
    int32_t received = 0;
    std::vector<uint8_t> data;
};
