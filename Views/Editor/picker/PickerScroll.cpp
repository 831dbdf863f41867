/*
 * Works out scroll motions that bring a picker row into view, with no motion when the row is
 * already wholly visible. Targets are row tops in content coordinates, held within the scroll
 * range.
 */
#include "Views/Editor/picker/PickerScroll.h"

#include <algorithm>

namespace {
// A row from `top`, `height` high, lies wholly inside the visible part.
bool inView(int top, int height, int offset, int visibleHeight)
{
    return top >= offset && top + height <= offset + visibleHeight;
}
} // namespace

std::optional<ScrollMotion> PickerScroll::category(int position, int offset, int visibleHeight, int maxOffset)
{
    if (position < -1)
        return std::nullopt;
    // Position -1 is the row at the very top, so category 0 starts one row down.
    const int target = (position + 1) * kCategoryRow;
    if (inView(target, kCategoryRow, offset, visibleHeight))
        return std::nullopt;
    return ScrollMotion{offset, std::clamp(target, 0, std::max(0, maxOffset)), kDurationMs, ScrollCurve::ease};
}

std::optional<ScrollMotion> PickerScroll::model(int index, bool grid, int perRow, int offset, int visibleHeight,
                                                int maxOffset)
{
    if (index < 0)
        return offset == 0 ? std::nullopt : std::optional<ScrollMotion>(top());
    const int h = grid ? kGridRow : kListRow;
    // In a grid of 3 per row, index 7 lies in row 2. The lower limit of 1 prevents a division by
    // zero.
    const int target = (grid ? index / std::max(1, perRow) : index) * h;
    if (inView(target, h, offset, visibleHeight))
        return std::nullopt;
    return ScrollMotion{offset, std::clamp(target, 0, std::max(0, maxOffset)), kDurationMs, ScrollCurve::ease};
}

ScrollMotion PickerScroll::top() { return ScrollMotion{0, 0, kDurationMs, ScrollCurve::easeOut}; }

int PickerScroll::wholeRowsHeight(int content, int visible, int row)
{
    if (content <= visible || row <= 0 || visible <= 0)
        return content;
    // Rounds the hidden part up to whole rows, so the furthest offset is a row's top: content 250,
    // visible 100 and row 40 give 4 rows and a height of 260.
    const int rows = (content - visible + row - 1) / row;
    return visible + rows * row;
}
