// The reply dispatcher: every reply the unit may send, under every address
// the editor knows and some it does not, in any order, after the start-up
// state (the preset list and a current preset). A refused reply changes
// nothing.
//
// Input: records of a 16-bit address index (into the table of known
// addresses; 0xFFFF: a raw 32-bit address follows) and a payload piece.

#include "FuzzSupport.h"

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/vn_functions.h"

#include <QCoreApplication>

namespace {

using vnfuzz::Bytes;
using Reply = VNModelPresetControl::Reply;

// The table is built once, in ascending order. Inputs refer to addresses by their position in it,
// so when isKnown() accepts a new address, the later positions move and stored inputs reach other
// addresses.
const std::vector<uint32_t>& knownAddresses()
{
    static const std::vector<uint32_t> all = [] {
        std::vector<uint32_t> v;
        // Group 0 is searched through all 16-bit items, the other groups only up to item 0x1FF to
        // keep the scan short. A known address with a group above 0x7FF, or a higher item in
        // groups 1 and up, would be missing here and could only be reached as a raw address.
        for (uint32_t item = 0; item <= 0xFFFF; ++item)
            if (MessageAddress::isKnown(int32_t(item)))
                v.push_back(item);
        for (uint32_t group = 1; group <= 0x7FF; ++group)
            for (uint32_t item = 0; item <= 0x1FF; ++item)
                if (MessageAddress::isKnown(int32_t(group << 16 | item)))
                    v.push_back(group << 16 | item);
        return v;
    }();
    return all;
}

// The list is laid out by column, not by preset: 300 numbers, then 300 names, then 300 types.
// startState() needs this reply to be Handled, so the counts and widths must follow what the
// dispatcher reads.
QByteArray presetListPayload()
{
    PresetByteWriter w;
    for (int i = 0; i < 300; ++i)
        w.i16(1000 + i);
    for (int i = 0; i < 300; ++i)
        w.text(QString("P%1").arg(i), 17);
    for (int i = 0; i < 300; ++i)
        w.text(i % 2 ? "Rock" : "Jazz", 10);
    return w.take();
}

// The reply is the preset's index in 32 bits followed by its chunk stream. The layout is a
// parameter so that a seed can bring a preset for another layout than the start state's.
QByteArray presetDataPayload(int index, const PresetLayout& l)
{
    VNModelPreset p(l);
    p.info.name = "Unit Preset";
    for (int i = 0; i < l.slotCount; ++i) {
        p.slot.seq[i] = i;
        p.slot.mod[i] = i % 3 == 0 ? 1 : -1;
    }
    for (int s = 0; s < l.sceneCount; ++s) {
        p.scene.patchVol[s] = 80;
        p.scene.patchTempo[s] = 120;
    }
    p.template_.inputSource = {0, 5};
    p.template_.outputSource = {0, 0};
    p.template_.splitNodeModeParam = VNModelPresetTemplate::splitDefaultMode1Param();
    PresetByteWriter w;
    w.i32(index);
    w.bytes(p.getSendData(l));
    return w.take();
}

// The parts of the model that a refused reply must leave alone. The target takes one before each
// reply and compares it with a second one afterwards; state that is not held here is not compared.
struct Snapshot {
    std::optional<VNModelPreset> preset;  // lists shared with the model's until it writes
    QList<VNPresetListModel> list;
    int index, scene;
    PresetLayout layout;

