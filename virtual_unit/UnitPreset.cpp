/*
 * Builds, edits and serialises one preset. empty() sizes the lists from a VariantLayout;
 * toStream() writes nine chunks, each a type and a length followed by a body, and fromStream()
 * reads them back with the same counts, so a field changed in one must change in the other. Scene
 * edits go through changeSceneToNotEmpty(), which fills an unused scene and then has
 * setSceneFollow() clear the item's mask bit; follows() reads sceneUsed and the masks. The range
 * checks use the sizes of seq and volume, so a preset with empty lists refuses every slot and
 * scene.
 */
#include "UnitPreset.h"

#include <cstring>

namespace vu {

uint32_t UnitPreset::bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float UnitPreset::real(uint32_t b)
{
    // The unset pattern is a NaN as a float, which is not even equal to itself, so callers get -1
    // instead.
    if (b == 0xFFFFFFFFu)
        return -1.0f;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

bool UnitPreset::follows(int scene, int kind, int index) const
{
    // A scene not marked used has no values of its own, so it follows scene 0 whatever the masks
    // say.
    if (scene < 0 || scene >= sceneCount() || sceneUsed[static_cast<size_t>(scene)] != 1)
        return true;
    // For scene 2, m is 4: a mask of 0xFB lacks that bit, so the scene shows its own value; 0xFF
    // has it, so scene 0's is shown.
    const unsigned m = 1u << scene;
    switch (kind) {
    case 0: return (followVol & m) == m;
    case 1: return (followBpm & m) == m;
    case 2: return index >= 0 && index < static_cast<int>(followSta.size()) ? (followSta[static_cast<size_t>(index)] & m) == m : true;
    case 3: return index >= 0 && index < static_cast<int>(followPara.size()) ? (followPara[static_cast<size_t>(index)] & m) == m : true;
    default: return true;
    }
}

void UnitPreset::setSceneFollow(int scene, int kind, int index)
{
    if (scene < 0 || scene >= sceneCount())
        return;
    sceneUsed[static_cast<size_t>(scene)] = 1;
    // The masks are a byte wide, so the inverted bit is cut to eight bits: scene 2 gives 0xFB. A
    // layout can therefore have at most eight scenes.
    const auto clear = static_cast<uint8_t>(~(1u << scene));
    switch (kind) {
    case 0: followVol &= clear; break;
    case 1: followBpm &= clear; break;
    case 2:
        if (index >= 0 && index < static_cast<int>(followSta.size()))
            followSta[static_cast<size_t>(index)] &= clear;
        break;
    case 3:
        if (index >= 0 && index < static_cast<int>(followPara.size()))
            followPara[static_cast<size_t>(index)] &= clear;
        break;
    default: break;
    }
}

void UnitPreset::changeSceneToNotEmpty(int scene, int kind, int index)
{
    if (scene <= 0 || scene >= sceneCount())
        return;
    const auto s = static_cast<size_t>(scene);
    // Copy only once: a second copy would overwrite what the scene has gained since.
    if (sceneUsed[s] != 1) {
        volume[s] = volume[0];
        tempo[s] = tempo[0];
        const size_t n = seq.size();
        for (size_t j = 0; j < n; ++j)
            states[s * n + j] = states[j];
        // Each scene is one block of n * 25 words. With 12 slots that is 300, so scene 2 starts at
        // 600 and scene 0 at 0.
        for (size_t j = 0; j < n * kParams; ++j)
            params[s * n * kParams + j] = params[j];
        sceneUsed[s] = 1;
    }
    // The copy leaves the masks alone, so items other than this one go on following scene 0 if
    // they did before.
    setSceneFollow(scene, kind, index);
}

void UnitPreset::resetSlotFollow(int slot)
{
    if (slot < 0 || slot >= slotCount())
        return;
    // With all bits set, every scene shows scene 0's value again for this slot; the values stored
    // for those scenes stay in place.
    followSta[static_cast<size_t>(slot)] = 255;
    for (int k = 0; k < kParams; ++k)
        followPara[static_cast<size_t>(slot * kParams + k)] = 255;
}

UnitPreset UnitPreset::empty(const VariantLayout& l)
{
    UnitPreset p;
    const int N = l.slots, S = l.scenes, F = l.footswitches, K = l.footswitchCombos, E = l.expPedals, C = l.ctrls;
    p.fsClick.assign(F, -1);
    p.fsHold.assign(F, -1);
    p.fsComb.assign(K, -1);
    p.seq.resize(N);
    for (int i = 0; i < N; ++i)
        p.seq[i] = static_cast<int8_t>(i);
    p.mod.assign(N, -1);
    p.alg.assign(N, -1);
    p.params.assign(static_cast<size_t>(S) * N * kParams, 0xFFFFFFFFu);
    p.states.assign(static_cast<size_t>(S) * N, 0);
    p.volume.assign(S, 0);
    p.tempo.assign(S, 120);
    p.sceneUsed.assign(S, 0);
    // Needs a layout with at least one scene. The others count as empty until their first edit.
    p.sceneUsed[0] = 1;
    p.followSta.assign(N, 0xFF);
    p.followPara.assign(static_cast<size_t>(N) * kParams, 0xFF);
    const uint32_t hundred = bits(100.0f);
    p.splitParams = {hundred, hundred, bits(46.0f), 0, 0, 0, 0, 0, 0, 0};
    p.mixParams.assign(10, 0);
    p.expTarget.assign(4 * E, -1);
    p.expParam.assign(4 * E, -1);
    p.expMin.assign(4 * E, bits(0.0f));
    p.expMax.assign(4 * E, bits(100.0f));
    p.expCurve.assign(4 * E, bits(0.0f));
    p.ctrlLed.assign(C, 0);
    p.ctrlTarget.assign(static_cast<size_t>(C) * N, 0);
    return p;
}

namespace {

void chunkHead(ByteWriter& w, int type, size_t length)
{
    w.i32(type).i32(static_cast<int64_t>(length));
}

template <typename T>
void putBytes(ByteWriter& w, const std::vector<T>& v, size_t count)
{
    // The layout sets the count, not the vector: missing entries go out as 0 and surplus ones are
    // dropped, so the body keeps the length its head announced.
    for (size_t i = 0; i < count; ++i)
        w.u8(i < v.size() ? static_cast<int>(v[i]) : 0);
}

void putWords(ByteWriter& w, const std::vector<uint32_t>& v, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        w.i32(i < v.size() ? v[i] : 0);
}

template <typename T>
void getBytes(ByteReader& r, std::vector<T>& v, size_t count, bool isSigned)
{
    v.resize(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<T>(isSigned ? r.i8() : r.u8());
}

void getWords(ByteReader& r, std::vector<uint32_t>& v, size_t count)
{
    v.resize(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<uint32_t>(r.i32());
}

}  // namespace

Bytes UnitPreset::toStream(const VariantLayout& l) const
{
    const size_t N = l.slots, S = l.scenes, F = l.footswitches, K = l.footswitchCombos, E = l.expPedals,
                 C = l.ctrls;
    ByteWriter w;
    chunkHead(w, 0, 8);
    for (int v : l.items())
        w.u8(v);

    chunkHead(w, 1, 101);
    w.i32(version).text(name, 17).text(author, 20).text(info, 50).text(style, 10);

    chunkHead(w, 2, 6);
    for (int8_t v : knobObj)
        w.i8(v);
    putBytes(w, knobParam, 3);

    chunkHead(w, 3, 2 * F + K);
    putBytes(w, fsClick, F);
    putBytes(w, fsHold, F);
    putBytes(w, fsComb, K);

    chunkHead(w, 4, 6 * N);
    putBytes(w, seq, N);
    putBytes(w, mod, N);
    // A missing entry goes out as -1, as empty() marks an unplaced slot, not as 0.
    for (size_t i = 0; i < N; ++i)
        w.i32(i < alg.size() ? alg[i] : -1);

    // Each scene takes 100 N parameter bytes, N states and 5 bytes of volume, tempo and used flag;
    // the masks add 2 + N + 25 N. With 12 slots and 3 scenes that is 3 * 1217 + 314 = 3965.
    chunkHead(w, 5, S * (101 * N + 5) + 26 * N + 2);
    putWords(w, params, S * N * kParams);
    putBytes(w, states, S * N);
    for (size_t s = 0; s < S; ++s)
        w.i16(s < volume.size() ? volume[s] : 0);
    for (size_t s = 0; s < S; ++s)
        w.i16(s < tempo.size() ? tempo[s] : 0);
    putBytes(w, sceneUsed, S);
    w.u8(followVol).u8(followBpm);
    putBytes(w, followSta, N);
    putBytes(w, followPara, N * kParams);

    chunkHead(w, 6, 540);
    w.i16(inputSource[0]).i16(inputSource[1]).i16(outputSource[0]).i16(outputSource[1]);
    putWords(w, inputParams, 56);
    putWords(w, outputParams, 56);
    w.i8(splitAddr).i8(mixAddr).i8(splitMode).i8(mixMode);
    putWords(w, splitParams, 10);
    putWords(w, mixParams, 10);

    // Each pedal has four entries of two single bytes and three words, 4 * 14 = 56 bytes; the two
    // state bytes come on top.
    chunkHead(w, 7, 56 * E + 2);
    w.i8(expState[0]).i8(expState[1]);
    putBytes(w, expTarget, 4 * E);
    putBytes(w, expParam, 4 * E);
    putWords(w, expMin, 4 * E);
    putWords(w, expMax, 4 * E);
    putWords(w, expCurve, 4 * E);

    chunkHead(w, 8, C + C * N);
    putBytes(w, ctrlLed, C);
    putBytes(w, ctrlTarget, C * N);
    return w.take();
}

bool UnitPreset::fromStream(const Bytes& stream, const VariantLayout& l)
{
    const size_t N = l.slots, S = l.scenes, F = l.footswitches, K = l.footswitchCombos, E = l.expPedals,
                 C = l.ctrls;
    // Reading starts from a copy of this preset, so chunk types absent from the stream keep the
    // values they had.
    UnitPreset p = *this;
    size_t pos = 0;
    bool any = false;
    while (pos < stream.size()) {
        if (stream.size() - pos < 8)
            return false;
        ByteReader head(stream.data() + pos, 8);
        const int type = head.i32();
        const int32_t length = head.i32();
        pos += 8;
        // The sign is tested first because the cast would turn a negative length into a huge one.
        // Comparing with the bytes left, rather than adding to pos, cannot overflow.
        if (length < 0 || static_cast<size_t>(length) > stream.size() - pos || type < 0 || type > 8)
            return false;
        ByteReader r(stream.data() + pos, static_cast<size_t>(length));
        // pos moves by the announced length, so bytes a case does not read are skipped.
        pos += static_cast<size_t>(length);
        any = true;
        switch (type) {
        case 0: {
            const auto items = l.items();
            // Only the first six capacities size lists here, so the last two are not compared.
            for (int i = 0; i < 6; ++i)
                if (r.u8() != items[i])
                    return false;  // made for another variant's sizes
            break;
        }
        case 1:
            p.version = r.i32();
            p.name = r.text(17);
            p.author = r.text(20);
            p.info = r.text(50);
            p.style = r.text(10);
            break;
        case 2:
            for (auto& v : p.knobObj)
                v = static_cast<int8_t>(r.i8());
            getBytes(r, p.knobParam, 3, true);
            break;
        case 3:
            getBytes(r, p.fsClick, F, true);
            getBytes(r, p.fsHold, F, true);
            getBytes(r, p.fsComb, K, true);
            break;
        case 4:
            getBytes(r, p.seq, N, true);
            getBytes(r, p.mod, N, true);
            p.alg.resize(N);
            for (size_t i = 0; i < N; ++i)
                p.alg[i] = r.i32();
            break;
        case 5:
            getWords(r, p.params, S * N * kParams);
            getBytes(r, p.states, S * N, true);
            p.volume.resize(S);
            for (auto& v : p.volume)
                v = static_cast<int16_t>(r.i16());
            p.tempo.resize(S);
            for (auto& v : p.tempo)
                v = static_cast<int16_t>(r.i16());
            getBytes(r, p.sceneUsed, S, false);
            // The masks are optional: a chunk that ends after the used flags is accepted and keeps
            // the copy's masks. For 12 slots this tail is 314 bytes.
            if (r.ok() && r.remaining() >= 26 * N + 2) {
                p.followVol = static_cast<uint8_t>(r.u8());
                p.followBpm = static_cast<uint8_t>(r.u8());
                getBytes(r, p.followSta, N, false);
                getBytes(r, p.followPara, N * kParams, false);
            }
            break;
        case 6:
            // Elements of a braced list are evaluated left to right, so the two reads fill [0] and
            // then [1] in stream order.
            p.inputSource = {static_cast<int16_t>(r.i16()), static_cast<int16_t>(r.i16())};
            p.outputSource = {static_cast<int16_t>(r.i16()), static_cast<int16_t>(r.i16())};
            getWords(r, p.inputParams, 56);
            getWords(r, p.outputParams, 56);
            p.splitAddr = static_cast<int8_t>(r.i8());
            p.mixAddr = static_cast<int8_t>(r.i8());
            p.splitMode = static_cast<int8_t>(r.i8());
            p.mixMode = static_cast<int8_t>(r.i8());
            getWords(r, p.splitParams, 10);
            getWords(r, p.mixParams, 10);
            break;
        case 7:
            p.expState = {static_cast<int8_t>(r.i8()), static_cast<int8_t>(r.i8())};
            getBytes(r, p.expTarget, 4 * E, true);
            getBytes(r, p.expParam, 4 * E, true);
            getWords(r, p.expMin, 4 * E);
            getWords(r, p.expMax, 4 * E);
            getWords(r, p.expCurve, 4 * E);
            break;
        case 8:
            getBytes(r, p.ctrlLed, C, false);
            getBytes(r, p.ctrlTarget, C * N, false);
            break;
        }
        if (!r.ok())
            return false;
    }
    // An empty stream never enters the loop, so it has to be refused here.
    if (!any)
        return false;
    *this = std::move(p);
    return true;
}

}  // namespace vu
