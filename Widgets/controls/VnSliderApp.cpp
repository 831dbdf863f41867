/*
 * Draws a flat bar with a value label beside it and reports the values the user asks for. Drags,
 * wheel notches and typed text pass through m_logic and go out by report(); m_settings.value
 * changes in setValue() alone once construction is over, so the owner must answer a report for the
 * bar to move. A press on the label starts editing, which shows m_editor over the label until it
 * commits. Entering and leaving the widget also switch a hover flag that lives outside it.
 */
#include "Widgets/controls/VnSliderApp.h"

#include "Widgets/controls/EnableFade.h"

#include "Widgets/controls/HoverFlag.h"
#include "Widgets/controls/NumericField.h"
#include "Widgets/controls/VNTrackShape.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"

#include "vn_components_package/UiLog.h"
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A value from outside the range (or no number) is shown brought into it.
double inRange(double v, double min, double max)
{
    // std::clamp needs min <= max, so an inverted range is answered with min. With 40 to 300, both
    // -1 and NaN give 40.
    if (!std::isfinite(v))
        return min;
    return max >= min ? std::clamp(v, min, max) : min;
}

} // namespace

VnSliderApp::VnSliderApp(const Settings& settings, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_enableFade(new EnableFade(this))
    , m_settings(settings)
    , m_logic(settings.min, settings.max, settings.labels)
    , m_onChanged(std::move(onChanged))
{
    // The initialiser list copied the value as given; from here on it lies within the range.
    m_settings.value = inRange(settings.value, settings.min, settings.max);
    setMinimumHeight(int(std::max(settings.barHeight, 22.0)));
    m_editor = new NumericField(this);
    m_editor->setAccepts(&SliderAppLogic::editorAccepts);
    m_editor->setFilter(ValueFieldFilter(24));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(int(VNFonts::size14));
    m_editor->setFont(f);
    m_editor->setTextMargins(0, 0, 0, 0);
    m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; "
                                           "color: #CCCCCC; selection-background-color: %1; }")
                                .arg(VNColors::app_main.name()));
    m_editor->hide();
    // The text is written when the focus arrives, so it shows the value of that moment. The
    // fraction is cut: 120.7 becomes 120.
    connect(m_editor, &NumericField::focusGained, this,
            [this] { m_editor->showValueText(QString::number(qint64(std::trunc(m_settings.value)))); });
    connect(m_editor, &NumericField::committed, this, [this](const QString& text) {
        // Editing ends before the text is judged, so the label is painted again even if
        // commitEditor() gives no value; it then still shows the old one.
        m_editing = false;
        m_editor->hide();
        update();
        if (const auto v = m_logic.commitEditor(text, m_settings.value)) {
            m_editor->showValueText(QString::number(qint64(*v)));
            report(*v);
        }
    });
}

VnSliderApp::~VnSliderApp()
{
    // The editor is deleted with the base class, when this class's members are already gone, so a
    // commit from it must be shut off first.
    m_editor->blockCommits();
    // A widget deleted under the mouse cannot count on a leave event, so the hover flag is cleared
    // here or it would stay set.
    if (underMouse())
        vn_slider_app::sliderMouseOnScroll().set(false);
}

void VnSliderApp::setValue(double value)
{
    value = inRange(value, m_settings.min, m_settings.max);
    if (value == m_settings.value)
        return;
    m_settings.value = value;
    update();
}

QRectF VnSliderApp::sliderRect() const
{
    // Example: a width of 300 with a gap of 8 and a label of 45 leaves 247 for the bar and 246 for
    // the slider, and the label starts at 255.
    const double barW = std::max(0.0, width() - m_settings.labelGap - m_settings.labelWidth);
    const double top = (height() - m_settings.barHeight) / 2;
    return QRectF(0, top, std::max(0.0, barW - 1), m_settings.barHeight);
}

QRectF VnSliderApp::labelRect() const
{
    return QRectF(width() - m_settings.labelWidth, 0, m_settings.labelWidth, height());
}

double VnSliderApp::xForValue(double v) const
{
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::Bar, sliderRect().size(), m_settings.trackHeight,
                                          m_settings.max > m_settings.min
                                              ? (v - m_settings.min) / (m_settings.max - m_settings.min)
                                              : 0);
    return g ? sliderRect().left() + g->thumbCentre : sliderRect().left();
}

