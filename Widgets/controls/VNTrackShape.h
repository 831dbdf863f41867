#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

// The track painter of the bar sliders. Geometry is computed along the slider
// (x = along, y = across); an upright slider rotates the painter first.
class VNTrackShape
{
public:
    enum class Variant {
        Bar,   // flat bars and the value-field slider: inset 4 above a track height of 10, else 2
        Plain, // the plain slider: inset 4
        EqBand // the upright EQ band: 3 thinner, the unfilled part outlined
    };

    struct Geometry
    {
        QRectF track;
        QRectF active;   // start of the track to the thumb centre
        QRectF inactive; // thumb centre to the end
        double activeRadius = 0;
        double inactiveRadius = 0;
        double thumbCentre = 0;
        bool outlined = false;
    };

    // Nothing when the track height is not positive or the slider has no room.
    static std::optional<Geometry> geometry(Variant v, const QSizeF& slider, double trackHeight, double fraction,
                                            bool rightToLeft = false);

    static QColor kOutline() { return QColor::fromRgba(0xFF212121); }

    // enabled: 1 enabled, 0 disabled, between while the enable animation runs.
    static void paint(QPainter& p, Variant v, const QSizeF& slider, double trackHeight, double fraction,
                      const QColor& activeColor, const QColor& inactiveColor, double enabled = 1.0,
                      bool rightToLeft = false);
};
