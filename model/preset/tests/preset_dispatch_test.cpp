/*
 * Feeds hand-built reply payloads straight into the preset controller's analysisData and checks
 * three things: the Reply it returns, the state of the shared model singletons, and the messages
 * that leave through PresetLink. The fixture puts the globals into a known Stage state, loads a
 * preset list and then preset 7, and records outgoing messages in a log that the tests compare. A
 * table-driven test takes one row per kind of reply, a seeded random test damages payloads, and
 * the remaining tests cover ordering, variants, signals and catalogue hooks. Refusals are judged
 * by comparing a Snapshot taken before the dispatch with one taken after it.
 */
#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetDeviceBridge.h"
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/vn_functions.h"
#include "PayloadBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <functional>
#include <limits>

namespace {

using A = MessageAddress;
using Reply = VNModelPresetControl::Reply;

// One message caught by the sink of the fixture. The defaulted comparison lets a test compare the
// whole log with an expected list, so the number, order, kind, address and payload of the messages
// all count.
struct Sent
{
    PresetLink::Kind kind;
    quint32 address;
    QByteArray payload;
    bool operator==(const Sent &) const = default;
};

using P = PayloadBuilder;

// Everything a reply may change, to tell "refused without touching the model".
struct Snapshot
{
    // Held by value, so later edits of the live preset do not reach the snapshot. The optional
    // also keeps "no current preset" apart from an empty preset.
    std::optional<VNModelPreset> preset;
    QList<VNPresetListModel> list;
    int index, scene;
    GlobalDataIO io;
    GlobalDataUSBAudio usb;
    GlobalDataMIDI midi;
    GlobalDataEXP exp;
    GlobalDataDisplay display;
    GlobalDataDrum drum;
    QString firmware;
    int eqSwitch, eqOutput;
    QList<double> eq;
    // The capacities are part of the comparison because a preset reply can change them: a refused
    // reply must not leave its own layout behind.
    PresetLayout layout;

    // Copies the state out of the controller, the global settings, the global EQ and the unit
    // layout. State that is not copied here, such as heartbeatAck, is not covered by the "nothing
    // changed" checks.
    static Snapshot take()
    {
        auto &c = VNModelPresetControl::sharedInstance();
        auto &g = GlobalDataStruct::sharedInstance();
        auto &e = VNGlobalEQModel::sharedInstance();
        // The initialisers must stay in the order of the member declarations. Neighbouring ints
        // such as index and scene, or eqSwitch and eqOutput, would swap without a compile error.
        Snapshot s{c.currentPreset ? std::optional<VNModelPreset>(*c.currentPreset) : std::nullopt,
                   c.presetList, c.index, c.scene, g.io, g.usbAudio, g.midi, g.exp, g.display, g.drum,
                   g.firwareVersion, e.eqSwitch, e.output, e.values, UnitLayout::current()};
        return s;
    }
    bool operator==(const Snapshot &) const = default;
};

VNModelPresetControl &ctl()
{
    return VNModelPresetControl::sharedInstance();
}

Reply dispatch(quint32 address, const QByteArray &payload)
{
    return VNModelPresetControl::sharedInstance().analysisData(address, payload);
}

// Dereferences without a check, so a current preset must exist. Fetch the reference anew after a
// reply that replaces the preset, since the old object goes with it.
VNModelPreset &cur()
{
    return *ctl().currentPreset;
}

// Builds the list in three blocks: 300 ids of 2 bytes (600), 300 names of 17 bytes (5100) and 300
// styles of 10 bytes (3000), 8700 bytes in all. Position i gets id 1000 + i and name "P<i>"; odd
// positions are "Rock", even ones "Jazz". A smaller styleBlockBytes cuts the tail only, so 2999
// gives a reply that is one byte short with its ids and names intact.
QByteArray presetListPayload(int styleBlockBytes = 3000)
{
    PresetByteWriter w;
    for (int i = 0; i < 300; ++i)
        w.i16(1000 + i);
    for (int i = 0; i < 300; ++i)
        w.text(QString("P%1").arg(i), 17);
    QByteArray styles;
    for (int i = 0; i < 300; ++i) {
        PresetByteWriter s;
        s.text(i % 2 ? "Rock" : "Jazz", 10);
        styles += s.data();
    }
    return w.data() + styles.left(styleBlockBytes);
}

// Lays out a preset reply as a 4-byte index followed by the preset stream. The same layout sizes
// the preset and its stream, so the result can be read for either variant. Slots start in natural
// order and without a model (-1).
QByteArray presetDataPayload(int index, const PresetLayout &l, const QString &name = "Unit Preset")
{
    VNModelPreset p(l);
    p.info.name = name;
    for (int i = 0; i < l.slotCount; ++i) {
        p.slot.seq[i] = i;
        p.slot.mod[i] = -1;
    }
    for (int s = 0; s < l.sceneCount; ++s) {
        p.scene.patchVol[s] = 80;
        p.scene.patchTempo[s] = 120;
    }
    // The same state in each scene gives the scene tests a common baseline: a later reply with
    // twelve zeros is no change at all.
    for (int i = 0; i < p.scene.effectSlotState.size(); ++i)
        p.scene.effectSlotState[i] = 0;
    // The chainInputParam row relies on source 5 of the second chain. Its value lands in the block
    // of the selected source, at 28 + 5 * 4 + 2 = 50.
    p.template_.inputSource = {0, 5};
    p.template_.outputSource = {0, 0};
    p.template_.splitNodeModeParam = VNModelPresetTemplate::splitDefaultMode1Param();
    PresetByteWriter w;
    w.i32(index);
    w.bytes(p.getSendData(l));
    return w.take();
}

// A stream consistent in itself whose chunk 0 gives footswitches and scenes
// counts no unit has.
QByteArray absurdLayoutPayload(int index, int count)
{
    // The other capacities stay those of the Stage, so the two counts are what sets this layout
    // apart.
    PresetLayout l = PresetLayout::stage();
    l.footswitchCount = count;
    l.sceneCount = count;
    PresetByteWriter w;
    w.i32(index);
    w.bytes(VNModelPreset(l).getSendData(l));
    return w.take();
}

// Shared ground for the tests. The model lives in process-wide singletons, so SetUp has to rebuild
// it, and TearDown has to put back the globals that code outside the fixture may read.
class ModelDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Layout and device name come before the first dispatch, because replies are checked and
        // read against the variant that is connected.
        UnitLayout::set(PresetLayout::stage());
        vn_functions::setConnectedDeviceName("Corvane II Stage");
        ctl().resetForTest();
        // Drops the hooks of an earlier test before any reply is dispatched. Such hooks can hold
        // references to locals of that test, which are gone by now.
        ctl().setCatalogueHooks({});
        GlobalDataStruct::sharedInstance().resetForTest();
        VNGlobalEQModel::sharedInstance().resetForTest();
        sent.clear();
        // The lambda captures this, so TearDown must remove it before the fixture object is
        // destroyed. It is installed before the two replies below because a preset reply sends
        // requests of its own.
        PresetLink::setSink([this](PresetLink::Kind k, quint32 a, const QByteArray &p) {
            sent.append({k, a, p});
            return true;
        });
        // Tests build on the result of these two replies: 300 entries with ids 1000 to 1299, and
        // the preset at index 7 current under the name "Unit Preset".
        ASSERT_EQ(dispatch(A::presetList, presetListPayload()), Reply::Handled);
        ASSERT_EQ(dispatch(A::presetData, presetDataPayload(7, PresetLayout::stage())), Reply::Handled);
        ASSERT_TRUE(ctl().currentPreset);
        // Removes the requests that loading the preset caused, so each test starts from an empty
        // log.
        sent.clear();
    }
    void TearDown() override
    {
        PresetLink::setSink({});
        vn_functions::setConnectedDeviceName({});
        // A test that loaded a Stomp preset has changed the global capacities; this puts the Stage
        // ones back.
        UnitLayout::set(PresetLayout::stage());
    }

    // Finds the first tempo-sync switch of the shipped catalogue (sw), the
    // knob it turns into a note value (partner), and where they live.
    void findSyncPair()
    {
        auto *center = VNModelManagerCenter::sharedInstance();
        // With the variable set, the catalogue is read from the source tree; without it, from the
        // default asset path.
        const QString source = qEnvironmentVariable("VN_SOURCE_DIR");
        const QString asset = source.isEmpty() ? VNModelManagerCenter::defaultAssetPath()
                                               : source + "/assets/data/algorithm.json";
        // Any outcome other than Failed will do. A fatal assertion leaves this helper only, which
        // is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(center->loadFromFile(asset), VNModelManagerCenter::LoadOutcome::Failed)
            << center->lastError().toStdString();
        for (const auto &c : center->modelCategoryList()) {
            for (const auto &m : c->models) {
                for (const auto &k : m->knobs) {
                    // The loops run to their end, and the test on model keeps the first hit. The
                    // field sync is a position in the knob list of the same model, so it is
                    // range-checked before it is used as an index.
                    if (!model && k->type == 3 && k->sync >= 0 && k->sync < m->knobs.size()) {
                        model = m;
                        sw = k;
                        partner = m->knobs[k->sync];
                        // Stores the category's own index, not the loop position, because this is
                        // the number the slot replies carry.
                        category = c->index;
                    }
                }
            }
        }
        ASSERT_TRUE(model) << "the catalogue has tempo-sync switches";
    }

    // Messages caught since the last clear. SetUp empties the log, and a test may clear it again
    // to look at a single dispatch.
    QList<Sent> sent;
    VNModelPtr model;
    VNKnobModelPtr sw, partner;
    // Stays -1 until findSyncPair has found a switch.
    int category = -1;
};

