/*
 * Draws a horizontal slider with a number field and turns drags and typed text into values. A
 * pointer position goes through valueForX() and the logic's move(), typed text through the field's
 * committed signal and the logic's commit(); both results are stored in m_props, shown again and
 * reported through onChanged. A value handed in by setValue() is shown without a report. Painting,
 * hit testing and the conversions between position and value all read m_layout, so a change of
 * size must compute it anew.
 */
#include "Widgets/controls/EQSliderWidget.h"

#include "Widgets/controls/EnableFade.h"

#include "Widgets/controls/NumericField.h"
#include "Widgets/controls/VNTrackShape.h"
#include "res/VNFonts.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The values are matched to the members of Spec by position, so the order here must follow its
// declaration.
EQSliderWidgetLogic::Spec specOf(const EQSliderWidget::Properties& p)
{
    return {p.conversionId, p.symbol, p.min, p.max, p.step, p.editable, p.enabled};
}

} // namespace

// m_logic is built from m_props, which therefore has to be declared before it in the class.
EQSliderWidget::EQSliderWidget(Properties properties, QWidget* parent)
    : QWidget(parent)
    , m_enableFade(new EnableFade(this))
    , m_props(std::move(properties))
    , m_logic(specOf(m_props), m_props.value)
{
    // EnableFade starts from the widget's state alone; this jump adds the creator's flag without
    // an animation on first show.
    m_enableFade->follow(m_props.enabled && isEnabled(), false);
    setFixedSize(int(m_props.width), int(m_props.height));
    m_field = new NumericField(this);
    m_field->setFilter(ValueFieldFilter(m_logic.maxTextLength(), ValueFieldFilter::Order::LengthFirst));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, int(m_props.textFont)));
    m_field->setFont(f);
    m_field->setAlignment(m_props.title ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
    connect(m_field, &NumericField::committed, this, [this](const QString& text) {
        if (m_destroying)
            return;
        // The accepted value may differ from the typed one, so the field is rewritten from the
        // logic before the owner hears of it.
        const double v = m_logic.commit(text);
        m_props.value = v;
        refreshField();
        update();
        if (m_props.onChanged)
            m_props.onChanged(v);
    });
    m_layout = computeLayout();
    applyLayout();
    refreshField();
}

EQSliderWidget::~EQSliderWidget()
{
    // The field is a child and is destroyed by the QWidget base, after m_props and m_logic are
    // gone. A commit caused by its loss of focus would then use dead members, so commits are
    // stopped here first.
    m_destroying = true;
    m_field->blockCommits();
}

EQSliderWidget::Layout EQSliderWidget::computeLayout() const
{
    const double W = m_props.width;
    const double H = m_props.height;
    Layout l;
    if (m_props.alignment == EQSliderAlignment::UpAndDown) {
        l.outline = QRectF(1, 0, W - 4, H / 2);
        l.strip = QRectF(0, H / 7, W, H / 4);
        l.slider = QRectF(2, 0, W - 6, H / 2);
        // The upper half holds the track and the row below starts after the gap: with a height of
        // 60 and a sizeBoxHeight of 4, the row starts at 34 and is 26 high. A gap larger than the
        // lower half gives a height of 0, not a negative one.
        const double rowTop = H / 2 + m_props.sizeBoxHeight;
        const double rowH = std::max(0.0, H - rowTop);
        if (m_props.title) {
            l.title = QRectF(0, rowTop, 0.7 * W, rowH);
            l.field = QRectF(0.7 * W, rowTop, 0.3 * W, rowH);
        } else {
            l.field = QRectF(0, rowTop, W, rowH);
        }
    } else {
        l.outline = QRectF(1, 0, 0.8 * W - 2, H);
        l.strip = QRectF(0, H / 4, 0.8 * W, H / 2);
        l.slider = QRectF(2, 0, 0.8 * W - 6, H);
        double x = 0.8 * W;
        if (m_props.title) {
            l.title = QRectF(x, 0, 0.7 * W, H);
            x += 0.7 * W;
        }
        l.field = QRectF(x, 0, W / 5, H);
    }
    return l;
}

void EQSliderWidget::setSize(double width, double height, double trackHeight)
{
    if (width == m_props.width && height == m_props.height && trackHeight == m_props.trackHeight)
        return;
    // computeLayout() reads the size from m_props, so these are stored first. The logic isn't
    // touched, which is what keeps the value and a running drag.
    m_props.width = width;
    m_props.height = height;
    m_props.trackHeight = trackHeight;
    setFixedSize(int(m_props.width), int(m_props.height));
    m_layout = computeLayout();
    applyLayout();
    update();
}

void EQSliderWidget::applyLayout() { m_field->setGeometry(m_layout.field.toRect()); }

void EQSliderWidget::refreshField()
{
    const bool editable = m_props.editable;
    m_field->setReadOnly(!m_logic.fieldAcceptsInput());
    const QString sheet = QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                              .arg(editable ? QStringLiteral("#CCCCCC") : QStringLiteral("#666666"));
    // Setting a style sheet polishes the field again, which costs more than
    // the rest of a drag step: only a new colour sets it.
    if (m_field->styleSheet() != sheet)
        m_field->setStyleSheet(sheet);
    // The caret stands after the number, before the symbol.
    m_field->showValueText(m_logic.text(), int(m_logic.convertedText().size()));
}

