/*
 * Applies the editor's writes to the unit's memory and also makes up changes of its own, which run
 * through the same handlers. A typical handler reads its payload, refuses it with a note if
 * anything is out of range, marks the preset as edited when it concerns the current one, stores
 * the values and confirms, by an echo or an operation result. All tests come before the first
 * store, so a refused write leaves the state as it was. The caller must set handlingAddress_
 * before it runs a handler, and onPanel_ tells the scene handlers that the change did not come
 * from the editor.
 */
#include <algorithm>
#include <cmath>

#include "NormalPersonality.h"
#include "UnitCodec.h"

namespace vu {

namespace {

constexpr uint8_t kWrite = 0x12;
constexpr uint32_t kOperationResult = 0x6000000;

Bytes le(int64_t v)
{
    return ByteWriter().i32(v).take();
}

// Ten split parameters as float bit patterns. Mode 0 starts with 100, 100, 46 and any other mode
// with 100, 0, 100; the remaining seven are 0.
std::vector<uint32_t> splitDefaults(int mode)
{
    std::vector<uint32_t> p(10, UnitPreset::bits(0.0f));
    p[0] = UnitPreset::bits(100.0f);
    p[1] = UnitPreset::bits(mode == 0 ? 100.0f : 0.0f);
    p[2] = UnitPreset::bits(mode == 0 ? 46.0f : 100.0f);
    return p;
}

// The routing of the five factory templates: chain sources and node places.
// Node places are -1 (none) or 0..6 and follow the unit's source rule: a split
// node feeds chain B from chain A (B input "Chain A", 5), and chain B fed from
// chain A without a branch means the split stands at the end of row A (6).
struct TemplateShape {
    // in0 and in1 become inputSource[0] and [1], out0 and out1 become outputSource[0] and [1];
    // index 0 is chain A and index 1 chain B.
    int16_t in0, in1, out0, out1;
    int8_t split, mix, splitMode, mixMode;
};
// The template id from the editor, 0 to 4, is the index here, so the order of the rows is part of
// the protocol. Row 2, for example, gives the chains inputs 0 and 1, has no split (-1) and mixes
// at place 6.
const TemplateShape kFactoryTemplates[] = {
    {0, 5, 0, 0, 0, 6, 0, 0},     // Parallel
    {0, 5, 0, 0, 2, 5, 1, 0},     // Split->Mix
    {0, 1, 0, 0, -1, 6, 0, 1},    // A/B->Y
    {0, 5, 0, 1, 5, -1, 1, 0},    // Y->A/B
    {0, 5, 2, 5, 6, -1, 0, 0},    // Serial
};

// Also the highest place a node write may name.
constexpr int kNodeLast = 6;        // the end of row A
constexpr int16_t kChainA = 5;      // B input source "Chain A"
constexpr int16_t kChainB = 2;      // A output destination "Chain B"
constexpr uint32_t kRoutingSummary = 0x105000B;
constexpr uint32_t kDspOverload = 0x3000008;

}  // namespace

// The writes the unit applies to its memory, each confirmed under its own
// address (or through an operation result, as the unit does for stored
// preset operations), following the same scene rules as the editor.
struct NormalWrites {
    using P = NormalPersonality;
    using Handler = NormalPersonality::Handler;

    // Answers under the address being handled, so it is right only while handlingAddress_ still
    // belongs to this write.
    static void confirm(P& u, const Bytes& payload) { u.reply(u.handlingAddress_, payload, kWrite); }
    static void operationResult(P& u, uint32_t address, bool ok, int32_t index)
    {
        // Three integers: the address the result speaks of, 1 or 0 for success, and the index. The
        // index passes through reportedIndex, where a fault can replace it.
        u.replyOperationResult(address, ByteWriter().i32(address).i32(ok ? 1 : 0).i32(u.reportedIndex(index)).take());
    }
    static bool refuse(P& u, const char* why)
    {
        // Only leaves a note and sends nothing. Handlers whose write is owed a negative answer
        // call operationResult after it.
        u.note(u.handlingAddress_, std::string(why) + ": not applied");
        return false;
    }
    // Edits of the current preset mark it changed.
    static UnitPreset* edit(P& u)
    {
        // To be called after the last test, so that a refused write does not mark the preset as
        // changed. The handlers' own pointer from currentPreset leads to the same preset.
        UnitPreset* p = u.currentPreset();
        if (p)
            u.ctx_.state.markEdited();
        return p;
    }
    static int scene(P& u) { return u.ctx_.state.currentScene; }
    static int slots(P& u) { return u.ctx_.state.layout.slots; }
    static bool validPreset(int index) { return index >= 0 && index < UnitState::kPresetCount; }

    // One-byte (or int16) global settings items, stored by item number.
    static Handler byteItem(std::vector<uint8_t> UnitState::*group, int item)
    {
        // The member pointer selects the settings list when the handler runs, so one function
        // serves several groups of the state.
        return [group, item](P& u, const Bytes& payload, uint8_t) {
            auto& list = u.ctx_.state.*group;
            // Items count from 1 and the list from 0: item 3 lands at index 2. The size test is
            // needed because the table is filled with fixed item counts while the lists come from
            // the state.
            if (payload.empty() || item < 1 || static_cast<size_t>(item) > list.size())
                return (void)refuse(u, "empty setting");
            list[static_cast<size_t>(item - 1)] = payload[0];
            // Only the first byte is kept, so only that one is echoed, also when two came.
            confirm(u, Bytes{payload[0]});
        };
    }

    static Handler drumItem(int UnitState::*field, int bytes)
    {
        return [field, bytes](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int v = bytes == 2 ? r.i16() : r.u8();
            if (!r.ok())
                return (void)refuse(u, "short drum value");
            // The member pointer tells which field this handler serves, so the range applies to
            // the tempo alone.
            if (field == &UnitState::drumTempo && (v < 40 || v > 300))
                return (void)refuse(u, "tempo outside 40..300");
            u.ctx_.state.*field = v;
            // Echoes just the bytes that were read and drops extra ones. The r.ok() test above
            // makes sure the payload is that long; the other echoes of a fixed length below lean
            // on a length test in the same way.
            confirm(u, Bytes(payload.begin(), payload.begin() + bytes));
        };
    }

    static void applyModelDefaults(P& u, UnitPreset& p, int sc, int slot, int category, int algorithm)
    {
        const CatalogueModel* model = u.ctx_.catalogue.model(category, algorithm);
        // A model the catalogue does not know leaves the parameters as they are.
        if (!model)
            return;
        for (const CatalogueKnob& k : model->knobs) {
            // The second argument names the kind of value: 0 volume, 1 tempo, 2 slot states, 3
            // parameters. The call comes before the store because it may copy scene 0's values
            // into the scene, which would overwrite a value stored earlier.
            p.changeSceneToNotEmpty(sc, 3, slot * UnitPreset::kParams + k.id);
            p.params[p.paramIndex(sc, slot, k.id)] = UnitPreset::bits(k.defaultValue);
        }
    }

