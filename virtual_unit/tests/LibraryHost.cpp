/*
 * Loads the USB library at run time, binds its C exports to function pointers and gives it a host
 * block whose post function records each array it is passed. Tests reach it through one shared
 * instance, built on first use, and either call the bound pointers directly or go through the scan
 * and pump helpers. Recorded arrays sit in one list guarded by a mutex, so a post may come from
 * another thread than the one that reads them. The loopback path must be in the environment before
 * the library is opened, and the exports bound before the host block is handed over.
 */
#include "LibraryHost.h"

#include "../../usb_tools/testing/TestStateHome.h"
#include "../../usb_tools/testing/TestTemp.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace vu::testing {

namespace {

// The scan callback takes no context argument, so the vector being filled is passed through this
// global. Two scans must therefore not overlap.
std::vector<int32_t>* scanSink = nullptr;

void collect(const int32_t* indices, int32_t count)
{
    if (scanSink)
        for (int32_t i = 0; i < count; ++i)
            scanSink->push_back(indices[i]);
}

}  // namespace

std::string LibraryHost::socketPath()
{
    static const std::string path = testSocketPath("vu-e2e");
    return path;
}

LibraryHost& LibraryHost::instance()
{
    static LibraryHost host;
    return host;
}

LibraryHost::LibraryHost()
{
    ::setenv("VNUSBTOOLS_LOOPBACK", socketPath().c_str(), 1);
    const char* dir = std::getenv("VN_TEST_BIN_DIR");
    // The library's log of a test run goes beside the test binaries, not into
    // /tmp or the user's own log.
    useTestStateHome();
    const std::string path = std::string(dir ? dir : ".") + "/libVNUSBTools.so";
    // RTLD_NOW resolves function references at load, so a missing symbol shows up here as a load
    // error and not later in the middle of a test.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = ::dlerror();
        return;
    }
    // Only the first missing export is kept in error_; later ones leave the message alone.
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle_, name));
        if (!fn && error_.empty())
            error_ = std::string("missing export ") + name;
    };
    bind(scanInDevice, "scanInDevice");
    bind(scanOutDevice, "scanOutDevice");
    bind(connectDevice, "connectDevice");
    bind(disConnectDevice, "disConnectDevice");
    bind(checkDeviceConnecting, "checkDeviceConnecting");
    bind(registerSendPort, "registerSendPort");
    bind(sendMidiMessage, "sendMidiMessage");
    bind(timerCallback, "timerCallback");
    bind(setDeviceCompress, "setDeviceCompress");
    bind(initHostApi, "InitHostApi");
    if (!error_.empty()) {
        handle_ = nullptr;
        return;
    }
    // Static storage keeps the block and its table alive for the whole process, so the library may
    // hold on to the pointer.
    static const VNHostFunction functions[] = {{VN_HOST_POST_NAME, reinterpret_cast<void*>(&LibraryHost::post)}};
    static VNHostApi api{VN_HOST_API_MAJOR, VN_HOST_API_MINOR, 1, functions};
    if (initHostApi(&api) != 0)
        error_ = "InitHostApi refused the host block";
}

bool LibraryHost::post(int64_t port, const VNHostElement* elements, int32_t count)
{
    LibraryHost& self = instance();
    Posted p;
    p.port = port;
    for (int32_t i = 0; i < count; ++i)
        p.elements.push_back(elements[i].value);
    // Element 4 is the payload's address and element 5 its length. The count is tested first so
    // that neither is read from a shorter array, and a Data array of length 0 leaves the payload
    // empty.
    if (count >= 7 && elements[0].value == VNMessageKindData && elements[5].value > 0 && elements[4].value != 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(elements[4].value));
        p.payload.assign(bytes, bytes + elements[5].value);
    }
    {
        std::lock_guard lock(self.mutex_);
        self.posted_.push_back(std::move(p));
    }
    self.cv_.notify_all();
    return true;
}

std::vector<int32_t> LibraryHost::scanIn(const std::string& name)
{
    std::vector<int32_t> found;
    scanSink = &found;
    scanInDevice(name.c_str(), &collect);
    // Clearing the sink keeps a later callback from writing into a vector that has gone out of
    // scope; collect ignores calls while it is null.
    scanSink = nullptr;
    return found;
}

std::vector<int32_t> LibraryHost::scanOut(const std::string& name)
{
    std::vector<int32_t> found;
    scanSink = &found;
    scanOutDevice(name.c_str(), &collect);
    scanSink = nullptr;
    return found;
}

bool LibraryHost::findPorts(const std::string& name, int& in, int& out, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const auto ins = scanIn(name);
        const auto outs = scanOut(name);
        if (!ins.empty() && !outs.empty()) {
            in = ins.back();
            // With several matches the last index wins. On a timeout, in and out keep the values
            // the caller gave them.
            out = outs.back();
            return true;
        }
        pump(nullptr, 20);
    }
    return false;
}

void LibraryHost::pump(void* device, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body runs before the time is checked, so even 0 ms gives the library one round of timer
    // calls.
    do {
        timerCallback(nullptr, 9);
        if (device)
            timerCallback(device, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

bool LibraryHost::pumpUntil(void* device, int timeoutMs, const std::function<bool(const Posted&)>& pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        {
            // pred runs with mutex_ held, so it must not call posted() or clearPosted(). The whole
            // list is searched each time, so arrays posted before this call count too.
            std::lock_guard lock(mutex_);
            for (const auto& p : posted_)
                if (pred(p))
                    return true;
        }
        // The lock is released by now, because a post made from inside a timer call takes it
        // again.
        timerCallback(nullptr, 9);
        if (device)
            timerCallback(device, 0);
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(1));
    }
    // A last look catches an array that came in during the final wait.
    std::lock_guard lock(mutex_);
    for (const auto& p : posted_)
        if (pred(p))
            return true;
    return false;
}

std::vector<Posted> LibraryHost::posted()
{
    std::lock_guard lock(mutex_);
    return posted_;
}

void LibraryHost::clearPosted()
{
    std::lock_guard lock(mutex_);
    posted_.clear();
}

}  // namespace vu::testing
