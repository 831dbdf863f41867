#include "usb_tools/VNLinkTiming.h"

#include <algorithm>
#include <cmath>

namespace {
double gScale = 1.0;
}

void VNLinkTiming::setScale(double factor)
{
    if (!(factor > 0.0))
        factor = 1.0;
    gScale = std::min(factor, 1.0);
}

double VNLinkTiming::scale()
{
    return gScale;
}

int VNLinkTiming::ms(int nominalMs)
{
    return std::max(1, static_cast<int>(std::lround(nominalMs * gScale)));
}
