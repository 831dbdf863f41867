#include "Widgets/controls/VNTrackShape.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// A rectangle whose corners on one end only are rounded.
QPainterPath endRounded(const QRectF& r, double radius, bool roundLeft, bool roundRight)
{
    QPainterPath path;
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0 || (!roundLeft && !roundRight)) {
        path.addRect(r);
        return path;
    }
    path.addRoundedRect(r, radius, radius);
    QPainterPath square;
    if (!roundLeft)
        square.addRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
    if (!roundRight)
        square.addRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()));
    return path.united(square);
}

QColor faded(const QColor& c, double enabled)
{
    if (enabled >= 1)
        return c;
    QColor d = c;
    d.setAlphaF(float(c.alphaF() * (0.38 + 0.62 * std::clamp(enabled, 0.0, 1.0))));
    return d;
}

} // namespace

std::optional<VNTrackShape::Geometry> VNTrackShape::geometry(Variant v, const QSizeF& slider, double trackHeight,
                                                             double fraction, bool rightToLeft)
{
    if (!(trackHeight > 0) || !std::isfinite(trackHeight))
        return std::nullopt;
    double inset = 4;
    double thickness = trackHeight;
    if (v == Variant::Bar)
        inset = trackHeight > 10 ? 4 : 2;
    if (v == Variant::EqBand)
        thickness = trackHeight - 3;
    if (thickness <= 0 || slider.width() <= 2 * inset)
        return std::nullopt;
    if (!std::isfinite(fraction))
        fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);

    Geometry g;
    g.track = QRectF(inset, (slider.height() - thickness) / 2, slider.width() - 2 * inset, thickness);
    const double along = rightToLeft ? 1 - fraction : fraction;
    g.thumbCentre = g.track.left() + along * g.track.width();
    const QRectF left(g.track.left(), g.track.top(), g.thumbCentre - g.track.left(), thickness);
    const QRectF right(g.thumbCentre, g.track.top(), g.track.right() - g.thumbCentre, thickness);
    QRectF active = rightToLeft ? right : left;
    g.inactive = rightToLeft ? left : right;
    active.adjust(0, -1, 0, 1); // the filled part stands 1 proud on each side
    g.active = active;
    switch (v) {
    case Variant::Bar:
        g.activeRadius = g.inactiveRadius = inset;
        break;
    case Variant::Plain:
        g.activeRadius = g.inactiveRadius = 4;
        break;
    case Variant::EqBand:
        g.activeRadius = (thickness + 2) / 2;
        g.inactiveRadius = thickness / 2;
        g.outlined = true;
        break;
    }
    return g;
}

void VNTrackShape::paint(QPainter& p, Variant v, const QSizeF& slider, double trackHeight, double fraction,
                         const QColor& activeColor, const QColor& inactiveColor, double enabled, bool rightToLeft)
{
    const auto g = geometry(v, slider, trackHeight, fraction, rightToLeft);
    if (!g)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const bool startIsLeft = !rightToLeft;
    if (v == Variant::EqBand) {
        // Only the two corners at the track's own ends are rounded.
        QPainterPath inactive = endRounded(g->inactive, g->inactiveRadius, !startIsLeft, startIsLeft);
        p.setBrush(faded(inactiveColor, enabled));
        p.drawPath(inactive);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kOutline(), 1));
        p.drawPath(inactive);
        p.setPen(Qt::NoPen);
        if (g->active.width() > 0) {
            p.setBrush(faded(activeColor, enabled));
            p.drawPath(endRounded(g->active, g->activeRadius, startIsLeft, !startIsLeft));
        }
    } else {
        p.setBrush(faded(inactiveColor, enabled));
        if (g->inactive.width() > 0)
            p.drawRoundedRect(g->inactive, g->inactiveRadius, g->inactiveRadius);
        p.setBrush(faded(activeColor, enabled));
        if (g->active.width() > 0)
            p.drawRoundedRect(g->active, g->activeRadius, g->activeRadius);
    }
    p.restore();
}
