/*
 * Draws a drop-down field and the pop-up list it opens on a route of the window's host. A tap or
 * key on the field leads to openPopup, which hands a copy of the entries to a new DropdownPopup,
 * pushes it and places it from the field's current position. A tapped row or the Enter key emits
 * entryTapped; the field then closes the route and matches the entry against its present list
 * before it reports the pick. The route's closed callback resets the field's state, whichever side
 * closed it. One timeline drives the opening look, and a second one continues from it for the
 * exit.
 */
#include "Widgets/popups/DropdownSearch.h"

#include <algorithm>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Widgets/controls/FocusMark.h"
#include "Widgets/popups/PopupRoutes.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/MotionLook.h"
#include "vn_components_package/RouteHost.h"

namespace {

// Fills the card and also the cover that hides the entry while it fades in. Both need the same
// colour, or the cover would show as a patch.
const QColor kPopupColour = QColor::fromRgba(0xFF181819);

// Room of the field around its text: the inset before it, and after it the
// gap to the button, the button and the button's inset from the end.
constexpr int kTextLeft = 12;
constexpr int kTextToButton = 6;
constexpr int kButtonRight = 10;

// The rows, the field's text and widthShowingWhole share this font, so a width measured there fits
// what is painted. The pixel size is kept at 1 or more because Qt rejects a size of 0.
QFont entryFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    return f;
}

// One row of the pop-up list: the entry's text; a tap picks it.
class DropdownRow : public QWidget {
public:
    DropdownRow(const DropdownEntry& entry, const QColor& textColor, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_text(entry.text)
        , m_color(textColor)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("dropdownRow"));
        setFixedHeight(DropdownPopup::kRowHeight);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // The painted text is cut with an ellipsis when it is too long; the tooltip still gives it
        // whole.
        setToolTip(entry.text);
    }
    void setHighlighted(bool on)
    {
        m_highlighted = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_hover || m_highlighted)
            p.fillRect(rect(), QColor::fromRgba(0xFF26272A));
        p.setFont(entryFont());
        p.setPen(m_color);
        const QRect r = rect().adjusted(16, 0, -12, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_text, Qt::ElideRight, r.width()));
    }
    void enterEvent(QEnterEvent*) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press with another button clears the flag, so a left release after it does not count
        // as a tap.
        m_pressed = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        // The flag is cleared before the callback, and the callback comes last: it leads to the
        // pop-up closing, after which this row may be gone, so no member is touched afterwards.
        m_pressed = false;
        if (tapped && m_onTap)
            m_onTap();
    }

private:
    QString m_text;
    QColor m_color;
    std::function<void()> m_onTap;
    bool m_hover = false;
    bool m_highlighted = false;
    bool m_pressed = false;
};

// A child that only paints (and takes no input).
class PaintedCover : public QWidget {
public:
    PaintedCover(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        // The cover lies over the rows during the opening; letting the mouse through keeps them
        // tappable while they fade in.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

}  // namespace

// Builds either the "No data found" label or the scrolling rows, and stores whichever it is in
// m_entry, the part that fades as one piece. listHeight is the final height, already fitted by the
// caller. Nothing moves yet: the animation starts at the first show.
DropdownPopup::DropdownPopup(const QList<DropdownEntry>& entries, int currentIndex, int listHeight,
                             const QColor& textColor, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DropdownPopup"));
    setFocusPolicy(Qt::StrongFocus);
    m_opening = new AnimationTimeline(DropdownLogic::popupSpec(), this);
    connect(m_opening, &AnimationTimeline::changed, this, &DropdownPopup::applyLook);
    connect(m_opening, &AnimationTimeline::finished, this, &DropdownPopup::settle);
    const QList<int> kept = DropdownLogic::filter(entries, QString());
    for (int i : kept)
        m_shown.append(entries[i]);
    // indexOf gives -1 for an index that is not in the list, which stands for no highlighted row
    // from here on.
    m_current = int(kept.indexOf(currentIndex));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_shown.isEmpty()) {
        auto* none = new QLabel(vnTr(QStringLiteral("No data found")), this);
        none->setObjectName(QStringLiteral("noDataFound"));
        none->setTextFormat(Qt::PlainText);
        none->setAlignment(Qt::AlignCenter);
        none->setFont(entryFont());
        QPalette pal = none->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFFCCCCCC));
        none->setPalette(pal);
        none->setFixedHeight(listHeight);
        outer->addWidget(none);
        m_entry = none;
        // Leaves m_rows empty on this path. setKeyboardRow checks that before it uses m_list, so
        // the keys do nothing here.
        return;
    }
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("dropdownList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setWidgetResizable(true);
    m_list->setFixedHeight(listHeight);
    m_list->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;}"
        "QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
        "QScrollBar::handle:vertical{background:#404040;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    inner->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Holds the inner widget at no less than the height of its rows. A resizable scroll area could
    // otherwise squeeze it to the viewport instead of scrolling.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    for (const DropdownEntry& e : std::as_const(m_shown)) {
        // The entry is captured by value, so a row reports what it displayed, whatever happens to
        // the field's own list meanwhile.
        auto* row = new DropdownRow(e, textColor, [this, e] { Q_EMIT entryTapped(e); }, inner);
        column->addWidget(row);
        m_rows.append(row);
    }
    // Takes up spare height, so that a single low row stays at the top of a list held at the
    // minimum height.
    column->addStretch(1);
    if (m_current >= 0)
        static_cast<DropdownRow*>(m_rows[m_current])->setHighlighted(true);
    m_list->setWidget(inner);
    // setWidget turns the background on; the card shows through instead.
    inner->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_list);
    m_entry = m_list;
}