// One row of the dispatch table. Rows are written as aggregates, so the members must keep their
// order, and a row that leaves out the last ones gets shortRefused = true and no preparation.
struct Case
{
    const char *name;
    quint32 address;
    QByteArray good;
    // Runs after the good payload was handled and holds the expectations for that reply.
    std::function<void()> effect;
    // Payloads that must be refused without any change.
    QList<QByteArray> refused;
    // Whether the good payload minus its last byte is refused (fixed layouts).
    bool shortRefused = true;
    // Extra set-up that runs after the fixture's SetUp and before the snapshot, so that its
    // changes count as the state to be kept.
    std::function<void()> prepare = nullptr;
};

} // namespace

// Runs each row on a freshly built model: first the payloads to be refused, then the shortened
// good payload, then the good one. The refusals come first so that they are judged against a state
// the good reply has not touched.
TEST_F(ModelDispatch, EveryAddressTakesItsPayloadAndRefusesBadOnes)
{
    // The number of slots in the Stage layout. It sizes the ctrlSwitches payload of one byte per
    // slot, and switch 4 then fills entries 4 * 12 = 48 to 59.
    const int N = 12;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bad payloads mostly sit just past a limit, such as index 300 in a list of 0 to 299 or slot
    // 12 of 0 to 11, or just below zero. Rows with an empty effect only ask for Handled. For
    // several of them, such as presetTransfer, slotDspTime or irNames, the outcome is a signal or
    // a hook call, which EventsOfTheDispatcher and DspCostsAndIrNamesGoToTheCatalogue look at.
    const QList<Case> cases = {
        {"presetName", A::presetName, P().i32(3).text("Solo", 17),
         [] { EXPECT_EQ(ctl().presetList[3].name, "Solo"); EXPECT_EQ(cur().info.name, "Unit Preset"); },
         {P().i32(300).text("x", 17), P().i32(-1).text("x", 17), P().i16(3)}, false},
        {"presetName current", A::presetName, P().i32(7).text("Lead", 17),
         [] { EXPECT_EQ(ctl().presetList[7].name, "Lead"); EXPECT_EQ(cur().info.name, "Lead"); }, {}, false},
        {"quickKnobAssign", A::quickKnobAssign, P().i8(2).i8(4).i8(1).i32(77).i8(9),
         [] { EXPECT_EQ(cur().qKnob.obj[2], 4); EXPECT_EQ(cur().qKnob.param[2], 9); },
         {P().i8(3).i8(4).i8(1).i32(77).i8(9), P().i8(-1).i8(4).i8(1).i32(77).i8(9)}},
        {"footswitchSettings", A::footswitchSettings, QByteArray(17, '\x05'),
         [] { EXPECT_EQ(cur().fs.click, QList<int>(7, 5)); EXPECT_EQ(cur().fs.comb, QList<int>(3, 5)); }, {}},
        {"footswitchFunctions", A::footswitchFunctions, QByteArray("\x01\x02\xff", 3),
         [] { EXPECT_EQ(cur().fs.click.mid(0, 3), (QList<int>{1, 2, -1})); },
         {QByteArray(8, '\x01')}, false},
        {"chainOrder", A::chainOrder, QByteArray("\x0b\x0a\x09\x08\x07\x06\x05\x04\x03\x02\x01\x00", 12),
         [] { EXPECT_EQ(cur().slot.seq.first(), 11); EXPECT_EQ(cur().slot.seq.last(), 0); }, {}},
        {"slotModel", A::slotModel, P().i8(3).i8(2).i32(0x2000010).i8(1),
         [] {
             // The payload holds slot, category, algorithm code and on/off state. The state is
             // expected at entry 3, which is slot 3 of scene 0.
             EXPECT_EQ(cur().slot.mod[3], 2);
             EXPECT_EQ(cur().slot.alg[3], 0x2000010);
             EXPECT_EQ(cur().scene.effectSlotState[3], 1);
         },
         {P().i8(12).i8(2).i32(1).i8(1)}},
        {"slotModel cleared", A::slotModel, P().i8(3).i8(-1).i32(-1).i8(0),
         [] { EXPECT_EQ(cur().slot.mod[3], -1); EXPECT_EQ(cur().slot.alg[3], -1); }, {}},
        {"slotParam", A::slotParam, P().i16(4).i16(24).f(0.5),
         [] { EXPECT_EQ(cur().scene.effectSlotAlgroParam[4 * 25 + 24], 0.5); },
         {P().i16(12).i16(0).f(1), P().i16(4).i16(25).f(1), P().i16(-1).i16(0).f(1)}},
        {"slotFull", A::slotFull, P().i32(5).i32(3).i32(1).i32(0x3000001).fs(25, 2.0),
         [] {
             // Parameters lie in blocks of 25 per slot, so parameter 10 of slot 5 in scene 0 is
             // entry 5 * 25 + 10 = 135. The follow mask stays 255: a change in scene 0 detaches no
             // scene.
             EXPECT_EQ(cur().slot.mod[5], 3);
             EXPECT_EQ(cur().scene.effectSlotAlgroParam[5 * 25 + 10], 2.0);
             EXPECT_EQ(cur().scene.follow.sta[5], 255);
         },
         {P().i32(12).i32(3).i32(1).i32(1).fs(25, 2.0)}},
        {"chainInputSource", A::chainInputSource, P().i16(1).i16(6),
         [] { EXPECT_EQ(cur().template_.inputSource[1], 6); },
         {P().i16(2).i16(1), P().i16(0).i16(7), P().i16(0).i16(-1)}},
        {"chainOutputSource", A::chainOutputSource, P().i16(0).i16(3),
         [] { EXPECT_EQ(cur().template_.outputSource[0], 3); }, {P().i16(0).i16(7)}},
        {"chainInputParam", A::chainInputParam, P().i16(1).i16(2).f(0.25),
         [] { EXPECT_EQ(cur().template_.inputSourceParam[28 + 5 * 4 + 2], 0.25); },
         {P().i16(1).i16(4).f(1), P().i16(2).i16(0).f(1)}},
        {"chainOutputParam", A::chainOutputParam, P().i16(0).i16(3).f(0.75),
         [] { EXPECT_EQ(cur().template_.outputSourceParam[3], 0.75); }, {P().i16(0).i16(-1).f(1)}},
        {"splitNodePosition", A::splitNodePosition, P().i32(3),
         [] { EXPECT_EQ(cur().template_.splitNodeAddr, 3); }, {}},
        {"mixNodePosition", A::mixNodePosition, P().i32(-1),
         [] { EXPECT_EQ(cur().template_.mixerNodeAddr, -1); }, {}},
        {"splitMode 2", A::splitMode, P().i32(2),
         [] {
             // A new mode replaces the whole list of ten parameters with the defaults of that
             // mode, so values left from mode 1 do not survive.
             EXPECT_EQ(cur().template_.splitNodeMode, 2);
             EXPECT_EQ(cur().template_.splitNodeModeParam, (QList<double>{100, 0, 100, 0, 0, 0, 0, 0, 0, 0}));
         },
         {}},
        {"mixMode", A::mixMode, P().i32(1), [] { EXPECT_EQ(cur().template_.mixerNodeMode, 1); }, {}},
        {"splitNodeParam", A::splitNodeParam, P().i32(9).f(12),
         [] {
             // Index 9 is the last of the ten parameters. The preset was given its list from
             // splitDefaultMode1Param, so the second check proves that the write went to the
             // preset's own copy and not to the defaults.
             EXPECT_EQ(cur().template_.splitNodeModeParam[9], 12);
             EXPECT_EQ(VNModelPresetTemplate::splitDefaultMode1Param()[9], 0) << "defaults stay";
         },
         {P().i32(10).f(1), P().i32(-1).f(1)}},
        {"mixNodeParam", A::mixNodeParam, P().i32(0).f(3),
         [] { EXPECT_EQ(cur().template_.mixerNodeModeParam[0], 3); }, {P().i32(10).f(1)}},
        {"routingSummary", A::routingSummary, P().i16(1).i16(2).i16(3).i16(4).i8(2).i8(5),
         [] {
             // The refused payload has a valid first input (1) and an invalid second one (9). All
             // fields must therefore be checked before the first is stored, or the snapshot
             // comparison fails.
             EXPECT_EQ(cur().template_.inputSource, (QList<int>{1, 2}));
             EXPECT_EQ(cur().template_.outputSource, (QList<int>{3, 4}));
             EXPECT_EQ(cur().template_.mixerNodeAddr, 5);
         },
         {P().i16(1).i16(9).i16(3).i16(4).i8(2).i8(5)}},
        {"expSettings", A::expSettings, QByteArray(170, '\0'),
         [] { EXPECT_EQ(cur().exp.expState, (QList<int>{0, 0})); EXPECT_EQ(cur().exp.expTargetAlgorCurve[0], 0); },
         {}},
        {"expTarget", A::expTarget, P().i8(2).i8(3).i8(5).i8(1).i32(9).i8(7),
         [] {
             // Targets lie four to an EXP entry, so entry 2 with target 3 is 2 * 4 + 3 = 11, the
             // last one. Entry 3 and target 4 are the first values out of range.
             EXPECT_EQ(cur().exp.expTargetAlgorObjectList[11], 5);
             EXPECT_EQ(cur().exp.expTargetAlgorEffectNum[11], 7);
         },
         {P().i8(3).i8(0).i8(5).i8(1).i32(9).i8(7), P().i8(0).i8(4).i8(5).i8(1).i32(9).i8(7)}},
        {"expControlParams", A::expControlParams, P().i8(0).i8(0).i8(1).i8(1).i32(9).i8(2),
         [] { EXPECT_EQ(cur().exp.expTargetAlgorObjectList[0], 1); }, {}},
        {"expRange", A::expRange, P().i16(1).i16(1).f(10).f(90).f(0.5),
         [] {
             // Entry 1 with target 1 is 1 * 4 + 1 = 5, and the three reals are minimum, maximum
             // and curve in this order.
             EXPECT_EQ(cur().exp.expTargetAlgorMin[5], 10);
             EXPECT_EQ(cur().exp.expTargetAlgorMax[5], 90);
             EXPECT_EQ(cur().exp.expTargetAlgorCurve[5], 0.5);
         },
         {P().i16(3).i16(0).f(1).f(1).f(1), P().i16(0).i16(4).f(1).f(1).f(1)}},
        {"ctrlSwitches", A::ctrlSwitches, P().i8(4).bytes(QByteArray(N, '\x01')),
         [] { EXPECT_EQ(cur().ctrl.ctrlTargetSlot.mid(48, 12), QList<int>(12, 1)); },
         {P().i8(5).bytes(QByteArray(N, '\x01'))}},
        {"sceneVolume", A::sceneVolume, P().i16(2).i16(55),
         [] {
             // Setting a volume for scene 2 gives that scene a value of its own: empty[2] becomes
             // 1, and bit 2 of the volume follow mask (1 << 2 = 4) is cleared so that scene 0 no
             // longer supplies it.
             EXPECT_EQ(cur().scene.patchVol[2], 55);
             EXPECT_EQ(cur().scene.empty[2], 1);
             EXPECT_EQ(cur().scene.follow.vol & 4, 0);
         },
         {P().i16(5).i16(1), P().i16(-1).i16(1), P().i16(64).i16(1)}},
        {"sceneTempo", A::sceneTempo, P().i16(4).i16(140),
         [] { EXPECT_EQ(cur().scene.patchTempo[4], 140); }, {P().i16(5).i16(1)}},
        {"sceneSlotStates", A::sceneSlotStates, P().i8(1).bytes(QByteArray("\x01\0\0\0\0\0\0\0\0\0\0\0", 12)),
         [] {
             // Scene 1 starts at entry 1 * 12 = 12. Just slot 0 differs from the stored state, so
             // bit 1 (value 2) is cleared in the mask of slot 0 and stays set for slot 1.
             EXPECT_EQ(cur().scene.effectSlotState[12], 1);
             EXPECT_EQ(cur().scene.follow.sta[0] & 2, 0);
             EXPECT_NE(cur().scene.follow.sta[1] & 2, 0) << "unchanged slots keep following";
         },
         {P().i8(5).bytes(QByteArray(12, '\0'))}},
        {"sceneSlotParams", A::sceneSlotParams, P().i16(3).i16(2).fs(25, 7),
         [] { EXPECT_EQ(cur().scene.effectSlotAlgroParam[3 * 300 + 2 * 25], 7); },
         {P().i16(5).i16(2).fs(25, 7), P().i16(0).i16(12).fs(25, 7)}},
        {"slotCopy", A::slotCopy, P().i16(0).i16(11),
         [] { EXPECT_EQ(cur().slot.alg[11], cur().slot.alg[0]); }, {P().i16(0).i16(12)},
         true, [] { cur().slot.alg[0] = 42; }},
        {"slotClear", A::slotClear, P().i32(6),
         [] { EXPECT_EQ(cur().slot.alg[6], -1); EXPECT_EQ(cur().scene.effectSlotAlgroParam[6 * 25], -1.0); },
         {P().i32(12)}, true, [] { cur().slot.alg[6] = 5; }},
        {"slotData", A::slotData, P().i16(9).i8(4).i8(1).i32(0x4000002).fs(25, 3),
         [] {
             // A scene takes 12 * 25 = 300 parameters. Entry 4 * 300 + 9 * 25 + 24 = 1449 is the
             // last parameter of slot 9 in scene 4, the last scene of the Stage.
             EXPECT_EQ(cur().slot.alg[9], 0x4000002);
             EXPECT_EQ(cur().scene.effectSlotAlgroParam[4 * 300 + 9 * 25 + 24], 3);
         },
         {P().i16(12).i8(4).i8(1).i32(1).fs(25, 3)}},
        {"templateData", A::templateData,
         P().bytes(QByteArray(16, '\0')).i16(2).i16(1).i16(0).i16(6).fs(8, 4).fs(8, 6).i8(1).i8(3).i8(0).i8(1)
             .fs(10, 9).fs(10, 8),
         [] {
             // Each chain has a block of 28 parameters, four for each of seven sources, and the
             // reply carries values for the selected sources alone. With input sources 2 and 1
             // they land at 2 * 4 = 8 and 28 + 1 * 4 = 32 onwards; output source 6 of the second
             // chain starts at 28 + 6 * 4 = 52.
             const auto &t = cur().template_;
             EXPECT_EQ(t.inputSource, (QList<int>{2, 1}));
             EXPECT_EQ(t.inputSourceParam[2 * 4], 4);
             EXPECT_EQ(t.inputSourceParam[28 + 1 * 4 + 3], 4);
             EXPECT_EQ(t.outputSourceParam[28 + 6 * 4], 6);
             EXPECT_EQ(t.mixerNodeModeParam[9], 8);
         },
         {P().bytes(QByteArray(16, '\0')).i16(7).i16(1).i16(0).i16(6).fs(8, 4).fs(8, 6).i8(1).i8(3).i8(0).i8(1)
              .fs(10, 9).fs(10, 8)}},
        {"userTemplateNames", A::userTemplateNames, P().text("A", 12).text("Bb", 12),
         [] { EXPECT_EQ(cur().template_.userTemplateNames, (QStringList{"A", "Bb"})); }, {}},
        // Global settings.
        {"usbAudioSettings", A::usbAudioSettings, QByteArray("\xc3\x01\x02\x03\x04\x05\x06\x07\x08", 9),
         [] {
             // The bytes are signed: 0xc3 is 195 - 256 = -61.
             EXPECT_EQ(GlobalDataStruct::sharedInstance().usbAudio.recLevel12, -61);
             EXPECT_EQ(GlobalDataStruct::sharedInstance().usbAudio.outputSource, 8);
         },
         {}, false}, // short bulk replies store what they hold: see SettingsRepliesAreTolerant
        {"midiSettings", A::midiSettings, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().midi.inChannelBluetooth, 9); }, {}, false},
        {"displaySettings", A::displaySettings, QByteArray(13, '\x02'),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().display.stompMode, 2); }, {}, false},
        {"io item", A::noCabModeRight, QByteArray("\x03", 1),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().io.noCabModelR, 3); }, {}},
        {"globalEqSettings", A::globalEqSettings, P().f(1).fs(31, 5).f(2),
         [] {
             // The refused payloads carry NaN or 1e12 as output, neither of which fits an int.
             // They come after 31 good values, so the output must be checked before any value is
             // stored. The three-byte payload does not hold even one real.
             auto &eq = VNGlobalEQModel::sharedInstance();
             EXPECT_EQ(eq.eqSwitch, 1);
             EXPECT_EQ(eq.values, QList<double>(31, 5));
             EXPECT_EQ(eq.output, 2);
         },
         {P().f(1).fs(31, 5).f(nan), P().f(1).fs(31, 5).f(1e12), QByteArray(3, '\x01')}, false},
        {"globalEqSwitch", A::globalEqSwitch, P().i32(1),
         [] { EXPECT_EQ(VNGlobalEQModel::sharedInstance().eqSwitch, 1); }, {}},
        {"globalEqValue", A::globalEqValue, P().i32(30).f(50),
         [] { EXPECT_EQ(VNGlobalEQModel::sharedInstance().values[30], 50); },
         {P().i32(31).f(1), P().i32(-1).f(1)}},
        {"globalEqOutput", A::globalEqOutput, P().i32(2),
         [] { EXPECT_EQ(VNGlobalEQModel::sharedInstance().output, 2); }, {}},
        {"controllerSettings with patch fs", A::controllerSettings,
         QByteArray("\x01\x02\x0a\x0b\x01\x02\x03\x04\x00\x00\x00\x00\x00\x00\x35", 15),
         [] {
             // Two control modes, two single and four dual functions take the first 8 bytes. Six
             // zero bytes follow, and the 15th byte, 0x35 = 53, is the patch footswitch function.
             const auto &e = GlobalDataStruct::sharedInstance().exp;
             EXPECT_EQ(e.expCtrlMode, (QList<int>{1, 2}));
             EXPECT_EQ(e.extFsSingle, (QList<int>{10, 11}));
             EXPECT_EQ(e.extFsDual, (QList<int>{1, 2, 3, 4}));
             EXPECT_EQ(e.psFsClike, 53);
         },
         {}, false},
        {"expCtrlMode", A::expCtrlMode, P().i16(1).i16(2),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().exp.expCtrlMode[1], 2); }, {P().i16(2).i16(1)}},
        // A footswitch function of -1 (none) is a signed int16, not 65535.
        {"extFsSingle", A::extFsSingle, P().i16(0).i16(-1),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().exp.extFsSingle[0], -1); },
         {P().i16(2).i16(1), P().i16(-1).i16(1)}},
        {"extFsDual", A::extFsDual, P().i16(3).i16(-300),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().exp.extFsDual[3], -300); }, {P().i16(4).i16(1)}},
        {"patchFsFunction", A::patchFsFunction, P().i32(54),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().exp.psFsClike, 54); }, {}},
        {"drumSettings", A::drumSettings, QByteArray("\x01\x50\x78\x00\x05\x01", 6),
         [] {
             // The order in the payload is not that of the struct: volume (0x50 = 80) comes before
             // the tempo, which is a little-endian 16-bit value (0x78 0x00 = 120).
             EXPECT_EQ(GlobalDataStruct::sharedInstance().drum,
                       (GlobalDataDrum{1, 120, 80, 1, 5}));
         },
         {}},
        {"drumTempo", A::drumTempo, P().i16(300),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.bpm, 300); }, {}},
        {"drumVolume", A::drumVolume, QByteArray("\xff", 1),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.volume, -1); }, {}, false},
        // Unit state and list operations.
        {"currentScene", A::currentScene, P().i16(4).i16(0), [] { EXPECT_EQ(ctl().scene, 4); }, {}},
        {"presetModified", A::presetModified, P().i32(1), [] { EXPECT_EQ(cur().change, 1); }, {}},
        {"firmwareVersion", A::firmwareVersion, QByteArray("V1.0.4\0\0", 8),
         [] { EXPECT_EQ(GlobalDataStruct::sharedInstance().firwareVersion, "V1.0.4"); }, {}, false},
        {"presetSwap", A::presetSwap, P().i32(7).i32(20),
         [] {
             // Entry 7 with id 1007 trades places with entry 20. The current index has to go
             // along, otherwise it would point at a different preset.
             EXPECT_EQ(ctl().presetList[20].id, 1007);
             EXPECT_EQ(ctl().index, 20) << "the current preset is followed by id";
         },
         {P().i32(300).i32(1), P().i32(-1).i32(1)}},
        {"presetCopy", A::presetCopy, P().i32(10).i32(3),
         [] {
             // The first number is the target and the second the source. Entry 10 takes over the
             // name of entry 3 but keeps its own id, and its style ends up empty.
             const auto &e = ctl().presetList[10];
             EXPECT_EQ(e.name, "P3");
             EXPECT_EQ(e.id, 1010);
             EXPECT_EQ(e.patchType, "");
         },
         {P().i32(300).i32(3), P().i32(10).i32(-2)}},
        {"presetMove", A::presetMove, P().i32(0).i32(7),
         [] {
             // The target again comes first: entry 7 goes to the front, the old entries 0 to 6
             // each move down by one, and the current index follows the moved preset from 7 to 0.
             EXPECT_EQ(ctl().presetList[0].id, 1007);
             EXPECT_EQ(ctl().presetList[1].id, 1000);
             EXPECT_EQ(ctl().index, 0);
         },
         {P().i32(0).i32(300)}},
        {"presetList 8700", A::presetList, presetListPayload(),
         [] {
             // Checks the last entry as well as an early one, so a wrong block offset or stride
             // shows up. The payload has no authors, hence the empty string.
             EXPECT_EQ(ctl().presetList.size(), 300);
             EXPECT_EQ(ctl().presetList[299].name, "P299");
             EXPECT_EQ(ctl().presetList[1].patchType, "Rock");
             EXPECT_EQ(ctl().presetList[1].author, "");
         },
         {presetListPayload(2999), QByteArray(5699, '\0')}},
        {"irNames", A::irNames, P().bytes(QByteArray(32, '\xff')).text("Room", 32),
         [] {}, {QByteArray(33, 'a')}},
        {"algorithmTimes", A::algorithmTimes, QByteArray("\x02\x00\x05\x00\x07\x00\x01\x00\x09\x00", 10), [] {},
         {QByteArray("\xff\xff", 2), QByteArray("\x05\x00\x01\x00", 4)}},
        {"currentPresetIndex", A::currentPresetIndex, P().i16(42),
         [] { EXPECT_EQ(ctl().index, 42); }, {P().i16(300), P().i16(-1)}},
        // The index may be missing (8 bytes); address and result may not.
        {"operationResult", A::operationResult, P().i32(A::presetDelete).i32(1).i32(5), [] {},
         {P().i32(A::presetDelete).i16(1).i8(0)}, false},
        {"slotDspTime", A::slotDspTime, P().i32(3).f(12.5), [] {}, {}},
        {"presetTransfer", A::presetTransfer, P().i32(299).bytes("stream"), [] {},
         {P().i32(300).bytes("stream"), P().i32(-5)}, false},
        {"presetStyle", A::presetStyle, P().i32(1), [] {}, {}, false},
        {"expItem04", A::expItem04, P().i16(1).i16(2), [] {}, {}},
        {"meterLevels", A::meterLevels, P().i32(1).i32(2).i32(3).i32(4), [] {}, {P().i32(1).i32(2).i8(3)}, true},
        {"meterLevelsPair", A::meterLevelsPair, P().i32(1).i32(2), [] {}, {}},
        {"dspOverload", A::dspOverload, P().i32(1), [] {}, {}},
        {"irRename", A::irRename, P().i32(1), [] {}, {}, false},
        {"heartbeat", A::heartbeat, P().i32(1),
         [] { EXPECT_TRUE(GlobalDataStruct::sharedInstance().heartbeatAck); }, {}, false},
        {"currentScene out of range", A::currentScene, P().i16(9).i16(0), [] { EXPECT_EQ(ctl().scene, 0); }, {}},
        {"userTemplateAck", A::userTemplateAck, P().i8(1), [] {}, {}, false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calling SetUp by hand undoes what the previous row did to the singletons, so rows can be
        // added or reordered freely. It also empties the log of sent messages.
        SetUp();
        if (c.prepare)
            c.prepare();
        const Snapshot before = Snapshot::take();
        // All bad payloads of a row run on the same model and are compared with the same snapshot,
        // so a change made by one of them also shows in the checks that follow.
        for (const QByteArray &bad : c.refused) {
            EXPECT_EQ(dispatch(c.address, bad), Reply::Refused) << bad.toHex().toStdString();
            EXPECT_TRUE(Snapshot::take() == before) << "refused reply changed the model";
        }
        // Fixed layouts must notice even one missing byte. Rows for texts, bulk settings and
        // replies with optional parts switch this off, because a shorter payload can still be
        // valid there.
        if (c.shortRefused) {
            EXPECT_EQ(dispatch(c.address, c.good.chopped(1)), Reply::Refused);
            EXPECT_TRUE(Snapshot::take() == before) << "short reply changed the model";
        }
        EXPECT_EQ(dispatch(c.address, c.good), Reply::Handled);
        c.effect();
        // The log has not been cleared since SetUp, so this covers the refused payloads of the row
        // as well as the good one.
        for (const Sent &s : sent) {
            EXPECT_EQ(s.kind, PresetLink::Request) << "a reply never writes to the unit: " << std::hex << s.address;
        }
    }
}

