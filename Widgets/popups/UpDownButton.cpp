/*
 * Draws a previous and a next button side by side and turns a left click on one into a call on the
 * target's callbacks. It also holds the index arithmetic for stepping through a list, or through
 * the matches of a search, with wrap-around at both ends. Mouse moves update the hover controller,
 * whose change signal repaints the widget in the new colours. The same hit() test serves hovering,
 * pressing and releasing.
 */
#include "Widgets/popups/UpDownButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "res/VNColors.h"
#include "vn_components_package/AppImages.h"

void HoverCtr::setPreviousHovered(bool on)
{
    // Mouse moves arrive in quick succession; signalling only real changes avoids a repaint for
    // each one.
    if (m_previous == on)
        return;
    m_previous = on;
    Q_EMIT changed();
}

void HoverCtr::setNextHovered(bool on)
{
    if (m_next == on)
        return;
    m_next = on;
    Q_EMIT changed();
}

// Wraps at both ends: with 5 entries, down from 4 gives 0 and up from 0 gives 4. Adding count
// before the modulo keeps the result from going negative. An out-of-range current is clamped
// first, so -1 counts as 0 and down gives 1. An empty list gives -1.
int PresetStepLogic::neighbour(int current, bool down, int count)
{
    if (count <= 0)
        return -1;
    const int c = std::clamp(current, 0, count - 1);
    return down ? (c + 1) % count : (c + count - 1) % count;
}

// Expects the matches in ascending order. With matches 2, 5 and 9, down from 5 gives 9 and down
// from 9 wraps to 2. The current index need not be a match: from 3, down gives 5 and up gives 2.
int PresetStepLogic::neighbourMatch(const QList<int>& matches, int current, bool down)
{
    if (matches.isEmpty())
        return -1;
    if (down) {
        for (int m : matches)
            if (m > current)
                return m;
        return matches.first();
    }
    // Walking backwards finds the nearest match below the current index first.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it)
        if (*it < current)
            return *it;
    return matches.last();
}

namespace {
constexpr int kSeparatorGap = 5;
constexpr int kSeparatorWidth = 2;
}

UpDownButton::UpDownButton(PresetStepTarget target, QWidget* parent)
    : QWidget(parent)
    , m_target(std::move(target))
    , m_hover(new HoverCtr(this))
{
    setObjectName(QStringLiteral("UpDownButton"));
    // Without tracking, move events come only while a button is held, and plain hovering would go
    // unnoticed.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    connect(m_hover, &HoverCtr::changed, this, qOverload<>(&QWidget::update));
}

QSize UpDownButton::sizeHint() const { return {2 * kButton + 2 * kSeparatorGap + kSeparatorWidth, kButton}; }

QRect UpDownButton::previousRect() const
{
    // Centres the pair in whatever width the layout gives; nextRect() is derived from this
    // rectangle, so both shift together.
    const int x = (width() - sizeHint().width()) / 2;
    return QRect(x, (height() - kButton) / 2, kButton, kButton);
}

QRect UpDownButton::nextRect() const
{
    return previousRect().translated(kButton + 2 * kSeparatorGap + kSeparatorWidth, 0);
}

QColor UpDownButton::backgroundColour(bool next) const
{
    const bool on = next ? m_hover->nextHovered() : m_hover->previousHovered();
    return on ? VNColors::app_main : QColor::fromRgba(0xFF333333);
}

void UpDownButton::searchTextChanged() { update(); }

// Gives 0 for previous, 1 for next and -1 for anywhere else, including the gap around the
// separator. The mouse handlers rely on these numbers.
int UpDownButton::hit(QPoint at) const
{
    if (previousRect().contains(at))
        return 0;
    if (nextRect().contains(at))
        return 1;
    return -1;
}

void UpDownButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect prev = previousRect();
    const QRect next = nextRect();
    AppImages::paint(p, QStringLiteral("assets/image/Edit-Tool/edit_tool_bg_previous.png"), prev, backgroundColour(false));
    AppImages::paint(p, QStringLiteral("assets/image/Edit-Tool/edit_tool_bg_next.png"), next, backgroundColour(true));
    // Arrows keep 8 from the top, the bottom and the side facing the separator.
    const int arrow = kButton - 16;
    AppImages::paint(p, QStringLiteral("assets/image/Edit-Tool/edit_tool_btn_previous.png"),
                     QRect(prev.right() + 1 - 8 - arrow, prev.top() + 8, arrow, arrow), VNColors::app_main);
    AppImages::paint(p, QStringLiteral("assets/image/Edit-Tool/edit_tool_btn_next.png"),
                     QRect(next.left() + 8, next.top() + 8, arrow, arrow), VNColors::app_main);
    const int sx = prev.right() + 1 + kSeparatorGap;
    p.fillRect(QRect(sx, (height() - 20) / 2, kSeparatorWidth, 20), QColor::fromRgba(0xFF1D1E1F));
}

void UpDownButton::mouseMoveEvent(QMouseEvent* e)
{
    const int h = hit(e->position().toPoint());
    m_hover->setPreviousHovered(h == 0);
    m_hover->setNextHovered(h == 1);
}

void UpDownButton::leaveEvent(QEvent*)
{
    // No moves arrive once the pointer has left, so the highlight has to be cleared here.
    m_hover->setPreviousHovered(false);
    m_hover->setNextHovered(false);
}

void UpDownButton::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton ? hit(e->position().toPoint()) : -1;
    e->accept();
}

void UpDownButton::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // The stored press is reset before step() calls out. A click counts only if it ends on the
    // button where it began.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed >= 0 && hit(e->position().toPoint()) == pressed)
        step(pressed == 1);
}

void UpDownButton::step(bool next)
{
    // Asked for at each click, so the choice follows the current search. A missing searchText
    // callback counts as no search.
    const QString search = m_target.searchText ? m_target.searchText() : QString();
    if (search.isEmpty()) {
        // Without a search the target moves by its own next or previous callback; with one, a
        // single callback receives the direction as its first argument. Callbacks that are not set
        // are skipped.
        auto& go = next ? m_target.goToNext : m_target.goToPrevious;
        if (go)
            go(this);
        return;
    }
    if (m_target.updateSelectedIndexWithBool)
        m_target.updateSelectedIndexWithBool(next, true);
}