// Passes 1 instead of the number of rows: the whole list counts as a single entry, so the timing
// is the same for 2 rows and for 200.
DropdownLogic::PopupLook DropdownPopup::currentLook() const { return DropdownLogic::popupLook(m_opening->value(), 1); }

// Runs at each step of the timeline. Without a motion effect, before the first show and once
// settled, there is nothing to update. The card's opacity and visible part go to the effect, while
// the entry's opacity is kept in m_entryOpacity for the cover to read when it repaints.
void DropdownPopup::applyLook()
{
    if (!m_motion)
        return;
    const DropdownLogic::PopupLook look = currentLook();
    MotionLook m;
    m.opacity = look.opacity;
    m.shown = DropdownLogic::shownPart(look, layoutDirection() == Qt::RightToLeft);
    m_motion->setLook(m);
    m_entryOpacity = look.entryOpacity.value(0, 1.0);
    if (m_entryCover && m_entry) {
        // The layout may have moved or resized the entry since the last step, so the cover follows
        // it and is raised over it again.
        m_entryCover->setGeometry(m_entry->geometry());
        m_entryCover->raise();
        m_entryCover->update();
    }
}

void DropdownPopup::settle()
{
    // Acts only on a finished opening; below 1 the motion effect has to stay.
    if (m_opening->value() < 1)
        return;
    // Open: drawn directly again, raised above the page like a card of elevation 8.
    m_motion = nullptr;
    delete m_entryCover;
    m_entryCover = nullptr;
    // setGraphicsEffect deletes the effect installed before it, which is why m_motion was cleared
    // first: a later applyLook would otherwise use a dangling pointer.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 150));
    setGraphicsEffect(shadow);
}

// Plays the closing on a ghost laid on the surface, since the route takes the pop-up itself away.
// The new timeline continues from the opening one, so closing halfway through the opening starts
// from the look reached so far.
void DropdownPopup::playExit(QWidget* surface)
{
    auto* closing = new AnimationTimeline(DropdownLogic::popupSpec());
    closing->continueFrom(*m_opening);
    // Read now and captured by value: the look functions hold nothing of this pop-up and still
    // work after it has gone.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    ExitGhost::play(
        this, surface, closing,
        [rtl](double v) {
            const DropdownLogic::PopupLook look = DropdownLogic::popupLook(v, 1);
            MotionLook m;
            m.opacity = look.opacity;
            m.shown = DropdownLogic::shownPart(look, rtl);
            return m;
        },
        {{m_entry, [](double v) { return DropdownLogic::popupLook(v, 1).entryOpacity.value(0, 1.0); }}});
}

QWidget* DropdownPopup::row(int i) const { return i >= 0 && i < m_rows.size() ? m_rows[i] : nullptr; }

void DropdownPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, kPopupColour);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.drawPath(path);
}

