/*
 * Checks the value and geometry rules of the drum pop-up by calling static functions of
 * DrumAlertLogic, with no widget, unit or event loop involved. Literal inputs go in and results
 * are compared for toggles, slider values, list rows, scene tempos and rectangles. The cases share
 * no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dialog/DrumAlertLogic.h"

using L = DrumAlertLogic;

TEST(DrumAlertLogic, PlayAndSyncToggleFromAnyValue)
{
    struct Case { int in, play, sync; };
    // 2 and -1 stand for stray values: play turns anything here but 1 into 1, while sync turns
    // anything but 0 into 0.
    for (const Case c : {Case{0, 1, 1}, Case{1, 0, 0}, Case{2, 1, 0}, Case{-1, 1, 0}}) {
        EXPECT_EQ(L::nextPlay(c.in), c.play) << c.in;
        EXPECT_EQ(L::nextSync(c.in), c.sync) << c.in;
    }
}

TEST(DrumAlertLogic, SliderValuesAreCutNotRoundedAndStayInRange)
{
    struct Case { double v; int want; };
    // NaN has no integer value to cut to, so it must land on the minimum, 40, just as 12.0 does.
    for (const Case c : {Case{123.7, 123}, Case{123.0, 123}, Case{40.99, 40}, Case{300.0, 300}, Case{301.5, 300},
                         Case{12.0, 40}, Case{std::numeric_limits<double>::quiet_NaN(), 40}})
        EXPECT_EQ(L::truncated(c.v, L::kTempoMin, L::kTempoMax), c.want) << c.v;
    EXPECT_EQ(L::truncated(99.9, 0, L::kVolumeMax), 99);
    EXPECT_EQ(L::truncated(-0.5, 0, L::kVolumeMax), 0);
}

TEST(DrumAlertLogic, SelectionAndScrollFollowThePatternWithinTheList)
{
    EXPECT_EQ(L::selectedRow(57, 100), 57);
    EXPECT_EQ(L::selectedRow(100, 100), -1);
    EXPECT_EQ(L::selectedRow(-1, 100), -1);
    // Rows are 40 pixels high: 57 * 40 = 2280, below the largest offset of 4000 - 210 = 3790.
    EXPECT_EQ(L::scrollOffset(57, 100, 210), 2280);
    EXPECT_EQ(L::scrollOffset(0, 100, 210), 0);
    EXPECT_EQ(L::scrollOffset(99, 100, 210), 4000 - 210);   // the end of the list, not past it
    // (1 << 30) * 40 does not fit a 32-bit int, so a plain product would fail here.
    EXPECT_EQ(L::scrollOffset(1 << 30, 100, 210), 4000 - 210);
    EXPECT_EQ(L::scrollOffset(3, 2, 210), 0);                // a list shorter than the view
    EXPECT_EQ(L::rowAt(0, 100), 0);
    EXPECT_EQ(L::rowAt(39, 100), 0);
    EXPECT_EQ(L::rowAt(40, 100), 1);
    EXPECT_EQ(L::rowAt(3999, 100), 99);
    EXPECT_EQ(L::rowAt(4000, 100), -1);
    EXPECT_EQ(L::rowAt(-1, 100), -1);
}

TEST(DrumAlertLogic, ASceneTempoIsReadOnlyForAnIndexThePresetHas)
{
    const QList<int> t{100, 130, 150, 90};
    EXPECT_EQ(L::sceneTempo(t, 0), 100);
    EXPECT_EQ(L::sceneTempo(t, 3), 90);
    EXPECT_EQ(L::sceneTempo(t, 4), std::nullopt);
    EXPECT_EQ(L::sceneTempo(t, -1), std::nullopt);
    EXPECT_EQ(L::sceneTempo({}, 0), std::nullopt);
}

TEST(DrumAlertLogic, ThePartsOfThePopUpDoNotOverlap)
{
    const QRect parts[] = {L::playRect(), L::tempoSliderRect(), L::volumeSliderRect(), L::syncSwitchRect()};
    for (const QRect& a : parts) {
        EXPECT_TRUE(L::columnRect().contains(a)) << a.x() << "," << a.y();
        EXPECT_FALSE(a.intersects(L::listRect()));
        for (const QRect& b : parts) {
            // Compared by address, since a rectangle always intersects itself.
            if (&a != &b) {
                EXPECT_FALSE(a.intersects(b));
            }
        }
    }
    EXPECT_TRUE(QRect(0, 0, L::kWidth, L::kHeight).contains(L::listRect()));
    EXPECT_LT(L::columnRect().right(), L::dividerX());
    EXPECT_LT(L::dividerX(), L::listRect().left());
}
