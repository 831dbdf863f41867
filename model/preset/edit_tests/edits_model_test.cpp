// What the preset edits do to the model, and the order and timing of what
// they send.

#include "EditFixture.h"

#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "res/vn_functions.h"
#include "usb_tools/VNLinkTiming.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

using namespace edits;
using A = MessageAddress;

namespace {

// Slots per scene, and so the stride of the flat scene lists: the state of slot i in scene s is at
// s * N + i, its parameter k at s * N * 25 + i * 25 + k. Scene 2, slot 7, parameter 3 is 600 + 175
// + 3 = 778.
constexpr int N = 12;

// The mask bit of a scene in the follow fields: bit(2) is 4. A set bit means that the scene shows
// scene 0's value, a cleared one that it shows its own.
int bit(int scene)
{
    return 1 << scene;
}

// The scale is global to the process, so it is put back in the destructor, which also runs when a
// failed ASSERT leaves the test early. Keep the object alive until the queued writes are out.
class ScaledClock
{
public:
    explicit ScaledClock(double scale) { VNLinkTiming::setScale(scale); }
    ~ScaledClock() { VNLinkTiming::setScale(1.0); }
};

} // namespace

// ---- Scenes ------------------------------------------------------------------

TEST(EditsScenes, FreshPresetShowsSceneZeroEverywhere)
{
    auto &c = freshControl();
    c.currentPreset->scene.patchVol[0] = 70;
    c.currentPreset->scene.patchTempo[0] = 99;
    // Setting the field selects the scene without the message that changeScene() sends.
    c.scene = 3;
    EXPECT_EQ(c.getVol(), 70);
    EXPECT_EQ(c.getBpm(), 99);
    EXPECT_EQ(c.getModelSwitch(3, 7), 1);
    c.currentPreset.reset();
    EXPECT_EQ(c.getVol(), 0);
    // The tempo falls back to 40 and not to 0; 40 is also the lower end of the range a pedal gets
    // when it is aimed at the tempo.
    EXPECT_EQ(c.getBpm(), 40);
    EXPECT_EQ(c.getModelSwitch(0, 0), 0);
}

// Two things happen on a scene's first edit: the whole of scene 0 is copied into its storage and
// empty is set to 1, then the mask bit of the edited item alone is cleared. Everything else goes
// on being read from scene 0, although the scene now has a copy of it.
TEST(EditsScenes, FirstEditOfASceneCopiesSceneZeroOnceAndDetachesOnlyThatItem)
{
    Capture cap;
    auto &c = freshControl();
    auto &sc = c.currentPreset->scene;
    sc.patchTempo[0] = 133;
    sc.patchTempo[2] = 77; // stale value of a scene that holds nothing of its own
    c.scene = 2;
    c.setVol(0.5);

    EXPECT_EQ(sc.empty[2], 1);
    EXPECT_EQ(sc.follow.vol & bit(2), 0);
    EXPECT_EQ(sc.patchVol[2], 50);
    EXPECT_EQ(sc.patchTempo[2], 133) << "scene 0's tempo was copied";
    // The second argument picks the kind of item: 0 volume, 1 tempo, 2 slot state, 3 parameter.
    // For a state the third is the slot id, for a parameter it is slot * 25 + k.
    EXPECT_TRUE(c.getSceneFollow(2, 1, 2)) << "the tempo still follows scene 0";
    EXPECT_FALSE(c.getSceneFollow(2, 0, 2)) << "the volume is the scene's own";
    // With the two masks apart, each shown value follows its own mask.
    const int volume0 = sc.patchVol[0];
    sc.patchVol[0] = 20;
    sc.patchTempo[2] = 77;
    EXPECT_EQ(c.getVol(), 50) << "scene 2's own volume";
    EXPECT_EQ(c.getBpm(), 133) << "scene 0's tempo";
    // Returns the scene whose storage is read: the scene itself for a detached item, 0 for one
    // that follows.
    EXPECT_EQ(c.getActualShowSceneIndexWithIndex(2, 0, 2), 2);
    EXPECT_EQ(c.getActualShowSceneIndexWithIndex(2, 1, 2), 0);
    // The probe values are undone, so that in the second edit only the changes made to slot 7 can
    // tell whether a copy took place.
    sc.patchVol[0] = volume0;
    sc.patchTempo[2] = 133;
    EXPECT_EQ(sc.effectSlotState[2 * N + 7], 1);
    // The fixture fills scene 0 with slot + k / 100, so 7.03 is slot 7, parameter 3, and proves
    // that the copy landed at the right index.
    EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[2 * N * 25 + 7 * 25 + 3], 7.03);
    ASSERT_EQ(cap.writes().size(), 1);
    EXPECT_EQ(cap.writes()[0].payload, hex("0200 3200"));

    // A second edit copies nothing again.
    sc.effectSlotState[7] = 0;
    // Scene 0 now differs from scene 2's copy. If the next edit copied again, scene 2 would read 0
    // and 42.0 here instead of 1 and 7.03.
    sc.effectSlotAlgroParam[7 * 25 + 3] = 42.0;
    c.setVol(0.6);
    EXPECT_EQ(sc.effectSlotState[2 * N + 7], 1);
    EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[2 * N * 25 + 7 * 25 + 3], 7.03);
    EXPECT_EQ(sc.patchVol[2], 60);
}

TEST(EditsScenes, ParameterEditInSceneTwoDetachesThatParameterOnly)
{
    Capture cap;
    auto &c = freshControl();
    auto &sc = c.currentPreset->scene;
    c.scene = 2;
    c.setSelectModelIndex(3); // slot 7
    c.algKnobChangeValue(4, 9.5);
    EXPECT_EQ(sc.empty[2], 1);
    // Index 7 * 25 + 4 = 179 is detached while its neighbour 180, the slot's state and the volume
    // keep following: each parameter has a mask of its own.
    EXPECT_FALSE(c.getSceneFollow(2, 3, 7 * 25 + 4));
    EXPECT_TRUE(c.getSceneFollow(2, 3, 7 * 25 + 5));
    EXPECT_TRUE(c.getSceneFollow(2, 2, 7));
    EXPECT_TRUE(c.getSceneFollow(2, 0, 2));
    EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[2 * N * 25 + 7 * 25 + 4], 9.5);
    EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[7 * 25 + 4], 7.04) << "scene 0 keeps its value";
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(2, 7, 4), 9.5);
    // Scene 3 was never edited, so it reads scene 0's value, not the one stored for scene 2.
    EXPECT_DOUBLE_EQ(c.getAlgParamValue(3, 7, 4), 7.04);
}

