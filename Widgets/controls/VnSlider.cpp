/*
 * Draws a title, a value text and a horizontal bar, and turns mouse positions on the bar into
 * values. A press or drag calls m_onChanged and leaves m_value alone; the bar moves when the owner
 * answers with setValue(). xForValue() and valueForX() both rest on VNTrackShape's geometry for
 * the same rectangle, so the two directions use one scale.
 */
#include "Widgets/controls/VnSlider.h"

#include "Widgets/controls/EnableFade.h"

#include "Widgets/controls/PlainSliderLogic.h"
#include "Widgets/controls/VNTrackShape.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
QFont textFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(VNFonts::size14)));
    return f;
}
} // namespace

// m_min, m_max and m_value are initialised in that order, and the later ones read the earlier. A
// max below min is raised to min, which std::clamp needs; a value that is NaN or infinite becomes
// min.
VnSlider::VnSlider(const QString& title, double min, double max, int precision, double value,
                   const QString& conversionId, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_enableFade(new EnableFade(this))
    , m_title(title)
    , m_min(min)
    , m_max(std::max(min, max))
    , m_precision(precision)
    , m_value(std::isfinite(value) ? std::clamp(value, m_min, m_max) : m_min)
    , m_conversionId(conversionId)
    , m_onChanged(std::move(onChanged))
{
    setMinimumHeight(sizeHint().height());
}

QSize VnSlider::sizeHint() const { return {240, int(textRowHeight() + kGap + kBarHeight)}; }

int VnSlider::textRowHeight() const { return QFontMetrics(textFont()).height(); }

void VnSlider::setValue(double value)
{
    value = std::isfinite(value) ? std::clamp(value, m_min, m_max) : m_min;
    // An owner that echoes an unchanged value back causes no repaint.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QString VnSlider::getValueDescription() const
{
    return PlainSliderLogic::valueDescription(m_value, m_conversionId, m_precision);
}

QRectF VnSlider::barRect() const { return QRectF(0, textRowHeight() + kGap, width(), kBarHeight); }

double VnSlider::xForValue(double v) const
{
    const QRectF r = barRect();
    // An empty range puts the thumb at the start rather than dividing by zero.
    const double f = m_max > m_min ? (v - m_min) / (m_max - m_min) : 0;
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::Plain, r.size(), kTrackHeight, f);
    return g ? r.left() + g->thumbCentre : r.left();
}

double VnSlider::valueForX(double x) const
{
    const QRectF r = barRect();
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::Plain, r.size(), kTrackHeight, 0);
    if (!g || g->track.width() <= 0)
        return m_min;
    // The result is not rounded to the precision. With a range of 0 to 100, a point a quarter
    // along the track gives 25; points outside the track give min or max.
    const double f = std::clamp((x - r.left() - g->track.left()) / g->track.width(), 0.0, 1.0);
    return m_min + f * (m_max - m_min);
}

void VnSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(textFont());
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRectF row(0, 0, width(), textRowHeight());
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, getValueDescription());

    const QRectF bar = barRect();
    p.setPen(QPen(VNColors::app_main, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the outline stays inside
    // the bar and is not smeared over two rows.
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    // Together with its pen the strip is 14 pixels high and leaves 1 pixel free at either end: on
    // a 240 wide bar it covers 1 to 239.
    p.drawRect(QRectF(bar.left() + 1.5, bar.center().y() - 7 + 0.5, bar.width() - 3, 13));
    p.save();
    p.translate(bar.topLeft());
    const double f = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
    VNTrackShape::paint(p, VNTrackShape::Variant::Plain, bar.size(), kTrackHeight, f, VNColors::app_main, Qt::black,
                        m_enableFade->amount(), layoutDirection() == Qt::RightToLeft);
    p.restore();
}

void VnSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !barRect().contains(e->position()))
        return QWidget::mousePressEvent(e);
    m_dragging = true;
    if (m_onChanged)
        m_onChanged(valueForX(e->position().x()));
}

void VnSlider::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging && m_onChanged)
        m_onChanged(valueForX(e->position().x()));
}

void VnSlider::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}
