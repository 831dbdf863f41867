#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Size and place of a context menu, from the pointer position and the entries'
// measured heights. Pure arithmetic: the menu widget and the tests share it.
struct ContextMenuPlacement {
    static constexpr int kWidth = 170;
    static constexpr int kVerticalPadding = 8;
    // What an entry counts for before its first layout has been measured.
    static constexpr int kUnmeasuredHeight = 24;

    // heights: one per entry, negative while that entry is not yet measured. The
    // result never exceeds the window height (the list scrolls instead).
    static int menuHeight(const QList<int>& heights, int windowHeight);

    // The menu's rectangle in window coordinates: at the pointer, moved left and up
    // just enough to end on the window's right and bottom edges. In a window narrower
    // than the menu its left edge stays on the window's left edge, so its start (and
    // its first entries' texts) are never cut off.
    static QRect place(QPoint pointer, QSize window, int height, int width = kWidth);
};
