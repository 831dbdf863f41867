/*
 * Holds the capability rows of the three named variants and the process-wide record that starts as
 * the Stage row and is later replaced by name or by chunk 0.
 */
#include "model/DeviceLayout.h"

namespace {

constexpr DeviceLayout::Values kStage{7, 3, 12, 3, 5, 5, 2, 2};
constexpr DeviceLayout::Values kMidi{4, 3, 12, 3, 4, 4, 2, 1};
constexpr DeviceLayout::Values kStomp{3, 2, 12, 2, 3, 3, 1, 1};

} // namespace

DeviceLayout::Values DeviceLayout::s_values = kStage;

DeviceLayout::Values DeviceLayout::stageRow()
{
    return kStage;
}

std::optional<DeviceLayout::Values> DeviceLayout::rowForDeviceName(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stage"))
        return kStage;
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return kMidi;
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return kStomp;
    return std::nullopt;
}

bool DeviceLayout::setForDeviceName(const QString& deviceName)
{
    const auto row = rowForDeviceName(deviceName);
    if (!row)
        return false;
    s_values = *row;
    return true;
}

// Copying stops at the shorter side, so surplus bytes are ignored. With six bytes, items 0 to 5
// come from the body and items 6 and 7 both become 2, even when the base holds 1 there, as the
// Stomp row does.
DeviceLayout::Values DeviceLayout::fromChunkBody(std::span<const uint8_t> body, const Values& base)
{
    Values out = base;
    for (std::size_t i = 0; i < out.size() && i < body.size(); ++i)
        out[i] = body[i];
    if (body.size() < 7)
        out[expCtrlModeCountItem] = 2;
    if (body.size() < 8)
        out[expCtrlJackCountItem] = 2;
    return out;
}

void DeviceLayout::applyUnitChunkBody(std::span<const uint8_t> body)
{
    s_values = fromChunkBody(body, s_values);
}
