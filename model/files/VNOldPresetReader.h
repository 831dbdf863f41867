#pragma once

#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPreset.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Reads the binary preset files of earlier editors ("TSRP", a 17-byte header
// and a fixed body of big-endian records for 12 slots) into a current preset
// record. Only scene 0 and the first three footswitches have counterparts;
// everything else keeps the defaults of an empty preset. Pure: no I/O, no unit.
class VNOldPresetReader
{
public:
    static constexpr int kHeaderSize = 17;
    static constexpr int kBodySize = 2712;
    static constexpr int kFileSize = kHeaderSize + kBodySize; // 2729
    static constexpr int kSlots = 12;

    // The parameter ids of a catalogue model, in the catalogue's order, or
    // nothing when the catalogue does not have the model.
    using KnobIds = std::function<std::optional<QList<int>>(int category, int algorithm)>;

    // The preset of a whole old file (header included; bytes after the body are
    // ignored), built for `layout`. Nothing, with the reason, when the file is
    // shorter than its layout or a record names a footswitch, slot, quick knob,
    // pedal target or chain outside its list.
    static std::optional<VNModelPreset> read(QByteArrayView file, const PresetLayout &layout, const KnobIds &knobIds,
                                             QString *why = nullptr);

    // The bytes in reverse order.
    static QList<int> getListWithOldVersionList(const QList<int> &bytes);
    // The bytes as one signed big-endian integer of their full width (1..8 bytes).
    static qint64 getIntWithOldVersionList(const QList<int> &bytes);
};
