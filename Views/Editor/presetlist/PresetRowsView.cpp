/*
 * Draws a scrolling list of rows and group headers and reports clicks, drags and keys through
 * callbacks. setLines stores the lines and their running tops; geometry, hit testing and painting
 * all work from those tops, shifted by the scroll bar's value. Colours, texts and marks are asked
 * from m_look while painting, so a change in them needs an update() to show. A drag lives in
 * m_dragFrom, m_dragMoved and m_dragY from the press on a handle to the release.
 */
#include "Views/Editor/presetlist/PresetRowsView.h"

#include "vn_components_package/AppImages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "Views/Editor/presetlist/PresetListLogic.h"
#include "Widgets/controls/FocusMark.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/RouteHost.h"

namespace {
constexpr int kBarWidth = 6;
const QColor kLit = QColor::fromRgba(0xFF2B2C2E);
const QColor kDark = QColor::fromRgba(0xFF080808);
const QColor kText = QColor::fromRgba(0xFFCCCCCC);
} // namespace

PresetRowsView::PresetRowsView(bool dragHandles, QWidget* parent)
    : QWidget(parent)
    , m_handles(dragHandles)
    , m_bar(new QScrollBar(Qt::Vertical, this))
{
    setFocusPolicy(Qt::StrongFocus);
    FocusMark::watchInput();
    // Moves then arrive only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    m_bar->setStyleSheet(QStringLiteral("QScrollBar:vertical{background:#111;width:%1px;margin:0}"
                                        "QScrollBar::handle:vertical{background:#555;min-height:20px;border-radius:3px}"
                                        "QScrollBar::add-line,QScrollBar::sub-line{height:0}")
                             .arg(kBarWidth));
    m_bar->setSingleStep(PresetLineGeometry::kRowHeight);
    // update has several overloads, so the one without arguments has to be picked explicitly.
    connect(m_bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

// m_tops gets one entry more than there are lines. A header of height H and two rows of height R
// give 0, H, H+R, H+2R, the last being the content height.
void PresetRowsView::setLines(QList<PresetLine> lines)
{
    m_lines = std::move(lines);
    m_tops.clear();
    m_tops.reserve(m_lines.size() + 1);
    int y = 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_tops.append(y);
        y += lineHeight(i);
    }
    m_tops.append(y);
    // Must follow the filling of m_tops, because the range is taken from the content height.
    updateRange();
    update();
}

int PresetRowsView::lineHeight(int line) const
{
    return m_lines.at(line).header ? PresetLineGeometry::kHeaderHeight : PresetLineGeometry::kRowHeight;
}

// Content coordinates become widget coordinates by subtracting the scroll value, so the result is
// negative for a line above the view.
int PresetRowsView::lineTop(int line) const { return m_tops.value(line) - m_bar->value(); }

int PresetRowsView::contentHeight() const { return m_tops.isEmpty() ? 0 : m_tops.last(); }

void PresetRowsView::updateRange()
{
    m_bar->setGeometry(width() - kBarWidth, 0, kBarWidth, height());
    m_bar->setPageStep(height());
    // Content 900 high in a 300 high view scrolls from 0 to 600; shorter content leaves the range
    // at 0.
    m_bar->setRange(0, std::max(0, contentHeight() - height()));
}

void PresetRowsView::resizeEvent(QResizeEvent*)
{
    updateRange();
    // Called after the range is updated, so the receiver reads the new page step and maximum.
    if (onResized && isVisible())
        onResized();
}

// Rectangles are in widget coordinates at the current scroll position, so they must not be kept
// across a scroll. A line out of range gives an empty geometry.
PresetLineGeometry PresetRowsView::geometryOf(int line) const
{
    PresetLineGeometry g;
    if (line < 0 || line >= m_lines.size())
        return g;
    const int w = width() - kBarWidth;
    g.line = QRect(0, lineTop(line), w, lineHeight(line));
    if (m_lines.at(line).header) {
        g.label = QRect(4, g.line.top() + 3, 30, 30);
        // With w 300 the name runs from 44 up to 270, and the arrow starts at 274.
        g.name = QRect(44, g.line.top(), w - 44 - 30, g.line.height());
        g.handle = QRect(w - 26, g.line.top() + 10, 16, 16);
        return g;
    }
    const int x0 = m_handles ? 4 : 10;
    g.label = QRect(x0, g.line.top(), PresetLineGeometry::kLabelWidth, g.line.height());
    if (m_handles)
        g.handle = QRect(w - PresetLineGeometry::kHandleWidth - 6, g.line.top(), PresetLineGeometry::kHandleWidth,
                         g.line.height());
    // The name takes the row up to its handle (or its end): a wider panel or a
    // larger font shows more of it instead of cutting it at a fixed width.
    const int nameEnd = m_handles ? g.handle.left() : w;
    // QRect::right() is the last pixel inside, hence the + 1 to start after the label. The width
    // is held at 0 when the view is too narrow for a name.
    g.name = QRect(g.label.right() + 1, g.line.top(), std::max(0, nameEnd - g.label.right() - 1), g.line.height());
    return g;
}