TEST(EditsScenes, EditsInSceneZeroTouchNoMask)
{
    auto &c = freshControl();
    const VNModelPresetScene before = c.currentPreset->scene;
    c.setVol(0.8);
    c.setBpmWithInt(90);
    c.setSelectModelIndex(0);
    c.algKnobChangeValue(1, 3.0);
    c.setModelSwitch(0, 3, 0, false);
    const auto &sc = c.currentPreset->scene;
    // Scene 0 is what the other scenes follow. An edit there changes the stored value alone;
    // marking it in a mask would detach scene 0 from itself.
    EXPECT_EQ(sc.follow, before.follow);
    EXPECT_EQ(sc.empty, before.empty);
    EXPECT_EQ(sc.patchVol[0], 80);
    EXPECT_EQ(sc.patchTempo[0], 90);
}

TEST(EditsScenes, VolumeIsRoundedToTheNearestHundredth)
{
    struct Case
    {
        double volume;
        int stored;
    };
    // 0.29 * 100 and 0.57 * 100 come out just below 29 and 57 in binary floating point, so cutting
    // off the fraction would store 28 and 56. The pair 0.284 and 0.286 lies on either side of a
    // half step, and 0.999 has to reach 100.
    for (const Case k : {Case{0.29, 29}, Case{0.999, 100}, Case{0.284, 28}, Case{0.286, 29}, Case{0.5, 50},
                         Case{0.0, 0}, Case{1.0, 100}, Case{0.57, 57}}) {
        SCOPED_TRACE(k.volume);
        Capture cap;
        auto &c = freshControl();
        c.setVol(k.volume);
        EXPECT_EQ(c.currentPreset->scene.patchVol[0], k.stored);
        ASSERT_EQ(cap.writes().size(), 1);
        // The expected payload is built from the stored integer, so the model and the message are
        // held to the same rounding: scene, then hundredths, two bytes each.
        PresetByteWriter w;
        w.i16(0);
        w.i16(k.stored);
        EXPECT_EQ(cap.writes()[0].payload, w.data());
    }
}

TEST(EditsScenes, VolumeOutsideTheScenesOrNotANumberIsRefused)
{
    Capture cap;
    auto &c = freshControl();
    const VNModelPresetScene before = c.currentPreset->scene;
    // The Stage has scenes 0 to 4, so 5 is the first one past the end and -1 the first one before
    // the start.
    for (int s : {-1, 5, 7}) {
        c.scene = s;
        c.setVol(0.4);
    }
    c.scene = 1;
    // Comparisons with NaN are false, so a test for "below zero" alone would let it through.
    c.setVol(std::nan(""));
    c.setVol(-0.5);
    EXPECT_TRUE(cap.writes().isEmpty());
    // Comparing the whole scene block also shows that a refused edit has not already made the
    // first-edit copy or touched a mask.
    EXPECT_EQ(c.currentPreset->scene, before);
}

TEST(EditsScenes, SceneSelectionHasNoRangeCheckButVolumeHas)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(4);
    EXPECT_EQ(c.scene, 4);
    c.setVol(0.1);
    ASSERT_EQ(cap.writes().size(), 2);
    // The first write is the scene selection, the second the volume: scene 4, the last one of the
    // Stage, and 0.1 as 10, which is 0x0a.
    EXPECT_EQ(cap.writes()[1].payload, hex("0400 0a00"));
}

// ---- Chain order ---------------------------------------------------------------

