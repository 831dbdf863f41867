#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

#include <algorithm>

// The record of the editor's own preset writes that the unit has not yet
// confirmed. The unit applies writes in the order they arrive and confirms each
// under its own address, with the bytes it applied; a musician does not wait
// for that before the next edit. Each confirmation is matched to its write by
// target (address and selector) and order, and the mirror, which applied the
// edit when it was made, leaves it alone: applied late, it would undo newer
// edits of the same target or re-detach scenes that a newer edit re-attached.
// A reply that confirms nothing of ours is a change made on the unit itself and
// is applied; own writes of the same target still on their way are applied
// again on top of it, as the unit will apply them after it.

namespace {

// A unit that never confirms must not make the record grow for ever.
constexpr qsizetype kMaxOwnWrites = 4096;

// The reply that confirms a write to this address: a template choice comes
// back as the routing it gives.
quint32 confirmingAddress(quint32 writeAddress)
{
    return writeAddress == MessageAddress::templateSelect ? quint32(MessageAddress::templateData) : writeAddress;
}

bool isRouting(quint32 address)
{
    return (address & 0xFFFF0000u) == 0x01050000u;
}

QByteArrayView selectorOf(quint32 address, QByteArrayView payload)
{
    const qsizetype n = MessageAddress::selectorLength(int32_t(address));
    return payload.first(std::min(n, payload.size()));
}

bool sameTarget(quint32 writeAddress, QByteArrayView written, quint32 replyAddress, QByteArrayView reply)
{
    if (confirmingAddress(writeAddress) != replyAddress)
        return false;
    if (writeAddress == MessageAddress::templateSelect)
        return true;
    return selectorOf(writeAddress, written) == selectorOf(writeAddress, reply);
}

// The unit confirms with the bytes it read: the whole write, its leading part
// (a quick-knob parameter comes back in one byte), or the write widened into
// the reply's layout (a scene index comes back as two int16 fields; a template
// choice as its id before the routing record).
bool confirms(QByteArrayView written, QByteArrayView reply)
{
    if (written.isEmpty() || reply.isEmpty())
        return false;
    return written.startsWith(reply) || reply.startsWith(written);
}

} // namespace

void VNModelPresetControl::writeEdit(quint32 address, const QByteArray &payload, int context)
{
    if (PresetEditOutbox::instance().write(address, payload))
        rememberOwnWrite(address, payload, context);
}

void VNModelPresetControl::writeEditAfterPause(int pauseMs, quint32 address, const QByteArray &payload, int context)
{
    PresetEditOutbox::instance().writeAfterPause(pauseMs, address, payload);
    rememberOwnWrite(address, payload, context);
}

void VNModelPresetControl::writeSourceParam(quint32 address, const QByteArray &payload, int source, double previous)
{
    if (PresetEditOutbox::instance().write(address, payload))
        rememberOwnWrite(address, payload, source, previous);
}

void VNModelPresetControl::rememberOwnWrite(quint32 address, const QByteArray &payload, int context, double previous)
{
    if (m_ownWrites.size() >= kMaxOwnWrites)
        m_ownWrites.removeFirst();
    m_ownWrites.append({address, payload, context, previous});
}

bool VNModelPresetControl::writeDrumItem(quint32 address, int value)
{
    auto &drum = GlobalDataStruct::sharedInstance().drum;
    int *field = nullptr;
    switch (address) {
    case MessageAddress::drumSync: field = &drum.sync; break;
    case MessageAddress::drumVolume: field = &drum.volume; break;
    case MessageAddress::drumTempo: field = &drum.bpm; break;
    case MessageAddress::drumPattern: field = &drum.pattern; break;
    case MessageAddress::drumPlay: field = &drum.play; break;
    default: return false;
    }
    const QByteArray payload =
        GlobalDataStruct::controlPayload(address, value, address == MessageAddress::drumTempo ? 2 : 1);
    if (payload.isEmpty() || !PresetLink::write(address, payload))
        return false;
    *field = value;
    if (m_ownWrites.size() >= kMaxOwnWrites)
        m_ownWrites.removeFirst();
    m_ownWrites.append({address, payload, 0, 0.0, true});
    return true;
}

bool VNModelPresetControl::takeConfirmedWrite(quint32 address, QByteArrayView payload)
{
    for (qsizetype i = 0; i < m_ownWrites.size(); ++i) {
        const OwnWrite &w = m_ownWrites[i];
        if (!sameTarget(w.address, w.payload, address, payload) || !confirms(w.payload, payload))
            continue;
        // The unit takes writes in the order they were made and confirms them
        // in that order: an older write still waiting was never applied (the
        // send queue replaced it by a newer one to the same target, or the
        // unit refused it) and will never be confirmed. A direct write may
        // have overtaken older edits, so only its own target's are settled.
        if (w.direct) {
            const quint32 target = w.address;
            const QByteArray written = w.payload;
            for (qsizetype j = i; j >= 0; --j) {
                const OwnWrite &o = m_ownWrites[j];
                if (sameTarget(o.address, o.payload, target, written))
                    m_ownWrites.removeAt(j);
            }
            return true;
        }
        m_ownWrites.remove(0, i + 1);
        return true;
    }
    return false;
}

