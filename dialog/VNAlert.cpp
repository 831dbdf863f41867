/*
 * Presents a card as a route on the host found for a widget, with an optional slide-in. present()
 * pushes the card with a placement function that reads the slide's current value, and each change
 * of the slide asks the route for a new layout. dismiss() removes the route, and closed() is
 * emitted when the route reports its end.
 */
#include "dialog/VNAlert.h"

#include <QMouseEvent>

#include "Widgets/popups/PopupRoutes.h"
#include "dialog/AlertSlide.h"
#include "vn_components_package/RouteHost.h"

VNAlert::VNAlert(int width, const QString& title, bool withClose, QWidget* parent)
    : DialogFrame(width, title, withClose, false, parent)
{
    setBorder(QColor::fromRgba(0xFF1D1E1F));
    if (closeCross())
        connect(closeCross(), &CloseCross::clicked, this, &VNAlert::dismiss);
}

VNAlert::~VNAlert() = default;

Route* VNAlert::present(QWidget* context, Presentation how)
{
    RouteHost* host = popupHostFor(context);
    // While a route is held, a second call returns it instead of pushing the card twice.
    if (!host || m_route)
        return m_route.data();
    adjustSize();
    Route::Options o;
    o.barrierDismissible = how.barrierDismissible;
    o.refuseBack = how.refuseBack;
    if (how.slideIn) {
        m_slide = new AnimationTimeline(AlertSlide::spec(), this);
        // Rewound before the push, so the first placement already uses the starting position.
        m_slide->jumpTo(0);
    }
    // The placement function belongs to the route and checks that the card still exists; without a
    // slide it uses 1.0, the end position.
    QPointer<VNAlert> self(this);
    o.placement = [self](const QSize& s) {
        const QSize box = self ? self->boxFor(s) : QSize();
        const double v = self && self->m_slide ? self->m_slide->value() : 1.0;
        return QRect(QPoint((s.width() - box.width()) / 2, AlertSlide::top(v, s.height(), box.height())), box);
    };
    m_host = host;
    m_route = host->push(this, o);
    // An alert with a field to type in opens with the keyboard in it.
    if (focusProxy())
        setFocus(Qt::OtherFocusReason);
    connect(m_route, &Route::closed, this, [this] {
        // Keeps closed() to a single emission per card.
        if (m_closed)
            return;
        m_closed = true;
        Q_EMIT closed();
    });
    if (!how.slideIn) {
        m_settled = true;
        return m_route;
    }
    // Guarded because the route can go away while the slide is still running.
    QPointer<Route> r(m_route);
    connect(m_slide, &AnimationTimeline::changed, this, [r] {
        if (r)
            r->relayout();
    });
    connect(m_slide, &AnimationTimeline::finished, this, [this] { m_settled = true; });
    m_slide->forward();
    return m_route;
}

QSize VNAlert::boxFor(const QSize& room) const
{
    QSize s = sizeHint();
    // Equal limits mean a fixed width, which the size hint alone does not reflect; height is
    // treated alike.
    if (minimumWidth() == maximumWidth())
        s.setWidth(minimumWidth());
    if (minimumHeight() == maximumHeight())
        s.setHeight(minimumHeight());
    else if (hasHeightForWidth())
        s.setHeight(heightForWidth(s.width()));
    // A 450 by 360 card in a room 300 high becomes 450 by 300.
    return s.boundedTo(room);
}

void VNAlert::dismiss()
{
    // Does nothing before present() or once the route has closed.
    if (m_route && m_host && !m_closed)
        m_host->remove(m_route);
}

// A press inside the card must not reach the overlay, which would close it.
void VNAlert::mousePressEvent(QMouseEvent* e) { e->accept(); }