// Checks the replies whose outcome is a signal and not a change of the model, including the exact
// arguments handed to the listeners.
TEST_F(ModelDispatch, EventsOfTheDispatcher)
{
    QList<std::pair<int, QByteArray>> exports, operations;
    QList<std::tuple<quint32, int, QByteArray>> notices;
    QList<std::pair<int, double>> times;
    // Serves as the receiver of the lambdas below. It is declared after the lists they fill and so
    // is destroyed first, which cuts the connections while the lists still exist. It lives in the
    // emitting thread, so the signals arrive before dispatch returns.
    QObject ctx;
    QObject::connect(&ctl(), &VNModelPresetControl::presetExport, &ctx,
                     [&](int i, const QByteArray &d) { exports.append({i, d}); });
    QObject::connect(&ctl(), &VNModelPresetControl::operate, &ctx,
                     [&](int c, const QByteArray &d) { operations.append({c, d}); });
    QObject::connect(&ctl(), &VNModelPresetControl::localNotice, &ctx,
                     [&](quint32 a, int s, const QByteArray &d) { notices.append({a, s, d}); });
    QObject::connect(&ctl(), &VNModelPresetControl::slotTime, &ctx, [&](int s, double t) { times.append({s, t}); });
    dispatch(A::presetTransfer, P().i32(4).bytes("abc"));
    dispatch(A::operationResult, P().i32(A::presetDelete).i32(1).i32(5));
    dispatch(A::irRename, QByteArray("\x01", 1));
    dispatch(A::dspOverload, P().i32(1));
    dispatch(A::slotDspTime, P().i32(3).f(12.5));
    // The leading index is split off, so listeners get 4 and the bare stream.
    EXPECT_EQ(exports, (QList<std::pair<int, QByteArray>>{{4, "abc"}}));
    // The two replies reach operate in different forms. The operation result is passed on
    // unchanged, while the irRename reply gets four bytes put in front of its single payload byte.
    EXPECT_EQ(operations, (QList<std::pair<int, QByteArray>>{
                              {A::operationResult, P().i32(A::presetDelete).i32(1).i32(5)},
                              {A::irRename, QByteArray("\x02\x00\x00\x04\x01", 5)}}));
    EXPECT_EQ(notices, (QList<std::tuple<quint32, int, QByteArray>>{{A::dspOverload, 1, QByteArray()}}));
    EXPECT_EQ(times, (QList<std::pair<int, double>>{{3, 12.5}}));
}

