/*
 * Incoming replies are routed through one table that maps a message address to a member function
 * and to a flag telling whether the reply makes sense only with a current preset. analysisData
 * looks the address up, stops early when a needed preset is absent, and otherwise passes the bytes
 * to applyReply while m_replyAddress holds the address. An accepted reply ends with changed(),
 * preceded by presetContentReplied() when the entry is flagged as needing a preset.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"

#include <QDebug>

// Every reply of the unit ends here. Each handler reads its whole layout first
// and changes the model only when the payload is complete and every index in
// it lies inside the list it addresses; otherwise it answers false and the
// model is untouched.

const QHash<quint32, VNModelPresetControl::HandlerEntry> &VNModelPresetControl::handlers()
{
    using C = VNModelPresetControl;
    using A = MessageAddress;
    // The lambda runs once, on the first call, so the finished table can be const and every later
    // lookup reuses it.
    static const QHash<quint32, HandlerEntry> table = [] {
        QHash<quint32, HandlerEntry> t;
        // QHash::insert replaces an existing entry, so if two registrations shared an address the
        // later one would win without any warning.
        const auto add = [&t](quint32 address, Handler h, bool needsPreset) { t.insert(address, {h, needsPreset}); };

        // Current preset contents.
        add(A::presetData, &C::onPresetData, false);
        // Entries with false are let through while currentPreset is null, so their handlers can't
        // rely on analysisData for that check.
        add(A::presetTransfer, &C::onPresetTransfer, false);
        add(A::presetName, &C::onPresetName, false);
        add(A::presetStyle, &C::onPresetStyle, false);
        // With true, analysisData has already ruled out a null currentPreset, and success also
        // calls presetContentReplied().
        add(A::quickKnobAssign, &C::onQuickKnobAssign, true);
        add(A::footswitchSettings, &C::onFootswitchSettings, true);
        add(A::footswitchFunctions, &C::onFootswitchFunctions, true);
        add(A::chainOrder, &C::onChainOrder, true);
        add(A::slotModel, &C::onSlotModel, true);
        add(A::slotParam, &C::onSlotParam, true);
        add(A::slotFull, &C::onSlotFull, true);
        add(A::chainInputSource, &C::onChainInputSource, true);
        add(A::chainOutputSource, &C::onChainOutputSource, true);
        add(A::chainInputParam, &C::onChainInputParam, true);
        add(A::chainOutputParam, &C::onChainOutputParam, true);
        add(A::splitNodePosition, &C::onSplitNodePosition, true);
        add(A::mixNodePosition, &C::onMixNodePosition, true);
        add(A::splitMode, &C::onSplitMode, true);
        add(A::mixMode, &C::onMixMode, true);
        add(A::splitNodeParam, &C::onSplitNodeParam, true);
        add(A::mixNodeParam, &C::onMixNodeParam, true);
        add(A::routingSummary, &C::onRoutingSummary, true);
        add(A::expSettings, &C::onExpSettings, true);
        // Two addresses share onExpTarget, so a change to its payload layout affects both replies.
        add(A::expControlParams, &C::onExpTarget, true);
        add(A::expTarget, &C::onExpTarget, true);
        add(A::expRange, &C::onExpRange, true);
        add(A::expItem04, &C::onExpItem04, false);
        add(A::ctrlSwitches, &C::onCtrlSwitches, true);
        add(A::sceneVolume, &C::onSceneVolume, true);
        add(A::sceneTempo, &C::onSceneTempo, true);
        add(A::sceneSlotStates, &C::onSceneSlotStates, true);
        add(A::sceneSlotParams, &C::onSceneSlotParams, true);
        add(A::slotCopy, &C::onSlotCopy, true);
        add(A::slotClear, &C::onSlotClear, true);
        add(A::slotData, &C::onSlotData, true);
        add(A::slotDspTime, &C::onSlotDspTime, false);
        add(A::templateData, &C::onTemplateData, true);
        add(A::userTemplateAck, &C::onUserTemplateAck, false);
        // Registering an address with onIgnored makes its reply count as Handled instead of
        // Unhandled.
        add(A::userTemplateSave, &C::onIgnored, false);
        add(A::userTemplateNames, &C::onUserTemplateNames, true);

        // Global settings.
        add(A::ioSettings, &C::onIoSettings, false);
        add(A::usbAudioSettings, &C::onUsbAudioSettings, false);
        add(A::midiSettings, &C::onMidiSettings, false);
        add(A::displaySettings, &C::onDisplaySettings, false);
        // Counting starts at 1 because offset 0 is the block address registered above; starting at
        // 0 would replace its onIoSettings entry. The last offset is 0x12, so 18 single items are
        // added.
        for (quint32 item = 1; item <= 0x12; ++item)
            add(A::ioSettings + item, &C::onSettingItem, false);
        // Both blocks have items at offsets 1 to 9, so one loop adds 18 entries.
        for (quint32 item = 1; item <= 9; ++item) {
            add(A::usbAudioSettings + item, &C::onSettingItem, false);
            add(A::midiSettings + item, &C::onSettingItem, false);
        }
        for (quint32 item = 1; item <= 0x0D; ++item)
            add(A::displaySettings + item, &C::onSettingItem, false);
        add(A::globalEqSettings, &C::onGlobalEqSettings, false);
        add(A::globalEqSwitch, &C::onGlobalEqSwitch, false);
        add(A::globalEqValue, &C::onGlobalEqValue, false);
        add(A::globalEqOutput, &C::onGlobalEqOutput, false);
        add(A::globalEqReset, &C::onGlobalEqReset, false);
        add(A::controllerSettings, &C::onControllerSettings, false);
        add(A::expCtrlMode, &C::onExpCtrlMode, false);
        add(A::extFsSingle, &C::onExtFsSingle, false);
        add(A::extFsDual, &C::onExtFsDual, false);
        add(A::patchFsFunction, &C::onPatchFsFunction, false);
        add(A::currentPresetIndex, &C::onCurrentPresetIndex, false);
        add(A::drumSettings, &C::onDrumSettings, false);
        // Offsets 1 to 5 go to onDrumItem, while the base address keeps onDrumSettings.
        for (quint32 item = 1; item <= 5; ++item)
            add(A::drumSettings + item, &C::onDrumItem, false);

        // Preset list, unit state, IRs, list operations.
        add(A::presetList, &C::onPresetList, false);
        add(A::currentScene, &C::onCurrentScene, false);
        add(A::presetModified, &C::onPresetModified, false);
        add(A::firmwareVersion, &C::onFirmwareVersion, false);
        add(A::meterLevels, &C::onMeterLevels, false);
        add(A::meterLevelsPair, &C::onMeterLevelsPair, false);
        add(A::dspOverload, &C::onDspOverload, false);
        add(A::algorithmTimes, &C::onAlgorithmTimes, false);
        add(A::irRename, &C::onIrRename, false);
        add(A::irNames, &C::onIrNames, false);
        add(A::presetSave, &C::onPresetSaved, false);
        add(A::systemItem08, &C::onIgnored, false);
        add(A::systemLog, &C::onIgnored, false);
        add(A::presetSwap, &C::onPresetSwap, false);
        add(A::presetCopy, &C::onPresetCopy, false);
        add(A::presetMove, &C::onPresetMove, false);
        add(A::heartbeat, &C::onHeartbeat, false);
        add(A::operationResult, &C::onOperationResult, false);
        return t;
    }();
    // The reference always names the same static table, which is why analysisData may compare
    // iterators obtained from separate handlers() calls.
    return table;
}

// Unhandled means the address has no entry, Refused means applyReply returned false, and Handled
// covers both an applied reply and one skipped for want of a preset.
VNModelPresetControl::Reply VNModelPresetControl::analysisData(quint32 address, QByteArrayView bytes)
{
    qCDebug(lcModel).noquote() << QStringLiteral("analysisData\uFF1A") + QString::number(address, 16);
    const auto it = handlers().constFind(address);
    if (it == handlers().constEnd()) {
        qCDebug(lcModel).noquote() << QStringLiteral("未处理的地址: ") + QString::number(address, 16);
        return Reply::Unhandled;
    }
    // The payload isn't examined here and no signal is emitted: a chainOrder reply without a
    // current preset simply returns Handled.
    if (it->needsPreset && !currentPreset)
        return Reply::Handled;
    // The previous address is saved so that a nested analysisData call gives the outer reply its
    // own address back.
    const quint32 outer = m_replyAddress;
    m_replyAddress = address;
    const bool ok = applyReply(address, bytes);
    // Restoring comes before the result is tested, so a refused reply doesn't leave its address
    // behind.
    m_replyAddress = outer;
    if (!ok) {
        qCDebug(lcModel).noquote() << "analysisData: reply refused" << QString::number(address, 16) << "bytes"
                                   << bytes.size();
        return Reply::Refused;
    }
    // Refused replies have returned by now, so neither this call nor changed() follows a rejected
    // payload.
    if (it->needsPreset)
        presetContentReplied();
    Q_EMIT changed();
    return Reply::Handled;
}

// Returning true matters: false would be logged and reported as Refused. Ignored replies therefore
// still emit changed().
bool VNModelPresetControl::onIgnored(QByteArrayView)
{
    return true;
}