// Moves the highlight and scrolls it into view. The row is clamped, so the keys stop at the ends
// instead of wrapping: with 5 rows, Down on row 4 asks for 5 and stays on 4.
void DropdownPopup::setKeyboardRow(int row)
{
    if (m_rows.isEmpty())
        return;
    row = std::clamp(row, 0, int(m_rows.size()) - 1);
    // The old row loses its mark before m_current changes; afterwards its index would be lost and
    // two rows would stay lit.
    if (m_current >= 0 && m_current < m_rows.size())
        static_cast<DropdownRow*>(m_rows[m_current])->setHighlighted(false);
    m_current = row;
    static_cast<DropdownRow*>(m_rows[row])->setHighlighted(true);
    m_list->ensureWidgetVisible(m_rows[row], 0, 0);
}

void DropdownPopup::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A pop-up hidden and shown again must not replay its opening or install a second effect and
    // cover.
    if (!m_started) {
        m_started = true;
        m_motion = new MotionEffect(this);
        setGraphicsEffect(m_motion);
        if (m_entry) {
            // The card is one solid colour: its colour laid over the entry, less and
            // less opaque, is the entry fading in (without nesting a second effect).
            m_entryCover = new PaintedCover(this, [this](QPainter& p, const QRect& r) {
                QColor c = kPopupColour;
                // Entry opacity 0.25 gives a cover of 0.75. The clamp keeps rounding in the curve
                // from leaving the range that setAlphaF accepts.
                c.setAlphaF(float(std::clamp(1.0 - m_entryOpacity, 0.0, 1.0)));
                p.fillRect(r, c);
            });
            m_entryCover->show();
        }
        // Sets the look of the starting value before the timeline runs, so the card is not first
        // painted in full.
        applyLook();
        m_opening->forward();
    }
    // Open at the entry shown, once the rows have their places.
    if (m_current >= 0)
        QTimer::singleShot(0, this, [this] { setKeyboardRow(m_current); });
}

void DropdownPopup::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Down:
        // With no row highlighted m_current is -1, so Down starts at row 0; Up has its own case
        // for that.
        setKeyboardRow(m_current + 1);
        break;
    case Qt::Key_Up:
        setKeyboardRow(m_current < 0 ? 0 : m_current - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter without a highlighted row picks nothing, but the key is still accepted and goes no
        // further.
        if (m_current >= 0 && m_current < m_shown.size())
            Q_EMIT entryTapped(m_shown[m_current]);
        break;
    default:
        // Escape and the rest go to the route (which closes on Escape).
        e->ignore();
        return;
    }
    e->accept();
}

// Presses on the card beside the rows are accepted here, as an ignored mouse event would pass on
// to the parent widget.
void DropdownPopup::mousePressEvent(QMouseEvent* e) { e->accept(); }
void DropdownPopup::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

DropdownSearch::DropdownSearch(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DropdownSearch"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    FocusMark::watchInput();
}

// The frame shows while the pop-up is open, although the pop-up then has the keyboard focus, and
// otherwise only for focus that came by keyboard.
bool DropdownSearch::showsFocusFrame() const { return m_focused || (m_keyboardFocus && hasFocus()); }

void DropdownSearch::focusInEvent(QFocusEvent* e)
{
    // Focus returning from the pop-up is not a keyboard focus change in itself, so m_markReturns,
    // set in openPopup, brings the mark back if the keyboard is still in use. It serves for one
    // return and is then cleared.
    m_keyboardFocus = FocusMark::fromKeyboard(e) || (m_markReturns && FocusMark::keyboardNavigation());
    m_markReturns = false;
    QWidget::focusInEvent(e);
    update();
}

void DropdownSearch::focusOutEvent(QFocusEvent* e)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(e);
    update();
}

DropdownSearch::DropdownSearch(const QList<DropdownEntry>& entries, const QVariant& current, QWidget* parent)
    : DropdownSearch(parent)
{
    m_entries = entries;
    m_index = DropdownLogic::indexOfValue(m_entries, current);
}

DropdownSearch::~DropdownSearch()
{
    // A pop-up whose field has gone has nothing left to report to.
    m_destroying = true;
    closePopup();
}

// Keeps the selected value, not its index. With value B at index 1, a new list that starts with B
// moves the index to 0, and a list without B leaves the field empty. A pop-up already open goes on
// showing its old copy.
void DropdownSearch::setEntries(const QList<DropdownEntry>& entries)
{
    const QVariant shown = currentValue();
    m_entries = entries;
    m_index = DropdownLogic::indexOfValue(m_entries, shown);
    update();
}

