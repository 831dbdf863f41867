/*
 * Shows a context menu as a route above the window's content and opens it from input on a widget.
 * ContextMenuArea filters its child's events and turns a right press, a long left press or the
 * menu key into showContextMenu(), which builds the entries, pushes the menu to the route host and
 * fades it in. The first position rests on entries not yet measured; measure() then reads their
 * heights and the card grows to its final rectangle through the route's placement function. An
 * entry closes its menu before it runs its action, and playExit() leaves a fading picture behind.
 */
#include "Widgets/popups/ContextMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Widgets/popups/ContextMenuPlacement.h"
#include "Widgets/popups/PopupRoutes.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/RouteHost.h"

ContextMenu* ContextMenu::showContextMenu(QPoint windowPos, const ContextMenuBuilder& builder, RouteHost* host,
                                          const Card& card)
{
    // Without a surface nothing is built and the builder is not called; callers have to expect
    // null.
    if (!host || !host->surface())
        return nullptr;
    auto* menu = new ContextMenu(windowPos, host, card);
    if (builder)
        menu->addEntries(builder(*menu));
    Route::Options o;
    o.barrier = Qt::transparent;
    o.barrierDismissible = true;
    QPointer<ContextMenu> guard(menu);
    // The route may ask for a place after the menu is gone, so the function holds a guarded
    // pointer and then answers with an empty rectangle.
    o.placement = [guard](const QSize& s) { return guard ? guard->shownRect(s) : QRect(); };
    menu->m_route = host->push(menu, o);
    menu->m_route->setAccessibleName(QStringLiteral("Dismiss"));
    QObject::connect(menu->m_route, &Route::aboutToClose, menu, [menu] { menu->playExit(); });
    QObject::connect(menu->m_route, &Route::closed, menu, [menu] {
        // Cleared before the signal goes out, so a closeMenu() or measure() from a slot finds no
        // route and does nothing.
        menu->m_route = nullptr;
        Q_EMIT menu->closed();
    });
    menu->fadeIn();
    // Entries are measured once their first layout has been shown.
    QTimer::singleShot(0, menu, [guard] {
        if (guard)
            guard->measure();
    });
    return menu;
}

