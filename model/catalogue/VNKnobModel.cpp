#include "model/catalogue/VNKnobModel.h"

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/catalogue/ValToStrTable.h"

int VNKnobModel::getTpye(int givenType) const
{
    if (codeing == ValToStrTable::kSyncId)
        return 2;
    if (displayMax - displayMin > 12)
        return givenType;
    return step >= 1 ? 2 : givenType;
}

QList<QColor> VNKnobModel::progressColorsForCategory(const QString &n)
{
    auto two = [](QRgb a, QRgb b) { return QList<QColor>{QColor::fromRgba(a), QColor::fromRgba(b)}; };
    if (n == QLatin1String("PRE AMP"))
        return two(0xFFBEFF3D, 0xFFB8FA32);
    if (n == QLatin1String("AMP"))
        return two(0xFF549EFF, 0xFF509CFF);
    if (n == QLatin1String("IR"))
        return two(0xFFF7F7F7, 0xFFDFDFDF);
    if (n == QLatin1String("CAB"))
        return two(0xFFF4B755, 0xFFF09653);
    if (n == QLatin1String("EQ"))
        return two(0xFF53DEDA, 0xFF4EDDD8);
    if (n == QLatin1String("DRV"))
        return two(0xFFFF5E5E, 0xFFFF5454);
    if (n == QLatin1String("DYN"))
        return two(0xFF1FBEFD, 0xFF18BDFE);
    if (n == QLatin1String("FREQ"))
        return two(0xFF4E5CFE, 0xFF4554F9);
    if (n == QLatin1String("RVB"))
        return two(0xFFEED846, 0xFFEDD63E);
    if (n == QLatin1String("FX LOOP") || n == QLatin1String("FX SND") || n == QLatin1String("FX RTN"))
        return two(0xFFE87A27, 0xFFE9761F);
    if (n == QLatin1String("VOL"))
        return two(0xFFC24CE7, 0xFFC042E6);
    if (n == QLatin1String("MOD"))
        return two(0xFF47EA5C, 0xFF3BE652);
    if (n == QLatin1String("WAH"))
        return two(0xFF9A5AE5, 0xFF914EDE);
    if (n == QLatin1String("DLY"))
        return two(0xFFEE4794, 0xFFEE3D90);
    return {QColor::fromRgba(0xFFFFCC80), QColor::fromRgba(0xFFFFE0B2), QColor::fromRgba(0xFFFFB74D)};
}

QList<QColor> VNKnobModel::getProgressColor() const
{
    const auto name = VNModelManagerCenter::sharedInstance()->getCategoryName(categoryIndex);
    return progressColorsForCategory(name.value_or(QString()));
}

void VNKnobModel::applySyncMode(bool on)
{
    if (on) {
        codeing = ValToStrTable::kSyncId;
        displayMin = 0;
        displayMax = 10;
        defaultValue = syncDefault;
        step = 1;
    } else {
        codeing = originCodeing;
        displayMin = originDisplayMin;
        displayMax = originDisplayMax;
        defaultValue = originDefaultValue;
        step = originStep;
    }
}
