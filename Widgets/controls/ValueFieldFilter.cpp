/*
 * Decides the text a numeric field keeps after an edit: apply() runs the character filter and the
 * length limit in the order chosen at construction, and the two static length functions work out
 * such a limit from a parameter's maximum.
 */
#include "Widgets/controls/ValueFieldFilter.h"

#include "model/catalogue/ValToStrTable.h"

#include <cmath>

QString ValueFieldFilter::numericCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            out.append(c);
    }
    return out;
}

int ValueFieldFilter::lengthOfMax(double max, bool negativeMin)
{
    // Infinity and NaN have no decimal text to measure, so the class's default limit of 32 is
    // used.
    if (!std::isfinite(max))
        return 32;
    return int(ValToStrTable::stepText(max).size()) + (negativeMin ? 1 : 0);
}

int ValueFieldFilter::integerLengthOfMax(double max, bool negativeMin)
{
    if (!std::isfinite(max))
        return 32;
    return int(QString::number(qint64(std::trunc(max))).size()) + (negativeMin ? 1 : 0);
}

QString ValueFieldFilter::limit(const QString& before, const QString& text) const
{
    if (text.size() <= m_maxLength)
        return text;
    if (before.size() <= m_maxLength)
        return before;
    return text.left(m_maxLength);
}

QString ValueFieldFilter::apply(const QString& before, const QString& after) const
{
    if (m_order == Order::LengthFirst) {
        const QString held = limit(before, after);
        // A refused edit hands back `before` unfiltered, so a shown text such as "60%" keeps its
        // symbol; an accepted edit loses it.
        return held == before ? before : numericCharacters(held);
    }
    return limit(before, numericCharacters(after));
}
