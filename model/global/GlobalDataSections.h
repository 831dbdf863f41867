#pragma once

#include <QList>

// The unit's global settings, one plain record per group. Each integer holds
// the value the unit reports under the item address named beside it.

struct GlobalDataIO
{
    int inputModeL = 0;   // 0x00010001
    int inputModeR = 0;   // 0x00010002
    int unbalOut = 0;     // 0x00010003
    int balOut = 0;       // 0x00010004
    int unbalSource = 0;  // 0x00010007
    int fxSendSource = 0; // 0x00010008
    int bypassMode = 0;   // 0x00010009
    int phantomPower = 0; // 0x0001000A
    int balSource = 0;    // 0x0001000B
    int powerOnMode = 0;  // 0x0001000C
    int kanotrs = 0;      // 0x0001000D, kind of the right input
    int noCabModelL = 0;  // 0x00010010
    int noCabModelR = 0;  // 0x00010011
    int outputMode = 0;   // 0x0001000E
    int outputSource = 0; // 0x0001000F
    int auxVol = 0;       // 0x00010012

    bool operator==(const GlobalDataIO &) const = default;
};

struct GlobalDataUSBAudio
{
    int recLevel12 = 0;   // 0x00020001
    int recLevel34 = 0;
    int recLevel56 = 0;
    int recLevel78 = 0;
    int monitorLevel = 0;
    int unbalSource = 0;
    int fxSendSource = 0;
    int balSource = 0;
    int outputSource = 0; // 0x00020009

    bool operator==(const GlobalDataUSBAudio &) const = default;
};

struct GlobalDataMIDI
{
    int inSource = 0; // 0x00060001
    int inChannel = 0;
    int inChannelUsb = 0;
    int outChannel = 0;
    int outChannelUsb = 0;
    int clockOut = 0;
    int clockOutUsb = 0;
    int clockSource = 0;
    int inChannelBluetooth = 0; // 0x00060009

    bool operator==(const GlobalDataMIDI &) const = default;
};

struct GlobalDataEXP
{
    GlobalDataEXP() = default;
    explicit GlobalDataEXP(int modeCount) : expCtrlMode(modeCount, 0) {}

    QList<int> expCtrlMode;               // mode per jack
    QList<int> extFsSingle = QList<int>(2, 0);
    QList<int> extFsDual = QList<int>(4, 0); // two per jack
    int psFsClike = 51;                   // PATCH FS FUNC, "Patch"

    bool operator==(const GlobalDataEXP &) const = default;
};

struct GlobalDataDisplay
{
    int autoCabMatch = 0;   // 0x00080001
    int patchMode = 0;      // 0x00080002
    int unitMode = 0;       // 0x00080003
    int bankSelectMode = 0; // 0x00080004
    int language = 0;       // 0x00080005
    int colorIndex = 0;     // 0x00080006
    int displayTime = 4;    // 0x00080007
    int brightness = 50;    // 0x0008000A
    int ledStrip = 0;       // 0x0008000B
    int stompMode = 0;      // 0x0008000D

    bool operator==(const GlobalDataDisplay &) const = default;
};

struct GlobalDataDrum
{
    int play = 0;    // 0x000A0005
    int bpm = 40;    // 0x000A0003, two bytes
    int volume = 0;  // 0x000A0002
    int sync = 0;    // 0x000A0001
    int pattern = 0; // 0x000A0004

    bool operator==(const GlobalDataDrum &) const = default;
};

// Holder for the level meters; the editor keeps no meter value.
struct GlobalSingleLevel
{
};
