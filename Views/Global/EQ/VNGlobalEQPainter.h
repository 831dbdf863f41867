#pragma once

#include "Views/Global/EQ/EQResponse.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>

#include <optional>

class QPainter;

// Draws the output EQ's response: for every band that is on, a translucent
// area between its response and a base line, and over them the summed
// response in the accent colour. Made anew for every rebuild of the page; all
// arithmetic is done when it is made, so paint() only draws.
class VNGlobalEQPainter
{
public:
    // values: the 31 EQ values by index (what the page shows).
    VNGlobalEQPainter(double width, double height, const QList<double>& values, const QColor& accent);

    double width;
    double height;

    // One band's response list (x = log10(f / 20), dB); the filter type is the
    // band number.
    static QVector<EQResponse::Point> globelEQFilter(int type, double gain, double freq, double q);

    // Draws inside (0, 0, width, height); size is not used.
    void paint(QPainter& p, const QSizeF& size) const;
    // The same in parts, for a view that keeps layers: the areas of the bands
    // fromBand..toBand (in band order), and the summed response.
    void paintAreas(QPainter& p, int fromBand, int toBand) const;
    void paintSum(QPainter& p) const;

    QPointF pointFor(double x, double db) const;

    // The line through `points` with the points left out that lie within
    // `tolerance` pixels of the line drawn instead (the first and the last
    // always stay).
    static QPolygonF simplified(const QPolygonF& points, double tolerance);
    QPointF pointForFrequency(double f, double db) const;

    struct Area
    {
        int band = 0;
        QColor colour;  // at 0.4 opacity
        QPainterPath path;
    };
    const QList<Area>& areas() const { return m_areas; }
    const QList<QPolygonF>& sumPieces() const { return m_sum; }
    bool drawsNothing() const { return m_nothing; }

private:
    // Strokes a line whose corners go left to right with the painter's pen,
    // in vertical strips; the pixels are those of one drawPolyline.
    static void strokeInStrips(QPainter& p, const QPolygonF& line);
    std::optional<Area> areaFor(int band, const QVector<EQResponse::Point>& response) const;

    QColor m_accent;
    QList<Area> m_areas;
    QList<QPolygonF> m_sum;
    bool m_nothing = true;
};
