/*
 * Numbers the nine chunk types as they stand in stream headers.
 */
#pragma once

enum class PresetChunkType : int {
    st = 0,
    info = 1,
    knob = 2,
    fs = 3,
    effect = 4,
    scene = 5,
    temp = 6,
    exp = 7,
    ctrl = 8,
};