    static Snapshot take()
    {
        auto& c = VNModelPresetControl::sharedInstance();
        return {c.currentPreset ? std::optional<VNModelPreset>(*c.currentPreset) : std::nullopt, c.presetList,
                c.index, c.scene, UnitLayout::current()};
    }
    // A preset holding NaN never equals itself, so presets that differ as
    // values are compared once more as the bytes they write.
    bool operator==(const Snapshot& o) const
    {
        // Once has_value() is known to match, testing one preset is enough before both are
        // dereferenced below. The layouts are equal too by then, so one layout serves to write
        // both presets.
        if (list != o.list || index != o.index || scene != o.scene || !(layout == o.layout) ||
            preset.has_value() != o.preset.has_value())
            return false;
        return !preset || *preset == *o.preset || preset->getSendData(layout) == o.preset->getSendData(layout);
    }
};

// The models are singletons that outlive an input, so they are reset before each one; otherwise a
// result would depend on the inputs run earlier and could not be repeated alone.
void startState()
{
    static const QByteArray list = presetListPayload();
    static const QByteArray data = presetDataPayload(7, PresetLayout::stage());
    UnitLayout::set(PresetLayout::stage());
    auto& c = VNModelPresetControl::sharedInstance();
    c.resetForTest();
    c.setCatalogueHooks({});
    GlobalDataStruct::sharedInstance().resetForTest();
    VNGlobalEQModel::sharedInstance().resetForTest();
    // The order counts: the list goes in first, then the current preset, and the pointer is tested
    // only after both were Handled.
    if (c.analysisData(MessageAddress::presetList, list) != Reply::Handled ||
        c.analysisData(MessageAddress::presetData, data) != Reply::Handled || !c.currentPreset)
        vnfuzz::fail("the start-up replies were not taken");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The application object is static because it has to live as long as the process, beyond this
    // function.
    static QCoreApplication app(*argc, *argv);
    vn_functions::setConnectedDeviceName("Corvane II Stage");
    // The sink drops whatever the model sends and answers true, so replies that make the model
    // send something need no connected unit.
    PresetLink::setSink([](PresetLink::Kind, quint32, const QByteArray&) { return true; });
    return 0;
}

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    const auto& all = knownAddresses();
    const int lengths[] = {0, 1, 2, 3, 4, 5, 6, 8, 12, 17, 21, 25, 33, 64, 136, 400};
    // One seed per known address, with 16 records of growing length, so that each address meets
    // payloads that are empty, too short and longer. The index has 16 bits and 0xFFFF is the
    // escape, so the table may hold at most 65535 entries.
    for (size_t i = 0; i < all.size(); ++i) {
        Writer w;
        for (int n : lengths) {
            Bytes payload(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                payload[size_t(k)] = uint8_t(k < 4 ? (k == 0 ? 2 : 0) : (k * 3) & 0x7F);
            w.u16(unsigned(i)).piece(payload);
        }
        char name[32];
        std::snprintf(name, sizeof name, "address-%08x", unsigned(all[i]));
        out.push_back({name, w.take()});
    }
    // An address that is not in the table gives all.size(), which the target's modulo turns into
    // entry 0.
    auto indexOf = [&](uint32_t a) {
        return unsigned(std::find(all.begin(), all.end(), a) - all.begin());
    };
    auto bytes = [](const QByteArray& a) { return Bytes(a.begin(), a.end()); };
    Writer replies;
    replies.u16(indexOf(MessageAddress::presetData)).piece(bytes(presetDataPayload(3, PresetLayout::stage())));
    replies.u16(indexOf(MessageAddress::presetList)).piece(bytes(presetListPayload()));
    // Item 0x4321 lies above the 0x1FF that the table scan covers, so this address needs the raw
    // form.
    replies.u16(0xFFFF).u32(0x7654321).piece(Bytes{1, 2, 3});
    out.push_back({"preset-and-list", replies.take()});
    Writer midi;
    // The index is the one the start state uses, 7, so what differs is the layout.
    midi.u16(indexOf(MessageAddress::presetData)).piece(bytes(presetDataPayload(7, PresetLayout::midi())));
    out.push_back({"preset-midi-layout", midi.take()});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startState();
    auto& c = VNModelPresetControl::sharedInstance();
    const auto& all = knownAddresses();
    vnfuzz::Reader in(data, size);
    // The records of one input act on the same model, each on the state the one before has left.
    while (!in.empty()) {
        const uint16_t pick = in.u16();
        // The modulo makes every index usable: with 100 entries, 250 picks entry 50.
        const uint32_t address = pick == 0xFFFF ? in.u32() : all[pick % all.size()];
        const Bytes payload = in.piece();
        // The snapshot must be taken before the call; only a Refused answer is held to it, as
        // other answers may change the model.
        const Snapshot before = Snapshot::take();
        const Reply r = c.analysisData(address, QByteArrayView(reinterpret_cast<const char*>(payload.data()),
                                                               qsizetype(payload.size())));
        if (r == Reply::Refused)
            vnfuzz::check(Snapshot::take() == before, "a refused reply changed the model");
        // These two hold after every reply, whatever the answer was: the list is empty or
        // complete, and the index lies within it.
        vnfuzz::check(c.presetList.isEmpty() || c.presetList.size() == VNModelPresetControl::kPresetCount,
                      "the preset list lost its length");
        vnfuzz::check(c.index >= 0 && c.index < VNModelPresetControl::kPresetCount, "the current index left the list");
    }
    return 0;
}
