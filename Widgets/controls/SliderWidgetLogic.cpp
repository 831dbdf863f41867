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

SliderWidgetLogic::Geometry SliderWidgetLogic::geometry(double width, double height, double labelPart,
                                                        double sliderPart, double valueTextWidth, double sliderHeight)
{
    Geometry g;
    width = std::max(0.0, width);
    const double gap = 0.02 * width;
    const double boxW = std::min(width, std::max(0.08 * width, valueTextWidth));
    const double sliderLeft = std::clamp(labelPart, 0.0, 1.0) * width;
    // The slider ends where the value box still fits before the right edge.
    const double room = std::max(0.0, width - boxW - gap - sliderLeft);
    const double sliderW = std::clamp(sliderPart * width, 0.0, room);
    g.slider = QRectF(sliderLeft, (height - sliderHeight) / 2, sliderW, sliderHeight);
    g.valueBox = QRectF(std::min(sliderLeft + sliderW + gap, width - boxW), 0, boxW, height);
    g.label = QRectF(gap, 0, std::max(0.0, sliderLeft - gap), height);
    return g;
}
