/*
 * Turns the drop-down's inputs into plain results: list heights, a pop-up rectangle, matching
 * entries and the look of the animation. Nothing is stored between calls, so the widget can ask
 * again on each resize or animation step. popupSpec describes the timeline whose value popupLook
 * reads, and shownPart turns that look into the visible part of the card.
 */
#include "Widgets/popups/DropdownLogic.h"

#include <algorithm>

int DropdownLogic::listHeight(std::optional<int> maxHeight)
{
    return maxHeight && *maxHeight > 0 ? *maxHeight : kDefaultListHeight;
}

int DropdownLogic::fittedListHeight(int maxHeight, int entries, int rowHeight)
{
    const int rows = std::max(0, entries) * std::max(0, rowHeight);
    // The lower bound is applied last, so it also wins over maxHeight: 3 rows of 40 under 200 give
    // 120, but a maximum of 30 gives 48.
    return std::max(kMinEntryHeight, std::min(maxHeight, rows));
}

QRect DropdownLogic::placePopup(const QRect& field, QSize window, QSize popup, bool rightToLeft)
{
    const int leftRoom = field.left();
    // QRect::right() is the last column inside, hence the + 1. A field at x 300, 100 wide, in a
    // window of 500 has 300 on its left and 100 on its right, so the pop-up ends at 400.
    const int rightRoom = window.width() - (field.right() + 1);
    int x = field.left();
    if (leftRoom > rightRoom || (leftRoom == rightRoom && rightToLeft))
        x = field.right() + 1 - popup.width();
    int y = field.bottom() + 1;
    // Right and bottom edges first, then the left and top ones win in a window too small.
    x = std::max(0, std::min(x, window.width() - popup.width()));
    y = std::max(0, std::min(y, window.height() - popup.height()));
    return QRect(QPoint(x, y), popup);
}

QList<int> DropdownLogic::filter(const QList<DropdownEntry>& entries, const QString& search)
{
    const QString needle = search.toLower();
    QList<int> out;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].text.toLower().contains(needle))
            out.append(i);
    return out;
}

namespace {

// Bool is not in the list, so true does not match 1.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Numbers compare by value (1 matches 1.0, NaN matches nothing); anything else only
// equals a value of its own type, so a text never stands for a number.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.typeId() == b.typeId() && a == b;
}

}  // namespace

int DropdownLogic::indexOfValue(const QList<DropdownEntry>& entries, const QVariant& value)
{
    // An unset value selects nothing, even if an entry holds an unset value itself.
    if (!value.isValid() || value.isNull())
        return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (sameValue(entries[i].value, value))
            return i;
    return -1;
}

int DropdownLogic::indexOfText(const QList<DropdownEntry>& entries, const QString& text)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].text == text)
            return i;
    return -1;
}

AnimationSpec DropdownLogic::popupSpec()
{
    AnimationSpec s;
    s.durationMs = kOpenMs;
    s.reverseDurationMs = kCloseMs;
    s.curve = {QEasingCurve::Linear};
    // Closing runs from 1 down to 0, so ending the curve at 2/3 keeps the value at 1 for the first
    // 100 of 300 ms.
    s.reverseCurve = AnimationCurve{QEasingCurve::Linear, 0, 2.0 / 3};
    return s;
}

DropdownLogic::PopupLook DropdownLogic::popupLook(double v, int entries)
{
    const int n = std::max(0, entries);
    // For one entry unit is 0.4: the card reaches full width and height at 0.4 and the entry fades
    // in from 0.4 to 1.
    const double unit = 1.0 / (n + 1.5);
    PopupLook look;
    look.opacity = AnimationCurve{QEasingCurve::Linear, 0, 1.0 / 3}.at(v);
    look.width = AnimationCurve{QEasingCurve::Linear, 0, unit}.at(v);
    look.height = AnimationCurve{QEasingCurve::Linear, 0, n * unit}.at(v);
    for (int i = 0; i < n; ++i) {
        const double begin = (i + 1) * unit;
        look.entryOpacity.append(AnimationCurve{QEasingCurve::Linear, begin, std::min(1.0, begin + 1.5 * unit)}.at(v));
    }
    return look;
}

QRectF DropdownLogic::shownPart(const PopupLook& look, bool rightToLeft)
{
    return QRectF(rightToLeft ? 0.0 : 1.0 - look.width, 0, look.width, look.height);
}
