#include "Widgets/controls/SwitchButton.h"

#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
QFont nameFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(VNFonts::size14)));
    return f;
}
} // namespace

SwitchButton::SwitchButton(const QString& onImage, const QString& name, const QString& offImage,
                           std::function<void(bool)> onChanged, bool value, QWidget* parent)
    : QWidget(parent)
    , m_onImage(onImage)
    , m_name(name)
    , m_offImage(offImage)
    , m_onChanged(std::move(onChanged))
    , m_value(value)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(kWidth), int(std::ceil(nameHeight() + kGap + 0.3 * kWidth)));
    const QSize box(int(std::round(0.55 * kWidth)), int(std::round(0.3 * kWidth)));
    m_onPixmap = AppImages::pixmap(m_onImage, box, QColor(), devicePixelRatioF());
    m_offPixmap = AppImages::pixmap(m_offImage, box, QColor(), devicePixelRatioF());
}

int SwitchButton::nameHeight() const { return QFontMetrics(nameFont()).height(); }

QRectF SwitchButton::imageRect() const
{
    const double w = 0.55 * kWidth;
    const double h = 0.3 * kWidth;
    return QRectF((width() - w) / 2, nameHeight() + kGap, w, h);
}

void SwitchButton::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setFont(nameFont());
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    p.drawText(QRectF(0, 0, width(), nameHeight()), Qt::AlignCenter,
               p.fontMetrics().elidedText(m_name, Qt::ElideRight, width()));
    const QPixmap& pm = m_value ? m_onPixmap : m_offPixmap;
    p.drawPixmap(imageRect(), pm, QRectF(pm.rect()));
}

void SwitchButton::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
}

void SwitchButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed || e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!rect().contains(e->position().toPoint()))
        return;
    m_value = !m_value;
    update();
    if (m_onChanged)
        m_onChanged(m_value);
}
