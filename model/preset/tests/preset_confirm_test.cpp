// The unit confirms each of the editor's writes under the write's own address
// with the same bytes. A confirmation must leave the mirror as the write left
// it, also when the current scene changed in between; a reply the unit sends
// on its own still changes the mirror.

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/edit_tests/EditFixture.h"
#include "PayloadBuilder.h"

#include <gtest/gtest.h>

using namespace edits;
using A = MessageAddress;
using P = PayloadBuilder;

namespace {

QByteArray slotParam(int slot, int k, double v) { return P().i16(slot).i16(k).f(v); }

constexpr int kN = 12; // slots of the stage layout

} // namespace

// Scene 0 holds its own volume and tempo by definition: neither the edit nor
// its confirmation marks it; a later scene's reply still detaches that scene.
TEST(PresetConfirm, SceneZeroVolumeAndTempoLeaveTheMasks)
{
    Capture cap;
    auto &c = freshControl();
    const VNModelPresetScene before = c.currentPreset->scene;
    c.setVol(0.8);
    c.setBpmWithInt(90);
    confirmAll(c, cap);
    VNModelPresetScene expected = before;
    expected.patchVol[0] = 80;
    expected.patchTempo[0] = 90;
    EXPECT_EQ(c.currentPreset->scene, expected);

    PresetByteWriter w;
    w.i16(2);
    w.i16(33);
    c.analysisData(A::sceneVolume, w.data());
    const auto &sc = c.currentPreset->scene;
    EXPECT_EQ(sc.empty[2], 1);
    EXPECT_EQ(sc.follow.vol & 0b101, 0b001);
    EXPECT_EQ(sc.patchVol[2], 33);
}

// A knob write made in scene 2 and confirmed after the user moved to scene 3
// stays in scene 2; a knob the user turns on the unit lands in the current scene.
TEST(PresetConfirm, KnobConfirmationAfterASceneChangeStaysInItsScene)
{
    Capture cap;
    auto &c = freshControl();
    c.setSelectModelIndex(0); // slot 0
    c.changeScene(2);
    c.algKnobChangeValue(4, 0.25);
    c.changeScene(3);
    const VNModelPresetScene before = c.currentPreset->scene;
    confirmAll(c, cap);
    EXPECT_EQ(c.currentPreset->scene, before);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 0, 4), 0.25);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(3, 0, 4), c.getAlgParamValue(0, 0, 4));

    // The same bytes again: no write of the editor waits for them any more.
    c.analysisData(A::slotParam, slotParam(0, 4, 0.25));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(3, 0, 4), 0.25);
    EXPECT_EQ(c.currentPreset->scene.empty[3], 1);
}

// A switch writes the states the scene shows, not stale copies of slots that
// follow scene 0; the mirror ends as the unit does, and its confirmation
// changes nothing.
TEST(PresetConfirm, SwitchWritesTheShownStatesAndItsConfirmationChangesNothing)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    c.setVol(0.6); // scene 2 takes a copy of scene 0: slot 3 on
    c.changeScene(0);
    c.setModelSwitch(0, 3, 0, true); // scene 2 follows slot 3: it shows off now
    c.changeScene(2);
    cap.sent.clear();

    c.setModelSwitch(2, 5, 1, true);
    const QList<Sent> w = cap.writes();
    ASSERT_EQ(w.size(), 1);
    EXPECT_EQ(w[0].address, A::sceneSlotStates);
    QByteArray expected(1 + kN, 0);
    expected[0] = 2;
    expected[1 + 0] = 1;
    expected[1 + 5] = 1;
    expected[1 + 7] = 1;
    EXPECT_EQ(w[0].payload, expected);
    for (int i = 0; i < kN; ++i)
        EXPECT_EQ(c.getModelSwitch(2, i), expected[1 + i]) << "slot " << i;

    const VNModelPresetScene before = c.currentPreset->scene;
    confirmAll(c, cap);
    EXPECT_EQ(c.currentPreset->scene, before);
}

// A scene without values of its own shows scene 0's states: a reply that
// carries exactly those detaches no slot, whatever the scene stores.
TEST(PresetConfirm, StatesOfAnUnusedSceneAreNotComparedWithWhatItStores)
{
    Capture cap;
    auto &c = freshControl();
    auto &sc = c.currentPreset->scene;
    sc.effectSlotState[2 * kN + 4] = 1; // stale, not shown
    const VNModelSceneFollow follow = sc.follow;
    PresetByteWriter w;
    w.i8(2);
    for (int i = 0; i < kN; ++i)
        w.i8(sc.effectSlotState[i]);
    ASSERT_EQ(c.analysisData(A::sceneSlotStates, w.data()), VNModelPresetControl::Reply::Handled);
    EXPECT_EQ(sc.follow, follow);
    EXPECT_EQ(sc.empty[2], 0);
    EXPECT_EQ(c.getModelSwitch(2, 4), 0);
}

// A target without parameters is written with parameter -1 and the unit keeps
// -1; so does the mirror, and the confirmation changes nothing.
TEST(PresetConfirm, ExpressionTargetWithoutParametersKeepsParameterMinusOne)
{
    Capture cap;
    auto &c = freshControl();
    c.setExpTarget(0, 1, 0); // slot target: parameter 0
    EXPECT_EQ(c.currentPreset->exp.expTargetAlgorEffectNum[1], 0);
    c.setExpTarget(0, 1, 13); // patch tempo
    EXPECT_EQ(cap.writes().last().payload, hex("00 01 0d ff ffffffff ff"));
    EXPECT_EQ(c.currentPreset->exp.expTargetAlgorEffectNum[1], -1);
    const VNModelPresetExp before = c.currentPreset->exp;
    confirmAll(c, cap);
    EXPECT_EQ(c.currentPreset->exp, before);
}

// A model chosen in scene 2 and confirmed after the user moved to scene 3
// switches the slot on in scene 2, as the unit did; scene 3 keeps following.
TEST(PresetConfirm, ModelChoiceConfirmedAfterASceneChangeSwitchesItsOwnScene)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    c.setSelectModelIndex(1);
    c.setSelectModel(c.getSlotID(1), kBoost, kBoostAlg);
    c.changeScene(3);
    const VNModelPresetScene before = c.currentPreset->scene;
    confirmAll(c, cap);
    const auto &sc = c.currentPreset->scene;
    EXPECT_EQ(sc.empty[3], before.empty[3]);
    EXPECT_EQ(sc.follow.sta[1] & (1 << 3), 1 << 3);
    EXPECT_EQ(sc.follow.sta[1] & (1 << 2), 0);
    EXPECT_EQ(c.getModelSwitch(2, 1), 1);
}

