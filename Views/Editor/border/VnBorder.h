#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// The corner-only border that marks every selection: four corners of length c,
// stroked in the current accent colour (read at each paint, so a new accent
// shows at the next paint), no sides.
class VnBorder {
public:
    VnBorder(double cornerLength = 6, QColor colour = QColor(), double strokeWidth = 2)
        : m_corner(cornerLength), m_colour(colour), m_width(strokeWidth)
    {
    }

    double cornerLength() const { return m_corner; }
    double strokeWidth() const { return m_width; }

    // The eight lines of the four corners of rect.
    static QPainterPath path(const QRectF& rect, double cornerLength);
    void paint(QPainter& painter, const QRectF& rect) const;

private:
    double m_corner;
    QColor m_colour;  // replaced by the accent colour when painted
    double m_width;
};
