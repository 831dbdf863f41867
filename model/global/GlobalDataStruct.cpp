/*
 * Encodes setting changes as byte payloads for the unit and finds the field that belongs to an
 * item address. Sending and storing are two separate paths: setGlobalControlValue lets
 * controlPayload check and encode a value and passes the bytes to PresetLink, while a caller that
 * wants the mirror changed stores through the pointer from itemField. Both paths use the same
 * addresses, and the fields belong to one shared instance.
 */
#include "model/global/GlobalDataStruct.h"

#include "model/ModelLog.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/WholeNumber.h"

#include <QDebug>

namespace {
// The tests expect writes sent here to arrive at MessageAddress::patchFsFunction, so the two
// constants must stay equal.
constexpr quint32 kPatchFsFunction = 0x00070005;
}

GlobalDataStruct &GlobalDataStruct::sharedInstance()
{
    static GlobalDataStruct instance;
    return instance;
}

// The mode list gets its length from the unit layout current at construction, which for the shared
// instance is the first sharedInstance call.
GlobalDataStruct::GlobalDataStruct() : exp(UnitLayout::current().expCtrlModeCount) {}

// Assigns over the existing object instead of replacing it, so references to the instance and
// pointers from itemField stay valid.
void GlobalDataStruct::resetForTest()
{
    *this = GlobalDataStruct();
}

bool GlobalDataStruct::setGlobalControlValue(quint32 address, const QVariant &value, int lenght, bool setExp)
{
    const QByteArray payload = controlPayload(address, value, lenght, setExp);
    // An empty payload is the sign of refusal, because an accepted value gives at least one byte.
    return !payload.isEmpty() && PresetLink::write(address, payload);
}

QByteArray GlobalDataStruct::controlPayload(quint32 address, const QVariant &value, int lenght, bool setExp)
{
    PresetByteWriter w;
    if (setExp) {
        // A plain number converts to an empty list and fails the size check; lenght plays no part
        // in this branch.
        const QVariantList pair = value.toList();
        if (pair.size() != 2) {
            qCDebug(lcModel) << "setGlobalControlValue: expected [index, value] for" << address;
            return {};
        }
        for (const QVariant &item : pair) {
            const auto v = WholeNumber::fromVariant(item, WholeNumber::fieldMin(2), WholeNumber::fieldMax(2));
            if (!v) {
                qCDebug(lcModel) << "setGlobalControlValue: refused" << item << "for" << address;
                return {};
            }
            // The pair [1, 2] becomes 01 00 02 00. If the second item is refused, the bytes of the
            // first are dropped with the writer.
            w.i16(int(*v));
        }
    } else {
        if (lenght < 1 || lenght > 4)
            return {};
        const auto v = WholeNumber::fromVariant(value, WholeNumber::fieldMin(lenght), WholeNumber::fieldMax(lenght));
        if (!v) {
            qCDebug(lcModel) << "setGlobalControlValue: refused" << value << "for" << address;
            return {};
        }
        // Low byte first: 120 in two bytes gives 78 00. The mask keeps the two's complement byte
        // of a negative value, so -61 in one byte gives c3.
        for (int i = 0; i < lenght; ++i)
            w.i8(int((*v >> (8 * i)) & 0xFF));
    }
    return w.data();
}

bool GlobalDataStruct::setGlobalControlValueInt32(int code)
{
    PresetByteWriter w;
    w.i32(code);
    return PresetLink::write(kPatchFsFunction, w.data());
}

// The high half of the address picks the group, the low half the item. Gaps such as 0x00010005 and
// the whole exp and drum groups give nullptr, so test the result before storing. Field order in
// the structs differs from address order (outputMode is declared after noCabModelR), so pointer
// arithmetic cannot replace the switch.
int *GlobalDataStruct::itemField(quint32 address)
{
    switch (address) {
    case 0x00010001: return &io.inputModeL;
    case 0x00010002: return &io.inputModeR;
    case 0x00010003: return &io.unbalOut;
    case 0x00010004: return &io.balOut;
    case 0x00010007: return &io.unbalSource;
    case 0x00010008: return &io.fxSendSource;
    case 0x00010009: return &io.bypassMode;
    case 0x0001000A: return &io.phantomPower;
    case 0x0001000B: return &io.balSource;
    case 0x0001000C: return &io.powerOnMode;
    case 0x0001000D: return &io.kanotrs;
    case 0x0001000E: return &io.outputMode;
    case 0x0001000F: return &io.outputSource;
    case 0x00010010: return &io.noCabModelL;
    case 0x00010011: return &io.noCabModelR;
    case 0x00010012: return &io.auxVol;

    case 0x00020001: return &usbAudio.recLevel12;
    case 0x00020002: return &usbAudio.recLevel34;
    case 0x00020003: return &usbAudio.recLevel56;
    case 0x00020004: return &usbAudio.recLevel78;
    case 0x00020005: return &usbAudio.monitorLevel;
    case 0x00020006: return &usbAudio.unbalSource;
    case 0x00020007: return &usbAudio.fxSendSource;
    case 0x00020008: return &usbAudio.balSource;
    case 0x00020009: return &usbAudio.outputSource;

    case 0x00060001: return &midi.inSource;
    case 0x00060002: return &midi.inChannel;
    case 0x00060003: return &midi.inChannelUsb;
    case 0x00060004: return &midi.outChannel;
    case 0x00060005: return &midi.outChannelUsb;
    case 0x00060006: return &midi.clockOut;
    case 0x00060007: return &midi.clockOutUsb;
    case 0x00060008: return &midi.clockSource;
    case 0x00060009: return &midi.inChannelBluetooth;

    case 0x00080001: return &display.autoCabMatch;
    case 0x00080002: return &display.patchMode;
    case 0x00080003: return &display.unitMode;
    case 0x00080004: return &display.bankSelectMode;
    case 0x00080005: return &display.language;
    case 0x00080006: return &display.colorIndex;
    case 0x00080007: return &display.displayTime;
    case 0x0008000A: return &display.brightness;
    case 0x0008000B: return &display.ledStrip;
    case 0x0008000D: return &display.stompMode;
    default: return nullptr;
    }
}