// A source parameter confirmed after the user switched the chain's source
// lands on the source it was written for; one the unit sends on its own
// lands on the current source.
TEST(PresetConfirm, SourceParameterConfirmedAfterASourceChangeStaysOnItsSource)
{
    using T = VNModelPresetTemplate;
    for (const bool input : {true, false}) {
        Capture cap;
        auto &c = freshControl();
        auto setSource = [&](int s) { return input ? c.setInputSource(1, s, true) : c.setOutputSource(1, s, true); };
        auto params = [&] { return input ? c.currentPreset->template_.inputSourceParam
                                         : c.currentPreset->template_.outputSourceParam; };
        ASSERT_TRUE(setSource(1));
        ASSERT_TRUE(input ? c.setInputSourceParam(1, 2, 0.25, true) : c.setOutputSourceParam(1, 2, 0.25, true));
        ASSERT_TRUE(setSource(3));
        const QList<double> before = params();
        confirmAll(c, cap);
        EXPECT_EQ(params(), before) << input;
        EXPECT_EQ(params()[T::sourceParamIndex(1, 1, 2)], 0.25);

        c.analysisData(input ? A::chainInputParam : A::chainOutputParam, slotParam(1, 2, 0.75));
        EXPECT_EQ(params()[T::sourceParamIndex(1, 3, 2)], 0.75);
        EXPECT_EQ(params()[T::sourceParamIndex(1, 1, 2)], 0.25);
    }
}

// The split mode's confirmation keeps a split parameter set after the mode;
// a mode the unit sends on its own still resets the parameters.
TEST(PresetConfirm, SplitModeConfirmationKeepsLaterSplitParameters)
{
    Capture cap;
    auto &c = freshControl();
    ASSERT_TRUE(c.setSplitMode(1));
    ASSERT_TRUE(c.setSplitNodeParam(0, 0.5, true));
    const VNModelPresetTemplate before = c.currentPreset->template_;
    confirmAll(c, cap);
    EXPECT_EQ(c.currentPreset->template_, before);
    EXPECT_EQ(c.currentPreset->template_.splitNodeModeParam[0], 0.5);

    PresetByteWriter w;
    w.i32(1);
    c.analysisData(A::splitMode, w.data());
    EXPECT_EQ(c.currentPreset->template_.splitNodeModeParam, VNModelPresetTemplate::splitDefaultMode2Param());
}

namespace {

QByteArray sceneReply(int s) { return P().i16(s).i16(0); }

// The routing record the unit answers a template choice with: the template's
// id, 12 bytes not kept, then the record.
QByteArray templateRecord(int id, int input0, int input1, int output0, int output1, double inParam,
                          double splitParam)
{
    return P()
        .i32(id)
        .bytes(QByteArray(12, '\0'))
        .i16(input0).i16(input1).i16(output0).i16(output1)
        .fs(8, inParam).fs(8, 0.0)
        .i8(2).i8(9).i8(0).i8(1)
        .fs(10, splitParam).fs(10, 0.0);
}

} // namespace

// A knob turned three times before the unit confirms the first turn: the
// confirmations, arriving late, leave the last value; one the send queue
// replaced (never confirmed) is passed over.
TEST(PresetConfirm, LateConfirmationsNeverUndoANewerEditOfTheSameTarget)
{
    Capture cap;
    auto &c = freshControl();
    c.setSelectModelIndex(0);
    c.algKnobChangeValue(4, 0.25);
    c.algKnobChangeValue(4, 0.5);
    cap.mergeNext = true;
    c.algKnobChangeValue(4, 0.75);
    cap.sent.clear();
    c.analysisData(A::slotParam, slotParam(0, 4, 0.25));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.75);
    // 0.5 was replaced in the queue and never reaches the unit.
    c.analysisData(A::slotParam, slotParam(0, 4, 0.75));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.75);
    // Nothing of the editor's waits any more: a turn on the unit applies.
    c.analysisData(A::slotParam, slotParam(0, 4, 0.5));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.5);
}

// A knob turned on the unit while the editor's own turn of it is on its way:
// the unit applies the editor's turn after its own, and so does the mirror.
TEST(PresetConfirm, AChangeOnTheUnitUnderAPendingEditEndsWithTheEdit)
{
    Capture cap;
    auto &c = freshControl();
    c.setSelectModelIndex(0);
    c.algKnobChangeValue(4, 0.25);
    c.analysisData(A::slotParam, slotParam(0, 4, 0.875)); // turned on the unit
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.25);
    c.analysisData(A::slotParam, slotParam(0, 4, 0.25)); // the edit's confirmation
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.25);
    // Another parameter turned on the unit is not held back by the edit.
    c.algKnobChangeValue(4, 0.5);
    c.analysisData(A::slotParam, slotParam(0, 5, 0.875));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 5), 0.875);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.5);
}

// Two quick scene changes: the first confirmation does not bounce the editor
// back to the first scene; a scene chosen on the unit itself still applies.
TEST(PresetConfirm, AQuickDoubleSceneChangeDoesNotBounceBack)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(1);
    c.changeScene(2);
    c.analysisData(A::currentScene, sceneReply(1));
    EXPECT_EQ(c.scene, 2);
    c.analysisData(A::currentScene, sceneReply(2));
    EXPECT_EQ(c.scene, 2);
    c.analysisData(A::currentScene, sceneReply(3));
    EXPECT_EQ(c.scene, 3);
}

// A switch, a paste into the same slot and the switch's late confirmation:
// the confirmation must not detach the slot again, which the paste
// re-attached, nor put back the state the paste replaced.
TEST(PresetConfirm, ALateConfirmationLeavesAnotherTargetsNewerEditAlone)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    c.setModelSwitch(2, 0, 0, true);
    ASSERT_EQ(c.currentPreset->scene.follow.sta[0] & (1 << 2), 0);
    ASSERT_TRUE(c.parseSlotData(0, kBoost, 1, kBoostAlg, QList<double>(25, 0.5)));
    ASSERT_EQ(c.currentPreset->scene.follow.sta[0] & 0xFF, 0xFF);
    const VNModelPresetScene afterPaste = c.currentPreset->scene;
    confirmAll(c, cap);
    EXPECT_EQ(c.currentPreset->scene, afterPaste);
    EXPECT_EQ(c.getModelSwitch(2, 0), 1);
}

// A template chosen, then a split parameter and a source parameter set before
// the unit answers with the template's routing: the routing comes from the
// template, the later edits stay on top of it, and the source parameter lands
// on the template's source, as the unit applied it.
TEST(PresetConfirm, EditsMadeWhileATemplateIsOnItsWayStayOnTopOfIt)
{
    using T = VNModelPresetTemplate;
    Capture cap;
    auto &c = freshControl();
    auto &t = c.currentPreset->template_;
    t.inputSource = {0, 3};
    t.inputSourceParam[T::sourceParamIndex(0, 0, 1)] = 0.125;
    c.setEffectData(1);
    ASSERT_TRUE(c.setSplitNodeParam(4, 0.5, true));
    ASSERT_TRUE(c.setInputSourceParam(0, 1, 0.75, true));
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(0, 0, 1)], 0.75);

    c.analysisData(A::templateData, templateRecord(1, 2, 3, 0, 1, 0.25, 60.0));
    EXPECT_EQ(t.inputSource, (QList<int>{2, 3}));
    EXPECT_EQ(t.splitNodeAddr, 2);
    EXPECT_DOUBLE_EQ(t.splitNodeModeParam[0], 60.0);
    EXPECT_DOUBLE_EQ(t.splitNodeModeParam[4], 0.5) << "the later split edit";
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(0, 2, 1)], 0.75) << "on the template's source";
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(0, 2, 0)], 0.25);
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(0, 0, 1)], 0.125) << "the old source is as it was";

    // Their confirmations change nothing more; a template chosen on the unit
    // itself replaces the routing.
    const VNModelPresetTemplate before = t;
    PresetByteWriter split;
    split.i32(4);
    split.real(0.5);
    c.analysisData(A::splitNodeParam, split.data());
    c.analysisData(A::chainInputParam, slotParam(0, 1, 0.75));
    EXPECT_EQ(t, before);
    c.analysisData(A::templateData, templateRecord(3, 1, 1, 1, 1, 0.5, 10.0));
    EXPECT_EQ(t.inputSource, (QList<int>{1, 1}));
    EXPECT_DOUBLE_EQ(t.splitNodeModeParam[4], 10.0);
}

