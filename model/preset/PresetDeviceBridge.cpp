#include "model/preset/PresetDeviceBridge.h"

#include "model/catalogue/VNModelManager.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

#include <stdexcept>

namespace {

VNBytes toBytes(const QByteArray &b)
{
    return VNBytes(reinterpret_cast<const uint8_t *>(b.constData()),
                   reinterpret_cast<const uint8_t *>(b.constData()) + b.size());
}

// The payload travels as one byte-list field: only the values reach the wire,
// so the unit receives exactly these bytes.
VNFieldMap fieldsOf(const QByteArray &payload)
{
    VNFieldMap map;
    if (!payload.isEmpty())
        map.insert(QStringLiteral("data"), VNMapDataEle(int(payload.size()), QStringLiteral("charArray"), toBytes(payload)));
    return map;
}

PresetLink::Sent sendToDevice(PresetLink::Kind kind, quint32 address, const QByteArray &payload)
{
    VNDevice *device = VNDeviceManager::instance().getCurrentDevice();
    if (!device)
        return false;
    const auto a = static_cast<int32_t>(address);
    if (kind == PresetLink::Request) {
        if (payload.isEmpty())
            device->requestMessage(a);
        else
            device->requestMessage(a, fieldsOf(payload));
        return true;
    }
    const VNMIDIMessageTask task = device->sendMessage(a, fieldsOf(payload));
    // A packet the library refused never reaches the unit.
    return PresetLink::Sent(task.result >= 0, task.result, task.replaced);
}

// The switch knob (type 3) with a tempo-sync partner whose id is `knobId`, in
// the model of the slot; its position in the model, or -1.
int syncSwitchPosition(const VNModelPtr &model, int knobId)
{
    if (!model)
        return -1;
    for (qsizetype p = 0; p < model->knobs.size(); ++p) {
        const VNKnobModelPtr &knob = model->knobs.at(p);
        if (knob && knob->id == knobId && knob->type == 3 && knob->sync >= 0)
            return int(p);
    }
    return -1;
}

// searchSync: a switch value of the slot turns its partner into a note-value
// knob (exactly 1.0) or back; with store, the partner's new default becomes the
// slot's parameter in the current scene, as when the user turns the switch.
void searchSync(int slotId, int knobId, double value, bool store)
{
    auto *center = VNModelManagerCenter::sharedInstance();
    const auto &ctl = VNModelPresetControl::sharedInstance();
    const VNModelPtr model = center->getModel(ctl.getCategoryIDWithSlotID(slotId), ctl.getAlgIDWithSlotID(slotId));
    const int position = syncSwitchPosition(model, knobId);
    if (position >= 0)
        center->machineChangeSyncModelWithSyncIndex(slotId, position, value == 1.0, store);
}

} // namespace

namespace PresetDeviceBridge {

VNModelPresetControl::CatalogueHooks catalogueHooks()
{
    VNModelPresetControl::CatalogueHooks h;
    h.categoryName = [](int i) {
        return VNModelManagerCenter::sharedInstance()->getCategoryName(i).value_or(QString());
    };
    h.storeAlgTimes = [](const QString &name, const QList<int> &costs) { VNModelManager::algTimes[name] = costs; };
    h.setUserIrNames = [](const QStringList &names) {
        QList<VNUserIR> list;
        for (const QString &n : names)
            list.append(VNUserIR(n));
        VNModelManagerCenter::sharedInstance()->setUserIRList(list);
    };
    h.restoreSyncDisplay = [](const VNModelPreset &preset) {
        const auto &ctl = VNModelPresetControl::sharedInstance();
        auto *center = VNModelManagerCenter::sharedInstance();
        // The switches as the current scene shows them. Slots that run the
        // same model share its knobs: the selected slot goes last, so that
        // the knobs the editor shows take its form.
        const int n = std::min<int>(int(preset.slot.mod.size()), int(preset.slot.alg.size()));
        const int selected = ctl.getSlotID(ctl.selectModelIndex);
        for (int step = 0; step < n; ++step) {
            const int i = selected >= 0 && selected < n ? (selected + 1 + step) % n : step;
            const VNModelPtr model = center->getModel(preset.slot.mod[i], preset.slot.alg[i]);
            if (!model)
                continue;
            for (const VNKnobModelPtr &knob : model->knobs) {
                if (knob && knob->type == 3 && knob->sync >= 0)
                    searchSync(i, knob->id, ctl.getAlgParamValue(ctl.scene, i, knob->id), false);
            }
        }
    };
    h.resetSyncPartners = [](int category, int algorithm) {
        const VNModelPtr model = VNModelManagerCenter::sharedInstance()->getModel(category, algorithm);
        if (!model)
            return;
        for (qsizetype p = 0; p < model->knobs.size(); ++p) {
            if (model->knobs[p] && model->knobs[p]->type == 3)
                model->switchSyncPartner(int(p), false);
        }
    };
    // The controller stores the partner's value itself, as the unit does;
    // the catalogue only shows the partner in its new form.
    h.searchSync = [](int slotId, int parameter, double value) { searchSync(slotId, parameter, value, false); };
    return h;
}

void install(VNModelPresetControl &control)
{
    // The controller installs itself when it is made; a second call (the
    // start-up's) must not connect the events twice.
    static VNModelPresetControl *installed = nullptr;
    if (installed == &control)
        return;
    installed = &control;
    PresetLink::setDeviceSink(sendToDevice);
    vn_functions::setDeviceNameProvider([] {
        VNDevice *device = VNDeviceManager::instance().getCurrentDevice();
        return device ? device->name() : QString();
    });
    vn_functions::setUpdateServiceHostProvider([] { return AppPreferences::instance().updateServiceHost(); });
    vn_functions::setTranslator([](const QString &text) { return VNLocalizations::tr(text); });
    VNModelPreset::setDecompressor([](const QByteArray &compressed) {
        const VNBytes out = VNDeviceManager::startDecompressData(toBytes(compressed));
        return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    });

    VNDevice::setReplyHandler([&control](int32_t address, const VNBytes &data) {
        const QByteArrayView bytes(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
        if (!VNModelPresetControl::announce(control.analysisData(static_cast<quint32>(address), bytes)))
            throw std::runtime_error("reply refused by the preset model");
    });

    auto &bus = GlobalEventBus::instance();
    QObject::connect(&control, &VNModelPresetControl::presetExport, &control,
                     [&bus](int index, const QByteArray &data) { bus.fire(VNPresetExportEvent(index, toBytes(data))); });
    QObject::connect(&control, &VNModelPresetControl::slotTime, &control,
                     [&bus](int slot, double time) { bus.fire(VNSlotTimeEvent(slot, time)); });
    QObject::connect(&control, &VNModelPresetControl::operate, &control,
                     [&bus](int code, const QByteArray &data) { bus.fire(VNOperateEvent(toBytes(data), code)); });
    QObject::connect(&control, &VNModelPresetControl::localNotice, &control,
                     [&bus](quint32 address, int status, const QByteArray &data) {
                         bus.fire(VNMessageNoticeEvent(static_cast<int32_t>(address), status, toBytes(data)));
                     });
    VNDeviceManager::instance().addDisconnectHook(&control, [&control] { control.clearForDisconnect(); });
    control.setCatalogueHooks(catalogueHooks());
}

} // namespace PresetDeviceBridge
