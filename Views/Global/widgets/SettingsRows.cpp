/*
 * Builds the rows of the settings pages: drop-down, switch, colour swatches, picture with radio
 * button, titled slider, outlined button and link. A page hands each row its texts, value and
 * callback through a set function, and the row reports the user's action through that callback or
 * a clicked() signal. Drop-downs and sliders come from the current SettingsControlKit; the other
 * rows paint their own controls. Callbacks are copied before they are called, since a callback may
 * give the row a new one. Rows with a title column report the width they need and then take a
 * common one, so that their fields line up.
 */
#include "Views/Global/widgets/SettingsRows.h"
#include "Widgets/controls/FocusMark.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Global/SettingRow.h"
#include "dialog/DialogFrame.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/vn_functions.h"
#include "vn_components_package/AppImages.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

const QColor kGrey = QColor::fromRgba(0xFFCCCCCC);
const QString kSwitchPicture = QStringLiteral("assets/image/global/global_settings_btn_global_eq_switch.png");

QFont fontOf(double size)
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(size)));
    return f;
}

// The switch picture in its tap area, tinted by the row.
class SwitchPicture : public QWidget {
public:
    SwitchPicture(QWidget* parent, std::function<void()> onTap) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Focus events are later asked whether they came from the keyboard, so input watching is
        // started as soon as a switch exists.
        FocusMark::watchInput();
    }
    // Set by SwitchRow::setState(), which has to call update() afterwards, as this is a plain
    // field.
    QColor tint = kGrey;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppImages::paint(p, kSwitchPicture, QRectF(rect()).adjusted(2, 4, -2, -4), tint);
        // The mark shows only when focus came by keyboard; a click also gives focus but leaves the
        // picture unmarked.
        if (m_keyboardFocus && hasFocus())
            FocusMark::paint(p, QRectF(rect()));
    }
    void focusInEvent(QFocusEvent* e) override
    {
        m_keyboardFocus = FocusMark::fromKeyboard(e);
        QWidget::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        m_keyboardFocus = false;
        QWidget::focusOutEvent(e);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release has to happen inside the tap area, so dragging off the picture cancels the
        // tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && m_onTap)
            m_onTap();
        else
            QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> m_onTap;
    bool m_keyboardFocus = false;
};

}  // namespace

// ---------------------------------------------------------------- DownboxRow