namespace {

// The summary the unit sends after each routing change it applies.
QByteArray routingSummary(QList<int> in, QList<int> out, int split, int mix)
{
    PresetByteWriter w;
    for (int s : in + out)
        w.i16(s);
    w.i8(split);
    w.i8(mix);
    return w.data();
}

QByteArray chainValue(int chain, int v) { return P().i16(chain).i16(v); }

} // namespace

// Chain A's output sent to chain B makes the unit place a split node and feed
// chain B from chain A, which the mirror learns only from the unit's routing
// summary. A chain B input parameter set before the summary arrives is applied
// by the unit to that new source: so it is in the mirror once the summary is
// in. A source change still on its way stays on top of the older summary.
TEST(PresetConfirm, SourceParametersOnTheirWayFollowTheSourcesOfTheRoutingSummary)
{
    using T = VNModelPresetTemplate;
    constexpr int kChainA = 5;
    Capture cap;
    auto &c = freshControl();
    auto &t = c.currentPreset->template_;
    ASSERT_EQ(t.inputSource, (QList<int>{0, 3}));
    t.inputSourceParam[T::sourceParamIndex(1, 3, 2)] = 0.125;
    t.inputSourceParam[T::sourceParamIndex(1, kChainA, 2)] = 0.25;
    ASSERT_TRUE(c.setOutputSource(0, 2, true));
    ASSERT_TRUE(c.setInputSourceParam(1, 2, 0.75, true));
    ASSERT_TRUE(c.setInputSource(0, 4, true));

    c.analysisData(A::chainOutputSource, chainValue(0, 2));
    c.analysisData(A::routingSummary, routingSummary({0, kChainA}, {2, 0}, 6, -1));
    EXPECT_EQ(t.inputSource, (QList<int>{4, kChainA})) << "the later source change stays";
    EXPECT_EQ(t.splitNodeAddr, 6);
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(1, kChainA, 2)], 0.75) << "where the unit applied it";
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(1, 3, 2)], 0.125) << "the old source is as it was";

    // The rest of the unit's answers change nothing more.
    const VNModelPresetTemplate before = t;
    c.analysisData(A::chainInputParam, slotParam(1, 2, 0.75));
    c.analysisData(A::chainInputSource, chainValue(0, 4));
    c.analysisData(A::routingSummary, routingSummary({4, kChainA}, {2, 0}, 6, -1));
    EXPECT_EQ(t, before);
}

// Three quick tempo writes to the drum machine: the late confirmations of the
// first two never show their older tempo; a tempo set on the unit itself
// applies, with an own write still on its way applied again on top of it. A
// value that does not fit the item, or a write no unit takes, leaves the mirror.
TEST(PresetConfirm, LateDrumConfirmationsNeverShowAnOlderValue)
{
    Capture cap;
    auto &c = freshControl();
    auto &drum = GlobalDataStruct::sharedInstance().drum;
    const auto tempo = [](int bpm) -> QByteArray { return P().i16(bpm); };
    for (int bpm : {100, 110, 120})
        ASSERT_TRUE(c.writeDrumItem(A::drumTempo, bpm));
    ASSERT_EQ(cap.writes().size(), 3);
    EXPECT_EQ(cap.writes()[0].payload, tempo(100));
    c.analysisData(A::drumTempo, tempo(100));
    EXPECT_EQ(drum.bpm, 120);
    c.analysisData(A::drumTempo, tempo(110));
    EXPECT_EQ(drum.bpm, 120);
    c.analysisData(A::drumTempo, tempo(90)); // turned on the unit
    EXPECT_EQ(drum.bpm, 120);
    c.analysisData(A::drumTempo, tempo(120));
    EXPECT_EQ(drum.bpm, 120);
    c.analysisData(A::drumTempo, tempo(90));
    EXPECT_EQ(drum.bpm, 90);

    ASSERT_TRUE(c.writeDrumItem(A::drumVolume, 70));
    EXPECT_EQ(cap.writes().last().payload, hex("46"));
    EXPECT_FALSE(c.writeDrumItem(A::drumVolume, 256));
    EXPECT_FALSE(c.writeDrumItem(A::drumSettings, 1));
    cap.connected = false;
    EXPECT_FALSE(c.writeDrumItem(A::drumVolume, 20));
    EXPECT_EQ(drum.volume, 70);
}

// The whole drum record, asked for again while the link was slow, can leave
// the unit before a drum write reaches it and arrive after the write was made:
// the write still on its way stays on top, and its confirmation settles it.
TEST(PresetConfirm, ALateDrumRecordLeavesDrumWritesOnTheirWayOnTop)
{
    Capture cap;
    auto &c = freshControl();
    auto &drum = GlobalDataStruct::sharedInstance().drum;
    ASSERT_TRUE(c.writeDrumItem(A::drumTempo, 124));
    ASSERT_TRUE(c.writeDrumItem(A::drumVolume, 70));
    // sync 1, volume 80, tempo 123, pattern 5, play 1
    c.analysisData(A::drumSettings, QByteArray("\x01\x50\x7B\x00\x05\x01", 6));
    EXPECT_EQ(drum.bpm, 124);
    EXPECT_EQ(drum.volume, 70);
    EXPECT_EQ(drum.sync, 1) << "what no write of ours changes is the unit's";
    EXPECT_EQ(drum.pattern, 5);
    EXPECT_EQ(drum.play, 1);
    c.analysisData(A::drumTempo, hex("7C00"));
    c.analysisData(A::drumVolume, hex("46"));
    EXPECT_EQ(drum.bpm, 124);
    EXPECT_EQ(drum.volume, 70);
    // Nothing on its way: the record is the unit's.
    c.analysisData(A::drumSettings, QByteArray("\x00\x40\x64\x00\x02\x00", 6));
    EXPECT_EQ(drum.bpm, 100);
    EXPECT_EQ(drum.volume, 64);
}

