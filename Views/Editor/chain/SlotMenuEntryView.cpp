/*
 * Paints one row of the slot menu and runs its action when a left click both starts and ends
 * inside it. The press sets m_pressed and the release tests and clears it, so a click that began
 * elsewhere does nothing. Painting and release both consult m_enabled, which is fixed at
 * construction.
 */
#include "Views/Editor/chain/SlotMenuEntryView.h"

#include <QMouseEvent>
#include <QPainter>

#include "Widgets/popups/ContextMenu.h"
#include "vn_components_package/RouteHost.h"
#include "res/VNFonts.h"

SlotMenuEntryView::SlotMenuEntryView(const QString& text, bool enabled, bool red, std::function<void()> action,
                                     ContextMenu* menu)
    : m_text(text)
    , m_enabled(enabled)
    , m_red(red)
    , m_action(std::move(action))
    , m_menu(menu)
{
    setObjectName(QStringLiteral("slotMenuEntry"));
    setFixedHeight(kHeight);
    if (enabled)
        setCursor(Qt::PointingHandCursor);
}

QColor SlotMenuEntryView::textColour() const
{
    if (!m_enabled)
        return QColor::fromRgba(kDisabled);
    return QColor::fromRgba(m_red ? kRed : kText);
}

QSize SlotMenuEntryView::sizeHint() const
{
    return {170, kHeight};
}

void SlotMenuEntryView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    p.setFont(f);
    p.setPen(textColour());
    const QRect r = rect().adjusted(16, 0, -12, 0);
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_text, Qt::ElideRight, r.width()));
}

void SlotMenuEntryView::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void SlotMenuEntryView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (!tapped || !m_enabled)
        return;
    // The action is copied to a local first, because closing the menu may destroy this entry and
    // m_action with it. From here on no member may be touched apart from m_menu, which is a
    // QPointer.
    auto action = m_action;
    if (m_menu)
        m_menu->closeMenu();
    if (action)
        action();
}
