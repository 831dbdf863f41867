#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/KnobForms.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"
#include "model/VNBaseDefine.h"

#include <QDebug>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

// Footswitch functions, quick-access knobs, expression pedal targets and CTRL
// switch rows of the current preset.

namespace {
// The last slot target, the code of "B6 On/Off".
constexpr int kLastSlotTarget = 11;
constexpr int kPatchTempo = 13;

bool inRange(const auto &list, qsizetype i)
{
    return i >= 0 && i < list.size();
}

// The footswitch function code of a (translated) name, or nothing.
std::optional<int> fsCode(const QString &name)
{
    const int code = VNBaseDefine::getFsValueWithName(name);
    return code == -2 ? std::nullopt : std::optional<int>(code);
}

struct SlotModel
{
    int mode = -1;
    int effect = -1;
};

// pedal, control, target, the target slot's category and algorithm, parameter.
QByteArray expTargetPayload(int pedal, int control, int target, SlotModel m, int parameter)
{
    PresetByteWriter w;
    w.i8(pedal);
    w.i8(control);
    w.i8(target);
    w.i8(m.mode);
    w.i32(m.effect);
    w.i8(parameter);
    return w.data();
}
} // namespace

bool VNModelPresetControl::setFSSettings(int footswitch, const QString &functionName)
{
    if (!currentPreset)
        return false;
    auto &click = currentPreset->fs.click;
    const int count = layout().footswitchCount;
    if (footswitch < 0 || footswitch >= count || !inRange(click, footswitch))
        return false;
    // A name the table does not know has no code the unit could store.
    const std::optional<int> code = fsCode(functionName);
    if (!code) {
        qWarning().noquote() << "setFSSettings: unknown footswitch function" << functionName << "not sent";
        return false;
    }
    keepUnitPreset();
    click[footswitch] = *code;
    PresetByteWriter w;
    w.i8s(click, count);
    writeEdit(MessageAddress::footswitchFunctions, w.data());
    return true;
}

// Category and algorithm of the slot at a chain position, -1 and -1 for any
// other target.
static SlotModel slotModelAt(const VNModelPresetControl &c, int target, int bound)
{
    if (target < 0 || target > bound)
        return {};
    const int s = c.getSlotID(target);
    if (s < 0)
        return {};
    return {c.getCategoryIDWithSlotID(s), c.getAlgIDWithSlotID(s)};
}

// The range of the knob at `position` of the slot at chain position `target`
// (a slot target), in the form that slot's tempo-sync switch gives it.
static std::optional<std::pair<double, double>> slotKnobRange(const VNModelPresetControl &c, int target, int position)
{
    if (target < 0 || target > kLastSlotTarget)
        return std::nullopt;
    return KnobForms::rangeOf(c, c.getSlotID(target), position);
}

void VNModelPresetControl::setQKnobTarget(int knob, int target)
{
    if (!currentPreset)
        return;
    auto &q = currentPreset->qKnob;
    if (!inRange(q.obj, knob) || !inRange(q.param, knob))
        return;
    keepUnitPreset();
    q.obj[knob] = target;
    qCDebug(lcModel).noquote() << "qknobIndex: " + QString::number(knob) + ",target: " + QString::number(target);
    const bool slotTarget = target >= 0 && target < layout().slotCount;
    const SlotModel m = slotTarget ? slotModelAt(*this, target, layout().slotCount - 1) : SlotModel{};
    const int p = slotTarget ? 0 : -1;
    q.param[knob] = p;
    PresetByteWriter w;
    w.i8(knob);
    w.i8(target);
    w.i8(m.mode);
    w.i32(m.effect);
    w.i8(p);
    writeEdit(MessageAddress::quickKnobAssign, w.data());
}

