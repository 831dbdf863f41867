/*
 * Paints a button in layers: the picture, a shade when disabled, a light wash while pressed, the
 * label, and last the keyboard focus mark. The focus and mouse handlers maintain the flag that
 * decides whether the mark shows. paintBackground() widens a picture without distorting its ends.
 */
#include "vn_components_package/ImageButton.h"

#include <QImage>
#include <QPainter>

#include "Widgets/controls/FocusMark.h"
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
    // QFont refuses pixel sizes of zero or less, so the rounded size is kept at 1 or more.
    f.setPixelSize(qMax(1, qRound(fontSize)));
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key only; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    FocusMark::watchInput();
}

void ImageButton::focusInEvent(QFocusEvent* e)
{
    m_keyboardFocus = FocusMark::fromKeyboard(e);
    QAbstractButton::focusInEvent(e);
    update();
}

void ImageButton::focusOutEvent(QFocusEvent* e)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(e);
    update();
}

void ImageButton::mousePressEvent(QMouseEvent* e)
{
    // Working with the mouse now: the keyboard mark goes.
    m_keyboardFocus = false;
    QAbstractButton::mousePressEvent(e);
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
    if (isEnabled()) {
        paintBackground(p);
    } else {
        // A disabled button shows its picture under half-transparent black, only where the
        // picture is drawn; its text colour is the owner's.
        const qreal dpr = devicePixelRatioF();
        // The shade needs a separate image: SourceAtop painted straight on the widget would also
        // darken what already lies behind the picture.
        QImage picture((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter ip(&picture);
        ip.setRenderHint(QPainter::Antialiasing);
        paintBackground(ip);
        // SourceAtop keeps the alpha of what is there, so transparent corners stay transparent.
        ip.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        ip.fillRect(rect(), QColor(0, 0, 0, 128));
        ip.end();
        p.drawImage(QPointF(0, 0), picture);
    }
    if (isDown())
        p.fillRect(rect(), QColor(255, 255, 255, 20));
    p.setPen(m_textColor);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (m_keyboardFocus && hasFocus())
        FocusMark::paint(p, QRectF(rect()));
}

void ImageButton::paintBackground(QPainter& p)
{
    // A button wider than its picture keeps the picture's ends as they are drawn and
    // stretches only its middle, so corners and side strokes do not widen.
    const QSize natural = AppImages::naturalSize(m_background);
    // The picture's width when scaled to the button's height: a 100x40 picture on a 200x40 button
    // gives 100. A missing picture has no positive height and takes the plain path below.
    const int capsWidth = natural.height() > 0 ? natural.width() * height() / natural.height() : width();
    if (capsWidth <= 0 || width() <= capsWidth + 2) {
        AppImages::paint(p, m_background, rect(), QColor(), false);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // Rendered in device pixels, so the source rectangles below are multiplied by the ratio while
    // the target ones are not.
    const QPixmap picture = AppImages::pixmap(m_background, QSize(capsWidth, height()), QColor(), dpr);
    const qreal cap = capsWidth / 2.0;
    const qreal h = height();
    p.drawPixmap(QRectF(0, 0, cap, h), picture, QRectF(0, 0, cap * dpr, h * dpr));
    // One column just left of the picture's centre is stretched over the gap. In the 200 wide
    // example, column 49 fills 50 to 150 between two ends of 50.
    p.drawPixmap(QRectF(cap, 0, width() - 2 * cap, h), picture, QRectF((cap - 1) * dpr, 0, dpr, h * dpr));
    p.drawPixmap(QRectF(width() - cap, 0, cap, h), picture, QRectF(cap * dpr, 0, cap * dpr, h * dpr));
}
