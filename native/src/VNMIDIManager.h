#pragma once

// The library's one registry of open units. Exports turn the host's opaque
// handle into a device only through findDevice(), which answers null for a
// handle this registry did not hand out or that has already ended; the
// shared pointer keeps the device alive for the length of the call.
//
// All operations run on the host thread that calls the exports; the registry
// is guarded all the same so a stray call from elsewhere cannot corrupt it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VNMIDIDevice.h"
#include "VNMidiBackend.h"

class VNMIDIManager {
public:
    // Made at the first call (with the backend this process uses: loopback
    // when VNUSBTOOLS_LOOPBACK is set, the system's MIDI ports otherwise) and
    // kept for the whole run.
    static VNMIDIManager* getInstance();

    // Positions, in the current list of inputs (outputs), of the ports whose
    // name contains text (case-sensitive; "" matches all).
    std::vector<int32_t> scanInDevice(const std::string& text);
    std::vector<int32_t> scanOutDevice(const std::string& text);

    // Opens a device on the ports at these positions of fresh lists, installs
    // the hooks and starts its input. Null when an index is out of range or
    // either port fails to open (nothing stays open then).
    std::shared_ptr<VNMIDIDevice> connectDevice(int32_t inIndex, int32_t outIndex, const std::string& deviceType,
                                                const VNMIDIDevice::HostHooks& hooks);

    // The live device behind a handle, or null.
    std::shared_ptr<VNMIDIDevice> findDevice(const void* handle) const;

    // True while both of the device's ports are listed. Otherwise posts State
    // -1, removes the device and answers false. An unknown handle: false.
    bool checkDeviceConnecting(const void* handle);

    // Stops and forgets the device; unknown handles are ignored.
    void removeDevice(const void* handle);

    size_t deviceCount() const;

    // Tests: replace the backend (every open device is removed first).
    void setBackend(std::shared_ptr<VNMidiBackend> backend);
    std::shared_ptr<VNMidiBackend> backend() const;
    void removeAllDevices();

private:
    VNMIDIManager();
    std::shared_ptr<VNMIDIDevice> takeDevice(const void* handle);

    mutable std::mutex mutex_;
    std::shared_ptr<VNMidiBackend> backend_;
    std::vector<std::shared_ptr<VNMIDIDevice>> devices_;
};
