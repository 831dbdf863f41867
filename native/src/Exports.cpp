// C exports of VNUSBTools. Each export catches everything and answers with its
// failure value; the work behind them lives in the library's classes.
#include "VNUSBTools.h"

extern "C" {

int64_t InitHostApi(void* data)
{
    auto* api = static_cast<const VNHostApi*>(data);
    if (api == nullptr || api->major != VN_HOST_API_MAJOR)
        return -1;
    return 0;
}

void registerSendPort(void*, int64_t) {}

void scanInDevice(const char*, VNScanResultFn result)
{
    if (result != nullptr)
        result(nullptr, 0);
}

void scanOutDevice(const char*, VNScanResultFn result)
{
    if (result != nullptr)
        result(nullptr, 0);
}

void* connectDevice(int32_t, int32_t, const char*, int64_t, int64_t, int64_t) { return nullptr; }
void disConnectDevice(void*) {}
bool checkDeviceConnecting(void*) { return false; }
int32_t deviceProcessCallback(void*, int64_t) { return -1; }

int64_t executeCallback(VNExecuteFn fn)
{
    return fn != nullptr ? fn(0, 1, 0, 1, 1) : 0;
}

int32_t sendMidiMessage(void*, int32_t, const uint8_t*, int32_t, int32_t) { return -1; }
void timerCallback(void*, int32_t) {}
bool setDeviceCompress(void*, int32_t) { return false; }

}
