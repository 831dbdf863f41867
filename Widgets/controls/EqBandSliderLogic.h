#pragma once

#include <QString>

#include <optional>
#include <vector>

// Rules of the upright EQ band slider (VnEQSlider): whole-number text, moves,
// wheel notches and the number field's commit. It keeps its value.
class EqBandSliderLogic
{
public:
    EqBandSliderLogic(double min, double max, double value);

    double min() const { return m_min; }
    double max() const { return m_max; }
    double value() const { return m_value; }
    // The owner hands a value in; shown clamped, never reported.
    void setValue(double v);

    static QString textOf(double v); // nearest whole number, halves away from zero
    QString text() const { return textOf(m_value); }

    // A move to v: v is reported unchanged, the value becomes v rounded.
    double move(double v);
    // Summed wheel notches: the values to report.
    std::vector<double> wheel(int angleDeltaY);
    // Field lost the focus: empty commits 0, a whole number commits itself
    // (both brought into range); anything else commits nothing.
    std::optional<double> commit(const QString& text);
    int maxTextLength() const;
    // 0 at min .. 1 at max.
    double fraction() const;

private:
    double m_min;
    double m_max;
    double m_value = 0;
    int m_wheelRemainder = 0;
};
