/*
 * Decides which of its two forms a knob has at the moment and derives its display range from that.
 * rangeOf finds the model through the catalogue and asks formOf, which in turn asks
 * showsNoteValues for the state of the sync switch. Nothing is cached here.
 */
#include "model/preset/KnobForms.h"

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

namespace KnobForms {

bool showsNoteValues(const VNModelPresetControl &control, int slotId, const VNModel &model, int position)
{
    const int sw = model.syncSwitchOf(position);
    // A negative index means the knob has no sync switch; without a preset, a partner falls back
    // to its own form.
    if (sw < 0 || !control.currentPreset)
        return false;
    return control.getAlgParamValue(control.scene, slotId, model.knobs.at(sw)->id) == 1.0;
}

VNKnobModel::Form formOf(const VNModelPresetControl &control, int slotId, const VNModel &model, int position)
{
    // Must come before the dereference below, since a position may be out of range or hold a null
    // knob.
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
    // Repeats the check in formOf, whose empty form would otherwise be returned as if it were a
    // real range.
    if (!model || position < 0 || position >= model->knobs.size() || !model->knobs.at(position))
        return std::nullopt;
    const VNKnobModel::Form f = formOf(control, slotId, *model, position);
    return std::make_pair(f.displayMin, f.displayMax);
}

} // namespace KnobForms
