#include "Widgets/controls/SliderWidgetLogic.h"

#include "Widgets/controls/ValueFieldFilter.h"
#include "res/VNLocalizations.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

SliderWidgetLogic::SliderWidgetLogic(int min, int max)
    : m_min(min)
    , m_max(std::max(min, max))
{
}

QString SliderWidgetLogic::textOf(double value)
{
    if (value == kMuteValue)
        return VNLocalizations::tr(QStringLiteral("Mute"));
    return QString::number(qint64(std::trunc(value)));
}

double SliderWidgetLogic::snapped(double v) const
{
    if (m_max == m_min)
        return m_min;
    const double span = double(m_max - m_min) / kDivisions;
    const double k = std::clamp(std::round((v - m_min) / span), 0.0, double(kDivisions));
    return m_min + k * span;
}

int SliderWidgetLogic::storedAfterMove(double v)
{
    return int(std::trunc(v));
}

std::optional<int> SliderWidgetLogic::commit(const QString& text) const
{
    const QString t = text.trimmed();
    int n = 0;
    if (!t.isEmpty()) {
        static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
        if (!whole.match(t).hasMatch())
            return std::nullopt;
        bool ok = false;
        n = t.toInt(&ok);
        if (!ok)
            n = t.startsWith(u'-') ? m_min : m_max; // too many digits for an int
    }
    return std::clamp(n, m_min, m_max);
}

int SliderWidgetLogic::maxTextLength() const
{
    return ValueFieldFilter::integerLengthOfMax(m_max, m_min < 0);
}
