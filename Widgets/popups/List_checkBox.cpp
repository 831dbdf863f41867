/*
 * Lays out and paints a row made of a box, an optional tick, an elided label and a fading ripple,
 * and turns a left click or the Space key into a request. Both inputs end in request(), which
 * reports the opposite of m_checked but leaves it alone; only setChecked() changes it after
 * construction. The geometry runs in a chain: boxRect() depends on the scaled gap, while
 * labelRect() and sizeHint() build on boxRect(), so painting and layout agree.
 */
#include "Widgets/popups/List_checkBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {
int gap() { return qRound(ScreenAdapt::sp(20)); }
}

List_checkBox::List_checkBox(bool checked, std::function<void(bool)> onChanged, const QString& label,
                             double labelWidth, QWidget* parent)
    : QWidget(parent)
    , m_checked(checked)
    , m_onChanged(std::move(onChanged))
    , m_label(label)
    , m_labelWidth(labelWidth)
    , m_ripple(new AnimationTimeline(rippleSpec(), this))
{
    setObjectName(QStringLiteral("List_checkBox"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Has Qt repaint the row when the pointer enters or leaves; the highlight in paintEvent
    // depends on underMouse() and would otherwise lag behind.
    setAttribute(Qt::WA_Hover);
    // Starts at the end of the run, where rippleAt() gives alpha 0, so a row that was never
    // pressed paints no circle.
    m_ripple->jumpTo(1);
    connect(m_ripple, &AnimationTimeline::changed, this, qOverload<>(&QWidget::update));
    // The gaps beside the box scale like text: the row asks its layout for
    // room again when the window's size changes.
    ScreenAdapt::follow(this, [this](const QSize&) {
        updateGeometry();
        update();
    });
}

AnimationSpec List_checkBox::rippleSpec()
{
    AnimationSpec s;
    s.durationMs = kRippleMs;
    s.curve = {QEasingCurve::OutCubic};
    return s;
}

// Here v runs from 0 to 1. For a 300 x 40 row pressed at (100, 20) the farthest corners lie about
// 201 away, so v = 0.5 gives radius 100.5 and alpha 20. At v = 1 the alpha is 0 and paintEvent
// skips the circle.
List_checkBox::Ripple List_checkBox::rippleAt(double v, QPointF origin, QSizeF row)
{
    // Far enough to reach the row's farthest corner.
    double reach = 0;
    for (const QPointF& c : {QPointF(0, 0), QPointF(row.width(), 0), QPointF(0, row.height()),
                             QPointF(row.width(), row.height())})
        reach = std::max(reach, std::hypot(c.x() - origin.x(), c.y() - origin.y()));
    Ripple r;
    r.centre = origin;
    r.radius = reach * v;
    r.alpha = v >= 1 ? 0 : qRound(40 * (1 - v));
    return r;
}

List_checkBox::Ripple List_checkBox::currentRipple() const
{
    return rippleAt(m_ripple->value(), m_rippleOrigin, size());
}

void List_checkBox::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

QRect List_checkBox::boxRect() const { return QRect(gap(), (kHeight - kBox) / 2, kBox, kBox); }

QRect List_checkBox::labelRect() const
{
    // QRect::right() is the last pixel inside the box, hence the + 1. With a gap of 20 the box
    // covers 20 to 37 and the label starts at 58. The label width includes this second gap: a
    // width of 100 leaves 80 for text, ending at 138, just as sizeHint() reports.
    const int left = boxRect().right() + 1 + gap();
    return QRect(left, 0, qMax(0, qRound(m_labelWidth) - gap()), kHeight);
}

void List_checkBox::setLabelWidth(double width)
{
    if (width == m_labelWidth)
        return;
    m_labelWidth = width;
    updateGeometry();
    update();
}

QSize List_checkBox::sizeHint() const { return {boxRect().right() + 1 + qRound(m_labelWidth), kHeight}; }

void List_checkBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_pressed || underMouse()) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(bg, QColor(255, 255, 255, m_pressed ? 24 : 10));
    }
    if (const Ripple r = currentRipple(); r.alpha > 0) {
        QPainterPath row;
        row.addRoundedRect(QRectF(rect()), 5, 5);
        // The clip must not outlive the ripple, or it would also apply to the box, tick and label
        // drawn below.
        p.save();
        p.setClipPath(row);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, r.alpha));
        p.drawEllipse(r.centre, r.radius, r.radius);
        p.restore();
    }
    // The half-pixel inset puts the 1-pixel outline on pixel centres and keeps it inside the box.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(0xFF666666), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 2, 2);
    if (m_checked) {
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        p.setPen(QPen(VNColors::app_main, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRect lr = labelRect();
    p.drawText(lr, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_label, Qt::ElideRight, lr.width()));
}

void List_checkBox::request()
{
    // Two requests without a setChecked() between them ask for the same state, since the wanted
    // value comes from what is shown. The signal goes out before the callback.
    const bool wanted = !m_checked;
    Q_EMIT changeRequested(wanted);
    if (m_onChanged)
        m_onChanged(wanted);
}

void List_checkBox::mousePressEvent(QMouseEvent* e)
{
    // A press of another button clears the flag, so it also cancels a left press still being held.
    m_pressed = e->button() == Qt::LeftButton;
    if (m_pressed) {
        m_rippleOrigin = e->position();
        // Rewinding first makes a press during a running ripple begin again at radius 0.
        m_ripple->jumpTo(0);
        m_ripple->forward();
    }
    update();
    e->accept();
}

void List_checkBox::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Worked out before the flag is reset. A release outside the row cancels the tap, and
    // request() comes last so that handlers find the row no longer pressed.
    const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    update();
    if (tapped)
        request();
}

void List_checkBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        request();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