ContextMenu::ContextMenu(QPoint windowPos, RouteHost* host, const Card& card)
    : m_position(windowPos)
    , m_card(card)
    , m_host(host)
{
    setObjectName(QStringLiteral("ContextMenu"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("contextMenuList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidgetResizable(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_inner);
    m_column->setContentsMargins(0, ContextMenuPlacement::kVerticalPadding, 0, ContextMenuPlacement::kVerticalPadding);
    m_column->setSpacing(0);
    // Entries keep their own height; the list scrolls instead of squeezing them.
    m_column->setSizeConstraint(QLayout::SetMinimumSize);
    m_list->setWidget(m_inner);
    // setWidget turns the background on; the card shows through instead.
    m_inner->setAutoFillBackground(false);
    outer->addWidget(m_list);
    m_transition = new AnimationTimeline(transitionSpec(), this);
    m_resize = new AnimationTimeline(resizeSpec(), this);
    connect(m_resize, &AnimationTimeline::changed, this, [this] {
        // No scroll bar flashes up while the card is still growing to its entries.
        m_list->setVerticalScrollBarPolicy(m_resize->isRunning() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        if (m_route)
            m_route->relayout();
    });
}

AnimationSpec ContextMenu::transitionSpec()
{
    AnimationSpec s;
    s.durationMs = kFadeInMs;
    s.reverseDurationMs = kFadeOutMs;
    s.curve = {QEasingCurve::OutCubic};
    return s;
}

AnimationSpec ContextMenu::resizeSpec()
{
    AnimationSpec s;
    s.durationMs = kResizeMs;
    s.curve = {QEasingCurve::Linear};
    return s;
}

MotionLook ContextMenu::lookAt(double v, QPointF origin)
{
    MotionLook look;
    look.opacity = v;
    // The card grows from 90 % to full size while it fades in: at 0.5 it is half opaque and at 95
    // %. The closing picture uses the same formula.
    look.scale = 0.9 + 0.1 * v;
    look.origin = origin;
    return look;
}

QPointF ContextMenu::pointerOrigin() const
{
    const QRect r = geometry();
    if (r.isEmpty())
        return {0, 0};
    // The origin is a fraction of the card, so a pointer 50 pixels into a card 200 wide gives
    // 0.25. When placing has moved the card away from the pointer, the clamp picks the nearest
    // edge; the test above avoids dividing by zero.
    return {std::clamp(double(m_position.x() - r.x()) / r.width(), 0.0, 1.0),
            std::clamp(double(m_position.y() - r.y()) / r.height(), 0.0, 1.0)};
}

MotionLook ContextMenu::currentLook() const { return lookAt(m_transition->value(), pointerOrigin()); }

QRect ContextMenu::shownRect(QSize window) const
{
    const QRect target = targetRect(window);
    // Mixing applies only while the growth still heads for the current target. If the window was
    // resized meanwhile, the target differs and the card jumps to it. Halfway from a height of 100
    // to 180 the card is 140 high.
    if (!m_resize->isRunning() || m_resizeTo != target)
        return target;
    const double v = m_resize->value();
    auto mix = [v](int a, int b) { return qRound(a + (b - a) * v); };
    return QRect(QPoint(mix(m_resizeFrom.left(), m_resizeTo.left()), mix(m_resizeFrom.top(), m_resizeTo.top())),
                 QSize(mix(m_resizeFrom.width(), m_resizeTo.width()), mix(m_resizeFrom.height(), m_resizeTo.height())));
}

void ContextMenu::addEntries(const QList<QWidget*>& entries)
{
    for (QWidget* e : entries) {
        if (!e)
            continue;
        m_column->addWidget(e);
        m_entries.append(e);
    }
    // The stretch takes spare height so that the entries stay at the top. It goes in with each
    // call, so entries added by a second call would sit below it.
    m_column->addStretch(1);
}

QList<QWidget*> ContextMenu::entries() const
{
    QList<QWidget*> out;
    for (const auto& e : m_entries)
        if (e)
            out.append(e.data());
    return out;
}

QList<int> ContextMenu::storedHeights() const
{
    QList<int> out;
    // -1 stands for an entry that has not been measured yet.
    for (const auto& e : m_entries)
        if (e)
            out.append(m_heights.value(e.data(), -1));
    return out;
}

QRect ContextMenu::targetRect(QSize window) const
{
    const int h = ContextMenuPlacement::menuHeight(storedHeights(), window.height());
    return ContextMenuPlacement::place(m_position, window, h, m_card.width);
}

void ContextMenu::measure()
{
    if (!m_route)
        return;
    // Heights are read right below, so a pending layout has to be carried out first.
    m_column->activate();
    bool changed = false;
    for (const auto& e : m_entries) {
        // Each entry is measured once. One that is hidden now stays at -1 and can be picked up by
        // a later call.
        if (!e || m_heights.contains(e.data()) || !e->isVisible())
            continue;
        m_heights.insert(e.data(), e->height());
        changed = true;
    }
    if (!changed)
        return;
    const QRect target = targetRect(m_route->size());
    if (target != geometry()) {
        // From where it stands now, also when an earlier change is still running.
        m_resizeFrom = geometry();
        m_resizeTo = target;
        // Rewound first: a growth still running would otherwise go on from its old fraction
        // between the new rectangles.
        m_resize->jumpTo(0);
        m_resize->forward();
    }
    Q_EMIT measured();
}

void ContextMenu::fadeIn()
{
    m_effect = new MotionEffect(this);
    // The look is set before the effect is attached, so the menu does not flash up at full size
    // and opacity.
    m_effect->setLook(currentLook());
    setGraphicsEffect(m_effect);
    connect(m_transition, &AnimationTimeline::changed, this, [this] {
        if (m_effect)
            m_effect->setLook(currentLook());
    });
    // The effect renders off-screen; once open the menu draws directly again.
    connect(m_transition, &AnimationTimeline::finished, this, [this] {
        if (m_effect && !m_transition->isReverse() && m_transition->value() >= 1) {
            // Forgotten first, because setGraphicsEffect(nullptr) deletes the effect and the
            // handler above tests this pointer.
            m_effect = nullptr;
            setGraphicsEffect(nullptr);
        }
    });
    m_transition->forward();
}

void ContextMenu::playExit()
{
    // The menu itself goes at once (its route is already off the stack); its
    // picture fades out from wherever the opening had got to.
    QWidget* surface = m_host ? m_host->surface() : nullptr;
    auto* exit = new AnimationTimeline(transitionSpec());
    exit->continueFrom(*m_transition);
    // Held as a value: the fade may outlast this menu, so the function passed on must not reach
    // back into it.
    const QPointF origin = pointerOrigin();
    ExitGhost::play(this, surface, exit, [origin](double v) { return lookAt(v, origin); });
}

void ContextMenu::closeMenu()
{
    // The handle is taken out before the route is removed, so a second call, or one made during
    // the removal, does nothing.
    Route* route = m_route;
    m_route = nullptr;
    if (route && m_host)
        m_host->remove(route);
}

void ContextMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, m_card.colour);
}

// Presses on the card itself are the menu's, not a tap on the barrier below it.
void ContextMenu::mousePressEvent(QMouseEvent* e) { e->accept(); }
void ContextMenu::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

ContextMenuEntry::ContextMenuEntry(const QString& text, std::function<void()> action, ContextMenu& menu, bool enabled,
                                   bool red)
    : m_text(text)
    , m_action(std::move(action))
    , m_menu(&menu)
    , m_enabled(enabled)
    , m_red(red)
{
    setObjectName(QStringLiteral("contextMenuEntry"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    if (enabled)
        setCursor(Qt::PointingHandCursor);
}

QSize ContextMenuEntry::sizeHint() const { return {ContextMenuPlacement::kWidth, kHeight}; }

void ContextMenuEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_hover && m_enabled)
        p.fillRect(rect(), QColor::fromRgba(0xFF2B2C2E));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    p.setFont(f);
    // The order decides: disabled beats red and red beats hover, so a red entry keeps its text
    // colour under the pointer and changes its background alone.
    QColor c = QColor::fromRgba(0xFFCCCCCC);
    if (!m_enabled)
        c = QColor::fromRgba(0xFF666666);
    else if (m_red)
        c = QColor::fromRgba(0xFFE5484D);
    else if (m_hover)
        c = VNColors::app_main;
    p.setPen(c);
    const QRect textRect = rect().adjusted(16, 0, -12, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
}

void ContextMenuEntry::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void ContextMenuEntry::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void ContextMenuEntry::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void ContextMenuEntry::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // A tap needs the left button pressed and released inside the entry; sliding off before the
    // release cancels it.
    const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (!tapped || !m_enabled)
        return;
    // Close first, by this menu's own handle: whatever the action opens stays open.
    auto action = m_action;
    // Closing may destroy this entry, so the action was copied to a local above and no member is
    // read after this call.
    if (m_menu)
        m_menu->closeMenu();
    if (action)
        action();
}

ContextMenuArea::ContextMenuArea(QWidget* child, ContextMenuBuilder builder, RouteHost* host)
    : QObject(child)
    , m_child(child)
    , m_builder(std::move(builder))
    , m_host(host)
    , m_longPress(new QTimer(this))
{
    m_longPress->setSingleShot(true);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        openAt(m_pressPos);
    });
    child->installEventFilter(this);
}

