/*
 * Keeps the editor's mirror of the routing in currentPreset->template_ and sends its changes to
 * the unit. A setter with send set calls keepUnitPreset while the mirror still holds the old
 * value, then stores the new one, then passes the payload to writeEdit. With send false only the
 * mirror changes. A setter that returns false has stored and sent nothing, while the getters
 * answer 0.0 where there is no value. Selecting a template leaves the mirror alone until the unit
 * answers.
 */
#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/ModelLog.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

#include <QDebug>

// The routing section of the current preset: chain sources and destinations
// with their parameters, the split and mix nodes, and the routing templates.
// Each setter stores the value and, where asked, writes it to the unit.

namespace {
using Tmpl = VNModelPresetTemplate;

bool validChain(int chain)
{
    return chain == 0 || chain == 1;
}

bool validSource(int source)
{
    return source >= 0 && source < Tmpl::kSourceCount;
}

// A node stands in row A in front of chain position 0..5, or behind it at 6
// (the end of the row); -1 places none. The unit takes no other place.
bool validNodePlace(int position)
{
    return position >= -1 && position <= 6;
}

// Two upper bounds apply: the fixed parameter count and the real length of the list. The second
// keeps a short or empty list from being read past its end.
bool validNodeParam(const QList<double> &params, int i)
{
    return i >= 0 && i < Tmpl::kNodeParamCount && i < params.size();
}

// The chain goes first and the value second, both as int16. Both source setters share this layout,
// so a change here alters both writes.
QByteArray chainValue(int chain, int value)
{
    PresetByteWriter w;
    w.i16(chain);
    w.i16(value);
    return w.data();
}

QByteArray int32Value(int value)
{
    PresetByteWriter w;
    w.i32(value);
    return w.data();
}

QByteArray nodeParam(int i, double value)
{
    PresetByteWriter w;
    w.i32(i);
    w.real(value);
    return w.data();
}

// Parameter k of the chain's current source, or -1 when chain, source or k lie
// outside 0..1, 0..6 and 0..3.
int sourceParamAt(const QList<int> &sources, const QList<double> &params, int chain, int k)
{
    // The chain must be checked before sources[chain] is read. The source found there goes into
    // the index, so the same k can lead to another element once the chain's source changes.
    if (!validChain(chain) || chain >= sources.size())
        return -1;
    const int at = Tmpl::sourceParamIndex(chain, sources[chain], k);
    return at >= 0 && at < params.size() ? at : -1;
}

QByteArray sourceParamPayload(int chain, int k, double value)
{
    PresetByteWriter w;
    w.i16(chain);
    w.i16(k);
    w.real(value);
    return w.data();
}

// Looks up the element and stores the value in one step; a bad chain or k returns false with
// params unchanged. A caller that writes the edit itself must pass send as false, as the two
// setters below do, or the value would be handed over for sending twice.
bool storeSourceParam(const QList<int> &sources, QList<double> &params, quint32 address, int chain, int k,
                      double value, bool send)
{
    const int at = sourceParamAt(sources, params, chain, k);
    if (at < 0)
        return false;
    params[at] = value;
    if (send) {
        // The unit applies k to the chain's current source.
        PresetByteWriter w;
        w.i16(chain);
        w.i16(k);
        w.real(value);
        PresetEditOutbox::instance().write(address, w.data());
    }
    return true;
}
} // namespace

// Only the source number changes; the parameter list stays as it is. Later parameter calls for
// this chain look the source up again and so work on the new source's values. Set the source
// first, then its parameters.
bool VNModelPresetControl::setInputSource(int chain, int source, bool send)
{
    if (!currentPreset || !validChain(chain) || !validSource(source))
        return false;
    auto &t = currentPreset->template_;
    if (chain >= t.inputSource.size())
        return false;
    // Comes after the checks, so a refused call never gets here, and before the store, so the old
    // source is still in the mirror.
    if (send)
        keepUnitPreset();
    t.inputSource[chain] = source;
    if (send)
        writeEdit(MessageAddress::chainInputSource, chainValue(chain, source));
    return true;
}

bool VNModelPresetControl::setOutputSource(int chain, int source, bool send)
{
    if (!currentPreset || !validChain(chain) || !validSource(source))
        return false;
    auto &t = currentPreset->template_;
    if (chain >= t.outputSource.size())
        return false;
    if (send)
        keepUnitPreset();
    t.outputSource[chain] = source;
    if (send)
        writeEdit(MessageAddress::chainOutputSource, chainValue(chain, source));
    return true;
}

// storeSourceParam checks and stores in one go, which leaves no gap between the two.
// keepUnitPreset therefore has to run before it, or the mirror would already hold the new value.
bool VNModelPresetControl::setInputSourceParam(int chain, int k, double value, bool send)
{
    if (!currentPreset)
        return false;
    if (send)
        keepUnitPreset();
    auto &t = currentPreset->template_;
    if (!storeSourceParam(t.inputSource, t.inputSourceParam, MessageAddress::chainInputParam, chain, k, value, false))
        return false;
    // The unit applies k to the chain's source as it is when the write arrives.
    if (send)
        writeEdit(MessageAddress::chainInputParam, sourceParamPayload(chain, k, value));
    return true;
}

// Takes the same path as the input side, but with the output lists and address: the chain's output
// source decides which element k means.
bool VNModelPresetControl::setOutputSourceParam(int chain, int k, double value, bool send)
{
    if (!currentPreset)
        return false;
    if (send)
        keepUnitPreset();
    auto &t = currentPreset->template_;
    if (!storeSourceParam(t.outputSource, t.outputSourceParam, MessageAddress::chainOutputParam, chain, k, value,
                          false))
        return false;
    if (send)
        writeEdit(MessageAddress::chainOutputParam, sourceParamPayload(chain, k, value));
    return true;
}

