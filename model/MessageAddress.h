#pragma once

#include <cstdint>

// Every message between the editor and the unit carries one of these 32-bit
// addresses, (group << 16) | item. Item 0 of a group usually requests the whole
// group; the unit answers a request, and confirms most writes, under the same
// address.
struct MessageAddress
{
    enum Value : int32_t {
        // Link and loader; the library sends these uncompressed.
        softStatePing = 0x3800,
        loaderStatus = 0x3900,
        firmwareApply = 0x3A00,

        // Inputs and outputs.
        ioSettings = 0x10000,
        inputModeLeft = 0x10001,
        inputModeRight = 0x10002,
        unbalancedOutput = 0x10003,
        balancedOutput = 0x10004,
        ioItem05 = 0x10005,
        ioItem06 = 0x10006,
        unbalancedSource = 0x10007,
        fxSendSource = 0x10008,
        bypassMode = 0x10009,
        phantomPower = 0x1000A,
        balancedSource = 0x1000B,
        powerOnMode = 0x1000C,
        rightInputKind = 0x1000D,
        outputLevel = 0x1000E,
        outputSource = 0x1000F,
        noCabModeLeft = 0x10010,
        noCabModeRight = 0x10011,
        auxInLevel = 0x10012,

        // USB audio.
        usbAudioSettings = 0x20000,
        usbRecLevel12 = 0x20001,
        usbRecLevel34 = 0x20002,
        usbRecLevel56 = 0x20003,
        usbRecLevel78 = 0x20004,
        usbMonitorLevel = 0x20005,
        usbUnbalancedSource = 0x20006,
        usbFxSendSource = 0x20007,
        usbBalancedSource = 0x20008,
        usbOutputSource = 0x20009,

        // Output EQ.
        globalEqSettings = 0x30000,
        globalEqSwitch = 0x30001,
        globalEqValue = 0x30002,
        globalEqOutput = 0x30003,
        globalEqReset = 0x30004,

        // MIDI.
        midiSettings = 0x60000,
        midiInSource = 0x60001,
        midiInChannel = 0x60002,
        midiInChannelUsb = 0x60003,
        midiOutChannel = 0x60004,
        midiOutChannelUsb = 0x60005,
        midiClockOut = 0x60006,
        midiClockOutUsb = 0x60007,
        midiClockSource = 0x60008,
        midiInChannelBluetooth = 0x60009,

        // EXP/CTRL jacks.
        controllerSettings = 0x70000,
        expCtrlMode = 0x70001,
        extFsSingle = 0x70002,
        extFsDual = 0x70003,
        patchFsFunction = 0x70005,

        // Display and unit.
        displaySettings = 0x80000,
        autoCabMatch = 0x80001,
        patchDisplayMode = 0x80002,
        unitMode = 0x80003,
        bankSelectMode = 0x80004,
        displayLanguage = 0x80005,
        displayColor = 0x80006,
        displayTime = 0x80007,
        displayItem08 = 0x80008,
        displayItem09 = 0x80009,
        displayBrightness = 0x8000A,
        ledStrip = 0x8000B,
        displayItem0C = 0x8000C,
        stompDisplayMode = 0x8000D,

        // Current preset and drum machine.
        currentPresetIndex = 0x90000,
        drumSettings = 0xA0000,
        drumSync = 0xA0001,
        drumVolume = 0xA0002,
        drumTempo = 0xA0003,
        drumPattern = 0xA0004,
        drumPlay = 0xA0005,

        // Preset data and list.
        presetData = 0x1000000,
        presetTransfer = 0x1000001,
        presetInfo = 0x1010000,
        presetName = 0x1010001,
        presetStyle = 0x1010003,
        quickKnobAssign = 0x1020001,
        footswitchSettings = 0x1030000,
        footswitchFunctions = 0x1030001,
        chainOrder = 0x1040001,
        slotModel = 0x1040002,
        slotParam = 0x1040003,
        slotFull = 0x1040004,
        chainInputSource = 0x1050001,
        chainOutputSource = 0x1050002,
        chainInputParam = 0x1050003,
        chainOutputParam = 0x1050004,
        splitNodePosition = 0x1050005,
        mixNodePosition = 0x1050006,
        splitMode = 0x1050007,
        mixMode = 0x1050008,
        splitNodeParam = 0x1050009,
        mixNodeParam = 0x105000A,
        routingSummary = 0x105000B,
        expSettings = 0x1060000,
        expControlParams = 0x1060001,
        expTarget = 0x1060002,
        expRange = 0x1060003,
        expItem04 = 0x1060004,
        ctrlSwitches = 0x1070001,
        presetList = 0x1080000,
        // The unit may announce that its preset list changed; the editor then
        // asks for the list again.
        presetListChanged = 0x1080001,
        sceneVolume = 0x1090001,
        sceneTempo = 0x1090002,
        sceneSlotStates = 0x1090004,
        sceneSlotParams = 0x1090005,
        slotCopy = 0x10A0000,
        slotClear = 0x10A0001,
        slotData = 0x10A0002,
        slotDspTime = 0x10A0003,

        // Routing templates.
        templateData = 0x2000000,
        userTemplateAck = 0x2000001,
        userTemplateSave = 0x2000002,
        templateSelect = 0x2000003,
        userTemplateNames = 0x2000004,

        // Unit state.
        currentScene = 0x3000001,
        presetModified = 0x3000003,
        firmwareVersion = 0x3000005,
        meterLevels = 0x3000006,
        meterLevelsPair = 0x3000007,
        dspOverload = 0x3000008,
        algorithmTimes = 0x300000A,

        // User IRs.
        irImport = 0x4000000,
        irDelete = 0x4000001,
        irRename = 0x4000002,
        irNames = 0x4000003,

        // Preset store, system and update.
        presetSave = 0x5000000,
        presetDelete = 0x5000001,
        presetSwap = 0x5000002,
        presetCopy = 0x5000003,
        presetMove = 0x5000004,
        factoryReset = 0x5000006,
        systemItem08 = 0x5000008,
        bootPackHeader = 0x500000A,
        bootPackEnd = 0x500000B,
        bootPacket = 0x500000C,
        bootStatus = 0x500000D,
        enterUpdateMode = 0x500000E,
        heartbeat = 0x500000F,
        systemLog = 0x5000010,

        // Operation results.
        operationResult = 0x6000000,
    };

    static constexpr int kindRequest = 0x11;
    static constexpr int kindWrite = 0x12;

    // True for every address of the table above.
    static bool isKnown(int32_t address);

    // The address's name as written above, or null for an unknown address.
    static const char* name(int32_t address);

    // How many leading payload bytes name the target of a write or request to
    // this address (the slot, parameter, band, jack, scene or list position).
    // The library's send queue replaces a waiting packet only by one for the
    // same target; 0 means the address alone is the target.
    static int selectorLength(int32_t address);

    // Writes whose effect on the unit depends on what it held before: a
    // scene's states detach the slots whose state changes, a model choice or a
    // paste leaves values of the old contents behind. A newer write to the same
    // target does not make an older one needless, so the send queue must
    // deliver each of them.
    static bool everyWriteCounts(int32_t address);
    // A selector length no payload reaches: the send queue never replaces the write.
    static constexpr int kNeverReplaced = 0xFF;

    // The flag argument of the library's sendMidiMessage: the kind in the low
    // byte, the selector length in bits 8-15 (kNeverReplaced for the writes of
    // everyWriteCounts).
    static int32_t sendFlag(int32_t address, int kind);
};