// The same for each of the five drum items, play included: the one written
// stays as written under a late record, every other item takes the record's
// value, and the write's own confirmation settles it.
TEST(PresetConfirm, ALateDrumRecordLeavesEachDrumItemOnItsWayOnTop)
{
    struct Item {
        const char* name;
        quint32 address;
        int written;
        QByteArray confirmation;
    };
    // The record: sync 1, volume 80, tempo 123, pattern 5, play 1.
    const QByteArray record("\x01\x50\x7B\x00\x05\x01", 6);
    const Item items[] = {
        {"sync", 0x000A0001, 0, QByteArray("\x00", 1)},
        {"volume", 0x000A0002, 70, QByteArray("\x46", 1)},
        {"tempo", 0x000A0003, 124, QByteArray("\x7C\x00", 2)},
        {"pattern", 0x000A0004, 9, QByteArray("\x09", 1)},
        {"play", 0x000A0005, 0, QByteArray("\x00", 1)},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        Capture cap;
        auto& c = freshControl();
        auto& drum = GlobalDataStruct::sharedInstance().drum;
        drum = {};
        ASSERT_TRUE(c.writeDrumItem(item.address, item.written));
        c.analysisData(0x000A0000, record);
        const int shown[5] = {drum.sync, drum.volume, drum.bpm, drum.pattern, drum.play};
        const int fromRecord[5] = {1, 80, 123, 5, 1};
        for (int k = 0; k < 5; ++k) {
            const bool written = item.address == 0x000A0001u + quint32(k);
            EXPECT_EQ(shown[k], written ? item.written : fromRecord[k]) << "drum item " << k + 1;
        }
        // Confirmed: the record that follows is the unit's again.
        c.analysisData(item.address, item.confirmation);
        c.analysisData(0x000A0000, record);
        EXPECT_EQ(drum.sync, 1);
        EXPECT_EQ(drum.volume, 80);
        EXPECT_EQ(drum.bpm, 123);
        EXPECT_EQ(drum.pattern, 5);
        EXPECT_EQ(drum.play, 1);
    }
}

// A drum write leaves at once, also ahead of edits that wait for a pause in the
// edit outbox, so its confirmation may come before theirs: it settles nothing
// of them, and an older knob write's late confirmation is still passed over.
TEST(PresetConfirm, ADrumConfirmationSettlesOnlyDrumWrites)
{
    Capture cap;
    auto &c = freshControl();
    c.setSelectModelIndex(0);
    c.algKnobChangeValue(4, 0.25);
    ASSERT_TRUE(c.writeDrumItem(A::drumPlay, 1));
    c.algKnobChangeValue(4, 0.5);
    // The drum write's confirmation comes first; the first knob write's after it.
    c.analysisData(A::drumPlay, hex("01"));
    c.analysisData(A::slotParam, slotParam(0, 4, 0.25));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.5);
}

namespace {

QByteArray splitParam(int k, double v) { return P().i32(k).f(v); }

QByteArray expRange(int pedal, int t, double lo, double hi, double curve)
{
    return P().i16(pedal).i16(t).f(lo).f(hi).f(curve);
}

QByteArray slotData(int slot, int category, int state, int algorithm, double v)
{
    return P().i16(slot).i8(category).i8(state).i32(algorithm).fs(25, v);
}

} // namespace

// A chain source set on the unit with exactly the bytes of a source write of
// the editor still on its way: it settles that write alone. An older knob
// write made in scene 2 still waits for its own confirmation, which then
// changes nothing, however the current scene moved meanwhile.
TEST(PresetConfirm, AUnitChangeEqualToAPendingWriteSettlesOnlyThatWrite)
{
    Capture cap;
    auto &c = freshControl();
    auto &t = c.currentPreset->template_;
    c.setSelectModelIndex(0); // slot 0
    c.changeScene(2);
    c.algKnobChangeValue(4, 37.5);
    ASSERT_TRUE(c.setInputSource(0, 3, true));
    c.changeScene(4);
    const VNModelPresetScene scenes = c.currentPreset->scene;
    const VNModelPresetTemplate routing = t;
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 4);
    const QByteArray summary = routingSummary({3, 3}, t.outputSource, t.splitNodeAddr, t.mixerNodeAddr);

    // The unit's own change and its summary come first, then the editor's writes.
    c.analysisData(A::chainInputSource, writes[2].payload);
    c.analysisData(A::routingSummary, summary);
    c.analysisData(A::currentScene, sceneReply(2));
    c.analysisData(A::slotParam, writes[1].payload);
    c.analysisData(A::chainInputSource, writes[2].payload);
    c.analysisData(A::routingSummary, summary);
    c.analysisData(A::currentScene, sceneReply(4));
    EXPECT_EQ(c.scene, 4);
    EXPECT_EQ(c.currentPreset->scene, scenes);
    EXPECT_EQ(c.currentPreset->scene.empty[4], 0) << "scene 4 still follows scene 0";
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(4, 0, 4), c.getAlgParamValue(0, 0, 4));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 0, 4), 37.5);
    EXPECT_EQ(t, routing);
}

// A change the unit makes under an edit of the editor still on its way: the
// unit applies the edit after its own change, and so must the mirror. Each
// row makes the edit, delivers the unit's change, then the edit's
// confirmation, and checks what the edit set.
TEST(PresetConfirm, AUnitChangeUnderAPendingEditOfTheSameThingEndsWithTheEdit)
{
    struct Row
    {
        const char *name;
        std::function<void(VNModelPresetControl &)> edit;
        quint32 address;
        QByteArray unitChange;
        std::function<void(const VNModelPresetControl &)> check;
    };
    const QList<double> pasted(25, 0.5);
    const QList<Row> rows = {
        {"a unit paste, then the editor's knob",
         [](VNModelPresetControl &c) {
             c.setSelectModelIndex(0);
             c.algKnobChangeValue(4, 0.25);
         },
         A::slotData, slotData(0, kBoost, 1, kBoostAlg, 0.5),
         [](const VNModelPresetControl &c) {
             EXPECT_EQ(c.currentPreset->slot.mod[0], kBoost);
             EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.25);
             EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 5), 0.5);
         }},
        {"a unit knob, then the editor's paste",
         [&](VNModelPresetControl &c) { ASSERT_TRUE(c.parseSlotData(0, kBoost, 1, kBoostAlg, pasted)); },
         A::slotParam, slotParam(0, 4, 0.875),
         [](const VNModelPresetControl &c) {
             EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.5);
             EXPECT_EQ(c.currentPreset->slot.mod[0], kBoost);
         }},
        {"a unit split parameter, then the editor's split mode",
         [](VNModelPresetControl &c) { ASSERT_TRUE(c.setSplitMode(1)); },
         A::splitNodeParam, splitParam(0, 77.0),
         [](const VNModelPresetControl &c) {
             EXPECT_EQ(c.currentPreset->template_.splitNodeModeParam,
                       VNModelPresetTemplate::splitDefaultMode2Param());
         }},
        {"a unit expression range, then the editor's target",
         [](VNModelPresetControl &c) { c.setExpTarget(0, 1, 0); },
         A::expRange, expRange(0, 1, 5.0, 6.0, 2.0),
         [](const VNModelPresetControl &c) {
             // Position 0 holds the compressor; the target gives the range of its first knob.
             const VNKnobModelPtr first = catalogue()->getKnobWithIndex(kComp, kCompAlg, 0);
             ASSERT_TRUE(first);
             EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 0), first->displayMin);
             EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 1), first->displayMax);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Capture cap;
        auto &c = freshControl();
        row.edit(c);
        const QList<Sent> writes = cap.writes();
        ASSERT_FALSE(writes.isEmpty());
        c.analysisData(row.address, row.unitChange);
        row.check(c);
        for (const Sent &w : writes)
            c.analysisData(w.address, w.payload);
        row.check(c);
    }
}

