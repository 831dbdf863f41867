#pragma once

#include <array>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "UnitPreset.h"
#include "VariantLayout.h"

namespace vu {

// Everything the unit remembers: its presets and what is selected, the
// global settings groups, the output EQ, the drum machine, the user IRs and
// its DSP figures.
struct UnitState {
    static constexpr int kPresetCount = 300;
    static constexpr int kEqBands = 31;
    static constexpr int kUserIrSlots = 50;

    VariantLayout layout;
    std::vector<UnitPreset> presets;  // the stored presets, by location
    std::vector<int16_t> presetIds;   // the id column of the preset list
    int currentPreset = 0;
    // The preset being played and edited: a copy of the stored one at
    // currentPreset until edits change it (modified) or a save stores it.
    UnitPreset edit;
    int currentScene = 0;
    int modified = 0;
    // `modified` has news the unit tells the editor unasked: the first edit of
    // the current preset, a save of it, a preset loaded.
    bool modifiedNews = false;

    std::vector<uint8_t> io = std::vector<uint8_t>(18);
    std::vector<uint8_t> usbAudio = std::vector<uint8_t>(9);
    std::vector<uint8_t> midi = std::vector<uint8_t>(9);
    std::vector<uint8_t> display = std::vector<uint8_t>(13);
    std::vector<uint8_t> controllers;  // 7 J bytes, then the PATCH FS FUNC code

    int eqSwitch = 1;
    std::array<float, kEqBands> eq{};
    int eqOutput = 2;

    int drumSync = 0, drumVolume = 80, drumTempo = 120, drumPattern = 5, drumPlay = 0;

    std::vector<std::string> userIrNames;  // "" = empty slot
    std::vector<Bytes> userIrData;         // the 8192 bytes of each imported user IR
    std::vector<std::vector<int>> dspCosts;
    std::vector<std::string> userTemplateNames;
    std::vector<Bytes> userTemplates = std::vector<Bytes>(5);  // routing records

    std::vector<uint8_t> log;  // the unit's system log

    // A unit fresh from the factory: 300 distinct presets built from the
    // catalogue, settings at their usual values.
    static UnitState factory(const VariantLayout& layout, const Catalogue& catalogue, unsigned seed);

    UnitPreset& preset(int index) { return presets.at(static_cast<size_t>(index)); }
    // Loads a stored preset into the edit buffer.
    void load(int index)
    {
        currentPreset = index;
        edit = preset(index);
        currentScene = 0;
        modified = 0;
        modifiedNews = true;
    }
    void markEdited()
    {
        if (!modified)
            modifiedNews = true;
        modified = 1;
    }
    void markSaved()
    {
        modified = 0;
        modifiedNews = true;
    }
    const UnitPreset& preset(int index) const { return presets.at(static_cast<size_t>(index)); }
};

}  // namespace vu
