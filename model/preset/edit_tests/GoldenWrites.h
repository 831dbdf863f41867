/*
 * Bundles single edits on a preset control with the bytes each of them must put on the wire.
 * goldenCases() returns a list whose entries carry a title, a callable that performs the edit on
 * the control it is given, and the expected writes in sending order. Payloads are kept as hex
 * text, so whoever uses the table has to decode them before comparing. The callables hold no state
 * of their own: the expected slot ids, model ids and chain order follow from the fixture preset,
 * so each case needs a control in its starting state.
 */
#pragma once

// The exact write each edit sends, from the fixture preset: address and payload
// bytes as the unit receives them. One table, used against the model's road to
// the unit and against the simulated unit's record of what arrived.

#include "EditFixture.h"

#include "model/MessageAddress.h"

namespace edits {

// One expected packet. The address is compared separately from the payload, so the hex text holds
// only what follows the address.
struct GoldenWrite
{
    quint32 address;
    QByteArray payload; // hex, blanks ignored
};

// The number of writes is part of the expectation: an edit that sends one packet too many fails
// just as one with wrong bytes does.
struct GoldenCase
{
    const char *name;
    // Runs on the control passed in and may change its model freely. The lambdas in the table
    // capture nothing, so a case can be stored, copied and run more than once.
    std::function<void(VNModelPresetControl &)> op;
    QList<GoldenWrite> writes;
};

// Twenty-five floats of -1.0, the parameters of a cleared slot.
inline const char *clearedParams()
{
    // The array is static so that the returned pointer stays valid after the call; a local one
    // would be gone at return. Each float is eight hex digits, low byte first: -1.0 is 0xbf800000
    // and is written 000080bf, so the text has 200 digits for 100 bytes.
    static const QByteArray text = QByteArray("000080bf").repeated(25);
    return text.constData();
}

// Builds the list anew on each call. The chain in the starting preset reads 00 01 02 07 04 05 06
// 03 08 09 0a ff, which is why edits at position 3 name slot 7 in their payload and why position
// 11 is empty. Changing that order in the fixture changes the expected bytes of several cases
// here.
inline QList<GoldenCase> goldenCases()
{
    using A = MessageAddress;
    using C = VNModelPresetControl;
    // Numbers go out low byte first: volume 0.29 becomes 29, 0x1d, sent as 1d00; tempo 135 is
    // 0x87, sent as 8700; location 299 is 0x012b, sent as 2b010000; the float 0.5 is 0x3f000000,
    // sent as 0000003f. Names fill a fixed field padded with zeros: "Lead" is 4 bytes plus 13
    // zeros for a preset name, "Rock" 4 plus 6 for a style.
    return {
        {"parameter of the slot at position 3 (slot 7)",
         [](C &c) { c.setSelectModelIndex(3); c.algKnobChangeValue(2, 0.5); },
         {{A::slotParam, "0700 0200 0000003f"}}},
        {"switch slot 0 off in scene 0",
         [](C &c) { c.setModelSwitch(0, 0, 0, true); },
         {{A::sceneSlotStates, "00 000000010000000100000000"}}},
        {"model choice for position 3 writes its slot id",
         [](C &c) { c.setSelectModelIndex(3); c.setSelectModel(c.getSlotID(3), kBoost, kBoostAlg); },
         {{A::slotModel, "07 03 01000006 01"}}},
        {"volume 0.29 is 29",
         [](C &c) { c.setVol(0.29); },
         {{A::sceneVolume, "0000 1d00"}}},
        {"tempo",
         [](C &c) { c.setBpmWithInt(135); },
         {{A::sceneTempo, "0000 8700"}}},
        {"scene selection",
         [](C &c) { c.changeScene(2); },
         {{A::currentScene, "02"}}},
        {"delete position 3 in scene 2: two writes, in order",
         [](C &c) { c.scene = 2; c.deleteSlotData(2, 3); },
         {{A::slotModel, "07 ff ffffffff 00"}, {A::sceneSlotParams, QByteArray("0200 0700") + clearedParams()}}},
        {"move position 1 behind position 3",
         [](C &c) { c.effectChainReorder(1, 3, false); },
         {{A::chainOrder, "00 02 07 01 04 05 06 03 08 09 0a ff"}}},
        {"swap positions 0 and 3",
         [](C &c) { c.effectChainReorder(0, 3, true); },
         {{A::chainOrder, "07 01 02 00 04 05 06 03 08 09 0a ff"}}},
        {"paste into slot 5",
         [](C &c) { c.parseSlotData(5, kBoost, 1, kBoostAlg, QList<double>(25, 2.0)); },
         {{A::slotData, QByteArray("0500 03 01 01000006") + QByteArray("00000040").repeated(25)}}},
        {"input source of chain B",
         [](C &c) { c.setInputSource(1, 3, true); },
         {{A::chainInputSource, "0100 0300"}}},
        {"output source of chain A",
         [](C &c) { c.setOutputSource(0, 2, true); },
         {{A::chainOutputSource, "0000 0200"}}},
        {"input parameter 2 of chain B's source 3",
         [](C &c) { c.setInputSourceParam(1, 2, 0.5, true); },
         {{A::chainInputParam, "0100 0200 0000003f"}}},
        {"output parameter 1 of chain A's source 0",
         [](C &c) { c.setOutputSourceParam(0, 1, -3.0, true); },
         {{A::chainOutputParam, "0000 0100 000040c0"}}},
        {"split node position", [](C &c) { c.setSplitNodeAddr(2, true); }, {{A::splitNodePosition, "02000000"}}},
        {"mix node position", [](C &c) { c.setMixNodeAddr(4, true); }, {{A::mixNodePosition, "04000000"}}},
        {"split mode", [](C &c) { c.setSplitMode(1); }, {{A::splitMode, "01000000"}}},
        {"split parameter 3", [](C &c) { c.setSplitNodeParam(3, 10.0, true); },
         {{A::splitNodeParam, "03000000 00002041"}}},
        {"mix parameter 3", [](C &c) { c.setMixNodeParam(3, 10.0, true); },
         {{A::mixNodeParam, "03000000 00002041"}}},
        {"factory template 4", [](C &c) { c.setEffectData(4); }, {{A::templateSelect, "04000000"}}},
        {"user template place 0", [](C &c) { c.setUserTmplate(0, "Clean"); },
         {{A::userTemplateSave, "05000000 436c65616e 00000000000000"}}},
        {"footswitch 2 to Tap Tempo", [](C &c) { c.setFSSettings(1, "Tap Tempo"); },
         {{A::footswitchFunctions, "ff 0d ff ff ff ff ff"}}},
        {"quick knob 1 to patch volume: 8 bytes", [](C &c) { c.setQKnobTarget(0, 12); },
         {{A::quickKnobAssign, "00 0c ff ffffffff ff"}}},
        {"quick knob 2 to position 3: the delay of slot 7", [](C &c) { c.setQKnobTarget(1, 3); },
         {{A::quickKnobAssign, "01 03 0a 0100000d 00"}}},
        {"quick knob 3 parameter 5: 9 bytes", [](C &c) { c.setQKnobParam(2, 5); },
         {{A::quickKnobAssign, "02 00 00 01000003 0500"}}},
        {"pedal 1 target 2 to patch tempo", [](C &c) { c.setExpTarget(0, 1, 13); },
         {{A::expTarget, "00 01 0d ff ffffffff ff"}}},
        {"pedal 2 target 1 to none", [](C &c) { c.setExpTarget(1, 0, -1); },
         {{A::expTarget, "01 00 ff ff ffffffff ff"}}},
        {"pedal 1 target 1 to position 3", [](C &c) { c.setExpTarget(0, 0, 3); },
         {{A::expTarget, "00 00 03 0a 0100000d 00"}}},
        {"pedal 1 target 3 parameter 1 of position 0", [](C &c) { c.setExpCtrlParam(0, 2, 0, 1); },
         {{A::expTarget, "00 02 00 00 01000003 01"}}},
        {"pedal range", [](C &c) { c.setExpRange(0, 1, 0.0, 50.0, 2.0, true); },
         {{A::expRange, "0000 0100 00000000 00004842 00000040"}}},
        {"CTRL 2 switches slot 4", [](C &c) { c.setCtrlSetting(1, 4, 1); },
         {{A::ctrlSwitches, "01 000000000100000000000000"}}},
        {"save to location 5", [](C &c) { c.savePreset(5, "Lead"); },
         {{A::presetSave, "05000000 4c656164 00000000000000000000000000"}}},
        {"rename location 5", [](C &c) { c.presetRename(5, "Lead"); },
         {{A::presetName, "05000000 4c656164 00000000000000000000000000"}}},
        {"select before the first preset wraps to 299", [](C &c) { c.changeCurretIndex(-1); },
         {{A::currentPresetIndex, "2b010000"}}},
        {"style of location 9", [](C &c) { c.patchBindStyle("Rock", 9); },
         {{A::presetStyle, "09000000 526f636b 000000000000"}}},
        {"clear location 7", [](C &c) { c.deletePreset(7); }, {{A::presetDelete, "07000000"}}},
        {"copy 2 to 10", [](C &c) { c.copyPreset(10, 2); }, {{A::presetCopy, "0a000000 02000000"}}},
        {"move 5 to 0", [](C &c) { c.movePreset(0, 5); }, {{A::presetMove, "00000000 05000000"}}},
        {"delete user IR 1", [](C &c) { c.deleteUserIr(0); }, {{A::irDelete, "1e000000"}}},
        {"rename user IR 2", [](C &c) { c.renameUserIr(1, "My IR"); },
         {{A::irRename, QByteArray("1f000000 4d79204952") + QByteArray("00").repeated(27)}}},
    };
}

} // namespace edits
