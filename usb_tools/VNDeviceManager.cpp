/*
 * Keeps at most one unit connected and watches that it stays present. Each scan tick checks the
 * connected unit or, with none, looks for a known name and connects the first whose input and
 * output are both found. Library callbacks pass replies to the device object, while connection
 * changes and progress go out on the global event bus. The heartbeat has its own timer and needs a
 * connected device. Lost presence and an unanswered heartbeat both end in disConnectDevice(),
 * which drops the device and runs the hooks, leaving the next scan tick free to connect again.
 */
#include "usb_tools/VNDeviceManager.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkLog.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

// Null until the first instance() call and again after resetForTests(), so the next instance()
// builds a new manager.
VNDeviceManager* gManager = nullptr;

// The smallest output buffer for compression and the fixed one for decompression.
constexpr int kCompressBufferSize = 50000;

// The dotted numbers of a firmware text: a text with a "V" or a "B" anywhere
// loses its first character first; a part that is not a number counts as 0.
std::vector<int> versionParts(const QString& version)
{
    QString text = version.trimmed();
    if (text.contains(QLatin1Char('V')) || text.contains(QLatin1Char('B')))
        text = text.mid(1);
    std::vector<int> parts;
    for (const QString& p : text.split(QLatin1Char('.')))
        parts.push_back(p.trimmed().toInt());
    return parts;
}

// Compares part by part as numbers, and the first difference decides. A missing part counts as 0,
// so {1, 0} is below {1, 0, 4}, while {1, 0, 10} is above it although "10" sorts before "4" as
// text. Equal lists return true.
bool atLeast(const std::vector<int>& have, const std::vector<int>& want)
{
    for (std::size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
        const int a = i < have.size() ? have[i] : 0;
        const int b = i < want.size() ? want[i] : 0;
        if (a != b)
            return a > b;
    }
    return true;
}

} // namespace

VNDeviceManager& VNDeviceManager::instance()
{
    if (gManager == nullptr)
        gManager = new VNDeviceManager();
    return *gManager;
}

// The timers stop first so that no tick scans or reconnects during the teardown. The device goes
// through the normal disconnect, so listeners and hooks still hear of it before the manager is
// deleted.
void VNDeviceManager::resetForTests()
{
    if (gManager == nullptr)
        return;
    gManager->stopHeartbeat();
    gManager->stopScanTimer();
    if (VNDevice* device = gManager->getCurrentDevice())
        gManager->disConnectDevice(device);
    delete gManager;
    gManager = nullptr;
}

QStringList VNDeviceManager::deviceNames()
{
    return {QStringLiteral("Corvane II Stage"), QStringLiteral("Corvane II Stomp"), QStringLiteral("Corvane II MIDI")};
}

VNDeviceManager::VNDeviceManager()
{
    // The first instance() call may come from another thread. Moving the manager to the
    // application's thread makes the single shot below run there.
    if (QCoreApplication::instance() != nullptr)
        moveToThread(QCoreApplication::instance()->thread());
    // The library's own message loop runs on our thread only when we pump
    // it. Nothing the editor uses posts to it, so it is served on each scan
    // tick instead of by a timer of its own that would wake an idle editor
    // fifty times a second; the first serving loads the library.
    QTimer::singleShot(0, this, &VNDeviceManager::serveLibraryLoop);
}

VNDeviceManager::~VNDeviceManager()
{
    for (VNDevice* device : m_devices)
        delete device;
    m_devices.clear();
}

VNDevice* VNDeviceManager::getCurrentDevice() const
{
    return m_devices.empty() ? nullptr : m_devices.front();
}

// Calling this while a scan timer runs replaces that timer. One tick does one thing: a tick that
// finds the unit gone only disconnects it, and the search for a new one waits for the next tick.
void VNDeviceManager::startScanTimer()
{
    stopScanTimer();
    m_scanTimer = new QTimer(this);
    connect(m_scanTimer, &QTimer::timeout, this, [this] {
        serveLibraryLoop();
        if (VNDevice* device = getCurrentDevice()) {
            if (!checkDeviceConnecting(device))
                disConnectDevice(device, true);
        } else {
            startScanDevices();
        }
    });
    m_scanTimer->start(VNLinkTiming::ms(VNLinkTiming::scanMs));
}

void VNDeviceManager::serveLibraryLoop()
{
    DeviceManager::instance().timerCallback(nullptr, 9);
}

