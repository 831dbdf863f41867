#pragma once

#include <QString>

#include <optional>
#include <vector>

// Label and input rules of the flat bar slider (VnSliderApp): the texts at min,
// max and the middle, the left/right prefixes and the suffix, what a move, a
// wheel notch and the inline editor report. The owner keeps the value.
class SliderAppLogic
{
public:
    struct Labels
    {
        std::optional<QString> minString;
        std::optional<QString> maxString;
        std::optional<QString> midString;
        std::optional<QString> moreThanPrefix;
        std::optional<QString> lessThanPrefix;
        std::optional<QString> valueSuffix;
        bool lessMidValueIgnoreNegative = false;
    };

    SliderAppLogic(double min, double max);
    SliderAppLogic(double min, double max, Labels labels);

    double min() const { return m_min; }
    double max() const { return m_max; }
    const Labels& labels() const { return m_labels; }

    // A two-position slider (max - min <= 1).
    bool hasTap() const { return m_max - m_min <= 1; }

    // The label text of a value (getValueDescription).
    QString valueDescription(double value) const;

    // The value a move of the bar to v reports.
    double moved(double v) const;
    // Wheel notches from `value`, summed from high-resolution deltas: the values
    // to report in order (none at the end of the range).
    std::vector<double> wheel(int angleDeltaY, double value);
    // The editor lost the focus with `text`: the value to report, if any.
    std::optional<double> commitEditor(const QString& text, double value) const;
    // Whether the editor takes this text ("^-?\d*").
    static bool editorAccepts(const QString& text);

private:
    double m_min;
    double m_max;
    Labels m_labels;
    int m_wheelRemainder = 0;
};
