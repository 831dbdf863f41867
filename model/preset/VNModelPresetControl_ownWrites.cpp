#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

#include <algorithm>
#include <optional>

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

void VNModelPresetControl::writeEdit(quint32 address, const QByteArray &payload, int context, const QList<double> &extra)
{
    if (PresetEditOutbox::instance().write(address, payload)) {
        rememberOwnWrite(address, payload, context);
        m_ownWrites.last().extra = extra;
    }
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
    m_ownWrites.append({address, payload, context, previous, false, {}, 0});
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
    m_ownWrites.append({address, payload, 0, 0.0, true, {}, 0});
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
        // Older writes to the same target were confirmed before it or were
        // replaced in the send queue by a newer one. An older write to another
        // target should have been confirmed before it too, but a change made
        // on the unit may carry exactly the bytes of a write still on its way
        // and pass for its confirmation: the older write keeps its claim on
        // its own confirmation, yet is no longer applied again over changes
        // from the unit, and is forgotten at the next confirmation after this.
        const OwnWrite confirmed = w;
        for (qsizetype j = i; j >= 0; --j) {
            OwnWrite &o = m_ownWrites[j];
            if (j == i || sameTarget(o.address, o.payload, confirmed.address, confirmed.payload) || ++o.passed >= 2)
                m_ownWrites.removeAt(j);
        }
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
        if (!isSourceParam(w->address) || w->passed > 0)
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

// The slot a slot write or report is about, -1 for other addresses.
int slotOf(quint32 address, QByteArrayView payload)
{
    PresetByteReader r(payload);
    int slot = -1;
    switch (address) {
    case MessageAddress::slotModel: slot = r.u8(); break;
    case MessageAddress::slotParam:
    case MessageAddress::slotData: slot = r.i16(); break;
    case MessageAddress::sceneSlotParams: r.i16(); slot = r.i16(); break;
    case MessageAddress::slotFull:
    case MessageAddress::slotClear: slot = r.i32(); break;
    case MessageAddress::slotCopy: r.i16(); slot = r.i16(); break;
    default: return -1;
    }
    return r.ok() ? slot : -1;
}

// Writes and reports that set slot states besides their own target.
bool setsSlotStates(quint32 address)
{
    switch (address) {
    case MessageAddress::slotModel:
    case MessageAddress::slotData:
    case MessageAddress::slotFull:
    case MessageAddress::slotClear:
    case MessageAddress::slotCopy:
    case MessageAddress::sceneSlotStates: return true;
    default: return false;
    }
}

bool isSplitNode(quint32 address)
{
    return address == MessageAddress::splitMode || address == MessageAddress::splitNodeParam;
}

// The pedal entry (pedal × 4 + target slot) an expression write or report is
// about, -1 for other addresses.
int pedalEntryOf(quint32 address, QByteArrayView payload)
{
    PresetByteReader r(payload);
    int pedal = -1;
    int t = -1;
    switch (address) {
    case MessageAddress::expTarget:
    case MessageAddress::expControlParams: pedal = r.i8(); t = r.i8(); break;
    case MessageAddress::expRange: pedal = r.i16(); t = r.i16(); break;
    default: return -1;
    }
    return r.ok() && pedal >= 0 && t >= 0 && t < 4 ? pedal * 4 + t : -1;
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
        break;
    }
    if (sameTarget(writeAddress, written, replyAddress, reply))
        return true;
    // A change of a slot's model, data, state or parameters on the unit lies
    // under every write to that slot still on its way: the unit applies them
    // after it, in the order they were made.
    const int slot = slotOf(replyAddress, reply);
    if (slot >= 0 && slot == slotOf(writeAddress, written))
        return true;
    // The states of a scene travel whole; a write that set one slot's state
    // and a report of a scene's states overlap.
    if (setsSlotStates(replyAddress) && setsSlotStates(writeAddress)
        && (replyAddress == MessageAddress::sceneSlotStates || writeAddress == MessageAddress::sceneSlotStates))
        return true;
    // A split mode resets every split parameter.
    if (isSplitNode(replyAddress) && isSplitNode(writeAddress))
        return true;
    // A pedal's target sets the range of its entry.
    const int entry = pedalEntryOf(replyAddress, reply);
    return entry >= 0 && entry == pedalEntryOf(writeAddress, written);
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
        const bool affected = w.passed == 0 && changedBy(address, payload, w.address, w.payload);
        if (!affected)
            continue;
        if (w.address == MessageAddress::currentScene) {
            scene = static_cast<qint8>(w.payload.at(0));
            showSyncForms();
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
        if (reapplyAsTheUnitDoes(w))
            continue;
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
    // A refused reply leaves the model as it was, the pending writes' places
    // on their sources included.
    std::optional<VNModelPresetTemplate> routingBefore;
    if (newSources) {
        routingBefore = currentPreset->template_;
        undoPendingSourceParams();
    }
    const bool ok = (this->*(it->handler))(payload);
    if (!ok) {
        if (routingBefore && currentPreset)
            currentPreset->template_ = *routingBefore;
        return false;
    }
    if (currentPreset)
        reapplyPendingWrites(address, payload);
    return ok;
}

int VNModelPresetControl::sceneOfSlotReply() const
{
    return m_reapplying ? m_reapplying->context : scene;
}

bool VNModelPresetControl::reapplyAsTheUnitDoes(const OwnWrite &w)
{
    PresetByteReader r(w.payload);
    if (w.address == MessageAddress::slotModel) {
        // A model choice gives the slot the model's defaults in the write's
        // scene and starts it again from scene 0, as the unit does with it.
        const int slot = r.u8();
        const int category = r.i8();
        const int algorithm = r.i32();
        const int on = r.u8();
        if (!r.ok() || category < 0 || on != 1 || !validSlot(slot) || !validScene(w.context))
            return false;
        storeModelChoice(w.context, slot, category, algorithm);
        return true;
    }
    if (w.address == MessageAddress::expTarget && w.extra.size() == 3) {
        // The range the target gave the entry comes with it.
        const int pedal = r.i8();
        const int t = r.i8();
        const int target = r.i8();
        r.i8();
        r.i32();
        const int parameter = r.i8();
        if (!r.ok())
            return false;
        setExpControlAllParam(pedal, t, target, parameter);
        setExpRange(pedal, t, w.extra[0], w.extra[1], w.extra[2], false);
        return true;
    }
    return false;
}
