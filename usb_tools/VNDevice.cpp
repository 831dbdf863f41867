#include "usb_tools/VNDevice.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>

#include <atomic>
#include <exception>

#include "model/MessageAddress.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkLog.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/VNMessageManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

VNDevice::ReplyHandler& replyHandler()
{
    static VNDevice::ReplyHandler handler;
    return handler;
}

std::atomic<quint64> gNextSerial{1};
std::atomic<bool> gEagerQueuePump{true};

int64_t monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A pump may be stopped from inside its own tick; let the event loop delete it.
void endTimer(QTimer*& timer)
{
    if (timer == nullptr)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

} // namespace

void VNDevice::setReplyHandler(ReplyHandler handler)
{
    replyHandler() = std::move(handler);
}

VNDevice::VNDevice(const QString& name, QObject* parent)
    : QObject(parent), m_name(name), m_receivePort(std::make_unique<VNReceivePort>()),
      m_serial(gNextSerial.fetch_add(1))
{
    VNQueuePump::Hooks hooks;
    hooks.step = [this] {
        if (m_handle != nullptr)
            DeviceManager::instance().timerCallback(m_handle, 0);
    };
    hooks.queueState = [this](VNQueuePump::QueueState& state) {
        int32_t length = 0, unsent = 0;
        if (m_handle == nullptr || !DeviceManager::instance().sendQueueState(m_handle, length, unsent))
            return false;
        state.length = length;
        state.unsent = unsent;
        return true;
    };
    hooks.arm = [this](int firstMs, int periodMs) { armQueueTimer(firstMs, periodMs); };
    hooks.disarm = [this] { disarmQueueTimer(); };
    hooks.nowMs = [] { return monotonicMs(); };
    // Everything sent has left: the records of sent requests are done with.
    hooks.drained = [this] { m_tasks.clear(); };
    m_queuePump = std::make_unique<VNQueuePump>(VNLinkTiming::ms(VNLinkTiming::queuePumpMs), std::move(hooks));
}

VNDevice::~VNDevice()
{
    dispose();
}

VNFieldMap VNDevice::defaultRequestMap()
{
    return VNFieldMap{{QStringLiteral("data"), VNMapDataEle(0, QStringLiteral("charArray"), VNMapDataEle::List{})}};
}

VNMIDIMessageTask VNDevice::requestMessage(int32_t address, const VNFieldMap& data)
{
    return sendMIDIMessage(address, data, kindRequest);
}

VNMIDIMessageTask VNDevice::sendMessage(int32_t address, const VNFieldMap& data)
{
    return sendMIDIMessage(address, data, kindWrite);
}

VNMIDIMessageTask VNDevice::sendMIDIMessage(int32_t address, const VNFieldMap& data, int kind)
{
    VNMIDIMessageTask record;
    record.address = address;
    record.data = data;
    record.kind = kind;
    if (m_handle == nullptr)
        return record;

    // Encode before anything else changes: a payload that cannot be encoded
    // sends nothing and leaves the records as they were.
    QString error;
    const auto bytes = VNMessageManager::tryMakeDataList(data, &error);
    if (!bytes) {
        qWarning().noquote() << "VNDevice: payload for address" << QString::number(address, 16)
                             << "not sent:" << error;
        return record;
    }

    if (!m_tasks.empty() && m_tasks.back().address == address && m_tasks.back().kind == kind)
        m_tasks.pop_back();
    const bool firstRecord = m_tasks.empty();

    qCDebug(lcLink).noquote() << QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                              + QStringLiteral("-上位机发送的请求命令地址：") + QString::number(address, 16);

    // The library's queue takes a newer packet in the place of the last one
    // waiting when both have one target; then it grows by nothing. Queuing and
    // pumping both run on this thread, so the two lengths tell it exactly, and
    // the packet replaced is the last one this device queued.
    auto& library = DeviceManager::instance();
    int32_t lengthBefore = 0, lengthAfter = 0, unsent = 0;
    const bool queued = address != MessageAddress::softStatePing;
    const bool lengthKnown = queued && library.sendQueueState(m_handle, lengthBefore, unsent);
    record.result = library.sendMidiMessage(m_handle, address, bytes->data(), static_cast<int32_t>(bytes->size()),
                                            MessageAddress::sendFlag(address, kind));
    if (queued && record.result >= 0) {
        if (lengthKnown && lengthBefore >= 2 && library.sendQueueState(m_handle, lengthAfter, unsent)
            && lengthAfter == lengthBefore)
            record.replaced = m_lastQueued;
        m_lastQueued = record.result;
    }
    m_tasks.push_back(record);
    while (m_tasks.size() > kMaxTaskRecords)
        m_tasks.pop_front();
    // The queue holds still during a firmware transfer; its pump resumes
    // when the transfer's pump stops.
    if (m_firmwareTimer == nullptr && !m_disposed) {
        if (record.result >= 0 && address != MessageAddress::softStatePing) {
            m_queuePump->setPeriodMs(VNLinkTiming::ms(VNLinkTiming::queuePumpMs));
            m_queuePump->setEager(gEagerQueuePump.load());
            m_queuePump->packetQueued();
        } else if (firstRecord) {
            startJuceCallbackTimer(0);
        }
    }
    return record;
}