// Random and damaged payloads under every address: nothing may crash, no reply
// may write to the unit, and a refused reply leaves the model as it was.
TEST_F(ModelDispatch, DamagedRepliesNeverHarmTheModel)
{
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 rng(2641);
    QList<quint32> addresses;
    for (quint32 group : {0x1u, 0x2u, 0x3u, 0x6u, 0x7u, 0x8u, 0x9u, 0xAu, 0x100u, 0x101u, 0x102u, 0x103u, 0x104u,
                          0x105u, 0x106u, 0x107u, 0x108u, 0x109u, 0x10Au, 0x200u, 0x300u, 0x400u, 0x500u, 0x600u}) {
        // An address is made of a group in the upper 16 bits and an item in the lower 16, so group
        // 0x107 with item 3 gives 0x1070003. Combinations that isKnown does not accept are left
        // out.
        for (quint32 item = 0; item <= 0x12; ++item) {
            const quint32 a = (group << 16) | item;
            if (MessageAddress::isKnown(int32_t(a)))
                addresses << a;
        }
    }
    // Guards against a test that passes without testing: if isKnown turned most addresses down,
    // the loops below would have little to do.
    ASSERT_GT(addresses.size(), 100);
    const QByteArray goodPreset = presetDataPayload(3, PresetLayout::stage());
    const QByteArray goodList = presetListPayload();
    // A length of 0 is allowed and gives an empty payload, which is a case worth dispatching too.
    auto randomBytes = [&](int n) {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = char(rng() & 0xFF);
        return b;
    };
    // Cuts the end off, overwrites one byte or inserts up to 8 random bytes. The overwritten byte
    // can get its old value and the insertion can be empty, so the result may still be valid, and
    // the test must not demand a refusal. The good payload must not be empty, as its size is used
    // as a divisor.
    auto damaged = [&](const QByteArray &good) {
        QByteArray b = good;
        switch (rng() % 3) {
        case 0: b.truncate(qsizetype(rng() % quint32(b.size()))); break;
        case 1: b[qsizetype(rng() % quint32(b.size()))] = char(rng()); break;
        default: b.insert(qsizetype(rng() % quint32(b.size())), randomBytes(int(rng() % 9))); break;
        }
        return b;
    };
    // The model is not rebuilt between rounds, so later replies also meet the states that earlier
    // accepted ones left behind.
    for (int round = 0; round < 40; ++round) {
        for (quint32 a : addresses) {
            QByteArray payload;
            // Purely random bytes of this length would fail at the first length or stream check of
            // these two large replies. Damaging a good payload gets further into their decoding.
            if (a == A::presetData)
                payload = damaged(goodPreset);
            else if (a == A::presetList)
                payload = damaged(goodList);
            else
                payload = randomBytes(int(rng() % 48));
            const Snapshot before = Snapshot::take();
            sent.clear();
            const Reply r = dispatch(a, payload);
            if (r == Reply::Refused) {
                // A short settings group keeps the items it holds, as a unit
                // with other firmware needs; nothing outside its group changes.
                Snapshot after = Snapshot::take();
                // Copying the old group into the new snapshot cancels the change this address is
                // allowed to make. Everything else is still compared, so a settings reply that
                // touches a foreign group fails.
                switch (a) {
                case A::ioSettings: after.io = before.io; break;
                case A::usbAudioSettings: after.usb = before.usb; break;
                case A::midiSettings: after.midi = before.midi; break;
                case A::displaySettings: after.display = before.display; break;
                case A::controllerSettings: after.exp = before.exp; break;
                default: break;
                }
                EXPECT_TRUE(after == before) << std::hex << a << " " << payload.toHex().toStdString();
            }
            // Applies to accepted and refused payloads alike. The log was cleared just before the
            // dispatch, so a failure names the address responsible.
            for (const Sent &s : sent) {
                EXPECT_EQ(s.kind, PresetLink::Request) << std::hex << a;
            }
            if (!ctl().currentPreset) { // keep later rounds meaningful
                ASSERT_EQ(dispatch(A::presetData, goodPreset), Reply::Handled);
            }
        }
    }
}