namespace {

bool isSourceParam(quint32 address)
{
    return address == MessageAddress::chainInputParam || address == MessageAddress::chainOutputParam;
}

} // namespace

void VNModelPresetControl::undoPendingSourceParams()
{
    // A source parameter was stored on the source the mirror knew when it was
    // made; a routing record or summary from the unit may show that the unit
    // has another one. What the writes replaced comes back, newest first,
    // before the reply is applied; they are then made again on its sources.
    auto &t = currentPreset->template_;
    for (auto w = m_ownWrites.crbegin(); w != m_ownWrites.crend(); ++w) {
        if (!isSourceParam(w->address))
            continue;
        PresetByteReader r(w->payload);
        const int chain = r.i16();
        const int k = r.i16();
        auto &params = w->address == MessageAddress::chainInputParam ? t.inputSourceParam : t.outputSourceParam;
        const int at = VNModelPresetTemplate::sourceParamIndex(chain, w->context, k);
        if (r.ok() && at >= 0 && at < params.size())
            params[at] = w->previous;
    }
}

namespace {

bool isDrumItem(quint32 address)
{
    return address > MessageAddress::drumSettings && address <= MessageAddress::drumPlay;
}

// Whether a reply from the unit changed what this own write set, so that the
// write, still on its way, must be applied again on top of the reply. A
// routing record replaces every routing value. A routing summary replaces the
// chains' sources and the node places; the unit sends one after each of them
// it applies, and its sources may differ from the mirror's (the unit ties
// chain B's input to chain A when a split node appears), so the source
// parameters still on their way land where the summary's sources put them.
// A drum record replaces every drum item.
// Otherwise only the reply's own target changed.
bool changedBy(quint32 replyAddress, QByteArrayView reply, quint32 writeAddress, QByteArrayView written)
{
    switch (replyAddress) {
    case MessageAddress::drumSettings:
        // The whole drum record may have left the unit before a drum write
        // reached it (a repeated start-up request, answered late).
        return isDrumItem(writeAddress);
    case MessageAddress::templateData:
        return isRouting(writeAddress);
    case MessageAddress::routingSummary:
        return writeAddress == MessageAddress::chainInputSource || writeAddress == MessageAddress::chainOutputSource
            || isSourceParam(writeAddress) || writeAddress == MessageAddress::splitNodePosition
            || writeAddress == MessageAddress::mixNodePosition;
    default:
        return sameTarget(writeAddress, written, replyAddress, reply);
    }
}

// Replies that tell the chains' sources, on which the place of every source
// parameter depends.
bool reportsSources(quint32 address)
{
    return address == MessageAddress::templateData || address == MessageAddress::routingSummary;
}

} // namespace

void VNModelPresetControl::reapplyPendingWrites(quint32 address, QByteArrayView payload)
{
    const bool newSources = reportsSources(address);
    auto &t = currentPreset->template_;
    for (OwnWrite &w : m_ownWrites) {
        const bool affected = changedBy(address, payload, w.address, w.payload);
        if (!affected)
            continue;
        if (w.address == MessageAddress::currentScene) {
            scene = static_cast<qint8>(w.payload.at(0));
            continue;
        }
        if (newSources && isSourceParam(w.address)) {
            // Made again on the chain's source as it now is, remembered so.
            PresetByteReader r(w.payload);
            const int chain = r.i16();
            const int k = r.i16();
            const double value = r.real();
            const bool input = w.address == MessageAddress::chainInputParam;
            const QList<int> &sources = input ? t.inputSource : t.outputSource;
            auto &params = input ? t.inputSourceParam : t.outputSourceParam;
            const int source = chain >= 0 && chain < sources.size() ? sources[chain] : -1;
            const int at = VNModelPresetTemplate::sourceParamIndex(chain, source, k);
            if (!r.ok() || at < 0 || at >= params.size())
                continue;
            w.context = source;
            w.previous = params[at];
            params[at] = value;
            continue;
        }
        const auto it = handlers().constFind(w.address);
        if (it == handlers().constEnd())
            continue;
        // Handlers that read the reply's address read the write's instead.
        const quint32 outer = m_replyAddress;
        m_replyAddress = w.address;
        m_reapplying = &w;
        (this->*(it->handler))(w.payload);
        m_reapplying = nullptr;
        m_replyAddress = outer;
    }
}

bool VNModelPresetControl::applyReply(quint32 address, QByteArrayView payload)
{
    const auto it = handlers().constFind(address);
    if (it == handlers().constEnd())
        return false;
    // A template choice is confirmed with the routing it gives, which the
    // mirror learns only then; routing edits made after it stay on top.
    const bool routingRecord = address == MessageAddress::templateData;
    if (takeConfirmedWrite(address, payload) && !routingRecord)
        return true;
    const bool newSources = reportsSources(address) && currentPreset;
    if (newSources)
        undoPendingSourceParams();
    const bool ok = (this->*(it->handler))(payload);
    if ((ok || newSources) && currentPreset)
        reapplyPendingWrites(address, payload);
    return ok;
}

int VNModelPresetControl::sceneOfSlotReply() const
{
    return m_reapplying ? m_reapplying->context : scene;
}