void VNDevice::startJuceCallbackTimer(int mode, bool stop)
{
    if (mode == 0) {
        if (stop) {
            m_queuePump->stop();
        } else if (!m_disposed) {
            m_queuePump->setPeriodMs(VNLinkTiming::ms(VNLinkTiming::queuePumpMs));
            m_queuePump->setEager(gEagerQueuePump.load());
            m_queuePump->start();
        }
        return;
    }
    if (mode == 2) {
        if (stop) {
            endTimer(m_firmwareTimer);
            startJuceCallbackTimer(0);
            return;
        }
        startJuceCallbackTimer(0, true);
        startPump(m_firmwareTimer, 2, VNLinkTiming::firmwarePumpMs);
    }
}

void VNDevice::startPump(QTimer*& timer, int32_t type, int nominalMs)
{
    if (timer != nullptr || m_disposed)
        return;
    timer = new QTimer(this);
    // Each tick belongs to this device: a disposed device's handle is null.
    connect(timer, &QTimer::timeout, this, [this, type] {
        if (m_handle != nullptr)
            DeviceManager::instance().timerCallback(m_handle, type);
    });
    timer->start(VNLinkTiming::ms(nominalMs));
}

void VNDevice::setEagerQueuePump(bool on)
{
    gEagerQueuePump.store(on);
}

void VNDevice::armQueueTimer(int firstMs, int periodMs)
{
    if (m_disposed)
        return;
    if (m_queueTimer == nullptr) {
        m_queueTimer = new QTimer(this);
        // Chunks must never go out closer than one period: a precise timer
        // does not fire early.
        m_queueTimer->setTimerType(Qt::PreciseTimer);
        connect(m_queueTimer, &QTimer::timeout, this, [this] {
            if (m_queueTimer != nullptr && m_queueTimer->interval() != m_queuePeriodMs)
                m_queueTimer->setInterval(m_queuePeriodMs);
            m_queuePump->timerFired();
        });
    }
    m_queuePeriodMs = periodMs;
    m_queueTimer->start(firstMs);
}

void VNDevice::disarmQueueTimer()
{
    if (m_queueTimer != nullptr)
        m_queueTimer->stop();
}

bool VNDevice::isQueuePumpRunning() const
{
    return m_queuePump->running();
}

bool VNDevice::isFirmwarePumpRunning() const
{
    return m_firmwareTimer != nullptr;
}

int VNDevice::startUpdateFirmware(const QString& path)
{
    const int result =
        m_handle != nullptr ? DeviceManager::instance().deviceStartUpdateFirmware(m_handle, path) : -1;
    if (result < 0) {
        // The transfer never started: nothing will ever end the firmware pump
        // or the progress display, so end both here.
        qWarning().noquote() << "VNDevice: firmware transfer refused (" << result << ") for" << path;
        if (m_firmwareTimer != nullptr)
            startJuceCallbackTimer(2, true);
        GlobalEventBus::instance().fire(VNMessageProcessEvent{-1, 0, 0});
    }
    return result;
}

QString VNDevice::modelTagForName(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("KX218");
    if (deviceName == QLatin1String("Corvane II Stage"))
        return QStringLiteral("KX264");
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("KX253");
    return {};
}

bool VNDevice::isDeviceFirmware(std::span<const uint8_t> fileBytes) const
{
    const QString tag = modelTagForName(m_name);
    if (tag.isEmpty() || fileBytes.size() < 21)
        return false;
    for (int i = 0; i < 5; ++i) {
        if (fileBytes[16 + static_cast<std::size_t>(i)] != static_cast<uint8_t>(tag.at(i).unicode()))
            return false;
    }
    return true;
}

bool VNDevice::isDevice264() const
{
    return m_name == QLatin1String("Corvane II Stage");
}

void VNDevice::receiveMessage(int32_t address, const VNBytes& data)
{
    if (address == MessageAddress::heartbeat)
        m_heartbeatAck = true;
    const VNBytes bytes = data;
    if (const auto& handler = replyHandler()) {
        try {
            handler(address, bytes);
        } catch (const std::exception& e) {
            // A reply shorter than its layout: what the dispatcher stored stays,
            // nobody is told of this reply.
            qWarning().noquote() << "VNDevice: reply" << QString::number(address, 16) << "not handled:" << e.what();
            return;
        }
    }
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(address, 0, bytes));
}

void VNDevice::deviceStateChange()
{
    qCDebug(lcLink) << "deviceStateChange";
}

bool VNDevice::takeHeartbeatAck()
{
    const bool ack = m_heartbeatAck;
    m_heartbeatAck = false;
    return ack;
}

void VNDevice::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    qCDebug(lcLink) << "VNDevice disposed";
    m_handle = nullptr;
    m_queuePump->stop();
    endTimer(m_queueTimer);
    endTimer(m_firmwareTimer);
    if (m_receivePort)
        m_receivePort->close();
}
