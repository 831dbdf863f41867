/*
 * Turns the progress of two timelines into geometry. frameAt() sizes the box first, then
 * placeSection() fits the section below the toggle into it, so the box must be set before the
 * section is placed.
 */
#include "Views/Editor/params/ModelNoteMotion.h"

#include <QtMath>
#include <algorithm>

AnimationSpec ModelNoteMotion::boxSpec()
{
    AnimationSpec s;
    s.durationMs = kMs;
    s.curve = {QEasingCurve::Linear};
    return s;
}

AnimationSpec ModelNoteMotion::sectionSpec()
{
    // Linear in time: the opacity and the slide follow it, the height its ease-in-sine.
    AnimationSpec s;
    s.durationMs = kMs;
    s.curve = {QEasingCurve::Linear};
    return s;
}

ModelNoteMotion::Frame ModelNoteMotion::frameAt(double box, double section, int availableHeight)
{
    box = std::clamp(box, 0.0, 1.0);
    section = std::clamp(section, 0.0, 1.0);
    // An available height below the closed size counts as 48, so the box never shrinks while
    // opening.
    const int full = std::max(kClosedSize, availableHeight);
    Frame f;
    f.box = QSize(qRound(kClosedSize + (kOpenWidth - kClosedSize) * box), qRound(kClosedSize + (full - kClosedSize) * box));
    f.edgeAlpha = box;
    placeSection(f, section);
    return f;
}

void ModelNoteMotion::placeSection(Frame& f, double section)
{
    section = std::clamp(section, 0.0, 1.0);
    const int bodyHeight = std::max(0, f.box.height() - kSectionTop);
    const double shown = AnimationCurve{kSectionHeightCurve}.at(section);
    f.section = QRect(0, kSectionTop, f.box.width(), qRound(bodyHeight * shown));
    // With a body of 400 and section at 0.5, the clip is 117 high (ease-in-sine gives 0.293) and
    // the body sits at -200.
    f.sectionBody = QRect(0, -qRound(bodyHeight * (1.0 - section)), f.box.width(), bodyHeight);
    f.opacity = section;
}
