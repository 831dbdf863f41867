#include "Widgets/controls/SliderWidget.h"

#include "Widgets/controls/NumericField.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/ScreenAdapt.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
double sw() { return ScreenAdapt::windowSize().width(); }
double sh() { return std::max(ScreenAdapt::windowSize().height(), 1); }
double thumbRadius() { return ScreenAdapt::sp(15); }
} // namespace

SliderWidget::SliderWidget(const QString& label, int min, int max, int value, double valueBoxWidth,
                           double sliderWidth, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_logic(min, max)
    , m_value(std::clamp(value, m_logic.min(), m_logic.max()))
    , m_boxWidth(valueBoxWidth)
    , m_sliderWidth(sliderWidth)
    , m_onChanged(std::move(onChanged))
{
    m_box = new NumericField(this);
    // The widths are given as parts of the window's width (for the window of
    // now); they are kept as parts of this control's own width, which its owner
    // sets, so the row never runs past the view that holds it.
    m_boxPart = m_boxWidth / sw();
    m_sliderPart = m_sliderWidth / sw();
    ScreenAdapt::follow(this, [this](const QSize& window) {
        setFixedHeight(int(std::round(0.06 * std::max(window.height(), 1))));
        updateGeometry();
        relayout();
    });
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setFilter(ValueFieldFilter(m_logic.maxTextLength()));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(VNFonts::size25Alt)));
    m_box->setFont(f);
    m_box->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #8B8E94; }"));
    m_box->showValueText(valueText());
    resize(sizeHint());
    relayout();
    connect(m_box, &NumericField::committed, this, [this](const QString& text) {
        if (m_destroying)
            return;
        const auto n = m_logic.commit(text);
        if (!n) {
            m_box->showValueText(valueText());
            return;
        }
        m_value = *n;
        m_box->showValueText(valueText());
        update();
        if (m_onChanged)
            m_onChanged(m_value);
    });
}

SliderWidget::~SliderWidget()
{
    m_destroying = true;
    m_box->blockCommits();
}

void SliderWidget::setValue(int value)
{
    m_value = std::clamp(value, m_logic.min(), m_logic.max());
    m_box->showValueText(valueText());
    update();
}

QRectF SliderWidget::sliderRect() const { return m_geometry.slider; }

double SliderWidget::valueTextWidth() const
{
    const QFontMetrics fm(m_box->font());
    int widest = 0;
    for (double v : {double(m_logic.min()), double(m_logic.max()), SliderWidgetLogic::kMuteValue})
        if (v >= m_logic.min() && v <= m_logic.max())
            widest = std::max(widest, fm.horizontalAdvance(SliderWidgetLogic::textOf(v)));
    // The line edit's own margins around the text.
    return widest + 12;
}

void SliderWidget::relayout()
{
    m_geometry = SliderWidgetLogic::geometry(width(), height(), m_boxPart, m_sliderPart, valueTextWidth(), 0.04 * sh());
    m_boxWidth = m_geometry.slider.left();
    m_sliderWidth = m_geometry.slider.width();
    m_box->setGeometry(m_geometry.valueBox.toAlignedRect().intersected(rect()));
    update();
}

void SliderWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

QSize SliderWidget::sizeHint() const { return QSize(int(sw()), height()); }

QSize SliderWidget::minimumSizeHint() const
{
    return QSize(int(std::ceil(valueTextWidth() + 4 * thumbRadius())), height());
}

double SliderWidget::xForValue(double v) const
{
    const QRectF r = sliderRect();
    const double inset = thumbRadius();
    const double span = m_logic.max() - m_logic.min();
    const double f = span > 0 ? std::clamp((v - m_logic.min()) / span, 0.0, 1.0) : 0;
    return r.left() + inset + f * std::max(0.0, r.width() - 2 * inset);
}

double SliderWidget::valueForX(double x) const
{
    const QRectF r = sliderRect();
    const double inset = thumbRadius();
    const double w = std::max(1.0, r.width() - 2 * inset);
    const double f = std::clamp((x - r.left() - inset) / w, 0.0, 1.0);
    return m_logic.snapped(m_logic.min() + f * (m_logic.max() - m_logic.min()));
}

void SliderWidget::moveTo(double x)
{
    const double v = valueForX(x);
    if (v == m_lastMoved)
        return; // still on the same division
    m_lastMoved = v;
    if (m_onChanged)
        m_onChanged(v);
    m_value = SliderWidgetLogic::storedAfterMove(v);
    m_box->showValueText(valueText());
    update();
}

void SliderWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), QColor::fromRgba(0xFF424242));

    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(VNFonts::size14)));
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRectF labelRect = m_geometry.label;
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(labelRect.width())));

    const QRectF s = sliderRect();
    const double grooveH = 0.025 * sh();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.26 * 255)));
    p.drawRoundedRect(QRectF(s.left(), s.center().y() - grooveH / 2, s.width(), grooveH), 15, 15);

    const double track = ScreenAdapt::sp(4);
    const double x = xForValue(m_value);
    const double left = s.left() + thumbRadius();
    const double right = s.right() - thumbRadius();
    p.setBrush(Qt::gray);
    p.drawRoundedRect(QRectF(x, s.center().y() - track / 2, std::max(0.0, right - x), track), track / 2, track / 2);
    p.setBrush(VNColors::app_main);
    p.drawRoundedRect(QRectF(left, s.center().y() - track / 2 - 1, std::max(0.0, x - left), track + 2), track / 2,
                      track / 2);
    if (m_dragging) {
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QPointF(x, s.center().y()), thumbRadius() * 1.6, thumbRadius() * 1.6);
    }
    p.setBrush(Qt::white);
    const double r = std::min(thumbRadius(), s.height() / 2);
    p.drawEllipse(QPointF(x, s.center().y()), r, r);
    if (m_dragging) {
        // The value indicator above the thumb while dragging.
        const QString t = QString::number(m_value);
        const QRectF tip(x - 18, s.top() - 2, 36, 16);
        p.setBrush(Qt::gray);
        p.drawRoundedRect(tip, 4, 4);
        p.setPen(Qt::white);
        QFont small = f;
        small.setPixelSize(11);
        p.setFont(small);
        p.drawText(tip, Qt::AlignCenter, t);
    }
}

void SliderWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !sliderRect().adjusted(0, -4, 0, 4).contains(e->position()))
        return QWidget::mousePressEvent(e);
    m_dragging = true;
    m_lastMoved = std::nan("");
    moveTo(e->position().x());
}

void SliderWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging)
        moveTo(e->position().x());
}

void SliderWidget::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    update();
    QWidget::mouseReleaseEvent(e);
}
