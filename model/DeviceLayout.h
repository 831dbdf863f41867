#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The capability record of the connected variant: eight process-wide integers
// that size every preset section and several pages. Their order is also their
// order in chunk 0 of a preset byte stream.
//
// Before any unit connects the record holds the Stage row. Connecting a unit
// sets its variant's row; each preset the unit sends overwrites the record with
// its chunk 0. A preset read from a file is parsed with its own values
// (fromChunkBody) and never changes the record of the connected unit.
class DeviceLayout
{
public:
    enum Item {
        footswitchCountItem = 0,
        footswitchComboCountItem,
        slotCountItem,
        expPedalCountItem,
        ctrlCountItem,
        sceneCountItem,
        expCtrlModeCountItem,
        expCtrlJackCountItem,
        itemCount
    };

    using Values = std::array<int, itemCount>;

    static int footswitchCount() { return s_values[footswitchCountItem]; }
    static int footswitchComboCount() { return s_values[footswitchComboCountItem]; }
    static int slotCount() { return s_values[slotCountItem]; }
    static int expPedalCount() { return s_values[expPedalCountItem]; }
    static int ctrlCount() { return s_values[ctrlCountItem]; }
    static int sceneCount() { return s_values[sceneCountItem]; }
    static int expCtrlModeCount() { return s_values[expCtrlModeCountItem]; }
    static int expCtrlJackCount() { return s_values[expCtrlJackCountItem]; }

    static Values values() { return s_values; }
    static int value(Item item) { return s_values[item]; }
    static void setValues(const Values& values) { s_values = values; }

    // The row of a variant by its port name; nothing for any other name.
    static std::optional<Values> rowForDeviceName(const QString& deviceName);
    static Values stageRow();

    // Sets the variant's row; another name leaves the record unchanged (false).
    static bool setForDeviceName(const QString& deviceName);

    // The values a chunk 0 body carries: byte i is item i; a body shorter than
    // 7 bytes gives item 6 = 2, shorter than 8 gives item 7 = 2. Items the body
    // lacks below item 6 keep the given base values.
    static Values fromChunkBody(std::span<const uint8_t> body, const Values& base);

    // Chunk 0 of a preset the connected unit sent: overwrites the record.
    static void applyUnitChunkBody(std::span<const uint8_t> body);

    // Back to the start values (the Stage row).
    static void reset() { s_values = stageRow(); }

private:
    static Values s_values;
};
