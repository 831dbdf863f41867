/*
 * Keeps the registry of open devices and the one backend that lists and opens their ports. Scans
 * give positions in the backend's port lists, connectDevice turns two positions into a running
 * device, and the device's address then serves as the handle the lookups compare against. A single
 * mutex guards both the device list and the backend pointer; it is held only to read or change
 * them, and devices are stopped after it is released.
 */
#include "VNMIDIManager.h"

#include <algorithm>

#include "VNLog.h"
#include "VNMessageLoop.h"

namespace {

std::vector<int32_t> positionsContaining(const std::vector<VNMidiPortInfo>& ports, const std::string& text)
{
    std::vector<int32_t> found;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].name.find(text) != std::string::npos)
            found.push_back(static_cast<int32_t>(i));
    return found;
}

// An empty identifier counts as not listed, even if some port also reports an empty one.
bool listed(const std::vector<VNMidiPortInfo>& ports, const std::string& identifier)
{
    return !identifier.empty() && std::any_of(ports.begin(), ports.end(), [&](const VNMidiPortInfo& p) {
        return p.identifier == identifier;
    });
}

}  // namespace

VNMIDIManager* VNMIDIManager::getInstance()
{
    // The manager itself is never freed, so a late call during teardown still
    // finds it; what it holds (devices, their input threads, the backend's
    // threads) is closed when the library unloads, before its code goes away.
    static VNMIDIManager* instance = [] {
        auto* m = new VNMIDIManager;
        VNMessageLoop::ensure();
        VNMessageLoop::dispatchOne();
        return m;
    }();
    // Destroyed at unload: dropping the backend stops the devices first, and from then on scans
    // return empty lists and connectDevice returns null.
    static const struct CloseAtUnload {
        ~CloseAtUnload() { instance->setBackend(nullptr); }
    } closeAtUnload;
    (void)closeAtUnload;
    return instance;
}

VNMIDIManager::VNMIDIManager() : backend_(makeDefaultMidiBackend()) {}

std::vector<int32_t> VNMIDIManager::scanInDevice(const std::string& text)
{
    auto b = backend();
    return b != nullptr ? positionsContaining(b->inputs(), text) : std::vector<int32_t>{};
}

std::vector<int32_t> VNMIDIManager::scanOutDevice(const std::string& text)
{
    auto b = backend();
    return b != nullptr ? positionsContaining(b->outputs(), text) : std::vector<int32_t>{};
}

std::shared_ptr<VNMIDIDevice> VNMIDIManager::connectDevice(int32_t inIndex, int32_t outIndex,
                                                           const std::string& deviceType,
                                                           const VNMIDIDevice::HostHooks& hooks)
{
    auto b = backend();
    if (b == nullptr)
        return nullptr;
    const auto ins = b->inputs();
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= ins.size())
        return nullptr;
    const auto outs = b->outputs();
    if (outIndex < 0 || static_cast<size_t>(outIndex) >= outs.size())
        return nullptr;

    // Positions hold only for one snapshot of the lists, so the device gets the ports'
    // identifiers, which checkDeviceConnecting later looks up in fresh lists.
    auto device = std::make_shared<VNMIDIDevice>(b, ins[static_cast<size_t>(inIndex)].identifier,
                                                 outs[static_cast<size_t>(outIndex)].identifier, deviceType);
    if (device->openStatus() != 0) {
        // Refused rather than handed out half open: the port that did open is
        // closed again here.
        writeLog("connectDevice: a port did not open");
        device->stopDevice();
        return nullptr;
    }
    device->installHostHooks(hooks);
    {
        // The device is registered before start(), so by the time input flows the hooks are in
        // place and findDevice() knows the handle.
        std::lock_guard lock(mutex_);
        devices_.push_back(device);
    }
    device->start();
    return device;
}

std::shared_ptr<VNMIDIDevice> VNMIDIManager::findDevice(const void* handle) const
{
    if (handle == nullptr)
        return nullptr;
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_)
        if (d.get() == handle)
            return d;
    return nullptr;
}

std::shared_ptr<VNMIDIDevice> VNMIDIManager::takeDevice(const void* handle)
{
    std::lock_guard lock(mutex_);
    // Compares addresses without dereferencing handle, so a stale or null one just finds nothing.
    // Of two calls for one device only the first gets it.
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == handle; });
    if (it == devices_.end())
        return nullptr;
    auto device = std::move(*it);
    devices_.erase(it);
    return device;
}

bool VNMIDIManager::checkDeviceConnecting(const void* handle)
{
    auto device = findDevice(handle);
    if (device == nullptr)
        return false;
    auto b = backend();
    if (b != nullptr && listed(b->inputs(), device->inputIdentifier()) &&
        listed(b->outputs(), device->outputIdentifier()))
        return true;
    // The state goes out before the removal stops the device; the shared pointer held here keeps
    // it alive through both. A null backend ends up here too.
    device->postState(-1);
    removeDevice(handle);
    return false;
}

void VNMIDIManager::removeDevice(const void* handle)
{
    if (auto device = takeDevice(handle))
        device->stopDevice();
}

size_t VNMIDIManager::deviceCount() const
{
    std::lock_guard lock(mutex_);
    return devices_.size();
}

void VNMIDIManager::setBackend(std::shared_ptr<VNMidiBackend> backend)
{
    // Runs before the lock is taken, because removeAllDevices() locks the same non-recursive mutex
    // itself.
    removeAllDevices();
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
}

std::shared_ptr<VNMidiBackend> VNMIDIManager::backend() const
{
    std::lock_guard lock(mutex_);
    return backend_;
}

void VNMIDIManager::removeAllDevices()
{
    std::vector<std::shared_ptr<VNMIDIDevice>> devices;
    {
        std::lock_guard lock(mutex_);
        devices.swap(devices_);
    }
    for (auto& d : devices)
        d->stopDevice();
}