void VNDeviceManager::stopScanTimer()
{
    if (m_scanTimer == nullptr)
        return;
    m_scanTimer->stop();
    // Deletion is deferred because a listener or hook reached from the timer's own timeout may
    // call this.
    m_scanTimer->deleteLater();
    m_scanTimer = nullptr;
}

// Tells whether the scan timer exists, not whether a search is in progress at this moment.
bool VNDeviceManager::isScanning() const
{
    return m_scanTimer != nullptr;
}

void VNDeviceManager::startScanDevices()
{
    // Every name is tried even after one connects; connectDevice() refuses a second device, so the
    // first name keeps its place. With the scan timer running and no unit attached, the signal
    // below is sent again on every tick.
    for (const QString& name : deviceNames())
        scanDeviceWithName(name);
    if (getCurrentDevice() == nullptr)
        Q_EMIT scanFoundNoUnit();
}

void VNDeviceManager::scanDeviceWithName(const QString& name)
{
    // A library that refused our posting interface could connect a unit but
    // never deliver its replies: stay unconnected (DeviceManager said why).
    if (!DeviceManager::instance().isAvailable())
        return;
    int inIndex = -1;
    int outIndex = -1;
    DeviceManager& dm = DeviceManager::instance();
    // The callbacks write to locals of this call, and these are read right below, so the code
    // relies on the scan calling back before it returns. With several matches the last index
    // reported wins.
    dm.scanInDevice(name, [&inIndex](const int32_t* indices, int count) {
        for (int i = 0; i < count; ++i) {
            inIndex = indices[i];
            qCDebug(lcLink).noquote() << "scanInDevice---" + QString::number(indices[i]);
        }
    });
    dm.scanOutDevice(name, [&outIndex](const int32_t* indices, int count) {
        for (int i = 0; i < count; ++i) {
            outIndex = indices[i];
            qCDebug(lcLink).noquote() << "scanOutDevice---" + QString::number(indices[i]);
        }
    });
    // An index still at -1 means that direction was not found. Replies need the input and requests
    // the output, so one alone does not connect.
    if (inIndex != -1 && outIndex != -1)
        connectDevice(inIndex, outIndex, name);
}

VNDevice* VNDeviceManager::connectDevice(int inIndex, int outIndex, const QString& name)
{
    if (!m_devices.empty())
        return nullptr;
    auto* device = new VNDevice(name, this);
    // The callbacks handed to the library can fire after the device object is deleted. The
    // QPointer then reads null and the call is dropped.
    QPointer<VNDevice> weak(device);
    void* handle = DeviceManager::instance().connectDevice(
        inIndex, outIndex, device->receivePort(),
        [weak](void*, uint32_t address, const VNBytes& data, int32_t) {
            if (weak)
                weak->receiveMessage(static_cast<int32_t>(address), data);
        },
        [weak](void*, int32_t) {
            if (weak)
                weak->deviceStateChange();
        },
        [](void*, int32_t, int32_t, int32_t) {});
    // The device is not yet in m_devices and no event has been fired, so deleting it directly
    // leaves nothing to undo.
    if (handle == nullptr) {
        delete device;
        return nullptr;
    }
    // The handle is set before the device enters m_devices, since checkDeviceConnecting() passes
    // it to the library. The event follows both, so a listener calling getCurrentDevice() gets
    // this device.
    device->setHandle(handle);
    m_devices.push_back(device);
    GlobalEventBus::instance().fire(VNDeviceStateChangeEvent{ConnectionStatus::connecting});
    DeviceManager::instance().setDeviceProcess(handle, [](void*, int32_t status, int32_t value, int32_t total,
                                                          int32_t) {
        GlobalEventBus::instance().fire(VNMessageProcessEvent{status, value, total});
    });
    setDeviceSettings(device);
    return device;
}

void VNDeviceManager::setDeviceSettings(VNDevice* device)
{
    if (device != nullptr)
        DeviceLayout::setForDeviceName(device->name());
}

bool VNDeviceManager::checkDeviceConnecting(VNDevice* device)
{
    // Only the pointer value is compared until the device is found in m_devices, so a pointer to a
    // device already dropped gives false without being dereferenced.
    if (device == nullptr || std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end())
        return false;
    return DeviceManager::instance().checkDeviceConnecting(device->handle());
}