// A routing summary with a source outside 0..6 and an empty routing record
// are refused: the routing, and where the source parameter still on its way
// lands, stay as they were; the unit's real answers then settle everything.
TEST(PresetConfirm, ARefusedRoutingReplyLeavesTheModelAndThePendingWrites)
{
    using T = VNModelPresetTemplate;
    Capture cap;
    auto &c = freshControl();
    auto &t = c.currentPreset->template_;
    t.inputSource = {5, 3};
    t.inputSourceParam[T::sourceParamIndex(0, 5, 1)] = 0.125;
    t.inputSourceParam[T::sourceParamIndex(0, 3, 1)] = 0.375;
    ASSERT_TRUE(c.setInputSourceParam(0, 1, 0.75, true));
    ASSERT_TRUE(c.setInputSource(0, 3, true));
    const VNModelPresetTemplate before = t;
    using Reply = VNModelPresetControl::Reply;
    // A source outside 0..6 on either side, chain A or B.
    const struct
    {
        QList<int> in, out;
    } bad[] = {{{9, 3}, {0, 0}}, {{3, -1}, {0, 0}}, {{3, 3}, {7, 0}}, {{3, 3}, {0, -1}}};
    for (const auto &b : bad) {
        EXPECT_EQ(c.analysisData(A::routingSummary, routingSummary(b.in, b.out, -1, -1)), Reply::Refused)
            << b.in[0] << "," << b.in[1] << " / " << b.out[0] << "," << b.out[1];
        EXPECT_EQ(t, before);
    }
    EXPECT_EQ(c.analysisData(A::templateData, QByteArray()), Reply::Refused);
    EXPECT_EQ(t, before);

    const QList<Sent> writes = cap.writes();
    c.analysisData(writes[0].address, writes[0].payload);
    c.analysisData(A::routingSummary, routingSummary({5, 3}, {0, 0}, t.splitNodeAddr, t.mixerNodeAddr));
    c.analysisData(writes[1].address, writes[1].payload);
    c.analysisData(A::routingSummary, routingSummary({3, 3}, {0, 0}, t.splitNodeAddr, t.mixerNodeAddr));
    EXPECT_EQ(t.inputSource, (QList<int>{3, 3}));
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(0, 5, 1)], 0.75);
    EXPECT_DOUBLE_EQ(t.inputSourceParam[T::sourceParamIndex(0, 3, 1)], 0.375);
}

namespace {

QByteArray sceneValue(int scene, int value) { return P().i16(scene).i16(value); }

int paramIndex(int scene, int slot, int k)
{
    return (scene * kN + slot) * 25 + k;
}

} // namespace

// A volume or tempo the unit reports for a scene that held no values of its
// own (set on the unit's panel) marks the scene as holding values of its own
// and detaches that one value; nothing of scene 0 is copied into the scene.
// What it stores from before stays, and where a follow bit of it was cleared
// long ago, the scene now shows its own stored value.
TEST(PresetConfirm, ASceneValueFromTheUnitDetachesItAloneWithoutCopyingSceneZero)
{
    for (const quint32 address : {quint32(A::sceneVolume), quint32(A::sceneTempo)}) {
        SCOPED_TRACE(address);
        auto &c = freshControl();
        auto &sc = c.currentPreset->scene;
        // Scene 2 shows scene 0 but stores stale values, some of them with a
        // follow bit cleared long ago.
        sc.effectSlotState[2 * kN + 0] = 0;
        sc.effectSlotAlgroParam[paramIndex(2, 0, 4)] = 99.0;
        sc.patchVol[2] = 7;
        sc.patchTempo[2] = 77;
        sc.follow.sta[0] &= ~(1 << 2);
        sc.follow.para[4] &= ~(1 << 2);
        const VNModelPresetScene before = sc;
        ASSERT_EQ(sc.empty[2], 0);
        ASSERT_EQ(c.getModelSwitch(2, 0), 1);

        ASSERT_EQ(c.analysisData(address, sceneValue(2, 33)), VNModelPresetControl::Reply::Handled);
        VNModelPresetScene expected = before;
        expected.empty[2] = 1;
        if (address == A::sceneVolume) {
            expected.patchVol[2] = 33;
            expected.follow.vol &= ~(1 << 2);
        } else {
            expected.patchTempo[2] = 33;
            expected.follow.bpm &= ~(1 << 2);
        }
        EXPECT_EQ(sc, expected);
        EXPECT_EQ(c.getModelSwitch(2, 0), 0) << "its own stored state, its bit being clear";
        EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 0, 4), 99.0);
        EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 0, 5), 0.05) << "a following parameter shows scene 0's";
        c.scene = 2;
        EXPECT_EQ(address == A::sceneVolume ? c.getVol() : c.getBpm(), 33);
        EXPECT_EQ(address == A::sceneVolume ? c.getBpm() : c.getVol(), address == A::sceneVolume ? 120 : 50)
            << "the other value still follows scene 0";
    }
}

// The editor's own volume or tempo for a scene without values of its own
// copies scene 0 into it before it goes out, and the unit does the same when
// the write arrives. A change made on the unit before that lays the write over
// the unit's preset again: the copy comes with it, as the unit makes it then.
TEST(PresetConfirm, ASceneValueOnItsWayCopiesSceneZeroOverTheUnitsPreset)
{
    for (const quint32 address : {quint32(A::sceneVolume), quint32(A::sceneTempo)}) {
        SCOPED_TRACE(address);
        Capture cap;
        auto &c = freshControl();
        auto &p = *c.currentPreset;
        auto &sc = p.scene;
        sc.effectSlotState[2 * kN + 0] = 0;
        sc.effectSlotAlgroParam[paramIndex(2, 0, 4)] = 99.0;
        sc.patchVol[2] = 7;
        sc.patchTempo[2] = 77;
        c.scene = 2; // the scene the unit shows too
        if (address == A::sceneVolume)
            c.setVol(0.33);
        else
            c.setBpmWithInt(33);
        const QList<Sent> writes = cap.writes();
        ASSERT_EQ(writes.size(), 1);
        ASSERT_EQ(writes[0].payload, sceneValue(2, 33));

        // A player moves scene 0's knob 4 of slot 0 and switches an input
        // source on the unit; the unit applies both before the editor's write.
        c.analysisData(A::sceneSlotParams, QByteArray(P().i16(0).i16(0).fs(25, 0.75)));
        c.analysisData(A::chainInputSource, chainValue(1, 5));
        const auto check = [&](const char *when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(p.template_.inputSource[1], 5);
            EXPECT_EQ(sc.empty[2], 1);
            EXPECT_EQ(sc.effectSlotState[2 * kN + 0], 1) << "scene 0's state copied";
            for (int k = 0; k < 25; ++k)
                EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[paramIndex(2, 0, k)], 0.75) << k;
            EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[paramIndex(2, 3, 4)], 3.04);
            if (address == A::sceneVolume) {
                EXPECT_EQ(sc.patchVol[2], 33);
                EXPECT_EQ(sc.patchTempo[2], 120) << "scene 0's tempo copied";
                EXPECT_EQ(sc.follow.vol & (1 << 2), 0);
                EXPECT_NE(sc.follow.bpm & (1 << 2), 0);
            } else {
                EXPECT_EQ(sc.patchTempo[2], 33);
                EXPECT_EQ(sc.patchVol[2], 50) << "scene 0's volume copied";
                EXPECT_EQ(sc.follow.bpm & (1 << 2), 0);
                EXPECT_NE(sc.follow.vol & (1 << 2), 0);
            }
        };
        check("with the write on its way");
        c.analysisData(writes[0].address, writes[0].payload);
        EXPECT_FALSE(c.hasOwnWritesOnTheirWay());
        check("confirmed");
    }
}

