#include "model/preset/VNModelPresetControl.h"

#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"

#include <algorithm>

// The record of the editor's own writes the unit has not yet confirmed, in
// the order they went to the library, then those still held in the edit
// outbox; a write the library's send queue replaced by a newer one to the
// same target leaves it at once, as it will never reach the unit.
// A reply confirms the oldest write on its way when it is aimed at the same
// target with the bytes that write carries; any other reply is a change made
// on the unit before the writes still on their way.
//
// The mirror applies an edit when it is made, so a confirmation carries
// nothing new for it. While own writes are on their way the controller also
// keeps the preset as the unit holds it: the mirror as it was before the first
// of them, with every confirmed write and every change made on the unit
// applied since. After a change made on the unit the mirror becomes that copy
// with the writes on their way applied on top, in the order they were made and
// as the unit will apply them when they arrive: a knob to the scene the unit
// then shows, a source parameter to the chain's source as it then is, a pedal
// target with the range of the model then at its position, a model choice
// with the defaults of the model and the assignments aimed at its position
// then.

namespace {

// A unit that never confirms must not make the record grow for ever.
constexpr qsizetype kMaxOwnWrites = 4096;

// Replies matching newer writes that an older write may wait through before it
// counts as refused by the unit (which confirms nothing it refuses): far more
// changes made on the unit than come while a full send queue drains.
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
    const quint64 id = holdOwnWrite(address, payload, false);
    PresetEditOutbox::instance().write(address, payload, [this, id](const PresetLink::Sent &s) { ownWriteLeft(id, s); });
}

void VNModelPresetControl::writeEditAfterPause(int pauseMs, quint32 address, const QByteArray &payload)
{
    const quint64 id = holdOwnWrite(address, payload, false);
    PresetEditOutbox::instance().writeAfterPause(pauseMs, address, payload,
                                                 [this, id](const PresetLink::Sent &s) { ownWriteLeft(id, s); });
}

quint64 VNModelPresetControl::holdOwnWrite(quint32 address, const QByteArray &payload, bool direct)
{
    if (m_ownWrites.size() >= kMaxOwnWrites)
        m_ownWrites.removeFirst();
    OwnWrite w;
    w.id = ++m_lastOwnWriteId;
    w.address = address;
    w.payload = payload;
    w.direct = direct;
    m_ownWrites.append(w);
    return w.id;
}

void VNModelPresetControl::ownWriteLeft(quint64 id, const PresetLink::Sent &sent)
{
    const auto byId = [this](auto match) {
        return std::find_if(m_ownWrites.begin(), m_ownWrites.end(), match) - m_ownWrites.begin();
    };
    const qsizetype at = byId([id](const OwnWrite &w) { return w.id == id; });
    if (at == m_ownWrites.size())
        return; // the record was dropped with its preset
    OwnWrite w = m_ownWrites.takeAt(at);
    if (!sent.ok)
        return; // it never reaches the unit
    if (sent.replaced >= 0) {
        const qsizetype old = byId([&](const OwnWrite &o) { return !o.held && o.sequence == sent.replaced; });
        if (old < m_ownWrites.size()) {
            // The mirror applied the replaced edit, and not all of it need be
            // undone by the newer one (the defaults of a model only the first
            // choice had): it becomes the unit's preset with the writes that
            // do go out on top. Not at once: the edit that made this write
            // may still be changing the mirror.
            if (!m_ownWrites[old].direct)
                rebuildMirrorSoon();
            m_ownWrites.removeAt(old);
        }
    }
    w.held = false;
    w.sequence = sent.sequence;
    m_ownWrites.insert(byId([](const OwnWrite &o) { return o.held; }), w);
}

void VNModelPresetControl::rebuildMirrorSoon()
{
    if (m_rebuildDue || !m_unitPreset)
        return;
    m_rebuildDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_rebuildDue)
                return;
            rebuildMirror();
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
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
    if (payload.isEmpty())
        return false;
    // Straight to the library: it may overtake edits held in the outbox.
    const quint64 id = holdOwnWrite(address, payload, true);
    const PresetLink::Sent sent = PresetLink::write(address, payload);
    ownWriteLeft(id, sent);
    if (!sent.ok)
        return false;
    *field = value;
    return true;
}

bool VNModelPresetControl::takeConfirmedWrite(quint32 address, QByteArrayView payload, OwnWrite *confirmed)
{
    for (qsizetype i = 0; i < m_ownWrites.size() && !m_ownWrites[i].held; ++i) {
        const OwnWrite w = m_ownWrites[i];
        if (!sameTarget(w.address, w.payload, address, payload) || !confirms(w.payload, payload))
            continue;
        if (i > 0) {
            // Older writes still wait, and the unit confirms in order: the
            // reply is a change made on the unit that carries exactly the
            // bytes of this write, which keeps its claim. Taken for its
            // confirmation, the older writes' own confirmations would later
            // land as changes made on the unit, without the rest of their
            // edit (a model's defaults, a pedal target's range). A write the
            // unit refused is never confirmed: after many replies that would
            // have been confirmations behind it, it holds up no more.
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (++m_ownWrites[j].passed >= kRefusedAfter)
                    m_ownWrites.removeAt(j);
            }
            return false;
        }
        m_ownWrites.removeAt(i);
        if (confirmed)
            *confirmed = w;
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
    m_rebuildDue = false;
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
    if (takeConfirmedWrite(address, payload, &confirmed)) {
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
        // The routing a template gives is new to the mirror, as is the
        // loss of a write the send queue replaced: it lays the writes on
        // their way over the unit's preset again.
        if (routingRecord || m_rebuildDue)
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
    case MessageAddress::sceneVolume:
    case MessageAddress::sceneTempo: {
        // As setVol and setBpmWithInt made it, and as the unit takes it: a
        // scene without values of its own first becomes a copy of scene 0.
        // A value reported from the unit's panel copies nothing.
        const int s = r.i16();
        const int value = r.i16();
        if (!r.ok() || !validScene(s))
            return;
        const bool volume = w.address == MessageAddress::sceneVolume;
        auto &values = volume ? currentPreset->scene.patchVol : currentPreset->scene.patchTempo;
        if (s >= values.size())
            return;
        changeSceneToNotEmpty(s, volume ? 0 : 1, s);
        values[s] = value;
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
