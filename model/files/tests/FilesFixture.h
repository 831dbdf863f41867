/*
 * Gives the preset file tests a simulated unit, working LZO functions and sample content. While a
 * Unit object exists, the codecs, catalogue, layout, preset list and link sink are its own, and
 * writes sent by the model collect in it for the test to inspect. These are process-wide settings,
 * so two Unit objects must not overlap.
 */
#pragma once

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/files/VNPresetFiles.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "model/preset/testing/PresetTestCatalogue.h"

#include <lzo/lzo1x.h>

#include <QByteArray>
#include <QList>

namespace files {

// The boost of the catalogue asset: parameters 0..2.
constexpr int kBoostCategory = 3;
constexpr int kBoostAlg = 0x06000001;

inline QByteArray lzoCompress(const QByteArray &in)
{
    // LZO must be initialised before use; the static does this once, on the first call.
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready)
        return {};
    // LZO output can be larger than its input when the data does not compress. This is the usual
    // worst case: 50,000 bytes need room for 53,192.
    QByteArray out(in.size() + in.size() / 16 + 64 + 3, '\0');
    QByteArray work(LZO1X_1_MEM_COMPRESS, '\0');
    lzo_uint n = 0;
    if (lzo1x_1_compress(reinterpret_cast<const lzo_bytep>(in.constData()), in.size(),
                         reinterpret_cast<lzo_bytep>(out.data()), &n, work.data())
        != LZO_E_OK)
        return {};
    out.resize(qsizetype(n));
    return out;
}

inline QByteArray lzoDecompress(const QByteArray &in)
{
    QByteArray out(50000, '\0');
    // Goes in as the room available and comes back as the real length. The safe variant reports an
    // error when the output would not fit, so anything over 50,000 bytes gives an empty result.
    lzo_uint n = lzo_uint(out.size());
    if (lzo1x_decompress_safe(reinterpret_cast<const lzo_bytep>(in.constData()), in.size(),
                              reinterpret_cast<lzo_bytep>(out.data()), &n, nullptr)
        != LZO_E_OK)
        return {};
    out.resize(qsizetype(n));
    return out;
}

using presettest::catalogue;

struct Sent
{
    quint32 address = 0;
    QByteArray payload;
};

// Writes of the model, and the preset list set up with known entries.
class Unit
{
public:
    Unit()
    {
        VNPresetFiles::setCompressor(lzoCompress);
        VNPresetFiles::setDecompressor(lzoDecompress);
        auto &c = VNModelPresetControl::sharedInstance();
        c.resetForTest();
        VNModelPresetControl::setEditCatalogue(catalogue());
        UnitLayout::set(PresetLayout::stage());
        c.presetList = QList<VNPresetListModel>(VNModelPresetControl::kPresetCount);
        for (int i = 0; i < c.presetList.size(); ++i) {
            // Ids differ from positions (entry 0 has id 500), so code that confuses the two shows
            // up.
            c.presetList[i].id = 500 + i;
            c.presetList[i].name = QString("Preset %1").arg(i);
        }
        // The write is recorded even when connected is false, so a test can see an attempt that
        // was reported as failed.
        PresetLink::setSink([this](PresetLink::Kind kind, quint32 address, const QByteArray &payload) {
            if (kind == PresetLink::Write)
                writes.append({address, payload});
            return connected;
        });
    }
    ~Unit()
    {
        // The sink holds a pointer to this object and must go before the object does.
        PresetLink::setSink({});
        VNPresetFiles::setCompressor({});
        VNPresetFiles::setDecompressor({});
    }
    QList<VNPresetListModel> &list() { return VNModelPresetControl::sharedInstance().presetList; }

    QList<Sent> writes;
    bool connected = true;
};

// A preset stream with recognisable content for `layout`.
inline QByteArray presetStream(const PresetLayout &layout, const QString &name = "Clean/Lead")
{
    VNModelPreset p(layout);
    // The default name has a slash, which must be coded before it can be part of a file name.
    p.info.name = name;
    p.info.patchAuthorInfo = "Ann";
    p.info.info = "warm and round";
    p.info.pathTypeinfo = "Blues";
    for (int i = 0; i < p.slot.seq.size(); ++i)
        p.slot.seq[i] = i;
    p.slot.mod[2] = 3;
    p.slot.alg[2] = 0x06000001;
    // Values run from 0 to 48 in steps of 0.5 and repeat after 97 entries, so neighbours differ
    // and a shifted read is noticed.
    for (int i = 0; i < p.scene.effectSlotAlgroParam.size(); ++i)
        p.scene.effectSlotAlgroParam[i] = (i % 97) * 0.5;
    return p.getSendData(layout);
}

} // namespace files
