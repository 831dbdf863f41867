/*
 * Converts an old fixed-size, big-endian preset file into a VNModelPreset. After one check of
 * size, mark and slot count, each block is read at a fixed offset. Many records carry the index
 * they belong to, which is checked before it is used. Slot records must be read before parameter
 * records, because the models they name decide which parameters are taken. A failed check returns
 * nullopt, so a half-filled preset is not handed out. The two functions at the end turn byte lists
 * into reversed lists and integers.
 */
#include "model/files/VNOldPresetReader.h"

#include "model/preset/PresetByteReader.h"

#include <cstring>

namespace {

// Footswitch function codes the old layout maps to.
constexpr int kCtrl1 = 12;
constexpr int kTapTempo = 13;
constexpr int kCtrl2 = 32;
constexpr int kCtrl3 = 33;
constexpr int kExp12 = 41;
constexpr int kOldFootswitches = 3;
constexpr int kQuickKnobs = 3;
// Reals in one parameter record, and also the distance between two slots in effectSlotAlgroParam.
constexpr int kParams = 25;
constexpr int kNodeParams = 10;
constexpr int kExpRecords = 4;

// Body offsets (from file offset 17) of the old layout.
namespace at {
constexpr int volume = 6;
constexpr int tempo = 14;
constexpr int name = 40;
constexpr int footswitches = 56;
constexpr int order = 92;
// Blocks here follow each other without gaps: 12 records of 16 bytes from 116 end at 308, where
// the quick knobs start, and 3 of 18 bytes end at 362.
constexpr int slots = 116;
constexpr int quickKnobs = 308;
constexpr int params = 362;
constexpr int inputSources = 1658;
constexpr int inputParams = 1682;
constexpr int outputSources = 1898;
constexpr int outputParams = 1922;
// The added 6 skips the leading bytes of the record, as base + 6 does in the loops.
constexpr int splitPosition = 2138 + 6;
constexpr int mixPosition = 2146 + 6;
constexpr int splitMode = 2154 + 6;
constexpr int splitParams = 2168;
constexpr int mixParams = 2274;
constexpr int expRecords = 2382;
constexpr int expMin = 2454;
constexpr int expMax = 2502;
constexpr int expCurve = 2550;
constexpr int ctrlFlags = 2606;
constexpr int author = 2636;
constexpr int description = 2662;
} // namespace at

// Big-endian reads at fixed body offsets; the caller has checked the length.
class BodyReader
{
public:
    explicit BodyReader(QByteArrayView body) : m_body(body) {}

    // The cast to 16 bits restores the sign, so FF FF reads as -1, the value the chain order
    // accepts besides slot numbers.
    int i16(int offset) const { return static_cast<qint16>(u(offset) << 8 | u(offset + 1)); }
    int i32(int offset) const
    {
        // Bytes are widened to unsigned first, so a top byte of 0x80 or more is not shifted into
        // the sign bit of an int.
        return static_cast<qint32>(quint32(u(offset)) << 24 | quint32(u(offset + 1)) << 16
                                   | quint32(u(offset + 2)) << 8 | quint32(u(offset + 3)));
    }
    double real(int offset) const
    {
        const quint32 bits = static_cast<quint32>(i32(offset));
        return PresetByteReader::realFromBits(bits);
    }
    QString text(int offset, int size) const { return PresetByteReader::decodeText(m_body.sliced(offset, size)); }

private:
    // Plain char may be signed; without the cast a byte of 0xFF would become -1 and overwrite the
    // other bytes in the OR.
    int u(int offset) const { return static_cast<uchar>(m_body[offset]); }
    QByteArrayView m_body;
};

std::optional<VNModelPreset> fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

bool inRange(const auto &list, qsizetype i)
{
    return i >= 0 && i < list.size();
}

} // namespace

