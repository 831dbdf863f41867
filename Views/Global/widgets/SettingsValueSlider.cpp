/*
 * Paints a slider track and couples it with a text field, so one number can be dragged or typed.
 * apply() copies the spec, fixes the size and has relayout() derive the rectangles shared by
 * painting, hit testing and the field's placement. A drag ends in moveTo() and typed text in
 * commitField(); both limit the number to the range, round it to the step's decimals, store it in
 * m_spec, refresh the field and then run the callback. apply() itself does not run the callback.
 */
#include "Views/Global/widgets/SettingsValueSlider.h"

#include "Widgets/controls/EnableFade.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include "model/catalogue/ValToStrTable.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/ScreenAdapt.h"

SettingsValueSlider::SettingsValueSlider(const ValueSliderSpec& spec, QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("settingsValueSlider"));
    m_field->setObjectName(QStringLiteral("sliderValueField"));
    m_field->setFrame(false);
    m_field->installEventFilter(this);
    // textEdited follows user edits, not setText(), so writing the filtered text back does not run
    // this again. The cursor is read first because setText() moves it to the end.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString f = filterTyped(t, m_spec.max);
        if (f != t) {
            const int pos = qMin(int(f.size()), m_field->cursorPosition());
            m_field->setText(f);
            m_field->setCursorPosition(pos);
        }
    });
    // Must exist before the first paint, which reads its amount() without a null test.
    m_enableFade = new EnableFade(this);
    m_enableFade->follow(spec.enabled, false);
    apply(spec);
}

// Cuts to length first and strips afterwards, so a forbidden character uses up a place: if max's
// text has three characters, "12a45" becomes "12a" and then "12".
QString SettingsValueSlider::filterTyped(const QString& text, double max)
{
    const int limit = int(ValToStrTable::stepText(max).size());
    QString t = text.left(limit);
    static const QRegularExpression notAllowed(QStringLiteral("[^0-9.\\-]"));
    t.remove(notAllowed);
    return t;
}

// Derived from the step, so the shown text and the stored value use the same number of places.
int SettingsValueSlider::decimals() const
{
    return ValToStrTable::getValuePrecision(ValToStrTable::stepText(m_spec.step));
}

QString SettingsValueSlider::valueText() const
{
    return ValToStrTable::toText(m_spec.conversionId, m_spec.value, decimals()) + m_spec.symbol;
}

void SettingsValueSlider::apply(const ValueSliderSpec& spec)
{
    m_spec = spec;
    if (m_enableFade)
        m_enableFade->follow(spec.enabled);
    if (!m_spec.activeColor.isValid())
        m_spec.activeColor = VNColors::app_main;
    const double w = ScreenAdapt::w(spec.width);
    const double rowH = qMax(spec.textFont * 1.7, 20.0);
    // Stacked example: height 40, sizeBoxHeight 5 and textFont 12 give 20 + 5 + 20.4, rounded up
    // to 46.
    const double h = spec.upAndDown ? spec.height / 2 + spec.sizeBoxHeight + rowH : qMax(spec.height, rowH);
    setFixedSize(qCeil(w), qCeil(h));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(spec.textFont)));
    m_field->setFont(f);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, QColor::fromRgba(spec.editable ? 0xFFCCCCCC : 0xFF666666));
    pal.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(pal);
    m_field->setReadOnly(!(spec.editable || spec.enabled));
    m_field->setAlignment((spec.title.isEmpty() ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
    // Called directly because setFixedSize() brings no resize event when the size is unchanged,
    // though the title or track height may differ.
    relayout();
    // Leaves text alone while it is being typed; the later focus loss commits that text over the
    // value applied here.
    if (!m_field->hasFocus())
        showValue();
    update();
}

void SettingsValueSlider::showValue()
{
    const QString converted = ValToStrTable::toText(m_spec.conversionId, m_spec.value, decimals());
    m_field->setText(converted + m_spec.symbol);
    // Puts the cursor before the symbol, so the next keys extend the number.
    m_field->setCursorPosition(int(converted.size()));
}

void SettingsValueSlider::relayout()
{
    const double W = width();
    const double H = m_spec.height;
    const double rowH = qMax(m_spec.textFont * 1.7, 20.0);
    double blockW, blockH;
    // Stacked form: at width 200 a title takes 0 to 140 and the field 140 to 200; without a title
    // the field takes the full row.
    if (m_spec.upAndDown) {
        blockW = W;
        blockH = H / 2;
        m_outline = QRectF(1, 0, W - 4, blockH);
        m_strip = QRectF(0, H / 7, W, H / 4);
        const double rowTop = blockH + m_spec.sizeBoxHeight;
        if (m_spec.title.isEmpty()) {
            m_title = QRectF();
            m_fieldRect = QRectF(0, rowTop, W, rowH);
        } else {
            m_title = QRectF(0, rowTop, 0.7 * W, rowH);
            m_fieldRect = QRectF(0.7 * W, rowTop, 0.3 * W, rowH);
        }
    } else {
        blockW = 0.8 * W;
        blockH = H;
        const double top = (height() - H) / 2;
        m_outline = QRectF(1, top, blockW - 2, H);
        m_strip = QRectF(0, top + H / 4, blockW, H / 2);
        m_title = m_spec.title.isEmpty() ? QRectF() : QRectF(blockW, 0, 0.7 * W, height());
        m_fieldRect = QRectF(m_title.isNull() ? blockW : m_title.right(), (height() - rowH) / 2, W / 5, rowH);
    }
    // The slider proper starts 2 from the left and is 6 narrower than the block.
    const double sliderLeft = 2, sliderW = blockW - 6;
    // Insets the track at both ends and equals the corner radius in paintEvent(), so change both
    // together. Stacked at width 200 with trackHeight 8, the track runs from 4 to 194.
    const double e = m_spec.trackHeight > 10 ? 4 : 2;
    const double sliderTop = m_outline.top();
    const double sliderH = m_spec.upAndDown ? H / 2 : H;
    m_track = QRectF(sliderLeft + e, sliderTop + (sliderH - m_spec.trackHeight) / 2, sliderW - 2 * e, m_spec.trackHeight);
    m_field->setGeometry(m_fieldRect.toRect());
}

// An empty range maps to the left end instead of dividing by zero. For -10 to 10 on a track from 4
// to 194, value 0 lies at x 99, and valueForX(99) returns 0.
double SettingsValueSlider::xForValue(double v) const
{
    const double span = m_spec.max - m_spec.min;
    const double t = span > 0 ? qBound(0.0, (v - m_spec.min) / span, 1.0) : 0.0;
    return m_track.left() + t * m_track.width();
}

double SettingsValueSlider::valueForX(double x) const
{
    const double t = m_track.width() > 0 ? qBound(0.0, (x - m_track.left()) / m_track.width(), 1.0) : 0.0;
    return m_spec.min + t * (m_spec.max - m_spec.min);
}

QSize SettingsValueSlider::sizeHint() const { return size(); }

void SettingsValueSlider::resizeEvent(QResizeEvent*) { relayout(); }

void SettingsValueSlider::moveTo(double x)
{
    if (!(m_spec.editable && m_spec.enabled))
        return;
    const double v = qBound(m_spec.min, valueForX(x), m_spec.max);
    // Stored before the callback runs, so value() already agrees with the number reported.
    m_spec.value = ValToStrTable::setValuePrecision(v, decimals()).toDouble();
    showValue();
    update();
    if (m_onChanged)
        m_onChanged(m_spec.value);
}

void SettingsValueSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && e->position().y() < m_outline.bottom() + 2)
        moveTo(e->position().x());
}

