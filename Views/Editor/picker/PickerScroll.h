#pragma once

#include <optional>

#include "vn_components_package/ScrollMotion.h"

// Where the picker's two columns scroll to show the current choice: the
// category's row in the category column and the chosen model in the model area.
struct PickerScroll {
    static constexpr int kDurationMs = 50;
    static constexpr int kCategoryRow = 40;
    static constexpr int kListRow = 30;
    static constexpr int kGridRow = 100;

    // The category column for the category at `position` of the catalogue's
    // list (its row is position + 1, under NONE; -1 is NONE itself); nothing
    // when the row is fully in view or there is no row (below -1).
    static std::optional<ScrollMotion> category(int position, int offset, int visibleHeight, int maxOffset);
    // The model area for the model at `index` of the shown list: a list row or
    // the grid row of the index with `perRow` models a row. A negative index
    // goes to the top. Nothing when the model is fully in view.
    static std::optional<ScrollMotion> model(int index, bool grid, int perRow, int offset, int visibleHeight,
                                             int maxOffset);
    // Back to the top of the model area (a new category).
    static ScrollMotion top();
    // The height a column of rows `row` high gives its content of `content` in
    // a view `visible` high: padded below so that scrolled to its end it still
    // shows whole rows from its top edge (its furthest offset is a whole number
    // of rows).
    static int wholeRowsHeight(int content, int visible, int row);
};
