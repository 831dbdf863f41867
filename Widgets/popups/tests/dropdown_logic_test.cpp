#include <cmath>
#include <gtest/gtest.h>

#include "Widgets/popups/DropdownLogic.h"

namespace {

TEST(DropdownLogic, ListHeightIsTheMaximumGivenElse200)
{
    EXPECT_EQ(DropdownLogic::listHeight(std::nullopt), 200);
    EXPECT_EQ(DropdownLogic::listHeight(150), 150);
    EXPECT_EQ(DropdownLogic::listHeight(0), 200);
    EXPECT_EQ(DropdownLogic::listHeight(-5), 200);
}

TEST(DropdownLogic, AShortListIsAsHighAsItsRowsUpToTheMaximum)
{
    struct Case {
        int maxHeight, entries, expected;
    };
    // Rows of 40: two fill 80, three 120, four would be 160 and stop at 150.
    const Case cases[] = {{150, 1, 48}, {150, 2, 80}, {150, 3, 120}, {150, 4, 150}, {150, 30, 150},
                          {200, 4, 160}, {20, 6, 48}};
    for (const Case& c : cases)
        EXPECT_EQ(DropdownLogic::fittedListHeight(c.maxHeight, c.entries, 40), c.expected)
            << c.maxHeight << " " << c.entries;
}

TEST(DropdownLogic, PopupSitsUnderTheFieldAndStaysInsideTheWindow)
{
    const QSize w(1300, 740);
    const QSize popup(200, 150);
    struct Case {
        const char* what;
        QRect field;
        QSize window;
        bool rtl;
        QRect expected;
    };
    const Case cases[] = {
        {"left half: left edges aligned", {100, 100, 200, 36}, w, false, {100, 136, 200, 150}},
        {"right half: right edges aligned", {900, 100, 200, 36}, w, false, {900, 136, 200, 150}},
        {"centred, left to right: left edge", {550, 100, 200, 36}, w, false, {550, 136, 200, 150}},
        {"centred, right to left: right edge", {550, 100, 200, 36}, w, true, {550, 136, 200, 150}},
        {"near the bottom: moved up over the field", {100, 680, 200, 36}, w, false, {100, 590, 200, 150}},
        {"at the very bottom edge", {100, 704, 200, 36}, w, false, {100, 590, 200, 150}},
        {"field partly past the right edge", {1200, 100, 200, 36}, w, false, {1100, 136, 200, 150}},
        {"field partly past the left edge", {-50, 100, 200, 36}, w, false, {0, 136, 200, 150}},
        {"window smaller than the pop-up", {0, 0, 200, 36}, {150, 100}, false, {0, 0, 200, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropdownLogic::placePopup(c.field, c.window, popup, c.rtl), c.expected) << c.what;
}

TEST(DropdownLogic, FilterKeepsListOrderAndIgnoresCase)
{
    const QList<DropdownEntry> e{{"Tweed", 0}, {"Brit", 1}, {"Plexi TWEED", 2}};
    EXPECT_EQ(DropdownLogic::filter(e, QString()), (QList<int>{0, 1, 2}));
    EXPECT_EQ(DropdownLogic::filter(e, QStringLiteral("tWeEd")), (QList<int>{0, 2}));
    EXPECT_EQ(DropdownLogic::filter(e, QStringLiteral("zzz")), QList<int>());
    EXPECT_EQ(DropdownLogic::filter({}, QString()), QList<int>());
}

TEST(DropdownLogic, AValueNoEntryHasFindsNothing)
{
    const QList<DropdownEntry> e{{"Off", 0.0}, {"1/4", 1.0}, {"1/8D", 2.0}};
    struct Case {
        QVariant value;
        int expected;
    };
    const Case cases[] = {
        {1.0, 1}, {1, 1},           // numbers compare by value
        {2.0, 2},
        {-1.0, -1},                 // the unset value
        {3.0, -1},                  // one past the list
        {1e300, -1},
        {QVariant(), -1},
        {QStringLiteral("1"), -1},  // a text is not a number
        {std::nan(""), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropdownLogic::indexOfValue(e, c.value), c.expected) << c.value.toString().toStdString();
    EXPECT_EQ(DropdownLogic::indexOfValue({}, 0), -1);
    EXPECT_EQ(DropdownLogic::indexOfText(e, QStringLiteral("1/8D")), 2);
    EXPECT_EQ(DropdownLogic::indexOfText(e, QStringLiteral("1/8d")), -1);
}

}  // namespace
