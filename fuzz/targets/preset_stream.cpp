// The preset stream reader: the chunk stream of a preset as the unit sends
// it, as a file holds it, or as a backup brings it. A stream is read whole or
// not at all; what was read writes back to a stream that reads to the same
// record and writes the same bytes again.

#include "FuzzSupport.h"

#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"

namespace {

using vnfuzz::Bytes;

Bytes toBytes(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

VNModelPreset filled(const PresetLayout& l, int seed)
{
    VNModelPreset p(l);
    p.info.version = 1 + seed;
    p.info.name = "Fuzz Seed";
    p.info.pathTypeinfo = "Rock";
    for (int i = 0; i < l.slotCount; ++i) {
        p.slot.seq[i] = (i + seed) % l.slotCount;
        p.slot.mod[i] = i % 4 == 0 ? -1 : i % 8;
        p.slot.alg[i] = 0x01000000 + i * 3 + seed;
    }
    for (qsizetype i = 0; i < p.scene.effectSlotAlgroParam.size(); ++i)
        p.scene.effectSlotAlgroParam[i] = double((i * 7 + seed) % 101) * 0.25 - 5.0;
    for (qsizetype i = 0; i < p.scene.effectSlotState.size(); ++i)
        p.scene.effectSlotState[i] = int((i + seed) % 2);
    for (int s = 0; s < l.sceneCount; ++s) {
        p.scene.patchVol[s] = 60 + s;
        p.scene.patchTempo[s] = 100 + s * 5;
    }
    for (int i = 0; i < l.footswitchCount; ++i) {
        p.fs.click[i] = i;
        p.fs.hold[i] = i == 1 ? -1 : 20 + i;
    }
    return p;
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    const std::pair<const char*, PresetLayout> layouts[] = {
        {"stage", PresetLayout::stage()}, {"midi", PresetLayout::midi()}, {"stomp", PresetLayout::stomp()}};
    int seed = 0;
    for (const auto& [name, l] : layouts) {
        out.push_back({std::string("whole-") + name, toBytes(filled(l, seed++).getSendData(l))});
    }
    // Only the first chunks, as a short reply holds them.
    const auto whole = filled(PresetLayout::stage(), 5).getSendData(PresetLayout::stage());
    out.push_back({"first-chunks", toBytes(whole.left(700))});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const PresetLayout start = PresetLayout::stage();

    PresetLayout layout = start;
    VNModelPreset preset(start);
    const QByteArray untouched = preset.getSendData(layout);
    const auto r = preset.readData(input, layout);
    if (r != VNModelPreset::ParseResult::Ok) {
        vnfuzz::check(layout == start, "a refused stream changed the layout");
        vnfuzz::check(preset.getSendData(layout) == untouched, "a refused stream changed the record");
        return 0;
    }

    const QByteArray written = preset.getSendData(layout);
    PresetLayout layout2 = start;
    VNModelPreset again(start);
    vnfuzz::check(again.readData(written, layout2) == VNModelPreset::ParseResult::Ok,
                  "a written stream does not read back");
    vnfuzz::check(layout2 == layout, "a written stream reads back to another layout");
    vnfuzz::check(again.getSendData(layout2) == written, "a written stream reads back to another record");
    return 0;
}