double VnSliderApp::valueForX(double x) const
{
    const QRectF r = sliderRect();
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::Bar, r.size(), m_settings.trackHeight, 0);
    // Without a usable track width there is nothing to divide by, so the position reads as min.
    if (!g || g->track.width() <= 0)
        return m_settings.min;
    const double f = std::clamp((x - r.left() - g->track.left()) / g->track.width(), 0.0, 1.0);
    return m_settings.min + f * (m_settings.max - m_settings.min);
}

void VnSliderApp::report(double v)
{
    if (m_onChanged)
        m_onChanged(v);
}

void VnSliderApp::moveTo(double x)
{
    const double v = valueForX(x);
    if (!m_settings.title.isEmpty())
        qCDebug(lcUi).noquote() << m_settings.title << v;
    // The log line above shows the raw position value; the owner gets what m_logic.moved() makes
    // of it.
    report(m_logic.moved(v));
}

void VnSliderApp::startEditing()
{
    m_editing = true;
    m_editor->setGeometry(labelRect().toRect());
    m_editor->show();
    update();
    // The editor is the timer's context object, so the call is dropped if the editor is deleted
    // within the 30 ms. m_editing is checked because editing may have ended by then.
    QTimer::singleShot(30, m_editor, [this] {
        if (m_editing)
            m_editor->setFocus(Qt::MouseFocusReason);
    });
}

void VnSliderApp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bar(0.5, (height() - m_settings.barHeight) / 2 + 0.5,
                     std::max(0.0, width() - m_settings.labelGap - m_settings.labelWidth) - 1,
                     m_settings.barHeight - 1);
    p.setPen(QPen(VNColors::app_main, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bar, m_settings.barHeight / 3, m_settings.barHeight / 3);
    // The strip is 12 pixels less high than the bar: 2 for a bar of 14, 4 for one of 16, nothing
    // for 12 or less.
    const double stripH = std::max(0.0, m_settings.barHeight - 12);
    p.setPen(Qt::NoPen);
    p.setBrush(m_settings.inactiveColor);
    p.drawRect(QRectF(bar.left(), bar.center().y() - stripH / 2, bar.width(), stripH));

    const QRectF r = sliderRect();
    p.save();
    p.translate(r.topLeft());
    const double f = m_settings.max > m_settings.min
                         ? (m_settings.value - m_settings.min) / (m_settings.max - m_settings.min)
                         : 0;
    VNTrackShape::paint(p, VNTrackShape::Variant::Bar, r.size(), m_settings.trackHeight, f, VNColors::app_main,
                        m_settings.inactiveColor, m_enableFade->amount(), layoutDirection() == Qt::RightToLeft);
    p.restore();

    // During editing the editor stands in the label's place with a transparent background, so a
    // painted text would show through it.
    if (!m_editing) {
        QFont font(QString::fromLatin1(VNFonts::family()));
        font.setPixelSize(int(VNFonts::size14));
        p.setFont(font);
        p.setPen(QColor::fromRgba(0xFFCCCCCC));
        p.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, getValueDescription());
    }
}

void VnSliderApp::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    const QPointF pos = e->position();
    if (labelRect().contains(pos)) {
        startEditing();
        return;
    }
    // The 1 gives back the pixel that sliderRect() leaves off the bar's width. The height is not
    // checked, so presses above or below the bar count too; a press in the gap before the label
    // does nothing.
    if (pos.x() <= sliderRect().right() + 1) {
        m_dragging = true;
        moveTo(pos.x());
    }
}

void VnSliderApp::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging)
        moveTo(e->position().x());
}

void VnSliderApp::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

void VnSliderApp::wheelEvent(QWheelEvent* e)
{
    e->accept();
    // The list is worked out once, from the value before the loop, so a setValue() called from
    // inside a report does not alter the reports still to come.
    for (double v : m_logic.wheel(e->angleDelta().y(), m_settings.value))
        report(v);
}

void VnSliderApp::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    vn_slider_app::sliderMouseOnScroll().set(true);
}

void VnSliderApp::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    vn_slider_app::sliderMouseOnScroll().set(false);
}

void VnSliderApp::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The label's place depends on the width, so an open editor has to move with it.
    m_editor->setGeometry(labelRect().toRect());
}
