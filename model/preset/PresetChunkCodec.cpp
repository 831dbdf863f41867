/*
 * Turns the body of each chunk type into its part of a preset and back; the type and length in
 * front of a body are handled by the caller. A reader takes the fields in stream order into a
 * local value and passes it to commit, which replaces the target only if the reads went through;
 * readSt checks the counts instead. List lengths come from the PresetLayout, so it must be the one
 * the stream was made with. Reader, writer and size function of a chunk share one field order and
 * have to change together.
 */
#include "model/preset/PresetChunkCodec.h"

#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetByteWriter.h"

namespace PresetChunkCodec {

namespace {
// A body parsed whole replaces its target; a short one leaves it untouched.
template <typename T>
bool commit(const PresetByteReader &r, T &&parsed, T &out)
{
    // Tested once after the last read, so the readers need not check each field. Bytes left over
    // are not an error.
    if (!r.ok())
        return false;
    out = std::move(parsed);
    return true;
}
} // namespace

// Click and hold take one byte per footswitch, a combination one byte: 2 * 7 + 3 = 17 for the
// stage layout.
int fsSize(const PresetLayout &l)
{
    return 2 * l.footswitchCount + l.footswitchComboCount;
}

// Per slot one byte of seq, one of mod and four of alg: 72 bytes for 12 slots.
int effectSize(const PresetLayout &l)
{
    return 6 * l.slotCount;
}

// A scene holds 25 four-byte parameters and one state byte per slot (101), then two bytes each of
// volume and tempo and one empty flag (5). With 5 scenes and 12 slots that is 5 * 1217 = 6085.
int sceneBaseSize(const PresetLayout &l)
{
    return l.sceneCount * (101 * l.slotCount + 5);
}

// One sta and 25 para bytes per slot, plus single bytes for vol and bpm: 314 for 12 slots.
int sceneTailSize(const PresetLayout &l)
{
    return 26 * l.slotCount + 2;
}

// Four targets per pedal, each of two bytes and three floats (14), after two state bytes: 3 pedals
// give 170.
int expSize(const PresetLayout &l)
{
    return 56 * l.expPedalCount + 2;
}

int ctrlSize(const PresetLayout &l)
{
    return l.ctrlCount + l.ctrlCount * l.slotCount;
}

bool readSt(QByteArrayView body, PresetLayout &layout)
{
    // Counts that a short body omits keep the caller's value, except the last two, which fall back
    // to 2.
    PresetLayout next = layout;
    if (body.size() < 7)
        next.expCtrlModeCount = 2;
    if (body.size() < 8)
        next.expCtrlJackCount = 2;
    // The cast keeps a count above 127 from turning negative where char is signed. Bytes past the
    // eighth are ignored.
    for (qsizetype i = 0; i < body.size() && i < PresetLayout::kItemCount; ++i)
        next.setItem(int(i), static_cast<uchar>(body[i]));
    if (!next.isPlausible())
        return false;
    layout = next;
    return true;
}

bool readInfo(QByteArrayView body, VNModelPresetInfo &out)
{
    PresetByteReader r(body);
    VNModelPresetInfo v;
    v.version = r.i32();
    v.name = r.text(17);
    v.patchAuthorInfo = r.text(20);
    v.info = r.text(50);
    v.pathTypeinfo = r.text(10);
    return commit(r, std::move(v), out);
}

bool readKnob(QByteArrayView body, VNModelPresetQKnob &out)
{
    // param takes whatever is left, so a body of 4 bytes would pass commit with a single value if
    // it were not stopped here.
    if (body.size() < kKnobSize)
        return false;
    PresetByteReader r(body);
    VNModelPresetQKnob v;
    v.obj = r.i8s(3);
    v.param = r.i8s(int(r.remaining()));
    return commit(r, std::move(v), out);
}

bool readFs(QByteArrayView body, const PresetLayout &l, VNModelPresetFS &out)
{
    PresetByteReader r(body);
    VNModelPresetFS v;
    v.click = r.i8s(l.footswitchCount);
    v.hold = r.i8s(l.footswitchCount);
    v.comb = r.i8s(l.footswitchComboCount);
    return commit(r, std::move(v), out);
}

bool readEffect(QByteArrayView body, const PresetLayout &l, VNModelPresetSlot &out)
{
    PresetByteReader r(body);
    VNModelPresetSlot v;
    v.seq = r.i8s(l.slotCount);
    v.mod = r.i8s(l.slotCount);
    v.alg = r.i32s(l.slotCount);
    return commit(r, std::move(v), out);
}

bool readScene(QByteArrayView body, const PresetLayout &l, VNModelPresetScene &out)
{
    const int s = l.sceneCount;
    const int n = l.slotCount;
    if (body.size() < sceneBaseSize(l))
        return false;
    PresetByteReader r(body);
    VNModelPresetScene v;
    v.effectSlotAlgroParam = r.reals(s * n * 25);
    v.effectSlotState = r.i8s(s * n);
    v.patchVol = r.i16s(s);
    v.patchTempo = r.i16s(s);
    v.empty = r.u8s(s);
    // The follow masks travel only in newer streams; without them the record
    // keeps the masks it had.
    v.follow = out.follow;
    // A tail below the full size is skipped whole, not read in part; in a longer one the extra
    // bytes end up in para.
    if (r.remaining() >= sceneTailSize(l)) {
        v.follow.vol = r.u8();
        v.follow.bpm = r.u8();
        v.follow.sta = r.u8s(n);
        v.follow.para = r.u8s(int(r.remaining()));
    }
    return commit(r, std::move(v), out);
}

bool readTemp(QByteArrayView body, VNModelPresetTemplate &out)
{
    PresetByteReader r(body);
    VNModelPresetTemplate v = out; // user template names are not part of the chunk
    v.inputSource = r.i16s(2);
    v.outputSource = r.i16s(2);
    v.inputSourceParam = r.reals(2 * VNModelPresetTemplate::kParamsPerChain);
    v.outputSourceParam = r.reals(2 * VNModelPresetTemplate::kParamsPerChain);
    v.splitNodeAddr = r.i8();
    v.mixerNodeAddr = r.i8();
    v.splitNodeMode = r.i8();
    v.mixerNodeMode = r.i8();
    v.splitNodeModeParam = r.reals(VNModelPresetTemplate::kNodeParamCount);
    v.mixerNodeModeParam = r.reals(VNModelPresetTemplate::kNodeParamCount);
    return commit(r, std::move(v), out);
}

bool readExp(QByteArrayView body, const PresetLayout &l, VNModelPresetExp &out)
{
    const int t = 4 * l.expPedalCount;
    PresetByteReader r(body);
    VNModelPresetExp v;
    v.expState = r.i8s(2);
    v.expTargetAlgorObjectList = r.i8s(t);
    v.expTargetAlgorEffectNum = r.i8s(t);
    v.expTargetAlgorMin = r.reals(t);
    v.expTargetAlgorMax = r.reals(t);
    v.expTargetAlgorCurve = r.reals(t);
    return commit(r, std::move(v), out);
}

bool readCtrl(QByteArrayView body, const PresetLayout &l, VNModelPresetCtrl &out)
{
    PresetByteReader r(body);
    VNModelPresetCtrl v;
    v.ctrlLED = r.u8s(l.ctrlCount);
    v.ctrlTargetSlot = r.u8s(l.ctrlCount * l.slotCount);
    return commit(r, std::move(v), out);
}

QByteArray writeSt(const PresetLayout &l)
{
    PresetByteWriter w;
    // items() gives the counts in the order in which readSt passes them to setItem.
    for (int v : l.items())
        w.i8(v);
    return w.take();
}

QByteArray writeInfo(const VNModelPresetInfo &in)
{
    PresetByteWriter w;
    // 4 + 17 + 20 + 50 + 10 bytes add up to kInfoSize.
    w.i32(in.version);
    w.text(in.name, 17);
    w.text(in.patchAuthorInfo, 20);
    w.text(in.info, 50);
    w.text(in.pathTypeinfo, 10);
    return w.take();
}

QByteArray writeKnob(const VNModelPresetQKnob &in)
{
    PresetByteWriter w;
    w.i8s(in.obj, 3);
    w.i8s(in.param, 3);
    return w.take();
}

QByteArray writeFs(const VNModelPresetFS &in, const PresetLayout &l)
{
    PresetByteWriter w;
    w.i8s(in.click, l.footswitchCount);
    w.i8s(in.hold, l.footswitchCount);
    w.i8s(in.comb, l.footswitchComboCount);
    return w.take();
}

QByteArray writeEffect(const VNModelPresetSlot &in, const PresetLayout &l)
{
    PresetByteWriter w;
    w.i8s(in.seq, l.slotCount);
    w.i8s(in.mod, l.slotCount);
    w.i32s(in.alg, l.slotCount);
    return w.take();
}

// The follow tail is written every time, so the body has sceneBaseSize plus sceneTailSize bytes.
// Missing parameters, volumes, tempos and empty flags go out as 0, missing states and mask entries
// as -1.
QByteArray writeScene(const VNModelPresetScene &in, const PresetLayout &l)
{
    const int s = l.sceneCount;
    const int n = l.slotCount;
    PresetByteWriter w;
    w.reals(in.effectSlotAlgroParam, s * n * 25, 0.0);
    w.i8s(in.effectSlotState, s * n);
    w.i16s(in.patchVol, s, 0);
    w.i16s(in.patchTempo, s, 0);
    w.i8s(in.empty, s, 0);
    w.i8(in.follow.vol);
    w.i8(in.follow.bpm);
    w.i8s(in.follow.sta, n);
    w.i8s(in.follow.para, 25 * n);
    return w.take();
}

QByteArray writeTemp(const VNModelPresetTemplate &in)
{
    PresetByteWriter w;
    w.i16s(in.inputSource, 2);
    w.i16s(in.outputSource, 2);
    w.reals(in.inputSourceParam, 2 * VNModelPresetTemplate::kParamsPerChain);
    w.reals(in.outputSourceParam, 2 * VNModelPresetTemplate::kParamsPerChain);
    w.i8(in.splitNodeAddr);
    w.i8(in.mixerNodeAddr);
    w.i8(in.splitNodeMode);
    w.i8(in.mixerNodeMode);
    w.reals(in.splitNodeModeParam, VNModelPresetTemplate::kNodeParamCount);
    w.reals(in.mixerNodeModeParam, VNModelPresetTemplate::kNodeParamCount);
    return w.take();
}

// A missing target gets -1 for object, effect number and curve, but 0 for min and max.
QByteArray writeExp(const VNModelPresetExp &in, const PresetLayout &l)
{
    const int t = 4 * l.expPedalCount;
    PresetByteWriter w;
    w.i8s(in.expState, 2);
    w.i8s(in.expTargetAlgorObjectList, t);
    w.i8s(in.expTargetAlgorEffectNum, t);
    w.reals(in.expTargetAlgorMin, t, 0.0);
    w.reals(in.expTargetAlgorMax, t, 0.0);
    w.reals(in.expTargetAlgorCurve, t);
    return w.take();
}

QByteArray writeCtrl(const VNModelPresetCtrl &in, const PresetLayout &l)
{
    PresetByteWriter w;
    // readCtrl takes unsigned bytes, so the usual fill of -1 would come back as 255; missing
    // entries are written as 0.
    w.i8s(in.ctrlLED, l.ctrlCount, 0);
    w.i8s(in.ctrlTargetSlot, l.ctrlCount * l.slotCount, 0);
    return w.take();
}

} // namespace PresetChunkCodec