TEST(EditsReorder, MovesAndSwapsChangeOnlyTheOrder)
{
    struct Case
    {
        int from, to;
        bool swap;
        QList<int> order;
    };
    // A move takes the entry out and puts it right behind the entry that stood at the target. From
    // 1 to 3 gives 0 2 3 1, from 3 to 1 gives 0 1 3 2, and 4 to 3 leaves the order as it was but
    // is still sent. A swap exchanges the two entries and leaves the rest in place.
    const QList<Case> cases = {
        {1, 3, false, {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11}},
        {3, 1, false, {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0, 11, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}},
        {11, 0, false, {0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {4, 3, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {2, 9, true, {0, 1, 9, 3, 4, 5, 6, 7, 8, 2, 10, 11}},
        {11, 0, true, {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        // A drop on the left of the first position: in front of position 0.
        {4, -1, false, {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QString("%1 -> %2 %3").arg(k.from).arg(k.to).arg(k.swap).toStdString());
        Capture cap;
        auto &c = freshControl();
        // With slot i at position i, each number in the result names the position it came from.
        c.currentPreset->slot.seq = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        // States, parameters and models are stored by slot id, not by chain position. A reorder
        // must therefore leave them alone; moving them along as well would shift the sound twice.
        const VNModelPresetScene scene = c.currentPreset->scene;
        const QList<int> mod = c.currentPreset->slot.mod;
        c.effectChainReorder(k.from, k.to, k.swap);
        EXPECT_EQ(c.currentPreset->slot.seq, k.order);
        EXPECT_EQ(c.currentPreset->scene, scene);
        EXPECT_EQ(c.currentPreset->slot.mod, mod);
        ASSERT_EQ(cap.writes().size(), 1);
        PresetByteWriter w;
        // The message carries the complete order, one byte for each of the twelve positions, not
        // the move that led to it.
        w.i8s(k.order, N);
        EXPECT_EQ(cap.writes()[0].address, quint32(A::chainOrder));
        EXPECT_EQ(cap.writes()[0].payload, w.data());
    }
}

TEST(EditsReorder, SamePositionOrOutsideTheChainSendsNothing)
{
    Capture cap;
    auto &c = freshControl();
    const QList<int> seq = c.currentPreset->slot.seq;
    c.effectChainReorder(2, 2, false);
    c.effectChainReorder(2, 2, true);
    c.effectChainReorder(-1, 2, false);
    c.effectChainReorder(2, 12, true);
    // -1 is a place only for a move from the right; a swap needs a position.
    c.effectChainReorder(3, -1, true);
    // -2 is refused even for a move, since -1 already stands for the place in front of position 0.
    c.effectChainReorder(3, -2, false);
    EXPECT_EQ(c.currentPreset->slot.seq, seq);
    EXPECT_TRUE(cap.writes().isEmpty());
    c.currentPreset.reset();
    c.effectChainReorder(1, 2, false);
    EXPECT_TRUE(cap.writes().isEmpty());
}

// ---- Slots -----------------------------------------------------------------------

TEST(EditsSlots, QueriesWithoutAPresetAndForEmptyPositions)
{
    auto &c = freshControl();
    // Slot ids run from 0 to 11, so 12 has no category and gets -1, the same answer as an empty
    // position.
    EXPECT_EQ(c.getCategoryIDWithSlotID(12), -1);
    EXPECT_EQ(c.getCurretCategoryID(11), -1) << "position 11 holds no slot";
    EXPECT_EQ(c.getCurretCategoryID(3), kDelay);
    EXPECT_EQ(c.getCurretAlgID(3), kDelayAlg);
    EXPECT_EQ(c.IRSlotNum(), 0);
    // mod is indexed by slot id. IRSlotNum() counts the entries of category 7, so the two planted
    // here give 2.
    c.currentPreset->slot.mod[4] = 7;
    c.currentPreset->slot.mod[9] = 7;
    EXPECT_EQ(c.IRSlotNum(), 2);
    c.currentPreset.reset();
    // Without a preset the model id is 0 while the category and the slot id are -1, so the id
    // alone does not tell that nothing is there.
    EXPECT_EQ(c.getCurretAlgID(), 0);
    EXPECT_EQ(c.getCurretCategoryID(), -1);
    EXPECT_EQ(c.getSlotID(0), -1);
}

TEST(EditsSlots, ModelChoiceStoresDefaultsAndResetsWhatAimsAtItsSlot)
{
    Capture cap;
    auto &c = freshControl();
    auto &p = *c.currentPreset;
    // Knobs 0 and 2 and pedal target 1 aim at position 0, whose model is about to change. Knob 1
    // and pedal target 2 aim at position 3 and serve as controls: their parameter numbers must
    // survive.
    p.qKnob.obj = {0, 3, 0};
    p.qKnob.param = {4, 4, 2};
    p.exp.expTargetAlgorObjectList[1] = 0;
    p.exp.expTargetAlgorEffectNum[1] = 3;
    p.exp.expTargetAlgorObjectList[2] = 3;
    p.exp.expTargetAlgorEffectNum[2] = 3;
    // Detaches the slot's state in all scenes, so that the 255 expected afterwards can only come
    // from the model choice itself.
    p.scene.follow.sta[0] = 0;
    c.setSelectModelIndex(0);
    c.setSelectModel(c.getSlotID(0), kBoost, kBoostAlg);

    EXPECT_EQ(p.slot.mod[0], kBoost);
    EXPECT_EQ(p.slot.alg[0], kBoostAlg);
    EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[0], 4.0);
    EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[1], 5.0);
    EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[2], 0.0);
    EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[3], 0.03) << "a parameter the model lacks keeps its value";
    EXPECT_EQ(p.scene.effectSlotState[0], 1);
    EXPECT_EQ(p.scene.follow.sta[0], 255);
    // Knobs keep their target and go back to parameter 0, because the old number may not exist in
    // the new model.
    EXPECT_EQ(p.qKnob.param, (QList<int>{0, 4, 0}));
    EXPECT_EQ(p.exp.expTargetAlgorEffectNum[1], 0);
    EXPECT_EQ(p.exp.expTargetAlgorEffectNum[2], 3);
    ASSERT_EQ(cap.writes().size(), 1);
    // Slot id, category, four bytes of model id, on/off. The defaults themselves are not sent.
    EXPECT_EQ(cap.writes()[0].payload, hex("00 03 01000006 01"));
}

TEST(EditsSlots, ModelChoiceTakesTempoSyncPartnersOutOfSyncMode)
{
    auto &c = freshControl();
    const VNKnobModelPtr time = catalogue()->getKnobWithIndex(kDelay, kDelayAlg, 0);
    ASSERT_TRUE(time);
    // The knob comes from the catalogue, not from the preset, so its sync mode outlasts a single
    // edit. The ASSERT after it makes sure the coding really changed; otherwise the final
    // comparison would hold without proving a reset.
    time->applySyncMode(true);
    ASSERT_NE(time->codeing, time->originCodeing);
    c.setSelectModelIndex(3);
    c.setSelectModel(c.getSlotID(3), kDelay, kDelayAlg);
    EXPECT_EQ(time->codeing, time->originCodeing);
    EXPECT_DOUBLE_EQ(c.currentPreset->scene.effectSlotAlgroParam[7 * 25 + 0], 400.0);
}

TEST(EditsSlots, SyncPartnerValueIsStoredWithoutAMessage)
{
    Capture cap;
    auto &c = freshControl();
    c.setSelectModelIndex(3);
    c.algKnobChangeSyncValue(kDelay, kDelayAlg, 0, 4.0);
    EXPECT_DOUBLE_EQ(c.currentPreset->scene.effectSlotAlgroParam[7 * 25 + 0], 4.0);
    c.algKnobChangeSyncValueWithSlotID(kDelay, 7, kDelayAlg, 99, 8.0); // no knob with id 99
    // Still 4.0 and not 8.0: an id that matches no knob ends the call before anything is stored.
    EXPECT_DOUBLE_EQ(c.currentPreset->scene.effectSlotAlgroParam[7 * 25 + 0], 4.0);
    EXPECT_TRUE(cap.writes().isEmpty());
}

TEST(EditsSlots, APositionWithoutASlotStoresAndSendsNothing)
{
    Capture cap;
    auto &c = freshControl();
    // A copy of the whole preset, so that a stray write to any list shows, for instance one made
    // with slot id -1 as an index.
    const VNModelPreset before = *c.currentPreset;
    c.setSelectModelIndex(11);
    c.algKnobChangeValue(0, 1.0);
    c.setSelectModel(c.getSlotID(11), kBoost, kBoostAlg);
    EXPECT_FALSE(c.setCurretAlgID(kBoost, kBoostAlg));
    EXPECT_FALSE(c.deleteSlotData(0, 11));
    c.setCurretAlgWithMsg(-1, kBoost, kBoostAlg);
    // Gives a queued write the time to come out, so the empty capture also covers messages that
    // would be sent after a pause.
    EXPECT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
    EXPECT_TRUE(cap.writes().isEmpty());
    EXPECT_EQ(*c.currentPreset, before);
}

TEST(EditsSlots, DeleteInAFollowingSceneClearsSceneZerosStateAndItsOwnParameters)
{
    ScaledClock clock(0.05);
    Capture cap;
    auto &c = freshControl();
    auto &p = *c.currentPreset;
    // Position 3 holds slot 7, so the knob aimed at 7 is the trap: it must stay, and would be
    // cleared if the code compared slot ids with chain positions.
    p.qKnob.obj = {3, 7, 3};
    c.scene = 3;
    EXPECT_TRUE(c.deleteSlotData(3, 3)); // position 3 holds slot 7
    EXPECT_EQ(p.slot.mod[7], -1);
    EXPECT_EQ(p.slot.alg[7], -1);
    EXPECT_EQ(p.scene.effectSlotState[7], 0) << "scene 3 follows scene 0: scene 0's state is cleared";
    // Covers the 25 entries from 3 * 300 + 175 = 1075 to 1099, scene 3's own storage. Scene 0's
    // block is checked separately to be untouched.
    for (int k = 0; k < 25; ++k)
        EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[3 * N * 25 + 7 * 25 + k], -1.0);
    EXPECT_DOUBLE_EQ(p.scene.effectSlotAlgroParam[7 * 25 + 1], 7.01) << "scene 0's parameters stay";
    // The slot is re-attached in every scene, but its "off" is a switch in
    // scene 3, as the unit's confirmation of the write leaves it.
    EXPECT_EQ(p.scene.follow.sta[7], 255 & ~(1 << 3));
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(c.getSceneFollow(s, 2, 7), s != 3) << s;
    // With its bit cleared scene 3 reads its own entry, so that one has to be 0 as well as scene
    // 0's.
    EXPECT_EQ(p.scene.effectSlotState[3 * N + 7], 0);
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(p.scene.follow.para[7 * 25 + k], 255) << k;
    EXPECT_EQ(p.qKnob.obj, (QList<int>{-1, 7, -1})) << "knobs aim at chain positions";
    EXPECT_EQ(p.slot.mod[3], kBoost) << "slot 3 (at position 7) is another slot";
    ASSERT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
    ASSERT_EQ(cap.writes().size(), 2);
}

TEST(EditsSlots, DeleteDoesNotHoldTheThreadAndLaterWritesKeepTheirPlace)
{
    // The clock runs at normal speed here: the checks up to the wait need the pause to be still
    // running, and a shortened one could end before them.
    Capture cap;
    auto &c = freshControl();
    c.scene = 0;
    ASSERT_TRUE(c.deleteSlotData(0, 0));
    // Returned at once: the second write waits for its pause.
    ASSERT_EQ(cap.writes().size(), 1);
    EXPECT_EQ(cap.writes()[0].address, quint32(A::slotModel));
    EXPECT_TRUE(c.editWritesPending());
    // The model takes the new volume at once, but the message joins the queue behind the delete's
    // second write.
    c.setVol(0.4);
    c.changeScene(1);
    EXPECT_EQ(cap.writes().size(), 1) << "later writes wait behind the pause";
    EXPECT_EQ(c.currentPreset->scene.patchVol[0], 40) << "the model changes at once";
    ASSERT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
    const QList<Sent> w = cap.writes();
    ASSERT_EQ(w.size(), 4);
    // The cleared parameters keep their place directly after the model write. Had the volume or
    // the scene selection overtaken them, they would appear at index 1.
    EXPECT_EQ(w[1].address, quint32(A::sceneSlotParams));
    EXPECT_EQ(w[2].address, quint32(A::sceneVolume));
    EXPECT_EQ(w[3].address, quint32(A::currentScene));
}

TEST(EditsSlots, TwoDeletesInARowEachKeepTheirPause)
{
    ScaledClock clock(0.05);
    Capture cap;
    auto &c = freshControl();
    ASSERT_TRUE(c.deleteSlotData(0, 0));
    ASSERT_TRUE(c.deleteSlotData(0, 3));
    ASSERT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
    QList<quint32> order;
    for (const Sent &s : cap.writes())
        order << s.address;
    // The second delete must not slip into the first one's pause, which would show as two
    // slotModel writes in a row.
    EXPECT_EQ(order, (QList<quint32>{A::slotModel, A::sceneSlotParams, A::slotModel, A::sceneSlotParams}));
}

TEST(EditsSlots, PasteInANonZeroSceneStoresEveryScene)
{
    Capture cap;
    auto &c = freshControl();
    auto &sc = c.currentPreset->scene;
    // Scene 2 holds its own state for slot 5; scene 1 follows scene 0.
    sc.empty[2] = 1;
    // A scene counts as holding its own value only with empty set and its mask bit cleared, so
    // both are prepared, for the state and for one parameter.
    sc.follow.sta[5] &= ~bit(2);
    sc.follow.para[5 * 25 + 1] &= ~bit(2);
    c.scene = 2;
    const QList<double> params(25, 3.0);
    ASSERT_TRUE(c.parseSlotData(5, kBoost, 1, kBoostAlg, params));
    EXPECT_EQ(sc.effectSlotState[5], 1);
    EXPECT_EQ(sc.effectSlotState[2 * N + 5], 1);
    EXPECT_EQ(sc.effectSlotState[1 * N + 5], 0) << "scene 1 follows: its own entry is not where it shows";
    // The parameters are stored in all five scenes, unlike the state, which goes only where a
    // scene shows it.
    for (int s = 0; s < 5; ++s)
        for (int k = 0; k < 25; ++k)
            EXPECT_DOUBLE_EQ(sc.effectSlotAlgroParam[s * N * 25 + 5 * 25 + k], 3.0);
    // The paste attaches the slot again everywhere, so after it scene 2 shows scene 0's entry,
    // which was set to 1 too.
    EXPECT_EQ(sc.follow.sta[5], 255);
    EXPECT_EQ(sc.follow.para[5 * 25 + 1], 255);
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(c.getModelSwitch(s, 5), 1);
    ASSERT_EQ(cap.writes().size(), 1);

    // The unit's own paste applies the same, without a message.
    const VNModelPresetScene expect = sc;
    Capture quiet;
    auto &d = freshControl();
    d.currentPreset->scene.empty[2] = 1;
    d.currentPreset->scene.follow.sta[5] &= ~bit(2);
    d.currentPreset->scene.follow.para[5 * 25 + 1] &= ~bit(2);
    // The last argument, false, stores without sending. The same starting state is set up again
    // first, so the two results can be compared as a whole.
    ASSERT_TRUE(d.parseSlotData(5, kBoost, 1, kBoostAlg, params, false));
    EXPECT_EQ(d.currentPreset->scene, expect);
    EXPECT_TRUE(quiet.writes().isEmpty());
}

// parseSlot, shared with the unit's slotCopy reply, copies scene by scene: the
// last scene that holds its own value must not overwrite scene 0's.
TEST(EditsSlots, CopyPlacesEachSceneFromTheSourcesOwnScene)
{
    // Slot 7 is on in scene 0 and off in scene 4, where it holds its own state;
    // slot 5 follows scene 0 everywhere and is off there. After the copy slot 5
    // shows what slot 7 shows in every scene, and scene 0 keeps scene 0's value.
    for (int own : {2, 4}) {
        SCOPED_TRACE(own);
        auto &c = freshControl();
        auto &sc = c.currentPreset->scene;
        // Makes the chosen scene hold slot 7 as off, at entry 31 for scene 2 and 55 for scene 4.
        // Scene 4 comes last in the loop over scenes, so a copy that wrote each shown value to
        // scene 0 would end with its "off" there; scene 2 covers a scene in the middle.
        sc.empty[own] = 1;
        sc.follow.sta[7] &= ~bit(own);
        sc.effectSlotState[own * N + 7] = 0;
        sc.effectSlotState[5] = 0;
        ASSERT_TRUE(c.parseSlot(7, 5));
        // Compares what is shown, not what is stored, so the check holds whichever scene's storage
        // a value is read from.
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(c.getModelSwitch(s, 5), c.getModelSwitch(s, 7)) << "scene " << s;
        EXPECT_EQ(sc.effectSlotState[5], 1);
        EXPECT_EQ(c.currentPreset->slot.mod[5], kDelay);
    }
}

TEST(EditsSlots, UnitRepliesClearBySlotIdAndReadTheCategoryAsSigned)
{
    auto &c = freshControl();
    PresetByteWriter model;
    model.i8(7);
    // Goes out as the byte ff. Read as unsigned it would become category 255, and the slot would
    // look occupied.
    model.i8(-1);
    model.i32(-1);
    model.i8(0);
    EXPECT_EQ(c.analysisData(A::slotModel, model.data()), VNModelPresetControl::Reply::Handled);
    EXPECT_EQ(c.currentPreset->slot.mod[7], -1);
    EXPECT_EQ(c.currentPreset->slot.alg[7], -1);

    auto &d = freshControl();
    PresetByteWriter clear;
    // This reply names the slot in four bytes, where the model reply uses one.
    clear.i32(7);
    EXPECT_EQ(d.analysisData(A::slotClear, clear.data()), VNModelPresetControl::Reply::Handled);
    EXPECT_EQ(d.currentPreset->slot.mod[7], -1) << "slot id 7, at position 3";
    EXPECT_EQ(d.currentPreset->slot.mod[3], kBoost) << "slot 3 sits at position 7 and stays";
}

TEST(EditsSlots, WithoutAPresetNothingIsStoredOrSent)
{
    Capture cap;
    auto &c = freshControl();
    c.currentPreset.reset();
    c.setSelectModel(0, kBoost, kBoostAlg);
    c.algKnobChangeValue(0, 1.0);
    EXPECT_FALSE(c.deleteSlotData(0, 0));
    c.effectChainReorder(0, 1, true);
    c.setVol(0.5);
    c.setBpmWithInt(100);
    c.setQKnobTarget(0, 1);
    c.setQKnobParam(0, 1);
    c.setExpTarget(0, 0, 1);
    c.setCtrlSetting(0, 0, 1);
    EXPECT_FALSE(c.setFSSettings(0, "Tap Tempo"));
    EXPECT_FALSE(c.setInputSource(0, 1, true));
    // Most of these setters return nothing, so the empty capture is the only evidence for them.
    EXPECT_TRUE(cap.writes().isEmpty());
}

// ---- Routing -----------------------------------------------------------------------

TEST(EditsRouting, SourceParameterIndexAcceptsOnlyChainSourceAndParameterInRange)
{
    struct Case
    {
        int chain, source, k;
        int stored; // index, or -1: nothing stored or sent
    };
    // The index is chain * 28 + source * 4 + k: 28 + 12 + 2 = 42, and 55 is the last one. Checking
    // the sum alone is not enough. Chain 0 with source 7 gives 28, an entry of chain 1; chain 1
    // with source -1 gives 24, an entry of chain 0; source 1 with k = -1 gives 3, which belongs to
    // source 0.
    const QList<Case> cases = {
        {1, 3, 2, 42}, {1, 6, 3, 55}, {1, 6, 4, -1}, {0, 0, 0, 0}, {0, 6, 3, 27}, {0, 1, -1, -1},
        {1, -1, 0, -1}, {2, 0, 0, -1}, {-1, 0, 1, -1}, {0, 7, 0, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QString("chain %1 source %2 k %3").arg(k.chain).arg(k.source).arg(k.k).toStdString());
        for (bool input : {true, false}) {
            Capture cap;
            auto &c = freshControl();
            auto &t = c.currentPreset->template_;
            // The source lists have entries for chains 0 and 1 only, so the cases with another
            // chain must not be planted; indexing with them would itself be out of range.
            if (k.chain == 0 || k.chain == 1)
                (input ? t.inputSource : t.outputSource)[k.chain] = k.source;
            // Taken as a copy, while the list read after the call is a reference to the live one.
            const QList<double> before = input ? t.inputSourceParam : t.outputSourceParam;
            const bool ok = input ? c.setInputSourceParam(k.chain, k.k, 0.5, true)
                                  : c.setOutputSourceParam(k.chain, k.k, 0.5, true);
            const QList<double> &after = input ? t.inputSourceParam : t.outputSourceParam;
            if (k.stored < 0) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(after, before);
                EXPECT_TRUE(cap.writes().isEmpty());
            } else {
                EXPECT_TRUE(ok);
                EXPECT_DOUBLE_EQ(after[k.stored], 0.5);
                EXPECT_DOUBLE_EQ(input ? c.getInputSourceParam(k.chain, k.k) : c.getOutputSourceParam(k.chain, k.k),
                                 0.5);
                ASSERT_EQ(cap.writes().size(), 1);
                // The message names chain and parameter but not the source, so the unit has to
                // know the chain's source already.
                PresetByteWriter w;
                w.i16(k.chain);
                w.i16(k.k);
                w.real(0.5);
                EXPECT_EQ(cap.writes()[0].payload, w.data());
            }
        }
    }
}

