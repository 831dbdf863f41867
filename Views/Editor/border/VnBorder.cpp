/*
 * Builds the border as one open path of four separate two-arm corners and strokes it without a
 * fill, putting the painter's state back afterwards.
 */
#include "Views/Editor/border/VnBorder.h"

#include <QPainter>
#include <QPen>

#include "res/VNColors.h"

QPainterPath VnBorder::path(const QRectF& r, double c)
{
    QPainterPath p;
    p.moveTo(r.left(), r.top() + c);
    p.lineTo(r.left(), r.top());
    p.lineTo(r.left() + c, r.top());
    p.moveTo(r.right(), r.top() + c);
    p.lineTo(r.right(), r.top());
    p.lineTo(r.right() - c, r.top());
    p.moveTo(r.left() + c, r.bottom());
    p.lineTo(r.left(), r.bottom());
    p.lineTo(r.left(), r.bottom() - c);
    p.moveTo(r.right() - c, r.bottom());
    p.lineTo(r.right(), r.bottom());
    p.lineTo(r.right(), r.bottom() - c);
    return p;
}

void VnBorder::paint(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    QPen pen(VNColors::app_main, m_width);
    // With the default width of 2, a square cap carries each arm of 6 on to 7 units from the
    // corner.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path(rect, m_corner));
    painter.restore();
}