    // A slot that gets a new model: the quick knobs and pedal controls aimed
    // at its chain position start again at its first parameter (only the
    // first slotCount pedal entries are looked at, as the editor does).
    static void restartAssignmentsOf(UnitPreset& p, int slot)
    {
        const int n = p.slotCount();
        // Targets are positions in the chain and seq turns a position into a slot. With seq 2, 0,
        // 1, a control aimed at position 1 belongs to slot 0. Targets outside the chain belong to
        // no slot and are left alone.
        const auto aims = [&](int target) { return target >= 0 && target < n && p.seq[static_cast<size_t>(target)] == slot; };
        for (size_t i = 0; i < p.knobObj.size() && i < p.knobParam.size(); ++i)
            if (aims(p.knobObj[i]))
                p.knobParam[i] = 0;
        for (size_t i = 0; i < static_cast<size_t>(n) && i < p.expTarget.size() && i < p.expParam.size(); ++i)
            if (aims(p.expTarget[i]))
                p.expParam[i] = 0;
    }

    // A cleared slot: quick knobs aimed at its chain position lose their
    // target (their parameter number stays).
    static void releaseKnobsOf(UnitPreset& p, int slot)
    {
        // A slot that stands nowhere in the chain has no position, so no knob can be aimed at it.
        const auto at = std::find(p.seq.begin(), p.seq.end(), static_cast<int8_t>(slot));
        if (at == p.seq.end())
            return;
        // Knobs store the position and not the slot number, so the position is what has to be
        // compared.
        const auto position = static_cast<int8_t>(at - p.seq.begin());
        for (auto& target : p.knobObj)
            if (target == position)
                target = -1;
    }

    // Picks the range for pedal entry j: 0 to 100 unless something better is known, the knob's own
    // range for a slot target, 0 to 10 for a knob under tempo sync, and 40 to 300 for the target
    // one past slotCount(). With 8 slots that last one is target 9, since 8 and above already fail
    // the chain test.
    static void expRangeFor(P& u, UnitPreset& p, size_t j, int target, int param)
    {
        float lo = 0.0f, hi = 100.0f;
        if (target >= 0 && target <= 11 && target < p.slotCount()) {
            const int slot = p.seq[static_cast<size_t>(target)];
            if (slot >= 0 && slot < p.slotCount()) {
                const CatalogueModel* m = u.ctx_.catalogue.model(p.mod[static_cast<size_t>(slot)],
                                                                 p.alg[static_cast<size_t>(slot)]);
                // A parameter of -1 or beyond the model's knobs keeps 0 to 100.
                if (m && param >= 0 && static_cast<size_t>(param) < m->knobs.size()) {
                    lo = m->knobs[static_cast<size_t>(param)].min;
                    hi = m->knobs[static_cast<size_t>(param)].max;
                    // A knob whose tempo-sync switch is on (exactly 1.0) in
                    // the scene shown ranges over the eleven note values.
                    const CatalogueKnob* sw = m->syncSwitchOf(param);
                    if (sw && sw->id >= 0 && sw->id < UnitPreset::kParams) {
                        const int index = slot * UnitPreset::kParams + sw->id;
                        // The switch is read in the scene whose values are in force. A scene that
                        // follows scene 0 may still store an old value of its own, which must not
                        // decide here.
                        const int shown = p.shownScene(scene(u), 3, index);
                        if (UnitPreset::real(p.params[p.paramIndex(shown, slot, sw->id)]) == 1.0f) {
                            lo = 0.0f;
                            hi = 10.0f;
                        }
                    }
                }
            }
        } else if (target == p.slotCount() + 1) {
            lo = 40.0f;
            hi = 300.0f;
        }
        p.expMin[j] = UnitPreset::bits(lo);
        p.expMax[j] = UnitPreset::bits(hi);
    }

    // The unit's footswitch functions are -1 (off) and 0 to 55 without 14; a
    // list holding any other code is refused whole.
    static bool footswitchCodesKnown(const Bytes& payload)
    {
        // The cast makes the byte signed, so 0xFF is -1 and passes while 200 becomes -56 and
        // fails. An empty list would pass, so the caller turns it away first.
        return std::all_of(payload.begin(), payload.end(), [](uint8_t b) {
            const int code = static_cast<int8_t>(b);
            return code == -1 || (code >= 0 && code <= 55 && code != 14);
        });
    }

    // Builds 156 bytes: four sources (8), four parameters for each chain's input and output (64),
    // four node bytes (4) and the ten split and ten mix parameters (80). Template loading reads
    // this record back by fixed offsets, 72 for the node bytes and 76 for the node parameters, so
    // both places must change together.
    static Bytes routingRecord(const UnitPreset& p)
    {
        ByteWriter w;
        w.i16(p.inputSource[0]).i16(p.inputSource[1]).i16(p.outputSource[0]).i16(p.outputSource[1]);
        auto sourceParams = [&](const std::vector<uint32_t>& list, const std::array<int16_t, 2>& src) {
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 4; ++k) {
                    // Each chain has 28 values, four for each of seven sources, and only those of
                    // the chosen source are written. Chain 1 with source 5 and k 2 reads 28 + 20 +
                    // 2 = 50. The clamp keeps a source outside 0..6 from reading beyond its chain.
                    const int i = ch * 28 + std::clamp<int>(src[static_cast<size_t>(ch)], 0, 6) * 4 + k;
                    w.i32(list[static_cast<size_t>(i)]);
                }
        };
        sourceParams(p.inputParams, p.inputSource);
        sourceParams(p.outputParams, p.outputSource);
        w.i8(p.splitAddr).i8(p.mixAddr).i8(p.splitMode).i8(p.mixMode);
        for (uint32_t v : p.splitParams)
            w.i32(v);
        for (uint32_t v : p.mixParams)
            w.i32(v);
        return w.take();
    }

    // The editor reads its routing from this summary; the unit sends it after
    // every routing change it applies, behind the change's own confirmation.
    static void sendRoutingSummary(P& u)
    {
        // Read after the change is stored, so it also shows what the source rule altered along
        // with it, which the echo of the write does not.
        const UnitPreset& p = u.ctx_.state.edit;
        u.reply(kRoutingSummary,
                ByteWriter()
                    .i16(p.inputSource[0]).i16(p.inputSource[1]).i16(p.outputSource[0]).i16(p.outputSource[1])
                    .i8(p.splitAddr).i8(p.mixAddr).take(),
                kWrite);
    }

    // The source rule that ties chain B's input and chain A's output to the
    // split node, applied after any of them changes.
    static void placeSplit(UnitPreset& p, int split)
    {
        // Remembered before it is overwritten, since the rule acts only when a split appears or
        // disappears. Moving a split from place 2 to 5 leaves the sources alone.
        const bool had = p.splitAddr >= 0;
        p.splitAddr = static_cast<int8_t>(split);
        if (split >= 0 && !had) {
            p.inputSource[1] = kChainA;
        } else if (split < 0 && had) {
            // Only the links that need the split are undone. If B's input or A's output was
            // something else, it stays.
            if (p.inputSource[1] == kChainA)
                p.inputSource[1] = 0;
            if (p.outputSource[0] == kChainB)
                p.outputSource[0] = 0;
        }
    }
    static void applySourceRule(UnitPreset& p, bool input, int chain, int source)
    {
        // With a split in place the link already has its node, so nothing is moved. A source
        // change can therefore add a split but never remove one.
        if (p.splitAddr >= 0)
            return;
        // Both ways of feeding B from A put the split at the end of row A. placeSplit then sets
        // B's input to chain A, also when it was A's output that was written.
        if ((input && chain == 1 && source == kChainA) || (!input && chain == 0 && source == kChainB))
            placeSplit(p, kNodeLast);
    }

