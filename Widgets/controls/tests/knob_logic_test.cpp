// The rotary knob's arithmetic against a fake clock: drag, wheel, reports,
// the value shown and the value field's commit.

#include "Widgets/controls/KnobLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FakeClock
{
    qint64 now = 1000;
    KnobLogic::Clock fn()
    {
        return [this] { return now; };
    }
};

KnobLogic::Spec spec(int type, double min, double max, double step, const char* conversion = "")
{
    return KnobLogic::Spec{type, min, max, step, QString::fromLatin1(conversion)};
}

std::vector<double> dragAll(KnobLogic& k, std::initializer_list<double> dys)
{
    std::vector<double> reports;
    for (double dy : dys) {
        if (auto r = k.drag(dy))
            reports.push_back(*r);
    }
    return reports;
}

TEST(KnobLogic, ContinuousDragMovesOnePercentOfTheRangePerPixelAndReportsOncePerWholeStep)
{
    struct Case
    {
        const char* name;
        KnobLogic::Spec spec;
        double start;
        std::initializer_list<double> dys;
        std::vector<double> reports;
        double current;
    };
    const Case cases[] = {
        // 0..100 step 1: each pixel up is one step, each a report.
        {"up 10 px by 1", spec(0, 0, 100, 1), 50, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         {51, 52, 53, 54, 55, 56, 57, 58, 59, 60}, 60},
        {"down 3 px", spec(0, 0, 100, 1), 50, {1, 1, 1}, {49, 48, 47}, 47},
        // Half-pixel updates: the face moves 0.5, the owner hears once per whole step.
        {"half pixels", spec(0, 0, 100, 1), 10, {-0.5, -0.5, -0.5, -0.5}, {11, 12}, 12},
        // Step 0.5 on 0..10: 0.1 per pixel, a report each fifth pixel.
        {"fine step", spec(0, 0, 10, 0.5), 2, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {2.5, 3}, 3},
        // Clamped at the top: the tail of the drag reports nothing.
        {"clamped at max", spec(0, 0, 100, 1), 98, {-1, -1, -1, -1}, {99, 100}, 100},
        // One big update: one report of the whole move.
        {"one big move", spec(0, 0, 2000, 1), 400, {-10}, {600}, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        KnobLogic k(c.spec, c.start, clock.fn());
        EXPECT_EQ(dragAll(k, c.dys), c.reports);
        EXPECT_DOUBLE_EQ(k.current(), c.current);
        EXPECT_DOUBLE_EQ(k.value(), c.reports.empty() ? c.start : c.reports.back());
    }
}

TEST(KnobLogic, DiscreteDragStepsOneUnitPer200Milliseconds)
{
    FakeClock clock;
    KnobLogic k(spec(2, 0, 10, 1, "0x99999999"), 4, clock.fn());
    struct Step
    {
        qint64 at;
        double dy;
        std::optional<double> report;
    };
    const Step steps[] = {
        {1000, -30, 5},           // a fast drag: one unit
        {1050, -30, std::nullopt}, // inside the 200 ms: ignored
        {1199, -30, std::nullopt},
        {1200, -30, 6},            // the throttle has run out
        {1400, 5, 5},              // down
        {1600, 0, std::nullopt},   // no vertical movement
        {1601, 40, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        clock.now = s.at;
        EXPECT_EQ(k.drag(s.dy), s.report);
    }
    EXPECT_EQ(k.value(), 4);
    // At the ends a discrete knob stays put and reports nothing.
    KnobLogic top(spec(1, 0, 3, 1), 3, clock.fn());
    clock.now += 1000;
    EXPECT_EQ(top.drag(-5), std::nullopt);
    EXPECT_EQ(top.value(), 3);
}

TEST(KnobLogic, WheelNotchesFollowTheRangeRules)
{
    struct Case
    {
        const char* name;
        KnobLogic::Spec spec;
        double start;
        std::vector<int> deltas; // angleDelta.y of each event
        std::vector<double> reports;
    };
    const Case cases[] = {
        {"step 1, one notch up", spec(0, 0, 100, 1), 50, {120}, {51}},
        {"step 1, one notch down", spec(0, 0, 100, 1), 50, {-120}, {49}},
        {"step 0.5", spec(0, 0, 10, 0.5), 2, {120, 120}, {2.5, 3}},
        // A step below 0.1 moves 0.1 a notch: ten steps of 0.01.
        {"step 0.01 moves 0.1", spec(0, 0.1, 10, 0.01), 1.2, {120}, {1.3}},
        {"step 0.05 moves 0.1", spec(0, 0, 10, 0.05), 1, {-120}, {0.9}},
        // High-resolution deltas sum to whole notches: a trackpad swipe of
        // 24 events of 15 is three notches, not 24 writes.
        {"trackpad swipe", spec(0, 0, 100, 1), 10, std::vector<int>(24, 15), {11, 12, 13}},
        {"half a notch waits", spec(0, 0, 100, 1), 10, {60}, {}},
        {"back and forth", spec(0, 0, 100, 1), 10, {60, -60, 60, 60}, {11}},
        // max > 300: 10 % of the range a notch.
        {"wide range", spec(0, 0, 1000, 1), 500, {120, 120}, {600, 700}},
        {"wide range clamps", spec(0, 1, 2000, 1), 1950, {120, 120}, {2000}},
        {"wide range, large delta", spec(0, 0, 1000, 1), 0, {360}, {100, 200, 300}},
        {"at max nothing more", spec(0, 0, 100, 1), 100, {120}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnobLogic k(c.spec, c.start);
        std::vector<double> got;
        for (int d : c.deltas) {
            for (double r : k.wheel(d))
                got.push_back(r);
        }
        ASSERT_EQ(got.size(), c.reports.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.reports[i], 1e-9) << i;
    }
}

TEST(KnobLogic, AValueOutsideTheRangeShowsAsMinAndIsNeverReported)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double handed;
        double shown;
    };
    // Not clamped to the nearer end: above max shows min too.
    const Case cases[] = {{101, 0}, {-1, 0}, {nan, 0}, {std::numeric_limits<double>::infinity(), 0}, {100, 100},
                          {0, 0}, {42.5, 42.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handed);
        KnobLogic k(spec(0, 0, 100, 1, "ValToStr_030"), c.handed);
        EXPECT_EQ(k.value(), c.shown);
        EXPECT_EQ(k.current(), c.shown);
        EXPECT_TRUE(std::isfinite(k.pointerAngle()));
    }
    // A knob of -12..12 handed the unset -1.0 shows -1: inside its range.
    EXPECT_EQ(KnobLogic(spec(0, -12, 12, 0.5), -1.0).value(), -1.0);
    EXPECT_EQ(KnobLogic(spec(0, 1, 2000, 1), -1.0).value(), 1);
}

TEST(KnobLogic, TypedTextCommitsClampedOrQuantisedAndAlwaysReports)
{
    struct Case
    {
        const char* name;
        KnobLogic::Spec spec;
        double start;
        const char* text;
        std::optional<double> commit;
        const char* shown;
    };
    const Case cases[] = {
        {"999 on max 100", spec(0, 0, 100, 1), 40, "999", 100, "100"},
        {"below min", spec(0, 10, 100, 1), 40, "-5", 10, "10"},
        {"quantised", spec(0, 0, 10, 0.01), 1, "3.14159", 3.14, "3.14"},
        // Leaving the field untouched reports the unchanged value once.
        {"untouched", spec(0, 0, 100, 1, "ValToStr_030"), 35, "35%", 35, "35%"},
        {"untouched with unit", spec(0, 1, 2000, 1, "ValToStr_025"), 400, "400ms", 400, "400ms"},
        {"untouched Off text", spec(0, 19, 1000, 1, "ValToStr_022"), 19, "Off", 19, "Off"},
        // Texts that are no number commit nothing.
        {"lone minus", spec(0, -12, 12, 0.5), 3, "-", std::nullopt, "3.0"},
        {"lone point", spec(0, 0, 100, 1), 3, ".", std::nullopt, "3"},
        {"empty", spec(0, 0, 100, 1), 3, "", std::nullopt, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnobLogic k(c.spec, c.start);
        EXPECT_EQ(k.commitText(QString::fromLatin1(c.text)), c.commit);
        EXPECT_EQ(k.valueText(), QString::fromUtf8(c.shown));
    }
}

TEST(KnobLogic, MaxTextLengthCountsMaxWithOneDecimal)
{
    EXPECT_EQ(KnobLogic(spec(0, 0, 100, 1)).maxTextLength(), 5);   // "100.0"
    EXPECT_EQ(KnobLogic(spec(0, 1, 2000, 1)).maxTextLength(), 6);  // "2000.0"
    EXPECT_EQ(KnobLogic(spec(0, 0.1, 10, 0.01)).maxTextLength(), 4); // "10.0"
}

TEST(KnobLogic, AnInertKnobRestsAtTheStartAndIgnoresInput)
{
    FakeClock clock;
    const KnobLogic::Spec inert[] = {spec(0, 5, 5, 1), spec(2, 5, 5, 1), spec(0, 0, 10, 0), spec(0, 0, 10, -1),
                                     spec(0, 10, 0, 1)};
    for (const KnobLogic::Spec& s : inert) {
        SCOPED_TRACE(QStringLiteral("%1..%2 step %3").arg(s.min).arg(s.max).arg(s.step).toStdString());
        KnobLogic k(s, 5, clock.fn());
        EXPECT_TRUE(k.inert());
        EXPECT_EQ(k.fraction(), 0.0);
        EXPECT_EQ(k.pointerAngle(), 0.0);
        EXPECT_EQ(k.drag(-50), std::nullopt);
        clock.now += 500;
        EXPECT_EQ(k.drag(50), std::nullopt);
        EXPECT_TRUE(k.wheel(1200).empty());
    }
}

TEST(KnobLogic, PointerAngleRunsOverThreeHundredDegrees)
{
    KnobLogic k(spec(0, 0, 100, 1), 0);
    EXPECT_DOUBLE_EQ(k.pointerAngle(), 0);
    k.setValue(50);
    EXPECT_DOUBLE_EQ(k.pointerAngle(), 150);
    k.setValue(100);
    EXPECT_DOUBLE_EQ(k.pointerAngle(), 300);
}

// Most catalogue parameters do not start at 0 (gains of -12..12 dB, times
// from 1 or 20 ms): the pointer turns by (value - min) / (max - min) of 300
// degrees, a drag pixel is 1 % of max - min, a wide-range wheel notch 10 % of
// it. Up to max 300 inclusive the wheel moves by steps.
TEST(KnobLogic, RangesThatDoNotStartAtZero)
{
    struct Angle
    {
        KnobLogic::Spec spec;
        double value;
        double degrees;
    };
    const Angle angles[] = {
        {spec(0, -12, 12, 0.5), -12, 0},  {spec(0, -12, 12, 0.5), 0, 150},  {spec(0, -12, 12, 0.5), 12, 300},
        {spec(0, -12, 12, 0.5), 6, 225},  {spec(0, 20, 120, 1), 20, 0},     {spec(0, 20, 120, 1), 70, 150},
        {spec(0, 20, 120, 1), 120, 300},  {spec(0, 1, 2001, 1), 1001, 150}, {spec(2, 1, 4, 1), 2, 100},
        {spec(0, -100, -50, 1), -75, 150}};
    for (const Angle& a : angles) {
        SCOPED_TRACE(QStringLiteral("%1..%2 at %3").arg(a.spec.min).arg(a.spec.max).arg(a.value).toStdString());
        KnobLogic k(a.spec, a.value);
        EXPECT_DOUBLE_EQ(k.value(), a.value);
        EXPECT_NEAR(k.pointerAngle(), a.degrees, 1e-9);
    }

    struct Turn
    {
        const char* name;
        KnobLogic::Spec spec;
        double start;
        double dragDy;     // one drag update, or 0 for one wheel notch up
        double reported;
    };
    const Turn turns[] = {
        {"drag 10 px on 20..120", spec(0, 20, 120, 1), 50, -10, 60},
        {"drag 5 px down on 1000..3000", spec(0, 1000, 3000, 1), 2000, 5, 1900},
        {"drag 25 px on -12..12", spec(0, -12, 12, 0.5), -6, -25, 0},
        {"wheel on 1000..3000", spec(0, 1000, 3000, 1), 1500, 0, 1700},
        {"wheel on 1..301 (wide)", spec(0, 1, 301, 1), 100, 0, 130},
        {"wheel on 0..300 (steps)", spec(0, 0, 300, 1), 100, 0, 101},
        {"wheel on 20..300 (steps)", spec(0, 20, 300, 1), 100, 0, 101},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.name);
        FakeClock clock;
        KnobLogic k(t.spec, t.start, clock.fn());
        std::vector<double> got;
        if (t.dragDy != 0) {
            if (auto r = k.drag(t.dragDy))
                got.push_back(*r);
        } else {
            got = k.wheel(KnobLogic::kWheelNotch);
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got.front(), t.reported, 1e-9);
        EXPECT_NEAR(k.value(), t.reported, 1e-9);
    }

    // Handed a value below a non-zero min, the knob shows that min.
    EXPECT_EQ(KnobLogic(spec(0, 20, 120, 1), 10).value(), 20);
    EXPECT_EQ(KnobLogic(spec(0, 20, 120, 1), 10).pointerAngle(), 0);
}

} // namespace
