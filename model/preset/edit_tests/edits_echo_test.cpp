// The unit confirms each write under its own address with the same bytes, and
// the reply handlers apply the confirmation like any other reply. These cases
// feed the editor's own writes back as confirmations. Those named DISABLED_
// show confirmations that still change the mirror; each names the handler or
// edit that needs to change before it can be enabled.

#include "EditFixture.h"

#include "model/MessageAddress.h"

#include <gtest/gtest.h>

using namespace edits;
using A = MessageAddress;

namespace {

// Every write captured so far, handed back as the unit's confirmation.
void confirmAll(VNModelPresetControl &c, Capture &cap)
{
    for (const Sent &w : cap.writes())
        c.analysisData(w.address, w.payload);
    cap.sent.clear();
}

} // namespace

// A confirmed model choice: the unit holds the new model's on/off as the
// current scene's own, the parameters follow scene 0 again, and the mirror
// ends the same way.
TEST(EditsEchoes, ConfirmedModelChoiceHoldsTheSwitchInTheScene)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    c.setSelectModelIndex(1);
    c.setSelectModel(c.getSlotID(1), kBoost, kBoostAlg);
    confirmAll(c, cap);
    const auto &sc = c.currentPreset->scene;
    EXPECT_EQ(sc.follow.sta[1] & 0xFF, 0xFF & ~(1 << 2));
    EXPECT_EQ(sc.follow.para[1 * 25] & 0xFF, 0xFF);
    EXPECT_EQ(c.getModelSwitch(2, 1), 1);
}

// onSceneVolume / onSceneTempo: the confirmation of a scene 0 edit marks
// scene 0 as detached from itself (empty[0] := 1, bit 0 of the mask cleared),
// which no edit in scene 0 does and the unit does not do.
TEST(EditsEchoes, DISABLED_ConfirmedSceneZeroVolumeAndTempoTouchNoMask)
{
    Capture cap;
    auto &c = freshControl();
    const VNModelPresetScene before = c.currentPreset->scene;
    c.setVol(0.8);
    c.setBpmWithInt(90);
    confirmAll(c, cap);
    const auto &sc = c.currentPreset->scene;
    EXPECT_EQ(sc.follow.vol, before.follow.vol);
    EXPECT_EQ(sc.follow.bpm, before.follow.bpm);
    EXPECT_EQ(sc.empty, before.empty);
    EXPECT_EQ(sc.patchVol[0], 80);
    EXPECT_EQ(sc.patchTempo[0], 90);
}

// setModelSwitch writes the stored states of the scene, also the stale ones
// of slots that follow scene 0; the confirmation then detaches those slots
// with their stale state, so switching one slot changes what another shows.
TEST(EditsEchoes, DISABLED_ConfirmedSwitchKeepsWhatTheOtherSlotsShow)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    c.setVol(0.6); // scene 2 takes its copy of scene 0: slot 3 on
    c.changeScene(0);
    c.setModelSwitch(0, 3, 0, true); // scene 2 follows slot 3: it shows off now
    c.changeScene(2);
    confirmAll(c, cap);
    ASSERT_EQ(c.getModelSwitch(2, 3), 0);
    c.setModelSwitch(2, 5, 1, true);
    confirmAll(c, cap);
    EXPECT_EQ(c.getModelSwitch(2, 5), 1);
    EXPECT_EQ(c.getModelSwitch(2, 3), 0) << "slot 3 was not switched";
}

// A switch to the state the scene already shows detaches the slot in the
// mirror, while the write (the scene's states, no slot named) tells the unit
// nothing changed.
TEST(EditsEchoes, DISABLED_SwitchToTheShownStateLeavesTheSceneFollowing)
{
    Capture cap;
    auto &c = freshControl();
    c.changeScene(2);
    const VNModelPresetScene before = c.currentPreset->scene;
    c.setModelSwitch(2, 0, c.getModelSwitch(2, 0), true);
    confirmAll(c, cap);
    EXPECT_EQ(c.currentPreset->scene.follow.sta, before.follow.sta);
    EXPECT_EQ(c.currentPreset->scene.empty, before.empty);
}
