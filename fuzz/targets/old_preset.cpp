// Preset files of earlier editors ("TSRP"): the header test and the reader of
// the big-endian record body. An accepted file gives a preset that writes a
// stream the current reader takes back.

#include "FuzzSupport.h"

#include "model/files/VNOldPresetReader.h"
#include "model/preset/VNModelPreset.h"

#include "OldPresetWriter.h"

namespace {

using vnfuzz::Bytes;

// Two models: (3, 0x300) with parameter ids 0..5; (4, 0x400) with 9, 2, 7.
std::optional<QList<int>> knobIds(int category, int algorithm)
{
    // The reader gets this function as its source of parameter ids; a pair it does not list gives
    // nullopt, the answer for an unknown model.
    if (category == 3 && algorithm == 0x300)
        return QList<int>{0, 1, 2, 3, 4, 5};
    // The ids are out of order and have gaps, so taking a position for an id gives a different
    // result.
    if (category == 4 && algorithm == 0x400)
        return QList<int>{9, 2, 7};
    return std::nullopt;
}

Bytes toBytes(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    // No setter is called on this writer, so its file holds the writer's own defaults.
    files::OldPresetWriter plain;
    files::OldPresetWriter models;
    // The category and algorithm pairs must match the two that knobIds() lists, or the reader
    // meets these slots as unknown models.
    models.slot(0, 0, 3, 0x300, 1);
    models.params(0, 0, 0.5f, 0.25f);
    models.slot(1, 1, 4, 0x400, 0);
    models.params(1, 1, -1.0f, 2.0f);
    models.footswitch(1, 1, 7);
    models.quickKnob(0, 0, 1, 2);
    models.volume(90);
    models.tempo(140);
    // These two calls belong together: they exchange positions 0 and 11, so each position is still
    // used once.
    models.order(0, 11);
    models.order(11, 0);
    return {{"neutral", toBytes(plain.file())},
            {"models", toBytes(models.file(true, true))},
            {"no-checksum-extra", toBytes(models.file(false, false, 30))}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    // The version is only checked for being one of the four answers; it does not decide whether
    // the reader below runs.
    const int version = VNModelPreset::oldPresetVersionOfBytes(file);
    vnfuzz::check(version == 1 || version == 2 || version == -1 || version == -2, "an unknown old-format answer");

    const PresetLayout layout = PresetLayout::stage();
    QString why;
    const auto preset = VNOldPresetReader::read(file, layout, knobIds, &why);
    if (!preset) {
        vnfuzz::check(!why.isEmpty(), "a refused old file without a reason");
        return 0;
    }
    // readData() takes a layout it may change, so it gets a copy and the first stream is still
    // written with the original.
    PresetLayout l = layout;
    VNModelPreset again(layout);
    // The presets are compared through their bytes: write, read back, write again with the layout
    // that readData() left in l. The second stream must equal the first, so a value lost in
    // reading shows up as a difference.
    const QByteArray stream = preset->getSendData(layout);
    vnfuzz::check(again.readData(stream, l) == VNModelPreset::ParseResult::Ok, "an old file's preset does not read back");
    vnfuzz::check(again.getSendData(l) == stream, "an old file's preset reads back to another record");
    return 0;
}
