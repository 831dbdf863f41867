// Whatever reaches the unit, it keeps running: random bytes, broken chunks,
// and well-formed packets with random payloads for every address it knows.
#include <gtest/gtest.h>

#include <random>

#include "UnitHarness.h"

using namespace vu;
using vu::testing::UnitHarness;

namespace {

// The loop picks an entry as rng() modulo the table's length, so with the fixed seed, adding or
// removing an address changes which packets the whole run sends.
const uint32_t kAddresses[] = {
    0x10003, 0x10012, 0x20001, 0x20009, 0x30000, 0x30001, 0x30002, 0x30003, 0x30004, 0x60001, 0x70000, 0x70001,
    0x70002, 0x70003, 0x70005, 0x80001, 0x8000D, 0x90000, 0xA0000, 0xA0003, 0xA0004, 0x1000000, 0x1000001,
    0x1010001, 0x1010003, 0x1020001, 0x1030000, 0x1030001, 0x1040001, 0x1040002, 0x1040003, 0x1050001,
    0x1050002, 0x1050003, 0x1050004, 0x1050005, 0x1050006, 0x1050007, 0x1050009, 0x105000A, 0x105000B,
    0x1060000, 0x1060002, 0x1060003, 0x1070001, 0x1080000, 0x1090001, 0x1090002, 0x1090004, 0x1090005,
    0x10A0002, 0x10A0003, 0x2000002, 0x2000003, 0x2000004, 0x3000001, 0x3000003, 0x3000005, 0x300000A,
    0x4000000, 0x4000001, 0x4000002, 0x4000003, 0x5000000, 0x5000001, 0x5000003, 0x5000004, 0x5000006,
    0x500000F, 0x5000010, 0x3800, 0x3900, 0x7F000000,
};

// Each byte takes one draw from the shared generator, so a different payload size shifts every
// later choice of the run.
Bytes randomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(VirtualUnitRobustness, RandomInputNeverBreaksTheUnit)
{
    for (const char* variant : {"Corvane II Stage", "Corvane II MIDI", "Corvane II Stomp"}) {
        SCOPED_TRACE(variant);
        VirtualUnitOptions o;
        o.variant = variant;
        UnitHarness h(o);
        // The seed is set anew for each variant, so all three start on the same draws and a
        // failure repeats on the next run.
        std::mt19937 rng(7);
        for (int i = 0; i < 3000; ++i) {
            const uint32_t address = kAddresses[rng() % std::size(kAddresses)];
            // Mostly short payloads, sometimes exact small sizes, now and then long ones.
            const size_t size = rng() % 10 == 0 ? rng() % 3000 : rng() % 40;
            Bytes payload = randomBytes(rng, size);
            // About a quarter of the payloads with four or more bytes start with a little-endian
            // number from 0 to 11, a small index instead of a wild one.
            if (rng() % 4 == 0 && payload.size() >= 4)
                payload[0] = static_cast<uint8_t>(rng() % 12), payload[1] = payload[2] = payload[3] = 0;
            const uint8_t flag = rng() % 2 ? 0x11 : 0x12;
            auto chunks = wire::splitPacket(wire::buildPacket(address, payload, rng() % 8 != 0), flag);
            // Three of the six values do damage and the other three leave the chunks alone, so
            // about half of the 3000 packets arrive as they were built.
            switch (rng() % 6) {
            case 0: {  // a broken chunk somewhere
                // The modulo needs at least one chunk, and the next line at least one byte in it.
                // The random byte can equal the old one, which leaves the chunk intact.
                Bytes& c = chunks[rng() % chunks.size()];
                c[rng() % c.size()] = static_cast<uint8_t>(rng());
                break;
            }
            case 1:  // cut short
                // The new length runs from 0 to one less than the old, so the last chunk is always
                // shorter and may be empty.
                chunks.back().resize(rng() % chunks.back().size());
                break;
            case 2:  // plain noise
                chunks = {randomBytes(rng, rng() % 64)};
                break;
            default:
                break;
            }
            for (const Bytes& c : chunks)
                h.unit->receive(h.unit->unitPort(), c);
            if (i % 50 == 0)
                h.drain(100);
            if (!h.unit->pluggedIn())  // an update-mode request made it restart
                h.drain(5000);
        }
        h.drain(5000);
        size_t understood = 0, refused = 0;
        for (const auto& r : h.unit->records()) {
            understood += r.kind == "request" || r.kind == "write";
            refused += r.kind == "malformed";
        }
        // Some 1500 packets go in undamaged, so 1000 leaves a margin and still fails a unit that
        // stopped listening early in the run.
        EXPECT_GT(understood, 1000u);
        EXPECT_GT(refused, 300u);
        // Still the unit it was: it answers and its memory is consistent.
        if (h.unit->personality() == PersonalityKind::Normal) {
            h.unit->clearRecords();
            const auto list = h.ask(0x1080000);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->payload.size(), 8700u);
            const auto layout = VariantLayout::forVariant(variant);
            h.unit->withState([&](UnitState& s) {
                EXPECT_EQ(s.presets.size(), 300u);
                for (const auto& p : s.presets) {
                    // Only acceptance is checked: whatever the noise wrote into a preset,
                    // fromStream must take the stream that toStream makes of it.
                    UnitPreset back = UnitPreset::empty(layout);
                    EXPECT_TRUE(back.fromStream(p.toStream(layout), layout));
                }
                EXPECT_GE(s.currentPreset, 0);
                EXPECT_LT(s.currentPreset, 300);
                EXPECT_GE(s.currentScene, 0);
                EXPECT_LT(s.currentScene, layout.scenes);
                return 0;
            });
        }
    }
}
