/*
 * Adds up a menu's height from its entries, then shifts the menu's rectangle so that it ends
 * inside the window.
 */
#include "Widgets/popups/ContextMenuPlacement.h"

#include <algorithm>

int ContextMenuPlacement::menuHeight(const QList<int>& heights, int windowHeight)
{
    int h = 2 * kVerticalPadding;
    for (int v : heights)
        h += v >= 0 ? v : kUnmeasuredHeight;
    return std::clamp(h, 0, std::max(0, windowHeight));
}

QRect ContextMenuPlacement::place(QPoint pointer, QSize window, int height, int width)
{
    int left = pointer.x();
    int top = pointer.y();
    // Pointer x 700, width 170, window 800: right is -70, so left becomes 630.
    const int right = window.width() - pointer.x() - width;
    if (right < 0)
        left += right;
    const int bottom = window.height() - pointer.y() - height;
    if (bottom < 0)
        top += bottom;
    left = std::max(0, left);
    top = std::max(0, top);
    return QRect(left, top, width, height);
}
