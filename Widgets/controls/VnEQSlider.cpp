/*
 * Draws an upright slider with an editable number above it and a label below, and keeps the value
 * in m_logic. Drag, wheel and typed text go through m_logic first; what it returns is passed to
 * the owner's callback, and its text is written back to the field. Painting the thumb and reading
 * the mouse both take their positions from VNTrackShape::geometry over sliderRect(), so they share
 * one scale. setValue() changes the same state without calling back.
 */
#include "Widgets/controls/VnEQSlider.h"

#include "Widgets/controls/EnableFade.h"

#include "Widgets/controls/NumericField.h"
#include "Widgets/controls/VNThumbShape.h"
#include "Widgets/controls/VNTrackShape.h"
#include "res/VNFonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {
const QColor kActive = QColor::fromRgba(0xFF53DFDB);
}

VnEQSlider::VnEQSlider(double min, double max, double value, const QString& label,
                       std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_enableFade(new EnableFade(this))
    , m_logic(min, max, value)
    , m_label(label)
    , m_onChanged(std::move(onChanged))
{
    setFixedWidth(kWidth);
    // The 60 is the least length left for the slider: 24 + 8 + 16 + 60 = 108 pixels in all.
    setMinimumHeight(kFieldBox + kLabelGap + kLabelHeight + 60);
    m_field = new NumericField(this);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFilter(ValueFieldFilter(m_logic.maxTextLength()));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(13);
    m_field->setFont(f);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; "
                                          "color: #53DEDA; }"));
    m_field->showValueText(m_logic.text());
    connect(m_field, &NumericField::committed, this, [this](const QString& text) {
        if (m_destroying)
            return;
        // The field is rewritten even if commit() yields no value, so text that was not taken
        // gives way to the value m_logic holds.
        const auto v = m_logic.commit(text);
        m_field->showValueText(m_logic.text());
        update();
        if (v)
            report(*v);
    });
}

VnEQSlider::~VnEQSlider()
{
    // The field is a child and is deleted by ~QWidget, after this class's members are gone. A
    // commit set off by its lost focus would then reach a dead m_logic, so commits are shut off
    // first.
    m_destroying = true;
    m_field->blockCommits();
}

void VnEQSlider::setValue(double value)
{
    m_logic.setValue(value);
    m_field->showValueText(m_logic.text());
    update();
}

void VnEQSlider::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_field->setGeometry(0, 0, width(), kFieldBox - 10);
}

QRectF VnEQSlider::sliderRect() const
{
    const double top = kFieldBox;
    // At the hinted height of 240 the area runs from 24 to 216, so 192 pixels; a widget too low
    // for its parts gets a height of 0 instead of a negative one.
    const double bottom = height() - kLabelHeight - kLabelGap;
    return QRectF(0, top, width(), std::max(0.0, bottom - top));
}

QPointF VnEQSlider::thumbCentre() const
{
    const QRectF r = sliderRect();
    // Along the upright slider: its length is the rect's height, measured upwards.
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::EqBand, QSizeF(r.height(), r.width()),
                                          kTrackHeight, m_logic.fraction());
    const double along = g ? g->thumbCentre : 0;
    return {r.center().x(), r.bottom() - along};
}

double VnEQSlider::valueForY(double y) const
{
    const QRectF r = sliderRect();
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::EqBand, QSizeF(r.height(), r.width()),
                                          kTrackHeight, 0);
    if (!g || g->track.width() <= 0)
        return m_logic.min();
    // Measured from the bottom because y grows downwards: a higher mouse position gives a larger
    // value. Positions beyond the track's ends clamp to min or max.
    const double along = r.bottom() - y;
    const double f = std::clamp((along - g->track.left()) / g->track.width(), 0.0, 1.0);
    return m_logic.min() + f * (m_logic.max() - m_logic.min());
}

void VnEQSlider::report(double v)
{
    if (m_onChanged)
        m_onChanged(v);
}

void VnEQSlider::moveTo(double y)
{
    const double v = m_logic.move(valueForY(y));
    // The callback runs before the field is refreshed, so if the owner calls setValue() inside it,
    // the field shows that value.
    report(v);
    m_field->showValueText(m_logic.text());
    update();
}

void VnEQSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = sliderRect();
    p.save();
    // Turned a quarter counter-clockwise: along the track is upwards.
    p.translate(r.left(), r.bottom());
    p.rotate(-90);
    // In the turned system x runs along the length and y across the width, hence the swapped size.
    VNTrackShape::paint(p, VNTrackShape::Variant::EqBand, QSizeF(r.height(), r.width()), kTrackHeight,
                        m_logic.fraction(), kActive, Qt::transparent, m_enableFade->amount());
    p.restore();
    VNThumbShape::paint(p, thumbCentre());

    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRectF labelRect(0, height() - kLabelHeight, width(), kLabelHeight);
    p.drawText(labelRect, Qt::AlignCenter, p.fontMetrics().elidedText(m_label, Qt::ElideRight, width()));
}

void VnEQSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !sliderRect().contains(e->position()))
        return QWidget::mousePressEvent(e);
    m_dragging = true;
    moveTo(e->position().y());
}

void VnEQSlider::mouseMoveEvent(QMouseEvent* e)
{
    // There is no area check here: a drag that began on the slider goes on outside it, and
    // valueForY() clamps.
    if (m_dragging)
        moveTo(e->position().y());
}

void VnEQSlider::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

void VnEQSlider::wheelEvent(QWheelEvent* e)
{
    e->accept();
    const auto reports = m_logic.wheel(e->angleDelta().y());
    for (double v : reports)
        report(v);
    m_field->showValueText(m_logic.text());
    update();
}
