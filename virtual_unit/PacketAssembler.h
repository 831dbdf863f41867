#pragma once

#include <optional>
#include <string>

#include "Bytes.h"
#include "UnitCodec.h"

namespace vu {

// One packet as the unit received it: address, kind byte and the packet body
// (still compressed unless the sender sent it raw).
struct ReceivedPacket {
    uint32_t address = 0;
    uint8_t flag = 0;
    Bytes body;
};

// Joins the chunks of one incoming packet. It is strict where the unit's
// firmware is: a bad checksum, an offset out of order or a header that
// disagrees with the packet makes the packet malformed, and the partial
// packet is dropped.
class PacketAssembler {
public:
    enum class Status { Incomplete, Complete, Malformed };
    struct Result {
        Status status = Status::Incomplete;
        ReceivedPacket packet;   // valid when Complete
        std::string reason;      // valid when Malformed
        uint32_t address = 0;    // best known address (for Malformed records)
    };

    Result feed(const wire::Chunk& chunk);
    void reset();
    bool inProgress() const { return active_; }

private:
    bool active_ = false;
    uint32_t address_ = 0;
    uint8_t flag_ = 0;
    uint16_t totalLength_ = 0;
    uint32_t bodyLength_ = 0;
    Bytes packet_;
};

}  // namespace vu