TEST(EditsRouting, InputBAndStoreOnlySetters)
{
    Capture cap;
    auto &c = freshControl();
    auto &t = c.currentPreset->template_;
    t.inputSource[1] = -1;
    EXPECT_TRUE(c.hasInputB());
    t.inputSource[1] = 5;
    EXPECT_FALSE(c.hasInputB());
    t.inputSource[1] = 6;
    EXPECT_FALSE(c.hasInputB());
    // With false as the last argument the value is stored and nothing is sent, which the empty
    // capture further down relies on.
    EXPECT_TRUE(c.setMixNodeAddr(3, false));
    EXPECT_TRUE(c.setSplitNodeParam(9, 1.5, false));
    // Split parameters run from 0 to 9. This call asks for sending, so the empty capture also
    // proves that the refusal comes before the write.
    EXPECT_FALSE(c.setSplitNodeParam(10, 1.5, true));
    EXPECT_FALSE(c.setInputSource(0, 7, true));
    EXPECT_EQ(t.mixerNodeAddr, 3);
    EXPECT_DOUBLE_EQ(c.getSplitNodeParam(9), 1.5);
    EXPECT_TRUE(cap.writes().isEmpty());
    // User template places are sent with 5 added, place 0 going out as 5. Place 5 is refused
    // before that happens.
    c.setUserTmplate(5, "Too far");
    EXPECT_TRUE(cap.writes().isEmpty());
}

