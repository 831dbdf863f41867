#pragma once

#include "model/catalogue/VNKnobModel.h"

#include <optional>
#include <utility>

class VNModel;
class VNModelPresetControl;

// The form in which a knob of a slot is shown, turned and written: a tempo-sync
// partner takes the note values while its switch is on (exactly 1.0) in the
// scene the current scene shows, its own form otherwise. It is read from the
// preset each time it is needed, so that the parameter view, the values it
// writes and the ranges of pedals aimed at the knob all follow the switch as
// the preset holds it, whichever knob the editor last showed.
namespace KnobForms {

bool showsNoteValues(const VNModelPresetControl &control, int slotId, const VNModel &model, int position);

VNKnobModel::Form formOf(const VNModelPresetControl &control, int slotId, const VNModel &model, int position);

// The display range of the knob at `position` of the model in slot `slotId`,
// in that form; nothing when the catalogue has no such model or knob.
std::optional<std::pair<double, double>> rangeOf(const VNModelPresetControl &control, int slotId, int position);

} // namespace KnobForms
