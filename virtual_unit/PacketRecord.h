#pragma once

#include <cstdint>
#include <string>

#include "Bytes.h"

namespace vu {

// One message the unit received, as it understood it.
struct PacketRecord {
    int64_t timeMs = 0;        // unit time
    int port = 0;              // index into the announced outputs
    uint32_t address = 0;
    std::string kind;          // "request", "write", "direct", "malformed", "sysex", "decoy", ...
    int flag = 0;              // kind byte of the packet or frame
    Bytes payload;             // decoded payload (decompressed body, direct-frame data, raw message)
    std::string note;          // why a message was refused, or what a personality did with it
};

// One JSON object on one line.
std::string toJsonLine(const PacketRecord& record);

}  // namespace vu
