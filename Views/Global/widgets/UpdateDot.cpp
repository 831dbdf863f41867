/*
 * Paints a fixed 8 by 8 dot: an antialiased circle filled with updateDotColour(), with no outline.
 */
#include "Views/Global/widgets/UpdateDot.h"

#include <QPainter>

UpdateDot::UpdateDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

void UpdateDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(updateDotColour());
    p.drawEllipse(rect());
}