// A split or mix node stands in row A in front of chain position 0..5 or at
// its end, 6; -1 removes it. Any other place is refused as the unit refuses
// it: nothing stored, nothing written.
TEST(EditsRouting, NodePlacesOutsideMinusOneToSixAreRefused)
{
    Capture cap;
    auto &c = freshControl();
    auto &t = c.currentPreset->template_;
    for (int place = -1; place <= 6; ++place) {
        EXPECT_TRUE(c.setSplitNodeAddr(place, true)) << place;
        EXPECT_TRUE(c.setMixNodeAddr(place, true)) << place;
        EXPECT_EQ(t.splitNodeAddr, place);
        EXPECT_EQ(t.mixerNodeAddr, place);
    }
    const qsizetype written = cap.writes().size();
    // Eight places, -1 to 6, for two nodes.
    EXPECT_EQ(written, 16);
    for (int place : {-2, 7, 8, 9, 10, 11, 12, 127}) {
        EXPECT_FALSE(c.setSplitNodeAddr(place, true)) << place;
        EXPECT_FALSE(c.setMixNodeAddr(place, true)) << place;
        // The range is checked on the store-only path too, so a reply cannot bring in a place that
        // an edit could not.
        EXPECT_FALSE(c.setSplitNodeAddr(place, false)) << place;
        // 6 is what the last accepted round left behind; a refused call must not replace it.
        EXPECT_EQ(t.splitNodeAddr, 6);
        EXPECT_EQ(t.mixerNodeAddr, 6);
    }
    EXPECT_EQ(cap.writes().size(), written);
}

