#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

// Before any Qt header: Qt's keyword macros would rename the layout's fields.
#include "UnitHarness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vu;
using vu::testing::UnitHarness;

// How the unit applies the editor's slot, scene and assignment writes: the
// state it ends in must be the one the editor's mirror reaches once the
// unit's confirmation has been through the editor's reply handlers.
namespace {

constexpr uint8_t kWrite = 0x12;

// A unit on preset 0 in the given scene, with the edit buffer shaped by `prepare`.
struct EditUnit {
    UnitHarness h;
    explicit EditUnit(int scene, const std::function<void(UnitPreset&)>& prepare = {},
                      VirtualUnitOptions options = {})
        : h(options)
    {
        h.send(0x90000, ByteWriter().i32(0).take(), kWrite);
        h.send(0x3000001, Bytes{static_cast<uint8_t>(scene)}, kWrite);
        h.drain();
        if (prepare)
            h.unit->withState([&](UnitState& s) {
                prepare(s.edit);
                return 0;
            });
    }
    void write(uint32_t address, const Bytes& payload)
    {
        h.send(address, payload, kWrite);
        h.drain();
    }
    UnitPreset preset()
    {
        return h.unit->withState([](UnitState& s) { return s.edit; });
    }
};

Bytes slotModel(int slot, int category, int32_t code, int on)
{
    return ByteWriter().u8(static_cast<uint8_t>(slot)).i8(static_cast<int8_t>(category)).i32(code).u8(static_cast<uint8_t>(on)).take();
}

const CatalogueModel& someModelWithKnobs(const Catalogue& c, int* categoryIndex)
{
    for (const auto& cat : c.categories())
        for (const auto& m : cat.models)
            if (m.knobs.size() >= 2 && m.code > (1 << 24)) {
                *categoryIndex = cat.index;
                return m;
            }
    throw std::runtime_error("no model with two knobs");
}

}  // namespace