void VNDeviceManager::disConnectDevice(VNDevice* device, bool presenceLost)
{
    // The event and the heartbeat stop come before the lookup, so they also happen for a null or
    // unknown device. The event goes out while the device is still in m_devices; the lookup comes
    // after it because a listener may have changed the list.
    GlobalEventBus::instance().fire(VNDeviceStateChangeEvent{ConnectionStatus::notConnected});
    stopHeartbeat();
    const auto it = std::find(m_devices.begin(), m_devices.end(), device);
    if (device == nullptr || it == m_devices.end())
        return;
    if (!presenceLost)
        DeviceManager::instance().disconnectDevice(device->handle());
    device->dispose();
    // Erased before the hooks run, so a hook calling getCurrentDevice() no longer gets this
    // device. The object itself is deleted later, because callers further up the stack may still
    // be using it.
    m_devices.erase(it);
    device->deleteLater();

    // Hooks may add or drop hooks; walk a copy.
    const auto hooks = m_disconnectHooks;
    for (const Hook& hook : hooks) {
        // hasContext tells a hook whose context object has died, which is skipped, from one
        // registered without a context, which runs on every disconnect. Dead ones are removed
        // after the walk.
        if (hook.hasContext && hook.context.isNull())
            continue;
        if (hook.fn)
            hook.fn();
    }
    std::erase_if(m_disconnectHooks, [](const Hook& h) { return h.hasContext && h.context.isNull(); });
}

void VNDeviceManager::addDisconnectHook(QObject* context, std::function<void()> hook)
{
    m_disconnectHooks.push_back(Hook{context, context != nullptr, std::move(hook)});
}

// A "B" in the text selects the higher threshold: "V1.0.5" passes against 1.0.4, but "B1.0.5"
// fails against 1.0.7.
bool VNDeviceManager::firmwareSupportsHeartbeat(const QString& version)
{
    const auto parts = versionParts(version);
    if (version.contains(QLatin1Char('B')))
        return atLeast(parts, {1, 0, 7});
    return atLeast(parts, {1, 0, 4});
}

bool VNDeviceManager::startHeartbeat()
{
    VNDevice* device = getCurrentDevice();
    if (device == nullptr) {
        qWarning("VNDeviceManager: heartbeat asked for with no unit connected");
        return false;
    }
    // Restarting voids the checks of an earlier heartbeat. The first request goes out only after
    // one full period, not at once.
    stopHeartbeat();
    m_heartbeatDevice = device->serial();
    m_heartbeatTimer = new QTimer(this);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &VNDeviceManager::heartbeatTick);
    m_heartbeatTimer->start(VNLinkTiming::ms(VNLinkTiming::heartbeatMs));
    return true;
}

void VNDeviceManager::stopHeartbeat()
{
    // A new tick serial voids every wait still pending for the old heartbeat.
    ++m_heartbeatTick;
    m_heartbeatBusy = false;
    m_heartbeatDevice = 0;
    if (m_heartbeatTimer == nullptr)
        return;
    m_heartbeatTimer->stop();
    m_heartbeatTimer->deleteLater();
    m_heartbeatTimer = nullptr;
}

bool VNDeviceManager::isHeartbeatRunning() const
{
    return m_heartbeatTimer != nullptr;
}

void VNDeviceManager::heartbeatTick()
{
    // A round with its retries may still be open when the timer fires again; the flag keeps two
    // rounds from overlapping.
    if (m_heartbeatBusy)
        return;
    VNDevice* device = getCurrentDevice();
    if (device == nullptr || device->serial() != m_heartbeatDevice) {
        // The unit this heartbeat was started for is gone or was replaced.
        stopHeartbeat();
        return;
    }
    m_heartbeatBusy = true;
    // The round's number travels with its delayed check. If stopHeartbeat() raises the counter
    // meanwhile, the check finds a mismatch and does nothing.
    const quint64 tick = ++m_heartbeatTick;
    const quint64 serial = device->serial();
    // Clears an answer left from earlier, which would otherwise count as the reply to the request
    // below.
    device->takeHeartbeatAck();
    device->requestMessage(MessageAddress::heartbeat, VNFieldMap{});
    QTimer::singleShot(VNLinkTiming::deadlineMs(VNLinkTiming::heartbeatRetryWaitMs), this,
                       [this, serial, tick] { heartbeatCheck(serial, tick, 0); });
}