// A model choice, two source changes and a knob turn on their way; before
// they arrive a player sets the same two sources on the unit. Those reports
// carry the bytes of two writes still on their way behind the model choice:
// the unit confirms in order, so they confirm nothing and the model choice
// still waits for its own confirmation. A third change on the unit then lays
// the writes on their way over the unit's preset again, model choice included.
TEST(PresetConfirm, ChangesOnTheUnitWithTheBytesOfWritesBehindAModelChoiceConfirmNothing)
{
    Capture cap;
    auto &c = freshControl();
    auto &p = *c.currentPreset;
    c.setSelectModelIndex(1); // slot 1, empty
    c.setSelectModel(1, kBoost, kBoostAlg);
    ASSERT_TRUE(c.setInputSource(0, 3, true));
    ASSERT_TRUE(c.setInputSource(1, 5, true));
    c.algKnobChangeValue(4, 0.5);
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 4);
    const VNModelPresetScene scenes = p.scene;

    c.analysisData(A::chainInputSource, chainValue(0, 3));
    c.analysisData(A::chainInputSource, chainValue(1, 5));
    c.analysisData(A::sceneVolume, sceneValue(2, 33));
    EXPECT_EQ(p.slot.mod[1], kBoost);
    EXPECT_EQ(p.slot.alg[1], kBoostAlg);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 1, 4), 0.5);

    for (const Sent &w : writes)
        c.analysisData(w.address, w.payload);
    EXPECT_EQ(p.slot.mod[1], kBoost);
    EXPECT_EQ(p.slot.alg[1], kBoostAlg);
    EXPECT_EQ(p.template_.inputSource, (QList<int>{3, 5}));
    EXPECT_EQ(p.scene.patchVol[2], 33);
    EXPECT_EQ(p.scene.effectSlotAlgroParam.mid(0, kN * 25), scenes.effectSlotAlgroParam.mid(0, kN * 25))
        << "scene 0: the model's defaults and the knob";
    // Nothing of the editor's waits any more: a knob turned on the unit applies.
    c.analysisData(A::slotParam, slotParam(1, 4, 0.25));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 1, 4), 0.25);
}

// The unit marks the preset changed while an edit is still on its way; then a
// change made on the unit itself lays the mirror over the unit's preset again.
// The mark, which the preset list shows as " *", stays.
TEST(PresetConfirm, TheUnsavedMarkSurvivesAChangeOnTheUnitUnderAPendingWrite)
{
    Capture cap;
    auto &c = freshControl();
    ASSERT_EQ(c.currentPreset->change, 0);
    c.setSelectModelIndex(0);
    c.algKnobChangeValue(4, 0.5);
    ASSERT_EQ(cap.writes().size(), 1);
    const QByteArray marked = P().i32(1);
    c.analysisData(A::presetModified, marked);
    ASSERT_EQ(c.currentPreset->change, 1);
    c.analysisData(A::sceneVolume, sceneValue(2, 33));
    EXPECT_EQ(c.currentPreset->scene.patchVol[2], 33);
    EXPECT_EQ(c.currentPreset->change, 1) << "the unsaved mark";
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.5) << "the edit on its way stays on top";
}

// The unit took a volume for scene 2 from its panel before any of three edits
// reached it: a knob in scene 0, the move to scene 2, a knob in scene 2. That
// marked scene 2 as holding values of its own without copying scene 0 into
// it, so the knob in scene 2 finds the scene in use and copies nothing
// either. The mirror, which copied scene 0 (with the first edit already in
// it) when the knob in scene 2 was turned, ends with what the unit stores.
TEST(PresetConfirm, AChangeOnTheUnitLandsUnderTheWritesStillOnTheirWay)
{
    Capture cap;
    auto &c = freshControl();
    c.currentPreset->scene.effectSlotAlgroParam[paramIndex(2, 0, 4)] = 0.25; // stored unseen
    c.setSelectModelIndex(0); // slot 0
    c.algKnobChangeValue(4, 0.5);
    c.changeScene(2);
    c.algKnobChangeValue(6, 0.75);
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 3);

    c.analysisData(A::sceneVolume, sceneValue(2, 33));
    for (const Sent &w : writes)
        c.analysisData(w.address, w.payload);
    const auto &sc = c.currentPreset->scene;
    EXPECT_EQ(c.scene, 2);
    EXPECT_EQ(sc.patchVol[2], 33);
    EXPECT_EQ(sc.empty[2], 1);
    EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[paramIndex(2, 0, 4)], 0.25) << "nothing copied from scene 0";
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 0, 4), 0.5) << "scene 2 still follows scene 0 for it";
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 0, 6), 0.75);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 0, 4), 0.5);
}

// A footswitch on the unit in scene 2, which follows scene 0, while the
// editor's switch of slot 1 in scene 0 is on its way: the unit compares the
// reported states with its own scene 0, where slot 1 is still off, so slot 1
// keeps following scene 0 and shows it on once the switch arrives.
TEST(PresetConfirm, AFootswitchOnTheUnitComparesWithTheUnitsSceneZero)
{
    Capture cap;
    auto &c = freshControl();
    c.setModelSwitch(0, 1, 1, true);
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 1);

    // Scene 2 as the unit shows it, slot 0 switched off on the unit.
    PresetByteWriter states;
    states.i8(2);
    states.i8s({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, kN);
    ASSERT_EQ(c.analysisData(A::sceneSlotStates, states.data()), VNModelPresetControl::Reply::Handled);
    c.analysisData(writes[0].address, writes[0].payload);
    const auto &f = c.currentPreset->scene.follow;
    EXPECT_EQ(c.getModelSwitch(2, 0), 0);
    EXPECT_EQ(f.sta[0] & (1 << 2), 0) << "slot 0 holds its own state in scene 2";
    EXPECT_NE(f.sta[1] & (1 << 2), 0) << "slot 1 still follows scene 0";
    EXPECT_EQ(c.getModelSwitch(2, 1), 1);
    EXPECT_EQ(c.getModelSwitch(0, 1), 1);
}

