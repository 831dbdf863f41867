#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The arithmetic of the rotary knob, without pixels: the value shown, drag and
// wheel steps, the reports handed to the owner and the value field's commit.
// The 200 ms throttle of a discrete knob reads an injectable millisecond clock.
class KnobLogic
{
public:
    using Clock = std::function<qint64()>;

    struct Spec
    {
        int type = 0; // 0 continuous, anything else discrete
        double min = 0.0;
        double max = 100.0;
        double step = 1.0;
        QString conversionId;
    };

    static constexpr double kStartAngle = 120.0; // degrees, clockwise from 3 o'clock
    static constexpr double kSweep = 300.0;
    static constexpr qint64 kThrottleMs = 200;
    static constexpr int kWheelNotch = 120; // angleDelta of one wheel notch

    explicit KnobLogic(const Spec& spec, double value = 0.0, Clock clock = {});

    const Spec& spec() const { return m_spec; }
    bool discrete() const { return m_spec.type != 0; }
    // A range of no width, an empty or reversed one, or a step that is not
    // positive: the pointer rests at the start and turning does nothing.
    bool inert() const;

    // The owner hands a value in (creation, rebuild): a value outside [min, max]
    // or not a number is shown and kept as min. Nothing is reported.
    void setValue(double value);
    double value() const { return m_value; }  // the knob's stored, reported value
    double current() const { return m_current; } // the face's position

    // 0 at min .. 1 at max, from the face's position; 0 when inert.
    double fraction() const;
    // Clockwise turn of the pointer from the start of the arc, 0..300.
    double pointerAngle() const { return fraction() * kSweep; }

    int decimals() const { return m_decimals; }
    double quantise(double v) const;
    QString textOf(double v) const;
    QString valueText() const { return textOf(m_value); }

    // A vertical drag update (dy > 0 downwards). The value to report, if any.
    std::optional<double> drag(double dy);
    // A wheel event's vertical angleDelta; high-resolution deltas are summed to
    // whole notches, each notch one step of the wheel rule. The values to report.
    std::vector<double> wheel(int angleDeltaY);
    // The face moved to v: the value to hand to onChanged, or nothing when the
    // change is less than one step from the value last reported.
    std::optional<double> report(double v);

    // The value field lost the focus with `text`: the value to hand to
    // onChanged (also when unchanged), or nothing for a text that reads as no
    // number at all, which leaves the value as it was.
    std::optional<double> commitText(const QString& text);
    // The most characters the field takes.
    int maxTextLength() const;

private:
    double clampToRange(double v) const;

    Spec m_spec;
    Clock m_clock;
    double m_value = 0.0;
    double m_current = 0.0;
    int m_decimals = -1;
    qint64 m_throttleUntil = -1;
    bool m_throttled = false;
    int m_wheelRemainder = 0;
};
