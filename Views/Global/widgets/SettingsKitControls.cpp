/*
 * Adapts the control kit's drop-down and slider to the two interfaces the settings rows work with.
 * Each adapter keeps the last spec, hands it on to its inner widget, and writes the user's choice
 * back into the spec before calling the callback. The drop-down is kept for the adapter's whole
 * life and refilled, while the slider is replaced when its shape or the window size changes. A
 * slider whose field is being typed in is left alone in both cases.
 */
#include "Views/Global/widgets/SettingsKitControls.h"

#include <QEvent>
#include <QPainter>

#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/NumericField.h"
#include "Widgets/popups/DropdownSearch.h"
#include "vn_components_package/RouteHost.h"  // DropdownSearch.h uses Route whole
#include "res/VNColors.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

const QString kArrow = QStringLiteral("assets/image/global/global_settings_icon_global_eq_drop_down.png");

// Each entry carries its position as its value, so a pick is reported by index and equal texts
// stay apart: {"Off", "On"} becomes ("Off", 0), ("On", 1).
QList<DropdownEntry> entriesOf(const QStringList& offered)
{
    QList<DropdownEntry> out;
    for (int i = 0; i < offered.size(); ++i)
        out.append(DropdownEntry{offered.at(i), i});
    return out;
}

}  // namespace

KitChoiceField::KitChoiceField(const ChoiceFieldSpec& spec, QWidget* parent)
    : QWidget(parent), m_dropdown(new DropdownSearch(this))
{
    setObjectName(QStringLiteral("settingsChoiceField"));
    m_dropdown->setObjectName(QStringLiteral("settingsDropdown"));
    m_dropdown->setFieldBackground(Qt::transparent, 5);
    m_dropdown->setButtonPicture(kArrow, QSize(13, 8));
    m_dropdown->setMaxHeight(kListMaxHeight);
    connect(m_dropdown, &DropdownSearch::picked, this, [this](const QVariant& v) {
        const int i = v.toInt();
        // The index is checked against the spec held now: with three texts offered, a 3 or a -1 is
        // dropped.
        if (i < 0 || i >= m_spec.offered.size())
            return;
        m_spec.shown = m_spec.offered.at(i);
        // An offered text is now chosen, so the hint that stood in for a text outside the list has
        // to go.
        m_dropdown->setHintText(QString());
        update();
        // The callback is copied first, so it stays alive even if it sets another one through
        // setOnChosen() while it runs.
        if (const auto fn = m_onChosen)
            fn(m_spec.offered.at(i));
    });
    connect(m_dropdown, &DropdownSearch::popupClosed, this, [this] { update(); });
    // The border around the field shows the field's focus frame.
    m_dropdown->installEventFilter(this);
    apply(spec);
    // A new window size: the field takes its width again, its list untouched.
    ScaledSizes::add(this, [this](const QSize& window) {
        setFixedSize(qRound(ScreenAdapt::w(m_spec.width, window)), qRound(m_spec.height));
        m_dropdown->setGeometry(rect().adjusted(1, 1, -1, -1));
    });
}

void KitChoiceField::apply(const ChoiceFieldSpec& spec)
{
    m_spec = spec;
    const QSize size(qRound(ScreenAdapt::w(spec.width)), qRound(spec.height));
    setFixedSize(size);
    // The drop-down sits 1px inside, or it would cover the outline painted by this widget. rect()
    // has to be read after setFixedSize(): a field of 200 x 35 gives the drop-down 198 x 33.
    m_dropdown->setGeometry(rect().adjusted(1, 1, -1, -1));
    // The order counts: the entries come first, then the text that is looked up among them, then
    // currentIndex(), which tells whether it was found. With "A" and "B" offered and "C" shown,
    // "C" goes in as the hint.
    m_dropdown->setEntries(entriesOf(spec.offered));
    m_dropdown->setCurrentText(spec.shown);
    // A shown text that is not offered (a value only the unit can set) still shows.
    m_dropdown->setHintText(m_dropdown->currentIndex() < 0 ? spec.shown : QString());
    setAccessibleName(spec.shown);
    update();
}

void KitChoiceField::openList()
{
    if (!m_spec.offered.isEmpty())
        m_dropdown->openPopup();
    update();
}

bool KitChoiceField::eventFilter(QObject* watched, QEvent* e)
{
    // The event is only observed and goes on to the drop-down; the repaint is needed because the
    // outline belongs to this widget.
    if (watched == m_dropdown && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, e);
}

