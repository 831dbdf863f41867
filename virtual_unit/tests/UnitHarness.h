#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PacketAssembler.h"
#include "UnitCodec.h"
#include "VirtualUnit.h"

namespace vu::testing {

// Drives a VirtualUnit in-process on a manual clock, speaking to it as the
// editor's library would (chunked, LZO-compressed requests) and decoding
// what it sends back.
struct Reply {
    uint32_t address = 0;
    uint8_t flag = 0;
    Bytes payload;
};

class UnitHarness {
public:
    // Most tests read one reply per request: the unit's unasked news of its
    // unsaved-changes flag is off unless a test asks for it.
    explicit UnitHarness(VirtualUnitOptions options = {}, bool announceModified = false)
        : clock(std::make_shared<ManualClock>())
    {
        options.announceModified = announceModified;
        if (options.socketPath.empty())
            options.socketPath = "/nonexistent";
        options.cataloguePath = catalogue();
        unit = std::make_unique<VirtualUnit>(options, clock);
        unit->linkConnected();
    }

    static std::string catalogue()
    {
        const char* src = std::getenv("VN_SOURCE_DIR");
        return src && *src ? std::string(src) + "/assets/data/algorithm.json" : defaultCataloguePath();
    }

    void send(uint32_t address, const Bytes& payload = {}, uint8_t flag = 0x11, bool compress = true)
    {
        for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(address, payload, compress), flag))
            unit->receive(unit->unitPort(), chunk);
    }

    // Every message due now (after ms of unit time).
    std::vector<Bytes> drain(int64_t ms = 0)
    {
        clock->advance(ms);
        unit->tick();
        return unit->takeDue();
    }

    // Decodes messages as packets, leniently: what a strict reader refuses is skipped.
    static std::vector<Reply> decode(const std::vector<Bytes>& messages, bool compressed = true)
    {
        std::vector<Reply> out;
        PacketAssembler assembler;
        for (const Bytes& m : messages) {
            auto chunk = wire::parseChunk(m);
            if (!chunk)
                continue;
            auto r = assembler.feed(*chunk);
            if (r.status != PacketAssembler::Status::Complete)
                continue;
            Reply reply{r.packet.address, r.packet.flag, {}};
            if (!compressed || r.packet.body.empty() || wire::isSpecialAddress(r.packet.address))
                reply.payload = r.packet.body;
            else if (!wire::lzoDecompress(r.packet.body.data(), r.packet.body.size(), reply.payload))
                continue;
            out.push_back(std::move(reply));
        }
        return out;
    }

    // Sends a request and returns the one reply it gets, if any.
    std::optional<Reply> ask(uint32_t address, const Bytes& payload = {}, uint8_t flag = 0x11)
    {
        send(address, payload, flag);
        auto replies = decode(drain());
        if (replies.size() != 1)
            return std::nullopt;
        return replies[0];
    }

    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<VirtualUnit> unit;
};

}  // namespace vu::testing
