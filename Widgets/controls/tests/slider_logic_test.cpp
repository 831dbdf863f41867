// Label, move, wheel and typing rules of the sliders.

#include "Widgets/controls/EQSliderWidgetLogic.h"
#include "Widgets/controls/EqBandSliderLogic.h"
#include "Widgets/controls/PlainSliderLogic.h"
#include "Widgets/controls/SliderAppLogic.h"
#include "Widgets/controls/SliderWidgetLogic.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

SliderAppLogic::Labels pan()
{
    SliderAppLogic::Labels l;
    l.midString = QStringLiteral("Center");
    l.lessThanPrefix = QStringLiteral("L");
    l.moreThanPrefix = QStringLiteral("R");
    // With this flag a value below the middle loses its minus sign, since the prefix already tells
    // the side: -20 becomes "L20".
    l.lessMidValueIgnoreNegative = true;
    return l;
}

TEST(SliderAppLogic, LabelsFollowTheFirstRuleThatApplies)
{
    SliderAppLogic::Labels level;
    level.minString = QStringLiteral("-inf");
    level.valueSuffix = QStringLiteral("dB");
    SliderAppLogic::Labels onOff;
    onOff.minString = QStringLiteral("Off");
    onOff.maxString = QStringLiteral("On");
    SliderAppLogic::Labels panNoMid = pan();
    panNoMid.midString.reset();
    struct Case
    {
        const char* name;
        SliderAppLogic logic;
        double value;
        const char* label;
    };
    // A min or max text replaces the whole label, so -61 gives "-inf" without the "dB" that -3
    // gets. Numbers round towards the higher whole one: 37.4 gives 38 and -2.5 gives -2.
    const Case cases[] = {
        {"pan L20", SliderAppLogic(-50, 50, pan()), -20, "L20"},
        {"pan R30", SliderAppLogic(-50, 50, pan()), 30, "R30"},
        {"pan centre", SliderAppLogic(-50, 50, pan()), 0, "Center"},
        {"pan L50", SliderAppLogic(-50, 50, pan()), -50, "L50"},
        {"pan without mid text", SliderAppLogic(-50, 50, panNoMid), 0, "0"},
        {"level -3", SliderAppLogic(-61, 20, level), -3, "-3dB"},
        {"level at min", SliderAppLogic(-61, 20, level), -61, "-inf"},
        {"level rounds up", SliderAppLogic(-61, 20, level), -2.5, "-2dB"},
        {"two positions off", SliderAppLogic(0, 1, onOff), 0, "Off"},
        {"two positions on", SliderAppLogic(0, 1, onOff), 1, "On"},
        {"plain 37.4", SliderAppLogic(0, 100), 37.4, "38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.logic.valueDescription(c.value), QString::fromLatin1(c.label));
    }
}

TEST(SliderAppLogic, MovesReportWholeNumbersOrTheTwoEnds)
{
    const SliderAppLogic volume(0, 100);
    EXPECT_EQ(volume.moved(37.4), 38);
    EXPECT_EQ(volume.moved(0.01), 1);
    // The range 0..1 is a switch and rounds at the half; rounding up, as the volume above does,
    // would turn 0.49 into 1.
    const SliderAppLogic tap(0, 1);
    EXPECT_TRUE(tap.hasTap());
    EXPECT_EQ(tap.moved(0.5), 1);
    EXPECT_EQ(tap.moved(0.49), 0);
}

TEST(SliderAppLogic, WheelAndEditorRules)
{
    // wheel() takes the current value from the caller and returns one value per whole notch of
    // 120: -240 at 50 gives 49 and 48. At an end the list is empty, so the same value is not sent
    // again.
    SliderAppLogic volume(0, 100);
    EXPECT_TRUE(volume.wheel(120, 100).empty());
    EXPECT_EQ(volume.wheel(120, 99), std::vector<double>{100});
    EXPECT_EQ(volume.wheel(-120, 0), std::vector<double>{});
    EXPECT_EQ(volume.wheel(-240, 50), (std::vector<double>{49, 48}));
    EXPECT_TRUE(volume.wheel(40, 50).empty()); // a third of a notch waits

    const SliderAppLogic tempo(40, 300);
    struct Case
    {
        const char* text;
        double value;
        std::optional<double> sent;
    };
    // Typed numbers are clamped to 40..300 and lose their fraction: 130.9 gives 130, where a move
    // would give 131. A number equal to the current value, or a text with no number in it, sends
    // nothing.
    const Case cases[] = {{"250", 120, 250}, {"500", 120, 300}, {"10", 120, 40}, {"120", 120, std::nullopt},
                          {"", 120, std::nullopt},  {"-", 120, std::nullopt}, {"130.9", 120, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tempo.commitEditor(QString::fromLatin1(c.text), c.value), c.sent);
    }
    // An empty text is accepted although commitEditor() sends nothing for it: the field has to be
    // clearable before a new number goes in.
    EXPECT_TRUE(SliderAppLogic::editorAccepts(QStringLiteral("-12")));
    EXPECT_TRUE(SliderAppLogic::editorAccepts(QString()));
    EXPECT_FALSE(SliderAppLogic::editorAccepts(QStringLiteral("1.5")));
    EXPECT_FALSE(SliderAppLogic::editorAccepts(QStringLiteral("1-")));
}

TEST(SliderWidgetLogic, MuteTextDivisionsAndTheValueBox)
{
    const SliderWidgetLogic level(-61, 20);
    EXPECT_EQ(SliderWidgetLogic::textOf(-61), QStringLiteral("Mute"));
    EXPECT_EQ(SliderWidgetLogic::textOf(-60.19), QStringLiteral("-60"));
    // The 81 units of -61..20 make 100 divisions of 0.81. -60.3 lies 0.7 above the minimum, nearer
    // to the first division than to the minimum itself, so it snaps to -61 + 0.81 = -60.19, which
    // is stored and shown as -60.
    EXPECT_NEAR(level.snapped(-60.3), -60.19, 1e-9);
    EXPECT_EQ(SliderWidgetLogic::storedAfterMove(-60.19), -60);
    EXPECT_EQ(level.maxTextLength(), 3);

    struct Case
    {
        const char* name;
        SliderWidgetLogic logic;
        const char* text;
        std::optional<int> commit;
    };
    // An empty field counts as 0 and is then clamped, which gives 10 on 10..100. Texts that are no
    // whole number commit nothing, even "Mute", the slider's own text for -61.
    const Case cases[] = {
        {"-99 gives -61", level, "-99", -61},
        {"empty commits 0", level, "", 0},
        {"empty on 10..100 commits 10", SliderWidgetLogic(10, 100), "", 10},
        {"above max", level, "99", 20},
        {"lone minus", level, "-", std::nullopt},
        {"decimal", level, "1.5", std::nullopt},
        {"Mute text", level, "Mute", std::nullopt},
        {"whole", level, "-7", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.logic.commit(QString::fromLatin1(c.text)), c.commit);
    }
}

TEST(EqBandSliderLogic, WheelMoveAndField)
{
    // This logic keeps the value itself: wheel() is given the delta alone, and text() follows it.
    EqBandSliderLogic band(-12, 12, 0);
    EXPECT_EQ(band.wheel(120), std::vector<double>{1});
    EXPECT_EQ(band.text(), QStringLiteral("1"));
    EqBandSliderLogic top(-12, 12, 12);
    EXPECT_TRUE(top.wheel(120).empty());

    // A move returns the exact position but stores the whole number, so 3.4 goes out and 3 is
    // shown. Halves round away from zero here: -2.5 gives "-3", where SliderAppLogic gives -2.
    EqBandSliderLogic moved(-12, 12, 0);
    EXPECT_DOUBLE_EQ(moved.move(3.4), 3.4);
    EXPECT_EQ(moved.value(), 3);
    EXPECT_EQ(moved.text(), QStringLiteral("3"));
    EXPECT_EQ(EqBandSliderLogic::textOf(-2.5), QStringLiteral("-3"));

    // The commits run in order on one object: 20 is clamped to 12, the empty text then sets 0, and
    // the two refused texts must leave that 0 in place for the last check.
    EqBandSliderLogic f(-12, 12, 4);
    EXPECT_EQ(f.maxTextLength(), 5);
    EXPECT_EQ(f.commit(QStringLiteral("20")), 12);
    EXPECT_EQ(f.commit(QString()), 0);
    EXPECT_EQ(f.commit(QStringLiteral("-")), std::nullopt);
    EXPECT_EQ(f.commit(QStringLiteral("2.5")), std::nullopt);
    EXPECT_EQ(f.value(), 0);
}

TEST(PlainSliderLogic, ValueText)
{
    EXPECT_EQ(PlainSliderLogic::valueDescription(2.2, QString(), 0), QStringLiteral("3"));
    EXPECT_EQ(PlainSliderLogic::valueDescription(30, QStringLiteral("ValToStr_030"), 0), QStringLiteral("30%"));
}

TEST(EQSliderWidgetLogic, FrequencyQAndGainFields)
{
    using Spec = EQSliderWidgetLogic::Spec;
    const Spec freq{QStringLiteral("ValToStr_072"), {}, 20, 20000, 1.0, true, true};
    const Spec q{QStringLiteral("ValToStr_071"), {}, 0.1, 10, 0.01, true, true};
    const Spec gain{QStringLiteral("ValToStr_140"), {}, -20, 20, 1.0, true, true};
    struct Case
    {
        const char* name;
        Spec spec;
        double value;
        std::optional<const char*> typed; // nothing: only the text of value
        double committed;
        const char* shown;
    };
    // Typed values follow the step and the range: 440.4 becomes 440 at step 1, and 0.05 is raised
    // to the minimum 0.1. An emptied field gives the minimum. The text shown may come back as
    // typed, so "-3dB" has to parse to -3.
    const Case cases[] = {
        {"freq 1000", freq, 1000, std::nullopt, 1000, "1000Hz"},
        {"freq typed 50000", freq, 1000, "50000", 20000, "20000Hz"},
        {"freq typed 440.4", freq, 1000, "440.4", 440, "440Hz"},
        {"freq typed 12", freq, 1000, "12", 20, "20Hz"},
        {"freq emptied", freq, 1000, "", 20, "20Hz"},
        {"q 0.71", q, 0.71, std::nullopt, 0.71, "0.71"},
        {"q typed 0.05", q, 0.71, "0.05", 0.1, "0.10"},
        {"gain -3", gain, -3, std::nullopt, -3, "-3dB"},
        {"untouched reports the value", gain, -3, "-3dB", -3, "-3dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EQSliderWidgetLogic l(c.spec, c.value);
        if (c.typed) {
            EXPECT_DOUBLE_EQ(l.commit(QString::fromLatin1(*c.typed)), c.committed);
        }
        EXPECT_DOUBLE_EQ(l.value(), c.committed);
        EXPECT_EQ(l.text(), QString::fromLatin1(c.shown));
    }
    // The length is that of the maximum with one decimal, "20000.0", "20.0" and "100.0"; the sign
    // of a -20 minimum is not counted.
    EXPECT_EQ(EQSliderWidgetLogic(freq, 0).maxTextLength(), 7);
    EXPECT_EQ(EQSliderWidgetLogic(gain, 0).maxTextLength(), 4);
    EXPECT_EQ(EQSliderWidgetLogic(Spec{{}, {}, 0, 100, 1.0, true, true}, 0).maxTextLength(), 5);
}

TEST(EQSliderWidgetLogic, LockedSliderAndSymbol)
{
    EQSliderWidgetLogic::Spec s{QString(), QStringLiteral("%"), 0, 100, 1.0, false, true};
    // One of the two flags is off in this spec: that stops move(), while the field still takes and
    // commits typed numbers.
    EQSliderWidgetLogic off(s, 30);
    EXPECT_EQ(off.move(50), std::nullopt);
    EXPECT_TRUE(off.fieldAcceptsInput());
    EXPECT_DOUBLE_EQ(off.commit(QStringLiteral("70")), 70);
    EXPECT_EQ(off.text(), QStringLiteral("70%"));
    EXPECT_EQ(off.convertedText(), QStringLiteral("70"));
    s.editable = true;
    s.enabled = false;
    EQSliderWidgetLogic disabled(s, 30);
    EXPECT_EQ(disabled.move(50), std::nullopt);
    EXPECT_TRUE(disabled.fieldAcceptsInput());
    s.enabled = true;
    EQSliderWidgetLogic on(s, 30);
    EXPECT_EQ(on.move(50.4), 50);
    EXPECT_EQ(on.move(150), 100);
}

} // namespace

namespace {

TEST(EQSliderWidgetLogic, AValueFromOutsideTheRangeIsShownInsideIt)
{
    const EQSliderWidgetLogic::Spec freq{QStringLiteral("ValToStr_072"), {}, 20, 20000, 1.0, true, true};
    struct Case
    {
        double handed;
        double shown;
        const char* text;
    };
    // NaN fails ordered comparisons, so a plain clamp could let it through; here it lands on the
    // minimum. Too large a value goes to the nearer end, 99999 to 20000, unlike KnobLogic, which
    // shows its minimum.
    const Case cases[] = {{-1.0, 20, "20Hz"},
                          {std::numeric_limits<double>::quiet_NaN(), 20, "20Hz"},
                          {99999, 20000, "20000Hz"},
                          {440, 440, "440Hz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handed);
        EQSliderWidgetLogic l(freq, c.handed);
        EXPECT_EQ(l.value(), c.shown);
        EXPECT_EQ(l.text(), QString::fromLatin1(c.text));
    }
}

} // namespace