void SettingsValueSlider::mouseMoveEvent(QMouseEvent* e)
{
    // Has no height test, so a drag goes on when the pointer strays above or below the block.
    if (e->buttons() & Qt::LeftButton)
        moveTo(e->position().x());
}

void SettingsValueSlider::commitField()
{
    double v = ValToStrTable::toNumber(m_spec.conversionId, m_field->text());
    // NaN cannot be ordered by qBound(), so it is replaced before the limit. With a range of 20 to
    // 200 such input ends as 20.
    if (!std::isfinite(v))
        v = 0;
    v = qBound(m_spec.min, v, m_spec.max);
    m_spec.value = ValToStrTable::setValuePrecision(v, decimals()).toDouble();
    showValue();
    update();
    if (m_onChanged)
        m_onChanged(m_spec.value);
}

bool SettingsValueSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusOut)
            commitField();
        else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Enter commits by giving up focus: clearFocus() sends FocusOut back through this
            // filter into commitField(). A direct commit here as well would report the value
            // twice.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                m_field->clearFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsValueSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_spec.activeColor, 1));
    p.setBrush(Qt::NoBrush);
    const double r = m_spec.height / 3;
    p.drawRoundedRect(m_outline.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(m_spec.inactiveColor);
    p.drawRect(m_strip.intersected(m_outline));
    if (m_spec.trackHeight > 0) {
        const double e = m_spec.trackHeight > 10 ? 4 : 2;
        const double cx = xForValue(m_spec.value);
        // Blended from the disabled colour to the track colour by the enable animation.
        const QColor off = m_spec.activeColor.darker(150), on = m_spec.activeColor;
        const double k = m_enableFade->amount();
        const QColor active = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * k),
                                               float(off.greenF() + (on.greenF() - off.greenF()) * k),
                                               float(off.blueF() + (on.blueF() - off.blueF()) * k),
                                               float(off.alphaF() + (on.alphaF() - off.alphaF()) * k));
        p.setBrush(m_spec.inactiveColor);
        p.drawRoundedRect(QRectF(cx, m_track.top(), m_track.right() - cx, m_track.height()), e, e);
        p.setBrush(active);
        // Meets the inactive bar at cx and stands 1 pixel taller above and below it.
        p.drawRoundedRect(QRectF(m_track.left(), m_track.top() - 1, cx - m_track.left(), m_track.height() + 2), e, e);
    }
    if (!m_title.isNull()) {
        QFont f(QString::fromLatin1(VNFonts::family()));
        f.setPixelSize(qMax(1, qRound(m_spec.textFont)));
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFFCCCCCC));
        p.drawText(m_title, Qt::AlignRight | Qt::AlignVCenter, m_spec.title);
    }
}