// A tempo-sync switch turned on the unit moves its partner knob there: the
// note-value default for exactly 1.0, its own default otherwise, in the
// scene the unit shows. The mirror stores the same.
TEST(PresetConfirm, ASyncSwitchTurnedOnTheUnitMovesItsPartner)
{
    auto &c = freshControl();
    const VNKnobModelPtr partner = catalogue()->getKnobWithIndex(kDelay, kDelayAlg, 0);
    ASSERT_TRUE(partner);
    ASSERT_NE(partner->syncDefault, partner->originDefaultValue);
    const int k = partner->id;
    c.currentPreset->scene.effectSlotAlgroParam[paramIndex(0, 7, k)] = 12.0;
    c.analysisData(A::slotParam, slotParam(7, 5, 1.0));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 7, 5), 1.0);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 7, k), partner->syncDefault);
    c.analysisData(A::slotParam, slotParam(7, 5, 0.0));
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 7, k), partner->originDefaultValue);
}

// A pedal target on its way names chain position 3, where the delay runs;
// before it arrives the unit swaps positions 0 and 3. The unit gives the
// entry the range of the compressor's first parameter, which now runs at
// position 3, and so does the mirror.
TEST(PresetConfirm, APedalTargetOnItsWayTakesTheRangeOfTheModelNowAtItsPosition)
{
    Capture cap;
    auto &c = freshControl();
    const VNKnobModelPtr comp = catalogue()->getKnobWithIndex(kComp, kCompAlg, 0);
    const VNKnobModelPtr delay = catalogue()->getKnobWithIndex(kDelay, kDelayAlg, 0);
    ASSERT_TRUE(comp && delay);
    ASSERT_NE(comp->displayMax, delay->displayMax);
    c.setExpTarget(0, 1, 3);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 1), delay->displayMax);
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 1);

    c.analysisData(A::chainOrder, hex("07 01 02 00 04 05 06 03 08 09 0a ff"));
    c.analysisData(writes[0].address, writes[0].payload);
    EXPECT_EQ(c.getSlotID(3), 0);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 0), comp->displayMin);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 1), comp->displayMax);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 2), 1.0) << "the curve stays";
}

// Two model choices for slot 1 in quick succession: the send queue replaced
// the first by the second, so the unit only ever ran the second. Once it
// confirms that, the parameters only the first model has are as the unit
// keeps them, not the first model's defaults.
TEST(PresetConfirm, AModelChoiceReplacedInTheSendQueueLeavesNoDefaultsBehind)
{
    Capture cap;
    auto &c = freshControl();
    const VNModelPtr delay = catalogue()->getModel(kDelay, kDelayAlg);
    const VNModelPtr boost = catalogue()->getModel(kBoost, kBoostAlg);
    ASSERT_TRUE(delay && boost);
    int only = -1; // a parameter the delay has and the boost has not
    for (const VNKnobModelPtr &k : delay->knobs) {
        const bool shared = std::any_of(boost->knobs.cbegin(), boost->knobs.cend(),
                                        [&](const VNKnobModelPtr &b) { return b->id == k->id; });
        if (!shared && k->id >= 0 && k->id < 25 && k->defaultValue != 1.0 + k->id / 100.0)
            only = k->id;
    }
    ASSERT_GE(only, 0);
    c.setSelectModelIndex(1);
    c.setSelectModel(1, kDelay, kDelayAlg);
    cap.mergeNext = true;
    c.setSelectModel(1, kBoost, kBoostAlg);
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 1) << "only the second choice goes out";
    c.analysisData(writes[0].address, writes[0].payload);
    EXPECT_FALSE(c.hasOwnWritesOnTheirWay()) << "the first choice never reaches the unit";
    EXPECT_EQ(c.currentPreset->slot.mod[1], kBoost);
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 1, only), 1.0 + only / 100.0);
    for (const VNKnobModelPtr &k : boost->knobs)
        EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 1, k->id), k->defaultValue);
}

// A slot pasted on the unit in scene 2 just before the editor's clearing of
// the same slot reaches it: the unit pastes, then empties the slot by its
// model write (switching it off where the scene shows it, scene 2 taking a
// copy of scene 0 first) and clears scene 2's parameters. The mirror ends the
// same, the pasted values kept in the other scenes.
TEST(PresetConfirm, AClearOnItsWayEmptiesASlotPastedOnTheUnit)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    ASSERT_TRUE(c.deleteSlotData(2, 0)); // slot 0
    ASSERT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 3);

    c.analysisData(writes[0].address, writes[0].payload);
    c.analysisData(A::slotData, slotData(0, kBoost, 1, kBoostAlg, 0.5));
    c.analysisData(writes[1].address, writes[1].payload);
    c.analysisData(writes[2].address, writes[2].payload);
    const auto &p = *c.currentPreset;
    EXPECT_EQ(p.slot.mod[0], -1);
    EXPECT_EQ(p.slot.alg[0], -1);
    EXPECT_EQ(c.getModelSwitch(0, 0), 0);
    EXPECT_EQ(c.getModelSwitch(2, 0), 0);
    EXPECT_EQ(p.scene.follow.sta[0] & (1 << 2), 0) << "scene 2 holds its own off";
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(p.scene.follow.para[k], 255) << k;
        EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[paramIndex(0, 0, k)], 0.5) << k;
        EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[paramIndex(1, 0, k)], 0.5) << k;
        EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[paramIndex(2, 0, k)], -1.0) << k;
    }
}

// A model choice for slot 0 on its way while the unit moves slot 0 from
// position 0 to position 3: the unit restarts the quick knobs aimed at the
// slot's position when the choice arrives, and quick knob 2 aims at position
// 0, which then holds slot 7. It keeps its parameter, in the mirror too.
TEST(PresetConfirm, AModelChoiceOnItsWayRestartsTheKnobsAimedAtTheSlotWhereItIsThen)
{
    Capture cap;
    auto &c = freshControl();
    ASSERT_EQ(c.currentPreset->qKnob.obj[2], 0);
    ASSERT_EQ(c.currentPreset->qKnob.param[2], 1);
    c.setSelectModelIndex(0);
    c.setSelectModel(0, kDelay, kDelayAlg);
    EXPECT_EQ(c.currentPreset->qKnob.param[2], 0) << "aimed at the slot when the choice was made";
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 1);

    c.analysisData(A::chainOrder, hex("07 01 02 00 04 05 06 03 08 09 0a ff"));
    c.analysisData(writes[0].address, writes[0].payload);
    EXPECT_EQ(c.currentPreset->slot.mod[0], kDelay);
    EXPECT_EQ(c.currentPreset->qKnob.obj[2], 0);
    EXPECT_EQ(c.currentPreset->qKnob.param[2], 1);
}