// Collects rules that depend on a particular state of the model, such as an empty list or no
// current preset. The steps build on one another, so their order matters.
TEST_F(ModelDispatch, SmallerRulesOfTheHandlers)
{
    // Scene 2 states equal to the stored ones, which equal scene 0's: the scene
    // keeps following scene 0.
    const QByteArray same = P().i8(2).bytes(QByteArray(12, '\0'));
    // Scene 2 must not get values of its own just because a reply mentions it: empty[2] stays 0
    // and the follow masks keep their bits.
    ASSERT_EQ(dispatch(A::sceneSlotStates, same), Reply::Handled);
    EXPECT_EQ(cur().scene.empty[2], 0);
    EXPECT_EQ(cur().scene.follow.sta, QList<int>(12, 255)); // as the stream carries them

    // The number of names comes from the payload length, here 5 * 12 = 60 bytes. An empty payload
    // therefore is a valid reply with no names and clears the list.
    ASSERT_EQ(dispatch(A::userTemplateNames, P().text("a", 12).text("b", 12).text("c", 12).text("d", 12).text("e", 12)),
              Reply::Handled);
    EXPECT_EQ(cur().template_.userTemplateNames.size(), 5);
    ASSERT_EQ(dispatch(A::userTemplateNames, QByteArray()), Reply::Handled);
    EXPECT_TRUE(cur().template_.userTemplateNames.isEmpty());

    // A name for the current preset while the list is still empty changes the preset only.
    ctl().presetList.clear();
    // Index 7 is still the current preset, so the name reaches it even though there is no list
    // entry 7 to change.
    ASSERT_EQ(dispatch(A::presetName, P().i32(7).text("Only Here", 17)), Reply::Handled);
    EXPECT_EQ(cur().info.name, "Only Here");
    EXPECT_TRUE(ctl().presetList.isEmpty());

    // List operations need the filled list and change nothing without it.
    EXPECT_EQ(dispatch(A::presetMove, P().i32(0).i32(5)), Reply::Handled);
    EXPECT_TRUE(ctl().presetList.isEmpty());

    // Without a current preset the preset replies do nothing, the unit's state replies still apply.
    ctl().currentPreset.reset();
    // From here until the next preset reply there is no current preset, so cur() must not be used.
    EXPECT_EQ(dispatch(A::splitMode, P().i32(0)), Reply::Handled);
    EXPECT_EQ(dispatch(A::presetModified, P().i32(1)), Reply::Handled);
    EXPECT_EQ(dispatch(A::drumPlay, QByteArray("\x01", 1)), Reply::Handled);
    EXPECT_EQ(GlobalDataStruct::sharedInstance().drum.play, 1);

    // A record applied while the list is empty still becomes current.
    ASSERT_EQ(dispatch(A::presetData, presetDataPayload(9, PresetLayout::stage(), "Nine")), Reply::Handled);
    EXPECT_EQ(cur().info.name, "Nine");
    EXPECT_EQ(ctl().index, 9);
}

