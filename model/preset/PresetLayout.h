#pragma once

#include <QString>

#include <array>

// The eight capacities that size every list of a preset and every chunk of its
// byte stream. A stream is always read and written against one of these values:
// the connected unit's own record, or a private copy when a file is checked, so
// that a file made on another variant never changes what the editor believes
// about the unit in front of it.
struct PresetLayout
{
    int footswitchCount = 7;
    int footswitchComboCount = 3;
    int slotCount = 12;
    int expPedalCount = 3;
    int ctrlCount = 5;
    int sceneCount = 5;
    int expCtrlModeCount = 2;
    int expCtrlJackCount = 2;

    static constexpr int kItemCount = 8;

    std::array<int, kItemCount> items() const;
    void setItem(int item, int value);

    // Whether every item lies within what any variant of the unit can have
    // (footswitches 1..7, combinations 0..4, exactly 12 slots, pedals 0..3,
    // CTRL rows 0..7, scenes 1..5, jack modes and jacks 1..2). A stream whose
    // chunk 0 says otherwise is malformed: taking it would size the mirror
    // and every later preset after it.
    bool isPlausible() const;

    // The rows the unit's variants connect with; any other name gives nothing.
    static bool forVariant(const QString &deviceName, PresetLayout *out);
    static PresetLayout stage();
    static PresetLayout midi();
    static PresetLayout stomp();

    bool operator==(const PresetLayout &) const = default;
};
