// The firmware transfer driven by a hostile update loader: its replies (hello
// with the packet size, section acceptance, acknowledgements, the challenge)
// and host ticks in any order. Whatever the loader says, the driver sends
// only well-formed System Exclusive messages, reports progress within its
// total and never reads outside the image.
//
// Input: records of one byte n and n reply bytes (sent as F0 7E 48 ... F7);
// n = 0xFF is a host tick, 0xFE a reset, 0xFD a raw message with a 16-bit
// length in front.

#include "FuzzSupport.h"
#include "VNFirmware.h"
#include "VNFraming.h"

#include "FirmwareImageWriter.h"

namespace {

using vnfuzz::Bytes;

const VNFirmwareImage& image()
{
    static const VNFirmwareImage img = [] {
        fwtest::Image f;
        f.sections = {fwtest::pattern(45, 1), fwtest::pattern(7, 2), {}, fwtest::pattern(20, 3)};
        VNFirmwareImage i;
        if (i.parse(f.bytes()) != VNFirmwareImage::Result::Ok)
            vnfuzz::fail("the transfer's image was refused");
        return i;
    }();
    return img;
}

const VNFirmwareChallengeTables& tables()
{
    static const VNFirmwareChallengeTables t = [] {
        VNFirmwareChallengeTables x;
        for (size_t i = 0; i < x.scrambleTable.size(); ++i)
            x.scrambleTable[i] = static_cast<uint8_t>(0x20 + (i * 37) % 95);
        for (size_t i = 0; i < x.indexTable.size(); ++i)
            x.indexTable[i] = static_cast<uint8_t>((i * 5 + 3) % 128);
        return x;
    }();
    return t;
}

struct Run {
    VNFirmware fw;
    size_t sent = 0;
    size_t steps = 0;

    Run()
    {
        fw.setOutput([this](const std::vector<uint8_t>& m) {
            ++sent;
            vnfuzz::check(m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7, "a sent message is not SysEx");
            for (size_t i = 1; i + 1 < m.size(); ++i)
                vnfuzz::check(m[i] < 0x80, "a sent message carries a byte above 0x7F");
        });
        fw.setProgress([](int32_t status, int32_t done, int32_t total, int32_t source) {
            vnfuzz::check(source == VNFirmware::kProgressSource, "progress from another source");
            vnfuzz::check(status >= -1 && status <= 1, "an unknown progress status");
            // A failure reports what was done against a total of 0.
            vnfuzz::check(done >= 0 && (status == -1 || done <= total), "progress beyond the total");
        });
        fw.setApplyFrame(VNFraming::buildApplyFrame());
        fw.arm(image(), tables());
    }

    void reply(const Bytes& body)
    {
        Bytes m{0xF0, 0x7E, 0x48};
        m.insert(m.end(), body.begin(), body.end());
        m.push_back(0xF7);
        fw.onIncoming(m.data(), m.size());
        after();
    }
    void after()
    {
        ++steps;
        const auto s = fw.status();
        // An ended transfer forgets its packet counts but keeps what it did.
        vnfuzz::check(s.packetsDone >= 0 && (s.state == FirmwareState::Idle || s.packetsDone <= s.total),
                      "more packets done than the image has");
        vnfuzz::check(sent <= 4 * steps + 4, "one step sent a flood of messages");
    }
};

// A well-behaved loader's answer to the driver's current step.
std::optional<Bytes> goodReply(FirmwareState state, uint16_t packetSize, bool& ticked)
{
    switch (state) {
    case FirmwareState::Hello: {
        if (!ticked) {
            ticked = true;
            return std::nullopt;  // a tick first: the hello goes out on the host's tick
        }
        Bytes b(23, 0);  // message bytes 3..25 of a 27-byte reply
        b[0] = 0x01;
        b[17] = 0x12;
        b[18] = 0x34;
        b[19] = static_cast<uint8_t>((packetSize >> 4) & 0x7F);
        b[20] = static_cast<uint8_t>(packetSize & 0x0F);
        return b;
    }
    case FirmwareState::SectionStart:
        return Bytes{0x02, 0x00};
    case FirmwareState::Challenge: {
        Bytes b{0x07};
        for (int i = 0; i < 16; ++i)
            b.push_back(static_cast<uint8_t>((i * 7) & 0x0F));
        return b;
    }
    default:
        return Bytes{0x03, 0x7F};
    }
}

Bytes script(uint16_t packetSize, int nackEvery)
{
    vnfuzz::Writer w;
    Run run;
    bool ticked = false;
    for (int n = 0; n < 400; ++n) {
        const auto state = run.fw.status().state;
        if (state == FirmwareState::Applied || state == FirmwareState::Idle)
            break;
        auto r = goodReply(state, packetSize, ticked);
        if (!r) {
            w.u8(0xFF);
            run.fw.tick(2);
            continue;
        }
        if (nackEvery > 0 && state == FirmwareState::SendingData && n % nackEvery == 0)
            r = Bytes{0x03, 0x00};
        w.u8(static_cast<unsigned>(r->size())).bytes(*r);
        run.reply(*r);
    }
    return w.take();
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    return {{"whole-16", script(16, 0)},
            {"whole-7", script(7, 0)},
            {"whole-200", script(200, 0)},
            {"nacks", script(10, 3)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Run run;
    vnfuzz::Reader in(data, size);
    while (!in.empty()) {
        const uint8_t n = in.u8();
        if (n == 0xFF) {
            run.fw.tick(2);
            run.after();
        } else if (n == 0xFE) {
            run.fw.resetUpdate();
            run.after();
        } else if (n == 0xFD) {
            const Bytes raw = in.piece();
            run.fw.onIncoming(raw.data(), raw.size());
            run.after();
        } else {
            run.reply(in.take(n));
        }
    }
    return 0;
}
