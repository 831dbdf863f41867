#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"
#include "VariantLayout.h"

namespace vu {

// One stored preset in the unit's memory, section by section. Reals are kept
// as their 32-bit patterns so a stored preset goes out byte for byte as it
// came in (FF FF FF FF, the unset value, stays FF FF FF FF).
struct UnitPreset {
    static constexpr int kParams = 25;

    // info
    int32_t version = 1;
    std::string name, author, info, style;
    // knob
    std::array<int8_t, 3> knobObj{-1, -1, -1};
    std::vector<int8_t> knobParam = std::vector<int8_t>(3, -1);
    // fs
    std::vector<int8_t> fsClick, fsHold, fsComb;
    // effect
    std::vector<int8_t> seq, mod;
    std::vector<int32_t> alg;
    // scene
    std::vector<uint32_t> params;        // scene * N * 25 + slot * 25 + p
    std::vector<int8_t> states;          // scene * N + slot
    std::vector<int16_t> volume, tempo;  // per scene
    std::vector<uint8_t> sceneUsed;      // per scene ("empty" flags)
    uint8_t followVol = 0xFF, followBpm = 0xFF;
    std::vector<uint8_t> followSta, followPara;
    // temp (routing)
    std::array<int16_t, 2> inputSource{0, 0}, outputSource{0, 0};
    std::vector<uint32_t> inputParams = std::vector<uint32_t>(56), outputParams = std::vector<uint32_t>(56);
    int8_t splitAddr = -1, mixAddr = -1, splitMode = 0, mixMode = 0;
    std::vector<uint32_t> splitParams = std::vector<uint32_t>(10), mixParams = std::vector<uint32_t>(10);
    // exp
    std::array<int8_t, 2> expState{0, 0};
    std::vector<int8_t> expTarget, expParam;
    std::vector<uint32_t> expMin, expMax, expCurve;
    // ctrl
    std::vector<uint8_t> ctrlLed, ctrlTarget;

    // A preset with every list sized for the layout and nothing placed.
    static UnitPreset empty(const VariantLayout& layout);

    // The preset byte stream: chunks 0..8 with the layout's sizes.
    Bytes toStream(const VariantLayout& layout) const;
    // Reads a whole stream written for this layout; false (and this preset
    // untouched) when a chunk is malformed, shorter than its layout, or the
    // stream was made for another variant's sizes.
    bool fromStream(const Bytes& stream, const VariantLayout& layout);

    // Scene rules: scene 0 is the base; bit s of a follow mask set means scene
    // s shows scene 0's value of that item. Kinds: 0 volume, 1 tempo, 2 slot
    // state (index slot), 3 parameter (index slot * 25 + parameter).
    bool follows(int scene, int kind, int index) const;
    int shownScene(int scene, int kind, int index) const { return follows(scene, kind, index) ? 0 : scene; }
    void setSceneFollow(int scene, int kind, int index);
    // The first edit in a scene copies scene 0 into it, then detaches the item.
    void changeSceneToNotEmpty(int scene, int kind, int index);
    void resetSlotFollow(int slot);
    int slotCount() const { return static_cast<int>(seq.size()); }
    int sceneCount() const { return static_cast<int>(volume.size()); }
    size_t paramIndex(int scene, int slot, int parameter) const
    {
        return (static_cast<size_t>(scene) * seq.size() + static_cast<size_t>(slot)) * kParams
               + static_cast<size_t>(parameter);
    }
    size_t stateIndex(int scene, int slot) const { return static_cast<size_t>(scene) * seq.size() + slot; }

    static uint32_t bits(float v);
    static float real(uint32_t bits);
};

}  // namespace vu
