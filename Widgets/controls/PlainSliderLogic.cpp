/*
 * Makes a slider value's text, where the precision counts only with a conversion id: without one
 * 2.1 gives "3" and -2.1 gives "-2".
 */
#include "Widgets/controls/PlainSliderLogic.h"

#include "model/catalogue/ValToStrTable.h"

#include <cmath>

QString PlainSliderLogic::valueDescription(double value, const QString& conversionId, int precision)
{
    if (conversionId.isEmpty())
        return QString::number(qint64(std::ceil(value)));
    return ValToStrTable::toText(conversionId, value, precision);
}