TEST_F(ModelDispatch, UnknownAddressesAreAnnouncedUnhandled)
{
    // softStatePing is an address the editor sends requests to, but a message coming in under it
    // has no handler, just like the two made-up numbers.
    EXPECT_EQ(dispatch(0x70004, {}), Reply::Unhandled);
    EXPECT_EQ(dispatch(0x1010002, {}), Reply::Unhandled);
    EXPECT_EQ(dispatch(A::softStatePing, {}), Reply::Unhandled);
    // The two failures are told apart here: announce is true for an address without a handler and
    // false for a bad payload under a known one.
    EXPECT_TRUE(VNModelPresetControl::announce(Reply::Unhandled));
    EXPECT_FALSE(VNModelPresetControl::announce(Reply::Refused));
}

// Covers what a preset reply does besides storing the preset: index, list name, scene, unsaved
// flag, capacities and follow-up requests. It then checks that a refused one does nothing but ask
// for the scene.
TEST_F(ModelDispatch, PresetDataBecomesCurrentAndAlwaysAsksForTheScene)
{
    const QList<Sent> sceneRequest{{PresetLink::Request, A::currentScene, {}}};
    // Both values differ from their defaults, so the checks below can tell a flag that is kept
    // from a scene that is reset.
    ctl().currentPreset->change = 1;
    ctl().scene = 3;
    // A Stomp preset arriving changes the unit's capacities with it.
    ASSERT_EQ(dispatch(A::presetData, presetDataPayload(12, PresetLayout::stomp(), "Stomp One")),
              Reply::Handled);
    // The unsaved flag is asked for first, so its answer is in before the scene's.
    const QList<Sent> flagThenScene{{PresetLink::Request, A::presetModified, {}}, sceneRequest.front()};
    // Compares the whole log, so an additional message or a reversed order fails as well.
    EXPECT_EQ(sent, flagThenScene);
    EXPECT_EQ(ctl().index, 12);
    EXPECT_EQ(ctl().scene, 0);
    EXPECT_EQ(cur().info.name, "Stomp One");
    EXPECT_EQ(ctl().presetList[12].name, "Stomp One");
    EXPECT_EQ(cur().change, 1) << "unsaved flag passes to the new preset until the unit's answer";
    // The answer of the unit overrules the flag that was carried over.
    ASSERT_EQ(dispatch(A::presetModified, P().i32(0)), Reply::Handled);
    EXPECT_EQ(cur().change, 0);
    EXPECT_EQ(UnitLayout::current(), PresetLayout::stomp());

    // Each payload fails at a different stage: no index, index out of range, no stream, wrong
    // first chunk, stream cut short, or capacities that are readable but impossible.
    struct Bad
    {
        const char *what;
        QByteArray payload;
    } bad[] = {
        {"first chunk type 9", P().i32(5).i32(9).i32(0)},
        {"truncated stream", presetDataPayload(5, PresetLayout::stage()).chopped(10)},
        {"index out of range", presetDataPayload(300, PresetLayout::stage())},
        {"no stream", P().i32(5)},
        {"not even an index", QByteArray("\x01", 1)},
        {"255 footswitches and 255 scenes", absurdLayoutPayload(5, 255)},
        {"no footswitch and no scene", absurdLayoutPayload(5, 0)},
    };
    // The Stomp layout is active here while the damaged streams are built on Stage ones. The
    // snapshot includes the layout, so it also shows a refused stream that switched the capacities
    // before it failed.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        sent.clear();
        const Snapshot before = Snapshot::take();
        EXPECT_EQ(dispatch(A::presetData, b.payload), Reply::Refused);
        EXPECT_TRUE(Snapshot::take() == before);
        // The log holds the scene request alone. The unsaved flag is not asked for, since no new
        // preset came in.
        EXPECT_EQ(sent, sceneRequest) << "the start-up chain moves on";
    }
}

// A Stomp preset has scenes 0 to 2, so scene 3, which is valid on a Stage, is out of range here.
TEST_F(ModelDispatch, ScenesAreCheckedAgainstTheVariant)
{
    ASSERT_EQ(dispatch(A::presetData, presetDataPayload(1, PresetLayout::stomp())), Reply::Handled);
    ASSERT_EQ(dispatch(A::currentScene, P().i16(2).i16(0)), Reply::Handled);
    EXPECT_EQ(ctl().scene, 2);
    // The two replies treat the same bad scene differently. As the current scene it is handled and
    // falls back to 0; as the target of a volume it is refused, because there is no place to store
    // the value.
    ASSERT_EQ(dispatch(A::currentScene, P().i16(3).i16(0)), Reply::Handled);
    EXPECT_EQ(ctl().scene, 0) << "a Stomp preset has three scenes";
    EXPECT_EQ(dispatch(A::sceneVolume, P().i16(3).i16(10)), Reply::Refused);
}

