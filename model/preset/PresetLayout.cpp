/*
 * Gives the eight capacities a fixed order, so that they can be copied, checked and sent by index,
 * and holds the ready-made rows of the known variants. The order in items, setItem, the ranges of
 * isPlausible and the rows must stay the same, as it is also the byte order of chunk 0.
 */
#include "model/preset/PresetLayout.h"

std::array<int, PresetLayout::kItemCount> PresetLayout::items() const
{
    return {footswitchCount, footswitchComboCount, slotCount, expPedalCount,
            ctrlCount,       sceneCount,           expCtrlModeCount, expCtrlJackCount};
}

// Stores the value unchecked and ignores an index outside 0..7; callers that take counts from a
// stream run isPlausible afterwards.
void PresetLayout::setItem(int i, int value)
{
    switch (i) {
    case 0: footswitchCount = value; break;
    case 1: footswitchComboCount = value; break;
    case 2: slotCount = value; break;
    case 3: expPedalCount = value; break;
    case 4: ctrlCount = value; break;
    case 5: sceneCount = value; break;
    case 6: expCtrlModeCount = value; break;
    case 7: expCtrlJackCount = value; break;
    default: break;
    }
}

bool PresetLayout::isPlausible() const
{
    struct Range
    {
        int min, max;
    };
    // In item order; the slot count is fixed by the chain of two rows of six.
    static constexpr std::array<Range, kItemCount> kRanges{
        {{1, 7}, {0, 4}, {12, 12}, {0, 3}, {0, 7}, {1, 5}, {1, 2}, {1, 2}}};
    const std::array<int, kItemCount> v = items();
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] < kRanges[i].min || v[i] > kRanges[i].max)
            return false;
    }
    return true;
}

// The rows are filled by position, in the declaration order of the fields.
PresetLayout PresetLayout::stage()
{
    return PresetLayout{7, 3, 12, 3, 5, 5, 2, 2};
}

PresetLayout PresetLayout::midi()
{
    return PresetLayout{4, 3, 12, 3, 4, 4, 2, 1};
}

PresetLayout PresetLayout::stomp()
{
    return PresetLayout{3, 2, 12, 2, 3, 3, 1, 1};
}

// The name must match exactly, case included. With a null out it only tells whether the name is
// known; an unknown name leaves *out as it was.
bool PresetLayout::forVariant(const QString &deviceName, PresetLayout *out)
{
    PresetLayout l;
    if (deviceName == QLatin1String("Corvane II Stage"))
        l = stage();
    else if (deviceName == QLatin1String("Corvane II MIDI"))
        l = midi();
    else if (deviceName == QLatin1String("Corvane II Stomp"))
        l = stomp();
    else
        return false;
    if (out)
        *out = l;
    return true;
}
