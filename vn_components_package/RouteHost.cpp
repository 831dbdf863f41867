/*
 * Keeps a stack of routes over a surface, above the home widget and below the overlay, each
 * covering the whole surface. push() adds a route and gives it the focus; every way of closing one
 * ends in remove(), which takes it off the list, hands the focus back and lets the route finish.
 * An event filter on the surface refits the layers when it resizes and restores their order when
 * it gains a child.
 */
#include "vn_components_package/RouteHost.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Route::Route(RouteHost* host, QWidget* content, const Options& options)
    : QWidget(host->surface())
    , m_host(host)
    , m_content(content)
    , m_options(options)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    if (content) {
        content->setParent(this);
        content->installEventFilter(this);
    }
}

void Route::paintEvent(QPaintEvent*)
{
    // Only the painting is skipped: a route with a transparent barrier still covers the surface
    // and takes presses.
    if (m_options.barrier.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_options.barrier);
}

void Route::mousePressEvent(QMouseEvent* e)
{
    // Presses that reach the route itself landed on the barrier or on content that
    // does not take them (texts); both count as a tap outside the controls.
    m_pressedOnBarrier = true;
    e->accept();
}

void Route::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Closing waits for the release, and only after a press that also reached the route. The flag
    // is cleared first because remove() runs close handlers.
    if (m_pressedOnBarrier && m_options.barrierDismissible) {
        m_pressedOnBarrier = false;
        m_host->remove(this);
        return;
    }
    m_pressedOnBarrier = false;
}

void Route::keyPressEvent(QKeyEvent* e)
{
    // The key is consumed even when the route stays open, so it does not travel on to the parent
    // widgets.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        e->accept();
        if (m_host->topRoute() == this && !m_options.refuseBack)
            m_host->remove(this);
        return;
    }
    QWidget::keyPressEvent(e);
}

void Route::resizeEvent(QResizeEvent*) { layoutContent(); }

bool Route::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

void Route::layoutContent()
{
    if (!m_content)
        return;
    if (m_options.placement) {
        m_content->setGeometry(m_options.placement(size()));
        return;
    }
    // Equal minimum and maximum mean a fixed size, which beats the hint. The width is settled
    // first because heightForWidth() depends on it. A 300x200 content in an 800x600 route lands at
    // (250, 200).
    QSize s = m_content->sizeHint();
    if (m_content->minimumWidth() == m_content->maximumWidth())
        s.setWidth(m_content->minimumWidth());
    if (m_content->minimumHeight() == m_content->maximumHeight())
        s.setHeight(m_content->minimumHeight());
    else if (m_content->hasHeightForWidth())
        s.setHeight(m_content->heightForWidth(s.width()));
    s = s.boundedTo(size());
    m_content->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void Route::finish()
{
    // Sent while the route is still visible, which a receiver needs if it wants to grab its
    // picture; ExitGhost::play() refuses hidden widgets.
    Q_EMIT aboutToClose();
    hide();
    Q_EMIT closed();
    if (auto fn = std::move(m_onClosed))
        fn();
    // Deferred, because the close may have started in one of this route's own event handlers,
    // which still has to return.
    deleteLater();
}

RouteHost::RouteHost(QWidget* surface)
    : QObject(surface)
    , m_surface(surface)
{
    m_overlay = new QWidget(surface);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAttribute(Qt::WA_NoSystemBackground);
    m_overlay->setObjectName(QStringLiteral("overlayLayer"));
    surface->installEventFilter(this);
    layoutLayers();
    m_overlay->show();
}

RouteHost::~RouteHost() = default;

Route* RouteHost::push(QWidget* content, const Route::Options& options)
{
    // Read before the new route exists and takes the focus, so that handFocusBack() can return to
    // this widget.
    QWidget* focused = QApplication::focusWidget();
    auto* route = new Route(this, content, options);
    if (focused && m_surface && m_surface->isAncestorOf(focused))
        route->m_focusBefore = focused;
    // Listed before the layout pass, which sizes only listed routes; the route thus has its
    // geometry when it is shown.
    m_routes.append(route);
    layoutLayers();
    route->show();
    if (content)
        content->show();
    route->raise();
    m_overlay->raise();
    // With the focus on the route itself, Escape reaches its keyPressEvent().
    route->setFocus(Qt::OtherFocusReason);
    Q_EMIT routesChanged(m_routes.size());
    return route;
}

bool RouteHost::pop()
{
    if (m_routes.isEmpty())
        return false;
    // Closes the top route even if it refuses going back; maybePop() respects that option.
    remove(m_routes.last());
    return true;
}

bool RouteHost::maybePop()
{
    Route* top = topRoute();
    if (!top || top->options().refuseBack)
        return false;
    remove(top);
    return true;
}

void RouteHost::popUntilFirst(Route* keep)
{
    // Goes from the top down and closes everything except `keep`, including routes below it. With
    // a null `keep` all are closed.
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (i >= m_routes.size())
            continue;  // a route's closing closed others
        if (m_routes.at(i) != keep)
            remove(m_routes.at(i));
    }
}

void RouteHost::remove(Route* route)
{
    // A route no longer listed is ignored, so a repeated call from a close handler does nothing.
    const int i = m_routes.indexOf(route);
    if (i < 0)
        return;
    const bool wasTop = i == m_routes.size() - 1;
    m_routes.removeAt(i);
    // Before the route hides: a hidden focus widget would pass the focus on
    // along the tab chain.
    if (wasTop)
        handFocusBack(route);
    route->finish();
    Q_EMIT routesChanged(m_routes.size());
}

void RouteHost::handFocusBack(Route* leaving)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != leaving && !leaving->isAncestorOf(focused))
        return; // the focus is elsewhere already
    Route* top = topRoute();
    QWidget* back = leaving->m_focusBefore;
    // With a route still open, the remembered widget must be that route or lie inside it;
    // otherwise the focus would go to something underneath.
    const bool backUsable = back && back->isVisible() && back->isEnabled()
                            && (top ? (back == top || top->isAncestorOf(back)) : true);
    if (backUsable)
        back->setFocus(Qt::OtherFocusReason);
    else if (top)
        top->setFocus(Qt::OtherFocusReason);
    else if (focused)
        focused->clearFocus();
}

bool RouteHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_surface && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutLayers();
    // Raising and lowering do not add children, so restack() does not trigger itself.
    if (watched == m_surface && event->type() == QEvent::ChildAdded)
        restack();
    return QObject::eventFilter(watched, event);
}

void RouteHost::setHome(QWidget* home)
{
    // Stored before the reparenting, which can already call restack() through the event filter.
    m_home = home;
    if (home) {
        home->setParent(m_surface);
        home->show();
    }
    layoutLayers();
    restack();
}

void RouteHost::restack()
{
    // Widgets added to the surface later must not cover the routes or the toasts.
    if (m_home)
        m_home->lower();
    // Raised in list order, so the last route ends up on top, with only the overlay above it.
    for (Route* route : std::as_const(m_routes))
        route->raise();
    if (m_overlay)
        m_overlay->raise();
}

void RouteHost::layoutLayers()
{
    if (!m_surface)
        return;
    const QRect r = m_surface->rect();
    if (m_home)
        m_home->setGeometry(r);
    for (Route* route : std::as_const(m_routes))
        route->setGeometry(r);
    m_overlay->setGeometry(r);
}
