/*
 * Copies the capacities between DeviceLayout's stored values and a PresetLayout by index, so both
 * must keep the same item order. A layout from current() is a copy; changing it has no effect
 * until set().
 */
#include "model/preset/UnitLayout.h"

#include "model/DeviceLayout.h"

namespace UnitLayout {

PresetLayout current()
{
    PresetLayout l;
    const DeviceLayout::Values v = DeviceLayout::values();
    for (int i = 0; i < PresetLayout::kItemCount; ++i)
        l.setItem(i, v[size_t(i)]);
    return l;
}

void set(const PresetLayout &layout)
{
    DeviceLayout::Values v{};
    const auto items = layout.items();
    for (int i = 0; i < PresetLayout::kItemCount; ++i)
        v[size_t(i)] = items[size_t(i)];
    DeviceLayout::setValues(v);
}

} // namespace UnitLayout
