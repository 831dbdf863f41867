#include "Widgets/controls/VNThumbShape.h"

#include <QPainter>

std::array<VNThumbShape::Layer, 3> VNThumbShape::layers(const QPointF& c)
{
    // Width x height on screen: 20 x 26 dark grip, 14 x 20 inner, 2 x 10 cyan line.
    const auto box = [&c](double w, double h) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); };
    return {Layer{box(20, 26), QColor::fromRgba(0xFF161618)}, Layer{box(14, 20), QColor::fromRgba(0xFF313131)},
            Layer{box(2, 10), QColor::fromRgba(0xFF53DFDB)}};
}

void VNThumbShape::paint(QPainter& p, const QPointF& centre)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (const Layer& l : layers(centre)) {
        p.setBrush(l.colour);
        const double r = std::min(4.0, std::min(l.rect.width(), l.rect.height()) / 2);
        p.drawRoundedRect(l.rect, r, r);
    }
    p.restore();
}
