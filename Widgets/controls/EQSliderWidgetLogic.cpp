/*
 * Keeps the slider's value within its range and rounds moves and typed numbers to the decimals of
 * the step. Values set by the owner are clamped but not rounded.
 */
#include "Widgets/controls/EQSliderWidgetLogic.h"

#include "Widgets/controls/ValueFieldFilter.h"
#include "model/catalogue/ValToStrTable.h"

#include <algorithm>
#include <cmath>

EQSliderWidgetLogic::EQSliderWidgetLogic(const Spec& spec, double value)
    : m_spec(spec)
    , m_value(value)
    , m_decimals(ValToStrTable::getValuePrecision(ValToStrTable::stepText(spec.step)))
{
    // Written as a negation so that a NaN bound is caught too; std::clamp needs a maximum that
    // isn't below the minimum.
    if (!(m_spec.max >= m_spec.min))
        m_spec.max = m_spec.min;
    setValue(value);
}

void EQSliderWidgetLogic::setValue(double v)
{
    m_value = std::isfinite(v) ? std::clamp(v, m_spec.min, m_spec.max) : m_spec.min;
}

QString EQSliderWidgetLogic::convertedText() const
{
    return ValToStrTable::toText(m_spec.conversionId, m_value, m_decimals);
}

double EQSliderWidgetLogic::rounded(double v) const
{
    return ValToStrTable::setValuePrecision(v, m_decimals).toDouble();
}

std::optional<double> EQSliderWidgetLogic::move(double v)
{
    if (!movable() || !std::isfinite(v))
        return std::nullopt;
    // With one decimal, a move to 0.537 on a range of 0 to 1 gives 0.5.
    m_value = rounded(std::clamp(v, m_spec.min, m_spec.max));
    return m_value;
}

double EQSliderWidgetLogic::commit(const QString& text)
{
    double v = ValToStrTable::toNumber(m_spec.conversionId, text);
    // Text that gives no finite number counts as 0 and is then brought into range, so a minimum of
    // 20 yields 20.
    if (!std::isfinite(v))
        v = 0;
    if (v < m_spec.min)
        m_value = m_spec.min;
    else if (v > m_spec.max)
        m_value = m_spec.max;
    else
        m_value = rounded(v);
    return m_value;
}

int EQSliderWidgetLogic::maxTextLength() const
{
    return ValueFieldFilter::lengthOfMax(m_spec.max);
}

double EQSliderWidgetLogic::fraction() const
{
    if (!(m_spec.max > m_spec.min) || !std::isfinite(m_value))
        return 0;
    return std::clamp((m_value - m_spec.min) / (m_spec.max - m_spec.min), 0.0, 1.0);
}
