/*
 * Draws one entry of the settings menu and runs a callback when it is clicked or chosen by key.
 * The cell does not select itself: the owner answers the callback and calls setState, which asks
 * for a repaint. The places are chained, the title's from the icon's and the dot's from the
 * title's, so a change in one moves those after it.
 */
#include "Views/Global/ListViewCell.h"

#include "Widgets/controls/FocusMark.h"
#include "Views/Global/widgets/UpdateDot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {
const QColor kGrey = QColor::fromRgba(0xFFCCCCCC);
constexpr double kIconSide = 22;

// Used for measuring and for painting, so that both agree; the size is kept at 1 or more because
// Qt rejects a pixel size of 0.
QFont titleFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    return f;
}
}  // namespace

ListViewCell::ListViewCell(double width, const QString& iconAsset, bool selected, const QString& title,
                           std::function<void()> onTap, bool showDot, QWidget* parent)
    : QWidget(parent), m_width(width), m_icon(iconAsset), m_selected(selected), m_title(title),
      m_onTap(std::move(onTap)), m_dot(showDot)
{
    setObjectName(QStringLiteral("listViewCell"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusMark::watchInput();
    // Only the width is scaled with the window, and only here; the height is the same in every
    // window.
    setFixedSize(qRound(ScreenAdapt::w(width)), int(kHeight));
    setAccessibleName(title);
    // The selected entry is painted in the main colour, so a change of it needs a repaint.
    GlobalEventBus::instance().on<VNAppMainColorEvent>(this, [this](const VNAppMainColorEvent&) { update(); });
}

void ListViewCell::setState(bool selected, const QString& title, bool showDot)
{
    m_selected = selected;
    m_title = title;
    m_dot = showDot;
    setAccessibleName(title);
    update();
}

QSize ListViewCell::sizeHint() const { return size(); }

QRectF ListViewCell::iconRect() const
{
    if (m_icon.isEmpty())
        return QRectF(10, height() / 2.0, 0, 0);
    return QRectF(10, (height() - kIconSide) / 2, kIconSide, kIconSide);
}

// With an icon the title starts at 10 + 22 + 20 = 52. In a cell 210 wide it gets at most 210 - 52
// - 14 = 144, and a longer one is cut off. The 14 kept free hold the dot: a gap of 2, its 8, and 4
// to spare.
QRectF ListViewCell::titleRect() const
{
    const QRectF icon = iconRect();
    const double left = m_icon.isEmpty() ? 10 : icon.right() + 20;
    const QFontMetricsF fm(titleFont());
    const double w = qMin(fm.horizontalAdvance(m_title) + 2, width() - left - 14);
    return QRectF(left, 0, w, height());
}

// Centres the dot on the top edge of the text line: with a cell 40 high and a font 20 high,
// lineTop is 10 and the dot reaches from 6 to 14.
QRectF ListViewCell::dotRect() const
{
    const QRectF t = titleRect();
    const QFontMetricsF fm(titleFont());
    const double lineTop = (height() - fm.height()) / 2;
    return QRectF(t.right() + 2, lineTop - 8 + 8, 8, 8).translated(0, -4);
}

void ListViewCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_selected ? VNColors::app_main : kGrey;
    if (m_selected) {
        // Corner marks: four L shapes of length 10, stroke 2.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double L = 10;
        p.setPen(QPen(VNColors::app_main, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawPolyline(QPolygonF({QPointF(r.left(), r.top() + L), r.topLeft(), QPointF(r.left() + L, r.top())}));
        p.drawPolyline(QPolygonF({QPointF(r.right() - L, r.top()), r.topRight(), QPointF(r.right(), r.top() + L)}));
        p.drawPolyline(QPolygonF({QPointF(r.left(), r.bottom() - L), r.bottomLeft(), QPointF(r.left() + L, r.bottom())}));
        p.drawPolyline(QPolygonF({QPointF(r.right() - L, r.bottom()), r.bottomRight(), QPointF(r.right(), r.bottom() - L)}));
    }
    if (!m_icon.isEmpty())
        AppImages::paint(p, m_icon, iconRect(), tint);
    p.setFont(titleFont());
    p.setPen(tint);
    p.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (m_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(updateDotColour());
        p.drawEllipse(dotRect());
    }
    // Over the corner marks of the selected entry too: the keyboard may stand
    // on the shown page's own entry.
    if (m_keyboardFocus && hasFocus())
        FocusMark::paint(p, QRectF(rect()));
}

// Remembers how the focus came, so that a mouse click does not draw the focus mark.
void ListViewCell::focusInEvent(QFocusEvent* e)
{
    m_keyboardFocus = FocusMark::fromKeyboard(e);
    QWidget::focusInEvent(e);
    update();
}

void ListViewCell::focusOutEvent(QFocusEvent* e)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(e);
    update();
}

// Only a left release inside the cell counts, so moving off before letting go cancels the click.
// The callback is copied first: it may replace or delete the cell while it runs.
void ListViewCell::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        if (const auto fn = m_onTap)
            fn();
}

// The three keys act like a click and go no further; others are left to QWidget.
void ListViewCell::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (const auto fn = m_onTap)
            fn();
        return;
    }
    QWidget::keyPressEvent(e);
}
