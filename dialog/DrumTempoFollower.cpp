#include "dialog/DrumTempoFollower.h"

#include "dialog/DrumAlertLogic.h"
#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

DrumTempoFollower& DrumTempoFollower::instance()
{
    // Never destroyed: it must outlive every pop-up and every notice of the run.
    static DrumTempoFollower* follower = new DrumTempoFollower;
    return *follower;
}

DrumTempoFollower::DrumTempoFollower()
{
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (e.address == MessageAddress::currentScene)
            onSceneNotice();
    });
}

void DrumTempoFollower::onSceneNotice()
{
    auto& drum = GlobalDataStruct::sharedInstance().drum;
    const auto& control = VNModelPresetControl::sharedInstance();
    if (drum.sync != 1 || !control.currentPreset)
        return;
    // The scene's own entry, not the scene-follow rule of the tempo display.
    const auto tempo = DrumAlertLogic::sceneTempo(control.currentPreset->scene.patchTempo, control.scene);
    if (!tempo)
        return;
    drum.bpm = *tempo;
    ++m_follows;
    Q_EMIT tempoFollowed(*tempo);
}
