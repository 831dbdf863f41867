/*
 * Answers questions about message addresses from one constant table: whether an address is listed,
 * its name, and how many leading payload bytes identify the target of a message. The public
 * lookups go through one binary search, which depends on the rows being in strictly ascending
 * order, and a compile-time check enforces that. The flag built for a send combines the message
 * kind with the selector length, except that writes to a few addresses carry a special marker in
 * place of the length. Nothing here changes at run time, so the functions share no mutable state
 * and can be called in any order.
 */
#include "model/MessageAddress.h"

#include <algorithm>
#include <array>

namespace {

struct AddressRow
{
    // The search key. It must be unique in the table and larger than the address of the row before
    // it.
    int32_t address;
    // Points at a string literal, so the pointer handed out by name() stays valid for the whole
    // run and must not be freed.
    const char* name;
    // Leading payload bytes that name the message's target; see selectorLength.
    int selectorLength;
};

// The one table of addresses. Selector lengths follow the payload layouts:
// slotParam is (int16 slot, int16 parameter, float32), so its first four
// bytes tell one target from another; a single-value write keeps 0.
constexpr AddressRow kRows[] = {
    {MessageAddress::softStatePing, "softStatePing", 0},
    {MessageAddress::loaderStatus, "loaderStatus", 0},
    {MessageAddress::firmwareApply, "firmwareApply", 0},
    {MessageAddress::ioSettings, "ioSettings", 0},
    {MessageAddress::inputModeLeft, "inputModeLeft", 0},
    {MessageAddress::inputModeRight, "inputModeRight", 0},
    {MessageAddress::unbalancedOutput, "unbalancedOutput", 0},
    {MessageAddress::balancedOutput, "balancedOutput", 0},
    {MessageAddress::ioItem05, "ioItem05", 0},
    {MessageAddress::ioItem06, "ioItem06", 0},
    {MessageAddress::unbalancedSource, "unbalancedSource", 0},
    {MessageAddress::fxSendSource, "fxSendSource", 0},
    {MessageAddress::bypassMode, "bypassMode", 0},
    {MessageAddress::phantomPower, "phantomPower", 0},
    {MessageAddress::balancedSource, "balancedSource", 0},
    {MessageAddress::powerOnMode, "powerOnMode", 0},
    {MessageAddress::rightInputKind, "rightInputKind", 0},
    {MessageAddress::outputLevel, "outputLevel", 0},
    {MessageAddress::outputSource, "outputSource", 0},
    {MessageAddress::noCabModeLeft, "noCabModeLeft", 0},
    {MessageAddress::noCabModeRight, "noCabModeRight", 0},
    {MessageAddress::auxInLevel, "auxInLevel", 0},
    {MessageAddress::usbAudioSettings, "usbAudioSettings", 0},
    {MessageAddress::usbRecLevel12, "usbRecLevel12", 0},
    {MessageAddress::usbRecLevel34, "usbRecLevel34", 0},
    {MessageAddress::usbRecLevel56, "usbRecLevel56", 0},
    {MessageAddress::usbRecLevel78, "usbRecLevel78", 0},
    {MessageAddress::usbMonitorLevel, "usbMonitorLevel", 0},
    {MessageAddress::usbUnbalancedSource, "usbUnbalancedSource", 0},
    {MessageAddress::usbFxSendSource, "usbFxSendSource", 0},
    {MessageAddress::usbBalancedSource, "usbBalancedSource", 0},
    {MessageAddress::usbOutputSource, "usbOutputSource", 0},
    {MessageAddress::globalEqSettings, "globalEqSettings", 0},
    {MessageAddress::globalEqSwitch, "globalEqSwitch", 0},
    {MessageAddress::globalEqValue, "globalEqValue", 4},
    {MessageAddress::globalEqOutput, "globalEqOutput", 0},
    {MessageAddress::globalEqReset, "globalEqReset", 0},
    {MessageAddress::midiSettings, "midiSettings", 0},
    {MessageAddress::midiInSource, "midiInSource", 0},
    {MessageAddress::midiInChannel, "midiInChannel", 0},
    {MessageAddress::midiInChannelUsb, "midiInChannelUsb", 0},
    {MessageAddress::midiOutChannel, "midiOutChannel", 0},
    {MessageAddress::midiOutChannelUsb, "midiOutChannelUsb", 0},
    {MessageAddress::midiClockOut, "midiClockOut", 0},
    {MessageAddress::midiClockOutUsb, "midiClockOutUsb", 0},
    {MessageAddress::midiClockSource, "midiClockSource", 0},
    {MessageAddress::midiInChannelBluetooth, "midiInChannelBluetooth", 0},
    {MessageAddress::controllerSettings, "controllerSettings", 0},
    {MessageAddress::expCtrlMode, "expCtrlMode", 2},
    {MessageAddress::extFsSingle, "extFsSingle", 2},
    {MessageAddress::extFsDual, "extFsDual", 2},
    {MessageAddress::patchFsFunction, "patchFsFunction", 0},
    {MessageAddress::displaySettings, "displaySettings", 0},
    {MessageAddress::autoCabMatch, "autoCabMatch", 0},
    {MessageAddress::patchDisplayMode, "patchDisplayMode", 0},
    {MessageAddress::unitMode, "unitMode", 0},
    {MessageAddress::bankSelectMode, "bankSelectMode", 0},
    {MessageAddress::displayLanguage, "displayLanguage", 0},
    {MessageAddress::displayColor, "displayColor", 0},
    {MessageAddress::displayTime, "displayTime", 0},
    {MessageAddress::displayItem08, "displayItem08", 0},
    {MessageAddress::displayItem09, "displayItem09", 0},
    {MessageAddress::displayBrightness, "displayBrightness", 0},
    {MessageAddress::ledStrip, "ledStrip", 0},
    {MessageAddress::displayItem0C, "displayItem0C", 0},
    {MessageAddress::stompDisplayMode, "stompDisplayMode", 0},
    {MessageAddress::currentPresetIndex, "currentPresetIndex", 0},
    {MessageAddress::drumSettings, "drumSettings", 0},
    {MessageAddress::drumSync, "drumSync", 0},
    {MessageAddress::drumVolume, "drumVolume", 0},
    {MessageAddress::drumTempo, "drumTempo", 0},
    {MessageAddress::drumPattern, "drumPattern", 0},
    {MessageAddress::drumPlay, "drumPlay", 0},
    {MessageAddress::presetData, "presetData", 4},
    {MessageAddress::presetTransfer, "presetTransfer", 4},
    {MessageAddress::presetInfo, "presetInfo", 0},
    {MessageAddress::presetName, "presetName", 4},
    {MessageAddress::presetStyle, "presetStyle", 4},
    {MessageAddress::quickKnobAssign, "quickKnobAssign", 1},
    {MessageAddress::footswitchSettings, "footswitchSettings", 0},
    {MessageAddress::footswitchFunctions, "footswitchFunctions", 0},
    {MessageAddress::chainOrder, "chainOrder", 0},
    {MessageAddress::slotModel, "slotModel", 1},
    {MessageAddress::slotParam, "slotParam", 4},
    {MessageAddress::slotFull, "slotFull", 0},
    {MessageAddress::chainInputSource, "chainInputSource", 2},
    {MessageAddress::chainOutputSource, "chainOutputSource", 2},
    {MessageAddress::chainInputParam, "chainInputParam", 4},
    {MessageAddress::chainOutputParam, "chainOutputParam", 4},
    {MessageAddress::splitNodePosition, "splitNodePosition", 0},
    {MessageAddress::mixNodePosition, "mixNodePosition", 0},
    {MessageAddress::splitMode, "splitMode", 0},
    {MessageAddress::mixMode, "mixMode", 0},
    {MessageAddress::splitNodeParam, "splitNodeParam", 4},
    {MessageAddress::mixNodeParam, "mixNodeParam", 4},
    {MessageAddress::routingSummary, "routingSummary", 0},
    {MessageAddress::expSettings, "expSettings", 0},
    {MessageAddress::expControlParams, "expControlParams", 0},
    {MessageAddress::expTarget, "expTarget", 2},
    {MessageAddress::expRange, "expRange", 4},
    {MessageAddress::expItem04, "expItem04", 0},
    {MessageAddress::ctrlSwitches, "ctrlSwitches", 1},
    {MessageAddress::presetList, "presetList", 0},
    {MessageAddress::presetListChanged, "presetListChanged", 0},
    {MessageAddress::sceneVolume, "sceneVolume", 2},
    {MessageAddress::sceneTempo, "sceneTempo", 2},
    {MessageAddress::sceneSlotStates, "sceneSlotStates", 1},
    {MessageAddress::sceneSlotParams, "sceneSlotParams", 4},
    {MessageAddress::slotCopy, "slotCopy", 0},
    {MessageAddress::slotClear, "slotClear", 0},
    {MessageAddress::slotData, "slotData", 2},
    {MessageAddress::slotDspTime, "slotDspTime", 4},
    {MessageAddress::templateData, "templateData", 0},
    {MessageAddress::userTemplateAck, "userTemplateAck", 0},
    {MessageAddress::userTemplateSave, "userTemplateSave", 4},
    {MessageAddress::templateSelect, "templateSelect", 0},
    {MessageAddress::userTemplateNames, "userTemplateNames", 0},
    {MessageAddress::currentScene, "currentScene", 0},
    {MessageAddress::presetModified, "presetModified", 0},
    {MessageAddress::firmwareVersion, "firmwareVersion", 0},
    {MessageAddress::meterLevels, "meterLevels", 0},
    {MessageAddress::meterLevelsPair, "meterLevelsPair", 0},
    {MessageAddress::dspOverload, "dspOverload", 0},
    {MessageAddress::algorithmTimes, "algorithmTimes", 0},
    {MessageAddress::irImport, "irImport", 4},
    {MessageAddress::irDelete, "irDelete", 4},
    {MessageAddress::irRename, "irRename", 4},
    {MessageAddress::irNames, "irNames", 0},
    {MessageAddress::presetSave, "presetSave", 4},
    {MessageAddress::presetDelete, "presetDelete", 4},
    {MessageAddress::presetSwap, "presetSwap", 0},
    {MessageAddress::presetCopy, "presetCopy", 8},
    {MessageAddress::presetMove, "presetMove", 8},
    {MessageAddress::factoryReset, "factoryReset", 0},
    {MessageAddress::systemItem08, "systemItem08", 0},
    {MessageAddress::bootPackHeader, "bootPackHeader", 0},
    {MessageAddress::bootPackEnd, "bootPackEnd", 0},
    {MessageAddress::bootPacket, "bootPacket", 0},
    {MessageAddress::bootStatus, "bootStatus", 0},
    {MessageAddress::enterUpdateMode, "enterUpdateMode", 0},
    {MessageAddress::heartbeat, "heartbeat", 0},
    {MessageAddress::systemLog, "systemLog", 0},
    {MessageAddress::operationResult, "operationResult", 0},
};

// Compares each row with its predecessor at compile time. Because the test is >=, two rows with
// the same address fail as well as two in the wrong order: addresses 5, 7, 7 are rejected at the
// third row. Equal addresses would otherwise leave the second row unreachable, since the search
// stops at the first match.
constexpr bool sortedByAddress()
{
    // Starts at 1 because each step looks back at row i - 1.
    for (std::size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i - 1].address >= kRows[i].address)
            return false;
    return true;
}
// A new row has to go where its numeric address belongs, not beside rows with a similar name.
// Without this check a misplaced row would still compile, and the binary search could then report
// listed addresses as unknown.
static_assert(sortedByAddress(), "the address table is kept in ascending order");

