/*
 * Forwards the catalogue's questions and edits to the device manager, the text table, the shared
 * preset control and the event bus. It holds no state of its own: each call looks up the current
 * device or preset afresh, so an answer is only as current as the call. The two preset readers
 * return an empty list or a pair of -1 when no preset is loaded.
 */
#include "model/catalogue/CatalogueHost.h"

#include "model/DeviceLayout.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

QString CatalogueHost::connectedDeviceName()
{
    const VNDevice *device = VNDeviceManager::instance().getCurrentDevice();
    return device ? device->name() : QString();
}

QString CatalogueHost::translate(const QString &english)
{
    return VNLocalizations::tr(english);
}

QList<QPair<int, int>> CatalogueHost::currentChain()
{
    QList<QPair<int, int>> chain;
    const auto &control = VNModelPresetControl::sharedInstance();
    if (!control.currentPreset)
        return chain;
    const auto &slot = control.currentPreset->slot;
    // The smaller count wins, so seq is not read past its end: a slotCount of 12 over a seq of 10
    // entries gives 10 pairs.
    const int positions = std::min<int>(DeviceLayout::slotCount(), int(slot.seq.size()));
    for (int p = 0; p < positions; ++p) {
        const int id = slot.seq.at(p);
        // The id indexes both mod and alg, so it must fit both lists. A position with an unusable
        // id still gets a pair, which keeps each index in the result equal to its chain position.
        if (id < 0 || id >= slot.mod.size() || id >= slot.alg.size()) {
            chain.append({-1, -1});
            continue;
        }
        chain.append({slot.mod.at(id), slot.alg.at(id)});
    }
    return chain;
}

QPair<int, int> CatalogueHost::slotModel(int slotId)
{
    const auto &control = VNModelPresetControl::sharedInstance();
    if (!control.currentPreset)
        return {-1, -1};
    return {control.getCategoryIDWithSlotID(slotId), control.getAlgIDWithSlotID(slotId)};
}

void CatalogueHost::changeKnobValue(int parameter, double value)
{
    VNModelPresetControl::sharedInstance().algKnobChangeValue(parameter, value);
}

void CatalogueHost::storeSyncDefault(int category, int algorithm, int knobId, double value)
{
    VNModelPresetControl::sharedInstance().algKnobChangeSyncValue(category, algorithm, knobId, value);
}

void CatalogueHost::storeSyncDefaultForSlot(int category, int slotId, int algorithm, int knobId, double value)
{
    VNModelPresetControl::sharedInstance().algKnobChangeSyncValueWithSlotID(category, slotId, algorithm, knobId,
                                                                           value);
}

void CatalogueHost::announceLoaded()
{
    GlobalEventBus::instance().fire(VNloadJsonFinishEvent{});
}

void CatalogueHost::announceKnobChanged()
{
    GlobalEventBus::instance().fire(VNKnobEvent{});
}
