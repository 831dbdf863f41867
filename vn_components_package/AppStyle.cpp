/*
 * Draws scroll bars itself, strips the focus look from buttons, paints the tooltip panel and
 * leaves everything else to the Fusion style. Scroll bar painting and hit testing both take the
 * handle's position from handleRect(), so what the user sees and what the mouse grabs stay in
 * step. Any change to the bar's geometry belongs there. install() puts the style on the
 * application and recolours the tooltips.
 */
#include "vn_components_package/AppStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>

namespace {

// Also reported as PM_ScrollBarSliderMin, so code that asks the style gets the same minimum that
// handleRect() uses.
constexpr int kMinHandle = 24;

// The handle's rectangle along the groove of a scroll bar, computed from its range.
QRect handleRect(const QStyleOptionSlider* o)
{
    const QRect groove = o->rect;
    const bool horizontal = o->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    // 64-bit arithmetic, because the difference of two ints, and the length times the page step
    // below, can overflow an int.
    const qint64 range = qint64(o->maximum) - o->minimum;
    // With nothing to scroll the handle fills the groove. Otherwise its share is page / (range +
    // page): length 200, range 300 and page step 100 give 200 * 100 / 400 = 50. A range of 9900
    // would give 2, which is raised to 24.
    int handle = length;
    if (range > 0)
        handle = int(std::clamp<qint64>(qint64(length) * o->pageStep / (range + o->pageStep), kMinHandle, length));
    // The handle travels over the length it does not cover: with a 50 handle in 200, a slider
    // halfway through its range sits at 75.
    const int pos = QStyle::sliderPositionFromValue(o->minimum, o->maximum, o->sliderPosition, length - handle,
                                                    o->upsideDown);
    // The rectangle takes the bar's full thickness. Painting insets it later, so the area that can
    // be grabbed is larger than the handle drawn.
    return horizontal ? QRect(groove.left() + pos, groove.top(), handle, groove.height())
                      : QRect(groove.left(), groove.top() + pos, groove.width(), handle);
}

}  // namespace

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::install()
{
    // A second call keeps the style already in place but sets the tooltip palette again.
    // QApplication takes ownership of the new style.
    if (!dynamic_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    // Tooltips in the pages' colours, not the platform's light ones.
    QPalette tip = QToolTip::palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Both the tooltip roles and the window roles are set, so the colours hold whichever pair
        // a tip is drawn with.
        tip.setColor(g, QPalette::ToolTipBase, QColor::fromRgba(kTipBackground));
        tip.setColor(g, QPalette::ToolTipText, QColor::fromRgba(kTipText));
        tip.setColor(g, QPalette::Window, QColor::fromRgba(kTipBackground));
        tip.setColor(g, QPalette::WindowText, QColor::fromRgba(kTipText));
    }
    QToolTip::setPalette(tip);
}

void AppStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    // Focus shows in each control's own colours, never as a dotted frame.
    if (pe == PE_FrameFocusRect)
        return;
    if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt); b && (b->state & State_HasFocus)) {
        // The option is const, so the focus flag is cleared on a copy; the caller's option keeps
        // its state.
        QStyleOptionButton plain(*b);
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawPrimitive(pe, &plain, p, w);
        return;
    }
    if (pe == PE_PanelTipLabel) {
        p->save();
        p->fillRect(opt->rect, QColor::fromRgba(kTipBackground));
        p->setPen(QColor::fromRgba(kHandle));
        // A one-pixel outline extends one pixel past the rectangle's width and height, so it is
        // shrunk to keep the right and bottom edges inside.
        p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
        p->restore();
        return;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void AppStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    // A button with the focus looks as one without it (no focus ring).
    if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt); b && (b->state & State_HasFocus)) {
        QStyleOptionButton plain(*b);
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawControl(ce, &plain, p, w);
        return;
    }
    QProxyStyle::drawControl(ce, opt, p, w);
}

void AppStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                  const QWidget* w) const
{
    const auto* o = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (cc != CC_ScrollBar || !o) {
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        return;
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(o->rect, QColor::fromRgba(kGroove));
    // Without a range only the groove is painted, although handleRect() would return a handle that
    // fills it.
    if (o->maximum > o->minimum) {
        const bool horizontal = o->orientation == Qt::Horizontal;
        // Two pixels off each side across the bar and one at each end: a bar 8 thick shows a
        // handle 4 thick, with a corner radius of 2.
        const QRectF h = QRectF(handleRect(o)).adjusted(horizontal ? 1 : 2, horizontal ? 2 : 1, horizontal ? -1 : -2,
                                                         horizontal ? -2 : -1);
        // The slider itself must be the active part, so hovering over the groove does not light
        // the handle.
        const bool hot = (o->activeSubControls & SC_ScrollBarSlider) && (o->state & (State_MouseOver | State_Sunken));
        const qreal r = std::min(h.width(), h.height()) / 2.0;
        QPainterPath path;
        path.addRoundedRect(h, r, r);
        p->fillPath(path, QColor::fromRgba(hot ? kHandleHover : kHandle));
    }
    p->restore();
}

QRect AppStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                               const QWidget* w) const
{
    const auto* o = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (cc != CC_ScrollBar || !o)
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    const QRect all = o->rect;
    const QRect handle = handleRect(o);
    const bool horizontal = o->orientation == Qt::Horizontal;
    switch (sc) {
    case SC_ScrollBarGroove:
        return all;
    case SC_ScrollBarSlider:
        return handle;
    case SC_ScrollBarSubPage:
        // The groove is split into three areas without gaps or overlap. With a groove of 0..199
        // and a handle of 75..124, this area is 75 wide and the handle 50.
        return horizontal ? QRect(all.left(), all.top(), handle.left() - all.left(), all.height())
                          : QRect(all.left(), all.top(), all.width(), handle.top() - all.top());
    // QRect::right() is the last pixel inside, hence the + 1. In the same example this area starts
    // at 125 and is 199 - 124 = 75 wide.
    case SC_ScrollBarAddPage:
        return horizontal ? QRect(handle.right() + 1, all.top(), all.right() - handle.right(), all.height())
                          : QRect(all.left(), handle.bottom() + 1, all.width(), all.bottom() - handle.bottom());
    default:
        // No arrow buttons, no first/last buttons.
        return {};
    }
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                                   const QPoint& pos, const QWidget* w) const
{
    if (cc != CC_ScrollBar || !qstyleoption_cast<const QStyleOptionSlider*>(opt))
        return QProxyStyle::hitTestComplexControl(cc, opt, pos, w);
    // The three areas cover the whole bar, so SC_None is left for points outside it.
    for (SubControl sc : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (subControlRect(cc, opt, sc, w).contains(pos))
            return sc;
    return SC_None;
}

int AppStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const
{
    switch (pm) {
    case PM_ScrollBarExtent:
        return kBarExtent;
    case PM_ScrollBarSliderMin:
        return kMinHandle;
    // No gap and no overlap: the bars sit right beside the viewport and never over the content.
    case PM_ScrollView_ScrollBarSpacing:
    case PM_ScrollView_ScrollBarOverlap:
        return 0;
    default:
        return QProxyStyle::pixelMetric(pm, opt, w);
    }
}

int AppStyle::styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const
{
    switch (sh) {
    // Turns off the scroll bar's own right-click menu.
    case SH_ScrollBar_ContextMenu:
        return 0;
    // The frame goes round the contents only, leaving the scroll bars outside it.
    case SH_ScrollView_FrameOnlyAroundContents:
        return 1;
    default:
        return QProxyStyle::styleHint(sh, opt, w, ret);
    }
}
