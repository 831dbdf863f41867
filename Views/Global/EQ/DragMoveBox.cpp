/*
 * Keeps the handle's place as an unrounded offset from the strip's corner in m_last, and every
 * change to it goes through clamped() and then place(), which turns it into whole widget pixels. A
 * press only notes the pointer; the first real movement starts the drag, and from then until
 * release setPosition() is ignored while setStrip() still applies. Painting copies a kept picture
 * that is redrawn when its size or pixel ratio no longer fits.
 */
#include "Views/Global/EQ/DragMoveBox.h"

#include "vn_components_package/AppImages.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

DragMoveBox::DragMoveBox(const QString& image, QPointF position, int index, Report onMove, Report onEnd, QRectF strip,
                         double size, QWidget* parent)
    : QWidget(parent), m_image(image), m_index(index), m_onMove(std::move(onMove)), m_onEnd(std::move(onEnd)),
      m_strip(strip), m_size(size)
{
    setObjectName(QStringLiteral("eqHandle%1").arg(index));
    setCursor(Qt::OpenHandCursor);
    const int side = std::max(1, int(std::lround(size)));
    setFixedSize(side, side);
    m_last = clamped(position);
    place();
}

QPointF DragMoveBox::clamped(QPointF p) const
{
    // The limits are for the top-left corner, so the picture's side is taken off: a strip 300 wide
    // with a side of 30 allows x from 0 to 270. A strip smaller than the picture gives 0, which
    // keeps the bounds of std::clamp in order.
    const double maxX = std::max(0.0, m_strip.width() - m_size);
    const double maxY = std::max(0.0, m_strip.height() - m_size);
    const double x = std::isfinite(p.x()) ? p.x() : 0.0;
    const double y = std::isfinite(p.y()) ? p.y() : 0.0;
    return {std::clamp(x, 0.0, maxX), std::clamp(y, 0.0, maxY)};
}

void DragMoveBox::setPosition(QPointF position)
{
    if (m_dragging || position == m_last)
        return;
    m_last = clamped(position);
    place();
}

void DragMoveBox::setStrip(QRectF strip, double size, QPointF position)
{
    m_strip = strip;
    m_size = size;
    const int side = std::max(1, int(std::lround(size)));
    if (QSize(side, side) != this->size()) {
        setFixedSize(side, side);
        m_picture = QPixmap();
    }
    m_last = clamped(position);
    place();
}

void DragMoveBox::place()
{
    // Only the widget's pixel position is rounded. m_last keeps its fraction, so two moves of 0.4
    // add up to 0.8 instead of being lost one by one.
    const QPointF at = m_strip.topLeft() + m_last;
    move(int(std::lround(at.x())), int(std::lround(at.y())));
}

void DragMoveBox::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr || m_picture.deviceIndependentSize() != QSizeF(size())) {
        m_picture = QPixmap((QSizeF(size()) * dpr).toSize());
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter pp(&m_picture);
        pp.setRenderHint(QPainter::Antialiasing, true);
        AppImages::paint(pp, m_image, QRectF(rect()));
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), m_picture);
}

void DragMoveBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_pointer = e->globalPosition();
    setCursor(Qt::ClosedHandCursor);
}

void DragMoveBox::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(e);
    const QPointF delta = e->globalPosition() - m_pointer;
    m_pointer = e->globalPosition();
    if (delta.isNull())
        return;
    m_dragging = true;
    m_last = clamped(m_last + delta);
    place();
    if (m_onMove)
        m_onMove(m_index, m_last);
}

void DragMoveBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(e);
    // Both flags are cleared before onEnd runs, so a setPosition() made from that callback is no
    // longer ignored.
    const bool dragged = m_dragging;
    m_pressed = false;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    // A press without movement is no pan: nothing to report.
    if (dragged && m_onEnd)
        m_onEnd(m_index, m_last);
}
