// Boot-pack updates: the INI description (inih, FirmwareNum, Patch paths,
// hexadecimal Base), the pack files it names, and the upload driven by the
// unit's hostile status packets. A Patch never reaches outside the INI's
// folder; loaded packs describe their files; the upload sends only what the
// packs hold, whatever the unit answers.
//
// Input: three pieces (16-bit length first): the INI text, the bytes of
// "a.bin" and of "b.bin" beside it; then steps: 0 host tick (the next byte
// moves the clock on in tenths of a second), 1 a special packet (address
// index, body piece), 2 a whole message through the chunk reader (piece),
// 3 a status word (32 bits).

#include "FuzzSupport.h"
#include "VNBootUpdate.h"
#include "VNBootUpdateIni.h"
#include "VNFraming.h"

namespace {

using vnfuzz::Bytes;
using Clock = std::chrono::steady_clock;

const uint32_t kAddresses[] = {VNFraming::kBootPackHeader, VNFraming::kBootPackEnd, VNFraming::kBootPacket,
                               VNFraming::kBootStatus, 0x5000010, 0x10000};

Bytes statusPacket(uint32_t word)
{
    Bytes b(12, 0);
    for (int i = 0; i < 4; ++i)
        b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    return b;
}

Bytes chunksOf(uint32_t address, const Bytes& body)
{
    Bytes out;
    const auto packet = VNFraming::buildPacket(address, body.data(), body.size(), false);
    for (const auto& c : VNFraming::chunksOfPacket(*packet, VNFraming::kKindSet))
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 131 + seed) >> 3);
    return b;
}

// An upload the unit acknowledges step by step: ticks, then 10 for the
// header and each packet, 11 for the pack end.
Bytes seed(const std::string& ini, const Bytes& a, const Bytes& b, bool viaChunks)
{
    vnfuzz::Writer w;
    w.piece(ini).piece(a).piece(b);
    auto ack = [&](uint32_t low) {
        const uint32_t word = 0x10000u | low;
        if (viaChunks)
            w.u8(2).piece(chunksOf(VNFraming::kBootStatus, statusPacket(word)));
        else
            w.u8(1).u8(3).piece(statusPacket(word));
    };
    for (const Bytes* pack : {&a, &b}) {
        if (pack->empty())
            continue;
        w.u8(0).u8(1);
        ack(10);
        for (size_t k = 0; k < (pack->size() + 1023) / 1024; ++k) {
            w.u8(0).u8(1);
            ack(12);
        }
        w.u8(0).u8(1);
        ack(11);
    }
    w.u8(0).u8(1);
    return w.take();
}

const char* kTwoPacks =
    "[General]\nFirmwareNum=2\nPackSize=2\n[Firmware1]\nPatch=\\a.bin\nBase=0x08004000\nCheck=1\nID=1\nMark=0\n"
    "[Firmware2]\nPatch=b.bin\nBase=20000\nCheck=0\nID=2\nMark=1\n";
const char* kOnePack = "; boot description\n[General]\nFirmwareNum=1\n[Firmware]\nPatch=a.bin\nBase=0x100\n";

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    return {{"two-packs", seed(kTwoPacks, pattern(1500, 1), pattern(300, 2), false)},
            {"two-packs-chunks", seed(kTwoPacks, pattern(2100, 3), pattern(1, 4), true)},
            {"one-pack", seed(kOnePack, pattern(1024, 5), {}, false)},
            {"bad-patch", seed("[General]\nFirmwareNum=1\n[Firmware]\nPatch=..\\a.bin\nBase=1\n", {}, {}, false)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnfuzz::Reader in(data, size);
    const std::string folder = vnfuzz::scratchDir();
    const std::string ini = folder + "/boot.ini";
    vnfuzz::writeFile(ini, in.piece());
    vnfuzz::writeFile(folder + "/a.bin", in.piece());
    vnfuzz::writeFile(folder + "/b.bin", in.piece());

    BootDescription d;
    if (BootDescription::read(ini, d) == 0) {
        for (const auto& patch : d.patches) {
            const std::string p = bootPackPath(ini, patch);
            if (p.empty())
                continue;
            vnfuzz::check(p.rfind(folder + "/", 0) == 0, "a Patch leads outside the INI's folder");
            vnfuzz::check(p.find("/../") == std::string::npos && p.substr(p.size() - 3) != "/..",
                          "a Patch path climbs out with ..");
        }
    }

    std::deque<BootPack> packs;
    std::string why;
    if (VNBootUpdate::loadPacks(ini, packs, &why) != 0)
        return 0;
    std::vector<size_t> packetsOf;
    for (const auto& p : packs) {
        vnfuzz::check(!p.file.empty() && p.file.size() <= BootPack::kMaxFileBytes, "a pack of impossible size");
        vnfuzz::check(p.packetCount == (p.file.size() + BootPack::kPacketDataBytes - 1) / BootPack::kPacketDataBytes,
                      "a pack's packet count does not cover its file");
        packetsOf.push_back(p.packetCount);
    }

    Clock::time_point now{};
    size_t packIndex = 0, packetsSent = 0;
    auto send = [&](uint32_t address, const std::vector<uint8_t>& payload) {
        if (address == VNFraming::kBootPackHeader) {
            vnfuzz::check(payload.size() == 16, "a pack header of the wrong size");
        } else if (address == VNFraming::kBootPacket) {
            vnfuzz::check(payload.size() == BootPack::kBytesPerPacketSent, "a pack packet of the wrong size");
            vnfuzz::check(packIndex < packetsOf.size() && ++packetsSent <= packetsOf[packIndex],
                          "more packets sent than the pack holds");
        } else if (address == VNFraming::kBootPackEnd) {
            vnfuzz::check(payload.size() == 4, "a pack end of the wrong size");
            ++packIndex;
            packetsSent = 0;
        } else {
            vnfuzz::fail("a packet sent to an address the upload does not use");
        }
    };
    VNBootUpdate up(std::move(packs), send, VNBootUpdate::chunkReader(), [&] { return now; });
    up.setProgress([](int32_t status, int32_t, int32_t, int32_t source) {
        vnfuzz::check(source == VNBootUpdate::kProgressSource, "progress from another source");
        vnfuzz::check(status >= -1 && status <= 1, "an unknown progress status");
    });

    while (!in.empty()) {
        switch (in.u8() % 4) {
        case 0:
            now += std::chrono::milliseconds(100 * in.u8());
            up.tick(1);
            break;
        case 1: {
            const uint32_t address = kAddresses[in.u8() % std::size(kAddresses)];
            const Bytes body = in.piece();
            up.onSpecialPacket(address, body.data(), body.size());
            break;
        }
        case 2: {
            const Bytes m = in.piece();
            up.onIncoming(m.data(), m.size());
            break;
        }
        default:
            up.handleBootReply(in.u32());
            break;
        }
    }
    return 0;
}
