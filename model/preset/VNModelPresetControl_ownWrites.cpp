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
// While own writes are on their way the controller also keeps the preset as
// the unit holds it: the mirror as it was before the first of them, with every
// confirmed write and every other reply about the preset applied since. A
// reply that confirms nothing of ours (a change made on the unit's own
// controls, a routing summary, the routing a template gave) happened on the
// unit before the writes still on their way; it goes into that copy, and the
// mirror becomes the copy with those writes applied on top, in the order they
// were made and as the unit will apply them when they arrive: a knob to the
// scene the unit then shows, a source parameter to the chain's source as it
// then is, a pedal target with the range of the model then at its position,
// a model choice with the defaults of the model and the assignments aimed at
// its position then.

namespace {

// A unit that never confirms must not make the record grow for ever.
constexpr qsizetype kMaxOwnWrites = 4096;

// Replies matching newer writes that an older write may wait through before it
// counts as refused by the unit: far more changes made on the unit than come
// while a full send queue drains.
constexpr int kRefusedAfter = 64;

// The reply that confirms a write to this address: a template choice comes
// back as the routing it gives.
quint32 confirmingAddress(quint32 writeAddress)
{
    return writeAddress == MessageAddress::templateSelect ? quint32(MessageAddress::templateData) : writeAddress;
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

// Two writes to one target: the send queue puts the newer in the place of
// the older while that still waits.
bool sameWriteTarget(quint32 a, QByteArrayView pa, quint32 b, QByteArrayView pb)
{
    return a == b && selectorOf(a, pa) == selectorOf(b, pb);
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

void VNModelPresetControl::writeEdit(quint32 address, const QByteArray &payload)
{
    // The same write again while the last preset write is still unconfirmed
    // changes nothing the unit will hold: the send queue would put it in the
    // place of the first if that still waits, and the unit would then confirm
    // only one of the two, leaving no way to tell which. The mirror already
    // shows its value. A direct write between them may have overtaken both.
    for (qsizetype i = m_ownWrites.size() - 1; i >= 0; --i) {
        const OwnWrite &last = m_ownWrites[i];
        if (last.direct)
            continue;
        if (last.address == address && last.payload == payload)
            return;
        break;
    }
    if (PresetEditOutbox::instance().write(address, payload))
        rememberOwnWrite(address, payload);
}

void VNModelPresetControl::writeEditAfterPause(int pauseMs, quint32 address, const QByteArray &payload)
{
    PresetEditOutbox::instance().writeAfterPause(pauseMs, address, payload);
    rememberOwnWrite(address, payload);
}

void VNModelPresetControl::rememberOwnWrite(quint32 address, const QByteArray &payload)
{
    if (m_ownWrites.size() >= kMaxOwnWrites)
        m_ownWrites.removeFirst();
    m_ownWrites.append({address, payload, false, 0});
}

bool VNModelPresetControl::presetWritesPending() const
{
    return std::any_of(m_ownWrites.cbegin(), m_ownWrites.cend(), [](const OwnWrite &w) { return !w.direct; });
}

void VNModelPresetControl::keepUnitPreset()
{
    if (!currentPreset) {
        m_unitPreset.reset();
        return;
    }
    if (presetWritesPending() && m_unitPreset)
        return;
    m_unitPreset = std::make_unique<VNModelPreset>(*currentPreset);
    m_unitScene = scene;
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
    m_ownWrites.append({address, payload, true, 0});
    return true;
}

bool VNModelPresetControl::takeConfirmedWrite(quint32 address, QByteArrayView payload, OwnWrite *confirmed,
                                              bool *inOrder)
{
    for (qsizetype i = 0; i < m_ownWrites.size(); ++i) {
        const OwnWrite w = m_ownWrites[i];
        if (!sameTarget(w.address, w.payload, address, payload) || !confirms(w.payload, payload))
            continue;
        bool first = true;
        if (w.direct) {
            // A direct write may have overtaken older edits, so only its own
            // target's older writes are settled.
            for (qsizetype j = i; j >= 0; --j) {
                const OwnWrite &o = m_ownWrites[j];
                if (sameWriteTarget(o.address, o.payload, w.address, w.payload))
                    m_ownWrites.removeAt(j);
            }
        } else {
            // The unit applies and confirms the writes in the order they were
            // made. An older write to the same target that still waits never
            // reached it: the send queue replaced it by a newer one. An older
            // write to another target that still waits comes first: the reply
            // is then a change made on the unit that carries exactly the bytes
            // of this write, not its confirmation, and this write keeps its
            // claim on its own. Taken for a confirmation, it would settle the
            // older writes too early, and their own confirmations, read later as
            // changes made on the unit, would land without the rest of their
            // edit (a model's defaults, a pedal target's range).
            bool olderWaits = false;
            for (qsizetype j = 0; j < i; ++j) {
                const OwnWrite &o = m_ownWrites[j];
                if (!o.direct && !sameWriteTarget(o.address, o.payload, w.address, w.payload))
                    olderWaits = true;
            }
            if (olderWaits) {
                // A write the unit refused is never confirmed: after many
                // replies that would have been confirmations behind it, it is
                // forgotten so that it holds up no more.
                for (qsizetype j = i - 1; j >= 0; --j) {
                    OwnWrite &o = m_ownWrites[j];
                    if (!o.direct && !sameWriteTarget(o.address, o.payload, w.address, w.payload)
                        && ++o.passed >= kRefusedAfter)
                        m_ownWrites.removeAt(j);
                }
                return false;
            }
            // Older writes still recorded are to this target and never reached
            // the unit: the send queue replaced them.
            qsizetype at = i;
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (sameWriteTarget(m_ownWrites[j].address, m_ownWrites[j].payload, w.address, w.payload)) {
                    first = false;
                    m_ownWrites.removeAt(j);
                    --at;
                }
            }
            m_ownWrites.removeAt(at);
        }
        if (confirmed)
            *confirmed = w;
        if (inOrder)
            *inOrder = first;
        return true;
    }
    return false;
}

namespace {

bool isDrumItem(quint32 address)
{
    return address > MessageAddress::drumSettings && address <= MessageAddress::drumPlay;
}

} // namespace

void VNModelPresetControl::reapplyPendingDrumWrites()
{
    for (const OwnWrite &w : std::as_const(m_ownWrites)) {
        if (!isDrumItem(w.address))
            continue;
        const auto it = handlers().constFind(w.address);
        if (it == handlers().constEnd())
            continue;
        const quint32 outer = m_replyAddress;
        m_replyAddress = w.address;
        (this->*(it->handler))(w.payload);
        m_replyAddress = outer;
    }
}

void VNModelPresetControl::onUnitPreset(const std::function<void()> &f)
{
    struct Swap
    {
        VNModelPresetControl &c;
        void swap()
        {
            std::swap(c.currentPreset, c.m_unitPreset);
            std::swap(c.scene, c.m_unitScene);
        }
        explicit Swap(VNModelPresetControl &control) : c(control) { swap(); }
        ~Swap() { swap(); }
    } swapped(*this);
    f();
}

void VNModelPresetControl::rebuildMirror()
{
    if (!currentPreset || !m_unitPreset)
        return;
    // The preset's name and unsaved-changes flag are no business of the writes.
    VNModelPreset rebuilt = *m_unitPreset;
    rebuilt.info = currentPreset->info;
    rebuilt.change = currentPreset->change;
    *currentPreset = std::move(rebuilt);
    scene = m_unitScene;
    for (const OwnWrite &w : std::as_const(m_ownWrites)) {
        if (!w.direct)
            applyOwnWrite(w);
    }
    showSyncForms();
}

bool VNModelPresetControl::applyReply(quint32 address, QByteArrayView payload)
{
    const auto it = handlers().constFind(address);
    if (it == handlers().constEnd())
        return false;
    // A reply about the current preset while own writes are on their way: the
    // unit applied it before those writes, so it goes into the unit's preset,
    // and the mirror is that with the writes on top.
    const bool aboutPreset = currentPreset && (it->needsPreset || address == MessageAddress::currentScene);
    const bool underway = aboutPreset && m_unitPreset && presetWritesPending();
    // A template choice is confirmed with the routing it gives, which the
    // mirror learns only then.
    const bool routingRecord = address == MessageAddress::templateData;
    OwnWrite confirmed;
    bool inOrder = true;
    if (takeConfirmedWrite(address, payload, &confirmed, &inOrder)) {
        if (confirmed.direct)
            return true;
        if (!underway) {
            if (routingRecord)
                return (this->*(it->handler))(payload);
            return true;
        }
        bool ok = true;
        onUnitPreset([&] {
            if (routingRecord)
                ok = (this->*(it->handler))(payload);
            else
                applyOwnWrite(confirmed);
        });
        // Writes older than the one confirmed still wait (a change on the
        // unit carried the bytes of a newer one), or one never reached the
        // unit: the mirror lays the writes on their way over the unit's
        // preset again.
        if (routingRecord || !inOrder)
            rebuildMirror();
        // Everything the editor wrote is in: the mirror is what the unit holds.
        if (!presetWritesPending())
            m_unitPreset.reset();
        return ok;
    }
    if (underway) {
        bool ok = false;
        onUnitPreset([&] { ok = (this->*(it->handler))(payload); });
        if (!ok)
            return false;
        rebuildMirror();
        return true;
    }
    const bool ok = (this->*(it->handler))(payload);
    if (ok && (address == MessageAddress::drumSettings || isDrumItem(address)))
        reapplyPendingDrumWrites();
    return ok;
}

void VNModelPresetControl::applyOwnWrite(const OwnWrite &w)
{
    PresetByteReader r(w.payload);
    switch (w.address) {
    case MessageAddress::currentScene: {
        const int s = r.i8();
        if (r.ok() && validScene(s))
            scene = s;
        return;
    }
    case MessageAddress::slotModel: {
        const int s = r.u8();
        const int category = r.i8();
        const int algorithm = r.i32();
        const int on = r.u8();
        if (!r.ok() || !validSlot(s) || !validScene(scene))
            return;
        // The chain's delete switches the emptied slot off; the picker's NONE
        // is a choice without a model, and switches it on.
        if (category >= 0 || on != 0)
            storeModelChoice(scene, s, category, algorithm, on);
        else
            storeSlotCleared(scene, s, category, algorithm, on);
        return;
    }
    case MessageAddress::slotParam: {
        const int s = r.i16();
        const int k = r.i16();
        const double value = r.real();
        if (!r.ok() || !validSlot(s) || k < 0 || k >= kParamsPerSlot || !validScene(scene))
            return;
        setAlgParamValueWithScene(scene, s, k, value);
        storeSyncPartner(s, k, value);
        return;
    }
    case MessageAddress::expTarget: {
        const int pedal = r.i8();
        const int t = r.i8();
        const int target = r.i8();
        r.i8();
        r.i32();
        const int parameter = r.i8();
        if (r.ok())
            storeExpTarget(pedal, t, target, parameter);
        return;
    }
    case MessageAddress::templateSelect:
        // The routing it gives arrives with its confirmation.
        return;
    default: break;
    }
    const auto it = handlers().constFind(w.address);
    if (it == handlers().constEnd() || !it->needsPreset)
        return;
    const quint32 outer = m_replyAddress;
    m_replyAddress = w.address;
    (this->*(it->handler))(w.payload);
    m_replyAddress = outer;
}
