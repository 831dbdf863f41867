/*
 * Applies the fault rules that concern stored presets and writes the preset list out as text. A
 * write can be refused outright or answered with a shifted index, both depending on a query that
 * uses up a rule. Unasked messages are taken from the injector once their time since plug-in has
 * come, and a swap also changes the unit's state. The dump is built from the state alone, and
 * VirtualUnit wraps it with its lock and a file.
 */
#include <algorithm>
#include <sstream>

#include "NormalPersonality.h"
#include "UnitCodec.h"

// The stored-preset list's faults, its unasked messages and its dump.

namespace vu {

namespace {
constexpr uint8_t kWrite = 0x12;
constexpr uint32_t kOperationResult = 0x6000000;
constexpr uint32_t kPresetStyle = 0x1010003;
constexpr uint32_t kPresetInfo = 0x1010000;
constexpr uint32_t kPresetSwap = 0x5000002;
constexpr uint32_t kPresetListChanged = 0x1080001;
constexpr uint32_t kCurrentPresetIndex = 0x90000;
}  // namespace

// True means the write has been answered here and the caller must not apply it. The answer holds
// the acknowledged address, result 0 and the index from the front of the payload, or -1 if that
// could not be read.
bool NormalPersonality::refuseByListFault(uint32_t address, const Bytes& payload)
{
    if (!ctx_.faults.failWrite(address))
        return false;
    ByteReader r(payload);
    const int32_t index = r.i32();
    // A style write is acknowledged under the preset's info address.
    const uint32_t acknowledged = address == kPresetStyle ? kPresetInfo : address;
    note(address, "refused by fault: not applied, result 0");
    reply(kOperationResult, ByteWriter().i32(acknowledged).i32(0).i32(r.ok() ? index : -1).take(), kWrite);
    return true;
}

// Matches the rule against handlingAddress_, which must already be that of the write being
// answered. A strike turns index 5 into 6; the write itself is left as it was.
int32_t NormalPersonality::reportedIndex(int32_t index)
{
    if (!ctx_.faults.wrongIndex(handlingAddress_))
        return index;
    note(handlingAddress_, "operation result names another index by fault");
    return index + 1;
}

void NormalPersonality::sendUnasked(int64_t nowMs)
{
    for (const FaultRule& rule : ctx_.faults.takeUnasked(nowMs - ctx_.plugTime)) {
        auto& s = ctx_.state;
        switch (rule.type) {
        case FaultType::Swap: {
            const int count = UnitState::kPresetCount;
            // The script parser accepts numbers far beyond the list, so the range is checked
            // before indexing. A rule that fails is already spent and sends nothing.
            if (rule.a < 0 || rule.a >= count || rule.b < 0 || rule.b >= count)
                break;
            // The current preset is followed by its id, not its position: with position 3 current,
            // a swap of 3 and 7 makes 7 current. This relies on the ids being unique.
            const int16_t currentId = s.presetIds[static_cast<size_t>(s.currentPreset)];
            std::swap(s.presets[static_cast<size_t>(rule.a)], s.presets[static_cast<size_t>(rule.b)]);
            std::swap(s.presetIds[static_cast<size_t>(rule.a)], s.presetIds[static_cast<size_t>(rule.b)]);
            s.currentPreset = static_cast<int>(
                std::find(s.presetIds.begin(), s.presetIds.end(), currentId) - s.presetIds.begin());
            host_.sendPacket(kPresetSwap, ByteWriter().i32(rule.a).i32(rule.b).take(), kWrite);
            break;
        }
        case FaultType::ListChanged: host_.sendPacket(kPresetListChanged, Bytes{}, kWrite); break;
        // Only the message goes out; currentPreset in the state stays as it is.
        case FaultType::CurrentIndex:
            host_.sendPacket(kCurrentPresetIndex, ByteWriter().i32(rule.index).take(), kWrite);
            break;
        default: break;
        }
    }
}

// Turns the injector's time since plug-in into unit time by adding plugTime, the reverse of the
// subtraction in sendUnasked.
std::optional<int64_t> NormalPersonality::nextUnaskedAt() const
{
    const std::optional<int64_t> after = ctx_.faults.nextUnaskedAfter();
    if (!after)
        return std::nullopt;
    return ctx_.plugTime + *after;
}

// One line per preset, tab-separated: position, id, name, style. The size test ends the loop early
// when the state holds fewer presets than kPresetCount.
std::string NormalPersonality::presetListDump(const UnitState& state)
{
    std::ostringstream out;
    for (int i = 0; i < UnitState::kPresetCount && static_cast<size_t>(i) < state.presets.size(); ++i) {
        const UnitPreset& p = state.preset(i);
        out << i << '\t' << state.presetIds[static_cast<size_t>(i)] << '\t' << p.name << '\t' << p.style << '\n';
    }
    return out.str();
}

}  // namespace vu

#include <fstream>

#include "VirtualUnit.h"

namespace vu {

// Holds the lock while the text is built; the returned string is a copy and needs none.
std::string VirtualUnit::presetListDump() const
{
    std::lock_guard lock(mutex_);
    return NormalPersonality::presetListDump(state_);
}

void VirtualUnit::writeDumpAtExit() const
{
    // An empty path means no dump was asked for. Otherwise an existing file is replaced.
    if (options_.dumpPath.empty())
        return;
    std::ofstream out(options_.dumpPath, std::ios::out | std::ios::trunc);
    out << presetListDump();
}

}  // namespace vu
