#pragma once

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "res/VNColors.h"

// How a control shows that it has the keyboard: only when the focus came by Tab
// or Backtab (a click or a page rebuild shows nothing), as a thin outline in the
// accent colour with the pages' corner radius.
namespace FocusMark {

inline bool fromKeyboard(const QFocusEvent* e)
{
    return e && (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason);
}

inline void paint(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = VNColors::app_main;
    c.setAlpha(170);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.restore();
}

}  // namespace FocusMark