// NONE on the slot holding the delay (slot 7 at chain position 3) in scene 0:
// one write; the slot is empty, on, and follows scene 0 again; its parameters
// stay; the quick knob and the pedal entry aimed at position 3 keep their
// target and restart at parameter 0, the others keep theirs; no scene takes
// values of its own. The same holds when a change made on the unit arrives
// before the confirmation (the mirror is then rebuilt from the unit's preset
// with the write applied on top), and the confirmation changes nothing.
TEST(PresetConfirm, NoneOnAHeldSlotEmptiesItAsTheUnitDoes)
{
    for (const bool unitChangeFirst : {false, true}) {
        SCOPED_TRACE(unitChangeFirst ? "a change on the unit first" : "confirmed at once");
        Capture cap;
        auto &c = freshControl();
        auto &p = *c.currentPreset;
        p.qKnob.obj = {3, -1, 0};
        p.qKnob.param = {5, -1, 1};
        p.exp.expTargetAlgorObjectList[0] = 3;
        p.exp.expTargetAlgorEffectNum[0] = 2;
        p.exp.expTargetAlgorObjectList[1] = 0;
        p.exp.expTargetAlgorEffectNum[1] = 4;
        const VNModelPresetScene before = p.scene;
        c.setSelectModelIndex(3);
        c.setSelectModel(7, -1, -1);
        ASSERT_EQ(cap.writes().size(), 1);
        EXPECT_EQ(cap.writes().last().address, quint32(A::slotModel));
        EXPECT_EQ(cap.writes().last().payload, hex("07 ff ffffffff 01"));
        if (unitChangeFirst)
            c.analysisData(A::slotParam, slotParam(0, 5, 0.875)); // turned on the unit
        const auto check = [&] {
            const auto &q = *c.currentPreset;
            EXPECT_EQ(q.slot.mod[7], -1);
            EXPECT_EQ(q.slot.alg[7], -1);
            EXPECT_EQ(c.getModelSwitch(0, 7), 1);
            EXPECT_EQ(q.scene.follow.sta[7], 255);
            for (int k = 0; k < 25; ++k) {
                EXPECT_DOUBLE_EQ(c.getAlgParamValue(0, 7, k), 7 + k / 100.0) << k;
                EXPECT_EQ(q.scene.follow.para[7 * 25 + k], 255) << k;
            }
            EXPECT_EQ(q.scene.empty, before.empty);
            EXPECT_EQ(q.qKnob.obj, (QList<int>{3, -1, 0}));
            EXPECT_EQ(q.qKnob.param, (QList<int>{0, -1, 1}));
            EXPECT_EQ(q.exp.expTargetAlgorObjectList.mid(0, 2), (QList<int>{3, 0}));
            EXPECT_EQ(q.exp.expTargetAlgorEffectNum.mid(0, 2), (QList<int>{0, 4}));
        };
        check();
        confirmAll(c, cap);
        check();
        EXPECT_FALSE(c.editWritesPending());
    }
}

// A player sets on the unit the very pedal entry the editor's second write
// sets, before the first write (a model choice at the pedal's position)
// reaches the unit. The unit confirms in order, so that report is its own
// change: the model choice then restarts the pedal at parameter 0, and the
// editor's pedal write sets parameter 2 again with the range of the model now
// at the position. Taken for the pedal write's confirmation, the report would
// give the pedal the range of the model the position held before.
TEST(PresetConfirm, AChangeOnTheUnitWithTheBytesOfAWriteBehindAnOlderOneConfirmsNothing)
{
    Capture cap;
    auto &c = freshControl();
    const VNKnobModelPtr boost2 = catalogue()->getKnobWithIndex(kBoost, kBoostAlg, 2);
    const VNKnobModelPtr boost0 = catalogue()->getKnobWithIndex(kBoost, kBoostAlg, 0);
    const VNKnobModelPtr delay2 = catalogue()->getKnobWithIndex(kDelay, kDelayAlg, 2);
    ASSERT_TRUE(boost2 && boost0 && delay2);
    ASSERT_TRUE(boost2->displayMax != boost0->displayMax || boost2->displayMin != boost0->displayMin);
    ASSERT_TRUE(boost2->displayMax != delay2->displayMax || boost2->displayMin != delay2->displayMin);
    c.setSelectModelIndex(3); // position 3 holds slot 7, the delay
    c.setSelectModel(7, kBoost, kBoostAlg);
    c.setExpCtrlParam(0, 1, 3, 2);
    c.setSelectModelIndex(0);
    c.algKnobChangeValue(4, 0.5);
    const QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 3);

    c.analysisData(writes[1].address, writes[1].payload);
    for (const Sent &w : writes)
        c.analysisData(w.address, w.payload);
    EXPECT_FALSE(c.hasOwnWritesOnTheirWay());
    EXPECT_EQ(c.currentPreset->exp.expTargetAlgorObjectList[1], 3);
    EXPECT_EQ(c.currentPreset->exp.expTargetAlgorEffectNum[1], 2);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 0), boost2->displayMin);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 1), boost2->displayMax);
}

// Scene 2's clearing of slot 0's parameters waits in the edit outbox for the
// pause the unit needs after a slot is emptied; the unit has confirmed the
// model write before it, so nothing else of the editor's is on its way. A
// change made on the unit that carries the very bytes of the waiting write
// confirms nothing, as the unit has not had that write yet: it stays on its
// way, laid over the slot a player then pastes on the unit, until its own
// confirmation comes.
TEST(PresetConfirm, AChangeOnTheUnitWithTheBytesOfAWriteStillInTheOutboxConfirmsNothing)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    confirmAll(c, cap);
    ASSERT_TRUE(c.deleteSlotData(2, 0)); // slot 0
    QList<Sent> writes = cap.writes();
    ASSERT_EQ(writes.size(), 1) << "the parameters wait for the pause";
    ASSERT_EQ(writes[0].address, quint32(A::slotModel));
    c.analysisData(writes[0].address, writes[0].payload);
    ASSERT_TRUE(c.editWritesPending());
    ASSERT_TRUE(c.hasOwnWritesOnTheirWay());
    const QByteArray cleared = P().i16(2).i16(0).fs(25, -1.0);

    c.analysisData(A::sceneSlotParams, cleared); // the same clearing, made on the unit
    EXPECT_TRUE(c.hasOwnWritesOnTheirWay()) << "the waiting write is still to come";
    c.analysisData(A::slotData, slotData(0, kBoost, 1, kBoostAlg, 0.5));
    const auto &p = *c.currentPreset;
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(p.slot.mod[0], kBoost);
        EXPECT_EQ(p.slot.alg[0], kBoostAlg);
        for (int k = 0; k < 25; ++k) {
            EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[paramIndex(0, 0, k)], 0.5) << k;
            EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[paramIndex(1, 0, k)], 0.5) << k;
            EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[paramIndex(2, 0, k)], -1.0) << k;
        }
    };
    check("the clearing still in the outbox");

    ASSERT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
    writes = cap.writes();
    ASSERT_EQ(writes.size(), 2);
    ASSERT_EQ(writes[1].address, quint32(A::sceneSlotParams));
    ASSERT_EQ(writes[1].payload, cleared);
    check("the clearing on its way");
    EXPECT_TRUE(c.hasOwnWritesOnTheirWay());
    c.analysisData(writes[1].address, writes[1].payload);
    EXPECT_FALSE(c.hasOwnWritesOnTheirWay());
    check("confirmed");
}