// 0.0 can be a stored value or mean that there is no preset or no such parameter; the caller
// cannot tell these apart.
double VNModelPresetControl::getInputSourceParam(int chain, int k) const
{
    if (!currentPreset)
        return 0.0;
    const auto &t = currentPreset->template_;
    const int at = sourceParamAt(t.inputSource, t.inputSourceParam, chain, k);
    return at < 0 ? 0.0 : t.inputSourceParam[at];
}

double VNModelPresetControl::getOutputSourceParam(int chain, int k) const
{
    if (!currentPreset)
        return 0.0;
    const auto &t = currentPreset->template_;
    const int at = sourceParamAt(t.outputSource, t.outputSourceParam, chain, k);
    return at < 0 ? 0.0 : t.outputSourceParam[at];
}

// A position of -1 is stored and sent like any other place; it is not treated as an error.
bool VNModelPresetControl::setSplitNodeAddr(int position, bool send)
{
    if (!currentPreset || !validNodePlace(position))
        return false;
    if (send)
        keepUnitPreset();
    currentPreset->template_.splitNodeAddr = position;
    if (send)
        writeEdit(MessageAddress::splitNodePosition, int32Value(position));
    return true;
}

bool VNModelPresetControl::setMixNodeAddr(int position, bool send)
{
    if (!currentPreset || !validNodePlace(position))
        return false;
    if (send)
        keepUnitPreset();
    currentPreset->template_.mixerNodeAddr = position;
    if (send) {
        qCDebug(lcModel).noquote() << "send mixNodeAddr: " + QString::number(position);
        writeEdit(MessageAddress::mixNodePosition, int32Value(position));
    }
    return true;
}

// There is no send argument: every call writes to the unit. Mode 0 takes the first set of
// defaults, any other mode the second. Sending the mode already set also resets the parameters, so
// setSplitMode(0) in mode 0 discards edited values.
bool VNModelPresetControl::setSplitMode(int mode)
{
    if (!currentPreset)
        return false;
    keepUnitPreset();
    // The unit resets the split parameters with every mode it is sent, and so
    // does the mirror.
    auto &t = currentPreset->template_;
    t.splitNodeMode = mode;
    t.splitNodeModeParam = mode == 0 ? VNModelPresetTemplate::splitDefaultMode1Param()
                                     : VNModelPresetTemplate::splitDefaultMode2Param();
    writeEdit(MessageAddress::splitMode, int32Value(mode));
    return true;
}

// i counts within the list that setSplitMode put in place for the current mode. Set the mode first
// and the parameters after it, since a mode change replaces the whole list.
bool VNModelPresetControl::setSplitNodeParam(int i, double value, bool send)
{
    if (!currentPreset || !validNodeParam(currentPreset->template_.splitNodeModeParam, i))
        return false;
    if (send)
        keepUnitPreset();
    currentPreset->template_.splitNodeModeParam[i] = value;
    if (send)
        writeEdit(MessageAddress::splitNodeParam, nodeParam(i, value));
    return true;
}

bool VNModelPresetControl::setMixNodeParam(int i, double value, bool send)
{
    if (!currentPreset || !validNodeParam(currentPreset->template_.mixerNodeModeParam, i))
        return false;
    if (send)
        keepUnitPreset();
    currentPreset->template_.mixerNodeModeParam[i] = value;
    if (send)
        writeEdit(MessageAddress::mixNodeParam, nodeParam(i, value));
    return true;
}

double VNModelPresetControl::getSplitNodeParam(int i) const
{
    if (!currentPreset || !validNodeParam(currentPreset->template_.splitNodeModeParam, i))
        return 0.0;
    return currentPreset->template_.splitNodeModeParam[i];
}

double VNModelPresetControl::getMixNodeParam(int i) const
{
    if (!currentPreset || !validNodeParam(currentPreset->template_.mixerNodeModeParam, i))
        return 0.0;
    return currentPreset->template_.mixerNodeModeParam[i];
}

// Answers false only when the second chain's source is known to be 5 or 6. Without a preset, or
// with fewer than two sources in the list, the answer is true.
bool VNModelPresetControl::hasInputB() const
{
    if (!currentPreset || currentPreset->template_.inputSource.size() < 2)
        return true;
    const int b = currentPreset->template_.inputSource[1];
    return b != 5 && b != 6;
}

// The mirror is not touched here, so until the unit's answer has been handled the getters still
// give the old routing.
void VNModelPresetControl::setEffectData(int id)
{
    // The unit answers with the routing the template gives; see the record
    // of own writes.
    keepUnitPreset();
    writeEdit(MessageAddress::templateSelect, int32Value(id));
}

void VNModelPresetControl::setUserTmplate(int slot, const QString &name)
{
    // Five user places, ids 5..9 on the unit.
    if (slot < 0 || slot > 4)
        return;
    // Slot 2, for example, goes out as id 7. The current preset does not change, so this write
    // goes to the outbox directly, without keepUnitPreset or writeEdit.
    PresetByteWriter w;
    w.i32(slot + 5);
    w.text(name, 12);
    PresetEditOutbox::instance().write(MessageAddress::userTemplateSave, w.data());
}

void VNModelPresetControl::getUserTemplateList()
{
    PresetLink::request(MessageAddress::userTemplateNames);
}