DownboxRow::DownboxRow(Mode mode, double leftGap, double titleWidth, double titleFont, const ChoiceFieldSpec& field,
                       QWidget* parent)
    : QWidget(parent), m_mode(mode), m_baseTitleWidth(qRound(ScreenAdapt::w(titleWidth))), m_field(field)
{
    setObjectName(QStringLiteral("downboxRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ScaledSizes::space(this, row, leftGap);
    m_title = DialogFrame::plainLabel(QString(), titleFont, kGrey, this);
    m_title->setFixedWidth(m_baseTitleWidth);
    // Runs at once and on each new window size. The base width is scaled anew, while m_column is
    // in pixels and stays as last set until setTitleColumn() is called again, so the wider of the
    // two is used.
    ScaledSizes::add(this, [this, titleWidth](const QSize& window) {
        m_baseTitleWidth = qRound(ScreenAdapt::w(titleWidth, window));
        m_title->setFixedWidth(std::max(m_column, m_baseTitleWidth));
    });
    row->addWidget(m_title);
    // The kit is asked only here, so a kit set later affects new rows and not this one.
    m_choice = SettingsControlKit::current().makeChoice(field, this);
    m_choice->setOnChosen([this](const QString& t) { chosen(t); });
    row->addWidget(m_choice->widget());
    row->addStretch(1);
}

void DownboxRow::setTitle(const QString& title)
{
    m_titleText = title;
    m_title->setText(title);
    // An empty title takes no room: the field follows the left gap directly.
    m_title->setVisible(!title.isEmpty());
}

// The width this row's title wants: its base width, or the text plus a gap of 12 design units if
// that is more. At scale 1 with a base of 150, a text of 170 needs 182 and a text of 100 needs
// 150. A row without a title needs 0, so it does not widen a shared column.
int DownboxRow::neededTitleWidth() const
{
    if (m_titleText.isEmpty())
        return 0;
    const int textWidth = m_title->fontMetrics().horizontalAdvance(m_titleText);
    return std::max(m_baseTitleWidth, textWidth + qRound(ScreenAdapt::w(12)));
}

// The same reckoning without a row, from a title, a font size and a base width in design units.
int DownboxRow::neededTitleWidth(const QString& title, double titleFont, double baseTitleWidth)
{
    if (title.isEmpty())
        return 0;
    const int textWidth = QFontMetrics(fontOf(titleFont)).horizontalAdvance(title);
    return std::max(qRound(ScreenAdapt::w(baseTitleWidth)), textWidth + qRound(ScreenAdapt::w(12)));
}

void DownboxRow::setTitleColumn(int px)
{
    m_column = px;
    // A column can widen the title but not shrink it below its base: with a base of 150, 100 gives
    // 150 and 182 gives 182.
    m_title->setFixedWidth(std::max(px, m_baseTitleWidth));
}

void DownboxRow::setByPosition(const QString& title, const QStringList& options, int index,
                               std::function<void(int)> onChange)
{
    m_mode = Mode::ByPosition;
    setTitle(title);
    // The full list is kept beside the offered one, because chosen() looks the picked text up in
    // the full list and reports the position there.
    m_options = options;
    m_onChange = std::move(onChange);
    m_field.offered = DownboxRules::offered(options);
    m_field.shown = DownboxRules::shown(options, index);
    m_choice->apply(m_field);
}

void DownboxRow::setByMap(const QString& title, const QStringList& options, const QHash<QString, int>& map,
                          const QString& shown, std::function<void(int)> onChange)
{
    m_mode = Mode::ByMap;
    setTitle(title);
    m_options = options;
    m_map = map;
    m_onChange = std::move(onChange);
    m_field.offered = DownboxRules::offered(options);
    // The shown text is taken as given, so it may be one that is neither offered nor in the map.
    m_field.shown = shown;
    m_choice->apply(m_field);
}

void DownboxRow::chosen(const QString& text)
{
    m_field.shown = text;
    // The callback may rebuild the page, which hands this row a new one.
    const auto fn = m_onChange;
    if (!fn)
        return;
    if (m_mode == Mode::ByMap) {
        // The number reported is the one the map holds for the text: with "Fast" mapped to 3,
        // picking "Fast" reports 3. A text missing from the map reports nothing.
        const auto it = m_map.constFind(text);
        if (it != m_map.constEnd())
            fn(*it);
        return;
    }
    const int pos = DownboxRules::positionOf(m_options, text);
    // A text that is not found gives a negative position, which is not reported.
    if (pos >= 0)
        fn(pos);
}

// ---------------------------------------------------------------- SwitchRow

SwitchRow::SwitchRow(Style style, QWidget* parent) : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("switchRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ScaledSizes::space(this, row, 50);
    auto* tap = new SwitchPicture(this, [this] { tapped(); });
    // m_tap always points to a SwitchPicture; the static_cast in setState() relies on that.
    m_tap = tap;
    m_tap->setObjectName(QStringLiteral("switchTap"));
    // Only this style creates m_note, so code that touches the note has to check it first.
    if (style == Style::TitleAndNote) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = DialogFrame::plainLabel(QString(), VNFonts::size14, kGrey, this);
        m_note = DialogFrame::plainLabel(QString(), VNFonts::size14, QColor::fromRgba(0xFF808080), this);
        m_title->setFixedWidth(qRound(ScreenAdapt::w(310)));
        m_note->setFixedWidth(qRound(ScreenAdapt::w(310)));
        m_note->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_note);
        row->addLayout(texts);
    } else {
        // The clock rows: a title alone, as high as a drop-down row.
        m_title = DialogFrame::plainLabel(QString(), VNFonts::size14, kGrey, this);
        m_title->setFixedSize(qRound(ScreenAdapt::w(310)), 35);
        row->addWidget(m_title);
    }
    m_tap->setFixedSize(kTapSize);
    row->addWidget(m_tap, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void SwitchRow::setState(const QString& title, const QString& note, int value, std::function<void(int)> onChange)
{
    m_titleText = title;
    m_title->setText(title);
    if (m_note) {
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
    }
    // Only 1 counts as on. A value such as 2 is shown grey like 0, and the next tap reports 1.
    m_held = value;
    m_tinted = value == 1;
    static_cast<SwitchPicture*>(m_tap)->tint = m_tinted ? VNColors::app_main : kGrey;
    m_tap->update();
    m_onChange = std::move(onChange);
}

void SwitchRow::setTextColumn(int px)
{
    // A negative width is not valid for setFixedWidth(), so it is raised to 0.
    px = std::max(px, 0);
    m_title->setFixedWidth(px);
    if (m_note)
        m_note->setFixedWidth(px);
}

void SwitchRow::tapped()
{
    // The held value flips at once, so two taps in a row report 1 and then 0 even if setState()
    // was not called in between. The tint does not change here: it waits for setState(), so the
    // picture shows the state the page has given and not the one asked for.
    m_held = m_held == 1 ? 0 : 1;
    if (const auto fn = m_onChange)
        fn(m_held);
}

// ---------------------------------------------------------------- ColorRow

ColorRow::ColorRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("colorRow"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    // The swatches are placed from the window scale each time they are drawn, so a new window size
    // only needs a new size hint and a repaint.
    ScaledSizes::add(this, [this](const QSize&) {
        updateGeometry();
        update();
    });
}

void ColorRow::setState(const QString& title, qint64 current, std::function<void(qint64)> onChange)
{
    m_titleText = title;
    m_current = current;
    m_onChange = std::move(onChange);
    updateGeometry();
    update();
}

void ColorRow::setLeftGap(double designUnits)
{
    m_leftGap = designUnits;
    updateGeometry();
    update();
}

// The one source of the swatch positions, shared by painting, hit testing and the size hint, so
// they cannot drift apart. At scale 1 with a left gap of 50 the first swatch starts at 200 and the
// next ones 50 apart, so swatch 2 is at x = 300; in a row 40 high it starts at y = 5.
QRectF ColorRow::swatchRect(int i) const
{
    const double left = ScreenAdapt::w(m_leftGap) + ScreenAdapt::w(150);
    const double s = ScreenAdapt::w(30);
    return QRectF(left + i * (s + ScreenAdapt::w(20)), (height() - s) / 2, s, s);
}

// Index of the swatch that equals the current colour, or -1 if there is none; with equal colours
// the first is marked. The range check is needed beside the mask: -1 masked to 32 bits becomes
// 0xFFFFFFFF, which is opaque white, and would tick a white swatch.
int ColorRow::markedSwatch() const
{
    const auto& colors = vn_functions::vn_bgColors();
    for (int i = 0; i < colors.size(); ++i)
        if (qint64(colors.at(i)) == (m_current & 0xFFFFFFFFLL) && m_current >= 0 && m_current <= 0xFFFFFFFFLL)
            return i;
    return -1;
}

QSize ColorRow::sizeHint() const
{
    // The row ends 4px after its last swatch. Five colours at scale 1 with a left gap of 50 give
    // 200 + 4 * 50 + 30 + 4 = 434.
    return QSize(qCeil(swatchRect(int(vn_functions::vn_bgColors().size()) - 1).right()) + 4, 40);
}

void ColorRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(fontOf(VNFonts::size15));
    p.setPen(kGrey);
    p.drawText(QRectF(ScreenAdapt::w(m_leftGap), 0, ScreenAdapt::w(150), height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_titleText);
    const auto& colors = vn_functions::vn_bgColors();
    const int marked = markedSwatch();
    for (int i = 0; i < colors.size(); ++i) {
        const QRectF r = swatchRect(i);
        // Pen and brush are set anew for each swatch, because drawing the tick leaves a white pen
        // and no brush behind.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(colors.at(i)));
        p.drawRoundedRect(r, 4, 4);
        if (i == marked) {
            QPainterPath tick;
            // The tick's points are fractions of the swatch, so it scales along: in a swatch of 30
            // they lie at (7.5, 15), (12.9, 21) and (23.1, 9.6).
            tick.moveTo(r.left() + r.width() * 0.25, r.center().y());
            tick.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.7);
            tick.lineTo(r.left() + r.width() * 0.77, r.top() + r.height() * 0.32);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
}

void ColorRow::mouseReleaseEvent(QMouseEvent* e)
{
    const auto& colors = vn_functions::vn_bgColors();
    // The same rectangles as in painting are tested, so a release in the gap between two swatches
    // or on the title does nothing.
    for (int i = 0; i < colors.size(); ++i)
        if (swatchRect(i).contains(e->position())) {
            if (const auto fn = m_onChange)
                fn(qint64(colors.at(i)));
            return;
        }
}

// ---------------------------------------------------------------- SelectImageMode

SelectImageMode::SelectImageMode(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("selectImageMode"));
    ScaledSizes::add(this, [this](const QSize& window) {
        // The picture's part scales with the window, while the 34px below it for the radio button
        // and label stay fixed: 10 above the button, 16 for it and 8 below.
        setFixedSize(qRound(ScreenAdapt::w(163, window)), qRound(ScreenAdapt::h(100, window)) + 34);
        update();
    });
}

void SelectImageMode::setState(const QString& asset, const QString& label, std::function<void(qint64)> onSelect,
                               int chosen, int own)
{
    m_asset = asset;
    m_label = label;
    m_onSelect = std::move(onSelect);
    m_chosen = chosen;
    m_own = own;
    setAccessibleName(label);
    update();
}

// The size is already fixed in the constructor, since ScaledSizes::add() runs its function at
// once.
QSize SelectImageMode::sizeHint() const { return size(); }

// Places the radio button 10px below the picture. Painting and the hit test both use it, so the
// area that reacts moves with the button when the picture's height is scaled.
QRectF SelectImageMode::radioRect() const
{
    const double top = ScreenAdapt::h(100) + 10;
    return QRectF(4, top, 16, 16);
}

void SelectImageMode::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pic(0, 0, width(), ScreenAdapt::h(100));
    AppImages::paint(p, m_asset, pic, QColor(), false);
    const QRectF radio = radioRect();
    const QColor c = selected() ? VNColors::app_main : kGrey;
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (selected()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The dot is the button's rectangle drawn in by 4.5 on each side, 7px across inside a ring
        // of 14.
        p.drawEllipse(radio.adjusted(4.5, 4.5, -4.5, -4.5));
    }
    p.setFont(fontOf(VNFonts::size13));
    p.setPen(kGrey);
    p.drawText(QRectF(radio.right() + 8, radio.top() - 4, width() - radio.right() - 8, radio.height() + 8),
               Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void SelectImageMode::mouseReleaseEvent(QMouseEvent* e)
{
    // The picture itself does not react; the radio button and its label do.
    const QRectF hit(0, radioRect().top() - 6, width(), radioRect().height() + 12);
    // At scale 1 the button's top is at 110, so the band from 104 to 132 reacts over the full
    // width. A tap on a picture that is already chosen reports its number again.
    if (e->button() == Qt::LeftButton && hit.contains(e->position()))
        if (const auto fn = m_onSelect)
            fn(m_own);
}

// ---------------------------------------------------------------- TitledSliderRow

TitledSliderRow::TitledSliderRow(double leftGap, double titleWidth, const ValueSliderSpec& spec, QWidget* parent)
    : QWidget(parent), m_baseTitleWidth(qRound(ScreenAdapt::w(titleWidth)))
{
    setObjectName(QStringLiteral("titledSliderRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ScaledSizes::space(this, row, leftGap);
    m_title = DialogFrame::plainLabel(QString(), VNFonts::size15, kGrey, this);
    m_title->setFixedWidth(m_baseTitleWidth);
    // As in DownboxRow, the base width follows the window, and a wider shared column in pixels
    // wins over it.
    ScaledSizes::add(this, [this, titleWidth](const QSize& window) {
        m_baseTitleWidth = qRound(ScreenAdapt::w(titleWidth, window));
        m_title->setFixedWidth(std::max(m_column, m_baseTitleWidth));
    });
    row->addWidget(m_title);
    m_slider = SettingsControlKit::current().makeSlider(spec, this);
    // m_onChange is looked up when the slider reports, so setState() can swap it without
    // connecting the slider again.
    m_slider->setOnChanged([this](double v) {
        if (const auto fn = m_onChange)
            fn(v);
    });
    row->addWidget(m_slider->widget(), 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void TitledSliderRow::setTitleColumn(int px)
{
    m_column = px;
    m_title->setFixedWidth(std::max(px, m_baseTitleWidth));
}

// Works as in DownboxRow, so slider rows and drop-down rows can share one title column.
int TitledSliderRow::neededTitleWidth() const
{
    if (m_titleText.isEmpty())
        return 0;
    const int textWidth = m_title->fontMetrics().horizontalAdvance(m_titleText);
    return std::max(m_baseTitleWidth, textWidth + qRound(ScreenAdapt::w(12)));
}

void TitledSliderRow::setState(const QString& title, const ValueSliderSpec& spec, std::function<void(double)> onChange)
{
    m_titleText = title;
    m_title->setText(title);
    // Set before the slider takes its new values, so a change reported during apply() would reach
    // the new callback and not the old one.
    m_onChange = std::move(onChange);
    m_slider->apply(spec);
}

// ---------------------------------------------------------------- OutlineButton

OutlineButton::OutlineButton(const QString& text, const QColor& textColor, const QColor& fill, double fontSize,
                             QWidget* parent)
    : QWidget(parent), m_text(text), m_textColor(textColor), m_fill(fill), m_font(fontSize)
{
    setObjectName(QStringLiteral("outlineButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(35);
    setAccessibleName(text);
}

void OutlineButton::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // The preferred width depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// The widget stays enabled for Qt; only m_enabledLook changes, and the mouse and key handlers
// check it themselves.
void OutlineButton::setEnabledLook(bool on)
{
    m_enabledLook = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An inert button is no stop for the keyboard.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    // Changing the focus policy does not take away focus that is already held, so it is dropped
    // here.
    if (!on && hasFocus())
        clearFocus();
    update();
}

QSize OutlineButton::sizeHint() const
{
    const QFontMetrics fm(fontOf(m_font));
    // Leaves 16px on each side of the text; the height matches the fixed 35 set in the
    // constructor.
    return QSize(fm.horizontalAdvance(m_text) + 32, 35);
}

void OutlineButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border has three states: accent colour with focus, grey without, and a darker grey when
    // the button is inert.
    p.setPen(QPen(m_enabledLook ? (hasFocus() ? VNColors::app_main : QColor::fromRgba(0xFF666666)) : QColor(0x44, 0x44, 0x44), 1));
    // An invalid fill colour means no fill.
    p.setBrush(m_fill.isValid() ? m_fill : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(fontOf(m_font));
    p.setPen(m_enabledLook ? m_textColor : QColor(0x66, 0x66, 0x66));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void OutlineButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_enabledLook && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
}

void OutlineButton::keyPressEvent(QKeyEvent* e)
{
    // While the button is inert, Space and Return are passed on to QWidget like other keys.
    if (m_enabledLook && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return))
        Q_EMIT clicked();
    else
        QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- LinkLabel

LinkLabel::LinkLabel(const QString& text, double fontSize, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(fontSize)
{
    setObjectName(QStringLiteral("linkLabel"));
    setAccessibleName(text);
    setLinkEnabled(true);
}

// Guards only the click, the colour and the cursor; the text stays readable in grey.
void LinkLabel::setLinkEnabled(bool on)
{
    m_enabled = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize LinkLabel::sizeHint() const
{
    const QFontMetrics fm(fontOf(m_font));
    // Measured with the font used for painting, plus a few pixels so that the text is not cut at
    // the edges.
    return QSize(fm.horizontalAdvance(m_text) + 4, fm.height() + 6);
}

void LinkLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(fontOf(m_font));
    p.setPen(m_enabled ? VNColors::app_main : QColor::fromRgba(0xFF666666));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left release inside the label on an enabled link counts as a click.
    if (m_enabled && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
}