// Returns the row for an exact address, or nullptr when the table has none. The row belongs to the
// constant table, so callers may keep the pointer but do not own it.
const AddressRow* findRow(int32_t address)
{
    const auto* end = std::end(kRows);
    // Finds the first row whose address is not below the one wanted. For an address that falls
    // between two rows this is the higher neighbour, not a match, and for one above the last row
    // it is the end pointer.
    const auto* it = std::lower_bound(std::begin(kRows), end, address,
                                      [](const AddressRow& row, int32_t a) { return row.address < a; });
    // The end test has to come first, since the end pointer must not be dereferenced. The equality
    // test then turns away the higher neighbour that the search gives for an unlisted address.
    return (it != end && it->address == address) ? it : nullptr;
}

} // namespace

bool MessageAddress::isKnown(int32_t address)
{
    return findRow(address) != nullptr;
}

// Gives nullptr for an unlisted address, so a caller that prints the name needs its own fallback
// text.
const char* MessageAddress::name(int32_t address)
{
    const AddressRow* row = findRow(address);
    return row != nullptr ? row->name : nullptr;
}

// Gives 0 both for an unlisted address and for a listed one without a selector; isKnown() tells
// the two apart. For slotParam the answer is 4, covering the slot and the parameter but not the
// float value, so two writes of different values to the same parameter have equal selectors.
int MessageAddress::selectorLength(int32_t address)
{
    const AddressRow* row = findRow(address);
    return row != nullptr ? row->selectorLength : 0;
}

// Names the addresses whose writes get the kNeverReplaced marker in sendFlag(). Their rows still
// carry ordinary selector lengths, 1 for sceneSlotStates and slotModel and 2 for slotData, and
// sendFlag() uses those for kinds other than a write.
bool MessageAddress::everyWriteCounts(int32_t address)
{
    return address == sceneSlotStates || address == slotModel || address == slotData;
}

// Packs two values into one integer: the kind in bits 0 to 7 and the selector length or marker in
// bits 8 to 15. A kind of 1 with a selector length of 4 gives 0x0001 | 0x0400 = 0x0401. Code that
// reads the flag has to split it the same way.
int32_t MessageAddress::sendFlag(int32_t address, int kind)
{
    // The marker needs both conditions, a write and a listed address. A slotData write therefore
    // carries kNeverReplaced, while another kind of message to slotData carries its table length
    // of 2.
    const int selector = kind == kindWrite && everyWriteCounts(address) ? kNeverReplaced : selectorLength(address);
    // Each part is cut to one byte before joining, so neither can spill into the other and the
    // upper 16 bits stay zero. A kind above 255 would lose its high bits, and a selector length
    // has to fit in a byte too.
    return (kind & 0xFF) | ((selector & 0xFF) << 8);
}