// ---- Assignments ---------------------------------------------------------------------

TEST(EditsAssign, UnknownFootswitchFunctionIsRefusedNotSentAsMinusTwo)
{
    Capture cap;
    auto &c = freshControl();
    const QList<int> click = c.currentPreset->fs.click;
    EXPECT_FALSE(c.setFSSettings(0, "No Such Function"));
    EXPECT_FALSE(c.setFSSettings(7, "Tap Tempo")) << "the Stage has seven footswitches";
    EXPECT_EQ(c.currentPreset->fs.click, click);
    EXPECT_TRUE(cap.writes().isEmpty());
    EXPECT_TRUE(c.setFSSettings(6, vn_functions::translate("FS OFF")));
    ASSERT_EQ(cap.writes().size(), 1);
    // The write carries the functions of all seven switches, one byte each. Off is -1, sent as ff,
    // and the other six hold it already in the fixture.
    EXPECT_EQ(cap.writes()[0].payload, hex("ff ff ff ff ff ff ff"));
}

TEST(EditsAssign, QuickKnobTargetsAndClearing)
{
    Capture cap;
    auto &c = freshControl();
    c.setQKnobTarget(0, 12);
    // Targets 0 to 11 are chain positions and 12 is the patch volume, which has no parameters,
    // hence -1.
    EXPECT_EQ(c.currentPreset->qKnob.param[0], -1);
    c.setQKnobTarget(1, 11); // a position without a slot
    // A position without a slot still is a valid target: category and model id go out as ff, but
    // the parameter is 0, where the patch volume sends ff.
    EXPECT_EQ(cap.writes().last().payload, hex("01 0b ff ffffffff 00"));
    c.currentPreset->qKnob.obj = {5, 5, 2};
    c.currentPreset->qKnob.param = {1, 2, 3};
    // Clears each knob aimed at position 5 and leaves the parameter numbers as they are, so a
    // parameter number says nothing while its target is -1.
    c.resetQknobTarget(5);
    EXPECT_EQ(c.currentPreset->qKnob.obj, (QList<int>{-1, -1, 2}));
    EXPECT_EQ(c.currentPreset->qKnob.param, (QList<int>{1, 2, 3}));
}

