#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PacketAccumulator.h"
#include "VNFraming.h"

// The unit-to-host half of the link, without I/O: takes each complete System
// Exclusive message that arrived on the device's own input and says what it
// amounts to. Direct frames come out as they are; chunks are put together
// into packets, checked and inflated. A reader of boot-pack replies can run
// its own instance to reassemble special-address packets.
//
// Used from one thread at a time (the MIDI input thread).
class VNPacketReceiver {
public:
    struct Result {
        enum Kind {
            None,     // ignored, dropped, or waiting for more chunks
            Data,     // a payload for the host
            Special,  // a complete packet with a special address (boot replies)
        };
        Kind kind = None;
        uint32_t id = 0;
        int32_t flag = 0;
        // Valid until the next feed().
        const uint8_t* data = nullptr;
        size_t length = 0;
    };

    // Device types whose chunk-shaped messages are read as chunks.
    static bool isChunkedType(const std::string& deviceType);

    // Bytes 0-2 match F0 21 25 or F0 7E 48, each position either pattern.
    static bool passesPrefixTest(const uint8_t* message, size_t length);

    explicit VNPacketReceiver(bool chunked = true) : chunked_(chunked) {}

    void setChunked(bool chunked) { chunked_ = chunked; }

    // compressed: bodies of ordinary addresses are LZO1X.
    Result feed(const uint8_t* message, size_t length, bool compressed);

    bool hasPacketInProgress() const { return incoming_.has_value(); }

private:
    Result complete(bool compressed);

    bool chunked_;
    std::optional<PacketAccumulator> incoming_;
    VNFraming::ParsedChunk chunk_;
    std::vector<uint8_t> inflated_;
    std::vector<uint8_t> body_;
};
