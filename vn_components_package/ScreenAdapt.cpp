#include "vn_components_package/ScreenAdapt.h"

#include <algorithm>

namespace {
QSize g_window(1300, 740);
}

void ScreenAdapt::setWindowSize(const QSize& size)
{
    if (size.width() > 0 && size.height() > 0)
        g_window = size;
}

QSize ScreenAdapt::windowSize() { return g_window; }

double ScreenAdapt::w(double designWidth) { return w(designWidth, g_window); }

double ScreenAdapt::h(double designHeight) { return h(designHeight, g_window); }

double ScreenAdapt::w(double designWidth, const QSize& window) { return designWidth * window.width() / 1300.0; }

double ScreenAdapt::h(double designHeight, const QSize& window)
{
    return designHeight * std::max(window.height(), 700) / 740.0;
}

double ScreenAdapt::sp(double designTextSize) { return w(designTextSize); }
