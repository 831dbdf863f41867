// The unit confirms each write under its own address with the same bytes, and
// the reply handlers apply the confirmation like any other reply. These cases
// feed the editor's own writes back as confirmations: none may change what
// the mirror shows.

#include "EditFixture.h"

#include "model/MessageAddress.h"

#include <gtest/gtest.h>

using namespace edits;
using A = MessageAddress;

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

// The confirmation of a scene 0 volume or tempo edit must not mark scene 0 as
// detached from itself (empty[0], bit 0 of the masks): no edit in scene 0 does.
TEST(EditsEchoes, ConfirmedSceneZeroVolumeAndTempoTouchNoMask)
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

// A switch writes the states the scene shows, not stale stored copies of
// slots that follow scene 0, so its confirmation changes no other slot.
TEST(EditsEchoes, ConfirmedSwitchKeepsWhatTheOtherSlotsShow)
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

// A switch to the state the scene already shows leaves the scene following:
// the write names no slot, so the unit cannot detach it either.
TEST(EditsEchoes, SwitchToTheShownStateLeavesTheSceneFollowing)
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
