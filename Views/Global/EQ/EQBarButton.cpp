/*
 * Draws the EQ page's framed buttons and a frame whose colour depends on a callback. setLook()
 * stores the text and colours that the next paint uses, and pictureRect() centres picture and text
 * as one group, so painting and callers share the same layout. A click needs a left press followed
 * by a left release inside the button.
 */
#include "Views/Global/EQ/EQBarButton.h"

#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

#include <QMouseEvent>
#include <QPainter>

#include <functional>

EQBarButton::EQBarButton(const QString& picture, double pictureWidth, double pictureHeight, QWidget* parent)
    : QWidget(parent), m_picture(picture), m_pictureWidth(pictureWidth), m_pictureHeight(pictureHeight)
{
    setCursor(Qt::PointingHandCursor);
}

void EQBarButton::setLook(const QString& text, const QColor& border, const QColor& tint, const QColor& textColour)
{
    // An unchanged look returns early, so handing in the same state repeatedly causes no repaint.
    if (text == m_text && border == m_border && tint == m_tint && textColour == m_textColour)
        return;
    m_text = text;
    m_border = border;
    m_tint = tint;
    m_textColour = textColour;
    update();
}

QRectF EQBarButton::pictureRect() const
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(VNFonts::size14)));
    // The 6 is the gap between picture and text, counted only when there is text. With a width of
    // 100, a picture 20 wide and text 40 wide, left is (100 - 20 - 46) / 2 = 17 and the text
    // starts at 17 + 20 + 6 = 43. The font must match the one in paintEvent(), or the group is off
    // centre.
    const double textWidth = m_text.isEmpty() ? 0 : QFontMetricsF(f).horizontalAdvance(m_text) + 6;
    const double left = (width() - m_pictureWidth - textWidth) / 2;
    return {left, (height() - m_pictureHeight) / 2, m_pictureWidth, m_pictureHeight};
}

void EQBarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(m_border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-unit inset puts the middle of the 1-wide pen inside the widget, so the outer half
    // of the line is not cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QRectF pic = pictureRect();
    AppImages::paint(p, m_picture, pic, m_tint);
    if (m_text.isEmpty())
        return;
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(VNFonts::size14)));
    p.setFont(f);
    p.setPen(m_textColour);
    p.drawText(QRectF(pic.right() + 6, 0, width() - pic.right() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_text);
}

void EQBarButton::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
}

void EQBarButton::mouseReleaseEvent(QMouseEvent* e)
{
    const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared even when the release falls outside, so a later release cannot count as a tap
    // without a new press.
    m_pressed = false;
    if (tapped)
        Q_EMIT clicked();
}

EQOutlineFrame::EQOutlineFrame(QWidget* parent) : QWidget(parent) {}

QColor EQOutlineFrame::borderColour() const
{
    // The callback is asked at each call, and without one the frame stays grey. Nothing here
    // schedules a repaint when its answer changes.
    return m_focused && m_focused() ? VNColors::app_main : QColor::fromRgba(0xFF666666);
}

void EQOutlineFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(borderColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}
