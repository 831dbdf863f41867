#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <array>

class QPainter;

// The grip of the upright EQ band slider: three rounded rectangles centred on
// the thumb, given in screen terms (the slider stands upright).
class VNThumbShape
{
public:
    struct Layer
    {
        QRectF rect;
        QColor colour;
    };
    static std::array<Layer, 3> layers(const QPointF& centre);
    static void paint(QPainter& p, const QPointF& centre);
};
