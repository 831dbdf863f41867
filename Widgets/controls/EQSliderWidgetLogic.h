#pragma once

#include <QString>

#include <optional>

// Rules of the slider with a value field (EQSliderWidget): decimals from the
// step, the text in the conversion's units with an optional symbol, moves and
// the field's commit. It keeps the value until the owner hands another.
class EQSliderWidgetLogic
{
public:
    struct Spec
    {
        QString conversionId;
        QString symbol;
        double min = 0;
        double max = 1;
        double step = 1;
        bool editable = true;
        bool enabled = true;
    };

    EQSliderWidgetLogic(const Spec& spec, double value);

    const Spec& spec() const { return m_spec; }
    // The creator's value; one outside the range (or not a number) is shown
    // brought into it, in the control only.
    void setValue(double v);
    double value() const { return m_value; }
    int decimals() const { return m_decimals; }

    // The converted value (caret goes after it) and the whole shown text.
    QString convertedText() const;
    QString text() const { return convertedText() + m_spec.symbol; }

    bool movable() const { return m_spec.editable && m_spec.enabled; }
    bool fieldAcceptsInput() const { return m_spec.editable || m_spec.enabled; }
    // A move to v: the value to report, or nothing when the slider is locked.
    std::optional<double> move(double v);
    // The field lost the focus: the value to report (always one).
    double commit(const QString& text);
    int maxTextLength() const;
    // Where the thumb sits, 0..1; a value outside the range sits at its end.
    double fraction() const;

private:
    double rounded(double v) const;

    Spec m_spec;
    double m_value;
    int m_decimals;
};
