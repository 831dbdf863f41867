#pragma once

#include "model/preset/PresetLayout.h"

// The capacities of the connected unit as the preset model sees them. Only the
// unit itself changes them: its variant when it connects and chunk 0 of a preset
// it sends, once that preset has parsed completely. Files never do.
namespace UnitLayout {
PresetLayout current();
void set(const PresetLayout &layout);
} // namespace UnitLayout