TEST(EditsAssign, ExpressionTargetsSetTheRangeButDoNotWriteIt)
{
    Capture cap;
    auto &c = freshControl();
    auto &e = c.currentPreset->exp;
    // Pedal lists are flat with four targets per pedal: pedal * 4 + target. Entry 1 is pedal 0,
    // target 1, and entry 4 used below is pedal 1, target 0.
    e.expTargetAlgorCurve[1] = 2.5;
    c.setExpTarget(0, 1, 13);
    // The last argument selects minimum, maximum or curve as 0, 1 or 2; for 3 the answer is 0.
    // Aiming at the tempo sets 40 to 300 and leaves the curve alone.
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 0), 40.0);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 1), 300.0);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 2), 2.5);
    EXPECT_DOUBLE_EQ(c.getExpRangeValue(0, 1, 3), 0.0);

    e.expTargetAlgorMin[4] = 7.0;
    c.setExpTarget(1, 0, -1);
    // Removing a target keeps its old range; only a new target brings new limits.
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMin[4], 7.0);

    c.setExpTarget(0, 0, 3); // slot 7, the delay: its first knob ranges 1..2000
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMin[0], 1.0);
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMax[0], 2000.0);
    EXPECT_EQ(e.expTargetAlgorEffectNum[0], 0);

    c.setExpTarget(0, 2, 12);
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMax[2], 100.0);
    c.setExpCtrlParam(0, 3, 0, 1); // the compressor's ratio, 1..20.1
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMin[3], 1.0);
    EXPECT_NEAR(e.expTargetAlgorMax[3], 20.1, 1e-9);
    EXPECT_EQ(e.expTargetAlgorEffectNum[3], 1);
    for (const Sent &s : cap.writes())
        EXPECT_EQ(s.address, quint32(A::expTarget));
    // Parameter -1 names no knob of the model at position 3: 0..100, also
    // where a change on the unit lays the write on its way over the unit's
    // preset again.
    c.setExpCtrlParam(0, 0, 3, -1);
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMin[0], 0.0);
    EXPECT_DOUBLE_EQ(e.expTargetAlgorMax[0], 100.0);
    EXPECT_EQ(e.expTargetAlgorEffectNum[0], -1);
    // Plays a volume change made on the unit itself, for scene 2, while the pedal writes have not
    // been confirmed yet.
    PresetByteWriter volume;
    volume.i16(2);
    volume.i16(33);
    c.analysisData(A::sceneVolume, volume.data());
    EXPECT_EQ(c.currentPreset->scene.patchVol[2], 33);
    EXPECT_DOUBLE_EQ(c.currentPreset->exp.expTargetAlgorMin[0], 0.0);
    EXPECT_DOUBLE_EQ(c.currentPreset->exp.expTargetAlgorMax[0], 100.0);
    c.setExpTarget(3, 0, 1); // the Stage has three pedals
    c.setExpTarget(0, 4, 1);
    // Six accepted edits, one write each. The two calls with a pedal or target out of range add
    // none, and neither does the reply fed in between.
    EXPECT_EQ(cap.writes().size(), 6);
}

TEST(EditsAssign, CtrlSwitchRows)
{
    Capture cap;
    auto &c = freshControl();
    // Uses the last switch and the last slot, so the calls after it, with 5 and 12, are each just
    // one past the end.
    c.setCtrlSetting(4, 11, 1);
    EXPECT_TRUE(c.getCtrlSwitch(4, 11));
    EXPECT_FALSE(c.getCtrlSwitch(4, 10));
    c.setCtrlSetting(5, 0, 1);
    c.setCtrlSetting(0, 12, 1);
    ASSERT_EQ(cap.writes().size(), 1);
    // The switch number is followed by its whole row, one byte per slot, so slot 11 is the last
    // byte.
    EXPECT_EQ(cap.writes()[0].payload, hex("04 000000000000000000000001"));
}

// ---- Preset list -----------------------------------------------------------------------

TEST(EditsListOps, SelectionWrapsAndFetchesTheLatestPresetLater)
{
    ScaledClock clock(0.05);
    Capture cap;
    auto &c = freshControl();
    c.scene = 3;
    // The list has 300 places: 300 wraps to 0 and -1 to 299. Each selection is written at once,
    // but the preset data is asked for only after a delay.
    c.changeCurretIndex(300);
    EXPECT_EQ(c.scene, 0);
    EXPECT_EQ(c.index, 7) << "the index changes only when the preset is fetched";
    c.changeCurretIndex(-1);
    c.changeCurretIndex(42);
    ASSERT_TRUE(spinUntil([&] { return c.index == 42; }));
    // Keeps the event loop going after the index has changed, so that a second, late fetch would
    // still be captured.
    spinUntil([] { return false; }, 60);
    QList<QByteArray> requested;
    for (const Sent &s : cap.sent) {
        if (s.kind == PresetLink::Request && s.address == quint32(A::presetData))
            requested << s.payload;
    }
    EXPECT_EQ(requested, (QList<QByteArray>{hex("2a000000")})) << "only the latest selection is fetched";
    const QList<Sent> w = cap.writes();
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w[0].payload, hex("00000000"));
    EXPECT_EQ(w[1].payload, hex("2b010000"));
}