TEST_F(ModelDispatch, IoSettingsItemCountFollowsVariantAndFirmware)
{
    // Local to this test and hides the table row type of the same name above.
    struct Case
    {
        const char *device;
        const char *firmware;
        int items;
    } cases[] = {
        {"Corvane II Stage", "V1.0.3", 13}, {"Corvane II Stage", "V1.0.4", 18}, {"Corvane II Stage", "B1.0.7", 18},
        {"Corvane II Stage", "Vx.y", 13},   {"Corvane II MIDI", "V1.0.3", 18},  {"Corvane II Stomp", "garbage", 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.firmware);
        // Clears auxVol, which a row with 18 items sets to 1 and which would otherwise spoil the
        // check of a following row with 13.
        GlobalDataStruct::sharedInstance().resetForTest();
        vn_functions::setConnectedDeviceName(c.device);
        // The version has to arrive before the settings, because the expected number of items is
        // worked out from it.
        ASSERT_EQ(dispatch(A::firmwareVersion, QByteArray(c.firmware)), Reply::Handled);
        QByteArray bytes(18, '\x01');
        // One item less than expected is refused, while the full 18 bytes are accepted by both
        // kinds of unit.
        EXPECT_EQ(dispatch(A::ioSettings, bytes.left(c.items - 1)), Reply::Refused);
        EXPECT_EQ(dispatch(A::ioSettings, bytes), Reply::Handled);
        // auxVol lies beyond the first 13 items, so it stays 0 on units with the shorter set even
        // though the payload has a byte for it. powerOnMode is part of both sets.
        EXPECT_EQ(GlobalDataStruct::sharedInstance().io.auxVol, c.items == 18 ? 1 : 0);
        EXPECT_EQ(GlobalDataStruct::sharedInstance().io.powerOnMode, 1);
    }
}

// Units with other firmware answer with fewer or more items than the editor
// keeps: what a reply holds is stored, what it lacks is a range error (no
// notice), what lies beyond is ignored.
TEST_F(ModelDispatch, SettingsRepliesAreTolerant)
{
    auto &g = GlobalDataStruct::sharedInstance();
    // Refused does not mean untouched for the bulk settings: the three bytes are stored in order,
    // and the result reports that the rest was missing.
    EXPECT_EQ(dispatch(A::ioSettings, QByteArray("\x01\x02\x03", 3)), Reply::Refused);
    EXPECT_EQ(g.io.inputModeL, 1);
    EXPECT_EQ(g.io.inputModeR, 2);
    EXPECT_EQ(g.io.unbalOut, 3);
    EXPECT_EQ(g.io.balOut, 0) << "nothing past the reply";
    EXPECT_EQ(dispatch(A::usbAudioSettings, QByteArray("\x05\x06", 2)), Reply::Refused);
    EXPECT_EQ(g.usbAudio.recLevel12, 5);
    EXPECT_EQ(g.usbAudio.recLevel34, 6);
    EXPECT_EQ(dispatch(A::displaySettings, QByteArray(1, '\x07')), Reply::Refused);
    EXPECT_EQ(g.display.autoCabMatch, 7);
    // Nine bytes fill the MIDI group, so the last three of these twelve are surplus and do not
    // lead to a refusal.
    EXPECT_EQ(dispatch(A::midiSettings, QByteArray(12, '\x04')), Reply::Handled);
    EXPECT_EQ(g.midi.inChannelBluetooth, 4);

    // Stage: two jacks. The lists up to the first incomplete one are stored.
    const QList<int> dualBefore = g.exp.extFsDual;
    // Two modes and two single functions use up four bytes. The fifth begins the list of four dual
    // functions, which is incomplete and so is left as it was, not filled in part.
    EXPECT_EQ(dispatch(A::controllerSettings, QByteArray("\x01\x02\x03\x04\x05", 5)), Reply::Refused);
    EXPECT_EQ(g.exp.expCtrlMode, (QList<int>{1, 2}));
    EXPECT_EQ(g.exp.extFsSingle, (QList<int>{3, 4}));
    EXPECT_EQ(g.exp.extFsDual, dualBefore);

    // The reply is read as whole 4-byte reals: the first is the switch, the last the output, and
    // those between are the values. For 14 bytes that is 14 / 4 = 3 reals with two bytes left
    // over, giving switch 1, value 4 and output -2.
    struct EqCase
    {
        const char *what;
        QByteArray payload;
        int eqSwitch;
        QList<double> values;
        int output;
    } eqCases[] = {
        {"34 reals: the 32nd value has no place", P().f(1).fs(32, 6).f(-3), 1, QList<double>(31, 6), -3},
        {"14 bytes: three reals", P().f(1).f(4).f(-2).bytes("\x01\x02"), 1,
         QList<double>{4} + QList<double>(30, 9), -2},
        {"33 reals and a stray byte", P().f(0).fs(31, 2).f(5).bytes("\xaa"), 0, QList<double>(31, 2), 5},
    };
    for (const EqCase &c : eqCases) {
        SCOPED_TRACE(c.what);
        auto &eq = VNGlobalEQModel::sharedInstance();
        eq.resetForTest();
        // Fills the values with 9 beforehand, so those a short reply does not carry can be seen to
        // keep their old content.
        for (int i = 0; i < VNGlobalEQModel::kValueCount; ++i)
            eq.setEQValue(i, 9, false);
        EXPECT_EQ(dispatch(A::globalEqSettings, c.payload), Reply::Handled);
        EXPECT_EQ(eq.eqSwitch, c.eqSwitch);
        EXPECT_EQ(eq.values, c.values);
        EXPECT_EQ(eq.output, c.output);
    }
}

// The reset reply does not bring the new EQ values with it, so the editor has to ask for them. The
// exact comparison also rules out that it sends its own values to the unit.
TEST_F(ModelDispatch, EqResetRefreshesByRequestNotByWriting)
{
    EXPECT_EQ(dispatch(A::globalEqReset, P().i32(0)), Reply::Handled);
    EXPECT_EQ(sent, (QList<Sent>{{PresetLink::Request, A::globalEqSettings, {}}}));
}

// A move made in the editor is applied to the list at once and later confirmed by the unit with
// the same message. Applying the confirmation again would move a second preset.
TEST_F(ModelDispatch, LocallyAppliedMoveIsNotAppliedTwice)
{
    auto &list = ctl().presetList;
    list.move(7, 0); // what the user's move already did
    ctl().index = 0;
    // Notes address and payload of the reply to expect. The note serves for one reply, after which
    // an identical message counts as new.
    ctl().expectConfirmation(A::presetMove, P().i32(0).i32(7));
    const auto afterLocal = list;
    EXPECT_EQ(dispatch(A::presetMove, P().i32(0).i32(7)), Reply::Handled);
    EXPECT_EQ(list, afterLocal);
    // A second, unexpected confirmation is the unit's own move and is applied.
    EXPECT_EQ(dispatch(A::presetMove, P().i32(0).i32(7)), Reply::Handled);
    // After the local move, position 7 holds the preset with id 1006, and the second message
    // brings that one to the front.
    EXPECT_NE(list, afterLocal);
}

TEST_F(ModelDispatch, ShortListReplyKeepsThePreviousList)
{
    const auto before = ctl().presetList;
    // 8000 bytes include the full ids and names but not all styles. The reply is refused as a
    // whole, and the new names must not replace the old list.
    EXPECT_EQ(dispatch(A::presetList, presetListPayload().left(8000)), Reply::Refused);
    EXPECT_EQ(ctl().presetList, before);
    // 11700 bytes: names and ids, styles from offset 5700.
    QByteArray exact = presetListPayload();
    // Adds 11700 - 8700 = 3000 zero bytes. The style block has to be found by its offset from the
    // start, since counting from the end would land in the zeros.
    exact.append(QByteArray(11700 - exact.size(), '\0'));
    EXPECT_EQ(dispatch(A::presetList, exact), Reply::Handled);
    EXPECT_EQ(ctl().presetList[1].patchType, "Rock");
}

// Replaces the catalogue by hooks that record their calls, so the decoding of the two replies can
// be checked without loading a catalogue.
TEST_F(ModelDispatch, DspCostsAndIrNamesGoToTheCatalogue)
{
    QMap<QString, QList<int>> stored;
    QStringList irs;
    VNModelPresetControl::CatalogueHooks hooks;
    // An empty name stands for a category that does not exist, here index 2 and up.
    hooks.categoryName = [](int i) { return i < 2 ? QString("Cat%1").arg(i) : QString(); };
    hooks.storeAlgTimes = [&](const QString &n, const QList<int> &c) { stored[n] = c; };
    hooks.setUserIrNames = [&](const QStringList &n) { irs = n; };
    ctl().setCatalogueHooks(hooks);
    // The payload is a row of little-endian 16-bit numbers, in which a count is followed by that
    // many costs: 2, then 5 and 7 for the first category; 1, then 9 for the second.
    EXPECT_EQ(dispatch(A::algorithmTimes, QByteArray("\x02\x00\x05\x00\x07\x00\x01\x00\x09\x00", 10)),
              Reply::Handled);
    EXPECT_EQ(stored, (QMap<QString, QList<int>>{{"Cat0", {5, 7}}, {"Cat1", {9}}}));
    stored.clear();
    // The first group (count 1, cost 5) is valid, and the next count is 0xfffe = -2. The reply has
    // to be decoded to its end before the first hook call, otherwise Cat0 would already be stored.
    EXPECT_EQ(dispatch(A::algorithmTimes, QByteArray("\x01\x00\x05\x00\xfe\xff", 6)), Reply::Refused);
    EXPECT_TRUE(stored.isEmpty()) << "a negative count stores nothing";
    // A name field filled with 0xff counts as unnamed and gets a numbered default that starts at
    // 1.
    EXPECT_EQ(dispatch(A::irNames, P().bytes(QByteArray(32, '\xff')).text("Room", 32)), Reply::Handled);
    EXPECT_EQ(irs, (QStringList{"User IR 1", "Room"}));
}

