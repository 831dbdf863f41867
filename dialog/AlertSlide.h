#pragma once

#include "vn_components_package/AnimationTimeline.h"

// How the dialog factory's alerts come in: from just below the window up to
// their centred place over 400 ms on an ease-out cubic curve.
struct AlertSlide {
    static constexpr int kMs = 400;
    static AnimationSpec spec();
    // The box's top edge at value v (0 just below the window, 1 centred).
    static int top(double v, int windowHeight, int boxHeight);
};
