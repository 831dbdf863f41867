#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

#include <QDebug>

// The user's edits of the effect chain: which slot a position holds, which
// model a slot runs, its states and parameters per scene, clearing and
// reordering. Each edit changes the preset first and then writes one message.
// A chain position without a slot (slot id -1) is no slot: nothing is stored
// and nothing is sent for it.

namespace {
constexpr int kParams = VNModelPresetControl::kParamsPerSlot;
constexpr int kIrCategory = 7;
// The unit needs this long between the two writes of a cleared slot.
constexpr int kClearPauseMs = 30;

bool inRange(const auto &list, qsizetype i)
{
    return i >= 0 && i < list.size();
}
} // namespace

void VNModelPresetControl::setEditCatalogue(VNModelManagerCenter *catalogue)
{
    setPresetEditCatalogue(catalogue);
}

bool VNModelPresetControl::editWritesPending() const
{
    return PresetEditOutbox::instance().pending();
}

void VNModelPresetControl::dropPendingEditWrites()
{
    PresetEditOutbox::instance().clear();
}

int VNModelPresetControl::getCurretCategoryID() const
{
    return getCurretCategoryID(selectModelIndex);
}

int VNModelPresetControl::getCurretCategoryID(int specifyId) const
{
    const int s = getSlotID(specifyId);
    if (s < 0)
        return -1;
    return getCategoryIDWithSlotID(s);
}

int VNModelPresetControl::getCurretAlgID() const
{
    return getCurretAlgID(selectModelIndex);
}

int VNModelPresetControl::getCurretAlgID(int specifyId) const
{
    if (!currentPreset)
        return 0;
    const int s = getSlotID(specifyId);
    if (s < 0)
        return -1;
    return getAlgIDWithSlotID(s);
}

int VNModelPresetControl::getModelSwitch(int sceneIndex, int slotId) const
{
    if (!currentPreset || !validSlot(slotId) || sceneIndex < 0)
        return 0;
    const int shown = getActualShowSceneIndexWithIndex(sceneIndex, 2, slotId);
    const qsizetype at = qsizetype(shown) * layout().slotCount + slotId;
    const auto &states = currentPreset->scene.effectSlotState;
    return inRange(states, at) ? states[at] : 0;
}

int VNModelPresetControl::IRSlotNum() const
{
    if (!currentPreset)
        return 0;
    int count = 0;
    const auto &mod = currentPreset->slot.mod;
    for (int s = 0; s < layout().slotCount && s < mod.size(); ++s) {
        if (mod[s] == kIrCategory)
            ++count;
    }
    return count;
}

void VNModelPresetControl::setSelectModelIndex(int position)
{
    selectModelIndex = position;
    Q_EMIT localNotice(MessageAddress::chainOrder, 0, QByteArray());
}

void VNModelPresetControl::setSelectModel(int slotId, int category, int algorithmId)
{
    if (!currentPreset)
        return;
    if (!validSlot(slotId)) {
        qCDebug(lcModel) << "setSelectModel: no slot at the selected position" << slotId;
        return;
    }
    keepUnitPreset();
    storeModelChoice(scene, slotId, category, algorithmId);
    setCurretAlgWithMsg(slotId, category, algorithmId);
}

