#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

#include <QDebug>

#include <cmath>

// Scene selection and the per-scene volume and tempo. The follow rules
// themselves (which scene's value an item shows, the first edit of a scene)
// live with the stores.

namespace {
enum Kind { kVolume = 0, kTempo = 1 };
// The unit keeps a scene's volume and tempo in int16 fields.
constexpr int kFieldMax = 32767;
} // namespace

int VNModelPresetControl::getActualShowSceneIndex(int kind, int i) const
{
    return getActualShowSceneIndexWithIndex(scene, kind, i);
}

void VNModelPresetControl::changeScene(int n)
{
    keepUnitPreset();
    scene = n;
    showSyncForms();
    PresetByteWriter w;
    w.i8(n);
    writeEdit(MessageAddress::currentScene, w.data());
}

void VNModelPresetControl::setVol(double volume)
{
    if (scene < 0 || scene > 4) {
        qCDebug(lcModel) << "scene index error";
        return;
    }
    if (!currentPreset || !validScene(scene))
        return;
    // The slider gives 0.0..1.0; the unit stores hundredths. Rounded, so that a
    // volume of 0.29 is stored as 29 and not cut down to 28.
    if (!std::isfinite(volume))
        return;
    const long x = std::lround(volume * 100.0);
    if (x < 0 || x > kFieldMax)
        return;
    keepUnitPreset();
    changeSceneToNotEmpty(scene, kVolume, scene);
    currentPreset->scene.patchVol[scene] = int(x);
    PresetByteWriter w;
    w.i16(scene);
    w.i16(int(x));
    writeEdit(MessageAddress::sceneVolume, w.data());
}

int VNModelPresetControl::getVol() const
{
    if (!currentPreset)
        return 0;
    const int shown = getActualShowSceneIndex(kVolume, scene);
    const auto &v = currentPreset->scene.patchVol;
    return shown >= 0 && shown < v.size() ? v[shown] : 0;
}

void VNModelPresetControl::setBpmWithInt(int tempo)
{
    if (scene < 0 || !currentPreset || !validScene(scene))
        return;
    if (tempo < 0 || tempo > kFieldMax)
        return;
    keepUnitPreset();
    changeSceneToNotEmpty(scene, kTempo, scene);
    currentPreset->scene.patchTempo[scene] = tempo;
    PresetByteWriter w;
    w.i16(scene);
    w.i16(tempo);
    writeEdit(MessageAddress::sceneTempo, w.data());
}

int VNModelPresetControl::getBpm() const
{
    if (!currentPreset)
        return 40;
    const int shown = getActualShowSceneIndex(kTempo, scene);
    const auto &t = currentPreset->scene.patchTempo;
    return shown >= 0 && shown < t.size() ? t[shown] : 40;
}
