#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// Rules of the integer slider with a value box (SliderWidget): "Mute" at -61,
// the 101 slider positions, and what the value box commits.
class SliderWidgetLogic
{
public:
    static constexpr double kMuteValue = -61;
    static constexpr int kDivisions = 100;

    SliderWidgetLogic(int min, int max);

    int min() const { return m_min; }
    int max() const { return m_max; }

    // "Mute" (translated) at -61, otherwise the whole number.
    static QString textOf(double value);
    // The slider position nearest to v: min + k * (max - min) / 100.
    double snapped(double v) const;
    // Value stored after a move to v (reported unchanged): v truncated.
    static int storedAfterMove(double v);
    // The box lost the focus: an empty text commits 0 brought into range; a
    // text that is not a whole number commits nothing.
    std::optional<int> commit(const QString& text) const;
    int maxTextLength() const;

    // Where the parts of the control lie in its own box (width x height): the
    // label from 0.02 of the width, the slider from `labelPart` and `sliderPart`
    // of the width long, the value box 0.02 after it and 0.08 wide, but never
    // narrower than `valueTextWidth` (the widest value text) and never past the
    // box's right edge: the slider gives way. `sliderHeight` is centred.
    struct Geometry {
        QRectF label;
        QRectF slider;
        QRectF valueBox;
    };
    static Geometry geometry(double width, double height, double labelPart, double sliderPart, double valueTextWidth,
                             double sliderHeight);

private:
    int m_min;
    int m_max;
};
