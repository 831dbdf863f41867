#include "Widgets/popups/DropdownLogic.h"

#include <algorithm>

int DropdownLogic::listHeight(std::optional<int> maxHeight)
{
    return maxHeight && *maxHeight > 0 ? *maxHeight : kDefaultListHeight;
}

int DropdownLogic::fittedListHeight(int maxHeight, int entries, int rowHeight)
{
    const int rows = std::max(0, entries) * std::max(0, rowHeight);
    return std::max(kMinEntryHeight, std::min(maxHeight, rows));
}

QRect DropdownLogic::placePopup(const QRect& field, QSize window, QSize popup, bool rightToLeft)
{
    const int leftRoom = field.left();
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