TEST(EditsListOps, MoveFollowsTheCurrentPresetAndItsConfirmationIsNotAppliedTwice)
{
    Capture cap;
    auto &c = freshControl();
    c.index = 3;
    // The target comes first, the source second. Entry 5 goes to the front and entries 0 to 4 move
    // down by one, so the current preset at 3 is found at 4.
    c.movePreset(0, 5);
    EXPECT_EQ(c.presetList[0].id, 1005);
    EXPECT_EQ(c.presetList[1].id, 1000);
    EXPECT_EQ(c.presetList[5].id, 1004);
    EXPECT_EQ(c.index, 4);
    const QList<VNPresetListModel> after = c.presetList;
    // Feeds the control's own write back as the unit's confirmation. Moving 5 to 0 once more would
    // bring id 1004 to the front and the index to 5.
    c.analysisData(A::presetMove, cap.writes().last().payload);
    EXPECT_EQ(c.presetList, after);
    EXPECT_EQ(c.index, 4);

    auto &d = freshControl();
    d.index = 3;
    d.movePreset(7, 3);
    // Here the current preset itself is moved, and the index goes with it.
    EXPECT_EQ(d.index, 7);
    EXPECT_EQ(d.presetList[7].id, 1003);
}

TEST(EditsListOps, CopyKeepsTheTargetsIdAndSaveRenamesOnlyTheCurrentPreset)
{
    Capture cap;
    auto &c = freshControl();
    c.presetList[2].patchType = "Jazz";
    c.presetList[2].author = "Ann";
    c.presetList[2].info = "warm";
    // Target first, source second, as with a move. Name, style, author and info are copied, while
    // the id belongs to the place and stays 1010.
    c.copyPreset(10, 2);
    EXPECT_EQ(c.presetList[10].name, "Preset 2");
    EXPECT_EQ(c.presetList[10].patchType, "Jazz");
    EXPECT_EQ(c.presetList[10].author, "Ann");
    EXPECT_EQ(c.presetList[10].info, "warm");
    EXPECT_EQ(c.presetList[10].id, 1010);
    const QList<VNPresetListModel> after = c.presetList;
    c.analysisData(A::presetCopy, cap.writes().last().payload);
    EXPECT_EQ(c.presetList, after) << "the unit's confirmation changes nothing more";

    // The fixture's current place is 7. Saving to 5 stores a copy elsewhere, so the name of the
    // preset being edited must not change.
    c.savePreset(5, "Lead");
    EXPECT_EQ(c.currentPreset->info.name, "Fixture");
    EXPECT_EQ(c.presetList[5].name, "Preset 5");
    c.savePreset(7, "Lead");
    EXPECT_EQ(c.currentPreset->info.name, "Lead");
    EXPECT_EQ(c.presetList[7].name, "Preset 7") << "the caller sets the list entry";
}

TEST(EditsListOps, RenameTellsThePagesAndChangesTheListOnlyForTheCurrentPreset)
{
    Capture cap;
    auto &c = freshControl();
    // Has to exist before the renames, since it records only signals emitted after its creation.
    QSignalSpy notices(&c, &VNModelPresetControl::localNotice);
    EXPECT_TRUE(c.presetRename(9, "Other"));
    EXPECT_EQ(c.presetList[9].name, "Preset 9");
    EXPECT_TRUE(c.presetRename(7, "Mine"));
    EXPECT_EQ(c.presetList[7].name, "Mine");
    EXPECT_EQ(c.currentPreset->info.name, "Mine");
    // Both renames give a notice, also the one that left the list alone, so pages must not take it
    // as proof of a changed entry.
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0][0].toUInt(), quint32(A::presetName));
    // A name longer than the field is cut to 17 bytes.
    c.presetRename(1, "A very long preset name");
    // Four bytes of location plus the name field. The text has 23 characters, so six are dropped.
    EXPECT_EQ(cap.writes().last().payload.size(), 4 + 17);
}

TEST(EditsListOps, LocationsOutsideTheListAreRefused)
{
    Capture cap;
    auto &c = freshControl();
    const QList<VNPresetListModel> before = c.presetList;
    // Places run from 0 to 299. For copy and move each of the two arguments is tried out of range,
    // since a check on only one would miss half the cases.
    c.deletePreset(300);
    c.copyPreset(300, 1);
    c.copyPreset(1, -1);
    c.movePreset(-1, 2);
    c.movePreset(2, 300);
    c.patchBindStyle("Rock", 300);
    c.savePreset(-1, "x");
    c.deleteUserIr(50);
    c.renameUserIr(-1, "x");
    EXPECT_TRUE(cap.writes().isEmpty());
    EXPECT_EQ(c.presetList, before);
}

TEST(EditsAssign, ListsFollowTheConnectedVariant)
{
    Capture cap;
    auto &c = freshControl();
    // The layout is global and is set back to the Stage at the end, because later tests count on
    // its sizes. The preset is built anew since its lists have to match the smaller unit.
    UnitLayout::set(PresetLayout::stomp());
    c.currentPreset = std::make_unique<VNModelPreset>(PresetLayout::stomp());
    EXPECT_TRUE(c.setFSSettings(2, "Tap Tempo"));
    EXPECT_FALSE(c.setFSSettings(3, "Tap Tempo")) << "the Stomp has three footswitches";
    c.setExpTarget(2, 0, 12); // two pedals
    c.setCtrlSetting(3, 0, 1); // three CTRL switches
    // The Stomp's scenes are 0 to 2, so 3, valid on the Stage, makes the volume edit that follows
    // a refused one.
    c.scene = 3;
    c.setVol(0.5); // three scenes
    ASSERT_EQ(cap.writes().size(), 1);
    // Three bytes instead of the Stage's seven: the row is as long as the unit has footswitches.
    EXPECT_EQ(cap.writes()[0].payload, hex("ff ff 0d"));
    UnitLayout::set(PresetLayout::stage());
}
