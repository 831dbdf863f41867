/*
 * Checks the animation timeline, its curves and the motion look against values worked out by hand.
 * The tests that run a timeline install a manual clock before starting it, then advance that clock
 * in fixed steps, so progress is exactly elapsed time over duration and nothing waits in real
 * time. Finished signals and the shared running count show whether a run has really ended.
 */
#include <memory>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/MotionLook.h"

namespace {

// With reverseMs left at -1 the way back is expected to take as long as the way forward.
AnimationSpec linear(int ms, int reverseMs = -1)
{
    AnimationSpec s;
    s.durationMs = ms;
    s.reverseDurationMs = reverseMs;
    return s;
}

TEST(AnimationTimeline, RunsOnTheInjectedClockAndStopsAtItsEnds)
{
    ManualClockScope clock;
    AnimationTimeline tl(linear(200));
    QSignalSpy finished(&tl, &AnimationTimeline::finished);
    EXPECT_EQ(tl.value(), 0.0);
    tl.forward();
    EXPECT_TRUE(tl.isRunning());
    // 50 of 200 ms is a progress of 0.25; the next 150 ms land exactly on the end.
    clock.advance(50);
    EXPECT_DOUBLE_EQ(tl.progress(), 0.25);
    clock.advance(150);
    EXPECT_DOUBLE_EQ(tl.value(), 1.0);
    EXPECT_FALSE(tl.isRunning());
    EXPECT_EQ(finished.count(), 1);
    // Time passing after the end must neither move the value nor emit finished again.
    clock.advance(500);
    EXPECT_DOUBLE_EQ(tl.value(), 1.0);
    EXPECT_EQ(finished.count(), 1);
}

TEST(AnimationTimeline, ASecondToggleMidRunTurnsBackFromWhereItIs)
{
    ManualClockScope clock;
    AnimationSpec s = linear(400, 100);
    s.curve = {QEasingCurve::InSine};
    AnimationTimeline tl(s);
    tl.forward();
    clock.advance(100);  // t = 0.25
    const double before = tl.value();
    tl.reverse();
    EXPECT_DOUBLE_EQ(tl.progress(), 0.25);
    EXPECT_DOUBLE_EQ(tl.value(), before);  // no jump at the turn
    clock.advance(10);                     // back at the reverse rate: 0.1 per 10 ms
    EXPECT_NEAR(tl.progress(), 0.15, 1e-9);
    // The remaining 0.15 at 0.01 per ms takes exactly these 15 ms.
    clock.advance(15);
    EXPECT_DOUBLE_EQ(tl.progress(), 0.0);
    EXPECT_FALSE(tl.isRunning());
    // Toggled again before it ends: forward from the current point.
    tl.forward();
    // 200 of 400 ms gives 0.5. Reversing and going forward again with no time between must keep
    // that, so another 200 ms completes the run.
    clock.advance(200);
    tl.reverse();
    tl.forward();
    EXPECT_DOUBLE_EQ(tl.progress(), 0.5);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(tl.value(), 1.0);
}

TEST(AnimationTimeline, TheCurveOfARunStaysUntilItComesToRest)
{
    ManualClockScope clock;
    AnimationSpec s = linear(300);
    // This curve covers only progress 0 to 2/3 and holds 1 above that. At progress 0.5 it would
    // give 0.75, so a switch of curves in the middle of the run would show as a jump from 0.5.
    s.reverseCurve = AnimationCurve{QEasingCurve::Linear, 0, 2.0 / 3};
    AnimationTimeline tl(s);
    tl.forward();
    clock.advance(150);
    EXPECT_DOUBLE_EQ(tl.value(), 0.5);
    tl.reverse();  // still the opening's linear curve: no jump to the closing one
    EXPECT_DOUBLE_EQ(tl.value(), 0.5);
    clock.advance(150);
    EXPECT_FALSE(tl.isRunning());
    // From rest at 1 the closing curve holds 1 for its first third.
    tl.jumpTo(1);
    tl.reverse();
    clock.advance(100);
    EXPECT_DOUBLE_EQ(tl.value(), 1.0);
    clock.advance(100);
    // 200 ms back from 1 leaves progress 1/3, which is halfway through the curve's span of 2/3.
    EXPECT_NEAR(tl.value(), 0.5, 1e-9);
    clock.advance(100);
    EXPECT_DOUBLE_EQ(tl.value(), 0.0);
}

TEST(AnimationTimeline, CountsTheRunningOnesForStillPictures)
{
    ManualClockScope clock;
    // The count is shared by all timelines, so the test compares with the count at its start
    // rather than with zero.
    const int before = AnimationTimeline::runningCount();
    {
        AnimationTimeline a(linear(100)), b(linear(100));
        a.forward();
        b.forward();
        clock.advance(10);
        b.reverse();  // turning back is still one run
        EXPECT_EQ(AnimationTimeline::runningCount(), before + 2);
        // b was only 10 ms in, so it is back at 0 well within this step, while a has reached 60 of
        // its 100 ms and still runs.
        clock.advance(50);
        EXPECT_EQ(AnimationTimeline::runningCount(), before + 1);  // b is back at 0
        a.jumpTo(1);
        EXPECT_EQ(AnimationTimeline::runningCount(), before);
        // Leaves a running as the scope closes, so its destructor has to take it off the count.
        a.reverse();
    }
    // One destroyed while running counts no more.
    EXPECT_EQ(AnimationTimeline::runningCount(), before);
}

TEST(AnimationTimeline, ARunWhoseTestClockGoesEndsAtItsEnd)
{
    const int before = AnimationTimeline::runningCount();
    // Held by pointer so that the clock can be destroyed while the timeline is still in its run.
    auto clock = std::make_unique<ManualClockScope>();
    AnimationTimeline tl(linear(100));
    QSignalSpy finished(&tl, &AnimationTimeline::finished);
    tl.forward();
    clock->advance(30);
    // At 30 of 100 ms the run must complete with value 1 and one finished signal, not freeze at
    // 0.3.
    clock.reset();
    EXPECT_FALSE(tl.isRunning());
    EXPECT_EQ(tl.value(), 1.0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(AnimationTimeline::runningCount(), before);
    tl.reverse();  // and later runs end at once
    EXPECT_EQ(tl.value(), 0.0);
}

TEST(AnimationTimeline, CurvesOverAPartOfTheRun)
{
    // Before its part a curve gives 0 and after it 1. Inside, progress is rescaled first: 0.7 over
    // the part 0.4 to 1 is 0.3 / 0.6 = 0.5. The last two span the whole run: 1 - 0.5^3 = 0.875 and
    // 0.5^2 = 0.25.
    const struct {
        AnimationCurve curve;
        double t, want;
    } cases[] = {
        {{QEasingCurve::Linear, 0.4, 1.0}, 0.2, 0.0},
        {{QEasingCurve::Linear, 0.4, 1.0}, 0.7, 0.5},
        {{QEasingCurve::Linear, 0.0, 1.0 / 3}, 0.5, 1.0},
        {{QEasingCurve::OutCubic}, 0.5, 0.875},
        {{QEasingCurve::InQuad}, 0.5, 0.25},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.curve.at(c.t), c.want, 1e-9) << c.t;
}

TEST(AnimationTimeline, AZeroDurationJumpsAndAHandedOverRunGoesOn)
{
    ManualClockScope clock;
    AnimationTimeline instant(linear(0));
    instant.forward();
    EXPECT_FALSE(instant.isRunning());
    EXPECT_EQ(instant.value(), 1.0);

    AnimationTimeline a(linear(100));
    a.forward();
    clock.advance(40);
    AnimationTimeline b(linear(100));
    // b takes over a's progress of 0.4 and so needs 40 of its own 100 ms to get back to 0.
    b.continueFrom(a);
    EXPECT_DOUBLE_EQ(b.progress(), 0.4);
    b.reverse();
    clock.advance(40);
    EXPECT_NEAR(b.progress(), 0.0, 1e-9);
}

TEST(MotionLook, ScalesAboutItsOriginAndShowsItsPart)
{
    MotionLook look;
    look.scale = 0.5;
    look.origin = {1.0, 1.0};
    // Origin (1, 1) is the bottom right corner, which stays at (100, 40) while the 50 x 20 result
    // shrinks towards it.
    EXPECT_EQ(look.drawnRect({100, 40}), QRectF(50, 20, 50, 20));
    look.shown = QRectF(0.6, 0, 0.4, 0.5);
    // The shown part is in fractions of the full size: 0.6 * 100 = 60 across, 0.5 * 40 = 20 high.
    // The scale of 0.5 still set above does not change it.
    EXPECT_EQ(look.clipRect({100, 40}), QRectF(60, 0, 40, 20));

    // Drawn: only the shown part, at the look's opacity.
    QPixmap picture(100, 40);
    picture.fill(Qt::white);
    QImage out(100, 40, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    MotionLook half;
    half.opacity = 0.5;
    half.shown = QRectF(0.5, 0, 0.5, 1);
    half.paint(p, picture, {100, 40});
    p.end();
    // x = 10 lies in the left half that is not shown, so it keeps the transparent fill. x = 80 is
    // drawn at half of 255, with a tolerance of 2 for rounding.
    EXPECT_EQ(qAlpha(out.pixel(10, 10)), 0);
    EXPECT_NEAR(qAlpha(out.pixel(80, 10)), 128, 2);
}

}  // namespace
