/*
 * Decodes replies from the unit and stores them in the preset that currentPreset points to. A
 * handler typically reads its fields with PresetByteReader, tests ok() together with the ranges,
 * and stores only then, so that a short payload changes nothing. While own writes are on their
 * way, applyReply runs these handlers with currentPreset and scene swapped for the unit's copy,
 * and applyOwnWrite reuses some of them to lay edits over the mirror. They must therefore reach
 * both through the members and keep no reference to them after returning. A false result makes
 * applyReply skip rebuilding the mirror.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetChunkCodec.h"
#include "model/preset/UnitLayout.h"

#include <QDebug>

// Replies that change the current preset's contents. The dispatcher calls
// those that need a preset only while one is loaded.

namespace {

constexpr int kParams = VNModelPresetControl::kParamsPerSlot;

// The routing handlers test a source with this before storing it, as it later takes part in the
// index that sourceParamIndex computes.
bool validSource(int source)
{
    return source >= 0 && source < VNModelPresetTemplate::kSourceCount;
}

// int16 chain, int16 source: the chain's entry of `sources`.
bool storeChainSource(QByteArrayView b, QList<int> &sources)
{
    PresetByteReader r(b);
    const int chain = r.i16();
    const int source = r.i16();
    // The length of the list decides which chains exist, so the same code serves inputs and
    // outputs.
    if (!r.ok() || chain < 0 || chain >= sources.size() || !validSource(source))
        return false;
    sources[chain] = source;
    return true;
}

// One int32 value into `field`.
bool storeInt32(QByteArrayView b, int &field)
{
    return PresetByteReader::oneInt32(b, [&field](int v) { field = v; });
}

// int32 k, real value: entry k of a node's parameters.
bool storeNodeParam(QByteArrayView b, QList<double> &params, bool logged)
{
    PresetByteReader r(b);
    const int k = r.i32();
    const double value = r.real();
    // An index past the end is refused; the list never grows here.
    if (!r.ok() || k < 0 || k >= params.size())
        return false;
    if (logged)
        qCDebug(lcModel).noquote() << QStringLiteral("analysisData:发送的数据详情：num:%1---value:%2").arg(k).arg(value);
    params[k] = value;
    return true;
}

} // namespace

// Parses the stream into a separate preset and hands it over only when it is complete, so a
// damaged stream leaves the loaded preset in place.
bool VNModelPresetControl::onPresetData(QByteArrayView b)
{
    // Whatever becomes of the preset, the unit's scene follows, so that the
    // start-up chain always moves on.
    struct SceneRequest
    {
        VNModelPresetControl *self;
        // Runs on every return, the early failures included. On success it runs after
        // askPresetModified, which keeps the two requests in the order the flag needs.
        ~SceneRequest() { self->requesetCurretScene(); }
    } sceneRequest{this};

    PresetByteReader r(b);
    const int presetIndex = r.i32();
    if (!r.ok() || presetIndex < 0 || presetIndex >= kPresetCount)
        return false;
    const QByteArrayView stream = r.rest();
    if (stream.isEmpty())
        return false;
    // Parsing works on a copy of the layout. The shared one is replaced only after an Ok result,
    // and before applyPreset, so that code run from there already sees the new layout.
    PresetLayout unitLayout = UnitLayout::current();
    auto preset = std::make_unique<VNModelPreset>(unitLayout);
    if (preset->readData(stream, unitLayout) != VNModelPreset::ParseResult::Ok)
        return false;
    // The unit's own preset, completely parsed: its chunk 0 is the unit's record.
    UnitLayout::set(unitLayout);
    if (!applyPreset(std::move(preset), presetIndex))
        return false;
    // The flag came over from the preset before; the unit's answer replaces it
    // ahead of the scene reply, upon which the pages take clicks again.
    askPresetModified();
    return true;
}

// Passes the stream on unparsed for export and leaves the loaded preset alone. toByteArray makes a
// copy of its own, because the view only borrows the reply's bytes.
bool VNModelPresetControl::onPresetTransfer(QByteArrayView b)
{
    PresetByteReader r(b);
    const int presetIndex = r.i32();
    if (!r.ok() || presetIndex < 0 || presetIndex >= kPresetCount)
        return false;
    qCDebug(lcModel) << "export presetIndex: " << presetIndex;
    Q_EMIT presetExport(presetIndex, r.rest().toByteArray());
    return true;
}

bool VNModelPresetControl::onPresetName(QByteArrayView b)
{
    PresetByteReader r(b);
    const int i = r.i32();
    if (!r.ok() || i < 0 || i >= kPresetCount)
        return false;
    const QString name = PresetByteReader::decodeText(r.rest());
    // The list and the loaded preset are updated independently: the list may still be shorter than
    // the location, and the location need not be the loaded one. The reply counts as handled even
    // if neither applies.
    if (i < presetList.size())
        presetList[i].name = name;
    if (i == index && currentPreset)
        currentPreset->info.name = name;
    return true;
}

// Stores nothing; patchBindStyle already puts the style into the list when it writes it.
bool VNModelPresetControl::onPresetStyle(QByteArrayView b)
{
    qCDebug(lcModel).noquote() << "VN_COMD_CODE_ADDR_PRESET_INFO_TYPE: " + PresetByteReader::byteList(b);
    return true;
}

bool VNModelPresetControl::onQuickKnobAssign(QByteArrayView b)
{
    PresetByteReader r(b);
    const int k = r.i8();
    const int target = r.i8();
    // The two unused fields must still be read to move the reader on: they fill bytes 2 to 6, and
    // the parameter is byte 7.
    r.i8(); // category, not kept
    r.i32(); // algorithm, not kept
    const int parameter = r.i8();
    auto &q = currentPreset->qKnob;
    // Targets and parameters are separate lists, so the knob must fit both before either is
    // changed.
    if (!r.ok() || k < 0 || k >= q.obj.size() || k >= q.param.size())
        return false;
    q.obj[k] = target;
    q.param[k] = parameter;
    return true;
}

bool VNModelPresetControl::onFootswitchSettings(QByteArrayView b)
{
    return PresetChunkCodec::readFs(b, layout(), currentPreset->fs);
}

bool VNModelPresetControl::onFootswitchFunctions(QByteArrayView b)
{
    auto &click = currentPreset->fs.click;
    // More functions than the variant has footswitches is not a reply for it.
    if (b.size() > layout().footswitchCount || b.size() > click.size())
        return false;
    // A shorter reply sets only the leading footswitches and leaves the rest. Bytes are taken as
    // signed, so FF is stored as -1.
    for (qsizetype i = 0; i < b.size(); ++i)
        click[i] = static_cast<qint8>(b[i]);
    return true;
}

bool VNModelPresetControl::onChainOrder(QByteArrayView b)
{
    const int n = layout().slotCount;
    auto &seq = currentPreset->slot.seq;
    // Bytes beyond the slot count are ignored, but a shorter reply is refused whole rather than
    // leaving a half-changed order.
    if (b.size() < n || seq.size() < n)
        return false;
    for (int i = 0; i < n; ++i)
        seq[i] = static_cast<qint8>(b[i]);
    return true;
}

// Stores only what the reply names: category, algorithm and the switch in the current scene. No
// parameter values travel with it. The editor's own model choices take another path,
// applyOwnWrite, when they are laid over a preset.
bool VNModelPresetControl::onSlotModel(QByteArrayView b)
{
    PresetByteReader r(b);
    const int s = r.u8();
    // An emptied slot comes back as category FF: a signed byte, -1.
    const int category = r.i8();
    const int algorithm = r.i32();
    const int on = r.u8();
    if (!r.ok() || !validSlot(s) || !validScene(scene))
        return false;
    setCategoryID(s, category);
    qCDebug(lcModel).noquote() << "data: " + PresetByteReader::byteList(b);
    setAlgIDWithSlotID(s, algorithm);
    setModelSwitch(scene, s, on, false);
    return true;
}

bool VNModelPresetControl::onSlotParam(QByteArrayView b)
{
    PresetByteReader r(b);
    const int s = r.i16();
    const int k = r.i16();
    const double value = r.real();
    if (!r.ok() || !validSlot(s) || k < 0 || k >= kParams || !validScene(scene))
        return false;
    setAlgParamValueWithScene(scene, s, k, value);
    // An algorithm of -1 marks a slot without a model, which has no partner knob to move.
    if (currentPreset->slot.alg[s] != -1) {
        // A tempo-sync switch moves its partner knob with it on the unit.
        storeSyncPartner(s, k, value);
        // The catalogue's hook is optional and is called only if one is set.
        if (m_catalogue.searchSync)
            m_catalogue.searchSync(s, k, value);
    }
    return true;
}

// Replaces a slot's model, switch and parameters in one go. Category and switch are int32 here,
// not single bytes as in onSlotModel, so the two readers are not interchangeable.
bool VNModelPresetControl::onSlotFull(QByteArrayView b)
{
    PresetByteReader r(b);
    const int s = r.i32();
    const int category = r.i32();
    const int on = r.i32();
    const int algorithm = r.i32();
    // The full set of values is read before anything is stored; a truncated reply cannot leave a
    // new model with the old model's values.
    const QList<double> params = r.reals(kParams);
    if (!r.ok() || !validSlot(s) || !validScene(scene))
        return false;
    setCategoryID(s, category);
    setAlgIDWithSlotID(s, algorithm);
    if (m_catalogue.resetSyncPartners)
        m_catalogue.resetSyncPartners(category, algorithm);
    setModelSwitch(scene, s, on, false);
    changePresetSelectParams(scene, s, params);
    resetSlotFollow(s);
    return true;
}

bool VNModelPresetControl::onChainInputSource(QByteArrayView b)
{
    return storeChainSource(b, currentPreset->template_.inputSource);
}

bool VNModelPresetControl::onChainOutputSource(QByteArrayView b)
{
    return storeChainSource(b, currentPreset->template_.outputSource);
}

bool VNModelPresetControl::onChainInputParam(QByteArrayView b)
{
    return storeSourceParamReply(b, true);
}

bool VNModelPresetControl::onChainOutputParam(QByteArrayView b)
{
    return storeSourceParamReply(b, false);
}

// Tests only that the fields were there. The chain and parameter index are passed to the
// template's setter, and its result becomes the result of the reply.
bool VNModelPresetControl::storeSourceParamReply(QByteArrayView b, bool input)
{
    PresetByteReader r(b);
    const int chain = r.i16();
    const int k = r.i16();
    const double value = r.real();
    if (!r.ok())
        return false;
    auto &t = currentPreset->template_;
    return input ? t.setInputSourceParam(chain, k, value, false) : t.setOutputSourceParam(chain, k, value, false);
}

bool VNModelPresetControl::onSplitNodePosition(QByteArrayView b)
{
    return storeInt32(b, currentPreset->template_.splitNodeAddr);
}

bool VNModelPresetControl::onMixNodePosition(QByteArrayView b)
{
    return storeInt32(b, currentPreset->template_.mixerNodeAddr);
}

// A change of mode also replaces the split parameters with that mode's defaults: mode 0 takes the
// first set, any other value the second. Parameter replies must be applied after the mode reply,
// or their values are lost. onMixMode, in contrast, keeps the mixer's parameters.
bool VNModelPresetControl::onSplitMode(QByteArrayView b)
{
    return PresetByteReader::oneInt32(b, [&t = currentPreset->template_](int mode) {
        t.splitNodeMode = mode;
        t.splitNodeModeParam = mode == 0 ? VNModelPresetTemplate::splitDefaultMode1Param()
                                         : VNModelPresetTemplate::splitDefaultMode2Param();
    });
}

bool VNModelPresetControl::onMixMode(QByteArrayView b)
{
    return storeInt32(b, currentPreset->template_.mixerNodeMode);
}

bool VNModelPresetControl::onSplitNodeParam(QByteArrayView b)
{
    return storeNodeParam(b, currentPreset->template_.splitNodeModeParam, true);
}

bool VNModelPresetControl::onMixNodeParam(QByteArrayView b)
{
    return storeNodeParam(b, currentPreset->template_.mixerNodeModeParam, false);
}

// Carries the routing without any parameter values: two int16 inputs, two int16 outputs and two
// single-byte node positions, 10 bytes in all.
bool VNModelPresetControl::onRoutingSummary(QByteArrayView b)
{
    PresetByteReader r(b);
    const QList<int> in = r.i16s(2);
    const QList<int> out = r.i16s(2);
    const int split = r.i8();
    const int mix = r.i8();
    if (!r.ok())
        return false;
    // All four sources are tested before the first is stored, so one bad source leaves the whole
    // routing unchanged.
    for (int s : in + out) {
        if (!validSource(s))
            return false;
    }
    auto &t = currentPreset->template_;
    t.inputSource = in;
    t.outputSource = out;
    t.splitNodeAddr = split;
    t.mixerNodeAddr = mix;
    return true;
}

bool VNModelPresetControl::onExpSettings(QByteArrayView b)
{
    return PresetChunkCodec::readExp(b, layout(), currentPreset->exp);
}

bool VNModelPresetControl::onExpTarget(QByteArrayView b)
{
    PresetByteReader r(b);
    const int pedal = r.i8();
    const int t = r.i8();
    const int target = r.i8();
    r.i8(); // category
    r.i32(); // algorithm
    const int parameter = r.i8();
    const auto &e = currentPreset->exp;
    // The target lists are flat with four entries per pedal: pedal 1, target 2 is entry 6. Without
    // the separate test of t, pedal 0 with target 5 would pass as pedal 1, target 1.
    const qsizetype j = qsizetype(pedal) * 4 + t;
    if (!r.ok() || pedal < 0 || t < 0 || t > 3 || j >= e.expTargetAlgorObjectList.size()
        || j >= e.expTargetAlgorEffectNum.size())
        return false;
    setExpControlAllParam(pedal, t, target, parameter);
    return true;
}

bool VNModelPresetControl::onExpRange(QByteArrayView b)
{
    PresetByteReader r(b);
    const int pedal = r.i16();
    const int t = r.i16();
    const double min = r.real();
    const double max = r.real();
    const double curve = r.real();
    // A short reply stops at ok(), before setExpRange is called; otherwise the setter's answer
    // decides.
    return r.ok() && setExpRange(pedal, t, min, max, curve, false);
}

// Checks only that two int16 fields are present and stores nothing.
bool VNModelPresetControl::onExpItem04(QByteArrayView b)
{
    PresetByteReader r(b);
    r.i16();
    r.i16();
    return r.ok();
}

bool VNModelPresetControl::onCtrlSwitches(QByteArrayView b)
{
    PresetByteReader r(b);
    const int c = r.i8();
    const int n = layout().slotCount;
    // After the leading index, at least one byte per slot must remain, as the rest is handed on as
    // the switch states.
    if (!r.ok() || c < 0 || c >= layout().ctrlCount || r.remaining() < n)
        return false;
    return setCtrlsSetting(c, r.rest());
}

bool VNModelPresetControl::onSceneVolume(QByteArrayView b)
{
    return storeSceneValue(b, 0, currentPreset->scene.patchVol);
}

bool VNModelPresetControl::onSceneTempo(QByteArrayView b)
{
    return storeSceneValue(b, 1, currentPreset->scene.patchTempo);
}

// int16 scene, int16 value: the scene's own volume (kind 0) or tempo (kind 1).
bool VNModelPresetControl::storeSceneValue(QByteArrayView b, int kind, QList<int> &values)
{
    PresetByteReader r(b);
    const int s = r.i16();
    const int value = r.i16();
    // The scene must be valid for the preset and also have an entry in the list passed in, since
    // the volume and tempo lists are separate.
    if (!r.ok() || !validScene(s) || s >= values.size())
        return false;
    // A value set on the unit itself only detaches that item: the unit copies
    // nothing from scene 0 into the scene, and neither does the mirror. (The
    // editor's own value copies scene 0 first, also when it is laid over the
    // unit's preset again: applyOwnWrite does that, not this handler.) Scene 0
    // follows no other scene: a value of it must not mark it as holding values
    // of its own.
    if (s != 0)
        setSceneFollow(s, kind, s);
    // Stored for scene 0 too; only the follow mark above is left out for it.
    values[s] = value;
    return true;
}

bool VNModelPresetControl::onSceneSlotStates(QByteArrayView b)
{
    PresetByteReader r(b);
    const int s = r.u8();
    const int n = layout().slotCount;
    const QList<int> states = r.i8s(n);
    auto &stored = currentPreset->scene.effectSlotState;
    // States lie scene after scene in one flat list. With 10 slots, scene 2 occupies entries 20 to
    // 29, so the list must hold at least 30.
    if (!r.ok() || !validScene(s) || stored.size() < qsizetype(s + 1) * n)
        return false;
    storeSceneStates(s, states);
    return true;
}

// The scene comes from the payload, so values can be stored for a scene other than the current
// one.
bool VNModelPresetControl::onSceneSlotParams(QByteArrayView b)
{
    PresetByteReader r(b);
    const int s = r.i16();
    const int slotId = r.i16();
    const QList<double> params = r.reals(kParams);
    if (!r.ok() || !validScene(s) || !validSlot(slotId))
        return false;
    changePresetSelectParams(s, slotId, params);
    return true;
}

// The source slot comes first in this payload, whereas copyPreset puts its target first.
bool VNModelPresetControl::onSlotCopy(QByteArrayView b)
{
    PresetByteReader r(b);
    const int from = r.i16();
    const int to = r.i16();
    if (!r.ok() || !validSlot(from) || !validSlot(to))
        return false;
    return parseSlot(from, to);
}

bool VNModelPresetControl::onSlotClear(QByteArrayView b)
{
    PresetByteReader r(b);
    // The payload names no scene, so the slot is cleared with the current one, which has to be
    // valid as well.
    const int slotId = r.i32();
    // The unit names the cleared slot by its id, not by its chain position.
    if (!r.ok() || !validSlot(slotId) || !validScene(scene))
        return false;
    return clearSlotWithoutSend(scene, slotId);
}

// All fields are read before parseSlotData is called, so it gets a complete slot or is not called
// at all.
bool VNModelPresetControl::onSlotData(QByteArrayView b)
{
    PresetByteReader r(b);
    const int slotId = r.i16();
    const int category = r.i8();
    const int state = r.i8();
    const int algorithm = r.i32();
    const QList<double> params = r.reals(kParams);
    if (!r.ok() || !validSlot(slotId))
        return false;
    return parseSlotData(slotId, category, state, algorithm, params, false);
}

// Changes nothing in the preset; the time only goes out through the slotTime signal.
bool VNModelPresetControl::onSlotDspTime(QByteArrayView b)
{
    PresetByteReader r(b);
    const int slotId = r.i32();
    const double time = r.real();
    if (!r.ok())
        return false;
    Q_EMIT slotTime(slotId, time);
    return true;
}

// Takes over a complete routing record, which is also how a template choice is confirmed:
// applyReply then runs this on the unit's copy and rebuilds the mirror from it.
bool VNModelPresetControl::onTemplateData(QByteArrayView b)
{
    qCDebug(lcModel).noquote() << "recvData: " + PresetByteReader::byteList(b);
    qCDebug(lcModel) << "recvData: " << b.size();
    PresetByteReader r(b);
    // The first 16 bytes are passed over unread; inputs start at byte 16, outputs at byte 20 and
    // the parameters at byte 24.
    r.skip(16);
    const QList<int> in = r.i16s(2);
    const QList<int> out = r.i16s(2);
    // Two chains with four values each: chain 0 has entries 0 to 3, chain 1 entries 4 to 7.
    const QList<double> inParams = r.reals(8);
    const QList<double> outParams = r.reals(8);
    const int split = r.i8();
    const int mix = r.i8();
    const int splitMode = r.i8();
    const int mixMode = r.i8();
    const QList<double> splitParams = r.reals(VNModelPresetTemplate::kNodeParamCount);
    const QList<double> mixParams = r.reals(VNModelPresetTemplate::kNodeParamCount);
    if (!r.ok())
        return false;
    // Only the parameters of each chain's current source travel; a source
    // outside 0..6 has no place for them.
    for (int s : in + out) {
        if (!validSource(s))
            return false;
    }
    auto &t = currentPreset->template_;
    // Tested before the first store, because the loop below indexes both lists without further
    // checks.
    if (t.inputSourceParam.size() < 2 * VNModelPresetTemplate::kParamsPerChain
        || t.outputSourceParam.size() < 2 * VNModelPresetTemplate::kParamsPerChain)
        return false;
    t.inputSource = in;
    t.outputSource = out;
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 4; ++k) {
            // For chain 1 and k = 2, entry 6 of the record goes to the place belonging to that
            // chain's new source. Values kept for its other sources stay as they were.
            t.inputSourceParam[VNModelPresetTemplate::sourceParamIndex(j, in[j], k)] = inParams[j * 4 + k];
            t.outputSourceParam[VNModelPresetTemplate::sourceParamIndex(j, out[j], k)] = outParams[j * 4 + k];
        }
    }
    t.splitNodeAddr = split;
    t.mixerNodeAddr = mix;
    // Mode and parameters are assigned directly from the same record, so the defaults that
    // onSplitMode would set do not come into play.
    t.splitNodeMode = splitMode;
    t.mixerNodeMode = mixMode;
    t.splitNodeModeParam = splitParams;
    t.mixerNodeModeParam = mixParams;
    return true;
}

bool VNModelPresetControl::onUserTemplateAck(QByteArrayView b)
{
    qCDebug(lcModel).noquote() << QStringLiteral("请求用户模板成功: ") + PresetByteReader::byteList(b);
    return true;
}

bool VNModelPresetControl::onUserTemplateNames(QByteArrayView b)
{
    constexpr int kNameSize = 12;
    // Names come in fixed records of 12 bytes: 36 bytes give three names, while 30 are refused
    // because the last record would be cut off. An empty payload is accepted and empties the list.
    if (b.size() % kNameSize != 0)
        return false;
    QStringList names;
    for (qsizetype at = 0; at < b.size(); at += kNameSize)
        names << PresetByteReader::decodeText(b.sliced(at, kNameSize));
    // The list is replaced as a whole, so names from an earlier reply do not linger.
    currentPreset->template_.userTemplateNames = names;
    return true;
}
