#pragma once

// One open unit: its two ports, the host hooks, the send queue and the
// receive path.
//
// Update drivers (firmware image, boot packs) plug in here:
// - install one with setUpdateDriver(); getUpdateDriver() hands it back;
// - setMode() takes the device out of Normal (refused when switching between
//   the two update modes). While the mode is not Normal the send queue holds
//   still (it keeps accepting packets). In FirmwareUpdate every complete
//   System Exclusive message from the unit (after the length, prefix and
//   source tests) goes to the driver's onIncoming() on the MIDI input thread
//   instead of the receive path. In BootUpdate the receive path runs as
//   usual and hands each complete special-address packet to the driver's
//   onSpecialPacket(). With no driver installed such messages are dropped;
// - timerCallback(handle, 2) reaches the driver's tick(2) whenever one is
//   installed; timerCallback(handle, 1) reaches tick(1) only in BootUpdate;
// - sendSysEx() sends one whole message at once on the unit's output, from any
//   thread (sends are serialised); false without an output;
// - postProgress() posts a Progress array to the host once the host installed
//   its progress callback (deviceProcessCallback); before that it drops the
//   report;
// - a driver is called without any device lock held, so it may call back into
//   the device (setMode, sendSysEx, postProgress) from either thread.
// The device outlives every call into its driver: the MIDI input is stopped
// before the device goes, and the driver is destroyed with the device.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VNMidiBackend.h"
#include "VNPacketReceiver.h"
#include "VNSendQueue.h"
#include "VNUpdateDriver.h"

enum class DeviceMode : int {
    Normal = 0,
    BootUpdate = 1,
    FirmwareUpdate = 2,
};

class VNMIDIDevice {
public:
    // The host's opaque callback values; each travels in element 1 of the
    // arrays posted for it. 0 for onState means the host wants no state
    // report.
    struct HostHooks {
        int64_t onData = 0;
        int64_t onState = 0;
        int64_t onQueueEvent = 0;
    };

    // Opens the output, then the input (not yet delivering). openStatus() is 0
    // when both opened.
    VNMIDIDevice(std::shared_ptr<VNMidiBackend> backend, const std::string& inputIdentifier,
                 const std::string& outputIdentifier, const std::string& deviceType = "97");
    ~VNMIDIDevice();

    VNMIDIDevice(const VNMIDIDevice&) = delete;
    VNMIDIDevice& operator=(const VNMIDIDevice&) = delete;

    int32_t openStatus() const { return openStatus_; }
    const std::string& inputIdentifier() const { return inputIdentifier_; }
    const std::string& outputIdentifier() const { return outputIdentifier_; }
    const std::string& deviceType() const { return deviceType_; }

    // The value the host knows this device by.
    int64_t handle() const { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }

    // Host side set-up; start() lets the input deliver. Hooks set before
    // start() are seen by the first reply.
    void installHostHooks(const HostHooks& hooks);
    void setSendPort(int64_t port);
    int64_t sendPort() const { return sendPort_.load(); }
    void setProgressHook(int64_t onProgress);
    bool hasProgressHook() const;
    void start();
    // Closes both ports and empties the queue; idempotent.
    void stopDevice();

    // ---- Modes and update drivers ----
    DeviceMode getMode() const { return mode_.load(); }
    bool setMode(DeviceMode mode);
    void setUpdateDriver(std::unique_ptr<VNUpdateDriver> driver);
    void setUpdateDriver(std::shared_ptr<VNUpdateDriver> driver);
    std::shared_ptr<VNUpdateDriver> getUpdateDriver() const;

    bool sendSysEx(const uint8_t* data, size_t length);
    bool sendSysEx(const std::vector<uint8_t>& message) { return sendSysEx(message.data(), message.size()); }
    bool hasOutput() const;

    void postProgress(int32_t status, int32_t done, int32_t total, int32_t source);

    // ---- Sending ----
    void setCompress(bool on) { compress_.store(on); }
    bool compress() const { return compress_.load(); }
    bool useCompression(int32_t id) const;

    // Queues a packet; flag's low 8 bits are the kind that goes on the wire,
    // bits 8-15 the number of leading payload bytes that name its target.
    // Returns the sequence number, or -1 when the packet is too long.
    int32_t queueMessage(int32_t id, std::vector<uint8_t> bytes, int32_t flag);
    // Sends the soft-state request (or any direct frame with mode 0) now.
    int32_t sendDirectFrame(int32_t id, const uint8_t* data, size_t length);
    // One host tick: 0 queue step (Normal only), 1 boot step (BootUpdate
    // only), 2 firmware step; other types do nothing.
    void timerCallback(int type);

    size_t queueSize() const;
    // The queue's length (a sent head waiting to be retired included) and
    // how many of its packets still have chunks to go, read together.
    size_t queueState(size_t& unsent) const;
    bool queueTimerRunning() const;
    // Observes packets leaving the queue (sequence, QueueEvent, address).
    void setQueueEventObserver(VNSendQueue::EventFn observer);

    // ---- Receiving (MIDI input thread) ----
    void handleIncomingMidiMessage(const std::string& sourceIdentifier, const uint8_t* data, size_t length);

    // Stores the payload and posts it to the host as a Data array.
    void reciveMidiData(uint32_t id, const uint8_t* bytes, size_t count, int32_t flag);

    // Posts the State array (host thread, when the unit is gone).
    void postState(int32_t state);

private:
    std::shared_ptr<VNMidiBackend> backend_;
    std::string inputIdentifier_;
    std::string outputIdentifier_;
    std::string deviceType_;
    int32_t openStatus_ = 0;

    std::atomic<DeviceMode> mode_{DeviceMode::Normal};
    std::atomic<bool> compress_{true};
    std::atomic<int64_t> sendPort_{0};
    std::atomic<int64_t> onData_{0};
    std::atomic<int64_t> onState_{0};
    std::atomic<int64_t> onQueueEvent_{0};
    std::atomic<int64_t> onProgress_{0};
    std::atomic<bool> progressInstalled_{false};

    mutable std::mutex driverMutex_;
    std::shared_ptr<VNUpdateDriver> driver_;

    mutable std::mutex queueMutex_;
    VNSendQueue queue_;
    std::vector<uint8_t> sendBuffer_;

    mutable std::mutex outputMutex_;
    std::unique_ptr<VNMidiOutputPort> output_;

    // Touched only by the input thread (and by the destructor, after stop).
    VNPacketReceiver receiver_;
    std::vector<uint8_t> lastReceived_;

    std::mutex inputMutex_;
    std::unique_ptr<VNMidiInputPort> input_;
};
