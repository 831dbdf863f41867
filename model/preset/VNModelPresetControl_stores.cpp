/*
 * Keeps the scene, slot, pedal and switch lists of currentPreset. A scene other than 0 shows scene
 * 0's value of an item while the item's mask bit is set, and its own stored value once the bit is
 * cleared. Storing a switch state or a single parameter for such a scene first goes through
 * changeSceneToNotEmpty, which fills the scene from scene 0 once and then detaches that item.
 * Slot-wide stores write the lists directly and then reset or copy the slot's masks. Methods with
 * a send flag update the model first and then pass the same values to writeEdit.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"

// Scene-follow rules and the stores of slot data. Both the unit's replies and
// the user's edits change the preset through these, so the model has one code
// path for both directions. Indexes are checked here: a store outside a list
// does nothing.

namespace {
// The kind selects the follow mask and the meaning of the index i passed with it: unused for
// volume and tempo, a slot id for state, slot id * kParamsPerSlot + parameter for a parameter.
enum Kind { kVolume = 0, kTempo = 1, kState = 2, kParam = 3 };

bool inRange(const auto &list, qsizetype i)
{
    return i >= 0 && i < list.size();
}
} // namespace

// Tells whether scene s shows scene 0's value of an item. Without a preset, or for a scene whose
// empty flag is not 1, the answer is true whatever the masks hold, so callers fall back to scene
// 0.
bool VNModelPresetControl::getSceneFollow(int s, int kind, int i) const
{
    if (!currentPreset)
        return true;
    const auto &sc = currentPreset->scene;
    if (!inRange(sc.empty, s) || sc.empty[s] != 1)
        return true;
    // The masks are ints, so bits 0 to 30 are usable as positive values; a later scene counts as
    // following.
    if (s >= 31)
        return true;
    const int m = 1 << s;
    switch (kind) {
    case kVolume: return (sc.follow.vol & m) == m;
    case kTempo: return (sc.follow.bpm & m) == m;
    case kState: return !inRange(sc.follow.sta, i) || (sc.follow.sta[i] & m) == m;
    case kParam: return !inRange(sc.follow.para, i) || (sc.follow.para[i] & m) == m;
    default: return true;
    }
}

int VNModelPresetControl::getActualShowSceneIndexWithIndex(int s, int kind, int i) const
{
    return getSceneFollow(s, kind, i) ? 0 : s;
}

// Detaches one item of scene s from scene 0 by clearing its bit; it does not copy a value. For
// scene 2, m is 4, and a mask of 255 becomes 251, so the other scenes keep following.
void VNModelPresetControl::setSceneFollow(int s, int kind, int i)
{
    if (!currentPreset)
        return;
    auto &sc = currentPreset->scene;
    if (inRange(sc.empty, s))
        sc.empty[s] = 1;
    if (s < 0 || s >= 31)
        return;
    const int m = 1 << s;
    switch (kind) {
    case kVolume: sc.follow.vol &= ~m; break;
    case kTempo: sc.follow.bpm &= ~m; break;
    case kState:
        if (inRange(sc.follow.sta, i))
            sc.follow.sta[i] &= ~m;
        break;
    case kParam:
        if (inRange(sc.follow.para, i))
            sc.follow.para[i] &= ~m;
        break;
    default: break;
    }
}

// Prepares scene s for a value of its own and must run before that value is stored. Scene 0 is the
// base the others follow, so it is never detached.
void VNModelPresetControl::changeSceneToNotEmpty(int s, int kind, int i)
{
    if (!currentPreset || s == 0)
        return;
    auto &sc = currentPreset->scene;
    if (!inRange(sc.empty, s))
        return;
    // The copy from scene 0 runs once per scene; repeating it would overwrite values the scene
    // already holds.
    if (sc.empty[s] != 1) {
        const int n = layout().slotCount;
        if (inRange(sc.patchVol, s) && !sc.patchVol.isEmpty())
            sc.patchVol[s] = sc.patchVol[0];
        if (inRange(sc.patchTempo, s) && !sc.patchTempo.isEmpty())
            sc.patchTempo[s] = sc.patchTempo[0];
        for (int j = 0; j < n; ++j) {
            if (inRange(sc.effectSlotState, qsizetype(s) * n + j) && inRange(sc.effectSlotState, j))
                sc.effectSlotState[s * n + j] = sc.effectSlotState[j];
        }
        const qsizetype block = qsizetype(n) * kParamsPerSlot;
        for (qsizetype j = 0; j < block; ++j) {
            // Checking the target index is enough: s is above 0 here, so the source index j is
            // smaller.
            if (inRange(sc.effectSlotAlgroParam, s * block + j))
                sc.effectSlotAlgroParam[s * block + j] = sc.effectSlotAlgroParam[j];
        }
        sc.empty[s] = 1;
    }
    // Detaches just the edited item. The other copied values stay hidden behind their mask bits
    // until they are edited too.
    setSceneFollow(s, kind, i);
}

// Makes the slot's state and parameters follow scene 0 again in scenes 0 to 7, the bits that 255
// sets. Stored values are not touched.
void VNModelPresetControl::resetSlotFollow(int slotId)
{
    if (!currentPreset)
        return;
    auto &f = currentPreset->scene.follow;
    if (inRange(f.sta, slotId))
        f.sta[slotId] = 255;
    for (int k = 0; k < kParamsPerSlot; ++k) {
        if (inRange(f.para, qsizetype(slotId) * kParamsPerSlot + k))
            f.para[slotId * kParamsPerSlot + k] = 255;
    }
}

void VNModelPresetControl::copySlotFollow(int from, int to)
{
    if (!currentPreset)
        return;
    auto &f = currentPreset->scene.follow;
    if (inRange(f.sta, from) && inRange(f.sta, to))
        f.sta[to] = f.sta[from];
    for (int k = 0; k < kParamsPerSlot; ++k) {
        const qsizetype a = qsizetype(from) * kParamsPerSlot + k;
        const qsizetype b = qsizetype(to) * kParamsPerSlot + k;
        if (inRange(f.para, a) && inRange(f.para, b))
            f.para[b] = f.para[a];
    }
}

// Index into the flat list ordered by scene, slot, parameter. With 12 slots of 25 parameters,
// scene 2, slot 3, parameter 4 gives 600 + 75 + 4 = 679. Nothing is checked here, so callers test
// the result or its parts.
int VNModelPresetControl::getAlgParamStartIndex(int s, int slotId, int parameter) const
{
    return s * layout().slotCount * kParamsPerSlot + slotId * kParamsPerSlot + parameter;
}

// The result is false whether or not the category was stored, so it does not report success.
bool VNModelPresetControl::setCategoryID(int slotId, int category)
{
    if (currentPreset && inRange(currentPreset->slot.mod, slotId))
        currentPreset->slot.mod[slotId] = category;
    return false;
}

bool VNModelPresetControl::setAlgIDWithSlotID(int slotId, int algorithmId)
{
    if (currentPreset && inRange(currentPreset->slot.alg, slotId))
        currentPreset->slot.alg[slotId] = algorithmId;
    return false;
}

// With send, the whole row of shown states is stored and written, since the message carries every
// slot of the scene. Without send, only this slot is stored and detached.
bool VNModelPresetControl::setModelSwitch(int s, int slotId, int on, bool send)
{
    if (!currentPreset)
        return false;
    const int n = layout().slotCount;
    auto &states = currentPreset->scene.effectSlotState;
    const qsizetype at = qsizetype(s) * n + slotId;
    if (slotId < 0 || slotId >= n || s < 0 || !inRange(states, at))
        return false;
    if (send) {
        keepUnitPreset();
        // The unit takes the scene's states as written, so they are the ones
        // the scene shows (not stale copies of slots that follow scene 0), and
        // the mirror stores them by the unit's own rule: its confirmation then
        // changes nothing, and a switch to the shown state detaches no slot.
        QList<int> shown(n);
        for (int i = 0; i < n; ++i)
            shown[i] = i == slotId ? on : getModelSwitch(s, i);
        storeSceneStates(s, shown);
        PresetByteWriter w;
        w.i8(s);
        w.i8s(shown, n);
        writeEdit(MessageAddress::sceneSlotStates, w.data());
        return false;
    }
    // Must come before the store: on a scene's first edit it copies scene 0 over the whole scene
    // and would wipe the new state.
    changeSceneToNotEmpty(s, kState, slotId);
    states[at] = on;
    return false;
}

// Stores a full row of states for scene s, detaching only slots whose shown value changes or
// differs from scene 0. A row shorter than the slot count is rejected as a whole.
void VNModelPresetControl::storeSceneStates(int s, const QList<int> &states)
{
    if (!currentPreset)
        return;
    const int n = layout().slotCount;
    auto &sc = currentPreset->scene;
    auto &stored = sc.effectSlotState;
    if (s < 0 || states.size() < n || stored.size() < qsizetype(s + 1) * n)
        return;
    // A scene without values of its own shows scene 0's: what it stores is
    // stale and is not compared.
    const bool own = inRange(sc.empty, s) && sc.empty[s] == 1;
    for (int i = 0; i < n; ++i) {
        const int base = stored[i];
        const int before = own ? stored[s * n + i] : base;
        // With scene 0 at 1 and the scene's own state at 1, a new 1 keeps the slot following; a
        // new 0 detaches it, and so does a new 1 over an own 0. A first detach that copies scene 0
        // cannot harm earlier slots of this loop, because those equal scene 0's states.
        if (states[i] != before || states[i] != base)
            changeSceneToNotEmpty(s, kState, i);
        stored[s * n + i] = states[i];
    }
}

void VNModelPresetControl::setAlgParamValueWithScene(int s, int slotId, int parameter, double value)
{
    if (!currentPreset || parameter < 0 || parameter >= kParamsPerSlot || slotId < 0
        || slotId >= layout().slotCount)
        return;
    const qsizetype at = getAlgParamStartIndex(s, slotId, parameter);
    if (s < 0 || !inRange(currentPreset->scene.effectSlotAlgroParam, at))
        return;
    // Runs before the store for the same reason as in setModelSwitch. The mask index has no scene
    // part: slot 3, parameter 4 is 79 with 25 parameters per slot.
    changeSceneToNotEmpty(s, kParam, slotId * kParamsPerSlot + parameter);
    currentPreset->scene.effectSlotAlgroParam[at] = value;
}

// Replaces a slot's leading parameters in one scene without touching follow masks or the empty
// flag. A short list leaves the remaining parameters as they were; extra entries are ignored.
void VNModelPresetControl::changePresetSelectParams(int s, int slotId, const QList<double> &params)
{
    if (!currentPreset || slotId < 0 || slotId >= layout().slotCount || s < 0)
        return;
    auto &all = currentPreset->scene.effectSlotAlgroParam;
    for (int k = 0; k < kParamsPerSlot && k < params.size(); ++k) {
        const qsizetype at = getAlgParamStartIndex(s, slotId, k);
        if (inRange(all, at))
            all[at] = params[k];
    }
}

// Copies slot from onto slot to: category, algorithm, and the states and parameters of each scene.
// The chain order in seq is unchanged.
bool VNModelPresetControl::parseSlot(int from, int to)
{
    if (!currentPreset || !validSlot(from) || !validSlot(to))
        return false;
    auto &p = *currentPreset;
    const int n = layout().slotCount;
    p.slot.mod[to] = p.slot.mod[from];
    p.slot.alg[to] = p.slot.alg[from];
    // Each scene's stored state is copied from the source's own scene; the
    // follow masks are copied below, so the target shows what the source shows.
    // Resolving through the target's old masks would let a later scene's value
    // land on scene 0.
    for (int i = 0; i < layout().sceneCount; ++i) {
        const qsizetype src = from + qsizetype(i) * n;
        const qsizetype dst = to + qsizetype(i) * n;
        if (inRange(p.scene.effectSlotState, src) && inRange(p.scene.effectSlotState, dst))
            p.scene.effectSlotState[dst] = p.scene.effectSlotState[src];
        for (int k = 0; k < kParamsPerSlot; ++k) {
            const qsizetype a = getAlgParamStartIndex(i, from, k);
            const qsizetype b = getAlgParamStartIndex(i, to, k);
            if (inRange(p.scene.effectSlotAlgroParam, a) && inRange(p.scene.effectSlotAlgroParam, b))
                p.scene.effectSlotAlgroParam[b] = p.scene.effectSlotAlgroParam[a];
        }
    }
    copySlotFollow(from, to);
    return true;
}

// Loads a slot with new contents for all scenes at once, then makes it follow scene 0 again. Scene
// 0 gets the state in any case, as its index is slotId on both branches.
bool VNModelPresetControl::parseSlotData(int slotId, int category, int state, int algorithmId,
                                         const QList<double> &params, bool send)
{
    if (!currentPreset || !validSlot(slotId))
        return false;
    if (send)
        keepUnitPreset();
    auto &p = *currentPreset;
    const int n = layout().slotCount;
    p.slot.mod[slotId] = category;
    p.slot.alg[slotId] = algorithmId;
    for (int i = 0; i < layout().sceneCount; ++i) {
        // With 12 slots, slot 3 of a following scene writes index 3, while a detached scene 2
        // writes index 27.
        const qsizetype at = getSceneFollow(i, kState, slotId) ? slotId : slotId + qsizetype(i) * n;
        if (inRange(p.scene.effectSlotState, at))
            p.scene.effectSlotState[at] = state;
        for (int k = 0; k < kParamsPerSlot && k < params.size(); ++k) {
            const qsizetype pa = getAlgParamStartIndex(i, slotId, k);
            if (inRange(p.scene.effectSlotAlgroParam, pa))
                p.scene.effectSlotAlgroParam[pa] = params[k];
        }
    }
    // Has to follow the loop, which still reads the old state masks.
    resetSlotFollow(slotId);
    if (send) {
        PresetByteWriter w;
        w.i16(slotId);
        w.i8(category);
        w.i8(state);
        w.i32(algorithmId);
        w.reals(params, int(params.size()));
        writeEdit(MessageAddress::slotData, w.data());
    }
    return true;
}

// Empties a slot in the model only: category and algorithm become -1, the state shown in scene s
// becomes 0, and scene s's parameters become -1.
bool VNModelPresetControl::clearSlotWithoutSend(int s, int slotId)
{
    if (!currentPreset || !validSlot(slotId) || s < 0)
        return false;
    auto &p = *currentPreset;
    const int n = layout().slotCount;
    p.slot.mod[slotId] = -1;
    p.slot.alg[slotId] = -1;
    // Resolved while the old masks still stand; resetSlotFollow below changes the answer for a
    // detached scene.
    const int shown = getActualShowSceneIndexWithIndex(s, kState, slotId);
    const qsizetype st = qsizetype(shown) * n + slotId;
    if (inRange(p.scene.effectSlotState, st))
        p.scene.effectSlotState[st] = 0;
    for (int k = 0; k < kParamsPerSlot; ++k) {
        const qsizetype at = getAlgParamStartIndex(s, slotId, k);
        if (inRange(p.scene.effectSlotAlgroParam, at))
            p.scene.effectSlotAlgroParam[at] = -1.0;
    }
    resetSlotFollow(slotId);
    return true;
}

void VNModelPresetControl::storeSlotCleared(int s, int slotId, int category, int algorithmId, int on)
{
    if (!currentPreset || !validSlot(slotId) || s < 0)
        return;
    auto &p = *currentPreset;
    const int n = layout().slotCount;
    setCategoryID(slotId, category);
    setAlgIDWithSlotID(slotId, algorithmId);
    const qsizetype st = qsizetype(getActualShowSceneIndexWithIndex(s, kState, slotId)) * n + slotId;
    if (inRange(p.scene.effectSlotState, st))
        p.scene.effectSlotState[st] = 0;
    resetSlotFollow(slotId);
    // Comes after the mask reset, which would otherwise undo the detachment this call makes for a
    // scene other than 0.
    setModelSwitch(s, slotId, on, false);
    // Quick knobs aim at chain positions: the emptied slot's loses its knobs.
    const qsizetype position = p.slot.seq.indexOf(slotId);
    if (position >= 0)
        resetQknobTarget(int(position));
}

// Takes a chain position, while the slot lists are indexed by slot id, so the position is
// translated first.
bool VNModelPresetControl::deleteSlotDataWithOutSenc(int s, int position)
{
    return clearSlotWithoutSend(s, getSlotID(position));
}

void VNModelPresetControl::setExpControlAllParam(int pedal, int target, int value, int parameter)
{
    if (!currentPreset || target < 0 || target > 3 || pedal < 0)
        return;
    auto &e = currentPreset->exp;
    // Each pedal owns four consecutive entries: pedal 1, target 2 is index 6. Both lists are
    // checked before either is written, so target and parameter stay paired.
    const qsizetype j = qsizetype(pedal) * 4 + target;
    if (!inRange(e.expTargetAlgorObjectList, j) || !inRange(e.expTargetAlgorEffectNum, j))
        return;
    e.expTargetAlgorObjectList[j] = value;
    e.expTargetAlgorEffectNum[j] = parameter;
}

bool VNModelPresetControl::setExpRange(int pedal, int target, double min, double max, double curve, bool send)
{
    if (!currentPreset || target < 0 || target > 3 || pedal < 0)
        return false;
    auto &e = currentPreset->exp;
    const qsizetype j = qsizetype(pedal) * 4 + target;
    if (!inRange(e.expTargetAlgorMin, j) || !inRange(e.expTargetAlgorMax, j) || !inRange(e.expTargetAlgorCurve, j))
        return false;
    // Reached only after every check has passed, so a rejected range is neither stored nor sent.
    if (send)
        keepUnitPreset();
    e.expTargetAlgorMin[j] = min;
    e.expTargetAlgorMax[j] = max;
    e.expTargetAlgorCurve[j] = curve;
    if (send) {
        PresetByteWriter w;
        w.i16(pedal);
        w.i16(target);
        w.real(min);
        w.real(max);
        w.real(curve);
        writeEdit(MessageAddress::expRange, w.data());
    }
    return true;
}

// Takes one signed byte per slot for a switch; a byte 0xFF is stored as -1, and bytes past the
// slot count are ignored.
bool VNModelPresetControl::setCtrlsSetting(int ctrl, QByteArrayView bytes)
{
    const int n = layout().slotCount;
    if (!currentPreset || ctrl < 0 || bytes.size() < n)
        return false;
    auto &targets = currentPreset->ctrl.ctrlTargetSlot;
    // Testing the last index covers the whole row: with 12 slots, switch 1 fills 12 to 23 and 23
    // is tested.
    if (!inRange(targets, qsizetype(ctrl) * n + n - 1))
        return false;
    for (int i = 0; i < n; ++i)
        targets[ctrl * n + i] = static_cast<qint8>(bytes[i]);
    return true;
}
