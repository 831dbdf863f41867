#include "usb_tools/VNDevice.h"

#include <QDateTime>
#include <QDebug>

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
    if (m_tasks.empty())
        startJuceCallbackTimer(0);

    qCDebug(lcLink).noquote() << QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                              + QStringLiteral("-上位机发送的请求命令地址：") + QString::number(address, 16);

    record.result = DeviceManager::instance().sendMidiMessage(m_handle, address, bytes->data(),
                                                              static_cast<int32_t>(bytes->size()),
                                                              MessageAddress::sendFlag(address, kind));
    m_tasks.push_back(record);
    while (m_tasks.size() > kMaxTaskRecords)
        m_tasks.pop_front();
    return record;
}

void VNDevice::startJuceCallbackTimer(int mode, bool stop)
{
    if (mode == 0) {
        if (stop)
            endTimer(m_queueTimer);
        else
            startPump(m_queueTimer, 0, VNLinkTiming::queuePumpMs);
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

bool VNDevice::isQueuePumpRunning() const
{
    return m_queueTimer != nullptr;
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
    endTimer(m_queueTimer);
    endTimer(m_firmwareTimer);
    if (m_receivePort)
        m_receivePort->close();
}
