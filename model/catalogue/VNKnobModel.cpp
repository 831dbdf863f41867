/*
 * Decides how a knob is shown and moves its display settings between the asset values and the
 * tempo-sync note values. form builds either set from fields that applyForm never writes, so
 * switching can be repeated without losing the asset values. The codeing that applyForm writes is
 * also what getTpye tests first, so the kind of control follows the switch.
 */
#include "model/catalogue/VNKnobModel.h"

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"

#include <QHash>

#include <utility>

int VNKnobModel::getTpye(int givenType) const
{
    if (codeing == ValToStrTable::kSyncId)
        return 2;
    // A range wider than 12 keeps the given type whatever its step: 0 to 100 by 1 stays as given,
    // while 0 to 12 by 1 becomes 2.
    if (displayMax - displayMin > 12)
        return givenType;
    return step >= 1 ? 2 : givenType;
}

QList<QColor> VNKnobModel::progressColorsForCategory(const QString &n)
{
    // Accent and second colour per category name.
    static const QHash<QString, std::pair<QRgb, QRgb>> colours = {
        {QStringLiteral("PRE AMP"), {0xFFBEFF3D, 0xFFB8FA32}}, {QStringLiteral("AMP"), {0xFF549EFF, 0xFF509CFF}},
        {QStringLiteral("IR"), {0xFFF7F7F7, 0xFFDFDFDF}},      {QStringLiteral("CAB"), {0xFFF4B755, 0xFFF09653}},
        {QStringLiteral("EQ"), {0xFF53DEDA, 0xFF4EDDD8}},      {QStringLiteral("DRV"), {0xFFFF5E5E, 0xFFFF5454}},
        {QStringLiteral("DYN"), {0xFF1FBEFD, 0xFF18BDFE}},     {QStringLiteral("FREQ"), {0xFF4E5CFE, 0xFF4554F9}},
        {QStringLiteral("RVB"), {0xFFEED846, 0xFFEDD63E}},     {QStringLiteral("FX LOOP"), {0xFFE87A27, 0xFFE9761F}},
        {QStringLiteral("FX SND"), {0xFFE87A27, 0xFFE9761F}},  {QStringLiteral("FX RTN"), {0xFFE87A27, 0xFFE9761F}},
        {QStringLiteral("VOL"), {0xFFC24CE7, 0xFFC042E6}},     {QStringLiteral("MOD"), {0xFF47EA5C, 0xFF3BE652}},
        {QStringLiteral("WAH"), {0xFF9A5AE5, 0xFF914EDE}},     {QStringLiteral("DLY"), {0xFFEE4794, 0xFFEE3D90}},
    };
    const auto it = colours.constFind(n);
    // The fallback holds three colours and a table entry gives two, so callers must go by the
    // list's size.
    if (it == colours.constEnd())
        return {QColor::fromRgba(0xFFFFCC80), QColor::fromRgba(0xFFFFE0B2), QColor::fromRgba(0xFFFFB74D)};
    return {QColor::fromRgba(it->first), QColor::fromRgba(it->second)};
}

QList<QColor> VNKnobModel::getProgressColor() const
{
    const auto name = VNModelManagerCenter::sharedInstance()->getCategoryName(categoryIndex);
    return progressColorsForCategory(name.value_or(QString()));
}

VNKnobModel::Form VNKnobModel::form(bool noteValues) const
{
    if (noteValues)
        return {ValToStrTable::kSyncId, 0, 10, 1, syncDefault};
    return {originCodeing, originDisplayMin, originDisplayMax, originStep, originDefaultValue};
}

void VNKnobModel::applyForm(const Form &f)
{
    codeing = f.codeing;
    displayMin = f.displayMin;
    displayMax = f.displayMax;
    step = f.step;
    defaultValue = f.defaultValue;
}