    // Slot edits that leave the preset over the DSP budget raise the overload
    // status, as the unit's DSP does once the chain no longer fits.
    static void checkDspBudget(P& u)
    {
        // Using the budget up exactly is still fine; only a negative rest is reported. The edit
        // stays applied, and the status goes out behind its confirmation.
        if (u.dspBudgetLeft() < 0)
            u.reply(kDspOverload, le(1), kWrite);
    }

    static const std::map<uint32_t, Handler>& table();
};

const std::map<uint32_t, NormalPersonality::Handler>& NormalWrites::table()
{
    using S = UnitState;
    // The lambda runs once, on the first call, and the finished map is shared by all units.
    // Handlers therefore get their unit as an argument and capture only plain settings such as an
    // item number.
    static const std::map<uint32_t, Handler> handlers = [] {
        std::map<uint32_t, Handler> h;
        // The item number is added to the group's address, so 0x10003 writes item 3.
        for (int i = 1; i <= 18; ++i)
            h[0x10000u + static_cast<uint32_t>(i)] = byteItem(&S::io, i);
        for (int i = 1; i <= 9; ++i) {
            h[0x20000u + static_cast<uint32_t>(i)] = byteItem(&S::usbAudio, i);
            h[0x60000u + static_cast<uint32_t>(i)] = byteItem(&S::midi, i);
        }
        for (int i = 1; i <= 13; ++i)
            h[0x80000u + static_cast<uint32_t>(i)] = byteItem(&S::display, i);
        h[0xA0001] = drumItem(&S::drumSync, 1);
        h[0xA0002] = drumItem(&S::drumVolume, 1);
        h[0xA0003] = drumItem(&S::drumTempo, 2);
        h[0xA0004] = drumItem(&S::drumPattern, 1);
        h[0xA0005] = drumItem(&S::drumPlay, 1);

        // Output EQ.
        h[0x30001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int v = r.i32();
            if (!r.ok())
                return (void)refuse(u, "short EQ switch");
            // The state keeps 0 or 1 whatever number came; the echo repeats the number as sent.
            u.ctx_.state.eqSwitch = v ? 1 : 0;
            confirm(u, le(v));
        };
        h[0x30002] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int index = r.i32();
            const float v = r.f32();
            // NaN and infinity are refused too, since they would otherwise sit in the state and go
            // out with the next EQ reply.
            if (!r.ok() || index < 0 || index >= UnitState::kEqBands || !std::isfinite(v))
                return (void)refuse(u, "EQ band outside 0..30");
            u.ctx_.state.eq[static_cast<size_t>(index)] = v;
            confirm(u, Bytes(payload.begin(), payload.begin() + 8));
        };
        h[0x30003] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int v = r.i32();
            if (!r.ok() || v < 0 || v > 2)
                return (void)refuse(u, "EQ output outside 0..2");
            u.ctx_.state.eqOutput = v;
            confirm(u, le(v));
        };
        h[0x30004] = [](P& u, const Bytes& payload, uint8_t) {
            // Back to the factory EQ, as a reset of the global settings does;
            // the editor asks for the values again when the echo comes.
            auto& s = u.ctx_.state;
            // A whole factory state is built from the same layout, catalogue and seed, but just
            // the three EQ fields are taken from it. Presets and other settings stay as they are.
            const UnitState fresh = UnitState::factory(s.layout, u.ctx_.catalogue, u.ctx_.seed);
            s.eq = fresh.eq;
            s.eqSwitch = fresh.eqSwitch;
            s.eqOutput = fresh.eqOutput;
            confirm(u, payload);
        };

        // EXP/CTRL jacks.
        auto jackList = [](int listStart, int perJack) {
            // controllers holds its lists one behind the other, and listStart counts in jacks.
            // With two jacks, 0x70001 covers bytes 0 and 1, 0x70002 bytes 2 and 3, and 0x70003,
            // with two entries for each jack, bytes 4 to 7.
            return [listStart, perJack](P& u, const Bytes& payload, uint8_t) {
                ByteReader r(payload);
                const int index = r.i16();
                const int value = r.i16();
                const int J = u.ctx_.state.layout.expCtrlJacks;
                if (!r.ok() || index < 0 || index >= J * perJack)
                    return (void)refuse(u, "jack outside the list");
                // Only the low byte of the value is stored, while the echo returns both.
                u.ctx_.state.controllers[static_cast<size_t>(listStart * J + index)] = static_cast<uint8_t>(value);
                confirm(u, Bytes(payload.begin(), payload.begin() + 4));
            };
        };
        h[0x70001] = jackList(0, 1);
        h[0x70002] = jackList(1, 1);
        h[0x70003] = jackList(2, 2);
        h[0x70005] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int v = r.i32();
            if (!r.ok() || v < 51 || v > 54)
                return (void)refuse(u, "PATCH FS FUNC outside 51..54");
            // Kept in the last byte of the list, so its place does not depend on the number of
            // jacks.
            u.ctx_.state.controllers.back() = static_cast<uint8_t>(v);
            confirm(u, le(v));
        };

        // Selection.
        h[0x90000] = [](P& u, const Bytes& payload, uint8_t) {
            // Loads even when the index is already the current one, so the write also serves to go
            // back to the stored preset. The request for 0x1000000 that follows then finds the
            // index current and does not load again.
            ByteReader r(payload);
            const int index = r.i32();
            if (!r.ok() || !validPreset(index))
                return (void)refuse(u, "preset index outside 0..299");
            // The editor asks for the preset itself; the switch is silent.
            u.ctx_.state.load(index);
        };
        h[0x3000001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int s = r.i8();
            if (!r.ok() || s < 0 || s >= u.ctx_.state.layout.scenes)
                return (void)refuse(u, "scene outside the variant's scenes");
            // Choosing a scene is no edit, so the preset is not marked as changed.
            u.ctx_.state.currentScene = s;
            // Answers in the layout of the request for this address, two 16-bit numbers, and not
            // with the single byte received.
            u.reply(0x3000001, ByteWriter().i16(s).i16(0).take(), kWrite);
        };

        // Slots and parameters of the current preset.
        h[0x1040001] = [](P& u, const Bytes& payload, uint8_t) {
            UnitPreset* p = u.currentPreset();
            const int N = slots(u);
            if (!p || payload.size() < static_cast<size_t>(N))
                return (void)refuse(u, "short chain order");
            // A first pass only tests, so one bad id refuses the whole order before any place is
            // overwritten. -1 is allowed.
            for (int i = 0; i < N; ++i) {
                const int v = static_cast<int8_t>(payload[static_cast<size_t>(i)]);
                if (v < -1 || v >= N)
                    return (void)refuse(u, "slot id outside the chain");
            }
            edit(u);
            for (int i = 0; i < N; ++i)
                p->seq[static_cast<size_t>(i)] = static_cast<int8_t>(payload[static_cast<size_t>(i)]);
            confirm(u, Bytes(payload.begin(), payload.begin() + N));
            checkDspBudget(u);
        };
        h[0x1040002] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            // Seven bytes: slot, category, a 32-bit algorithm and the on/off byte. The slot is
            // read unsigned and so cannot be negative, which leaves only its upper limit to test;
            // the category is made signed because -1 stands for no model.
            const int slot = r.u8();
            const int category = static_cast<int8_t>(r.u8());
            const int algorithm = r.i32();
            const int on = r.u8();
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || slot >= slots(u))
                return (void)refuse(u, "bad slot model");
            edit(u);
            const int sc = scene(u);
            // No model and off: the chain's delete. Anything else is a model
            // choice, "no model" included: the defaults of the model when the
            // catalogue has it, and the controls aimed at the slot restart.
            const bool cleared = category < 0 && on == 0;
            p->mod[static_cast<size_t>(slot)] = static_cast<int8_t>(category);
            p->alg[static_cast<size_t>(slot)] = algorithm;
            if (!cleared)
                applyModelDefaults(u, *p, sc, slot, category, algorithm);
            else
                p->states[p->stateIndex(p->shownScene(sc, 2, slot), slot)] = 0;
            // Has to run before the state is detached below. Called after it, it would make the
            // new on/off follow scene 0 again.
            p->resetSlotFollow(slot);
            // The new model's on/off is a switch in the current scene: the slot
            // follows scene 0 again for everything but that state.
            p->changeSceneToNotEmpty(sc, 2, slot);
            p->states[p->stateIndex(sc, slot)] = static_cast<int8_t>(on);
            if (!cleared)
                restartAssignmentsOf(*p, slot);
            else
                releaseKnobsOf(*p, slot);
            confirm(u, Bytes(payload.begin(), payload.begin() + 7));
            checkDspBudget(u);
        };
        h[0x1040003] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int slot = r.i16();
            const int k = r.i16();
            // Kept as the raw bit pattern of the float, so what is read back later is exactly what
            // was written.
            const uint32_t v = static_cast<uint32_t>(r.i32());
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || slot < 0 || slot >= slots(u) || k < 0 || k >= UnitPreset::kParams)
                return (void)refuse(u, "parameter outside the slot");
            edit(u);
            const int sc = scene(u);
            // The parameter's number within the whole scene: slot times kParams, plus k.
            // paramIndex below adds the scene to it.
            p->changeSceneToNotEmpty(sc, 3, slot * UnitPreset::kParams + k);
            p->params[p->paramIndex(sc, slot, k)] = v;
            // A tempo-sync switch: exactly 1.0 puts its partner knob into
            // note values at the partner's sync default, anything else back
            // at its own default; in the current scene, like any edit.
            const CatalogueModel* model = p->alg[static_cast<size_t>(slot)] == -1
                ? nullptr
                : u.ctx_.catalogue.model(p->mod[static_cast<size_t>(slot)], p->alg[static_cast<size_t>(slot)]);
            // Most parameters are no sync switch and have no partner, and a slot without a model
            // (algorithm -1) has none either; the write then ends with the single store.
            if (const CatalogueKnob* partner = model ? model->syncPartnerOf(k) : nullptr) {
                const float value = UnitPreset::real(v) == 1.0f ? partner->syncDefault : partner->defaultValue;
                // The partner is a value of its own and has to be detached separately. The echo
                // below speaks only of the switch, so the editor must work out the partner's new
                // value by the same rule.
                p->changeSceneToNotEmpty(sc, 3, slot * UnitPreset::kParams + partner->id);
                p->params[p->paramIndex(sc, slot, partner->id)] = UnitPreset::bits(value);
            }
            confirm(u, Bytes(payload.begin(), payload.begin() + 8));
        };
        h[0x1090004] = [](P& u, const Bytes& payload, uint8_t) {
            UnitPreset* p = u.currentPreset();
            const int N = slots(u);
            // The scene byte is unsigned, so the one comparison covers its range. N states must
            // follow it.
            if (!p || payload.size() < static_cast<size_t>(N + 1) || payload[0] >= p->sceneCount())
                return (void)refuse(u, "bad scene states");
            edit(u);
            const int sc = payload[0];
            // A slot whose state changes, or whose new state is not scene 0's,
            // holds a state of its own from now on; the others keep following
            // scene 0. A scene without values of its own shows scene 0's, so
            // the stale states it stores are not compared (and it keeps
            // following when nothing differs).
            const bool ownValues = p->sceneUsed[static_cast<size_t>(sc)] == 1;
            for (int i = 0; i < N; ++i) {
                const auto v = static_cast<int8_t>(payload[static_cast<size_t>(1 + i)]);
                // With scene 0 at 1 and the scene showing 1, writing 1 changes nothing and the
                // slot keeps following. Writing 0 detaches it. If the scene already had its own 0,
                // writing 0 again is no change, but it still differs from scene 0 and so stays
                // detached.
                const int8_t base = p->states[p->stateIndex(0, i)];
                const int8_t before = ownValues ? p->states[p->stateIndex(sc, i)] : base;
                if (v != before || v != base)
                    p->changeSceneToNotEmpty(sc, 2, i);
                p->states[p->stateIndex(sc, i)] = v;
            }
            confirm(u, Bytes(payload.begin(), payload.begin() + N + 1));
        };
        h[0x1090005] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int sc = r.i16();
            const int slot = r.i16();
            UnitPreset* p = u.currentPreset();
            // The bytes left are tested in advance, so the loop below cannot run out of data
            // halfway through a slot.
            if (!r.ok() || !p || sc < 0 || sc >= p->sceneCount() || slot < 0 || slot >= slots(u)
                || r.remaining() < 4 * UnitPreset::kParams)
                return (void)refuse(u, "bad scene parameters");
            edit(u);
            // Fills the storage of the named scene, which need not be the current one.
            for (int k = 0; k < UnitPreset::kParams; ++k)
                p->params[p->paramIndex(sc, slot, k)] = static_cast<uint32_t>(r.i32());
            confirm(u, Bytes(payload.begin(), payload.begin() + 4 + 4 * UnitPreset::kParams));
        };
        h[0x10A0002] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            // Eight bytes of header (slot, category, state, algorithm) come before the kParams
            // values.
            const int slot = r.i16();
            const int category = r.i8();
            const int state = r.i8();
            const int algorithm = r.i32();
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || slot < 0 || slot >= slots(u) || r.remaining() < 4 * UnitPreset::kParams)
                return (void)refuse(u, "bad slot data");
            edit(u);
            p->mod[static_cast<size_t>(slot)] = static_cast<int8_t>(category);
            p->alg[static_cast<size_t>(slot)] = algorithm;
            // Read into a list first, because the reader passes over the payload once while every
            // scene needs the same values.
            std::vector<uint32_t> values;
            for (int k = 0; k < UnitPreset::kParams; ++k)
                values.push_back(static_cast<uint32_t>(r.i32()));
            // Each scene gets the same values and state, so the pasted slot sounds the same
            // whichever scene is played, and it can then follow scene 0 again.
            for (int sc = 0; sc < p->sceneCount(); ++sc) {
                p->states[p->stateIndex(p->shownScene(sc, 2, slot), slot)] = static_cast<int8_t>(state);
                for (int k = 0; k < UnitPreset::kParams; ++k)
                    p->params[p->paramIndex(sc, slot, k)] = values[static_cast<size_t>(k)];
            }
            p->resetSlotFollow(slot);
            confirm(u, Bytes(payload.begin(), payload.begin() + 8 + 4 * UnitPreset::kParams));
            checkDspBudget(u);
        };

        // Scene volume and tempo.
        auto sceneValue = [](int kind) {
            // kind is 0 for the volume and 1 for the tempo, the numbers the scene functions use
            // for them. These lists hold one value for each scene, so the scene is passed as the
            // index too.
            return [kind](P& u, const Bytes& payload, uint8_t) {
                ByteReader r(payload);
                const int sc = r.i16();
                const int v = r.i16();
                UnitPreset* p = u.currentPreset();
                if (!r.ok() || !p || sc < 0 || sc >= p->sceneCount())
                    return (void)refuse(u, "scene outside the variant's scenes");
                edit(u);
                // The editor copies scene 0 into a scene without values of
                // its own before it sends that scene's first value, and so
                // does the unit when it takes the write. Set on the panel, the
                // value only detaches itself: whatever else the scene stores
                // stays as it was.
                if (!u.onPanel_)
                    p->changeSceneToNotEmpty(sc, kind, sc);
                else if (sc != 0)
                    p->setSceneFollow(sc, kind, sc);
                (kind == 0 ? p->volume : p->tempo)[static_cast<size_t>(sc)] = static_cast<int16_t>(v);
                confirm(u, Bytes(payload.begin(), payload.begin() + 4));
            };
        };
        h[0x1090001] = sceneValue(0);
        h[0x1090002] = sceneValue(1);

        // Routing.
        auto source = [](bool input) {
            return [input](P& u, const Bytes& payload, uint8_t) {
                ByteReader r(payload);
                const int ch = r.i16();
                const int src = r.i16();
                UnitPreset* p = u.currentPreset();
                // Seven sources are allowed, matching the seven groups of four parameters each
                // chain has.
                if (!r.ok() || !p || ch < 0 || ch > 1 || src < 0 || src > 6)
                    return (void)refuse(u, "chain 0..1, source 0..6");
                edit(u);
                (input ? p->inputSource : p->outputSource)[static_cast<size_t>(ch)] = static_cast<int16_t>(src);
                // Called after the store, since it may change more than was written. With no
                // split, setting chain A's output to 2 also puts the split at 6 and chain B's
                // input at 5.
                applySourceRule(*p, input, ch, src);
                // The echo goes first and the summary behind it, so the editor sees its write
                // confirmed before it reads the resulting routing.
                confirm(u, Bytes(payload.begin(), payload.begin() + 4));
                sendRoutingSummary(u);
            };
        };
        h[0x1050001] = source(true);
        h[0x1050002] = source(false);
        auto sourceParam = [](bool input) {
            return [input](P& u, const Bytes& payload, uint8_t) {
                ByteReader r(payload);
                const int ch = r.i16();
                const int k = r.i16();
                const uint32_t v = static_cast<uint32_t>(r.i32());
                UnitPreset* p = u.currentPreset();
                if (!r.ok() || !p || ch < 0 || ch > 1 || k < 0 || k > 3)
                    return (void)refuse(u, "chain 0..1, parameter 0..3");
                // The write names no source: the value goes to the one the chain uses now. Each
                // source keeps its own four values and finds them again when it is chosen later.
                // Chain 1 with source 5 and k 3 is 28 + 20 + 3 = 51.
                const int src = (input ? p->inputSource : p->outputSource)[static_cast<size_t>(ch)];
                if (src < 0 || src > 6)
                    return (void)refuse(u, "chain without a source");
                edit(u);
                (input ? p->inputParams : p->outputParams)[static_cast<size_t>(ch * 28 + src * 4 + k)] = v;
                confirm(u, Bytes(payload.begin(), payload.begin() + 8));
            };
        };
        h[0x1050003] = sourceParam(true);
        h[0x1050004] = sourceParam(false);
        auto node = [](int which) {
            // which selects the field: 0 places the split, 1 places the mix, 2 sets the split
            // mode. All three are stored in eight bits, hence the common limit of 127.
            return [which](P& u, const Bytes& payload, uint8_t) {
                ByteReader r(payload);
                const int v = r.i32();
                UnitPreset* p = u.currentPreset();
                if (!r.ok() || !p || v < -1 || v > 127)
                    return (void)refuse(u, "bad node value");
                // The narrower limit is for the two places; a split mode is no place in the row.
                if (which != 2 && v > kNodeLast)
                    return (void)refuse(u, "node place outside -1..6");
                edit(u);
                if (which == 0)
                    placeSplit(*p, v);
                else if (which == 1)
                    p->mixAddr = static_cast<int8_t>(v);
                else {
                    p->splitMode = static_cast<int8_t>(v);
                    // A new mode throws the ten split parameters away and starts with that mode's
                    // defaults.
                    p->splitParams = splitDefaults(v);
                }
                confirm(u, le(v));
                // The summary holds sources and node places but no mode, so a change of mode has
                // nothing to report there.
                if (which != 2)
                    sendRoutingSummary(u);
            };
        };
        h[0x1050005] = node(0);
        h[0x1050006] = node(1);
        h[0x1050007] = node(2);
        auto nodeParam = [](bool split) {
            return [split](P& u, const Bytes& payload, uint8_t) {
                ByteReader r(payload);
                const int k = r.i32();
                const uint32_t v = static_cast<uint32_t>(r.i32());
                UnitPreset* p = u.currentPreset();
                // Both parameter lists have ten entries, and k is the index itself.
                if (!r.ok() || !p || k < 0 || k > 9)
                    return (void)refuse(u, "node parameter outside 0..9");
                edit(u);
                (split ? p->splitParams : p->mixParams)[static_cast<size_t>(k)] = v;
                confirm(u, Bytes(payload.begin(), payload.begin() + 8));
            };
        };
        h[0x1050009] = nodeParam(true);
        h[0x105000A] = nodeParam(false);
        h[0x2000003] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int id = r.i32();
            UnitPreset* p = u.currentPreset();
            // Ids 0 to 4 are the factory templates, 5 to 9 the user's own, which are stored at id
            // - 5.
            if (!r.ok() || !p || id < 0 || id > 9)
                return (void)refuse(u, "template id outside 0..9");
            edit(u);
            if (id < 5) {
                const TemplateShape& t = kFactoryTemplates[id];
                p->inputSource = {t.in0, t.in1};
                p->outputSource = {t.out0, t.out1};
                p->splitAddr = t.split;
                p->mixAddr = t.mix;
                p->splitMode = t.splitMode;
                p->mixMode = t.mixMode;
                p->splitParams = splitDefaults(t.splitMode);
            } else {
                const auto& saved = u.ctx_.state.userTemplates[static_cast<size_t>(id - 5)];
                // A user template that was never saved is empty. The routing then stays as it is,
                // and the answer below reports it unchanged.
                if (!saved.empty()) {
                    ByteReader t(saved);
                    // Values in braces are evaluated from left to right, so the two reads are sure
                    // to come in the order of the record. As ordinary function arguments they
                    // would not be.
                    p->inputSource = {static_cast<int16_t>(t.i16()), static_cast<int16_t>(t.i16())};
                    p->outputSource = {static_cast<int16_t>(t.i16()), static_cast<int16_t>(t.i16())};
                    // The sources take 8 bytes and their parameters 64, which puts the node bytes
                    // at 72 to 75 and the node parameters at 76, as routingRecord writes them.
                    p->splitAddr = static_cast<int8_t>(saved[72]);
                    p->mixAddr = static_cast<int8_t>(saved[73]);
                    p->splitMode = static_cast<int8_t>(saved[74]);
                    p->mixMode = static_cast<int8_t>(saved[75]);
                    ByteReader params(saved.data() + 76, 80);
                    for (auto& v : p->splitParams)
                        v = static_cast<uint32_t>(params.i32());
                    for (auto& v : p->mixParams)
                        v = static_cast<uint32_t>(params.i32());
                }
            }
            // Answers under another address than the write came in on: the id, twelve zero bytes
            // and the 156 bytes of routing, 172 in all. The record is built from the preset after
            // the template went in.
            Bytes record = ByteWriter().i32(id).fill(0, 12).bytes(routingRecord(*p)).take();
            u.reply(0x2000000, std::move(record), kWrite);
            sendRoutingSummary(u);
        };
        h[0x2000002] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int id = r.i32();
            const std::string name = r.text(12);
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || id < 5 || id > 9)
                return (void)refuse(u, "user template outside 5..9");
            // Saving a template only reads the preset, so the preset is not marked as edited.
            u.ctx_.state.userTemplateNames[static_cast<size_t>(id - 5)] = name;
            u.ctx_.state.userTemplates[static_cast<size_t>(id - 5)] = routingRecord(*p);
            confirm(u, Bytes(payload.begin(), payload.begin() + 16));
        };

        // Assignments.
        h[0x1030001] = [](P& u, const Bytes& payload, uint8_t) {
            UnitPreset* p = u.currentPreset();
            // A list shorter than the variant's is accepted. Only the switches it covers are
            // written and the rest keep their function.
            const size_t F = static_cast<size_t>(u.ctx_.state.layout.footswitches);
            if (!p || payload.empty() || payload.size() > F)
                return (void)refuse(u, "footswitch list longer than the variant's");
            if (!footswitchCodesKnown(payload))
                return (void)refuse(u, "footswitch function the unit does not have");
            edit(u);
            for (size_t i = 0; i < payload.size(); ++i)
                p->fsClick[i] = static_cast<int8_t>(payload[i]);
            confirm(u, payload);
        };
        h[0x1020001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int k = r.i8();
            const int target = r.i8();
            const int category = r.i8();
            const int algorithm = r.i32();
            // The last field comes in two widths. One byte each for knob, target and category plus
            // four for the algorithm make seven, so in a payload of nine bytes or more it is the
            // 16-bit number at offset 7, otherwise a single byte.
            const int param = payload.size() >= 9 ? ByteReader(payload.data() + 7, 2).i16() : r.i8();
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || k < 0 || k > 2)
                return (void)refuse(u, "quick knob outside 0..2");
            edit(u);
            p->knobObj[static_cast<size_t>(k)] = static_cast<int8_t>(target);
            p->knobParam[static_cast<size_t>(k)] = static_cast<int8_t>(param);
            // Built anew and not echoed, so the answer has the one-byte form whichever form came
            // in.
            u.reply(0x1020001, ByteWriter().i8(k).i8(target).i8(category).i32(algorithm).i8(param).take(), kWrite);
        };
        h[0x1060002] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int pedal = r.i8();
            const int c = r.i8();
            const int target = r.i8();
            // This byte and the four after it are not used, but they must be read to get to the
            // parameter behind them. The whole payload is nine bytes.
            r.i8();
            r.i32();
            const int param = r.i8();
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || pedal < 0 || pedal >= u.ctx_.state.layout.expPedals || c < 0 || c > 3)
                return (void)refuse(u, "pedal or control outside the list");
            edit(u);
            // Four controls for each pedal in one flat list: control 2 of pedal 1 is entry 6.
            const auto j = static_cast<size_t>(pedal * 4 + c);
            p->expTarget[j] = static_cast<int8_t>(target);
            // A slot target takes the range of the named parameter (0..100
            // when its model has no knob there, as for parameter -1); a newly
            // chosen target without parameters (parameter -1) takes its own
            // range; a parameter change of another target keeps the range.
            if (target >= 0 && target <= 11)
                expRangeFor(u, *p, j, target, param);
            else if (target >= 0 && param < 0)
                expRangeFor(u, *p, j, target, -1);
            p->expParam[j] = static_cast<int8_t>(param);
            confirm(u, Bytes(payload.begin(), payload.begin() + 9));
        };
        h[0x1060003] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int pedal = r.i16();
            const int c = r.i16();
            const auto mn = static_cast<uint32_t>(r.i32());
            const auto mx = static_cast<uint32_t>(r.i32());
            const auto curve = static_cast<uint32_t>(r.i32());
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || pedal < 0 || pedal >= u.ctx_.state.layout.expPedals || c < 0 || c > 3)
                return (void)refuse(u, "pedal or control outside the list");
            edit(u);
            const auto j = static_cast<size_t>(pedal * 4 + c);
            // Range and curve are stored as raw bits. They replace the range that choosing a
            // target filled in, until a target is chosen again.
            p->expMin[j] = mn;
            p->expMax[j] = mx;
            p->expCurve[j] = curve;
            confirm(u, Bytes(payload.begin(), payload.begin() + 16));
        };
        h[0x1070001] = [](P& u, const Bytes& payload, uint8_t) {
            UnitPreset* p = u.currentPreset();
            const int N = slots(u);
            // The row number is tested as a signed byte as well, so 0x80 and above count as
            // negative and are refused.
            if (!p || payload.size() < static_cast<size_t>(N + 1)
                || static_cast<int8_t>(payload[0]) < 0 || payload[0] >= u.ctx_.state.layout.ctrls)
                return (void)refuse(u, "bad CTRL row");
            edit(u);
            // One row of N entries for each control: with 8 slots, entry 3 of row 1 is 8 + 3 = 11.
            for (int i = 0; i < N; ++i)
                p->ctrlTarget[static_cast<size_t>(payload[0] * N + i)] = payload[static_cast<size_t>(1 + i)];
            confirm(u, Bytes(payload.begin(), payload.begin() + N + 1));
        };

        // Stored presets.
        h[0x5000000] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int pos = r.i32();
            const std::string name = r.text(17);
            UnitPreset* p = u.currentPreset();
            if (!r.ok() || !p || !validPreset(pos))
                return (void)refuse(u, "save location outside 0..299");
            // The name goes into the edit buffer before the copy, so the stored preset and the one
            // being edited both carry it.
            p->name = name;
            u.ctx_.state.preset(pos) = *p;
            // Saved elsewhere, the edits are still missing at the current location, so the unsaved
            // mark stays.
            if (pos == u.ctx_.state.currentPreset)
                u.ctx_.state.markSaved();
            confirm(u, Bytes(payload.begin(), payload.begin() + 21));
        };
        h[0x1010001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int pos = r.i32();
            const std::string name = r.text(17);
            if (!r.ok() || !validPreset(pos))
                return (void)refuse(u, "rename location outside 0..299");
            // Only the name is changed in the stored preset, so unsaved edits are not written with
            // it. The edit buffer gets the same name, or a later save would bring the old one
            // back.
            u.ctx_.state.preset(pos).name = name;
            if (pos == u.ctx_.state.currentPreset)
                u.ctx_.state.edit.name = name;
            confirm(u, Bytes(payload.begin(), payload.begin() + 21));
        };
        h[0x1010003] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int pos = r.i32();
            const std::string style = r.text(10);
            if (!r.ok() || !validPreset(pos))
                return (void)(refuse(u, "style location outside 0..299"), operationResult(u, 0x1010000, false, pos));
            // Stored in the list and, for the current preset, also in the edit buffer. The result
            // goes out for 0x1010000, not for the address the write came in on.
            u.ctx_.state.preset(pos).style = style;
            if (pos == u.ctx_.state.currentPreset)
                u.ctx_.state.edit.style = style;
            operationResult(u, 0x1010000, true, pos);
        };
        h[0x5000001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int pos = r.i32();
            if (!r.ok() || !validPreset(pos))
                return (void)(refuse(u, "delete location outside 0..299"), operationResult(u, 0x5000001, false, pos));
            // The location is not removed but filled with an empty preset, so the other presets
            // keep their places, and the ids are not touched.
            UnitPreset cleared = UnitPreset::empty(u.ctx_.state.layout);
            cleared.name = "Empty";
            u.ctx_.state.preset(pos) = cleared;
            // Like an import, deleting the preset being played loads what is stored there now.
            if (pos == u.ctx_.state.currentPreset)
                u.ctx_.state.load(pos);
            operationResult(u, 0x5000001, true, pos);
        };
        h[0x5000003] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int des = r.i32();
            const int src = r.i32();
            if (!r.ok() || !validPreset(des) || !validPreset(src))
                return (void)refuse(u, "copy location outside 0..299");
            // Worked on as a copy of its own, so clearing the style does not reach the source.
            // Copying a location onto itself comes down to clearing its style.
            UnitPreset copy = u.ctx_.state.preset(src);
            copy.style.clear();
            u.ctx_.state.preset(des) = copy;
            confirm(u, Bytes(payload.begin(), payload.begin() + 8));
        };
        h[0x5000004] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int to = r.i32();
            const int from = r.i32();
            if (!r.ok() || !validPreset(to) || !validPreset(from))
                return (void)refuse(u, "move location outside 0..299");
            auto& s = u.ctx_.state;
            // The current preset is remembered by its id, because a move shifts the positions in
            // between. This needs the ids to be distinct.
            const int16_t currentId = s.presetIds[static_cast<size_t>(s.currentPreset)];
            // The entry is copied out before it is erased, and to is its final position. Moving 5
            // to 2 shifts the old 2, 3 and 4 to 3, 4 and 5, so a current preset at 3 is found at 4
            // afterwards.
            auto moveEntry = [&](auto& list) {
                auto item = list[static_cast<size_t>(from)];
                list.erase(list.begin() + from);
                list.insert(list.begin() + to, item);
            };
            // Presets and ids go through the same move, or an id would end up beside another
            // preset.
            moveEntry(s.presets);
            moveEntry(s.presetIds);
            s.currentPreset = static_cast<int>(
                std::find(s.presetIds.begin(), s.presetIds.end(), currentId) - s.presetIds.begin());
            confirm(u, Bytes(payload.begin(), payload.begin() + 8));
        };
        h[0x1000001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int index = r.i32();
            if (!r.ok() || !validPreset(index))
                return (void)(refuse(u, "import location outside 0..299"),
                              operationResult(u, 0x1000001, false, index));
            // The stream is read into a copy of the stored preset. If it does not parse, the
            // stored one is untouched, and what the stream does not set keeps its stored value.
            UnitPreset imported = u.ctx_.state.preset(index);
            const Bytes stream(payload.begin() + 4, payload.end());
            if (!imported.fromStream(stream, u.ctx_.state.layout))
                return (void)(refuse(u, "preset stream does not parse"), operationResult(u, 0x1000001, false, index));
            u.ctx_.state.preset(index) = std::move(imported);
            // The edit buffer would otherwise keep the old preset although the list now holds
            // another.
            if (index == u.ctx_.state.currentPreset)
                u.ctx_.state.load(index);
            operationResult(u, 0x1000001, true, index);
        };

        // User IRs.
        h[0x4000001] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int id = r.i32();
            // User IRs are numbered from 30, so id 32 is slot 2.
            const int slot = id - 30;
            if (!r.ok() || slot < 0 || slot >= UnitState::kUserIrSlots)
                return (void)(refuse(u, "user IR outside the slots"), operationResult(u, 0x4000001, false, id));
            // An empty name is what marks the slot as free in the name list.
            u.ctx_.state.userIrNames[static_cast<size_t>(slot)].clear();
            operationResult(u, 0x4000001, true, id);
        };
        h[0x4000002] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int id = r.i32();
            const std::string name = r.text(32);
            const int slot = id - 30;
            // An empty name is refused because it would make an occupied slot look free.
            const bool ok = r.ok() && slot >= 0 && slot < UnitState::kUserIrSlots && !name.empty();
            if (ok)
                u.ctx_.state.userIrNames[static_cast<size_t>(slot)] = name;
            // This write has an answer layout of its own, success before id, sent under its own
            // address also when it fails. It is no operation result.
            u.reply(0x4000002, ByteWriter().i32(ok ? 1 : 0).i32(id).take(), kWrite);
        };
        // irImport: idnum, a NUL-terminated name in 32 bytes, 8192 data bytes and a
        // 16-bit sum over the data, the name's bytes and idnum's four bytes. Anything
        // else is refused whole; the result's index is the idnum as received.
        h[0x4000000] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int id = r.i32();
            const int slot = id - 30;
            const bool sized = payload.size() == 4 + 32 + 8192 + 2;
            // The name is searched only when the size is exact, since the range ends at byte 36.
            // Reaching that end means there is no NUL within the 32 bytes, and the import is
            // refused.
            const auto nameEnd = sized ? std::find(payload.begin() + 4, payload.begin() + 36, 0) : payload.end();
            bool ok = sized && slot >= 0 && slot < UnitState::kUserIrSlots && nameEnd != payload.begin() + 36;
            if (ok) {
                // At most 8228 bytes of 255 are added, about 2.1 million, so 32 bits are enough.
                // Only the low sixteen are compared, with the low byte first: a sum of 0x12345
                // must be sent as 0x45, 0x23. Name bytes after the NUL do not count.
                uint32_t sum = 0;
                for (auto it = payload.begin(); it != nameEnd; ++it)
                    sum += *it;  // idnum's bytes, then the name's
                for (size_t i = 36; i < 36 + 8192; ++i)
                    sum += payload[i];
                ok = (sum & 0xFFFF) == (uint32_t(payload[8228]) | uint32_t(payload[8229]) << 8);
            }
            if (!ok)
                return (void)(refuse(u, "irImport payload"), operationResult(u, 0x4000000, false, id));
            const std::string name(payload.begin() + 4, nameEnd);
            // An import without a name still fills the slot, and an empty name would list it as
            // free, so it gets a default one.
            u.ctx_.state.userIrNames[static_cast<size_t>(slot)] = name.empty() ? "User IR" : name;
            u.ctx_.state.userIrData[static_cast<size_t>(slot)].assign(payload.begin() + 36, payload.begin() + 36 + 8192);
            operationResult(u, 0x4000000, true, id);
        };

        // System.
        h[0x5000006] = [](P& u, const Bytes& payload, uint8_t) {
            ByteReader r(payload);
            const int what = r.i32();
            // 0 resets the settings, 1 the presets and 2 both. Drum values, user templates and
            // user IRs are kept in all three cases.
            if (!r.ok() || what < 0 || what > 2)
                return (void)refuse(u, "factory reset kind outside 0..2");
            auto& s = u.ctx_.state;
            const UnitState fresh = UnitState::factory(s.layout, u.ctx_.catalogue, u.ctx_.seed);
            if (what == 0 || what == 2) {
                s.io = fresh.io;
                s.usbAudio = fresh.usbAudio;
                s.midi = fresh.midi;
                s.display = fresh.display;
                s.controllers = fresh.controllers;
                s.eq = fresh.eq;
                s.eqSwitch = fresh.eqSwitch;
                s.eqOutput = fresh.eqOutput;
            }
            if (what == 1 || what == 2) {
                s.presets = fresh.presets;
                s.presetIds = fresh.presetIds;
                // The edit buffer still holds a preset from before the reset, so the first factory
                // preset is loaded in its place.
                s.load(0);
            }
            confirm(u, le(what));
        };
        h[0x500000E] = [](P& u, const Bytes&, uint8_t) {
            // The write gets no confirmation; the note is the only trace of it before the loader
            // takes over.
            u.note(0x500000E, "restarting into the update loader");
            u.host_.switchPersonality(PersonalityKind::UpdateLoader);
        };
        return h;
    }();
    return handlers;
}

