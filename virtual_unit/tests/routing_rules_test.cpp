/*
 * Sends routing and slot writes to the unit and compares three things: the replies, the routing
 * summary among them, and the edit preset in memory. Each test builds a RoutingUnit, which loads
 * preset 0 and then puts the routing into a known start state, so the results do not hang on what
 * that preset holds. Its write sends one packet and returns the decoded replies in order, and the
 * two summaryOf functions turn a reply and a preset into the same list of six numbers. The factory
 * presets are read straight from the memory of a plain harness.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UnitHarness.h"

using namespace vu;
using vu::testing::Reply;
using vu::testing::UnitHarness;

// How the unit keeps its routing: node places inside -1..6, the source rule
// that joins chain B's input and chain A's output to the split node, the
// routing summary it sends after every routing change, and the overload
// status once the chain no longer fits its DSP.
namespace {

constexpr uint8_t kWrite = 0x12;
constexpr uint32_t kInputSource = 0x1050001, kOutputSource = 0x1050002, kSplit = 0x1050005, kMix = 0x1050006;
constexpr uint32_t kSummary = 0x105000B, kTemplate = 0x2000003, kOverload = 0x3000008;

struct RoutingUnit {
    UnitHarness h;
    // The start state is written into memory directly, past the checks a packet meets, so prepare
    // has to set a split and chain B's source together itself.
    explicit RoutingUnit(const std::function<void(UnitPreset&)>& prepare = {})
    {
        h.send(0x90000, ByteWriter().i32(0).take(), kWrite);
        // The load has to be over before the fields below are set, or it would overwrite them.
        // Draining also discards its replies, so the first write returns only its own.
        h.drain();
        h.unit->withState([&](UnitState& s) {
            s.edit.splitAddr = -1;
            s.edit.mixAddr = -1;
            s.edit.inputSource = {0, 0};
            s.edit.outputSource = {0, 0};
            if (prepare)
                prepare(s.edit);
            return 0;
        });
    }
    std::vector<Reply> write(uint32_t address, const Bytes& payload)
    {
        h.send(address, payload, kWrite);
        return UnitHarness::decode(h.drain());
    }
    // Hands out a copy, so a test can go on reading it after later writes have changed the unit.
    UnitPreset preset()
    {
        return h.unit->withState([](UnitState& s) { return s.edit; });
    }
};

Bytes i32(int v) { return ByteWriter().i32(v).take(); }
// Four bytes, both numbers little-endian: chain 1 with value 5 is 01 00 05 00.
Bytes chainValue(int chain, int v) { return ByteWriter().i16(chain).i16(v).take(); }

// The summary's fields: A in, B in, A out, B out, split, mix.
std::vector<int> summaryOf(const Reply& r)
{
    // The record is read as four 16-bit and two 8-bit numbers, ten bytes in all; the last two are
    // signed, so an absent node comes out as -1.
    ByteReader b(r.payload);
    std::vector<int> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(b.i16());
    out.push_back(b.i8());
    out.push_back(b.i8());
    return out;
}

// The order must match the reader above, since the tests compare the two lists element by element.
std::vector<int> summaryOf(const UnitPreset& p)
{
    return {p.inputSource[0], p.inputSource[1], p.outputSource[0], p.outputSource[1], p.splitAddr, p.mixAddr};
}

}  // namespace

TEST(VirtualUnitRouting, EveryRoutingWriteIsConfirmedThenSummarised)
{
    struct Case {
        const char* name;
        uint32_t address;
        Bytes payload;
    };
    const Case cases[] = {
        {"A input", kInputSource, chainValue(0, 1)},
        {"B output", kOutputSource, chainValue(1, 3)},
        {"split", kSplit, i32(3)},
        {"mix", kMix, i32(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingUnit u;
        const auto replies = u.write(c.address, c.payload);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].address, c.address);
        EXPECT_EQ(replies[1].address, kSummary);
        EXPECT_EQ(summaryOf(replies[1]), summaryOf(u.preset()));
    }
    // A template: its record first, then the summary.
    RoutingUnit u;
    const auto replies = u.write(kTemplate, i32(1));
    ASSERT_EQ(replies.size(), 2u);
    // The record comes back under another address than the 0x2000003 that was written, unlike the
    // four cases above, which echo theirs.
    EXPECT_EQ(replies[0].address, 0x2000000u);
    EXPECT_EQ(replies[1].address, kSummary);
}

TEST(VirtualUnitRouting, NodePlacesOutsideTheRowAreRefusedUnanswered)
{
    // 7 and -2 are the nearest values outside the row on either side, and 127 is the largest a
    // signed byte holds.
    for (int v : {7, 11, 127, -2}) {
        SCOPED_TRACE(v);
        RoutingUnit u([](UnitPreset& p) { p.splitAddr = 2; p.mixAddr = 4; p.inputSource[1] = 5; });
        EXPECT_TRUE(u.write(kSplit, i32(v)).empty());
        EXPECT_TRUE(u.write(kMix, i32(v)).empty());
        EXPECT_EQ(u.preset().splitAddr, 2);
        EXPECT_EQ(u.preset().mixAddr, 4);
    }
}

TEST(VirtualUnitRouting, SourcesAndTheSplitNodeFollowOneRule)
{
    struct Case {
        const char* name;
        std::function<void(UnitPreset&)> prepare;
        uint32_t address;
        Bytes payload;
        std::vector<int> after;  // A in, B in, A out, B out, split, mix
    };
    const auto split = [](int at) {
        return [at](UnitPreset& p) { p.splitAddr = static_cast<int8_t>(at); p.inputSource[1] = 5; };
    };
    // Source 5 on chain B's input and a placed split go together. Writing A's output as 2 with no
    // split gives split 6, and that in turn sets B's input to 5. Removing the split from 0, 5, 2,
    // 0, 6, -1 resets both B's input and A's output to 0, while a B input of 1 does not depend on
    // the split and stays.
    const Case cases[] = {
        {"B input Chain A places the split at the end", {}, kInputSource, chainValue(1, 5), {0, 5, 0, 0, 6, -1}},
        {"A output Chain B places the split at the end", {}, kOutputSource, chainValue(0, 2), {0, 5, 2, 0, 6, -1}},
        {"B input Chain A with a split keeps it", split(2), kInputSource, chainValue(1, 5), {0, 5, 0, 0, 2, -1}},
        {"a placed split feeds B from A", {}, kSplit, i32(3), {0, 5, 0, 0, 3, -1}},
        {"a moved split keeps B's source", split(3), kSplit, i32(1), {0, 5, 0, 0, 1, -1}},
        {"a removed split gives B the input back", split(3), kSplit, i32(-1), {0, 0, 0, 0, -1, -1}},
        {"a removed split takes A off chain B",
         [](UnitPreset& p) { p.splitAddr = 6; p.inputSource[1] = 5; p.outputSource[0] = 2; }, kSplit, i32(-1),
         {0, 0, 0, 0, -1, -1}},
        {"a removed split leaves another B source", [](UnitPreset& p) { p.splitAddr = 3; p.inputSource[1] = 1; },
         kSplit, i32(-1), {0, 1, 0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingUnit u(c.prepare);
        const auto replies = u.write(c.address, c.payload);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(summaryOf(u.preset()), c.after);
        EXPECT_EQ(summaryOf(replies[1]), c.after);
    }
}

TEST(VirtualUnitRouting, FactoryTemplatesAndPresetsStayInsideTheRowAndFitTheRule)
{
    // Templates 0 to 4 are the factory's; the user's start at 5.
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        RoutingUnit u;
        u.write(kTemplate, i32(id));
        const UnitPreset p = u.preset();
        EXPECT_GE(p.splitAddr, -1);
        EXPECT_LE(p.splitAddr, 6);
        EXPECT_GE(p.mixAddr, -1);
        EXPECT_LE(p.mixAddr, 6);
        if (p.splitAddr >= 0 && p.mixAddr >= 0) {
            EXPECT_LE(p.splitAddr, p.mixAddr);
        }
        EXPECT_EQ(p.splitAddr >= 0, p.inputSource[1] == 5);
    }
    UnitHarness h;
    h.unit->withState([](UnitState& s) {
        for (const UnitPreset& p : s.presets) {
            EXPECT_LE(p.splitAddr, 6);
            EXPECT_LE(p.mixAddr, 6);
            EXPECT_EQ(p.splitAddr >= 0, p.inputSource[1] == 5);
        }
        return 0;
    });
}

TEST(VirtualUnitRouting, SlotEditsOverTheDspBudgetRaiseTheOverloadStatus)
{
    RoutingUnit u;
    // The costliest model of every category in every slot.
    int category = -1;
    int32_t code = 0;
    int worst = -1;
    u.h.unit->withState([&](UnitState& s) {
        const Catalogue& c = u.h.unit->catalogue();
        for (const auto& cat : c.categories()) {
            if (cat.index < 0 || static_cast<size_t>(cat.index) >= s.dspCosts.size())
                continue;
            const auto& row = s.dspCosts[static_cast<size_t>(cat.index)];
            // The cost row is matched to the models by position, so the loop stops at the shorter
            // of the two. On equal costs the first model found is kept.
            for (size_t m = 0; m < cat.models.size() && m < row.size(); ++m)
                if (row[m] > worst) {
                    worst = row[m];
                    category = cat.index;
                    code = cat.models[m].code;
                }
        }
        // All slots are emptied in memory first, so the preset's own models take no part of the
        // budget.
        for (int slot = 0; slot < s.edit.slotCount(); ++slot) {
            s.edit.mod[static_cast<size_t>(slot)] = -1;
            s.edit.alg[static_cast<size_t>(slot)] = -1;
        }
        return 0;
    });
    // Guards the division below and proves that a category and a code were found.
    ASSERT_GT(worst, 0);
    // The budget is 1000. With a worst cost of 300 this gives 3: three slots use 900 and still
    // fit, and the fourth makes 1200.
    const int fits = 1000 / worst;
    auto slotModel = [&](int slot) {
        return ByteWriter().u8(static_cast<uint8_t>(slot)).i8(static_cast<int8_t>(category)).i32(code).u8(1).take();
    };
    for (int slot = 0; slot < fits && slot < 12; ++slot) {
        const auto replies = u.write(0x1040002, slotModel(slot));
        ASSERT_EQ(replies.size(), 1u) << "slot " << slot << " still fits";
    }
    // One of the twelve slots must be left to go over the budget with.
    ASSERT_LT(fits, 12);
    const auto replies = u.write(0x1040002, slotModel(fits));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].address, 0x1040002u);
    EXPECT_EQ(replies[1].address, kOverload);
    EXPECT_EQ(replies[1].payload, i32(1));
    // Reordering an over-full chain tells again; clearing a slot back under does not.
    Bytes order;
    for (int i = 0; i < 12; ++i)
        order.push_back(static_cast<uint8_t>(11 - i));
    const auto reorder = u.write(0x1040001, order);
    ASSERT_EQ(reorder.size(), 2u);
    EXPECT_EQ(reorder[1].address, kOverload);
    // The model that broke the budget goes out again, in the example from 1200 back to 900, so
    // only the echo is left.
    const auto cleared = u.write(0x1040002, ByteWriter().u8(static_cast<uint8_t>(fits)).i8(-1).i32(-1).u8(0).take());
    EXPECT_EQ(cleared.size(), 1u);
}
