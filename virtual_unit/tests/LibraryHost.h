#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "VNUSBTools.h"

namespace vu::testing {

// One array the library posted, with a Data array's payload copied at once.
struct Posted {
    int64_t port = 0;
    std::vector<int64_t> elements;
    std::vector<uint8_t> payload;  // Data arrays only
};

// The real VNUSBTools library, loaded at run time from VN_TEST_BIN_DIR the
// way the editor loads it, with a host posting interface that records every
// array. The loopback path is fixed per process before the library loads.
class LibraryHost {
public:
    static LibraryHost& instance();
    static std::string socketPath();

    bool loaded() const { return handle_ != nullptr; }
    const std::string& loadError() const { return error_; }

    // Scans until the name shows on both sides, pumping the library's loop.
    bool findPorts(const std::string& name, int& in, int& out, int timeoutMs = 3000);
    std::vector<int32_t> scanIn(const std::string& name);
    std::vector<int32_t> scanOut(const std::string& name);

    // Pumps (types 9 and, with a device, 0) every millisecond until pred holds
    // for a posted array or timeoutMs passes.
    bool pumpUntil(void* device, int timeoutMs, const std::function<bool(const Posted&)>& pred);
    void pump(void* device, int ms);

    std::vector<Posted> posted();
    void clearPosted();

    decltype(&::scanInDevice) scanInDevice = nullptr;
    decltype(&::scanOutDevice) scanOutDevice = nullptr;
    decltype(&::connectDevice) connectDevice = nullptr;
    decltype(&::disConnectDevice) disConnectDevice = nullptr;
    decltype(&::checkDeviceConnecting) checkDeviceConnecting = nullptr;
    decltype(&::registerSendPort) registerSendPort = nullptr;
    decltype(&::sendMidiMessage) sendMidiMessage = nullptr;
    decltype(&::timerCallback) timerCallback = nullptr;
    decltype(&::setDeviceCompress) setDeviceCompress = nullptr;
    decltype(&::InitHostApi) initHostApi = nullptr;

private:
    LibraryHost();
    static bool post(int64_t port, const VNHostElement* elements, int32_t count);

    void* handle_ = nullptr;
    std::string error_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Posted> posted_;
};

}  // namespace vu::testing
