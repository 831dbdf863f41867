#pragma once

// What every C export wraps its body in: no C++ exception crosses the C
// boundary; a failure is logged and answered with the export's failure value.

#include <exception>
#include <memory>
#include <string>

#include "VNLog.h"
#include "VNMIDIManager.h"

template <typename T, typename F>
T guarded(T failure, F&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            writeLog(std::string("export failed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            writeLog("export failed");
        } catch (...) {
        }
    }
    return failure;
}

template <typename F>
void guardedVoid(F&& body) noexcept
{
    guarded(0, [&] {
        body();
        return 0;
    });
}

// The live device behind a handle from the host; null for a null handle, one
// the library did not hand out, or one that has ended.
inline std::shared_ptr<VNMIDIDevice> deviceOf(const void* handle)
{
    return VNMIDIManager::getInstance()->findDevice(handle);
}
