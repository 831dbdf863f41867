// C exports of the connection and messaging families. Each export catches
// everything and answers with its failure value; handles are looked up in the
// device registry, never trusted.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "VNExportGuard.h"
#include "VNFraming.h"
#include "VNHostPoster.h"
#include "VNLog.h"
#include "VNMIDIManager.h"
#include "VNMessageLoop.h"
#include "VNUSBTools.h"

namespace {

// An empty scan reports a null pointer with count 0. The array belongs to the caller's vector, so
// the host has to copy the indexes it wants before its callback returns.
void reportScan(const std::vector<int32_t>& found, VNScanResultFn result)
{
    if (result != nullptr)
        result(found.empty() ? nullptr : found.data(), static_cast<int32_t>(found.size()));
}

}  // namespace

extern "C" {

int64_t InitHostApi(void* data)
{
    return guarded<int64_t>(-1, [&] { return VNHostPoster::init(data); });
}

void registerSendPort(void* handle, int64_t port)
{
    guardedVoid([&] {
        // A handle that yields no device is ignored without a report, as this export has no return
        // value.
        if (auto device = deviceOf(handle))
            device->setSendPort(port);
    });
}

void scanInDevice(const char* nameText, VNScanResultFn result)
{
    guardedVoid([&] {
        const auto found = VNMIDIManager::getInstance()->scanInDevice(nameText != nullptr ? nameText : "");
        // The host scans for each of its names every second while no unit is
        // there: the line is written for a name's first scan and whenever the
        // number found for it changes, not for every poll.
        const std::string name = nameText != nullptr ? nameText : "";
        // Both statics live across calls; the lock guards the map, since function-level statics
        // are shared by all calling threads.
        static std::mutex seenLock;
        static std::map<std::string, size_t> seen;
        bool changed = false;
        {
            std::lock_guard lock(seenLock);
            // An existing entry is left alone here, so it still holds the previous count for the
            // comparison. Counts 0, 0, 1 for one name give a line, none, then a line.
            auto [it, fresh] = seen.try_emplace(name, found.size());
            changed = fresh || it->second != found.size();
            it->second = found.size();
            // The 65th name empties the whole map, its own entry included, so known names count as
            // first scans again. This has to stay the last use of the map, because clearing
            // invalidates the iterator.
            if (fresh && seen.size() > 64)  // names come from the host; keep the memory small
                seen.clear();
        }
        if (changed)
            writeLog("scanInDevice----- \"" + name + "\": " + std::to_string(found.size()) + " found");
        // Runs after the lock is released, so a host callback that scans again from inside cannot
        // deadlock on it.
        reportScan(found, result);
    });
}

void scanOutDevice(const char* nameText, VNScanResultFn result)
{
    guardedVoid([&] {
        const auto found = VNMIDIManager::getInstance()->scanOutDevice(nameText != nullptr ? nameText : "");
        reportScan(found, result);
    });
}

void* connectDevice(int32_t inIndex, int32_t outIndex, const char* deviceType, int64_t onData, int64_t onState,
                    int64_t onQueueEvent)
{
    return guarded<void*>(nullptr, [&]() -> void* {
        VNMIDIDevice::HostHooks hooks;
        hooks.onData = onData;
        hooks.onState = onState;
        hooks.onQueueEvent = onQueueEvent;
        auto device = VNMIDIManager::getInstance()->connectDevice(inIndex, outIndex,
                                                                  deviceType != nullptr ? deviceType : "", hooks);
        if (consoleLinesWanted()) {
            std::fputs("\n connectDevice: ", stdout);
            std::fflush(stdout);
        }
        // The host receives a bare address that carries no ownership, or null if there is no
        // device; the other exports turn it back into a device through a lookup.
        return device.get();
    });
}

void disConnectDevice(void* handle)
{
    guardedVoid([&] { VNMIDIManager::getInstance()->removeDevice(handle); });
}

bool checkDeviceConnecting(void* handle)
{
    return guarded(false, [&] { return VNMIDIManager::getInstance()->checkDeviceConnecting(handle); });
}

int32_t deviceProcessCallback(void* handle, int64_t onProgress)
{
    return guarded<int32_t>(-1, [&] {
        auto device = deviceOf(handle);
        if (device == nullptr)
            return -1;
        device->setProgressHook(onProgress);
        return 0;
    });
}

int64_t executeCallback(VNExecuteFn fn)
{
    // The callback runs on the calling thread before this returns, and its result is passed
    // through; a null callback gives 0.
    return guarded<int64_t>(0, [&]() -> int64_t { return fn != nullptr ? fn(0, 1, 0, 1, 1) : 0; });
}

int32_t sendMidiMessage(void* handle, int32_t id, const uint8_t* data, int32_t len, int32_t flag)
{
    return guarded<int32_t>(-1, [&] {
        auto device = deviceOf(handle);
        // Has to come before the copy below, which would form an invalid range from a negative
        // length. Null data is accepted when the length is 0.
        if (device == nullptr || len < 0 || (len > 0 && data == nullptr))
            return -1;
        // The bytes are copied because a queued message outlives this call, while the host may
        // reuse its buffer at once.
        std::vector<uint8_t> bytes(data, data + len);
        // This id bypasses the queue, and the flag is not used for it.
        if (static_cast<uint32_t>(id) == VNFraming::kSoftStatePing)
            return device->sendDirectFrame(id, bytes.data(), bytes.size());
        return device->queueMessage(id, std::move(bytes), flag);
    });
}

void timerCallback(void* handle, int32_t type)
{
    guardedVoid([&] {
        if (auto device = deviceOf(handle))
            device->timerCallback(type);
        // Stands outside the device check, so a type 9 call reaches the message loop even when the
        // handle yields no device. With a device, that device gets the type 9 call first.
        if (type == 9) {
            VNMessageLoop::ensure();
            VNMessageLoop::dispatchOne();
        }
    });
}

int32_t sendQueueState(void* handle, int32_t* unsent)
{
    return guarded<int32_t>(-1, [&] {
        auto device = deviceOf(handle);
        // On this path *unsent is left untouched, so the host must check the result before reading
        // it.
        if (device == nullptr)
            return -1;
        size_t waiting = 0;
        const size_t length = device->queueState(waiting);
        // Both counts are capped before narrowing; a larger size could otherwise turn negative,
        // and a negative result would look like a failure.
        if (unsent != nullptr)
            *unsent = static_cast<int32_t>(std::min<size_t>(waiting, INT32_MAX));
        return static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
    });
}

bool setDeviceCompress(void* handle, int32_t on)
{
    return guarded(false, [&] {
        auto device = deviceOf(handle);
        if (device == nullptr)
            return false;
        // Only exactly 1 switches compression on; 0, 2 or -1 switch it off. The true below means
        // that the device was found, not that compression is on.
        device->setCompress(on == 1);
        return true;
    });
}

}