void VNModelPresetControl::storeModelChoice(int sceneIndex, int slotId, int category, int algorithmId, int on)
{
    setCategoryID(slotId, category);

    // A freshly chosen model starts with its tempo-sync partners out of sync mode.
    if (VNModelManagerCenter *catalogue = presetEditCatalogue()) {
        if (const VNModelPtr model = catalogue->getModel(category, algorithmId)) {
            for (const VNKnobModelPtr &knob : std::as_const(model->knobs)) {
                if (knob && knob->type == VNKnobModel::Switch && knob->sync >= 0 && knob->sync < model->knobs.size()) {
                    if (const VNKnobModelPtr &partner = model->knobs.at(knob->sync))
                        partner->applySyncMode(false);
                }
            }
        }
    }

    // The slot the picker names is the one that gets the model, even should the
    // selection have moved meanwhile.
    auto &p = *currentPreset;
    p.slot.alg[slotId] = algorithmId;
    setDefaultParamWithAlgID(sceneIndex, slotId, algorithmId);
    resetSlotFollow(slotId);
    // The unit switches the new model on in the current scene after it
    // re-attaches the slot: that one state stays the scene's own.
    setModelSwitch(sceneIndex, slotId, on, false);

    const int n = layout().slotCount;
    const auto aims = [&](int target) { return target >= 0 && target < n && target < p.slot.seq.size() && p.slot.seq[target] == slotId; };
    for (int i = 0; i < 3 && i < p.qKnob.obj.size() && i < p.qKnob.param.size(); ++i) {
        if (aims(p.qKnob.obj[i]))
            p.qKnob.param[i] = 0;
    }
    auto &e = p.exp;
    for (int i = 0; i < n && i < e.expTargetAlgorObjectList.size() && i < e.expTargetAlgorEffectNum.size(); ++i) {
        if (aims(e.expTargetAlgorObjectList[i]))
            e.expTargetAlgorEffectNum[i] = 0;
    }
}

bool VNModelPresetControl::setCurretAlgID(int category, int algorithmId)
{
    if (!currentPreset)
        return false;
    const int s = getSlotID(selectModelIndex);
    if (!validSlot(s))
        return false;
    keepUnitPreset();
    currentPreset->slot.alg[s] = algorithmId;
    setDefaultParamWithAlgID(scene, s, algorithmId);
    setCurretAlgWithMsg(s, category, algorithmId);
    setModelSwitch(scene, s, 1, false);
    return true;
}

void VNModelPresetControl::setDefaultParamWithAlgID(int sceneIndex, int slotId, int algorithmId)
{
    if (!currentPreset || !validSlot(slotId))
        return;
    VNModelManagerCenter *catalogue = presetEditCatalogue();
    if (!catalogue)
        return;
    const VNModelPtr model = catalogue->getModel(currentPreset->slot.mod[slotId], algorithmId);
    if (!model)
        return;
    for (const VNKnobModelPtr &knob : std::as_const(model->knobs)) {
        if (knob && knob->id >= 0 && knob->id < kParams)
            setAlgParamValueWithScene(sceneIndex, slotId, knob->id, knob->defaultValue);
    }
}

void VNModelPresetControl::setCurretAlgWithMsg(int slotId, int category, int algorithmId)
{
    if (!validSlot(slotId))
        return;
    PresetByteWriter w;
    w.i8(slotId);
    w.i8(category);
    w.i32(algorithmId);
    w.i8(1);
    writeEdit(MessageAddress::slotModel, w.data());
}

void VNModelPresetControl::setCurretAlgStateWithScene(int sceneIndex, const QList<int> &states)
{
    keepUnitPreset();
    const int n = layout().slotCount;
    PresetByteWriter w;
    w.i8(sceneIndex);
    w.i8s(states, n, 0);
    writeEdit(MessageAddress::sceneSlotStates, w.data());
}

void VNModelPresetControl::algKnobChangeValue(int parameter, double value)
{
    if (!currentPreset)
        return;
    const int s = getSlotID(selectModelIndex);
    if (!validSlot(s) || parameter < 0 || parameter >= kParams || !validScene(scene))
        return;
    keepUnitPreset();
    setAlgParamValueWithScene(scene, s, parameter, value);
    storeSyncPartner(s, parameter, value);
    PresetByteWriter w;
    w.i16(s);
    w.i16(parameter);
    w.real(value);
    writeEdit(MessageAddress::slotParam, w.data());
}

