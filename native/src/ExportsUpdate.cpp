// C exports of the update and file-tool families. Each export catches
// everything and answers with its failure value; handles are looked up in the
// device registry, never trusted.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VNBootUpdate.h"
#include "VNExportGuard.h"
#include "VNFirmware.h"
#include "VNFraming.h"
#include "VNLog.h"
#include "VNLzoTools.h"
#include "VNMIDIManager.h"
#include "VNUSBTools.h"
#include "VNWavNormaliser.h"

namespace {

// The progress hook of an updater on this device. A final report (status 0
// or -1) returns the device to Normal mode before it is posted. Reports reach
// the device only while that updater is still the one installed: a transfer
// that a newer start replaced must not switch the newer one's mode back.
std::function<void(int32_t, int32_t, int32_t, int32_t)> forwardProgress(std::weak_ptr<VNMIDIDevice> weak,
                                                                        const VNUpdateDriver* self)
{
    return [weak = std::move(weak), self](int32_t status, int32_t done, int32_t total, int32_t source) {
        auto d = weak.lock();
        if (!d || d->getUpdateDriver().get() != self)
            return;
        if (status != 1)
            d->setMode(DeviceMode::Normal);
        d->postProgress(status, done, total, source);
    };
}

std::mutex gWavPathMutex;
std::string gWavPath;

}  // namespace

extern "C" {

int32_t deviceStartUpdate(void* handle, const char* firmwarePath)
{
    return guarded<int32_t>(-1, [&]() -> int32_t {
        auto device = deviceOf(handle);
        if (!device || device->getMode() == DeviceMode::BootUpdate)
            return -1;
        // The image is checked before the device leaves Normal mode, so a
        // refused file never freezes the queue; the refusal is reported like
        // any failed transfer, unless another transfer is running.
        auto firmware = std::make_shared<VNFirmware>();
        std::string why;
        if (firmwarePath == nullptr || firmware->loadFirmwareFile(firmwarePath, &why) != 0) {
            writeLog("deviceStartUpdate refused: " + (firmwarePath == nullptr ? std::string("no path") : why));
            if (device->getMode() == DeviceMode::Normal)
                device->postProgress(-1, 0, 0, VNFirmware::kProgressSource);
            return -2;
        }
        std::weak_ptr<VNMIDIDevice> weak = device;
        const VNUpdateDriver* self = firmware.get();
        firmware->setOutput([weak](const std::vector<uint8_t>& m) {
            if (auto d = weak.lock())
                d->sendSysEx(m);
        });
        firmware->setProgress(forwardProgress(weak, self));
        firmware->setApplyFrame(VNFraming::buildApplyFrame());
        device->setUpdateDriver(std::shared_ptr<VNUpdateDriver>(firmware));
        if (!device->setMode(DeviceMode::FirmwareUpdate))
            return -1;
        return 0;
    });
}

int32_t deviceStartBoot(void* handle, const char* iniPath)
{
    return guarded<int32_t>(-1, [&]() -> int32_t {
        auto device = deviceOf(handle);
        if (!device)
            return -1;
        if (device->getMode() == DeviceMode::FirmwareUpdate)
            return -4;
        if (iniPath == nullptr)
            return -2;
        // Every pack is read and checked before anything goes out.
        std::deque<BootPack> packs;
        std::string why;
        const int32_t loaded = VNBootUpdate::loadPacks(iniPath, packs, &why);
        if (loaded != 0) {
            writeLog("deviceStartBoot refused: " + why);
            return loaded;
        }
        if (packs.empty())
            return 0;
        std::weak_ptr<VNMIDIDevice> weak = device;
        auto send = [weak](uint32_t address, const std::vector<uint8_t>& payload) {
            auto d = weak.lock();
            if (!d)
                return;
            const auto packet = VNFraming::buildPacket(address, payload.data(), payload.size(), false);
            if (!packet)
                return;
            for (const auto& chunk : VNFraming::chunksOfPacket(*packet, VNFraming::kKindSet))
                d->sendSysEx(chunk);
        };
        auto boot = std::make_shared<VNBootUpdate>(std::move(packs), send, VNBootUpdate::chunkReader());
        const VNUpdateDriver* self = boot.get();
        boot->setProgress(forwardProgress(weak, self));
        device->setUpdateDriver(std::shared_ptr<VNUpdateDriver>(boot));
        // The host steps the upload with timerCallback(handle, 1), every 33 ms.
        // A JUCE timer would do it inside the message loop, but its thread
        // outlives the library's statics at process exit.
        if (!device->setMode(DeviceMode::BootUpdate))
            return -4;
        return 0;
    });
}

int32_t toolStartCompress(const uint8_t* src, int32_t len, uint8_t* dst)
{
    return guarded<int32_t>(-1, [&] { return VNLzoTools::compress(src, len, dst); });
}

int32_t toolStartDecompress(const uint8_t* src, int32_t len, uint8_t* dst)
{
    return guarded<int32_t>(-1, [&] { return VNLzoTools::decompress(src, len, dst); });
}

const char* getNormalWav(const char* wavPath)
{
    return guarded<const char*>(nullptr, [&]() -> const char* {
        if (wavPath == nullptr)
            return nullptr;
        std::string out;
        if (VNWavNormaliser::normalise(wavPath, out) != VNWavNormaliser::Result::Ok)
            return nullptr;
        std::lock_guard lock(gWavPathMutex);
        gWavPath = out;
        return gWavPath.c_str();
    });
}

}