bool ContextMenuArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_child)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // A left press may still be waiting; its timer would open a second menu.
            m_longPress->stop();
            openAt(me->position().toPoint());
            return true;
        }
        if (me->button() == Qt::LeftButton) {
            m_pressPos = me->position().toPoint();
            m_longPressed = false;
            m_longPress->start(m_longPressMs);
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Horizontal and vertical travel are added: with a drag distance of 10, moving 6 and 5
        // pixels makes 11 and ends the wait, so a drag does not turn into a long press.
        if (m_longPress->isActive()
            && (me->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
            m_longPress->stop();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        m_longPress->stop();
        // The release that ends a long press is not also a tap on the view.
        const bool swallow = m_longPressed;
        m_longPressed = false;
        return swallow;
    }
    case QEvent::Hide:
        // A child that is hidden may get no release, so the timer is stopped here too.
        m_longPress->stop();
        return false;
    case QEvent::ContextMenu: {
        // The right press has opened the menu already; the menu key opens it here.
        auto* ce = static_cast<QContextMenuEvent*>(event);
        if (ce->reason() == QContextMenuEvent::Keyboard)
            openAt(m_child->rect().center());
        return true;
    }
    default:
        return false;
    }
}

void ContextMenuArea::openAt(QPoint childPos)
{
    RouteHost* host = m_host ? m_host.data() : popupHostFor(m_child);
    if (!host || !host->surface())
        return;
    // Goes through global coordinates, because the menu is placed in the surface's system and the
    // child may be nested deep inside it.
    const QPoint windowPos = host->surface()->mapFromGlobal(m_child->mapToGlobal(childPos));
    m_last = ContextMenu::showContextMenu(windowPos, m_builder, host);
    if (m_last)
        Q_EMIT opened(m_last);
}
