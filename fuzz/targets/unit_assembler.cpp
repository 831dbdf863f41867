// The simulated unit's own receive side: strict chunk parsing, packet
// assembly and LZO bodies, and direct frames, in the order the unit's normal
// firmware applies them. The first input byte picks the mode (bit 0: the
// rest, sent by the unit's own writer as a packet, must come back unchanged;
// bit 1: compressed); the rest is cut into messages after each F7.

#include "FuzzSupport.h"
#include "PacketAssembler.h"
#include "UnitCodec.h"

namespace {

using vu::Bytes;
namespace wire = vu::wire;

// Takes one message as the unit would. A direct frame never reaches the assembler, so it may
// arrive between two chunks without disturbing the packet in progress.
void feedOne(vu::PacketAssembler& assembler, const Bytes& message)
{
    if (wire::isDirectFrame(message)) {
        // The bound means that a message of 20 bytes may carry at most 10 bytes of data. A frame
        // that does not parse is simply dropped.
        if (const auto frame = wire::parseDirectFrame(message))
            vnfuzz::check(frame->data.size() <= message.size() / 2, "a direct frame longer than its message");
        return;
    }
    wire::ChunkError error = wire::ChunkError::None;
    const auto chunk = wire::parseChunk(message, &error);
    if (!chunk) {
        vnfuzz::check(error != wire::ChunkError::None, "a refused chunk without a reason");
        // A damaged chunk throws away the packet collected so far, since its missing part could
        // not be filled. A message that is no chunk at all leaves the packet in progress.
        if (error != wire::ChunkError::NotAChunk)
            assembler.reset();
        return;
    }
    const auto r = assembler.feed(*chunk);
    if (r.status != vu::PacketAssembler::Status::Complete)
        return;
    vnfuzz::check(!assembler.inProgress(), "a complete packet stays in progress");
    vnfuzz::check(r.packet.body.size() <= wire::kMaxPacketBytes, "a packet longer than the wire allows");
    Bytes payload;
    // Empty bodies and special addresses are not inflated. For the rest the mode is not known
    // here, so inflating is tried on each body; a failure is accepted, as the body may be raw.
    if (!r.packet.body.empty() && !wire::isSpecialAddress(r.packet.address))
        if (wire::lzoDecompress(r.packet.body.data(), r.packet.body.size(), payload))
            vnfuzz::check(payload.size() <= wire::kMaxInflatedBytes, "a body inflated past the bound");
}

void roundTrip(const Bytes& payload, bool compress)
{
    const uint32_t address = 0x4000B;
    const Bytes packet = wire::buildPacket(address, payload, compress);
    // buildPacket() also returns packets above the wire's limit, and such a payload is left out of
    // the test.
    if (packet.size() > wire::kMaxPacketBytes)
        return;
    vu::PacketAssembler assembler;
    vu::PacketAssembler::Result last;
    // Each result overwrites the one before, so after the loop last belongs to the final chunk,
    // the one that has to complete the packet. The flag 0x12 given here is checked again below.
    for (const auto& m : wire::splitPacket(packet, 0x12)) {
        const auto chunk = wire::parseChunk(m);
        vnfuzz::check(chunk.has_value() && chunk->checksumOk, "the unit cannot read its own chunk");
        last = assembler.feed(*chunk);
    }
    vnfuzz::check(last.status == vu::PacketAssembler::Status::Complete, "a whole packet did not complete");
    vnfuzz::check(last.packet.address == address && last.packet.flag == 0x12, "a packet's header changed");
    // A raw body is already the payload. A compressed one is replaced by its inflated bytes,
    // except for an empty payload, which has nothing to inflate.
    Bytes back = last.packet.body;
    if (compress && !payload.empty())
        vnfuzz::check(wire::lzoDecompress(last.packet.body.data(), last.packet.body.size(), back),
                      "the unit cannot inflate its own body");
    vnfuzz::check(back == payload, "a packet's payload changed on the way");
}

// Joins the chunks of one packet into a single run of bytes, which the target cuts apart again
// after each F7.
Bytes messages(uint32_t address, const Bytes& payload, bool compress)
{
    Bytes out;
    for (const auto& m : wire::splitPacket(wire::buildPacket(address, payload, compress), 0x12))
        out.insert(out.end(), m.begin(), m.end());
    return out;
}

Bytes text(size_t n)
{
    Bytes b(n);
    // The string has 18 characters, so the modulo repeats it without its final NUL.
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>("slot 3 drive 0.75 "[i % 18]);
    return b;
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    auto add = [&](const char* name, uint8_t mode, const Bytes& rest) {
        Bytes b{mode};
        b.insert(b.end(), rest.begin(), rest.end());
        out.push_back({name, b});
    };
    add("compressed", 2, messages(0x10000, text(600), true));
    add("raw", 0, messages(0x20003, text(90), false));
    add("special", 0, messages(0x500000D, Bytes(12, 1), false));
    add("direct", 0, wire::buildDirectFrame(0x3800, text(4), 0));
    // A middle piece of the stream lost.
    Bytes cut = messages(0x30000, text(3000), false);
    // Of 1200 bytes this would remove 400 to 599. The cut pays no heed to message bounds, so the
    // rest of one message may run into the tail of another.
    cut.erase(cut.begin() + std::ptrdiff_t(cut.size() / 3), cut.begin() + std::ptrdiff_t(cut.size() / 2));
    add("cut", 2, cut);
    // Mode 3 sets both bits: the round trip, with compression.
    add("roundtrip", 3, text(900));
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    vu::PacketAssembler assembler;
    size_t start = 1;
    for (size_t i = 1; i < size; ++i) {
        // The last byte ends a message even without an F7, so an unfinished tail is fed too. After
        // the mode byte, F0 F7 01 gives the messages F0 F7 and 01.
        if (data[i] == 0xF7 || i + 1 == size) {
            feedOne(assembler, Bytes(data + start, data + i + 1));
            start = i + 1;
        }
    }
    // Bit 1 is read only when bit 0 is set. The round trip takes the whole rest, F7 bytes
    // included, through an assembler of its own; an input of one byte tests an empty payload.
    if ((mode & 1) != 0)
        roundTrip(Bytes(data + 1, data + size), (mode & 2) != 0);
    return 0;
}