// Setting a value from code emits no signal; picked comes from a choice in the pop-up alone.
void DropdownSearch::setCurrentValue(const QVariant& value)
{
    m_index = DropdownLogic::indexOfValue(m_entries, value);
    update();
}

void DropdownSearch::setCurrentText(const QString& text)
{
    // The text has to match exactly, upper and lower case included; the first match wins and no
    // match empties the field.
    m_index = DropdownLogic::indexOfText(m_entries, text);
    update();
}

QVariant DropdownSearch::currentValue() const
{
    return m_index >= 0 && m_index < m_entries.size() ? m_entries[m_index].value : QVariant();
}

QString DropdownSearch::currentText() const
{
    return m_index >= 0 && m_index < m_entries.size() ? m_entries[m_index].text : QString();
}

void DropdownSearch::setMaxHeight(std::optional<int> height) { m_maxHeight = height; }

void DropdownSearch::setHintText(const QString& text)
{
    m_hint = text;
    update();
}

void DropdownSearch::setTextColor(const QColor& c)
{
    m_textColor = c;
    update();
}

// Read when a pop-up is created, so it applies from the next opening and the field needs no
// repaint.
void DropdownSearch::setEntryTextColor(const QColor& c) { m_entryTextColor = c; }

void DropdownSearch::setFieldBackground(const QColor& c, qreal radius)
{
    m_background = c;
    m_radius = radius;
    update();
}

void DropdownSearch::setButtonPicture(const QString& assetPath, QSize size)
{
    m_buttonPicture = assetPath;
    m_buttonSize = size;
    update();
}

QRect DropdownSearch::buttonRect() const
{
    return QRect(width() - kButtonRight - m_buttonSize.width(), (height() - m_buttonSize.height()) / 2, m_buttonSize.width(),
                 m_buttonSize.height());
}

QFont DropdownSearch::textFont() const { return entryFont(); }

QRect DropdownSearch::textRect() const
{
    // In a field 160 wide with a button of 20, the button starts at 130, which leaves the text 130
    // - 12 - 6 = 112. A field too narrow for both gets a width of 0, not a negative one.
    return QRect(kTextLeft, 0, std::max(0, buttonRect().left() - kTextLeft - kTextToButton), height());
}

// The reverse of textRect: a widest text of 112 and a button of 20 need 12 + 112 + 6 + 20 + 10 =
// 160. An empty list yields just the fixed parts.
int DropdownSearch::widthShowingWhole(const QStringList& texts, QSize buttonSize)
{
    const QFontMetrics fm(entryFont());
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    return kTextLeft + widest + kTextToButton + buttonSize.width() + kButtonRight;
}

QSize DropdownSearch::sizeHint() const { return {160, 36}; }
QSize DropdownSearch::minimumSizeHint() const { return {40, 24}; }