void KitChoiceField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_dropdown->showsFocusFrame();
    p.setPen(QPen(focused ? VNColors::app_main : m_spec.borderColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

KitValueSlider::KitValueSlider(const ValueSliderSpec& spec, QWidget* parent)
    : QWidget(parent), m_spec(spec), m_window(ScreenAdapt::windowSize())
{
    setObjectName(QStringLiteral("settingsValueSlider"));
    rebuild();
    // The width is given in design units: it follows the window it is shown in
    // (one not shown yet has no size of its own to follow). A value being
    // typed keeps its slider until apply() hands it new values.
    ScreenAdapt::follow(this, [this](const QSize& window) {
        // The parameter hides QWidget::window(), hence the explicit this->.
        const QSize shownIn = this->window()->isVisible() ? window : ScreenAdapt::windowSize();
        // The same size again must not cost a rebuild, which would throw the slider and its state
        // away.
        if (shownIn == m_window)
            return;
        m_window = shownIn;
        if (m_slider && m_slider->field() && m_slider->field()->hasFocus())
            return;
        rebuild();
    });
}

// Replaces the slider with a new one made from m_spec and m_window. Range, step, width, colours
// and fonts are handed over only in the constructor's properties, so a change to one of them has
// to come through here.
void KitValueSlider::rebuild()
{
    if (m_slider)
        delete m_slider;
    EQSliderWidget::Properties p;
    if (!m_spec.title.isEmpty())
        p.title = m_spec.title;
    p.conversionId = m_spec.conversionId;
    p.symbol = m_spec.symbol;
    p.min = m_spec.min;
    p.max = m_spec.max;
    p.index = m_spec.index;
    p.step = m_spec.step;
    p.value = m_spec.value;
    // Only the width is scaled with the window; the heights and the font size are passed on as
    // given.
    p.width = ScreenAdapt::w(m_spec.width, m_window);
    p.height = m_spec.height;
    p.trackHeight = m_spec.trackHeight;
    p.sizeBoxHeight = m_spec.sizeBoxHeight;
    p.textFont = m_spec.textFont;
    // A spec that sets no active colour holds an invalid QColor, which stands for the accent
    // colour.
    p.activeColor = m_spec.activeColor.isValid() ? m_spec.activeColor : VNColors::app_main;
    p.inactiveColor = m_spec.inactiveColor;
    p.alignment = m_spec.upAndDown ? EQSliderAlignment::UpAndDown : EQSliderAlignment::LeftAndRight;
    p.editable = m_spec.editable;
    p.enabled = m_spec.enabled;
    p.onChanged = [this](double v) {
        // The user's value is kept in the spec so that a rebuild for a new window size starts from
        // it and not from the value last applied.
        m_spec.value = v;
        if (const auto fn = m_onChanged)
            fn(v);
    };
    p.onPointer = [](bool, double, int) {};
    m_slider = new EQSliderWidget(p, this);
    m_slider->setObjectName(QStringLiteral("eqSlider"));
    m_slider->move(0, 0);
    m_slider->show();
    // This widget takes the size of the slider it wraps, so the layout around it follows each
    // rebuild.
    setFixedSize(m_slider->size());
}

void KitValueSlider::apply(const ValueSliderSpec& spec)
{
    // The previous spec is needed after m_spec is overwritten: to find what changed, and to put
    // the value back while the user is typing.
    const ValueSliderSpec old = m_spec;
    m_spec = spec;
    const bool typing = m_slider && m_slider->field() && m_slider->field()->hasFocus();
    // Value, editable and enabled are left out because the running slider can take them. A maximum
    // going from 100 to 10 rebuilds; a value going from 20 to 30 only reaches setValue().
    const bool sameShape = old.upAndDown == spec.upAndDown && old.width == spec.width && old.height == spec.height &&
                           old.min == spec.min && old.max == spec.max && old.step == spec.step &&
                           old.conversionId == spec.conversionId && old.activeColor == spec.activeColor &&
                           old.inactiveColor == spec.inactiveColor &&
                           old.title == spec.title && old.symbol == spec.symbol && old.textFont == spec.textFont &&
                           old.trackHeight == spec.trackHeight && old.sizeBoxHeight == spec.sizeBoxHeight;
    if (typing) {
        m_spec.value = old.value;  // the field being typed in keeps its text until it commits
        return;
    }
    if (!sameShape || !m_slider) {
        rebuild();
        return;
    }
    if (old.editable != spec.editable)
        m_slider->setEditable(spec.editable);
    // The same slider, so that its track fades to the new look.
    if (old.enabled != spec.enabled)
        m_slider->setControlEnabled(spec.enabled);
    m_slider->setValue(spec.value);
}

double KitValueSlider::value() const { return m_slider ? m_slider->value() : m_spec.value; }

QString KitValueSlider::valueText() const { return m_slider ? m_slider->logic().text() : QString(); }

namespace {

// The controls are returned as plain pointers and belong to the parent widget given; without a
// parent the caller has to delete them.
class KitControls : public SettingsControlKit {
public:
    ChoiceControl* makeChoice(const ChoiceFieldSpec& spec, QWidget* parent) override
    {
        return new KitChoiceField(spec, parent);
    }
    ValueSliderControl* makeSlider(const ValueSliderSpec& spec, QWidget* parent) override
    {
        return new KitValueSlider(spec, parent);
    }
};

}  // namespace

std::unique_ptr<SettingsControlKit> makeKitControls() { return std::make_unique<KitControls>(); }
