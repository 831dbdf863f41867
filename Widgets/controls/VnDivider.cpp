/*
 * Fills its whole rectangle with one colour; the constructor fixes the thickness at one pixel and
 * lets the layout stretch the other direction.
 */
#include "Widgets/controls/VnDivider.h"

#include <QPainter>

VnDivider::VnDivider(Qt::Orientation direction, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    if (direction == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void VnDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_colour);
}