void VNDeviceManager::heartbeatCheck(quint64 deviceSerial, quint64 tickSerial, int attempt)
{
    if (tickSerial != m_heartbeatTick)
        return;
    VNDevice* device = getCurrentDevice();
    if (device == nullptr || device->serial() != deviceSerial) {
        m_heartbeatBusy = false;
        return;
    }
    if (device->takeHeartbeatAck()) {
        if (attempt > 0)
            qCDebug(lcLink) << "Reconnection successful!";
        m_heartbeatBusy = false;
        return;
    }
    // The attempt number counts retries already sent. With two retries, checks 0 and 1 each send
    // another request and check 2 gives up, so three requests go unanswered before the disconnect.
    if (attempt < VNLinkTiming::heartbeatRetries) {
        qCDebug(lcLink).noquote() << QStringLiteral("Retrying connection attempt %1...").arg(attempt + 1);
        device->requestMessage(MessageAddress::heartbeat, VNFieldMap{});
        QTimer::singleShot(VNLinkTiming::deadlineMs(VNLinkTiming::heartbeatRetryWaitMs), this,
                           [this, deviceSerial, tickSerial, attempt] {
                               heartbeatCheck(deviceSerial, tickSerial, attempt + 1);
                           });
        return;
    }
    qCDebug(lcLink) << "Connection lost after multiple attempts. Connection is now considered lost.";
    m_heartbeatBusy = false;
    disConnectDevice(device);
}

VNMIDIMessageTask VNDeviceManager::requestMessage(int32_t address, const VNFieldMap& data)
{
    if (VNDevice* device = getCurrentDevice())
        return device->requestMessage(address, data);
    qCDebug(lcLink).noquote() << "VNDeviceManager: no unit connected, request" << QString::number(address, 16)
                       << "ignored";
    VNMIDIMessageTask record;
    record.address = address;
    record.data = data;
    record.kind = VNDevice::kindRequest;
    return record;
}

VNMIDIMessageTask VNDeviceManager::sendMessage(int32_t address, const VNFieldMap& data)
{
    if (VNDevice* device = getCurrentDevice())
        return device->sendMessage(address, data);
    qCDebug(lcLink).noquote() << "VNDeviceManager: no unit connected, write" << QString::number(address, 16)
                       << "ignored";
    VNMIDIMessageTask record;
    record.address = address;
    record.data = data;
    record.kind = VNDevice::kindWrite;
    return record;
}

VNBytes VNDeviceManager::startCompressData(const VNBytes& bytes)
{
    // The length is passed on as int32_t. This limit keeps the cast in range and also leaves the
    // worst-case capacity below INT32_MAX.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2))
        return {};
    VNBytes input = bytes;
    // Room for LZO's worst case on incompressible input, whatever its size.
    const std::size_t capacity =
        std::max<std::size_t>(kCompressBufferSize, bytes.size() + bytes.size() / 16 + 64 + 3);
    VNBytes output(capacity, 0);
    const int32_t n = DeviceManager::instance().toolStartCompress(input.data(), static_cast<int32_t>(input.size()),
                                                                  output.data());
    if (n <= 0 || static_cast<std::size_t>(n) > capacity)
        return {};
    output.resize(static_cast<std::size_t>(n));
    return output;
}

VNBytes VNDeviceManager::startDecompressData(const VNBytes& bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2))
        return {};
    VNBytes input = bytes;
    VNBytes output(kCompressBufferSize, 0);
    const int32_t n = DeviceManager::instance().toolStartDeCompress(input.data(), static_cast<int32_t>(input.size()),
                                                                    output.data());
    if (n <= 0 || n > kCompressBufferSize)
        return {};
    output.resize(static_cast<std::size_t>(n));
    return output;
}

int VNDeviceManager::presetsPerBank(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return 3;
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return 4;
    return 5;
}

int VNDeviceManager::getPresetNum()
{
    const VNDevice* device = instance().getCurrentDevice();
    if (device == nullptr) {
        qWarning("VNDeviceManager: preset numbering asked for with no unit connected");
        return -1;
    }
    return presetsPerBank(device->name());
}

// The position counts from 1. Adding n before the second remainder handles negative indexes: with
// 5 per bank, index 7 gives 3 and index -1 gives 5.
int VNDeviceManager::getPresertMIndex(int index)
{
    const int n = getPresetNum();
    if (n <= 0)
        return -1;
    return ((index % n) + n) % n + 1;
}

int VNDeviceManager::getPresertPIndex(int index)
{
    const int n = getPresetNum();
    if (n <= 0)
        return -1;
    // A positive n means a device is connected, so the pointer is not null here. Banks count from
    // 0 on the Stomp and from 1 otherwise: index 7 is bank 7 / 3 = 2 there, and 7 / 5 + 1 = 2 with
    // five per bank.
    const bool stomp = instance().getCurrentDevice()->name() == QLatin1String("Corvane II Stomp");
    return index / n + (stomp ? 0 : 1);
}
