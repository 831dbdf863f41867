/*
 * Sends small read requests to the unit, each under one fixed address and without waiting for an
 * answer. A request that needs a number carries it as a single int32 payload. The methods return
 * nothing, so a caller learns the outcome only from the state that the reply handlers store later.
 * Selecting a preset is the one request here that also changes local state.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"

#include <QDebug>

// The requests with which the editor asks the unit for its state. The unit
// answers under the same address and the answer comes back through
// analysisData.

namespace {
QByteArray int32Payload(int v)
{
    PresetByteWriter w;
    w.i32(v);
    return w.take();
}
} // namespace

void VNModelPresetControl::requestSoftState()
{
    PresetLink::request(MessageAddress::softStatePing);
}

void VNModelPresetControl::requestCurretIndex()
{
    PresetLink::request(MessageAddress::currentPresetIndex);
}

// index moves to i before the answer is in, so for a while it can name a preset whose content has
// not arrived. onCurrentPresetIndex also enters here. A number outside 0..kPresetCount - 1 leaves
// index alone and sends nothing.
void VNModelPresetControl::requestCurretPreset(int i)
{
    if (i < 0 || i >= kPresetCount) {
        qCDebug(lcModel) << "requestCurretPreset: no preset" << i;
        return;
    }
    index = i;
    requestPresetWithIndex(i);
}

// Asks for a preset's content without moving index. i goes out unchecked, so the range check is up
// to the caller.
void VNModelPresetControl::requestPresetWithIndex(int i)
{
    PresetLink::request(MessageAddress::presetData, int32Payload(i));
}

void VNModelPresetControl::requesetCurretScene()
{
    PresetLink::request(MessageAddress::currentScene);
}

void VNModelPresetControl::startLoadPresetList()
{
    PresetLink::request(MessageAddress::presetList);
}

void VNModelPresetControl::requestFirwareVersion()
{
    PresetLink::request(MessageAddress::firmwareVersion);
}

void VNModelPresetControl::requestDrumSettings()
{
    PresetLink::request(MessageAddress::drumSettings);
}

void VNModelPresetControl::requestPersetStar()
{
    PresetLink::request(MessageAddress::presetModified);
}

void VNModelPresetControl::requestUserIrNameList()
{
    PresetLink::request(MessageAddress::irNames);
}

void VNModelPresetControl::requestAlgTimes()
{
    PresetLink::request(MessageAddress::algorithmTimes);
}

void VNModelPresetControl::requestFSSettings()
{
    PresetLink::request(MessageAddress::footswitchSettings);
}

void VNModelPresetControl::getSlotTimeData(int slotId)
{
    PresetLink::request(MessageAddress::slotDspTime, int32Payload(slotId));
}

void VNModelPresetControl::requestPresetExportWithIndex(int i)
{
    PresetLink::request(MessageAddress::presetTransfer, int32Payload(i));
}