void VNModelPresetControl::setQKnobParam(int knob, int parameter)
{
    if (!currentPreset)
        return;
    auto &q = currentPreset->qKnob;
    if (!inRange(q.obj, knob) || !inRange(q.param, knob))
        return;
    keepUnitPreset();
    q.param[knob] = parameter;
    const int t = q.obj[knob];
    const SlotModel m = slotModelAt(*this, t, layout().slotCount - 1);
    // A parameter change carries the parameter in two bytes.
    PresetByteWriter w;
    w.i8(knob);
    w.i8(t);
    w.i8(m.mode);
    w.i32(m.effect);
    w.i16(parameter);
    writeEdit(MessageAddress::quickKnobAssign, w.data());
}

void VNModelPresetControl::resetQknobTarget(int target)
{
    if (!currentPreset)
        return;
    auto &obj = currentPreset->qKnob.obj;
    for (int i = 0; i < 3 && i < obj.size(); ++i) {
        if (obj[i] == target)
            obj[i] = -1;
    }
}

void VNModelPresetControl::setExpTarget(int pedal, int control, int target)
{
    if (!currentPreset || pedal < 0 || control < 0 || control > 3)
        return;
    auto &e = currentPreset->exp;
    const qsizetype j = qsizetype(pedal) * 4 + control;
    if (!inRange(e.expTargetAlgorObjectList, j) || !inRange(e.expTargetAlgorEffectNum, j)
        || !inRange(e.expTargetAlgorCurve, j))
        return;
    keepUnitPreset();
    e.expTargetAlgorObjectList[j] = target;
    SlotModel m;
    int param = -1;
    if (target >= 0) {
        double lo = target == kPatchTempo ? 40.0 : 0.0;
        double hi = target == kPatchTempo ? 300.0 : 100.0;
        if (target <= kLastSlotTarget) {
            m = slotModelAt(*this, target, kLastSlotTarget);
            if (const auto range = slotKnobRange(*this, target, 0))
                std::tie(lo, hi) = *range;
            param = 0;
        }
        setExpRange(pedal, control, lo, hi, e.expTargetAlgorCurve[j], false);
    }
    // The unit keeps the parameter the write names, -1 for a target without
    // parameters; the mirror keeps the same, so the confirmation changes nothing.
    e.expTargetAlgorEffectNum[j] = param;
    writeEdit(MessageAddress::expTarget, expTargetPayload(pedal, control, target, m, param));
}

void VNModelPresetControl::setExpCtrlParam(int pedal, int control, int target, int parameter)
{
    if (!currentPreset || pedal < 0 || control < 0 || control > 3)
        return;
    auto &e = currentPreset->exp;
    const qsizetype j = qsizetype(pedal) * 4 + control;
    if (!inRange(e.expTargetAlgorEffectNum, j) || !inRange(e.expTargetAlgorCurve, j)
        || !inRange(e.expTargetAlgorObjectList, j))
        return;
    keepUnitPreset();
    e.expTargetAlgorEffectNum[j] = parameter;
    // The unit keeps the target the write names, as the mirror does.
    e.expTargetAlgorObjectList[j] = target;
    SlotModel m;
    if (target >= 0 && target <= kLastSlotTarget) {
        m = slotModelAt(*this, target, kLastSlotTarget);
        const auto [lo, hi] = slotKnobRange(*this, target, parameter).value_or(std::make_pair(0.0, 100.0));
        setExpRange(pedal, control, lo, hi, e.expTargetAlgorCurve[j], false);
    }
    writeEdit(MessageAddress::expTarget, expTargetPayload(pedal, control, target, m, parameter));
}

void VNModelPresetControl::storeExpTarget(int pedal, int control, int target, int parameter)
{
    if (!currentPreset || pedal < 0 || control < 0 || control > 3)
        return;
    auto &e = currentPreset->exp;
    const qsizetype j = qsizetype(pedal) * 4 + control;
    if (!inRange(e.expTargetAlgorCurve, j))
        return;
    setExpControlAllParam(pedal, control, target, parameter);
    // The unit gives a slot target the range of the named parameter of the
    // model that runs at that chain position when the write arrives (0..100
    // when the model has no knob there, as for parameter -1), and a newly
    // chosen target without parameters its own range; a parameter change of
    // another target keeps the range.
    if (target >= 0 && target <= kLastSlotTarget) {
        const auto [lo, hi] = slotKnobRange(*this, target, parameter).value_or(std::make_pair(0.0, 100.0));
        setExpRange(pedal, control, lo, hi, e.expTargetAlgorCurve[j], false);
    } else if (target >= 0 && parameter < 0) {
        setExpRange(pedal, control, target == kPatchTempo ? 40.0 : 0.0, target == kPatchTempo ? 300.0 : 100.0,
                    e.expTargetAlgorCurve[j], false);
    }
}

