// The library's receive path: every message the unit may send, as chunks of
// packets (raw or LZO bodies, special addresses), direct frames and plain
// messages, fed in order to one receiver. The input's first byte picks the
// mode (bit 0 compressed bodies, bit 1 a device type without chunks, bit 2
// also check that the rest, sent as a packet, arrives unchanged); the rest is
// cut into messages after each F7.

#include "FuzzSupport.h"
#include "VNFraming.h"
#include "VNPacketReceiver.h"

namespace {

using vnfuzz::Bytes;

uint32_t touch(const uint8_t* p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

void checkResult(const VNPacketReceiver::Result& r, size_t messageLength)
{
    if (r.kind == VNPacketReceiver::Result::None)
        return;
    vnfuzz::check(r.length <= VNFraming::kMaxInflatedBytes || r.length <= messageLength,
                  "a delivered payload longer than any packet can carry");
    vnfuzz::check(r.length == 0 || r.data != nullptr, "a delivered payload without bytes");
    volatile uint32_t sink = touch(r.data, r.length);
    (void)sink;
}

// What the host sends arrives unchanged: the payload as one packet, cut into
// chunks, through a fresh receiver.
void roundTrip(const Bytes& payload, bool compressed, uint32_t id)
{
    // The host never compresses the boot addresses, and the receiver never inflates them.
    const bool special = VNFraming::isSpecialId(id);
    const auto packet = VNFraming::buildPacket(id, payload.data(), payload.size(), compressed && !special);
    if (!packet)
        return;
    VNPacketReceiver rx(true);
    VNPacketReceiver::Result last;
    const auto chunks = VNFraming::chunksOfPacket(*packet, VNFraming::kKindSet);
    for (size_t i = 0; i < chunks.size(); ++i) {
        last = rx.feed(chunks[i].data(), chunks[i].size(), compressed);
        if (i + 1 < chunks.size())
            vnfuzz::check(last.kind == VNPacketReceiver::Result::None, "a packet delivered before its last chunk");
    }
    vnfuzz::check(last.kind == (special ? VNPacketReceiver::Result::Special : VNPacketReceiver::Result::Data),
                  "a whole packet was not delivered");
    vnfuzz::check(last.id == id, "a packet delivered under another address");
    vnfuzz::check(Bytes(last.data, last.data + last.length) == payload, "a packet's payload changed on the way");
    vnfuzz::check(!rx.hasPacketInProgress(), "a delivered packet stays in progress");
}

Bytes chunked(uint32_t id, const Bytes& payload, bool compress)
{
    Bytes out;
    const auto packet = VNFraming::buildPacket(id, payload.data(), payload.size(), compress);
    if (packet)
        for (const auto& c : VNFraming::chunksOfPacket(*packet, VNFraming::kKindSet))
            out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes textPayload(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>("preset data 0123456789"[i % 22]);
    return b;
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    auto add = [&](const char* name, uint8_t mode, const Bytes& messages) {
        Bytes b{mode};
        b.insert(b.end(), messages.begin(), messages.end());
        out.push_back({name, b});
    };
    add("compressed-short", 1, chunked(0x10000, textPayload(40), true));
    add("compressed-long", 1, chunked(0x4000B, textPayload(1500), true));
    add("raw-long", 0, chunked(0x20000, textPayload(700), false));
    add("special", 1, chunked(VNFraming::kBootStatus, Bytes(12, 3), false));
    add("direct", 1, VNFraming::buildDirectFrame(0x3800, textPayload(6).data(), 6, 0));
    Bytes mixed = chunked(0x30001, textPayload(300), true);
    const auto frame = VNFraming::buildApplyFrame();
    mixed.insert(mixed.begin() + 100, frame.begin(), frame.end());
    add("interleaved", 1, mixed);
    add("unchunked", 2, VNFraming::buildSoftStateRequest());
    add("roundtrip", 5, textPayload(500));
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const bool compressed = (mode & 1) != 0;
    VNPacketReceiver rx((mode & 2) == 0);
    size_t start = 1;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == VNFraming::kSysExEnd || i + 1 == size) {
            const size_t n = i + 1 - start;
            checkResult(rx.feed(data + start, n, compressed), n);
            start = i + 1;
        }
    }
    if ((mode & 4) != 0 && size - 1 <= VNFraming::kMaxInflatedBytes) {
        const Bytes payload(data + 1, data + size);
        roundTrip(payload, compressed, (mode & 8) != 0 ? VNFraming::kBootStatus : 0x10000u + mode);
    }
    return 0;
}