QRect DropdownSearch::fieldRectInWindow(RouteHost* host) const
{
    if (!host || !host->surface())
        return {};
    // Goes through global coordinates because the field and the surface need not share a direct
    // parent chain.
    return QRect(host->surface()->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
}

// Does nothing if a pop-up is open or no host with a surface is found; these checks come before
// any state changes. The focus state is saved next, then the pop-up is built, pushed, connected
// and given the focus.
void DropdownSearch::openPopup()
{
    if (isPopupOpen())
        return;
    RouteHost* host = popupHostFor(this);
    if (!host || !host->surface())
        return;
    // Has to be noted before the focus moves: focusOutEvent clears m_keyboardFocus as soon as the
    // pop-up takes over.
    m_markReturns = m_keyboardFocus && hasFocus();
    if (!m_focused) {
        if (QWidget* f = QApplication::focusWidget(); f && f != this)
            f->clearFocus();
        m_focused = true;
    }
    m_host = host;
    // A short list takes only its rows' height; "No data found" keeps the whole card.
    const int offered = int(DropdownLogic::filter(m_entries, QString()).size());
    const int listHeight = offered == 0 ? popupListHeight()
                                        : DropdownLogic::fittedListHeight(popupListHeight(), offered,
                                                                          DropdownPopup::kRowHeight);
    auto* popup = new DropdownPopup(m_entries, m_index, listHeight, m_entryTextColor);
    m_popup = popup;
    QPointer<DropdownSearch> self(this);
    Route::Options o;
    o.barrier = Qt::transparent;
    o.barrierDismissible = true;
    // Kept inside the placement function between calls. If the field goes while the route still
    // asks for a place, the pop-up stays where it last was.
    QRect last;
    o.placement = [self, host, listHeight, last](const QSize& window) mutable {
        if (self) {
            const QRect field = self->fieldRectInWindow(host);
            // As wide as the field. The height is bounded again because the list height for "No
            // data found" skips fittedListHeight and may be below 48.
            const QSize size(field.width(), std::max(DropdownLogic::kMinEntryHeight, listHeight));
            last = DropdownLogic::placePopup(field, window, size, self->layoutDirection() == Qt::RightToLeft);
        }
        return last;
    };
    m_route = host->push(popup, o);
    m_route->setAccessibleName(QStringLiteral("Dismiss"));
    popup->setAccessibleName(QStringLiteral("Popup menu"));
    // Guarded pointers, because the field or the host may be gone by the time the route closes.
    connect(m_route, &Route::aboutToClose, popup, [self, popup, host = QPointer<RouteHost>(host)] {
        // A field that is going away (with its window, maybe) leaves no picture behind.
        if (host && self && !self->m_destroying)
            popup->playExit(host->surface());
    });
    // Comes after the push, when the pop-up belongs to the window, so that the arrow keys and
    // Enter reach it.
    popup->setFocus(Qt::PopupFocusReason);
    connect(popup, &DropdownPopup::entryTapped, this, [this](const DropdownEntry& e) {
        // Closing comes first, so slots connected to picked run with m_route already cleared.
        closePopup();
        onPicked(e);
    });
    // Also serves closings the field did not start, such as a press on the barrier or Escape.
    // Without it the field would keep its frame and a pointer to a closed route.
    m_route->setOnClosed([self] {
        if (!self)
            return;
        self->m_route = nullptr;
        self->m_popup = nullptr;
        self->m_focused = false;
        if (self->m_destroying)
            return;
        self->update();
        Q_EMIT self->popupClosed();
    });
    update();
}

void DropdownSearch::closePopup()
{
    Route* route = m_route;
    // Cleared before the removal, so a call that comes back here while the route is closing finds
    // nothing left to remove.
    m_route = nullptr;
    if (route && m_host)
        m_host->remove(route);
}

void DropdownSearch::onPicked(const DropdownEntry& entry)
{
    m_focused = false;
    // The pop-up lists a copy taken when it opened: a pick that today's list no longer
    // holds is dropped rather than reported against some other entry.
    int index = -1;
    // Text and value must both be equal, and the first such entry is taken. If the pop-up opened
    // with A, B and the list is now just B, picking B reports index 0, not 1.
    for (int i = 0; i < m_entries.size() && index < 0; ++i)
        if (m_entries[i] == entry)
            index = i;
    update();
    if (index < 0)
        return;
    // Stored before the signals, so a slot that asks for currentValue gets the new choice. Picking
    // the entry already shown emits them again.
    m_index = index;
    Q_EMIT picked(entry.value);
    Q_EMIT pickedIndex(index);
}

void DropdownSearch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, m_background);
    if (showsFocusFrame()) {
        p.setPen(QPen(VNColors::app_main, 1));
        p.drawPath(path);
    }
    const QRect button = buttonRect();
    if (!m_buttonPicture.isEmpty()) {
        AppImages::paint(p, m_buttonPicture, button);
    } else {
        // A small downward chevron.
        const QPointF c = QRectF(button).center();
        QPainterPath arrow;
        arrow.moveTo(c.x() - 5, c.y() - 2.5);
        arrow.lineTo(c.x(), c.y() + 2.5);
        arrow.lineTo(c.x() + 5, c.y() - 2.5);
        p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow);
    }
    p.setFont(textFont());
    const QRect textRect = this->textRect();
    const QString text = currentText();
    // The hint depends on the text, not on the index, so a selected entry whose text is empty
    // shows the hint as well.
    if (text.isEmpty() && !m_hint.isEmpty()) {
        p.setPen(QColor::fromRgba(0xFF666666));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_hint, Qt::ElideRight, textRect.width()));
    } else {
        p.setPen(m_textColor);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

void DropdownSearch::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void DropdownSearch::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // The field opens on release, and only if the left press began on it and the pointer is still
    // inside; dragging off cancels the tap.
    const bool tapped = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (tapped)
        openPopup();
}

void DropdownSearch::keyPressEvent(QKeyEvent* e)
{
    // Down needs Alt to open the list; without it the key goes to QWidget like the others.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter
        || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        openPopup();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
