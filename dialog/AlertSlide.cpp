/*
 * Computes the slide-in: a 200 high box in an 800 high window moves from top 800 to 300.
 */
#include "dialog/AlertSlide.h"

#include <QtMath>

AnimationSpec AlertSlide::spec()
{
    AnimationSpec s;
    s.durationMs = kMs;
    s.curve = {QEasingCurve::OutCubic};
    return s;
}

int AlertSlide::top(double v, int windowHeight, int boxHeight)
{
    const int rest = (windowHeight - boxHeight) / 2;
    return qRound(windowHeight + (rest - windowHeight) * v);
}
