/*
 * Holds two process-wide factors and multiplies nominal milliseconds by them. setScale overwrites
 * both, so a separate deadline factor has to be set after it.
 */
#include "usb_tools/VNLinkTiming.h"

#include <algorithm>
#include <cmath>

namespace {
double gScale = 1.0;
double gDeadlineScale = 1.0;

double clamped(double factor)
{
    // NaN fails the comparison too and gives 1.0.
    return factor > 0.0 ? std::min(factor, 1.0) : 1.0;
}
} // namespace

void VNLinkTiming::setScale(double factor)
{
    gScale = clamped(factor);
    gDeadlineScale = gScale;
}

void VNLinkTiming::setDeadlineScale(double factor)
{
    gDeadlineScale = clamped(factor);
}

double VNLinkTiming::deadlineScale()
{
    return gDeadlineScale;
}

int VNLinkTiming::deadlineMs(int nominalMs)
{
    // With 0.05, 30000 gives 1500, while 5 rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(nominalMs * gDeadlineScale)));
}

double VNLinkTiming::scale()
{
    return gScale;
}

int VNLinkTiming::ms(int nominalMs)
{
    return std::max(1, static_cast<int>(std::lround(nominalMs * gScale)));
}
