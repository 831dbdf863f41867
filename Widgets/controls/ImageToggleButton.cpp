/*
 * Draws a picture with a title below it and flips a selected flag when a left press is released
 * inside the widget. The flag alone picks the picture's opacity and the title's colour, so a
 * change of it ends in update(). A tap also hands the new state and the index to the callback,
 * while setSelected() changes the flag silently.
 */
#include "Widgets/controls/ImageToggleButton.h"

#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ImageToggleButton::ImageToggleButton(const QString& picture, const QString& title, double width, double height,
                                     std::function<void(bool, int)> onTap, bool selected, int index,
                                     QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_title(title)
    , m_onTap(std::move(onTap))
    , m_selected(selected)
    , m_index(index)
{
    setCursor(Qt::PointingHandCursor);
    // Rounded up so that a fractional size loses nothing: 60.2 by 40.5 becomes 61 by 41.
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
}

void ImageToggleButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QRectF ImageToggleButton::pictureBox() const { return QRectF(0, 0, width(), kPictureHeight); }

QRectF ImageToggleButton::titleRect() const
{
    // A widget lower than the picture gets an empty title box instead of one with a negative
    // height.
    return QRectF(0, kPictureHeight, width(), std::max(0.0, height() - kPictureHeight));
}

QColor ImageToggleButton::titleColour() const
{
    return QColor::fromRgba(m_selected ? 0xFFCCCCCC : 0xFF666666);
}

void ImageToggleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(pictureOpacity());
    AppImages::paint(p, m_picture, pictureBox());
    p.setOpacity(1.0);
    QFont f(QString::fromLatin1(VNFonts::family()));
    // Qt refuses a pixel size of zero or less, hence the floor of 1.
    f.setPixelSize(std::max(1, int(VNFonts::size12)));
    p.setFont(f);
    p.setPen(titleColour());
    p.drawText(titleRect(), Qt::AlignCenter, p.fontMetrics().elidedText(m_title, Qt::ElideRight, width()));
}

// A press of another button clears the flag, so a left release after it toggles nothing.
void ImageToggleButton::mousePressEvent(QMouseEvent* e) { m_pressed = e->button() == Qt::LeftButton; }

void ImageToggleButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed || e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!rect().contains(e->position().toPoint()))
        return;
    m_selected = !m_selected;
    update();
    // Called last, so a callback that reads selected() already finds the new state.
    if (m_onTap)
        m_onTap(m_selected, m_index);
}
