#include "model/preset/UnitLayout.h"

namespace {
PresetLayout &stored()
{
    static PresetLayout layout = PresetLayout::stage();
    return layout;
}
} // namespace

namespace UnitLayout {

PresetLayout current()
{
    return stored();
}

void set(const PresetLayout &layout)
{
    stored() = layout;
}

} // namespace UnitLayout