// Pins the bytes of outgoing requests: preset index and slot travel as 4-byte little-endian
// numbers, and the state ping has no payload.
TEST_F(ModelDispatch, RequestsCarryTheirPayloads)
{
    ctl().requestCurretPreset(7);
    ctl().getSlotTimeData(3);
    ctl().requestSoftState();
    EXPECT_EQ(sent, (QList<Sent>{{PresetLink::Request, A::presetData, P().i32(7)},
                                 {PresetLink::Request, A::slotDspTime, QByteArray("\x03\0\0\0", 4)},
                                 {PresetLink::Request, A::softStatePing, {}}}));
}

// With the editor's catalogue hooks: a tempo-sync switch the unit reports turns
// its partner into a note-value knob, and the partner's default becomes the
// slot's value in the current scene, as when the user turns the switch here.
TEST_F(ModelDispatch, SyncSwitchFromTheUnitStoresThePartnersDefault)
{
    ASSERT_NO_FATAL_FAILURE(findSyncPair());
    // Uses the editor's real hooks in place of the empty ones from SetUp, since it is through them
    // that a reply reaches the knobs of the catalogue.
    ctl().setCatalogueHooks(PresetDeviceBridge::catalogueHooks());
    const int slot = 2;
    // Reads through cur() at each call, because the preset object is replaced further down. The
    // index has no scene offset, so it means scene 0, the current scene after SetUp.
    const auto partnerValue = [&] { return cur().scene.effectSlotAlgroParam[slot * 25 + partner->id]; };

    ASSERT_EQ(dispatch(A::slotModel, P().i8(slot).i8(category).i32(model->code).i8(1)), Reply::Handled);
    // A value that neither default is expected to match, so the next check shows that the reply
    // really wrote one.
    cur().scene.effectSlotAlgroParam[slot * 25 + partner->id] = 123.0;
    ASSERT_EQ(dispatch(A::slotParam, P().i16(slot).i16(sw->id).f(1.0)), Reply::Handled);
    EXPECT_EQ(partner->codeing, ValToStrTable::kSyncId);
    EXPECT_EQ(partnerValue(), partner->syncDefault) << "the note-value default is stored for the slot";

    // Switching off brings back the original coding and the original default, not the 123 that was
    // there before.
    ASSERT_EQ(dispatch(A::slotParam, P().i16(slot).i16(sw->id).f(0.0)), Reply::Handled);
    EXPECT_EQ(partner->codeing, partner->originCodeing);
    EXPECT_EQ(partnerValue(), partner->originDefaultValue);

    // A whole slot from the unit puts the partners back in their own form.
    ASSERT_EQ(dispatch(A::slotParam, P().i16(slot).i16(sw->id).f(1.0)), Reply::Handled);
    // Makes sure the partner is in note form again, without which the check after the full slot
    // would prove nothing.
    ASSERT_EQ(partner->codeing, ValToStrTable::kSyncId);
    // All 25 parameters are 0, the switch among them, so the partner must return to its own coding
    // and step.
    ASSERT_EQ(dispatch(A::slotFull, P().i32(slot).i32(category).i32(1).i32(model->code).fs(25, 0.0)),
              Reply::Handled);
    EXPECT_EQ(partner->codeing, partner->originCodeing);
    EXPECT_EQ(partner->step, partner->originStep);

    // A preset arriving with the switch on shows the partner in note values and
    // keeps the stored values as they came.
    const QByteArray data = presetDataPayload(4, PresetLayout::stage());
    ASSERT_EQ(dispatch(A::presetData, data), Reply::Handled);
    // These writes go past the handlers and their hooks, so the knobs do not react yet. The switch
    // takes effect when the preset is applied below.
    cur().slot.mod[slot] = category;
    cur().slot.alg[slot] = model->code;
    cur().scene.effectSlotAlgroParam[slot * 25 + sw->id] = 1.0;
    cur().scene.effectSlotAlgroParam[slot * 25 + partner->id] = 7.0;
    // applyPreset takes over the object it is given, so it gets a copy of the current preset and
    // not the one the controller already owns.
    auto again = std::make_unique<VNModelPreset>(*ctl().currentPreset);
    ASSERT_TRUE(ctl().applyPreset(std::move(again), 4));
    EXPECT_EQ(partner->codeing, ValToStrTable::kSyncId);
    // Loading changes the form of the knob but not the stored number, unlike the switch reply
    // above, which writes syncDefault.
    EXPECT_EQ(partnerValue(), 7.0);
    // The knob belongs to the shared catalogue and outlives this test, so it is put back into its
    // own form.
    partner->applySyncMode(false);
}

// A tempo-sync switch that is on in scene 0 and off in scene 2: the partner
// knob takes the form the shown scene's switch gives it, when the preset
// arrives, when the unit reports a scene and when the user picks one.
TEST_F(ModelDispatch, SyncPartnerFormFollowsTheShownScene)
{
    ASSERT_NO_FATAL_FAILURE(findSyncPair());
    ctl().setCatalogueHooks(PresetDeviceBridge::catalogueHooks());
    // Starts from the original form even if an earlier test stopped before its own clean-up.
    partner->applySyncMode(false);
    const int slot = 2;
    auto preset = std::make_unique<VNModelPreset>(*ctl().currentPreset);
    preset->slot.mod[slot] = category;
    preset->slot.alg[slot] = model->code;
    const int n = int(preset->slot.mod.size());
    preset->scene.effectSlotAlgroParam[slot * 25 + sw->id] = 1.0;
    // Set directly and not through applyPreset, so the knob form is left alone until the preset is
    // applied below.
    ctl().currentPreset = std::move(preset);
    ctl().setAlgParamValueWithScene(2, slot, sw->id, 0.0); // scene 2 holds its own, off
    // Confirms the starting point, off in scene 2 and on in scene 0. Without this difference the
    // scene changes below could not show anything.
    ASSERT_DOUBLE_EQ(ctl().getAlgParamValue(2, slot, sw->id), 0.0);
    ASSERT_DOUBLE_EQ(ctl().getAlgParamValue(0, slot, sw->id), 1.0);
    ASSERT_GT(n, slot);

    auto arriving = std::make_unique<VNModelPreset>(*ctl().currentPreset);
    ASSERT_TRUE(ctl().applyPreset(std::move(arriving), 4));
    EXPECT_EQ(partner->codeing, QStringLiteral("0x99999999")) << "scene 0 is shown first: on";

    // Scenes reported by the unit come in through dispatch, while the user's choice below goes
    // through changeScene. Both ways have to update the knob.
    ASSERT_EQ(dispatch(A::currentScene, P().i16(2).i16(0)), Reply::Handled);
    EXPECT_EQ(partner->codeing, partner->originCodeing) << "the unit shows scene 2: off";
    // Scene 1 has no value of its own for the switch, so the lookup must use the one of scene 0
    // and not treat the missing value as off.
    ASSERT_EQ(dispatch(A::currentScene, P().i16(1).i16(0)), Reply::Handled);
    EXPECT_EQ(partner->codeing, QStringLiteral("0x99999999")) << "scene 1 follows scene 0: on";

    ctl().changeScene(2);
    EXPECT_EQ(partner->codeing, partner->originCodeing) << "scene 2 picked in the editor";
    // Scene 3 follows scene 0 like scene 1 does, so leaving scene 2 turns the partner back into a
    // note-value knob.
    ctl().changeScene(3);
    EXPECT_EQ(partner->codeing, QStringLiteral("0x99999999"));
    partner->applySyncMode(false);
}
