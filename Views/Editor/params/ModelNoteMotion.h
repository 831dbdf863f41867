#pragma once

#include <QRect>
#include <QSize>

#include "vn_components_package/AnimationTimeline.h"

// How the model description panel moves between open and closed. Two timelines
// of 500 ms: the box (linear) between the 48 square and 180 by the full height,
// and the section below the toggle, whose height follows an ease-in-sine curve
// while it fades in and slides down from one own height above.
struct ModelNoteMotion {
    static constexpr int kMs = 500;
    static constexpr int kClosedSize = 48;
    static constexpr int kOpenWidth = 180;
    static constexpr int kSectionTop = 44;

    static AnimationSpec boxSpec();
    static AnimationSpec sectionSpec();
    static constexpr QEasingCurve::Type kSectionHeightCurve = QEasingCurve::InSine;

    struct Frame {
        QSize box;
        QRect section;      // the clipped section, in the panel
        QRect sectionBody;  // the section's content, in the section (slides from above)
        double opacity = 1;
        double edgeAlpha = 0;  // of the left edge line: the open state's, faded with the box
        bool operator==(const Frame&) const = default;
    };
    // box and section: the two timelines' linear progress; available: the height
    // the panel may fill when open.
    static Frame frameAt(double box, double section, int availableHeight);
    // The section's part of a frame, for a box of the given size.
    static void placeSection(Frame& f, double section);
};