double VNModelPresetControl::getExpRangeValue(int pedal, int control, int which) const
{
    if (!currentPreset || pedal < 0 || control < 0 || control > 3)
        return 0.0;
    const auto &e = currentPreset->exp;
    const qsizetype j = qsizetype(pedal) * 4 + control;
    const QList<double> *list = which == 0 ? &e.expTargetAlgorMin
                                : which == 1 ? &e.expTargetAlgorMax
                                : which == 2 ? &e.expTargetAlgorCurve
                                             : nullptr;
    return list && inRange(*list, j) ? list->at(j) : 0.0;
}

void VNModelPresetControl::setCtrlSetting(int ctrl, int slotId, int value)
{
    if (!currentPreset)
        return;
    const int n = layout().slotCount;
    auto &targets = currentPreset->ctrl.ctrlTargetSlot;
    if (ctrl < 0 || ctrl >= layout().ctrlCount || slotId < 0 || slotId >= n
        || !inRange(targets, qsizetype(ctrl) * n + n - 1))
        return;
    keepUnitPreset();
    targets[ctrl * n + slotId] = value;
    PresetByteWriter w;
    w.i8(ctrl);
    w.i8s(targets.mid(qsizetype(ctrl) * n, n), n);
    writeEdit(MessageAddress::ctrlSwitches, w.data());
}

bool VNModelPresetControl::getCtrlSwitch(int ctrl, int slotId) const
{
    if (!currentPreset || ctrl < 0 || slotId < 0 || slotId >= layout().slotCount)
        return false;
    const auto &targets = currentPreset->ctrl.ctrlTargetSlot;
    const qsizetype at = qsizetype(ctrl) * layout().slotCount + slotId;
    return inRange(targets, at) && targets[at] == 1;
}

// The form of a tempo-sync pair's partner knob, shared by the pedal ranges
// above and the parameter view (KnobForms.h).

namespace KnobForms {

bool showsNoteValues(const VNModelPresetControl &control, int slotId, const VNModel &model, int position)
{
    const int sw = model.syncSwitchOf(position);
    if (sw < 0 || !control.currentPreset)
        return false;
    return control.getAlgParamValue(control.scene, slotId, model.knobs.at(sw)->id) == 1.0;
}

VNKnobModel::Form formOf(const VNModelPresetControl &control, int slotId, const VNModel &model, int position)
{
    if (position < 0 || position >= model.knobs.size() || !model.knobs.at(position))
        return {};
    const VNKnobModel &knob = *model.knobs.at(position);
    // Only a partner has two forms; any other knob keeps the catalogue's values.
    if (model.syncSwitchOf(position) < 0)
        return {knob.codeing, knob.displayMin, knob.displayMax, knob.step, knob.defaultValue};
    return knob.form(showsNoteValues(control, slotId, model, position));
}

std::optional<std::pair<double, double>> rangeOf(const VNModelPresetControl &control, int slotId, int position)
{
    VNModelManagerCenter *catalogue = presetEditCatalogue();
    if (!catalogue || slotId < 0)
        return std::nullopt;
    const VNModelPtr model =
        catalogue->getModel(control.getCategoryIDWithSlotID(slotId), control.getAlgIDWithSlotID(slotId));
    if (!model || position < 0 || position >= model->knobs.size() || !model->knobs.at(position))
        return std::nullopt;
    const VNKnobModel::Form f = formOf(control, slotId, *model, position);
    return std::make_pair(f.displayMin, f.displayMax);
}

} // namespace KnobForms
