/*
 * Checks the unit's memory against what it says on the wire: a packet goes in through the harness,
 * drain collects the replies and lets the unit's time pass, and withState reads the state behind
 * them. Slot, scene and routing writes act on the edit buffer, so the tests that use them first
 * load a preset by asking for it at 0x1000000; stored presets are read at 0x1000001. Replies pile
 * up until they are drained, so a test drains between steps whose replies it counts. The later
 * tests leave the editor's packets and cover changes made on the unit, seeded state and the
 * program's options.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "NormalPersonality.h"
#include "UnitHarness.h"

using namespace vu;
using vu::testing::Reply;
using vu::testing::UnitHarness;

namespace {

Bytes le32(int32_t v)
{
    return ByteWriter().i32(v).take();
}

// The general answer for operations that do not echo their payload: the address of the operation,
// 1 or 0 for its outcome, and the index it worked on, twelve bytes in all. Most arrive under
// 0x6000000. For style the address inside is 0x1010000, not the 0x1010003 written.
Bytes operationResult(uint32_t address, int ok, int32_t index)
{
    return ByteWriter().i32(address).i32(ok).i32(index).take();
}

// Presets hold their parameters as raw 32-bit patterns of floats, so the tests compare patterns,
// which is exact and needs no tolerance.
uint32_t bits(float v)
{
    return UnitPreset::bits(v);
}

// One row of the write table below. The check runs after the reply has been drained and reads the
// state that all rows so far have left behind.
struct WriteCase {
    const char* name;
    uint32_t address;
    Bytes payload;
    uint32_t replyAddress;  // 0 = no reply expected
    Bytes replyPayload;     // empty = echo of the payload
    std::function<void(const UnitState&)> check;
};

}  // namespace

// Each write lands in the unit's memory and is confirmed, as the editor's
// dispatcher expects to read it back.
TEST(VirtualUnitState, WritesApplyAndConfirm)
{
    // The rows share one unit and run in order, and some need earlier ones. Scene select moves to
    // scene 2, so the slot parameter lands there; rename and style fill preset 9 before copy reads
    // it. Item addresses count from 1 and the arrays from 0, so 0x10003 is io[2]. User items
    // follow the factory's: IR 32 is user name 2 and template 5 is user name 0.
    const std::vector<WriteCase> cases = {
        {"io item", 0x10003, {1}, 0x10003, {}, [](const UnitState& s) { EXPECT_EQ(s.io[2], 1); }},
        {"usb level", 0x20001, {0xC3}, 0x20001, {}, [](const UnitState& s) { EXPECT_EQ(s.usbAudio[0], 0xC3); }},
        {"midi channel", 0x60002, {5}, 0x60002, {}, [](const UnitState& s) { EXPECT_EQ(s.midi[1], 5); }},
        {"display colour", 0x80006, {4}, 0x80006, {}, [](const UnitState& s) { EXPECT_EQ(s.display[5], 4); }},
        {"drum tempo", 0xA0003, ByteWriter().i16(133).take(), 0xA0003, {},
         [](const UnitState& s) { EXPECT_EQ(s.drumTempo, 133); }},
        {"drum pattern", 0xA0004, {9}, 0xA0004, {}, [](const UnitState& s) { EXPECT_EQ(s.drumPattern, 9); }},
        {"eq value", 0x30002, ByteWriter().i32(30).f32(-3.5f).take(), 0x30002, {},
         [](const UnitState& s) { EXPECT_EQ(s.eq[30], -3.5f); }},
        {"eq switch", 0x30001, le32(0), 0x30001, {}, [](const UnitState& s) { EXPECT_EQ(s.eqSwitch, 0); }},
        {"eq output", 0x30003, le32(1), 0x30003, {}, [](const UnitState& s) { EXPECT_EQ(s.eqOutput, 1); }},
        {"jack mode", 0x70001, ByteWriter().i16(1).i16(2).take(), 0x70001, {},
         [](const UnitState& s) { EXPECT_EQ(s.controllers[1], 2); }},
        {"dual switch", 0x70003, ByteWriter().i16(3).i16(40).take(), 0x70003, {},
         [](const UnitState& s) { EXPECT_EQ(s.controllers[4 + 3], 40); }},
        {"patch fs func", 0x70005, le32(54), 0x70005, {},
         [](const UnitState& s) { EXPECT_EQ(s.controllers.back(), 54); }},
        {"scene select", 0x3000001, {2}, 0x3000001, {2, 0, 0, 0},
         [](const UnitState& s) { EXPECT_EQ(s.currentScene, 2); }},
        {"slot param", 0x1040003, ByteWriter().i16(3).i16(4).f32(0.25f).take(), 0x1040003, {},
         [](const UnitState& s) {
             const auto& p = s.edit;
             // The scene is 2 because the scene select row ran before; slot 3 and parameter 4 come
             // from the payload.
             EXPECT_EQ(p.params[p.paramIndex(2, 3, 4)], bits(0.25f));
             // The flags are numbered slot times 25 plus parameter, so this is flag 79. Its
             // neighbour 80 must still follow scene 0, since an edit detaches one value and not
             // the whole slot.
             EXPECT_FALSE(p.follows(2, 3, 3 * 25 + 4));
             EXPECT_TRUE(p.follows(2, 3, 3 * 25 + 5));
             EXPECT_EQ(p.sceneUsed[2], 1);
         }},
        {"chain order", 0x1040001, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0x1040001, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.seq[0], 1); }},
        {"routing source", 0x1050001, ByteWriter().i16(1).i16(3).take(), 0x1050001, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.inputSource[1], 3); }},
        {"routing parameter", 0x1050003, ByteWriter().i16(1).i16(2).f32(0.5f).take(), 0x1050003, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.inputParams[42], bits(0.5f)); }},
        {"split mode", 0x1050007, le32(2), 0x1050007, {},
         [](const UnitState& s) {
             // Choosing a mode also sets the split's parameters, so the write reaches further than
             // the one field it names.
             EXPECT_EQ(s.edit.splitMode, 2);
             EXPECT_EQ(s.edit.splitParams[1], bits(0.0f));
         }},
        {"mix parameter", 0x105000A, ByteWriter().i32(3).f32(10.0f).take(), 0x105000A, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.mixParams[3], bits(10.0f)); }},
        {"quick knob, 8 bytes", 0x1020001, {0, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x1020001, {},
         [](const UnitState& s) {
             EXPECT_EQ(s.edit.knobObj[0], 12);
             // The parameter bytes are all 0xFF, which reads as -1, no parameter.
             EXPECT_EQ(s.edit.knobParam[0], -1);
         }},
        {"quick knob, 9 bytes", 0x1020001, {2, 4, 3, 1, 0, 0, 0, 5, 0}, 0x1020001, {2, 4, 3, 1, 0, 0, 0, 5},
         [](const UnitState& s) {
             EXPECT_EQ(s.edit.knobObj[2], 4);
             // The parameter is the eighth byte, 5. The ninth is accepted but not sent back, which
             // is why this row expects a reply of eight bytes.
             EXPECT_EQ(s.edit.knobParam[2], 5);
         }},
        {"exp to tempo", 0x1060002, {0, 1, 13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x1060002, {},
         [](const UnitState& s) {
             const auto& p = s.edit;
             EXPECT_EQ(p.expTarget[1], 13);
             // The payload carries no range. The unit fills in 40 to 300 itself when target 13 is
             // chosen.
             EXPECT_EQ(p.expMin[1], bits(40.0f));
             EXPECT_EQ(p.expMax[1], bits(300.0f));
         }},
        {"exp range", 0x1060003, ByteWriter().i16(1).i16(2).f32(5).f32(50).f32(1).take(), 0x1060003, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.expMax[6], bits(50.0f)); }},
        {"ctrl row", 0x1070001, {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x1070001, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.ctrlTarget[12 + 11], 1); }},
        {"footswitches", 0x1030001, {38, 39, 0xFF}, 0x1030001, {},
         [](const UnitState& s) { EXPECT_EQ(s.edit.fsClick[2], -1); }},
        {"scene volume", 0x1090001, ByteWriter().i16(3).i16(50).take(), 0x1090001, {},
         [](const UnitState& s) {
             const auto& p = s.edit;
             EXPECT_EQ(p.volume[3], 50);
             // Scene 3 had not been used, so its first edit copies scene 0's values, the tempo
             // among them. Only the volume, group 0, then stops following; the tempo, group 1,
             // still does.
             EXPECT_EQ(p.tempo[3], p.tempo[0]);
             EXPECT_FALSE(p.follows(3, 0, 3));
             EXPECT_TRUE(p.follows(3, 1, 3));
         }},
        {"rename", 0x1010001, ByteWriter().i32(9).text("Lead", 17).take(), 0x1010001, {},
         [](const UnitState& s) { EXPECT_EQ(s.preset(9).name, "Lead"); }},
        {"style", 0x1010003, ByteWriter().i32(9).text("Jazz", 10).take(), 0x6000000,
         operationResult(0x1010000, 1, 9), [](const UnitState& s) { EXPECT_EQ(s.preset(9).style, "Jazz"); }},
        {"delete", 0x5000001, le32(8), 0x6000000, operationResult(0x5000001, 1, 8),
         [](const UnitState& s) { EXPECT_EQ(s.preset(8).mod[0], -1); }},
        {"copy", 0x5000003, ByteWriter().i32(20).i32(9).take(), 0x5000003, {},
         [](const UnitState& s) {
             // The destination comes first in the payload: 20 receives what 9 holds. The name
             // travels along, but the style set two rows earlier does not, and place 20 keeps its
             // own id.
             EXPECT_EQ(s.preset(20).name, "Lead");
             EXPECT_EQ(s.preset(20).style, "");
             EXPECT_EQ(s.presetIds[20], 20);
         }},
        {"ir rename", 0x4000002, ByteWriter().i32(32).text("Room", 32).take(), 0x4000002,
         ByteWriter().i32(1).i32(32).take(), [](const UnitState& s) { EXPECT_EQ(s.userIrNames[2], "Room"); }},
        {"ir delete", 0x4000001, le32(30), 0x6000000, operationResult(0x4000001, 1, 30),
         [](const UnitState& s) { EXPECT_EQ(s.userIrNames[0], ""); }},
        {"user template", 0x2000002, ByteWriter().i32(5).text("Clean", 12).take(), 0x2000002, {},
         [](const UnitState& s) { EXPECT_EQ(s.userTemplateNames[0], "Clean"); }},
    };

    UnitHarness h;
    // Loads preset 4, which none of the rows rename, delete or copy, so those operations cannot
    // disturb the edit buffer.
    ASSERT_TRUE(h.ask(0x1000000, le32(4)));
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.send(c.address, c.payload, 0x12);
        // Draining after each row keeps its replies apart from the next row's, which the exact
        // counts below depend on.
        const auto replies = UnitHarness::decode(h.drain());
        // A chain source or node place is followed by the routing summary.
        const bool summarised = c.address == 0x1050001 || c.address == 0x1050002 || c.address == 0x1050005
                                || c.address == 0x1050006;
        ASSERT_EQ(replies.size(), summarised ? 2u : 1u);
        if (summarised) {
            EXPECT_EQ(replies[1].address, 0x105000Bu);
        }
        EXPECT_EQ(replies[0].address, c.replyAddress);
        EXPECT_EQ(replies[0].flag, 0x12);
        // An empty replyPayload stands for an echo. Scene select has to spell its reply out,
        // because one byte goes in and four come back.
        EXPECT_EQ(replies[0].payload, c.replyPayload.empty() ? c.payload : c.replyPayload);
        h.unit->withState([&](UnitState& s) {
            c.check(s);
            return 0;
        });
    }
    EXPECT_EQ(h.ask(0x3000003)->payload, le32(1));  // the edits left the preset changed
}

TEST(VirtualUnitState, RefusedWritesChangeNothingAndAreNotConfirmed)
{
    UnitHarness h;
    ASSERT_TRUE(h.ask(0x1000000, le32(0)));
    // This reads the stored preset, which an edit does not touch until it is saved. The unsaved
    // flag asked for after the loop is what speaks for the edit buffer.
    const Bytes before = h.ask(0x1000001, le32(0))->payload;
    // Most values lie just past a limit, such as band 31 after 30 or tempo 301 after 300, and the
    // short payloads lack a byte or more, so a check that is off by one shows up here.
    const std::vector<std::pair<uint32_t, Bytes>> bad = {
        {0x30002, ByteWriter().i32(31).f32(1).take()},   // EQ band outside 0..30
        {0x1040003, ByteWriter().i16(12).i16(0).f32(1).take()},  // slot 12 of 12
        {0x1040003, {1, 0}},                               // short
        {0x3000001, {5}},                                  // scene 5 on a 5-scene unit
        {0x1050003, ByteWriter().i16(0).i16(4).f32(1).take()},  // source parameter 4
        {0x1030001, Bytes(8, 1)},                          // 8 footswitches on a Stage (7)
        {0x1040001, Bytes(11, 0)},                         // chain order one short
        {0x1090001, ByteWriter().i16(7).i16(1).take()},    // scene 7
        {0xA0003, ByteWriter().i16(301).take()},           // tempo above 300
        {0x5000004, ByteWriter().i32(300).i32(0).take()},  // move outside 0..299
    };
    for (const auto& [address, payload] : bad) {
        SCOPED_TRACE(address);
        h.send(address, payload, 0x12);
        // A refusal is silence: neither an echo nor an operation result comes back.
        EXPECT_TRUE(UnitHarness::decode(h.drain()).empty());
    }
    EXPECT_EQ(h.ask(0x1000001, le32(0))->payload, before);
    EXPECT_EQ(h.ask(0x3000003)->payload, le32(0));

    // A refused import answers a failed operation result and keeps the preset.
    h.send(0x1000001, ByteWriter().i32(3).bytes({0, 0, 0, 0, 9, 0, 0, 0}).take(), 0x12);
    const auto r = UnitHarness::decode(h.drain());
    // Eight bytes after the index are no preset. Unlike the writes above, an import is answered
    // when it fails, with 0 as its outcome.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload, operationResult(0x1000001, 0, 3));
}

TEST(VirtualUnitState, ExportThenImportGivesTheSameBytes)
{
    for (const char* variant : {"Corvane II Stage", "Corvane II MIDI", "Corvane II Stomp"}) {
        SCOPED_TRACE(variant);
        // Each variant gets a unit of its own, since the layout of the stream depends on the
        // variant.
        VirtualUnitOptions o;
        o.variant = variant;
        UnitHarness h(o);
        const Bytes exported = h.ask(0x1000001, le32(12))->payload;
        // The first four bytes are the preset's index, 12 here. They come off so that the same
        // stream can be sent with index 200 in front.
        const Bytes stream(exported.begin() + 4, exported.end());
        h.send(0x1000001, ByteWriter().i32(200).bytes(stream).take(), 0x12);
        const auto r = UnitHarness::decode(h.drain());
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].payload, operationResult(0x1000001, 1, 200));
        const Bytes again = h.ask(0x1000001, le32(200))->payload;
        // The index is left out again, as 12 and 200 would differ even when the presets are equal.
        EXPECT_EQ(Bytes(again.begin() + 4, again.end()), stream);
    }
}

TEST(VirtualUnitState, MoveFollowsTheCurrentPreset)
{
    UnitHarness h;
    ASSERT_TRUE(h.ask(0x1000000, le32(3)));
    // Read before the move, as place 5 holds another preset afterwards.
    const std::string name5 = h.unit->withState([](UnitState& s) { return s.preset(5).name; });
    h.send(0x5000004, ByteWriter().i32(0).i32(5).take(), 0x12);
    ASSERT_EQ(UnitHarness::decode(h.drain()).size(), 1u);
    h.unit->withState([&](UnitState& s) {
        EXPECT_EQ(s.preset(0).name, name5);
        // A moved preset takes its id along, whereas a copy leaves the id of the place alone.
        EXPECT_EQ(s.presetIds[0], 5);
        // Preset 5 goes to place 0, so the presets at 0 to 4 each shift up by one. The current one
        // was at 3 and is now at 4, and the unit has to follow it.
        EXPECT_EQ(s.currentPreset, 4);
        return 0;
    });
    EXPECT_EQ(h.ask(0x90000)->payload, (Bytes{4, 0}));
}

TEST(VirtualUnitState, SceneRulesMatchTheEditors)
{
    UnitHarness h;
    ASSERT_TRUE(h.ask(0x1000000, le32(0)));
    // The slot writes that follow act on the selected scene, so they touch scene 2 until scene 0
    // is picked again.
    h.send(0x3000001, {2}, 0x12);
    h.drain();
    // A slot switched off in scene 2: scene 2 takes scene 0's values first.
    const Bytes states0 = h.unit->withState([](UnitState& s) {
        // The states are stored scene by scene, so the first twelve are scene 0's, one for each
        // slot.
        const auto& p = s.edit;
        return Bytes(p.states.begin(), p.states.begin() + 12);
    });
    Bytes row = states0;
    // Only slot 1 is flipped. The packet still carries all twelve states, so the unit has to find
    // out by comparison which one changed.
    row[1] = row[1] ? 0 : 1;
    Bytes payload{2};
    payload.insert(payload.end(), row.begin(), row.end());
    h.send(0x1090004, payload, 0x12);
    h.drain();
    h.unit->withState([&](UnitState& s) {
        const auto& p = s.edit;
        EXPECT_EQ(p.sceneUsed[2], 1);
        EXPECT_FALSE(p.follows(2, 2, 1));
        // Slot 0 was in the packet too, but with the value it already had, so it goes on following
        // scene 0.
        EXPECT_TRUE(p.follows(2, 2, 0));
        EXPECT_EQ(p.states[p.stateIndex(2, 1)], static_cast<int8_t>(row[1]));
        // The first edit in scene 2 brought scene 0's other values over, the volume included.
        EXPECT_EQ(p.volume[2], p.volume[0]);
        return 0;
    });
    // Choosing a model re-attaches the slot's parameters in every scene; its
    // on/off is a switch in scene 2, which holds it as its own.
    h.send(0x1040002, ByteWriter().u8(1).u8(4).i32(117440513).u8(1).take(), 0x12);
    h.drain();
    h.unit->withState([&](UnitState& s) {
        const auto& p = s.edit;
        EXPECT_FALSE(p.follows(2, 2, 1));
        EXPECT_EQ(p.states[p.stateIndex(2, 1)], 1);
        // Slot 1 owns the flags from kParams up to twice kParams minus 1, and every one must be
        // back to following scene 0.
        for (int k = 0; k < UnitPreset::kParams; ++k)
            EXPECT_TRUE(p.follows(2, 3, 1 * UnitPreset::kParams + k));
        EXPECT_EQ(p.mod[1], 4);
        return 0;
    });
    // Deleting it switches it off in scene 2; scene 0 keeps its state.
    h.send(0x1040002, ByteWriter().u8(1).u8(0xFF).i32(-1).u8(0).take(), 0x12);
    h.drain();
    h.unit->withState([&](UnitState& s) {
        const auto& p = s.edit;
        EXPECT_EQ(p.mod[1], -1);
        // Scene 2 holds this state as its own, so the deletion writes its 0 there and does not
        // reach scene 0.
        EXPECT_EQ(p.states[p.stateIndex(2, 1)], 0);
        EXPECT_EQ(p.states[p.stateIndex(0, 1)], static_cast<int8_t>(states0[1]));
        return 0;
    });
    // Deleting in scene 0 clears scene 0's state, which the other scenes follow.
    h.send(0x3000001, {0}, 0x12);
    // Slot 0 is filled first, so the deletion has a model to remove whatever the loaded preset had
    // there.
    h.send(0x1040002, ByteWriter().u8(0).u8(4).i32(117440513).u8(1).take(), 0x12);
    h.send(0x1040002, ByteWriter().u8(0).u8(0xFF).i32(-1).u8(0).take(), 0x12);
    h.drain();
    h.unit->withState([&](UnitState& s) {
        const auto& p = s.edit;
        EXPECT_EQ(p.states[p.stateIndex(0, 0)], 0);
        // Slot 0 never got a state of its own in scene 2, so the 0 written in scene 0 is what
        // scene 2 shows as well.
        EXPECT_TRUE(p.follows(2, 2, 0));
        return 0;
    });
}

TEST(VirtualUnitState, RestartsIntoTheUpdateLoaderAndBack)
{
    VirtualUnitOptions o;
    // The delay is given so that the test can step up to its exact end: 1499 ms leave the unit
    // unplugged and one more brings it back.
    o.restartDelayMs = 1500;
    UnitHarness h(o);
    h.send(0x500000E, {}, 0x12);
    // The unit unplugs while it handles the packet, before any time has passed.
    EXPECT_FALSE(h.unit->pluggedIn());
    EXPECT_TRUE(h.drain(1499).empty());
    EXPECT_FALSE(h.unit->pluggedIn());
    h.drain(1);
    EXPECT_TRUE(h.unit->pluggedIn());
    EXPECT_EQ(h.unit->personality(), PersonalityKind::UpdateLoader);
    // The loader never answers the editor's packets.
    EXPECT_FALSE(h.ask(0x90000));

    // The end of an update: back as the normal firmware with a new version.
    h.unit->withHost([](UnitHost& host) { host.restartAsNormal("V1.0.6"); });
    // The way back takes the same restart delay, so the unit is unplugged once more and cannot be
    // asked yet.
    EXPECT_FALSE(h.unit->pluggedIn());
    h.drain(1500);
    EXPECT_TRUE(h.unit->pluggedIn());
    EXPECT_EQ(h.unit->personality(), PersonalityKind::Normal);
    const auto version = h.ask(0x3000005);
    ASSERT_TRUE(version);
    // The version goes over the wire with its closing zero byte, which the comparison has to
    // include.
    EXPECT_EQ(std::string(version->payload.begin(), version->payload.end()), std::string("V1.0.6") + '\0');
    // Its memory survived the update.
    EXPECT_EQ(h.ask(0x1080000)->payload.size(), 8700u);
}

TEST(VirtualUnitState, GlobalGroupsReadBackWhatWasWritten)
{
    VirtualUnitOptions o;
    o.variant = "Corvane II MIDI";
    UnitHarness h(o);
    h.send(0x60004, {7}, 0x12);
    h.send(0x80001, {0}, 0x12);
    h.send(0xA0001, {1}, 0x12);
    h.send(0x30002, ByteWriter().i32(0).f32(2.5f).take(), 0x12);
    h.drain();
    // Item 4 was written through 0x60004 and comes back as the fourth byte of the whole group, at
    // index 3.
    EXPECT_EQ(h.ask(0x60000)->payload[3], 7);
    EXPECT_EQ(h.ask(0x80000)->payload[0], 0);
    EXPECT_EQ(h.ask(0xA0000)->payload[0], 1);
    const Bytes eqPayload = h.ask(0x30000)->payload;
    ByteReader eq(eqPayload);
    // Band 0 is the second float of the record, so the first is read and dropped.
    eq.f32();
    EXPECT_EQ(eq.f32(), 2.5f);
    const Bytes controllers = h.ask(0x70000)->payload;
    EXPECT_EQ(controllers.size(), 8u);  // J = 1 on the MIDI unit
}

TEST(VirtualUnitState, SlotDspTimeIsWhatTheOtherSlotsLeave)
{
    UnitHarness h;
    ASSERT_TRUE(h.ask(0x1000000, le32(0)));
    // Empty every slot but 0 and 1, then put a known model in slot 1.
    for (int slot = 1; slot < 12; ++slot)
        h.send(0x1040002, ByteWriter().u8(slot).u8(0xFF).i32(-1).u8(0).take(), 0x12);
    // The model's code is taken from the catalogue, so the test does not depend on which model
    // category 6 lists first.
    h.send(0x1040002, ByteWriter().u8(1).u8(6).i32(h.unit->catalogue().category(6)->models[0].code).u8(1).take(),
           0x12);
    h.drain();
    const auto r = h.ask(0x10A0003, le32(0));
    ASSERT_TRUE(r);
    ByteReader reader(r->payload);
    // The answer starts with the slot it was asked for. What slot 0 itself runs must not count, so
    // only slot 1 is taken off the 1000, which leaves 888.
    EXPECT_EQ(reader.i32(), 0);
    EXPECT_EQ(reader.f32(), 1000.0f - 112.0f);  // every cabinet costs 112
    // Slots run from 0 to 11, so asking for 12 gets no answer.
    EXPECT_FALSE(h.ask(0x10A0003, le32(12)));
}

TEST(VirtualUnitState, EditsLiveInTheEditBufferUntilSaved)
{
    UnitHarness h;
    ASSERT_TRUE(h.ask(0x1000000, le32(6)));
    // Taken before the edit, to be compared with the stored preset afterwards.
    const Bytes stored = h.ask(0x1000001, le32(6))->payload;
    h.send(0x1090002, ByteWriter().i16(0).i16(177).take(), 0x12);
    h.drain();
    EXPECT_EQ(h.ask(0x3000003)->payload, le32(1));
    // The stored preset is unchanged; the current one carries the edit.
    EXPECT_EQ(h.ask(0x1000001, le32(6))->payload, stored);
    // Asking for the preset that is already current returns the edit buffer and does not load it
    // again; otherwise the edit would be lost here.
    const Bytes current = h.ask(0x1000000, le32(6))->payload;
    EXPECT_NE(current, stored);
    EXPECT_EQ(Bytes(current.begin(), current.begin() + 4), le32(6));

    // Saving stores it (under the given name) and clears the flag.
    h.send(0x5000000, ByteWriter().i32(6).text("Saved", 17).take(), 0x12);
    ASSERT_EQ(UnitHarness::decode(h.drain()).size(), 1u);
    EXPECT_EQ(h.ask(0x3000003)->payload, le32(0));
    h.unit->withState([](UnitState& s) {
        // The saved tempo is the edited one, which shows that the save took the edit buffer and
        // not only the new name.
        EXPECT_EQ(s.preset(6).tempo[0], 177);
        EXPECT_EQ(s.preset(6).name, "Saved");
        return 0;
    });

    // Unsaved edits are dropped by switching presets.
    h.send(0x1090002, ByteWriter().i16(0).i16(99).take(), 0x12);
    h.drain();
    h.send(0x90000, le32(7), 0x12);
    EXPECT_TRUE(h.drain().empty());  // the switch is silent; the editor asks for the preset
    EXPECT_EQ(h.ask(0x90000)->payload, (Bytes{7, 0}));
    // Going to 7 and back makes the unit load 6 from its store again.
    h.send(0x90000, le32(6), 0x12);
    h.drain();
    h.unit->withState([](UnitState& s) {
        // 177 is the saved tempo. A 99 here would mean that the unsaved edit had survived the
        // switch.
        EXPECT_EQ(s.edit.tempo[0], 177);
        EXPECT_EQ(s.modified, 0);
        return 0;
    });
}

TEST(VirtualUnitState, PushesMetersWhenAskedTo)
{
    VirtualUnitOptions o;
    o.meterIntervalMs = 100;
    UnitHarness h(o);
    int meters = 0;
    for (int i = 0; i < 10; ++i)
        for (const auto& r : UnitHarness::decode(h.drain(50)))
            meters += r.address == 0x3000006 && r.payload.size() == 16;
    // Ten drains of 50 ms cover 500 ms, which at one push every 100 ms makes five; one either way
    // is allowed for where the first push falls.
    EXPECT_GE(meters, 4);
    EXPECT_LE(meters, 6);
    // Without an interval set, a full second passes without a packet.
    UnitHarness quiet;
    EXPECT_TRUE(quiet.drain(1000).empty());
}

TEST(VirtualUnitState, WhatIsDoneOnTheUnitIsReported)
{
    VirtualUnitOptions o;
    o.variant = "Corvane II Stomp";
    UnitHarness h(o);
    ASSERT_TRUE(h.unit->selectPresetOnUnit(42));
    auto r = UnitHarness::decode(h.drain());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, 0x90000u);
    EXPECT_EQ(r[0].payload, (Bytes{42, 0}));

    ASSERT_TRUE(h.unit->selectSceneOnUnit(2));
    // The refused call must not send anything either, or the count of one below would fail.
    EXPECT_FALSE(h.unit->selectSceneOnUnit(3));  // a Stomp has three scenes
    r = UnitHarness::decode(h.drain());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload, (Bytes{2, 0, 0, 0}));

    ASSERT_TRUE(h.unit->turnKnobOnUnit(1, 3, 7.5f));
    r = UnitHarness::decode(h.drain());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, 0x1040003u);
    EXPECT_EQ(r[0].payload, ByteWriter().i16(1).i16(3).f32(7.5f).take());

    ASSERT_TRUE(h.unit->switchSlotOnUnit(0, false));
    r = UnitHarness::decode(h.drain());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, 0x1090004u);
    // One byte for the scene and one for each of the twelve slots: the whole row is reported even
    // though a single slot changed.
    EXPECT_EQ(r[0].payload.size(), 13u);
    EXPECT_EQ(r[0].payload[0], 2);
    EXPECT_EQ(r[0].payload[1], 0);
    h.unit->withState([](UnitState& s) {
        EXPECT_EQ(s.currentPreset, 42);
        // The knob was turned in scene 2, so parameter 3 of slot 1, flag 28, became that scene's
        // own. The switched slot did the same in the group of the on/off states.
        EXPECT_FALSE(s.edit.follows(2, 3, 1 * 25 + 3));
        EXPECT_FALSE(s.edit.follows(2, 2, 0));
        EXPECT_EQ(s.modified, 1);
        return 0;
    });
    // Slot 12 is one past the last, so the call reports failure.
    EXPECT_FALSE(h.unit->turnKnobOnUnit(12, 0, 1.0f));
}

// A seeded state holds what the factory never does; a bad line changes nothing.
TEST(VirtualUnitState, SeedReachesEveryGroupAndRefusesBadLinesWhole)
{
    UnitHarness h;
    std::string error;
    // The keys io, usbAudio, midi and display count from 1, while eq and userIr count from 0. Text
    // after a # is ignored, and log takes hex bytes in either case of letters.
    ASSERT_TRUE(h.unit->seedState("io.2=9  # right input\nusbAudio.1=-61\nmidi.3=17\ndisplay.6=12\n"
                                  "controllers=1,0\neq.30=-3.5\neqSwitch=0\ndrum.tempo=90\nuserIr.4=My Cab\n"
                                  "log=48 65 6c 6C 6f",
                                  &error))
        << error;
    h.unit->withState([](UnitState& s) {
        EXPECT_EQ(s.io[1], 9);
        // -61 is kept as a byte: 256 - 61 = 195, which is 0xC3.
        EXPECT_EQ(s.usbAudio[0], 0xC3);
        EXPECT_EQ(s.midi[2], 17);
        EXPECT_EQ(s.display[5], 12);
        // Without an index the key replaces the whole record, so its length becomes that of the
        // list.
        EXPECT_EQ(s.controllers, (std::vector<uint8_t>{1, 0}));
        EXPECT_EQ(s.eq[30], -3.5f);
        EXPECT_EQ(s.eqSwitch, 0);
        EXPECT_EQ(s.drumTempo, 90);
        EXPECT_EQ(s.userIrNames[4], "My Cab");
        EXPECT_EQ(s.log, (std::vector<uint8_t>{'H', 'e', 'l', 'l', 'o'}));
    });
    const auto log = h.ask(0x5000010);
    ASSERT_TRUE(log);
    // The log is sent with its length in front as four little-endian bytes, here 5.
    EXPECT_EQ(log->payload, (Bytes{5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o'}));

    // The bad texts below try to set midi.1 to 5, so the value to keep must be another one, or a
    // half-applied text would go unnoticed. If it is 5 already, 6 is used.
    const int before = h.unit->withState([](UnitState& s) { return s.midi[0] == 5 ? 6 : s.midi[0]; });
    h.unit->seedState("midi.1=" + std::to_string(before));
    for (const char* bad : {"io.19=1", "midi.1=300", "display=1", "log=4", "nonsense", "eq.3=x", "userIr.50=a"}) {
        error.clear();
        // The good line comes first, so it would take effect if lines were applied as they are
        // read. The whole text has to be checked before the state is touched.
        EXPECT_FALSE(h.unit->seedState(std::string("midi.1=5\n") + bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(h.unit->withState([](UnitState& s) { return int(s.midi[0]); }), before) << bad;
    }
}

// The unit tells the editor unasked when its unsaved-changes flag has news:
// 1 behind the first edit of the current preset, 0 behind a save of it and
// behind another preset loaded; a unit told to only answer stays silent.
TEST(VirtualUnitState, TheUnsavedFlagIsAnnouncedAsItChanges)
{
    // Keeps the payloads sent under the flag's address, in the order they came, and leaves the
    // other replies out.
    const auto announcements = [](const std::vector<Reply>& replies) {
        std::vector<Bytes> out;
        for (const Reply& r : replies)
            if (r.address == 0x3000003)
                out.push_back(r.payload);
        return out;
    };
    struct Step {
        const char* what;
        uint32_t address;
        Bytes payload;
        std::vector<Bytes> announced;  // when the unit announces
        uint32_t firstReply;           // what comes before the announcement
    };
    const Bytes tempo = ByteWriter().i16(0).i16(150).take();
    // The steps build on each other. A second edit announces nothing because the flag is 1
    // already, and saving to place 20 leaves it at 1 because preset 6 is still unsaved. Only the
    // save to 6 brings the 0, so the next edit is news again.
    const std::vector<Step> steps = {
        {"first edit", 0x1090002, tempo, {le32(1)}, 0x1090002},
        {"second edit", 0x1090002, ByteWriter().i16(0).i16(151).take(), {}, 0x1090002},
        {"save elsewhere", 0x5000000, ByteWriter().i32(20).text("Else", 17).take(), {}, 0x5000000},
        {"save of the current preset", 0x5000000, ByteWriter().i32(6).text("Here", 17).take(), {le32(0)}, 0x5000000},
        {"edit after the save", 0x1090002, tempo, {le32(1)}, 0x1090002},
        {"drum edits change no preset", 0xA0003, ByteWriter().i16(100).take(), {}, 0xA0003},
        {"another preset loaded", 0x90000, le32(7), {le32(0)}, 0x3000003},
    };
    for (const bool announcing : {true, false}) {
        SCOPED_TRACE(announcing ? "announcing" : "only answering");
        UnitHarness h({}, announcing);
        h.send(0x1000000, le32(6));  // asking for another preset loads it
        EXPECT_EQ(announcements(UnitHarness::decode(h.drain())), announcing ? std::vector<Bytes>{le32(0)}
                                                                            : std::vector<Bytes>{});
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            h.send(s.address, s.payload, 0x12);
            const auto replies = UnitHarness::decode(h.drain());
            EXPECT_EQ(announcements(replies), announcing ? s.announced : std::vector<Bytes>{});
            // Loading a preset has no reply of its own, so a unit that only answers sends nothing
            // in the last step, and front() needs at least one reply.
            if (!replies.empty()) {
                EXPECT_EQ(replies.front().address, announcing ? s.firstReply : s.address);
            }
            if (announcing && !s.announced.empty()) {
                EXPECT_EQ(replies.back().address, 0x3000003u) << "the news comes behind the reply";
            }
        }
        // Asked, both kinds answer.
        EXPECT_EQ(h.ask(0x3000003)->payload, le32(0));
        // What a player does on the unit itself is announced the same way.
        ASSERT_TRUE(h.unit->turnKnobOnUnit(0, 0, 12.0f));
        // The last step loaded preset 7 without changes, so turning a knob takes the flag from 0
        // to 1. Both calls return true whether or not the unit announces.
        EXPECT_EQ(announcements(UnitHarness::decode(h.drain())), announcing ? std::vector<Bytes>{le32(1)}
                                                                            : std::vector<Bytes>{});
        ASSERT_TRUE(h.unit->selectPresetOnUnit(8));
        EXPECT_EQ(announcements(UnitHarness::decode(h.drain())), announcing ? std::vector<Bytes>{le32(0)}
                                                                            : std::vector<Bytes>{});
    }
}

// The option on the program's command line.
TEST(VirtualUnitState, TheProgramCanBeToldToOnlyAnswerTheFlag)
{
    std::string error;
    const auto announcing = parseOptions({"--socket", "/tmp/x"}, error);
    ASSERT_TRUE(announcing) << error;
    EXPECT_TRUE(announcing->announceModified);
    // The option takes no value and only turns the announcing off; without it, announcing is on.
    const auto quiet = parseOptions({"--socket", "/tmp/x", "--modified-on-request"}, error);
    ASSERT_TRUE(quiet) << error;
    EXPECT_FALSE(quiet->announceModified);
}

// Numeric options: the ends of each range are taken, a value past an end or
// that is no number is refused with a message naming the option.
TEST(VirtualUnitState, NumericOptionsTakeTheirRangeAndRefuseTheRest)
{
    struct Case {
        const char* option;
        const char* value;
        bool taken;
        const char* message;  // part of the error when refused
    };
    // Each range is tried at its ends and one step past them. The time scale must be above 0,
    // while a delay of 0 is allowed. A seed fills 32 bits, so 4294967295 is the last one taken.
    // The kinds end at 1023, the largest ten-bit number. Text that only starts with a number, such
    // as 7x, is refused as a whole.
    const Case cases[] = {
        {"--time-scale", "0.5", true, ""},
        {"--time-scale", "10000", true, ""},
        {"--time-scale", "0", false, "bad time scale: 0"},
        {"--time-scale", "10001", false, "bad time scale"},
        {"--time-scale", "nan", false, "bad time scale"},
        {"--restart-delay", "0", true, ""},
        {"--restart-delay", "600000", true, ""},
        {"--restart-delay", "-1", false, "bad restart delay: -1"},
        {"--restart-delay", "600001", false, "bad restart delay"},
        {"--seed", "0", true, ""},
        {"--seed", "-1", false, "bad seed"},
        {"--seed", "4294967295", true, ""},
        {"--seed", "4294967296", false, "bad seed"},
        {"--seed", "7x", false, "bad seed: 7x"},
        {"--meters", "600000", true, ""},
        {"--meters", "600001", false, "bad meter interval"},
        {"--unit-changes", "1000000", true, ""},
        {"--unit-changes", "-1", false, "bad unit change interval"},
        {"--unit-change-kinds", "1", true, ""},
        {"--unit-change-kinds", "1023", true, ""},
        {"--unit-change-kinds", "0", false, "bad unit change kinds"},
        {"--unit-change-kinds", "1024", false, "bad unit change kinds"},
        {"--unit-change-kinds", "", false, "bad unit change kinds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::string error;
        // The socket is given every time, so the option under test is the only thing that can make
        // the parse fail.
        const auto options = parseOptions({"--socket", "/tmp/x", c.option, c.value}, error);
        EXPECT_EQ(options.has_value(), c.taken) << error;
        if (!c.taken) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
    std::string error;
    // All options at once, to see that each value reaches its own field and none overwrites
    // another.
    const auto options = parseOptions({"--socket", "/tmp/x", "--time-scale", "4", "--restart-delay", "200", "--seed",
                                       "9", "--meters", "50", "--unit-changes", "3", "--unit-change-kinds", "5"},
                                      error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->timeScale, 4.0);
    EXPECT_EQ(options->restartDelayMs, 200);
    EXPECT_EQ(options->seed, 9u);
    EXPECT_EQ(options->meterIntervalMs, 50);
    EXPECT_EQ(options->unitChangeEvery, 3);
    EXPECT_EQ(options->unitChangeKinds, 5);
}

// A player's change on the unit before every write the editor sends: each is
// one the unit's own controls can make (the scene the player hears, a knob of
// a model a slot runs, within its range), reported unasked under the address
// it changed, with what the unit then holds.
TEST(VirtualUnitState, ChangesMadeOnTheUnitAreOnesItCanMakeAndAreReportedAsApplied)
{
    VirtualUnitOptions o;
    // One change comes before every write. With the fixed seed the run makes the same changes each
    // time, which the count of kinds at the end relies on.
    o.unitChangeEvery = 1;
    o.seed = 11;
    UnitHarness h(o);
    h.drain();
    const Catalogue& cat = h.unit->catalogue();
    // A switch may only be exactly 0 or 1; other knobs may take any value from min to max, both
    // ends included.
    const auto inRange = [](const CatalogueKnob& k, float v) {
        return k.type == CatalogueModel::kSwitch ? (v == 0.0f || v == 1.0f) : (v >= k.min && v <= k.max);
    };
    std::set<uint32_t> seen;
    // The change comes before the write it preceded is applied: it is made
    // in the scene the unit had before.
    const auto sendAndCheck = [&](uint32_t address, const Bytes& payload) {
        const int scene = h.unit->withState([](UnitState& s) { return s.currentScene; });
        h.send(address, payload, 0x12);
        for (const Reply& r : UnitHarness::decode(h.drain())) {
            // These are not the changes themselves: the first two confirm the writes sent here,
            // and the others are the routing summary and the overload status that can follow a
            // change.
            if (r.address == 0xA0002 || r.address == 0x3000001 || r.address == 0x105000B || r.address == 0x3000008)
                continue;
            seen.insert(r.address);
            SCOPED_TRACE(r.address);
            ByteReader b(r.payload);
            // The ASSERT macros return from the function they stand in, which must return void, so
            // this lambda returns nothing. A failed one ends the check of this reply only, and the
            // loop goes on with the next.
            h.unit->withState([&](UnitState& s) {
                const UnitPreset& p = s.edit;
                const int n = p.slotCount();
                // The state is read after the drain, yet it still matches the report, because the
                // two writes used here set the drum volume and the scene and leave the edit preset
                // alone.
                switch (r.address) {
                case 0x1040001: {
                    ASSERT_EQ(r.payload.size(), static_cast<size_t>(n));
                    EXPECT_TRUE(std::equal(p.seq.begin(), p.seq.end(), r.payload.begin(),
                                           [](int8_t a, uint8_t v) { return a == static_cast<int8_t>(v); }));
                    break;
                }
                case 0x1090001:
                case 0x1090002: {
                    const int sc = b.i16();
                    const int v = b.i16();
                    EXPECT_EQ(sc, scene) << "the scene the player hears";
                    // One branch serves both addresses, since the payloads have the same form; the
                    // address decides between volume and tempo.
                    EXPECT_EQ((r.address == 0x1090001 ? p.volume : p.tempo)[static_cast<size_t>(sc)], v);
                    break;
                }
                case 0x1090004: {
                    ASSERT_EQ(r.payload.size(), static_cast<size_t>(n + 1));
                    EXPECT_EQ(r.payload[0], scene);
                    // A scene that follows scene 0 for a slot keeps no valid state of its own
                    // there, so shownScene picks the scene whose value is in effect.
                    for (int k = 0; k < n; ++k)
                        EXPECT_EQ(p.states[p.stateIndex(p.shownScene(scene, 2, k), k)],
                                  static_cast<int8_t>(r.payload[static_cast<size_t>(1 + k)]));
                    break;
                }
                case 0x1050001:
                case 0x1050002: {
                    const int ch = b.i16();
                    const int src = b.i16();
                    EXPECT_TRUE(ch >= 0 && ch <= 1 && src >= 0 && src <= 6);
                    break;
                }
                case 0x1050009: {
                    const int k = b.i32();
                    // The float is read as a plain 32-bit number, because the preset keeps the
                    // same raw pattern.
                    const auto v = static_cast<uint32_t>(b.i32());
                    ASSERT_TRUE(k >= 0 && k <= 9);
                    EXPECT_EQ(p.splitParams[static_cast<size_t>(k)], v);
                    break;
                }
                case 0x1060003: {
                    const int pedal = b.i16();
                    const int c = b.i16();
                    const float mn = b.f32();
                    const float mx = b.f32();
                    ASSERT_TRUE(pedal >= 0 && pedal < s.layout.expPedals && c >= 0 && c <= 3);
                    EXPECT_LE(mn, mx);
                    // Each pedal has four entries, so pedal 1 with c = 2 is at index 6.
                    EXPECT_EQ(p.expMin[static_cast<size_t>(pedal * 4 + c)], bits(mn));
                    break;
                }
                case 0x10A0002: {
                    const int slot = b.i16();
                    const int category = b.i8();
                    b.i8();
                    const int code = b.i32();
                    const CatalogueModel* m = cat.model(category, code);
                    ASSERT_TRUE(m) << "a model of the unit's catalogue";
                    EXPECT_EQ(p.alg[static_cast<size_t>(slot)], code);
                    for (const CatalogueKnob& k : m->knobs) {
                        // Choosing a model makes its parameters follow scene 0 in every scene, so
                        // scene 0 is where the new values are, whatever scene is selected.
                        const float v = UnitPreset::real(p.params[p.paramIndex(0, slot, k.id)]);
                        EXPECT_TRUE(inRange(k, v)) << k.id << " " << v;
                    }
                    break;
                }
                case 0x1040003: {
                    const int slot = b.i16();
                    const int id = b.i16();
                    const float v = b.f32();
                    ASSERT_TRUE(slot >= 0 && slot < n);
                    // A model is found by category and code together, both taken from the slot as
                    // it is after the change.
                    const CatalogueModel* m = cat.model(p.mod[static_cast<size_t>(slot)], p.alg[static_cast<size_t>(slot)]);
                    ASSERT_TRUE(m) << "the slot runs a model";
                    const auto knob = std::find_if(m->knobs.begin(), m->knobs.end(),
                                                   [id](const CatalogueKnob& k) { return k.id == id; });
                    ASSERT_NE(knob, m->knobs.end()) << "a knob of that model";
                    EXPECT_TRUE(inRange(*knob, v)) << v;
                    EXPECT_EQ(p.params[p.paramIndex(scene, slot, id)], bits(v));
                    break;
                }
                // Every other address fails the test, so a new kind of change needs a case here
                // and a new count at the end.
                default: ADD_FAILURE() << "not a change made on the unit";
                }
            });
        }
    };
    // The 600 rounds go through the five scenes in blocks of 50: round 200 selects scene 4 and
    // round 250 is back at scene 0.
    for (int i = 0; i < 600; ++i) {
        if (i % 50 == 0)
            sendAndCheck(0x3000001, Bytes{static_cast<uint8_t>(i / 50 % 5)});  // the editor picks a scene
        sendAndCheck(0xA0002, Bytes{static_cast<uint8_t>(i % 100)});            // and sets the drum volume
    }
    // Ten is the number of addresses with a case above. If the run were shortened, a rare kind
    // might not come up and this would fail.
    EXPECT_EQ(seen.size(), 10u) << "every kind of change came";
}

// "controllers." with no byte index is not the whole record: the line is
// refused, named by its number and key, and the record stays as it was.
TEST(VirtualUnitState, AControllerKeyWithADotAndNoIndexIsRefused)
{
    for (const char* bad : {"controllers.=75", "controllers.=", "controllers. = 1,2", "controllers.x=1"}) {
        UnitHarness h;
        const auto before = h.unit->withState([](UnitState& s) { return s.controllers; });
        std::string error;
        EXPECT_FALSE(h.unit->seedState(std::string("midi.1=5\n") + bad, &error)) << bad;
        // rfind with position 0 finds the text only at the very start, so the message has to begin
        // with the line number.
        EXPECT_EQ(error.rfind("state line 2: ", 0), 0u) << bad << ": " << error;
        EXPECT_NE(error.find("'controllers.") , std::string::npos) << bad << ": " << error;
        EXPECT_EQ(h.unit->withState([](UnitState& s) { return s.controllers; }), before) << bad;
    }
    // The forms that are meant stay taken.
    UnitHarness h;
    std::string error;
    // The lines apply in order: the first sets 7, 8, 9 and the second changes index 1, counted
    // from 0, to 75.
    ASSERT_TRUE(h.unit->seedState("controllers = 7,8,9\ncontrollers.1=75", &error)) << error;
    EXPECT_EQ(h.unit->withState([](UnitState& s) { return s.controllers; }), (std::vector<uint8_t>{7, 75, 9}));
    // Without the dot an empty value is a valid list of no bytes and clears the record, which is
    // why the dotted form must not be taken for it.
    ASSERT_TRUE(h.unit->seedState("controllers=", &error)) << error;
    EXPECT_TRUE(h.unit->withState([](UnitState& s) { return s.controllers; }).empty());
}
