/*
 * Checks the arithmetic behind a context menu's rectangle without creating a widget. The first
 * table covers the height derived from the entries, the second the position derived from the
 * pointer, the window and that height.
 */
#include <gtest/gtest.h>

#include "Widgets/popups/ContextMenuPlacement.h"

namespace {

TEST(ContextMenuPlacement, HeightCountsUnmeasuredEntriesAs24AndStopsAtTheWindow)
{
    struct Case {
        QList<int> heights;
        int window;
        int expected;
    };
    // Fifty entries of 36 would need 16 + 1800 = 1816, so the window's 740 caps them. With a
    // window of height 0 the cap wins even over the padding.
    const Case cases[] = {
        {{-1, -1, -1}, 740, 16 + 3 * 24},       // first layout: 88
        {{30, 30, 30}, 740, 16 + 90},           // measured: 106
        {{30, -1, 40}, 740, 16 + 30 + 24 + 40}, // one still unmeasured
        {{}, 740, 16},                          // no entries: the padding alone
        {QList<int>(50, 36), 740, 740},         // more than fit: the window's height
        {QList<int>(50, 36), 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextMenuPlacement::menuHeight(c.heights, c.window), c.expected) << c.heights.size();
}

TEST(ContextMenuPlacement, StaysInsideTheWindowNearEachEdge)
{
    const QSize w(1300, 740);
    struct Case {
        const char* what;
        QPoint pointer;
        QSize window;
        int height;
        QRect expected;
    };
    // The card is 170 wide, so x stops at 1300 - 170 = 1130, and at height 106 y stops at 740 -
    // 106 = 634. In the 120 wide window that limit would be -50, and 0 wins over it.
    const Case cases[] = {
        {"middle", {400, 300}, w, 106, {400, 300, 170, 106}},
        {"top-left corner", {0, 0}, w, 106, {0, 0, 170, 106}},
        {"100 from the right edge: moved 70 left", {1200, 300}, w, 106, {1130, 300, 170, 106}},
        {"on the right edge", {1300, 300}, w, 106, {1130, 300, 170, 106}},
        {"near the bottom: bottom on the window's bottom", {400, 700}, w, 106, {400, 634, 170, 106}},
        {"bottom-right corner", {1299, 739}, w, 106, {1130, 634, 170, 106}},
        {"as high as the window: top at 0", {400, 500}, w, 740, {400, 0, 170, 740}},
        {"window narrower than the menu: left edge stays at 0", {60, 20}, {120, 400}, 106, {0, 20, 170, 106}},
        {"empty window", {0, 0}, {0, 0}, 0, {0, 0, 170, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextMenuPlacement::place(c.pointer, c.window, c.height), c.expected) << c.what;
}

}  // namespace