std::optional<VNModelPreset> VNOldPresetReader::read(QByteArrayView file, const PresetLayout &layout,
                                                     const KnobIds &knobIds, QString *why)
{
    // Must come first, since taking the mark and the body needs that many bytes. A longer file is
    // accepted and its extra bytes are not read.
    if (file.size() < kFileSize)
        return fail(why, QStringLiteral("old preset file shorter than its layout"));
    if (file.first(4) != QByteArrayView("TSRP"))
        return fail(why, QStringLiteral("not an old preset file"));
    if (layout.slotCount != kSlots)
        return fail(why, QStringLiteral("old preset files hold 12 slots"));
    const BodyReader b(file.sliced(kHeaderSize, kBodySize));
    const int n = layout.slotCount;

    VNModelPreset p(layout);
    auto &sc = p.scene;
    if (!sc.patchVol.isEmpty())
        sc.patchVol[0] = b.i16(at::volume);
    if (!sc.patchTempo.isEmpty())
        sc.patchTempo[0] = b.i16(at::tempo);
    p.info.name = b.text(at::name, 16);

    // A footswitch that no record names keeps -1 and ends up with a click value of -1 below.
    QList<int> oldCodes(kOldFootswitches, -1);
    for (int r = 0; r < kOldFootswitches; ++r) {
        const int f = b.i16(at::footswitches + r * 10 + 6);
        if (f < 0 || f >= kOldFootswitches)
            return fail(why, QStringLiteral("footswitch %1 outside the old layout").arg(f));
        oldCodes[f] = b.i16(at::footswitches + r * 10 + 8);
    }

    for (int pos = 0; pos < kSlots; ++pos) {
        const int s = b.i16(at::order + pos * 2);
        if (s < -1 || s >= n)
            return fail(why, QStringLiteral("chain position %1 names slot %2").arg(pos).arg(s));
        p.slot.seq[pos] = s;
    }

    // The record's own number decides where it goes, not its place in the file: a first record
    // naming slot 5 fills slot 5.
    for (int r = 0; r < kSlots; ++r) {
        const int base = at::slots + r * 16;
        const int s = b.i16(base + 6);
        if (s < 0 || s >= n || !inRange(sc.effectSlotState, s))
            return fail(why, QStringLiteral("slot record names slot %1").arg(s));
        p.slot.mod[s] = b.i16(base + 8);
        p.slot.alg[s] = b.i32(base + 10);
        sc.effectSlotState[s] = b.i16(base + 14);
    }

    for (int r = 0; r < kQuickKnobs; ++r) {
        const int base = at::quickKnobs + r * 18;
        const int q = b.i16(base + 6);
        if (!inRange(p.qKnob.obj, q) || !inRange(p.qKnob.param, q))
            return fail(why, QStringLiteral("quick knob %1 outside its list").arg(q));
        p.qKnob.obj[q] = b.i16(base + 8);
        p.qKnob.param[q] = b.i16(base + 16);
    }

    for (int r = 0; r < kSlots; ++r) {
        const int base = at::params + r * 108;
        const int s = b.i16(base + 6);
        if (s < 0 || s >= n)
            return fail(why, QStringLiteral("parameter record names slot %1").arg(s));
        // Only the parameters the slot's model has are taken; the others keep
        // their defaults.
        const std::optional<QList<int>> ids = knobIds ? knobIds(p.slot.mod[s], p.slot.alg[s]) : std::nullopt;
        // Without a callback or a known model the whole record is skipped.
        if (!ids)
            continue;
        for (int k = 0; k < kParams; ++k) {
            // Slots lie one after another: slot 2, parameter 3 goes to 2 * 25 + 3 = 53.
            if (ids->contains(k) && inRange(sc.effectSlotAlgroParam, s * kParams + k))
                sc.effectSlotAlgroParam[s * kParams + k] = b.real(base + 8 + k * 4);
        }
    }

    auto &t = p.template_;
    // Reads two source records, then two parameter records, for either side of the routing. On
    // false some entries may already be written, which does no harm because the callers then give
    // up the preset.
    const auto readSources = [&](int sources, int params, QList<int> &list, auto setParam) -> bool {
        for (int r = 0; r < 2; ++r) {
            const int c = b.i16(sources + r * 12 + 6);
            const int source = b.i32(sources + r * 12 + 8);
            if (c < 0 || c > 1 || !inRange(list, c) || source < -1 || source >= VNModelPresetTemplate::kSourceCount)
                return false;
            list[c] = source;
        }
        for (int r = 0; r < 2; ++r) {
            const int base = params + r * 108;
            const int c = b.i16(base + 6);
            if (c < 0 || c > 1)
                return false;
            // Parameters past the four of a source are not stored.
            for (int k = 0; k < kParams; ++k)
                setParam(c, k, b.real(base + 8 + k * 4));
        }
        return true;
    };
    if (!readSources(at::inputSources, at::inputParams, t.inputSource,
                     [&t](int c, int k, double v) { t.setInputSourceParam(c, k, v, false); }))
        return fail(why, QStringLiteral("input routing names a chain or source outside its list"));
    if (!readSources(at::outputSources, at::outputParams, t.outputSource,
                     [&t](int c, int k, double v) { t.setOutputSourceParam(c, k, v, false); }))
        return fail(why, QStringLiteral("output routing names a chain or source outside its list"));
    t.splitNodeAddr = b.i16(at::splitPosition);
    t.mixerNodeAddr = b.i16(at::mixPosition);
    t.splitNodeMode = b.i16(at::splitMode);
    for (int i = 0; i < kNodeParams; ++i) {
        if (inRange(t.splitNodeModeParam, i))
            t.splitNodeModeParam[i] = b.real(at::splitParams + i * 4);
        if (inRange(t.mixerNodeModeParam, i))
            t.mixerNodeModeParam[i] = b.real(at::mixParams + i * 4);
    }

    auto &e = p.exp;
    // These two states are fixed values and do not come from the file.
    if (inRange(e.expState, 0))
        e.expState[0] = 1;
    if (inRange(e.expState, 1))
        e.expState[1] = 2;
    for (int r = 0; r < kExpRecords; ++r) {
        const int base = at::expRecords + r * 18;
        const int num = b.i16(base + 6);
        const int target = b.i16(base + 8);
        const int category = b.i16(base + 10);
        const int algorithm = b.i32(base + 12);
        const int paramId = b.i16(base + 16);
        if (!inRange(e.expTargetAlgorObjectList, num) || !inRange(e.expTargetAlgorEffectNum, num))
            return fail(why, QStringLiteral("expression target %1 outside its list").arg(num));
        e.expTargetAlgorObjectList[num] = target;
        e.expTargetAlgorEffectNum[num] = paramId;
        // Targets 0 to 11 are handled as slots, and their parameter ID becomes a position in the
        // model's ID list: with IDs 0, 2, 5, parameter 5 becomes 2. An ID not in the list gives
        // -1, and an unknown model gives 0. Other targets keep the number as stored.
        if (target >= 0 && target <= 11) {
            const std::optional<QList<int>> ids = knobIds ? knobIds(category, algorithm) : std::nullopt;
            e.expTargetAlgorEffectNum[num] = ids ? int(ids->indexOf(paramId)) : 0;
        }
    }
    const auto readReals = [&](int offset, QList<double> &list) -> bool {
        for (int r = 0; r < kExpRecords; ++r) {
            const int num = b.i16(offset + r * 12 + 6);
            if (!inRange(list, num))
                return false;
            list[num] = b.real(offset + r * 12 + 8);
        }
        return true;
    };
    if (!readReals(at::expMin, e.expTargetAlgorMin) || !readReals(at::expMax, e.expTargetAlgorMax)
        || !readReals(at::expCurve, e.expTargetAlgorCurve))
        return fail(why, QStringLiteral("expression range names a target outside its list"));

    auto &ctrl = p.ctrl.ctrlTargetSlot;
    // Kept aside because the flags are used only for a footswitch whose old code is kCtrl1.
    QList<int> flags(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        flags[i] = b.i16(at::ctrlFlags + i * 2);
        if (inRange(ctrl, i))
            ctrl[i] = 0;
    }

    // The new code depends on which footswitch it is, not on the old code, so each one gets a
    // control of its own.
    static constexpr int kCtrlOf[kOldFootswitches] = {kCtrl1, kCtrl2, kCtrl3};
    for (int m = 0; m < kOldFootswitches; ++m) {
        if (!inRange(p.fs.click, m))
            return fail(why, QStringLiteral("the unit has fewer than three footswitches"));
        const int c = oldCodes[m];
        // The old code names a slot directly. Footswitch 1 with code 4 gets kCtrl2, and entry 1 *
        // 12 + 4 = 16 is set.
        if (c >= 0 && c <= 11) {
            p.fs.click[m] = kCtrlOf[m];
            if (inRange(ctrl, m * n + c))
                ctrl[m * n + c] = 1;
        } else if (c == kCtrl1) {
            // Here the slots come from the flag list, copied into this footswitch's row of n
            // entries.
            p.fs.click[m] = kCtrlOf[m];
            for (int v = 0; v < kSlots; ++v) {
                if (inRange(ctrl, m * n + v))
                    ctrl[m * n + v] = flags[v];
            }
        } else if (c == kTapTempo || c == kExp12) {
            p.fs.click[m] = c;
        } else {
            p.fs.click[m] = -1;
        }
    }

    p.info.patchAuthorInfo = b.text(at::author, 20);
    p.info.info = b.text(at::description, 50);
    return p;
}

QList<int> VNOldPresetReader::getListWithOldVersionList(const QList<int> &bytes)
{
    // Reverses the byte order; an empty list stays empty.
    return QList<int>(bytes.crbegin(), bytes.crend());
}

qint64 VNOldPresetReader::getIntWithOldVersionList(const QList<int> &bytes)
{
    // Empty lists and those with more than 8 bytes do not fit the result and give 0.
    const qsizetype width = bytes.size();
    if (width <= 0 || width > 8)
        return 0;
    quint64 v = 0;
    // The first entry is the most significant: {1, 2} gives 258. The mask keeps negative entries
    // from spilling into higher bytes.
    for (int byte : bytes)
        v = (v << 8) | quint64(byte & 0xFF);
    // Extends the sign of shorter numbers: {0xFF, 0xFE} is 65534 with bit 15 set and becomes -2.
    // Eight bytes are left out because they already fill the type and a shift by 64 is undefined.
    if (width < 8 && (v >> (8 * width - 1)) & 1)
        v |= ~quint64(0) << (8 * width);
    return static_cast<qint64>(v);
}
