/*
 * Pins down the pure functions behind the drop-down with tables of inputs and results, without a
 * window or an event loop. They cover the list's height, the pop-up's rectangle, filtering and
 * lookup of entries, and the curve and look of the opening and closing. The widget tests use the
 * same popupSpec() and popupLook(), so a change in those values shows up in both places.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "Widgets/popups/DropdownLogic.h"

namespace {

TEST(DropdownLogic, ListHeightIsTheMaximumGivenElse200)
{
    EXPECT_EQ(DropdownLogic::listHeight(std::nullopt), 200);
    EXPECT_EQ(DropdownLogic::listHeight(150), 150);
    // Zero and negative maxima count as not given, so they yield the default rather than a list
    // without height.
    EXPECT_EQ(DropdownLogic::listHeight(0), 200);
    EXPECT_EQ(DropdownLogic::listHeight(-5), 200);
}

TEST(DropdownLogic, AShortListIsAsHighAsItsRowsUpToTheMaximum)
{
    // The floor of 48 wins on both sides: one row of 40 is raised to it, and so is a maximum of
    // 20.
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
    // A field at 550 has its centre at 650, exactly the middle of 1300, so there the reading
    // direction decides. At y 680 the pop-up would end at 716 + 150 = 866, hence the top at 740 -
    // 150 = 590. Where the window is smaller than the pop-up, 0 wins and the far side hangs over.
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
    // The results are indexes into the unfiltered list, so a caller can still find the original
    // entry. A null search text keeps each entry.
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
    // The entries hold doubles, so the int 1 has to match 1.0, while the text "1" must not be
    // converted. 1e300 fits no integer type, and NaN equals nothing, itself included.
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
    // Unlike filter, the text lookup is case-sensitive.
    EXPECT_EQ(DropdownLogic::indexOfText(e, QStringLiteral("1/8d")), -1);
}

TEST(DropdownLogic, ThePopupOpensLinearlyAndClosesAfterHoldingForAThird)
{
    const AnimationSpec s = DropdownLogic::popupSpec();
    EXPECT_GT(s.durationMs, 0);
    EXPECT_GT(s.reverseMs(), 0);
    // The closing column is min(1, 1.5 t), for example 0.25 * 1.5 = 0.375. Closing runs t from 1
    // down to 0, so the value stays at 1 until t falls below 2/3, which is the hold.
    const struct {
        double t;  // linear time of the run
        double opening, closing;
    } cases[] = {
        {0.0, 0.0, 0.0}, {0.25, 0.25, 0.375}, {0.5, 0.5, 0.75}, {2.0 / 3, 2.0 / 3, 1.0}, {0.9, 0.9, 1.0}, {1.0, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(s.curveFor(false).at(c.t), c.opening, 1e-9) << c.t;
        EXPECT_NEAR(s.curveFor(true).at(c.t), c.closing, 1e-9) << c.t;
    }
}

TEST(DropdownLogic, ThePopupsLookAlongItsOpening)
{
    using Look = DropdownLogic::PopupLook;
    // One entry: unit = 1 / 2.5 = 0.4; the entry fades in over 0.4 .. 1.0.
    const struct {
        // The rows follow opacity = min(1, 3v), width = min(1, v / unit) and height = min(1, v /
        // (n * unit)). At v = 3 / 4.5 with three entries, entry 1 has come (3 - 2) / 1.5 = 2/3 of
        // its way and entry 2 is just starting.
        double v;
        int n;
        Look want;
    } cases[] = {
        {0.0, 1, {0.0, 0.0, 0.0, {0.0}}},
        {0.2, 1, {0.6, 0.5, 0.5, {0.0}}},
        {0.4, 1, {1.0, 1.0, 1.0, {0.0}}},
        {0.7, 1, {1.0, 1.0, 1.0, {0.5}}},
        {1.0, 1, {1.0, 1.0, 1.0, {1.0}}},
        // Three entries: unit = 1 / 4.5; entry i over (i + 1) / 4.5 .. (i + 2.5) / 4.5.
        {1.0 / 4.5, 3, {2.0 / 3, 1.0, 1.0 / 3, {0.0, 0.0, 0.0}}},
        {3.0 / 4.5, 3, {1.0, 1.0, 1.0, {1.0, 2.0 / 3, 0.0}}},
        {1.0, 3, {1.0, 1.0, 1.0, {1.0, 1.0, 1.0}}},
    };
    for (const auto& c : cases) {
        const Look got = DropdownLogic::popupLook(c.v, c.n);
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(got.opacity, c.want.opacity, 1e-9);
        EXPECT_NEAR(got.width, c.want.width, 1e-9);
        EXPECT_NEAR(got.height, c.want.height, 1e-9);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the size of one.
        ASSERT_EQ(got.entryOpacity.size(), c.want.entryOpacity.size());
        for (int i = 0; i < got.entryOpacity.size(); ++i)
            EXPECT_NEAR(got.entryOpacity[i], c.want.entryOpacity[i], 1e-9) << i;
    }
    // It grows from its top end corner.
    const Look half{1, 0.5, 0.25, {}};
    // The rectangle is in fractions of the pop-up. With false it hangs from the right edge, x = 1
    // - 0.5; with true it starts at the left.
    EXPECT_EQ(DropdownLogic::shownPart(half, false), QRectF(0.5, 0, 0.5, 0.25));
    EXPECT_EQ(DropdownLogic::shownPart(half, true), QRectF(0, 0, 0.5, 0.25));
}

}  // namespace
