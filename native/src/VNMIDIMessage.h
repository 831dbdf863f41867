#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One outgoing packet and how much of it has gone out. The send queue owns
// these; the boot-pack update builds its own (uncompressed) ones and sends
// them chunk by chunk the same way.
class VNMIDIMessage {
public:
    enum State : uint16_t { New = 0, PartlySent = 1, LastChunkSent = 2 };

    // Builds the packet; nullptr when it would not fit the 14-bit length.
    // selectorLength: how many leading payload bytes name the target of the
    // message (see sameTarget).
    static std::unique_ptr<VNMIDIMessage> create(int32_t id, std::vector<uint8_t> payload, uint8_t flag,
                                                 bool compress, uint8_t selectorLength = 0);

    // Appends the next chunk (F0 ... F7) to sysexOut, advances sentOffset and
    // returns the new state. A packet whose last chunk went out appends
    // nothing.
    uint16_t buildNextChunk(std::vector<uint8_t>& sysexOut);

    // True when newer may take this packet's place in the queue: same address
    // and kind, and the same target. A request is only taken over by an
    // identical request; otherwise both must name the target with the same
    // number of leading bytes and agree on them (0 bytes: the address alone
    // is the target).
    bool sameTarget(const VNMIDIMessage& newer) const;

    int32_t id = 0;
    uint16_t totalLen = 0;
    uint16_t sentOffset = 0;
    uint16_t state = New;
    uint8_t flag = 0;
    uint8_t selectorLength = 0;
    int32_t sequence = 0;
    std::vector<uint8_t> packet;
    std::vector<uint8_t> payload;
};
