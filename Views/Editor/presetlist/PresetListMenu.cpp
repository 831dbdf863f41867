#include "Views/Editor/presetlist/PresetListMenu.h"

#include <QMouseEvent>
#include <QPainter>

#include "vn_components_package/RouteHost.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/ContextMenuPlacement.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"

namespace {
int g_copiedId = -1;
} // namespace

int PresetListMenu::copiedId() { return g_copiedId; }
void PresetListMenu::setCopiedId(int id) { g_copiedId = id; }

PresetMenuEntry::PresetMenuEntry(const QString& text, bool enabled, bool red, ContextMenu& menu,
                                 std::function<void()> action)
    : m_text(text)
    , m_enabled(enabled)
    , m_red(red)
    , m_menu(&menu)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("presetMenuEntry"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    if (enabled)
        setCursor(Qt::PointingHandCursor);
}

QSize PresetMenuEntry::sizeHint() const { return {ContextMenuPlacement::kWidth, kHeight}; }

void PresetMenuEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_hover && m_enabled)
        p.fillRect(rect(), QColor::fromRgba(0xFF2B2C2E));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    p.setFont(f);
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

void PresetMenuEntry::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void PresetMenuEntry::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void PresetMenuEntry::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void PresetMenuEntry::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (!tapped || !m_enabled)
        return;
    auto action = m_action;
    if (m_menu)
        m_menu->closeMenu();
    if (action)
        action();
}
