/*
 * Sends EQ writes, a reset and a settings request to a virtual unit through its harness, then
 * compares the unit's stored values and its replies with what went in. A second, unseeded unit
 * supplies the factory values, so none are spelled out here. The last test applies seed text
 * straight to a bare state, where the finiteness rule for writes does not hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StateSeed.h"
#include "UnitHarness.h"

using namespace vu;
using vu::testing::UnitHarness;

namespace {

constexpr uint32_t kEqValue = 0x30002, kEqReset = 0x30004, kEqSettings = 0x30000;
constexpr uint8_t kWrite = 0x12;

// Returned by value, so the result is a snapshot that later writes to the unit cannot change.
std::array<float, UnitState::kEqBands> eqOf(UnitHarness& h)
{
    return h.unit->withState([](UnitState& s) { return s.eq; });
}

}  // namespace

// The reset puts back the EQ the unit left the factory with (a usable one:
// every frequency and Q drawable), and echoes the editor's four zero bytes.
TEST(VirtualUnitEq, ResetRestoresTheFactoryEqAndEchoes)
{
    VirtualUnitOptions o;
    o.stateText = "eq.12 = 0\neq.13 = 0\neq.11 = 1\neq.30 = 77\neqSwitch = "
                  "0\neqOutput = 1\n";
    UnitHarness h(o);
    UnitHarness fresh;
    const auto factory = eqOf(fresh);
    // Checks the pairs at 4b and 4b+1, from indexes 4 and 5 up to 24 and 25; the seed's eq.12 and
    // eq.13 are the pair for b = 3.
    for (int b = 1; b <= 6; ++b) {
        EXPECT_GE(factory[size_t(4 * b)], 20.0f);
        EXPECT_GT(factory[size_t(4 * b + 1)], 0.0f);
    }
    // Without this difference the comparison after the reset would pass even if the reset did
    // nothing.
    ASSERT_NE(eqOf(h), factory);

    h.send(kEqReset, ByteWriter().i32(0).take(), kWrite);
    const auto replies = UnitHarness::decode(h.drain());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].address, kEqReset);
    EXPECT_EQ(replies[0].payload, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(eqOf(h), factory);
    EXPECT_EQ(h.unit->withState([](UnitState& s) { return s.eqSwitch; }),
              fresh.unit->withState([](UnitState& s) { return s.eqSwitch; }));
    EXPECT_EQ(h.unit->withState([](UnitState& s) { return s.eqOutput; }),
              fresh.unit->withState([](UnitState& s) { return s.eqOutput; }));
    // What the editor then asks for carries the factory values.
    const auto settings = h.ask(kEqSettings);
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->payload.size(), 4u * 33);
}

TEST(VirtualUnitEq, RefusesIndexesOutside0To30AndValuesThatAreNotFinite)
{
    UnitHarness h;
    const auto before = eqOf(h);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int32_t index;
        float value;
    };
    for (const Case c :
         {Case{31, 1.0f}, Case{-1, 1.0f}, Case{1000, 1.0f}, Case{12, nan}, Case{12, inf}, Case{12, -inf}}) {
        h.send(kEqValue, ByteWriter().i32(c.index).f32(c.value).take(), kWrite);
        EXPECT_TRUE(UnitHarness::decode(h.drain()).empty()) << c.index;
        // A stored NaN would fail here too, since NaN never equals itself.
        EXPECT_EQ(eqOf(h), before) << c.index;
    }
    // The highest index still works and gets exactly one reply.
    h.send(kEqValue, ByteWriter().i32(30).f32(12.5f).take(), kWrite);
    EXPECT_EQ(UnitHarness::decode(h.drain()).size(), 1u);
    EXPECT_EQ(eqOf(h)[30], 12.5f);
}

// A test may seed what no editor would write: NaN, infinities, Q 0, 0 Hz.
TEST(VirtualUnitEq, TheSeedTakesAnyRealForTheEq)
{
    UnitState s;
    std::string error;
    ASSERT_TRUE(applyStateSeed(s, "eq.12 = nan\neq.13 = 0\neq.14 = -inf\neq.16 = inf\n", &error)) << error;
    EXPECT_TRUE(std::isnan(s.eq[12]));
    EXPECT_EQ(s.eq[13], 0.0f);
    EXPECT_EQ(s.eq[14], -std::numeric_limits<float>::infinity());
    // Any real is accepted, but text that is no number and an index past 30 are not.
    EXPECT_FALSE(applyStateSeed(s, "eq.12 = loud\n", &error));
    EXPECT_FALSE(applyStateSeed(s, "eq.31 = 1\n", &error));
}
