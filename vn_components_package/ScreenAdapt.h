#pragma once

#include <QSize>
#include <functional>

class QWidget;

// Screen adaptation over a 1300 x 740 design canvas: widths and text sizes scale with
// window width / 1300, heights with max(window height, 700) / 740.
class ScreenAdapt {
public:
    static void setWindowSize(const QSize& size);
    static QSize windowSize();

    static double w(double designWidth);
    static double h(double designHeight);
    static double sp(double designTextSize);

    // The same for a given window size (a page that lays itself out while its
    // window is being resized).
    static double w(double designWidth, const QSize& window);
    static double h(double designHeight, const QSize& window);

    // Runs `apply` with the window size now and again whenever the window that
    // holds `widget` (the one it is in when shown) is resized, for as long as
    // `widget` lives: sizes given relative to the window follow it.
    static void follow(QWidget* widget, std::function<void(const QSize& window)> apply);
};