void EQSliderWidget::setValue(double value)
{
    // The value is kept here as given while the logic brings it into range: 12 on a range of 0 to
    // 10 leaves 12 in properties() and 10 in value().
    m_props.value = value;
    m_logic.setValue(value);
    refreshField();
    update();
}

void EQSliderWidget::setControlEnabled(bool enabled)
{
    if (enabled == m_props.enabled)
        return;
    m_props.enabled = enabled;
    // The logic has no setter for its flags, so it is built again around the current value.
    m_logic = EQSliderWidgetLogic(specOf(m_props), m_logic.value());
    m_enableFade->follow(enabled && isEnabled());
    refreshField();
    update();
}

void EQSliderWidget::changeEvent(QEvent* e)
{
    // The fade runs toward the widget's own state by itself; a control its
    // creator disabled keeps the disabled look whatever its parent does.
    if (e->type() == QEvent::EnabledChange)
        m_enableFade->follow(m_props.enabled && isEnabled());
    QWidget::changeEvent(e);
}

void EQSliderWidget::setEditable(bool editable)
{
    m_props.editable = editable;
    m_logic = EQSliderWidgetLogic(specOf(m_props), m_logic.value());
    refreshField();
    update();
}

QRectF EQSliderWidget::sliderRect() const { return m_layout.slider; }

double EQSliderWidget::xForValue(double v) const
{
    const QRectF r = m_layout.slider;
    const double span = m_props.max - m_props.min;
    // An empty range puts the thumb at the start instead of dividing by zero.
    const double f = span > 0 ? std::clamp((v - m_props.min) / span, 0.0, 1.0) : 0;
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::Bar, r.size(), m_props.trackHeight, f);
    return g ? r.left() + g->thumbCentre : r.left();
}

double EQSliderWidget::valueForX(double x) const
{
    const QRectF r = m_layout.slider;
    // Only the track's place is needed here, so the fraction passed is 0. With the slider at x =
    // 2, a track starting 10 further in and 200 wide, x = 112 gives 0.5, which is 5 on a range of
    // 0 to 10.
    const auto g = VNTrackShape::geometry(VNTrackShape::Variant::Bar, r.size(), m_props.trackHeight, 0);
    if (!g || g->track.width() <= 0)
        return m_props.min;
    const double f = std::clamp((x - r.left() - g->track.left()) / g->track.width(), 0.0, 1.0);
    return m_props.min + f * (m_props.max - m_props.min);
}

void EQSliderWidget::moveTo(double x)
{
    // A locked slider yields nothing here, so a drag on it changes and reports nothing.
    const auto v = m_logic.move(valueForX(x));
    if (!v)
        return;
    m_props.value = *v;
    // Half-typed text is dropped, because committing it at the next loss of focus would overwrite
    // the dragged value.
    if (m_field->hasFocus())
        m_field->dropFocusWithoutCommit(m_logic.text());
    refreshField();
    update();
    if (m_props.onChanged)
        m_props.onChanged(*v);
}

void EQSliderWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const Layout& l = m_layout;
    p.setPen(Qt::NoPen);
    p.setBrush(m_props.inactiveColor);
    p.drawRect(l.strip);
    p.setPen(QPen(m_props.activeColor, 1));
    p.setBrush(Qt::NoBrush);
    const double radius = m_props.height / 3;
    // The inset of half a pixel keeps the 1 pixel pen inside the outline rectangle.
    p.drawRoundedRect(l.outline.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.save();
    // The track is painted from the origin, so the painter is moved to the slider and restored
    // before the title, which uses widget coordinates.
    p.translate(l.slider.topLeft());
    VNTrackShape::paint(p, VNTrackShape::Variant::Bar, l.slider.size(), m_props.trackHeight, m_logic.fraction(),
                        m_props.activeColor, m_props.inactiveColor, m_enableFade->amount(),
                        layoutDirection() == Qt::RightToLeft);
    p.restore();
    if (m_props.title && !l.title.isEmpty()) {
        QFont f(QString::fromLatin1(VNFonts::family()));
        f.setPixelSize(std::max(1, int(m_props.textFont)));
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFFCCCCCC));
        p.drawText(l.title, Qt::AlignVCenter | Qt::AlignLeft, *m_props.title);
    }
}

void EQSliderWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_layout.slider.contains(e->position()))
        return QWidget::mousePressEvent(e);
    m_dragging = true;
    // The press reports the value from before the move; only then does the thumb jump to the
    // pointer.
    if (m_props.onPointer)
        m_props.onPointer(true, m_logic.value(), m_props.index);
    moveTo(e->position().x());
}

void EQSliderWidget::mouseMoveEvent(QMouseEvent* e)
{
    // The position isn't tested against the slider again: a drag may leave it, and valueForX()
    // holds the value at the nearer end.
    if (m_dragging)
        moveTo(e->position().x());
}

void EQSliderWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging && m_props.onPointer)
        m_props.onPointer(false, m_logic.value(), m_props.index);
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}