int PresetRowsView::lineAt(QPoint p) const
{
    // The scroll bar's strip belongs to no line.
    if (p.x() >= width() - kBarWidth)
        return -1;
    const int y = p.y() + m_bar->value();
    // Fewer than two tops means no lines. A y at or past the content end must stop here, or the
    // search below would return a line that doesn't exist.
    if (y < 0 || m_tops.size() < 2 || y >= m_tops.last())
        return -1;
    // Finds the first top beyond y; the line before it holds the point. With tops 0, 30, 60 and y
    // 30 that top is 60, so the line is 1.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return static_cast<int>(it - m_tops.begin()) - 1;
}

// Headers are skipped, and the first row wins if an index appears twice.
int PresetRowsView::lineOfIndex(int index) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (!m_lines.at(i).header && m_lines.at(i).index == index)
            return i;
    return -1;
}

QFont PresetRowsView::rowFont() const
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    // A pixel size must be above 0, hence the lower bound.
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    return f;
}

// With width 100 and a mark 12 wide, the name is elided to 88 and the mark follows whole.
QString PresetRowsView::fittedName(const QFontMetrics& metrics, const QString& name, const QString& mark, int width)
{
    if (mark.isEmpty())
        return metrics.elidedText(name, Qt::ElideRight, width);
    // The mark says the preset differs from what the unit stores; a long name
    // gives way to it.
    const int room = std::max(0, width - metrics.horizontalAdvance(mark));
    return metrics.elidedText(name, Qt::ElideRight, room) + mark;
}

// Uses the same font and the same 10 pixel inset as paintEvent, so the text matches what is drawn.
// Header names are returned uncut.
QString PresetRowsView::shownName(int line) const
{
    if (line < 0 || line >= m_lines.size())
        return {};
    const PresetLineLook look = lookOfLine(line);
    if (m_lines.at(line).header)
        return look.name;
    return fittedName(QFontMetrics(rowFont()), look.name, look.mark, geometryOf(line).name.adjusted(0, 0, -10, 0).width());
}

void PresetRowsView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(rect(), kDark);
    p.setFont(rowFont());
    const int first = std::max(0, lineAt(QPoint(0, e->rect().top())));
    for (int i = first; i < m_lines.size(); ++i) {
        const PresetLineGeometry g = geometryOf(i);
        // Lines run downwards, so the first one below the area to repaint ends the loop.
        if (g.line.top() > e->rect().bottom())
            break;
        const PresetLine& line = m_lines.at(i);
        const PresetLineLook look = m_look ? m_look(line) : PresetLineLook();
        if (line.header) {
            // One pixel is left dark above and below, which separates neighbouring headers.
            p.fillRect(g.line.adjusted(0, 1, 0, -1), QColor::fromRgba(0xFF141516));
            p.fillRect(g.label, kLit);
            p.setPen(kText);
            p.drawText(g.label, Qt::AlignCenter, QString::number(look.count));
            p.drawText(g.name, Qt::AlignVCenter | Qt::AlignLeft, look.name);
            // The arrow picture, turned by the group's arrow animation.
            const QRectF a = g.handle;
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The origin moves to the arrow's centre so that it turns in place; half a turn is 180
            // degrees. The save and restore around it keep later lines unrotated.
            p.translate(a.center());
            p.rotate(look.arrowTurns * 360.0);
            AppImages::paint(p, QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_category.png"),
                             QRectF(-8, -8, 16, 16));
            p.restore();
            continue;
        }
        p.fillRect(g.line, look.lit ? kLit : kDark);
        p.setPen(look.current ? VNColors::app_main : kText);
        p.drawText(g.label, Qt::AlignVCenter | Qt::AlignLeft, look.label);
        const QRect nameText = g.name.adjusted(0, 0, -10, 0);
        p.drawText(nameText, Qt::AlignVCenter | Qt::AlignLeft,
                   fittedName(p.fontMetrics(), look.name, look.mark, nameText.width()));
        if (!g.handle.isEmpty()) {
            p.setPen(QPen(QColor::fromRgba(0xFF666666), 2));
            const int cx = g.handle.center().x();
            const int cy = g.handle.center().y();
            for (int k = -1; k <= 1; ++k)
                p.drawLine(cx - 6, cy + k * 4, cx + 6, cy + k * 4);
        }
    }
    if (dragging()) {
        // The same calculation as on release, so the marker shows the gap the drop will use. The
        // gap after the last line takes its position from the extra entry in m_tops.
        const int gap = PresetListRules::gapAt(m_dragY + m_bar->value(), static_cast<int>(m_lines.size()));
        const int y = (gap < m_tops.size() ? m_tops.at(gap) : contentHeight()) - m_bar->value();
        p.fillRect(QRect(0, y - 1, width() - kBarWidth, 2), VNColors::app_main);
    }
    // Painted last, so the rows don't cover it.
    if (m_keyboardFocus && hasFocus())
        FocusMark::paint(p, keyboardMarkRect());
}

