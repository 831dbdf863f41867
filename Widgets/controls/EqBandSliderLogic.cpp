/*
 * Turns moves, wheel turns and typed text into values within the range. move() reports the exact
 * position but keeps the rounded one, so the thumb settles on whole numbers while the owner gets
 * the fine value.
 */
#include "Widgets/controls/EqBandSliderLogic.h"

#include "Widgets/controls/ValueFieldFilter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

EqBandSliderLogic::EqBandSliderLogic(double min, double max, double value)
    : m_min(min)
    , m_max(std::max(min, max))
{
    setValue(value);
}

void EqBandSliderLogic::setValue(double v)
{
    m_value = std::isfinite(v) ? std::clamp(v, m_min, m_max) : m_min;
}

QString EqBandSliderLogic::textOf(double v)
{
    return QString::number(qint64(std::round(v)));
}

double EqBandSliderLogic::move(double v)
{
    v = std::clamp(v, m_min, m_max);
    m_value = std::round(v);
    return v;
}

std::vector<double> EqBandSliderLogic::wheel(int angleDeltaY)
{
    std::vector<double> out;
    // A notch is 120 units, and smaller turns are saved up: 180 gives one step and keeps 60, so
    // another 60 completes the next. The division truncates toward zero, so downward turns work
    // the same way.
    m_wheelRemainder += angleDeltaY;
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0 && m_value < m_max)
            m_value += 1;
        else if (notches < 0 && m_value > m_min)
            m_value -= 1;
        else
            break;
        out.push_back(std::round(m_value));
    }
    return out;
}

std::optional<double> EqBandSliderLogic::commit(const QString& text)
{
    const QString t = text.trimmed();
    double n = 0;
    if (!t.isEmpty()) {
        static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
        if (!whole.match(t).hasMatch())
            return std::nullopt;
        // A number too large for the range is still accepted here and clamped below.
        n = t.toDouble();
    }
    m_value = std::clamp(n, m_min, m_max);
    return m_value;
}

int EqBandSliderLogic::maxTextLength() const
{
    // The second argument tells the filter whether negative numbers can occur.
    return ValueFieldFilter::lengthOfMax(m_max, m_min < 0);
}

double EqBandSliderLogic::fraction() const
{
    if (!(m_max > m_min))
        return 0;
    return std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0);
}
