#include "model/preset/VNModelPresetControl_editsSupport.h"

#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetLink.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"

#include <QPointer>

PresetEditOutbox &PresetEditOutbox::instance()
{
    static PresetEditOutbox *outbox = new PresetEditOutbox();
    return *outbox;
}

PresetEditOutbox::PresetEditOutbox()
{
    m_timer.setSingleShot(true);
    // The pause is a minimum the unit needs: a coarse timer may fire 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PresetEditOutbox::pump);
}

bool PresetEditOutbox::write(quint32 address, const QByteArray &payload, Left left)
{
    if (m_queue.empty()) {
        const PresetLink::Sent sent = PresetLink::write(address, payload);
        if (left)
            left(sent);
        return sent.ok;
    }
    m_queue.push_back({0, address, payload, std::move(left)});
    return true;
}

void PresetEditOutbox::writeAfterPause(int pauseMs, quint32 address, const QByteArray &payload, Left left)
{
    // Writes still waiting when the unit goes belong to that unit's preset;
    // they must not reach the next unit that connects.
    if (!m_watchingDisconnect) {
        m_watchingDisconnect = true;
        VNDeviceManager::instance().addDisconnectHook(this, [this] { clear(); });
    }
    m_queue.push_back({pauseMs, address, payload, std::move(left)});
    if (m_queue.size() == 1)
        armFront();
}

void PresetEditOutbox::armFront()
{
    // Called when the front entry follows a write that has just left.
    m_timer.start(VNLinkTiming::ms(m_queue.front().pauseMs));
}

void PresetEditOutbox::pump()
{
    // The front entry's pause has passed; send it and every entry behind it
    // that needs no pause, up to the next one that does.
    while (!m_queue.empty()) {
        Entry e = std::move(m_queue.front());
        m_queue.pop_front();
        const PresetLink::Sent sent = PresetLink::write(e.address, e.payload);
        if (e.left)
            e.left(sent);
        if (!m_queue.empty() && m_queue.front().pauseMs > 0) {
            armFront();
            return;
        }
    }
}

void PresetEditOutbox::clear()
{
    m_timer.stop();
    m_queue.clear();
}

namespace {
QPointer<VNModelManagerCenter> &catalogueSlot()
{
    static QPointer<VNModelManagerCenter> slot;
    return slot;
}
bool &catalogueSet()
{
    static bool set = false;
    return set;
}
} // namespace

VNModelManagerCenter *presetEditCatalogue()
{
    if (catalogueSet())
        return catalogueSlot().data();
    return VNModelManagerCenter::sharedInstance();
}

void setPresetEditCatalogue(VNModelManagerCenter *catalogue)
{
    catalogueSlot() = catalogue;
    catalogueSet() = catalogue != nullptr;
}