// Where the arrow keys act: the current preset's row when it is in view,
// otherwise the whole list.
QRectF PresetRowsView::keyboardMarkRect() const
{
    const QRect shown(0, 0, width() - kBarWidth, height());
    const int first = std::max(0, lineAt(QPoint(0, 0)));
    for (int i = first; i < m_lines.size(); ++i) {
        const PresetLineGeometry g = geometryOf(i);
        if (g.line.top() >= height())
            break;
        // The row must be visible in full; when it is partly cut off, the mark goes around the
        // whole list.
        if (!m_lines.at(i).header && m_look && m_look(m_lines.at(i)).current && shown.contains(g.line))
            return QRectF(g.line);
    }
    return QRectF(shown);
}

void PresetRowsView::focusInEvent(QFocusEvent* e)
{
    m_keyboardFocus = FocusMark::fromKeyboard(e);
    QWidget::focusInEvent(e);
    update();
}

void PresetRowsView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int i = lineAt(pos);
    // Working with the mouse now: the keyboard mark goes.
    m_keyboardFocus = false;
    // When the view already has focus this sends no focus event, so the flag has to be cleared by
    // hand beforehand.
    setFocus(Qt::MouseFocusReason);
    if (i < 0)
        return;
    // A copy, so it stays valid if a callback replaces the lines.
    const PresetLine line = m_lines.at(i);
    const PresetLineGeometry g = geometryOf(i);
    if (e->button() == Qt::RightButton) {
        if (!line.header && g.name.contains(pos) && onMenu) {
            RouteHost* host = AppNavigator::host();
            // The menu position is given in the host surface's coordinates when this view lies
            // inside it, otherwise in the view's own.
            QWidget* surface = host ? host->surface() : nullptr;
            onMenu(line, surface && surface->isAncestorOf(this) ? mapTo(surface, pos) : pos);
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (line.header) {
        if (onHeader)
            onHeader(line.group);
        return;
    }
    // A press on the handle starts a drag and doesn't count as a click. From here until the
    // release, m_dragFrom at 0 or above means a drag is running.
    if (!g.handle.isEmpty() && g.handle.contains(pos)) {
        m_dragFrom = line.position;
        m_dragMoved = false;
        m_dragY = pos.y();
        m_pressPos = pos;
        return;
    }
    if (onClick)
        onClick(line, e->modifiers());
}

void PresetRowsView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragFrom < 0)
        return;
    m_dragY = e->position().toPoint().y();
    // Moves that stay under 4 pixels in total, across plus down, don't make a drag. Once set, the
    // flag stays even if the pointer returns to its start.
    if ((e->position().toPoint() - m_pressPos).manhattanLength() >= 4)
        m_dragMoved = true;
    update();
}

void PresetRowsView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragFrom < 0)
        return;
    // The drag state is reset before onDrop, so a callback that rebuilds the list finds no drag
    // running.
    const int from = std::exchange(m_dragFrom, -1);
    const bool moved = std::exchange(m_dragMoved, false);
    update();
    if (!moved || !onDrop)
        return;
    const int gap = PresetListRules::gapAt(e->position().toPoint().y() + m_bar->value(),
                                           static_cast<int>(m_lines.size()));
    // Passes a gap between rows, not the final row; PresetListRules::dropTarget converts one into
    // the other.
    onDrop(from, gap);
}

// Exact pixels are preferred when the device sends them. Otherwise a notch is 120 units: with 3
// lines per notch it gives three row heights. A line setting below 1 counts as 1.
double PresetRowsView::wheelPixels(QPoint angleDelta, QPoint pixelDelta, int linesPerNotch)
{
    if (!pixelDelta.isNull())
        return pixelDelta.y();
    return angleDelta.y() / 120.0 * std::max(1, linesPerNotch) * PresetLineGeometry::kRowHeight;
}

void PresetRowsView::wheelEvent(QWheelEvent* e)
{
    // The bar takes whole pixels, so the fraction is carried over. Two events of 2.6 move 2 and
    // then 3 pixels, leaving 0.2; without this, slow scrolling would lose distance.
    m_wheelRest += wheelPixels(e->angleDelta(), e->pixelDelta(), QApplication::wheelScrollLines());
    const int whole = int(m_wheelRest);
    m_wheelRest -= whole;
    // A positive delta means scrolling up, which lowers the value; the bar itself keeps it within
    // its range.
    m_bar->setValue(m_bar->value() - whole);
    e->accept();
}

void PresetRowsView::keyPressEvent(QKeyEvent* e)
{
    // A true result consumes the key; otherwise the base class ignores it and it goes on to the
    // parent widget.
    if (onKey && onKey(e, true))
        return;
    QWidget::keyPressEvent(e);
}

void PresetRowsView::keyReleaseEvent(QKeyEvent* e)
{
    if (onKey && onKey(e, false))
        return;
    QWidget::keyReleaseEvent(e);
}

void PresetRowsView::focusOutEvent(QFocusEvent* e)
{
    m_keyboardFocus = false;
    update();
    QWidget::focusOutEvent(e);
    // Comes last, when the view's own focus state is already settled.
    if (onFocusLost)
        onFocusLost();
}
