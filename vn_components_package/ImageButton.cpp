#include "vn_components_package/ImageButton.h"

#include <QPainter>

#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

ImageButton::ImageButton(const QString& backgroundAsset, const QString& text, const QColor& textColor,
                         double fontSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_background(backgroundAsset)
    , m_textColor(textColor)
{
    setText(text);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(fontSize)));
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ImageButton::setTextColor(const QColor& c)
{
    m_textColor = c;
    update();
}

QSize ImageButton::sizeHint() const { return {80, 40}; }

void ImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AppImages::paint(p, m_background, rect(), QColor(), false);
    if (isDown())
        p.fillRect(rect(), QColor(255, 255, 255, 20));
    p.setPen(m_textColor);
    p.drawText(rect(), Qt::AlignCenter, text());
}
