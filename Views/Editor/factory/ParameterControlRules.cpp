/*
 * Holds the decisions behind the parameter controls as functions of their arguments, with no
 * widgets and no state of their own. Drop-downs use them as a round trip: dropDownEntries turns
 * values into texts, selectedEntry finds the shown value by its text, and pickedValue turns a
 * picked text back into a number. All three use the same decimals, so the texts match.
 */
#include "Views/Editor/factory/ParameterControlRules.h"

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"
#include "model/preset/VNModelPresetControl.h"

#include <cmath>

ParameterControlRules::Kind ParameterControlRules::kindOf(const VNKnobModel& knob)
{
    switch (knob.type) {
    case VNKnobModel::DropDown:
        return Kind::DropDown;
    case VNKnobModel::Switch:
        return Kind::Switch;
    case VNKnobModel::EqBand:
        return Kind::EqBand;
    case VNKnobModel::Slider:
        return Kind::Slider;
    // Every type without a case of its own, known or not, becomes a knob, so each model knob gets
    // some control.
    default:
        return Kind::Knob;
    }
}

double ParameterControlRules::valueShown(const VNKnobModel& knob, int slotId, int code,
                                         const VNModelManagerCenter& catalogue, const VNModelPresetControl& control)
{
    // The stored value is read only once the catalogue confirms that this model has the knob.
    if (!control.currentPreset || catalogue.getKnobIndex(knob.categoryIndex, code, knob.id) < 0)
        return knob.defaultValue;
    return control.getAlgParamValue(control.scene, slotId, knob.id);
}

int ParameterControlRules::decimals(const VNKnobModel& knob)
{
    return ValToStrTable::getValuePrecision(ValToStrTable::stepText(knob.step));
}

QList<ParameterControlRules::Entry> ParameterControlRules::dropDownEntries(const VNKnobModel& knob)
{
    QList<Entry> out;
    if (!std::isfinite(knob.displayMin) || !std::isfinite(knob.displayMax))
        return out;
    // Each bound is truncated before subtracting, while the values start at the untruncated
    // minimum: 0.5 to 3.9 gives a count of 3 and the values 0.5, 1.5, 2.5 and 3.5. A maximum below
    // the minimum by 1 or more gives a negative count and an empty list.
    const qint64 count = qint64(std::trunc(knob.displayMax)) - qint64(std::trunc(knob.displayMin));
    const int d = decimals(knob);
    // A corrupt range must not build a list of millions of entries.
    for (qint64 i = 0; i <= count && i <= 4096; ++i) {
        // Values without a text are skipped, so an entry's index can differ from its value minus
        // the minimum.
        const double v = knob.displayMin + double(i);
        if (!ValToStrTable::hasText(knob.codeing, v))
            continue;
        out.append({ValToStrTable::toText(knob.codeing, v, d), v});
    }
    return out;
}

int ParameterControlRules::selectedEntry(const VNKnobModel& knob, const QList<Entry>& entries, double value)
{
    if (!std::isfinite(value) || !ValToStrTable::hasText(knob.codeing, value))
        return -1;
    // Values are compared as formatted text, so differences beyond the knob's decimals do not
    // matter. If two entries share a text, the first one is selected.
    const QString text = ValToStrTable::toText(knob.codeing, value, decimals(knob));
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).text == text)
            return i;
    }
    return -1;
}

double ParameterControlRules::pickedValue(const VNKnobModel& knob, const QString& text)
{
    const double n = ValToStrTable::toNumber(knob.codeing, text);
    return ValToStrTable::setValuePrecision(n, decimals(knob)).toDouble();
}

QString ParameterControlRules::cabPicture(const QString& selectedText)
{
    return QStringLiteral("assets/image/Edit-ParaEdit/cab/") + selectedText.toLower() + QStringLiteral(".png");
}

bool ParameterControlRules::switchOn(double value)
{
    // Only 1 up to but not including 2 is on: 1.7 is on, while 0.9, 2 and NaN are off.
    return std::isfinite(value) && std::trunc(value) == 1.0;
}

QString ParameterControlRules::switchOnPicture(int categoryIndex, const VNModelManagerCenter& catalogue)
{
    // Stays empty for an unknown category, which gives a path ending in "on_.png".
    QString name;
    if (const auto c = catalogue.categoryWithIndex(categoryIndex))
        name = c->name.toLower();
    QString path = QStringLiteral("assets/image/Switch/edit_btn_para_on_") + name + QStringLiteral(".png");
    path.replace(u' ', u'_');
    return path;
}

QColor ParameterControlRules::dropDownTextColour(const VNKnobModel& knob, const VNModelManagerCenter& catalogue)
{
    const auto name = catalogue.getCategoryName(knob.categoryIndex);
    // An unknown category asks for the colours of an empty name; first() needs that list to hold
    // at least one colour.
    return VNKnobModel::progressColorsForCategory(name.value_or(QString())).first();
}
