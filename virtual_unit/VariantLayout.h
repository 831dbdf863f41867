/*
 * Holds one variant's capacities, which size a preset's lists, and picks them by the variant's
 * full name.
 */
#pragma once

#include <array>
#include <string>

namespace vu {

// The capacities of one variant, in the order the preset stream's first
// chunk carries them.
struct VariantLayout {
    std::string name;
    std::string modelTag;
    int footswitches = 0;
    int footswitchCombos = 0;
    int slots = 12;
    int expPedals = 0;
    int ctrls = 0;
    int scenes = 0;
    int expCtrlModes = 0;
    int expCtrlJacks = 0;
    int presetsPerBank = 5;

    std::array<int, 8> items() const
    {
        return {footswitches, footswitchCombos, slots, expPedals, ctrls, scenes, expCtrlModes, expCtrlJacks};
    }

    static VariantLayout forVariant(const std::string& variant)
    {
        // The values fill the members in declaration order, so a member added or moved above
        // shifts every row. Names must match exactly; others get the Stage layout.
        if (variant == "Corvane II Stomp")
            return {variant, "KX218", 3, 2, 12, 2, 3, 3, 1, 1, 3};
        if (variant == "Corvane II MIDI")
            return {variant, "KX253", 4, 3, 12, 3, 4, 4, 2, 1, 4};
        return {"Corvane II Stage", "KX264", 7, 3, 12, 3, 5, 5, 2, 2, 5};
    }
};

}  // namespace vu