const std::map<uint32_t, NormalPersonality::Handler>& NormalPersonality::writeHandlers()
{
    // The handlers live in NormalWrites because it is a friend and so may reach the private
    // members they use.
    return NormalWrites::table();
}

// Makes up one random change, writes it as the payload the editor would send and runs the matching
// write handler. The change is thus tested, stored and reported by the same code as an editor's
// write, and this function only has to choose legal values.
void NormalPersonality::changeOnUnit(std::mt19937& rng)
{
    UnitPreset* p = currentPreset();
    if (!p || p->slotCount() == 0)
        return;
    // Gives 0 to bound - 1, and 0 for a bound of 0 or less, which would otherwise be a division by
    // zero.
    const auto r = [&rng](int bound) { return bound > 0 ? static_cast<int>(rng() % static_cast<unsigned>(bound)) : 0; };
    // Quarter steps from -100 (draw 0) to 99.75 (draw 799).
    const auto value = [&r] { return static_cast<float>(r(800) * 0.25 - 100.0); };
    // A value a knob can take: on or off for a switch, else a quarter step
    // of its range.
    const auto knobValue = [&r](const CatalogueKnob& k) {
        if (k.type == CatalogueModel::kSwitch)
            return static_cast<float>(r(2));
        // Five possible values, both ends included: a range of 0 to 10 gives 0, 2.5, 5, 7.5 or 10.
        return k.min + (k.max - k.min) * static_cast<float>(r(5)) / 4.0f;
    };
    const int n = p->slotCount();
    const int sc = ctx_.state.currentScene;
    uint32_t address = 0;
    ByteWriter w;
    const int kind = r(10);
    // The kind is drawn first and then tested against the mask. A kind that is switched off means
    // no change this time, not another draw, so a narrow mask makes changes rarer.
    if (!(ctx_.unitChangeKinds & (1 << kind)))
        return;
    switch (kind) {
    case 0: {  // two effects swap places
        address = 0x1040001;
        // The swap is done on a copy, because the handler is the one to change the preset. Both
        // draws may name the same position; the order is then reported unchanged.
        std::vector<int8_t> seq = p->seq;
        const int a = r(n);
        const int b = r(n);
        std::swap(seq[static_cast<size_t>(a)], seq[static_cast<size_t>(b)]);
        for (int8_t id : seq)
            w.i8(id);
        break;
    }
    // The volume and the tempo of the scene the player hears.
    case 1: address = 0x1090001; w.i16(sc).i16(r(101)); break;
    // 40 plus 0 to 260 gives 40 to 300.
    case 2: address = 0x1090002; w.i16(sc).i16(40 + r(261)); break;
    case 3: {  // a footswitch turns one slot on or off in the current scene
        address = 0x1090004;
        const int flip = r(n);
        w.u8(sc);
        for (int i = 0; i < n; ++i) {
            // The states as heard in this scene are sent, so a slot that follows scene 0 reports
            // scene 0's state and only the flipped one differs.
            const int8_t on = p->states[p->stateIndex(p->shownScene(sc, 2, i), i)];
            w.i8(i == flip ? (on ? 0 : 1) : on);
        }
        break;
    }
    // Chain 0 or 1 and source 0 to 6, exactly what the source handler accepts.
    case 4: address = 0x1050001; w.i16(r(2)).i16(r(7)); break;
    case 5: address = 0x1050002; w.i16(r(2)).i16(r(7)); break;
    case 6: address = 0x1050009; w.i32(r(10)).f32(value()); break;
    case 7:
        // Without pedals there is no row to aim at, and the handler would refuse pedal 0.
        if (ctx_.state.layout.expPedals <= 0)
            return;
        address = 0x1060003;
        // The minimum is 0 to 49 and the maximum 50 to 299, so the range never comes out reversed.
        w.i16(r(ctx_.state.layout.expPedals)).i16(r(4)).f32(static_cast<float>(r(50)))
            .f32(static_cast<float>(50 + r(250))).f32(static_cast<float>(r(3)));
        break;
    case 8: {  // a slot copied elsewhere pasted on the unit
        const auto& cats = ctx_.catalogue.categories();
        if (cats.empty())
            return;
        const CatalogueCategory& cat = cats[static_cast<size_t>(r(static_cast<int>(cats.size())))];
        if (cat.models.empty())
            return;
        const CatalogueModel& m = cat.models[static_cast<size_t>(r(static_cast<int>(cat.models.size())))];
        address = 0x10A0002;
        w.i16(r(n)).i8(cat.index).i8(r(2)).i32(m.code);
        // Parameters the model has no knob for are sent as -1, since the write always carries all
        // kParams values.
        std::vector<float> params(UnitPreset::kParams, -1.0f);
        for (const CatalogueKnob& k : m.knobs)
            if (k.id >= 0 && k.id < UnitPreset::kParams)
                params[static_cast<size_t>(k.id)] = knobValue(k);
        for (float v : params)
            w.f32(v);
        break;
    }
    default: {  // a knob of a slot that runs a model turned on the unit
        const int first = r(n);
        // Starts at a random slot and goes round the chain once until one has a model with knobs:
        // with 8 slots and a start at 5 the order is 5, 6, 7, 0 and so on. address doubles as the
        // found mark, which ends the loop; if it is still 0 afterwards, no slot qualified.
        for (int i = 0; i < n && address == 0; ++i) {
            const int slot = (first + i) % n;
            const CatalogueModel* m = ctx_.catalogue.model(p->mod[static_cast<size_t>(slot)], p->alg[static_cast<size_t>(slot)]);
            if (!m || m->knobs.empty() || p->alg[static_cast<size_t>(slot)] == -1)
                continue;
            const CatalogueKnob& k = m->knobs[static_cast<size_t>(r(static_cast<int>(m->knobs.size())))];
            if (k.id < 0 || k.id >= UnitPreset::kParams)
                return;
            address = 0x1040003;
            w.i16(slot).i16(k.id).f32(knobValue(k));
        }
        if (address == 0)
            return;
        break;
    }
    }
    const auto it = writeHandlers().find(address);
    if (it == writeHandlers().end())
        return;
    // The unit applies it as it would the editor's write (but for what a
    // scene's volume or tempo copies, see there) and reports it under the
    // same address, unasked.
    handlingAddress_ = address;
    // Raised only around this one call, so that the scene volume and tempo handlers can tell a
    // turn on the panel from the editor's write. Left on, it would make the editor's next scene
    // write skip copying scene 0.
    onPanel_ = true;
    it->second(*this, w.take(), kWrite);
    onPanel_ = false;
}

}  // namespace vu
