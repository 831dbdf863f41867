/*
 * Holds the fixed table that ties each band to its slots in one flat value list, and turns a raw
 * list into values fit to show. The shown functions find a band through band(), read its slot with
 * valueOrDefault() and clamp the result, while isOn() reads the list directly.
 */
#include "Views/Global/EQ/GlobalEQBands.h"

#include "model/global/VNGlobalEQModel.h"

#include <algorithm>
#include <cmath>

QString GlobalEQBand::switchPicture() const
{
    return QStringLiteral("assets/image/global/global_settings_btn_global_eq_") + QLatin1String(pictureKey) +
           QStringLiteral(".png");
}

QString GlobalEQBand::handlePicture() const
{
    return QStringLiteral("assets/image/global/global_settings_icon_global_eq_") + QLatin1String(pictureKey) +
           QStringLiteral(".png");
}

const QList<GlobalEQBand>& GlobalEQBands::all()
{
    // High Shelf draws with the picture key "band1", Band 1 with "band1_1".
    static const QList<GlobalEQBand> bands = {
        {0, "Low Cut", 0, 1, 2, -1, 0xFFD63F3F, "low_cut"},     {1, "Low Shelf", 3, 4, 5, 6, 0xFFD6783E, "low_shelf"},
        {2, "Band 1", 7, 8, 9, 10, 0xFFA6D63E, "band1_1"},      {3, "Band 2", 11, 12, 13, 14, 0xFF3ED657, "band2"},
        {4, "Band 3", 15, 16, 17, 18, 0xFF3ED6C9, "band3"},     {5, "Band 4", 19, 20, 21, 22, 0xFF3E57D6, "band4"},
        {6, "High Shelf", 23, 24, 25, 26, 0xFF943ED6, "band1"}, {7, "High Cut", 27, 28, 29, -1, 0xFFD23DD2, "high_cut"},
    };
    return bands;
}

// Clamps the number instead of failing: -1 gives Low Cut and 8 gives High Cut, so a caller gets no
// sign that its number was wrong.
const GlobalEQBand& GlobalEQBands::band(int b)
{
    return all().at(std::clamp(b, 0, kCount - 1));
}

double GlobalEQBands::valueOrDefault(const QList<double>& values, int index)
{
    static const QList<double> defaults = VNGlobalEQModel::defaultValues();
    if (index < 0 || index >= defaults.size())
        return 0;
    if (index < values.size() && std::isfinite(values.at(index)))
        return values.at(index);
    return defaults.at(index);
}

bool GlobalEQBands::isOn(const QList<double>& values, int b)
{
    // No default is used here, so a list too short to hold the slot leaves the band off.
    const int i = band(b).onIndex;
    return i < values.size() && values.at(i) == 1.0;
}

double GlobalEQBands::shownFreq(const QList<double>& values, int b)
{
    return std::clamp(valueOrDefault(values, band(b).freqIndex), kMinFreq, kMaxFreq);
}

double GlobalEQBands::shownQ(const QList<double>& values, int b)
{
    return std::clamp(valueOrDefault(values, band(b).qIndex), kMinQ, kMaxQ);
}

double GlobalEQBands::shownGain(const QList<double>& values, int b)
{
    const GlobalEQBand& d = band(b);
    // A cut has gainIndex -1, so its gain is 0 without a lookup.
    if (!d.hasGain())
        return 0;
    return std::clamp(valueOrDefault(values, d.gainIndex), kMinGain, kMaxGain);
}