TEST(VirtualUnitCatalogue, ReadsEveryModelCodeExactly)
{
    const Catalogue c = Catalogue::load(UnitHarness::catalogue());
    ASSERT_TRUE(c.fromAsset());
    QFile file(QString::fromStdString(UnitHarness::catalogue()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cats = QJsonDocument::fromJson(file.readAll())
                                .object()["PluginProperties"].toObject()["Modules"].toObject()["Catalog"].toArray();
    int checked = 0;
    for (const auto& cv : cats) {
        const QJsonObject co = cv.toObject();
        const int index = co["Index"].toString().toInt();
        for (const auto& mv : co["Alg"].toArray()) {
            const int code = mv.toObject()["Code"].toString().toInt();
            const CatalogueModel* m = c.model(index, code);
            ASSERT_NE(m, nullptr) << "category " << index << " code " << code;
            EXPECT_EQ(m->code, code);
            EXPECT_EQ(m->name, mv.toObject()["Name"].toString().toStdString());
            ++checked;
        }
    }
    EXPECT_EQ(checked, 536);
    // Codes one apart stay apart (through a float they would not).
    EXPECT_EQ(c.model(3, 100663296 + 1 + (1 << 25)), nullptr);
}

// A model choice in scene 2: the defaults go to scene 2, the slot follows
// scene 0 again except for its on/off, which scene 2 holds as its own, and
// the quick knobs and pedal controls aimed at its position restart at
// parameter 0; others keep theirs.
TEST(VirtualUnitEdits, ModelChoiceSetsDefaultsSwitchAndAssignments)
{
    EditUnit u(2, [](UnitPreset& p) {
        p.seq[4] = 7;
        p.seq[7] = 4;
        p.knobObj = {4, 5, -1};
        p.knobParam = {9, 9, 9};
        p.expTarget[0] = 4;
        p.expParam[0] = 6;
        p.expTarget[1] = 12;
        p.expParam[1] = 6;
        p.states[p.stateIndex(0, 7)] = 0;
    });
    int category = -1;
    const CatalogueModel& model = someModelWithKnobs(u.h.unit->catalogue(), &category);
    u.write(0x1040002, slotModel(7, category, model.code, 1));
    const UnitPreset p = u.preset();
    EXPECT_EQ(p.mod[7], category);
    EXPECT_EQ(p.alg[7], model.code);
    for (const CatalogueKnob& k : model.knobs)
        EXPECT_EQ(p.params[p.paramIndex(2, 7, k.id)], UnitPreset::bits(k.defaultValue)) << "knob " << k.id;
    EXPECT_EQ(p.sceneUsed[2], 1);
    EXPECT_EQ(p.states[p.stateIndex(2, 7)], 1);
    EXPECT_FALSE(p.follows(2, 2, 7));
    EXPECT_EQ(p.followSta[7], 255 & ~(1 << 2));
    for (int k = 0; k < UnitPreset::kParams; ++k)
        EXPECT_EQ(p.followPara[static_cast<size_t>(7 * UnitPreset::kParams + k)], 255);
    EXPECT_EQ(p.knobParam, (std::vector<int8_t>{0, 9, 9}));
    EXPECT_EQ(p.expParam[0], 0);
    EXPECT_EQ(p.expParam[1], 6);

    // The same choice in scene 0 touches no mask.
    EditUnit zero(0);
    const UnitPreset before = zero.preset();
    zero.write(0x1040002, slotModel(3, category, model.code, 1));
    const UnitPreset after = zero.preset();
    EXPECT_EQ(after.followSta[3], 255);
    EXPECT_EQ(after.sceneUsed, before.sceneUsed);
    EXPECT_EQ(after.params[after.paramIndex(0, 3, 0)], UnitPreset::bits(model.knobs[0].defaultValue));
}

// A cleared slot: its knobs lose the target, the state of the current scene
// is off and held by the scene, and nothing restarts at parameter 0.
TEST(VirtualUnitEdits, ClearedSlotReleasesItsQuickKnobs)
{
    EditUnit u(1, [](UnitPreset& p) {
        p.seq[2] = 5;
        p.seq[5] = 2;
        p.knobObj = {2, 5, 2};
        p.knobParam = {3, 3, 4};
        p.expTarget[0] = 2;
        p.expParam[0] = 6;
    });
    u.write(0x1040002, slotModel(5, -1, -1, 0));
    const UnitPreset p = u.preset();
    EXPECT_EQ(p.mod[5], -1);
    EXPECT_EQ(p.alg[5], -1);
    EXPECT_EQ(p.knobObj, (std::array<int8_t, 3>{-1, 5, -1}));
    EXPECT_EQ(p.knobParam, (std::vector<int8_t>{3, 3, 4}));
    EXPECT_EQ(p.expParam[0], 6);
    EXPECT_EQ(p.states[p.stateIndex(1, 5)], 0);
    EXPECT_FALSE(p.follows(1, 2, 5));
}

// NONE from the model picker: no model, and on. It is a model choice without
// a model: the parameters stay, the slot follows scene 0 again except for its
// on/off in the current scene, and the quick knobs and pedal controls aimed at
// its position keep the position and restart at parameter 0.
TEST(VirtualUnitEdits, NoModelChosenRestartsTheControlsAimedAtTheSlot)
{
    for (const int sc : {0, 1}) {
        SCOPED_TRACE(sc);
        EditUnit u(sc, [](UnitPreset& p) {
            p.seq[2] = 5;
            p.seq[5] = 2;
            p.knobObj = {2, 5, 2};
            p.knobParam = {3, 3, 4};
            p.expTarget[0] = 2;
            p.expParam[0] = 6;
            p.expTarget[1] = 5;
            p.expParam[1] = 6;
            p.states[p.stateIndex(0, 5)] = 0;
            p.followSta[5] = 255 & ~(1 << 3);
        });
        const UnitPreset before = u.preset();
        u.write(0x1040002, slotModel(5, -1, -1, 1));
        const UnitPreset p = u.preset();
        EXPECT_EQ(p.mod[5], -1);
        EXPECT_EQ(p.alg[5], -1);
        EXPECT_EQ(p.knobObj, (std::array<int8_t, 3>{2, 5, 2}));
        EXPECT_EQ(p.knobParam, (std::vector<int8_t>{0, 3, 0}));
        EXPECT_EQ(p.expParam[0], 0);
        EXPECT_EQ(p.expParam[1], 6);
        for (int k = 0; k < UnitPreset::kParams; ++k)
            EXPECT_EQ(p.params[p.paramIndex(0, 5, k)], before.params[before.paramIndex(0, 5, k)]) << "parameter " << k;
        EXPECT_EQ(p.states[p.stateIndex(sc, 5)], 1);
        EXPECT_EQ(p.followSta[5], sc == 0 ? 255 : 255 & ~(1 << sc));
        if (sc != 0)
            EXPECT_EQ(p.states[p.stateIndex(0, 5)], 0) << "scene 0 keeps its own state";
        else
            EXPECT_EQ(p.sceneUsed, before.sceneUsed);
    }
}

// The states of one scene: a slot is detached when its value changes or its
// stored value is not scene 0's; the rest keep following.
TEST(VirtualUnitEdits, SceneStatesDetachChangedAndStaleSlotsOnly)
{
    struct Case {
        const char* name;
        bool sceneHasOwnValues;
        int changeSlot;  // -1: send the stored states unchanged; -2: stale stored states, send scene 0's
        std::vector<int> detached;
    };
    const Case cases[] = {
        {"untouched scene, same states", false, -1, {}},
        {"untouched scene with stale states, scene 0's states", false, -2, {}},
        {"untouched scene, one change", false, 4, {4}},
        {"own values, stale slot 6, same states", true, -1, {6}},
        {"own values, stale slot 6, change at 4", true, 4, {4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditUnit u(2, [&](UnitPreset& p) {
            for (int i = 0; i < p.slotCount(); ++i)
                p.states[p.stateIndex(0, i)] = static_cast<int8_t>(i % 2);
            for (int i = 0; i < p.slotCount(); ++i)
                p.states[p.stateIndex(2, i)] = static_cast<int8_t>(i % 2);
            if (c.changeSlot == -2)
                for (int i = 0; i < p.slotCount(); ++i)
                    p.states[p.stateIndex(2, i)] = 1;
            if (c.sceneHasOwnValues) {
                p.sceneUsed[2] = 1;
                p.states[p.stateIndex(2, 6)] = 1;  // scene 0 has 0, slot 6 follows
            }
        });
        UnitPreset p = u.preset();
        const int n = p.slotCount();
        ByteWriter w;
        w.u8(2);
        for (int i = 0; i < n; ++i) {
            int v = p.states[p.stateIndex(c.changeSlot == -2 ? 0 : 2, i)];
            if (i == c.changeSlot)
                v = 1 - v;
            w.i8(static_cast<int8_t>(v));
        }
        u.write(0x1090004, w.take());
        p = u.preset();
        for (int i = 0; i < n; ++i) {
            const bool detached = std::find(c.detached.begin(), c.detached.end(), i) != c.detached.end();
            EXPECT_EQ(!p.follows(2, 2, i), detached) << "slot " << i;
        }
        EXPECT_EQ(p.sceneUsed[2] == 1, c.sceneHasOwnValues || !c.detached.empty());
    }
}

// A scene's volume or tempo in a scene without values of its own. Written by
// the editor (which copies scene 0 into the scene before it sends the value),
// the scene first becomes a copy of scene 0; set on the unit's panel, only
// that value detaches and whatever else the scene stores stays as it was.
TEST(VirtualUnitEdits, ASceneValueFromThePanelCopiesNothingWhereTheEditorsWriteCopiesSceneZero)
{
    for (const bool panel : {false, true}) {
        for (const int kind : {0, 1}) {
            SCOPED_TRACE(std::string(panel ? "panel " : "write ") + (kind == 0 ? "volume" : "tempo"));
            const uint32_t address = kind == 0 ? 0x1090001 : 0x1090002;
            VirtualUnitOptions o;
            if (panel) {
                o.unitChangeEvery = 1;
                o.unitChangeKinds = 1 << (kind + 1);
                o.seed = 5;
            }
            // Scene 2 shows scene 0 but stores values of its own from long ago.
            EditUnit u(2, [](UnitPreset& p) {
                p.sceneUsed.assign(p.sceneUsed.size(), 0);
                p.sceneUsed[0] = 1;
                p.followVol = p.followBpm = 0xFF;
                for (int i = 0; i < p.slotCount(); ++i) {
                    p.states[p.stateIndex(0, i)] = 1;
                    p.states[p.stateIndex(2, i)] = 0;
                    for (int k = 0; k < UnitPreset::kParams; ++k) {
                        p.params[p.paramIndex(0, i, k)] = UnitPreset::bits(1.0f);
                        p.params[p.paramIndex(2, i, k)] = UnitPreset::bits(7.0f);
                    }
                }
                p.volume[0] = 50;
                p.tempo[0] = 120;
                p.volume[2] = 7;
                p.tempo[2] = 77;
            }, o);
            const UnitPreset before = u.preset();
            int value = 33;
            if (panel) {
                // A player's change comes before a write that touches no scene.
                bool reported = false;
                for (int i = 0; i < 500 && !reported; ++i) {
                    u.h.send(0x1050001, ByteWriter().i16(0).i16(0).take(), kWrite);
                    for (const auto& r : UnitHarness::decode(u.h.drain())) {
                        if (r.address != address)
                            continue;
                        ByteReader b(r.payload);
                        ASSERT_EQ(b.i16(), 2) << "the scene the player hears";
                        value = b.i16();
                        reported = true;
                    }
                }
                ASSERT_TRUE(reported);
            } else {
                u.write(address, ByteWriter().i16(2).i16(static_cast<int16_t>(value)).take());
            }
            const UnitPreset p = u.preset();
            EXPECT_EQ(p.sceneUsed[2], 1);
            EXPECT_EQ((kind == 0 ? p.followVol : p.followBpm) & 4, 0);
            EXPECT_EQ((kind == 0 ? p.followBpm : p.followVol) & 4, 4);
            EXPECT_EQ((kind == 0 ? p.volume : p.tempo)[2], value);
            const UnitPreset& source = panel ? before : p;
            const int sourceScene = panel ? 2 : 0;
            EXPECT_EQ((kind == 0 ? p.tempo : p.volume)[2], (kind == 0 ? source.tempo : source.volume)[sourceScene]);
            for (int i = 0; i < p.slotCount(); ++i) {
                EXPECT_EQ(p.states[p.stateIndex(2, i)], source.states[source.stateIndex(sourceScene, i)]) << i;
                for (int k = 0; k < UnitPreset::kParams; ++k)
                    EXPECT_EQ(p.params[p.paramIndex(2, i, k)], source.params[source.paramIndex(sourceScene, i, k)])
                        << i << " " << k;
            }
        }
    }
}

// Pedal targets: the parameter is stored as written (-1 for a target without
// parameters); the range follows the target, not a parameter change of a
// target that is no slot.
TEST(VirtualUnitEdits, PedalTargetsStoreTheirParameterAndRange)
{
    int category = -1;
    UnitHarness probe;
    const CatalogueModel model = someModelWithKnobs(probe.unit->catalogue(), &category);
    EditUnit u(0, [&](UnitPreset& p) {
        p.seq[3] = 3;
        p.mod[3] = static_cast<int8_t>(category);
        p.alg[3] = model.code;
        for (size_t j = 0; j < 4; ++j) {
            p.expParam[j] = 5;
            p.expMin[j] = UnitPreset::bits(7.0f);
            p.expMax[j] = UnitPreset::bits(8.0f);
        }
    });
    auto target = [](int control, int t, int param) {
        return ByteWriter().i8(0).i8(static_cast<int8_t>(control)).i8(static_cast<int8_t>(t)).i8(-1).i32(-1)
            .i8(static_cast<int8_t>(param)).take();
    };
    u.write(0x1060002, target(0, 13, -1));  // patch tempo
    u.write(0x1060002, target(1, -1, -1));  // none
    u.write(0x1060002, target(2, 3, 1));    // slot at position 3, its second knob
    u.write(0x1060002, target(3, 12, 2));   // a parameter of patch volume
    const UnitPreset p = u.preset();
    EXPECT_EQ(p.expTarget[0], 13);
    EXPECT_EQ(p.expParam[0], -1);
    EXPECT_EQ(UnitPreset::real(p.expMin[0]), 40.0f);
    EXPECT_EQ(UnitPreset::real(p.expMax[0]), 300.0f);
    EXPECT_EQ(p.expParam[1], -1);
    EXPECT_EQ(UnitPreset::real(p.expMin[1]), 7.0f);
    EXPECT_EQ(p.expParam[2], 1);
    EXPECT_EQ(UnitPreset::real(p.expMin[2]), model.knobs[1].min);
    EXPECT_EQ(UnitPreset::real(p.expMax[2]), model.knobs[1].max);
    EXPECT_EQ(p.expParam[3], 2);
    EXPECT_EQ(UnitPreset::real(p.expMax[3]), 8.0f);
}

// A pedal aimed at the partner of a tempo-sync switch ranges over the note
// values (0 to 10) while the switch is on (exactly 1.0) in the scene shown,
// over the knob's own range otherwise: in scene 0, in a scene that follows
// it, and in a scene with a value of its own.
TEST(VirtualUnitEdits, APedalOnATempoSyncedKnobRangesOverTheNoteValuesWhileTheSwitchIsOn)
{
    UnitHarness probe;
    int category = -1;
    const CatalogueModel* model = nullptr;
    int partner = -1;
    for (const auto& cat : probe.unit->catalogue().categories())
        for (const auto& m : cat.models)
            for (size_t k = 0; k < m.knobs.size() && !model; ++k)
                if (const CatalogueKnob* sw = m.syncSwitchOf(static_cast<int>(k));
                    sw && (m.knobs[k].min != 0.0f || m.knobs[k].max != 10.0f)) {
                    model = &m;
                    category = cat.index;
                    partner = static_cast<int>(k);
                }
    ASSERT_NE(model, nullptr) << "a tempo-sync pair whose partner does not range 0..10 of its own";
    const CatalogueModel chosen = *model;
    const int sw = chosen.syncSwitchOf(partner)->id;
    struct Case {
        int scene;
        float sceneZero;   // the switch in scene 0
        int ownScene;      // a scene with a value of its own (-1 none)
        float own;
        bool notes;
    };
    for (const Case& c : {Case{0, 1.0f, -1, 0, true}, Case{0, 0.0f, -1, 0, false}, Case{0, 0.5f, -1, 0, false},
                          Case{2, 1.0f, -1, 0, true}, Case{2, 1.0f, 2, 0.0f, false}, Case{2, 0.0f, 2, 1.0f, true}}) {
        SCOPED_TRACE(c.scene * 100 + c.ownScene);
        EditUnit u(c.scene, [&](UnitPreset& p) {
            p.seq[3] = 3;
            p.mod[3] = static_cast<int8_t>(category);
            p.alg[3] = chosen.code;
            p.params[p.paramIndex(0, 3, sw)] = UnitPreset::bits(c.sceneZero);
            if (c.ownScene > 0) {
                p.changeSceneToNotEmpty(c.ownScene, 3, 3 * UnitPreset::kParams + sw);
                p.params[p.paramIndex(c.ownScene, 3, sw)] = UnitPreset::bits(c.own);
            }
        });
        u.write(0x1060002, ByteWriter().i8(0).i8(0).i8(3).i8(static_cast<int8_t>(category)).i32(chosen.code)
                               .i8(static_cast<int8_t>(partner)).take());
        const UnitPreset p = u.preset();
        EXPECT_EQ(UnitPreset::real(p.expMin[0]), c.notes ? 0.0f : chosen.knobs[static_cast<size_t>(partner)].min);
        EXPECT_EQ(UnitPreset::real(p.expMax[0]), c.notes ? 10.0f : chosen.knobs[static_cast<size_t>(partner)].max);
    }
}

// A slot target without a parameter (parameter -1) names no knob of the
// model at that position: the pedal range is 0..100, as for any parameter
// the model has no knob for, not the first knob's range.
TEST(VirtualUnitEdits, APedalSlotTargetWithoutAParameterRangesZeroToHundred)
{
    UnitHarness probe;
    int category = -1;
    const CatalogueModel* model = nullptr;
    for (const auto& cat : probe.unit->catalogue().categories())
        for (const auto& m : cat.models)
            if (!model && !m.knobs.empty() && (m.knobs[0].min != 0.0f || m.knobs[0].max != 100.0f)) {
                model = &m;
                category = cat.index;
            }
    ASSERT_NE(model, nullptr) << "a model whose first knob does not range 0..100";
    const CatalogueModel chosen = *model;
    EditUnit u(0, [&](UnitPreset& p) {
        p.seq[3] = 3;
        p.mod[3] = static_cast<int8_t>(category);
        p.alg[3] = chosen.code;
        p.expMin[0] = UnitPreset::bits(7.0f);
        p.expMax[0] = UnitPreset::bits(8.0f);
    });
    u.write(0x1060002, ByteWriter().i8(0).i8(0).i8(3).i8(static_cast<int8_t>(category)).i32(chosen.code).i8(-1).take());
    const UnitPreset p = u.preset();
    EXPECT_EQ(p.expTarget[0], 3);
    EXPECT_EQ(p.expParam[0], -1);
    EXPECT_EQ(UnitPreset::real(p.expMin[0]), 0.0f);
    EXPECT_EQ(UnitPreset::real(p.expMax[0]), 100.0f);
}

// The footswitch list is taken whole or not at all: a code the unit has no
// function for (such as -2, or 14) leaves every footswitch as it was.
TEST(VirtualUnitEdits, FootswitchListWithAnUnknownCodeIsRefusedWhole)
{
    EditUnit u(0);
    const std::vector<int8_t> before = u.preset().fsClick;
    ASSERT_EQ(before.size(), 7u);
    u.write(0x1030001, Bytes{0xFF, 13, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(u.preset().fsClick, before);
    u.write(0x1030001, Bytes{0xFF, 14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(u.preset().fsClick, before);
    u.write(0x1030001, Bytes{12, 13, 37, 27, 0xFF, 36, 55});
    EXPECT_EQ(u.preset().fsClick, (std::vector<int8_t>{12, 13, 37, 27, -1, 36, 55}));
}

// A tempo-sync switch turned on (exactly 1.0) gives its partner knob the
// partner's sync default in the current scene; any other value its own
// default. Other knobs change only themselves.
TEST(VirtualUnitEdits, TempoSyncSwitchSetsItsPartnersValue)
{
    UnitHarness probe;
    int category = -1;
    const CatalogueModel* model = nullptr;
    const CatalogueKnob* sw = nullptr;
    for (const auto& cat : probe.unit->catalogue().categories())
        for (const auto& m : cat.models)
            for (const auto& k : m.knobs)
                if (!sw && k.sync >= 0) {
                    category = cat.index;
                    model = &m;
                    sw = &k;
                }
    ASSERT_NE(sw, nullptr);
    const CatalogueKnob& partner = model->knobs[static_cast<size_t>(sw->sync)];
    ASSERT_NE(partner.syncDefault, partner.defaultValue);
    EditUnit u(1, [&](UnitPreset& p) {
        p.mod[4] = static_cast<int8_t>(category);
        p.alg[4] = model->code;
    });
    auto param = [](int k, float v) { return ByteWriter().i16(4).i16(k).f32(v).take(); };
    const size_t at = u.preset().paramIndex(1, 4, partner.id);

    u.write(0x1040003, param(sw->id, 1.0f));
    UnitPreset p = u.preset();
    EXPECT_EQ(UnitPreset::real(p.params[at]), partner.syncDefault);
    EXPECT_FALSE(p.follows(1, 3, 4 * UnitPreset::kParams + partner.id));

    u.write(0x1040003, param(sw->id, 0.5f));
    EXPECT_EQ(UnitPreset::real(u.preset().params[at]), partner.defaultValue);

    u.write(0x1040003, param(partner.id, 3.0f));
    int other = 0;
    while (other == sw->id || other == partner.id)
        ++other;
    u.write(0x1040003, param(other, 1.0f));
    EXPECT_EQ(UnitPreset::real(u.preset().params[at]), 3.0f);
}
