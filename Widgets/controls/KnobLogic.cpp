#include "Widgets/controls/KnobLogic.h"

#include "Widgets/controls/ValueFieldFilter.h"
#include "model/catalogue/ValToStrTable.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

qint64 steadyMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

} // namespace

KnobLogic::KnobLogic(const Spec& spec, double value, Clock clock)
    : m_spec(spec)
    , m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
    m_decimals = std::isfinite(spec.step) && spec.step > 0
                     ? ValToStrTable::getValuePrecision(ValToStrTable::stepText(spec.step))
                     : -1;
    setValue(value);
}

bool KnobLogic::inert() const
{
    const Spec& s = m_spec;
    return !std::isfinite(s.min) || !std::isfinite(s.max) || !std::isfinite(s.step) || !(s.max > s.min) ||
           !(s.step > 0);
}

void KnobLogic::setValue(double value)
{
    // Not clamped to the nearer end: the unset -1.0 of an empty parameter shows as min.
    if (!std::isfinite(value) || value < m_spec.min || value > m_spec.max)
        value = std::isfinite(m_spec.min) ? m_spec.min : 0.0;
    m_value = value;
    m_current = value;
}

double KnobLogic::fraction() const
{
    if (inert())
        return 0.0;
    return std::clamp((m_current - m_spec.min) / (m_spec.max - m_spec.min), 0.0, 1.0);
}

double KnobLogic::quantise(double v) const
{
    return ValToStrTable::setValuePrecision(v, m_decimals).toDouble();
}

QString KnobLogic::textOf(double v) const
{
    return ValToStrTable::toText(m_spec.conversionId, v, m_decimals);
}

double KnobLogic::clampToRange(double v) const
{
    return std::clamp(v, m_spec.min, m_spec.max);
}

std::optional<double> KnobLogic::drag(double dy)
{
    if (inert() || !std::isfinite(dy) || dy == 0)
        return std::nullopt;
    if (discrete()) {
        const qint64 now = m_clock();
        if (m_throttled && now < m_throttleUntil)
            return std::nullopt;
        m_throttled = true;
        m_throttleUntil = now + kThrottleMs;
        double c = m_current;
        if (dy < 0 && c < m_spec.max)
            c += 1;
        else if (dy > 0 && c > m_spec.min)
            c -= 1;
        m_current = clampToRange(std::round(c)); // halves away from zero
        return report(m_current);
    }
    m_current = clampToRange(m_current + 0.01 * (m_spec.max - m_spec.min) * -dy);
    return report(m_current);
}

std::vector<double> KnobLogic::wheel(int angleDeltaY)
{
    std::vector<double> out;
    if (inert())
        return out;
    m_wheelRemainder += angleDeltaY;
    const int notches = m_wheelRemainder / kWheelNotch; // toward zero: a partial notch waits
    m_wheelRemainder -= notches * kWheelNotch;
    const int dir = notches > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(notches); ++i) {
        // One notch is one wheel event of the rule: d = 1 (10 on wide ranges),
        // positive when the wheel turns away from the user.
        double delta;
        if (m_spec.max <= 300) {
            const double d = dir;
            const double c = std::clamp(d, -0.1, 0.1);
            delta = m_spec.step > std::abs(c) ? (d >= 0 ? m_spec.step : -m_spec.step) : c;
        } else {
            delta = 0.01 * (m_spec.max - m_spec.min) * (10.0 * dir);
        }
        m_current = clampToRange(m_current + delta);
        if (const auto r = report(m_current))
            out.push_back(*r);
    }
    return out;
}

std::optional<double> KnobLogic::report(double v)
{
    const double q = quantise(v);
    // Held against the value last reported, so a slow drag still reports once
    // per whole step and what the field shows is what the owner was told.
    if (std::abs(q - m_value) < m_spec.step - 1e-9)
        return std::nullopt;
    m_value = q;
    return q;
}

std::optional<double> KnobLogic::commitText(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // A text with no digit is a number only when it is one of the conversion's
    // own texts ("Off", a list entry); a lone "-" or "." is none.
    if (!t.contains(digit)) {
        const double n = ValToStrTable::toNumber(m_spec.conversionId, t);
        if (t.isEmpty() || ValToStrTable::toText(m_spec.conversionId, n, m_decimals) != t) {
            m_current = m_value;
            return std::nullopt;
        }
    }
    double n = ValToStrTable::toNumber(m_spec.conversionId, t);
    if (!std::isfinite(n)) {
        m_current = m_value;
        return std::nullopt;
    }
    if (n < m_spec.min)
        n = m_spec.min;
    else if (n > m_spec.max)
        n = m_spec.max;
    else
        n = quantise(n);
    m_value = n;
    m_current = n;
    return n;
}

int KnobLogic::maxTextLength() const
{
    return ValueFieldFilter::lengthOfMax(m_spec.max);
}
