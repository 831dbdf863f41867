/*
 * Holds the rules of a slider between a minimum and a maximum: the text for a value, where a
 * movement lands, wheel steps and the reading of typed text. The caller passes the current value
 * in and takes the new one back, while the wheel remainder is carried from call to call. Labels
 * for the exact ends and middle are tried before the prefixes, and the plain number with its
 * suffix comes last.
 */
#include "Widgets/controls/SliderAppLogic.h"

#include <QRegularExpression>

#include <cmath>

namespace {

QString wholeUp(double v)
{
    return QString::number(qint64(std::ceil(v)));
}

} // namespace

SliderAppLogic::SliderAppLogic(double min, double max)
    : m_min(min)
    , m_max(max)
{
}

SliderAppLogic::SliderAppLogic(double min, double max, Labels labels)
    : m_min(min)
    , m_max(max)
    , m_labels(std::move(labels))
{
}

QString SliderAppLogic::valueDescription(double v) const
{
    const double mid = (m_min + m_max) / 2;
    const Labels& l = m_labels;
    if (v == m_min && l.minString)
        return *l.minString;
    if (v == m_max && l.maxString)
        return *l.maxString;
    if (v == mid && l.midString)
        return *l.midString;
    if (v < mid && l.lessThanPrefix) {
        // Here the fraction is cut and the sign dropped, so -3.7 reads as the prefix and "3"; the
        // branch below rounds up and keeps the sign, giving "-3".
        if (l.lessMidValueIgnoreNegative)
            return *l.lessThanPrefix + QString::number(std::abs(qint64(std::trunc(v))));
        return *l.lessThanPrefix + wholeUp(v);
    }
    if (v > mid && l.moreThanPrefix)
        return *l.moreThanPrefix + wholeUp(v);
    return wholeUp(v) + l.valueSuffix.value_or(QString());
}

double SliderAppLogic::moved(double v) const
{
    if (hasTap())
        return v >= (m_max - m_min) / 2 ? m_max : m_min;
    return std::ceil(v);
}

std::vector<double> SliderAppLogic::wheel(int angleDeltaY, double value)
{
    std::vector<double> out;
    m_wheelRemainder += angleDeltaY;
    // Division goes toward zero and the rest is kept with its sign: two deltas of 80 make one step
    // and leave 40 for the next event.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    // Stops at an end, so no value is listed twice: from 98 with a maximum of 100, three notches
    // give 99 and 100, and the third is dropped.
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0 && value < m_max)
            value += 1;
        else if (notches < 0 && value > m_min)
            value -= 1;
        else
            break;
        out.push_back(value);
    }
    return out;
}

std::optional<double> SliderAppLogic::commitEditor(const QString& text, double value) const
{
    bool ok = false;
    const double read = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return std::nullopt; // empty, or a lone minus sign
    // The fraction goes before the comparison, so "5.7" typed over a value of 5 counts as no
    // change.
    const double n = std::trunc(read);
    if (n == value)
        return std::nullopt;
    if (n < m_min)
        return m_min;
    if (n > m_max)
        return m_max;
    return n;
}

bool SliderAppLogic::editorAccepts(const QString& text)
{
    // An empty text and a lone minus must pass, or a negative number could not be typed;
    // commitEditor() turns both down.
    static const QRegularExpression re(QStringLiteral("^-?\\d*$"));
    return re.match(text).hasMatch();
}
