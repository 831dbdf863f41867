#pragma once

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include "res/VNColors.h"

// How a control shows that it has the keyboard: only when the focus came by Tab
// or Backtab while the user moves through the window with the keyboard (a click,
// a page rebuild or a hidden control handing its focus on shows nothing), as a
// thin outline in the accent colour with the pages' corner radius.
namespace FocusMark {

// True from a Tab or Backtab key press until the next mouse press. Qt moves the
// focus with the Tab reason also when the control holding it is hidden or
// deleted (a page rebuilt after a font size change, say); such a move happens
// while the user works with the mouse and must not look like a selection.
// A control that shows the mark calls watchInput() when it is made, so the
// application-wide watch sees the first Tab.
void watchInput();
bool keyboardNavigation();

// Gives a stock Qt control the same mark as the app's own controls: its focus
// changes are watched and the mark is drawn over what the control draws. The
// watch lives as long as the control. Every line edit gets it by itself, at
// its first focus.
void attach(QWidget* control);

inline bool fromKeyboard(const QFocusEvent* e)
{
    return e && (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) &&
           keyboardNavigation();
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