void VNModelPresetControl::storeSyncPartner(int slotId, int parameter, double value)
{
    // The unit moves a tempo-sync switch's partner knob with the switch:
    // exactly 1.0 puts it at its note-value default, anything else back at its
    // own default, in the same scene. The mirror does so with the edit, as
    // the unit's confirmation of it is not applied.
    VNModelManagerCenter *catalogue = presetEditCatalogue();
    if (!catalogue)
        return;
    const VNModelPtr model = catalogue->getModel(currentPreset->slot.mod[slotId], currentPreset->slot.alg[slotId]);
    if (!model)
        return;
    for (qsizetype p = 0; p < model->knobs.size(); ++p) {
        const VNKnobModelPtr &knob = model->knobs.at(p);
        if (!knob || knob->id != parameter || knob->type != VNKnobModel::Switch || knob->sync < 0)
            continue;
        // Only the value: how the partner knob is shown is the catalogue's
        // business, switched over by the control that turned the switch.
        const VNKnobModelPtr partner = knob->sync < model->knobs.size() ? model->knobs.at(knob->sync) : nullptr;
        if (partner && partner->id >= 0 && partner->id < kParams)
            setAlgParamValueWithScene(scene, slotId, partner->id,
                                      value == 1.0 ? partner->syncDefault : partner->originDefaultValue);
        return;
    }
}

void VNModelPresetControl::algKnobChangeSyncValue(int category, int algorithmId, int knobId, double value)
{
    algKnobChangeSyncValueWithSlotID(category, getSlotID(selectModelIndex), algorithmId, knobId, value);
}

void VNModelPresetControl::algKnobChangeSyncValueWithSlotID(int category, int slotId, int algorithmId, int knobId,
                                                            double value)
{
    if (!currentPreset || !validSlot(slotId))
        return;
    VNModelManagerCenter *catalogue = presetEditCatalogue();
    if (!catalogue)
        return;
    // The catalogue numbers the partner by its position in the model's list.
    const int k = catalogue->getKnobIndex(category, algorithmId, knobId);
    if (k < 0)
        return;
    setAlgParamValueWithScene(scene, slotId, k, value);
}

bool VNModelPresetControl::deleteSlotData(int sceneIndex, int position)
{
    const int s = getSlotID(position);
    qCDebug(lcModel).noquote() << "toSlotID: translate: " + QString::number(s) + " --- before: " + QString::number(position);
    if (!currentPreset || !validSlot(s) || !validScene(sceneIndex))
        return false;
    keepUnitPreset();
    if (!clearSlotWithoutSend(sceneIndex, s))
        return false;
    // The mirror ends where the unit's confirmations of the two writes leave
    // it: the emptied slot's "off" is a switch in this scene, made after the
    // slot was re-attached (a scene without values of its own takes scene 0's
    // first), and the scene's parameters of the slot are then cleared.
    setModelSwitch(sceneIndex, s, 0, false);
    changePresetSelectParams(sceneIndex, s, QList<double>(kParams, -1.0));

    PresetByteWriter model;
    model.i8(s);
    model.i8(-1);
    model.i32(-1);
    model.i8(0);
    writeEdit(MessageAddress::slotModel, model.data());

    PresetByteWriter params;
    params.i16(sceneIndex);
    params.i16(s);
    params.reals({}, kParams, -1.0);
    writeEditAfterPause(kClearPauseMs, MessageAddress::sceneSlotParams, params.data());

    // Quick knobs aim at chain positions: the emptied position loses its knobs.
    resetQknobTarget(position);
    return true;
}

void VNModelPresetControl::effectChainReorder(int from, int to, bool swap)
{
    if (!currentPreset || from == to)
        return;
    auto &seq = currentPreset->slot.seq;
    const int n = layout().slotCount;
    // A drop on the left of the first position arrives as -1: a move in front
    // of position 0. A swap needs a real position on both sides.
    const int lowest = (!swap && from > to) ? -1 : 0;
    if (from < 0 || to < lowest || from >= seq.size() || to >= seq.size() || seq.size() < n)
        return;
    keepUnitPreset();
    if (swap) {
        seq.swapItemsAt(from, to);
    } else {
        const int moved = seq.takeAt(from);
        seq.insert(from < to ? to : to + 1, moved);
    }
    PresetByteWriter w;
    w.i8s(seq, n);
    writeEdit(MessageAddress::chainOrder, w.data());
}
