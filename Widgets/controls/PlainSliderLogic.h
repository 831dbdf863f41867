#pragma once

#include <QString>

// The value text of the plain bar slider (VnSlider): the value rounded up to a
// whole number without a conversion id, else the conversion's text.
class PlainSliderLogic
{
public:
    static QString valueDescription(double value, const QString& conversionId, int precision);
};
