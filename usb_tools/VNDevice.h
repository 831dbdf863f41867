#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>

#include "usb_tools/VNBytes.h"
#include "usb_tools/VNMapDataEle.h"
#include "usb_tools/VNQueuePump.h"
#include "usb_tools/VNReceivePort.h"

enum class VNMIDIMessageState { init };

// Record of one message handed to the library.
struct VNMIDIMessageTask
{
    int result = -1; // the library's answer: packet sequence number, or -1
    // The sequence number of the waiting packet this one took the place of in
    // the library's send queue, or -1 when it took no place.
    int replaced = -1;
    int32_t address = 0;
    VNFieldMap data;
    VNMIDIMessageState state = VNMIDIMessageState::init;
    int kind = 0; // 17 request, 18 write
};

// The one connected unit: its name, the library handle, its receive port, the
// records of what was sent and the pumps that let the library send.
class VNDevice : public QObject
{
    Q_OBJECT

public:
    static constexpr int kindRequest = 17;
    static constexpr int kindWrite = 18;
    // Sent-message records kept per device; older ones are dropped.
    static constexpr std::size_t kMaxTaskRecords = 64;

    // The reply dispatcher of the preset controller. Installed once by the model
    // layer; it runs before any listener of the bus hears of the reply. It may
    // throw (a payload shorter than its layout): the reply is then not announced.
    using ReplyHandler = std::function<void(int32_t address, const VNBytes& data)>;
    static void setReplyHandler(ReplyHandler handler);

    explicit VNDevice(const QString& name, QObject* parent = nullptr);
    ~VNDevice() override;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    void* handle() const { return m_handle; }
    void setHandle(void* handle) { m_handle = handle; }
    VNReceivePort* receivePort() const { return m_receivePort.get(); }
    // Unique per device made in this run; a timer started for one device
    // compares it to know it still talks to that device.
    quint64 serial() const { return m_serial; }

    static VNFieldMap defaultRequestMap();

    VNMIDIMessageTask requestMessage(int32_t address, const VNFieldMap& data = defaultRequestMap());
    VNMIDIMessageTask sendMessage(int32_t address, const VNFieldMap& data);
    VNMIDIMessageTask sendMIDIMessage(int32_t address, const VNFieldMap& data, int kind);

    // mode 0: the 50 ms send-queue pump; mode 2: the 500 ms firmware pump
    // (stops the send-queue pump while it runs; stopping it restarts mode 0).
    // The send-queue pump runs while the library's queue holds packets (see
    // VNQueuePump): a packet queued on an idle link leaves at once, and the
    // pump stops when the queue is empty, emptying the sent records too.
    void startJuceCallbackTimer(int mode, bool stop = false);
    bool isQueuePumpRunning() const;
    // Measurements only: false makes every device's send-queue pump the
    // plain 50 ms timer of earlier versions (see VNQueuePump::setEager).
    static void setEagerQueuePump(bool on);
    bool isFirmwarePumpRunning() const;

    // Starts the library's firmware transfer. A refused start (negative) stops
    // the firmware pump and is reported as a failed transfer.
    int startUpdateFirmware(const QString& path);

    // True when bytes 16..20 hold this variant's model tag.
    bool isDeviceFirmware(std::span<const uint8_t> fileBytes) const;
    static QString modelTagForName(const QString& deviceName);
    bool isDevice264() const;

    // A reply: copied, dispatched, then announced as VNMessageNoticeEvent.
    void receiveMessage(int32_t address, const VNBytes& data);
    void deviceStateChange();
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const std::deque<VNMIDIMessageTask>& tasks() const { return m_tasks; }

    // Set when the unit answers the heartbeat address; reading clears it.
    bool takeHeartbeatAck();

private:
    // Starts one periodic pump of the library (timerCallback of that type) unless it runs.
    void startPump(QTimer*& timer, int32_t type, int nominalMs);
    void armQueueTimer(int firstMs, int periodMs);
    void disarmQueueTimer();

    QString m_name;
    void* m_handle = nullptr;
    std::unique_ptr<VNReceivePort> m_receivePort;
    std::deque<VNMIDIMessageTask> m_tasks;
    QTimer* m_queueTimer = nullptr;
    int m_queuePeriodMs = 0;
    std::unique_ptr<VNQueuePump> m_queuePump;
    QTimer* m_firmwareTimer = nullptr;
    quint64 m_serial = 0;
    // The sequence number of the last packet this device queued, or -1.
    int m_lastQueued = -1;
    bool m_heartbeatAck = false;
    bool m_disposed = false;
};
