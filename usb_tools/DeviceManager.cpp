/*
 * Passes the editor's calls to the exports of VNUSBTools and brings what the library posts back to
 * the handlers of a unit. Going down, each call looks up its export in m_lib and gives a failure
 * value when there is none. Coming back, hostPost copies the posted elements and payload into a
 * VNPostedArray for the numbered port, whose handler calls dispatch, and dispatch finds the
 * handlers in m_bindings under that number. The library path has to be set before the first
 * instance(), and the posting interface is handed over in the constructor, ahead of any
 * connection.
 */
#include "usb_tools/DeviceManager.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>
#include <mutex>

#include "usb_tools/NativeLibrary.h"
#include "usb_tools/VNLibTools.h"
#include "usb_tools/VNLinkLog.h"

namespace {

// Callback values handed to the library: it only copies them into element 1 of
// what it posts, and we never call what comes back there. onState must not be 0,
// or the library keeps a lost unit to itself.
constexpr int64_t kDataToken = 0x56440001;
constexpr int64_t kStateToken = 0x56440002;
constexpr int64_t kQueueToken = 0x56440003;
constexpr int64_t kProgressToken = 0x56440004;

// The largest payload the library can deliver (16,383 bytes) with room to spare.
constexpr int64_t kMaxPostedPayload = 1 << 20;
// A longer array is refused whole, not cut short.
constexpr int32_t kMaxPostedElements = 16;

// The library calls this through kHostFunctions. False means the array was not accepted; a bad
// array is turned away before it gets to the port.
bool hostPost(int64_t port, const VNHostElement* elements, int32_t count)
{
    if (elements == nullptr || count <= 0 || count > kMaxPostedElements)
        return false;
    VNPostedArray array;
    array.elements.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        array.elements.push_back(elements[i].value);

    // Data arrays alone carry a raw address, in element 4, with its length in element 5. Seven
    // elements are needed because dispatch also reads the flag in element 6.
    if (array.kind() == VNMessageKindData) {
        if (count < 7)
            return false;
        const int64_t address = elements[4].value;
        const int64_t length = elements[5].value;
        if (length < 0 || length > kMaxPostedPayload || (length > 0 && address == 0))
            return false;
        // The library reuses this buffer for its next reply: copy now.
        array.payload.resize(static_cast<std::size_t>(length));
        // A reply of length 0 may come with a null address, which memcpy must not be given.
        if (length > 0)
            std::memcpy(array.payload.data(), reinterpret_cast<const void*>(static_cast<intptr_t>(address)),
                        static_cast<std::size_t>(length));
        // The address means nothing once this call returns; receivers use the payload copy.
        array.elements[4] = 0;
    }
    return VNReceivePort::post(port, std::move(array));
}

const VNHostFunction kHostFunctions[] = {
    {VN_HOST_POST_NAME, reinterpret_cast<void*>(&hostPost)},
};

// The block and its table have static storage, so the pointers given to InitHostApi stay valid
// while the program runs.
const VNHostApi kHostApi{VN_HOST_API_MAJOR, VN_HOST_API_MINOR, 1, kHostFunctions};

QString gLibraryPath;
DeviceManager* gInstance = nullptr;

// The result function of the scan in progress; scans run on the UI thread and
// call back before they return.
thread_local const DeviceManager::ScanResult* tScanResult = nullptr;

// The export takes a plain function pointer, which cannot carry a closure, so the result function
// is found through tScanResult. A null list or a negative count is passed on as count 0, and
// receivers must go by the count.
void onScanResult(const int32_t* indices, int32_t count)
{
    if (tScanResult == nullptr || !*tScanResult)
        return;
    if (indices == nullptr || count < 0)
        count = 0;
    (*tScanResult)(indices, count);
}

} // namespace

const VNHostApi* DeviceManager::hostApi()
{
    return &kHostApi;
}

void DeviceManager::setLibraryPath(const QString& path)
{
    // An existing manager keeps its library; the path counts when instance() next creates one.
    gLibraryPath = path;
}

DeviceManager& DeviceManager::instance()
{
    if (gInstance == nullptr)
        gInstance = new DeviceManager(gLibraryPath.isEmpty() ? nativeLibraryPath() : gLibraryPath);
    return *gInstance;
}

void DeviceManager::resetForTests()
{
    delete gInstance;
    gInstance = nullptr;
}

namespace {
// The library writes its per-message lines to standard output only when asked;
// it is asked when the native category's debug lines are switched on.
const QString& askedLibraryConsole(const QString& path)
{
    // Has to run before VNLibTools is constructed, hence the call inside the constructor's
    // initializer. A value already present in the environment is respected.
    if (lcNative().isDebugEnabled() && !qEnvironmentVariableIsSet("VNUSBTOOLS_CONSOLE"))
        qputenv("VNUSBTOOLS_CONSOLE", "1");
    return path;
}
} // namespace

DeviceManager::DeviceManager(const QString& path) : m_lib(std::make_unique<VNLibTools>(askedLibraryConsole(path)))
{
    // The first instance() may come from another thread; the manager still belongs to the
    // application's thread.
    if (QCoreApplication::instance() != nullptr)
        moveToThread(QCoreApplication::instance()->thread());
    if (!m_lib->isLoaded()) {
        reportUnavailable("load");
        return;
    }
    // If the export is missing, m_initResult keeps its initial -1, so isAvailable answers false
    // even though the library loaded.
    if (auto init = m_lib->initHostApi()) {
        m_initResult = init(const_cast<VNHostApi*>(&kHostApi));
        if (m_initResult != 0)
            qWarning("VNUSBTools refused the posting interface (InitHostApi answered %lld); "
                     "no reply of the unit can arrive",
                     static_cast<long long>(m_initResult));
    }
}

DeviceManager::~DeviceManager()
{
    // A port can outlive the manager, and its handler captures this, so the handler is taken away.
    // The QPointer is null for a port that is already gone.
    for (auto& [number, binding] : m_bindings) {
        if (binding.port)
            binding.port->setHandler(nullptr);
    }
}

bool DeviceManager::isAvailable() const
{
    return m_lib->isLoaded() && m_initResult == 0;
}

QString DeviceManager::unavailableReason() const
{
    // Asked first, since m_initResult is also -1 when nothing was loaded.
    if (!m_lib->isLoaded())
        return QStringLiteral("cannot load %1: %2").arg(m_lib->path(), m_lib->errorText());
    if (m_initResult != 0)
        return QStringLiteral("the library refused the posting interface (%1)").arg(m_initResult);
    return {};
}

void DeviceManager::reportUnavailable(const char* what) const
{
    if (m_reported)
        return;
    m_reported = true;
    qWarning("VNUSBTools unavailable (%s): %s; the editor stays unconnected", what,
             qPrintable(unavailableReason()));
}

int32_t DeviceManager::sendMidiMessage(void* device, int32_t address, const uint8_t* data, int32_t length,
                                       int32_t flag)
{
    auto fn = m_lib->sendMidiMessage();
    if (fn == nullptr || device == nullptr)
        return -1;
    return fn(device, address, data, length, flag);
}

// The handle is not checked here, so callers do that, as VNDevice does before each tick. It passes
// type 0 for the send queue and 2 for a firmware transfer.
void DeviceManager::timerCallback(void* device, int32_t type)
{
    if (auto fn = m_lib->timerCallback())
        fn(device, type);
}

bool DeviceManager::sendQueueState(void* device, int32_t& length, int32_t& unsent)
{
    auto fn = m_lib->sendQueueState();
    if (fn == nullptr || device == nullptr)
        return false;
    // The caller's variables are written only on success, so after false they hold what they held
    // before.
    int32_t waiting = 0;
    const int32_t n = fn(device, &waiting);
    if (n < 0)
        return false;
    length = n;
    unsent = waiting;
    return true;
}

void DeviceManager::scan(bool input, const QString& name, const ScanResult& result)
{
    auto fn = input ? m_lib->scanInDevice() : m_lib->scanOutDevice();
    if (fn == nullptr) {
        // Same answer as a scan that found nothing.
        if (result)
            result(nullptr, 0);
        return;
    }
    const QByteArray utf8 = name.toUtf8();
    // A result function may start a scan of its own; putting the previous pointer back lets the
    // outer scan go on reporting to its own function. The name and result need to live only until
    // fn returns.
    const ScanResult* previous = tScanResult;
    tScanResult = &result;
    fn(utf8.constData(), &onScanResult);
    tScanResult = previous;
}

void DeviceManager::scanInDevice(const QString& name, const ScanResult& result)
{
    scan(true, name, result);
}

void DeviceManager::scanOutDevice(const QString& name, const ScanResult& result)
{
    scan(false, name, result);
}

void* DeviceManager::connectDevice(int32_t inIndex, int32_t outIndex, VNReceivePort* port, DataHandler onData,
                                   StateHandler onState, QueueHandler onQueueEvent)
{
    auto connect = m_lib->connectDevice();
    // Checked before connecting, so no handle is opened that would have no port to report to.
    if (connect == nullptr || port == nullptr)
        return nullptr;
    void* handle = connect(inIndex, outIndex, "97", kDataToken, kStateToken, kQueueToken);
    if (handle == nullptr)
        return nullptr;

    PortBinding binding;
    binding.port = port;
    binding.device = handle;
    binding.onData = std::move(onData);
    binding.onState = std::move(onState);
    binding.onQueueEvent = std::move(onQueueEvent);
    // Kept as a plain number because the destroyed handler below can no longer ask the port for
    // it.
    const int64_t number = port->portNumber();
    m_bindings[number] = std::move(binding);
    // Captures the number, not the binding: dispatch looks it up each time, so an array arriving
    // after the binding is erased is dropped.
    port->setHandler([this, number](const VNPostedArray& array) { dispatch(number, array); });
    QObject::connect(port, &QObject::destroyed, this, [this, number] { m_bindings.erase(number); });

    // Comes last, so that the binding and the handler are in place when the library learns where
    // to post.
    registerSendPort(handle, number);
    return handle;
}

void DeviceManager::registerSendPort(void* device, int64_t nativePort)
{
    if (auto fn = m_lib->registerSendPort(); fn != nullptr && device != nullptr)
        fn(device, nativePort);
}

int32_t DeviceManager::setDeviceProcess(void* device, ProgressHandler onProgress)
{
    if (device == nullptr)
        return -1;
    // Bound before the library is told to post progress, so the first report already finds its
    // handler.
    for (auto& [number, binding] : m_bindings) {
        if (binding.device == device)
            binding.onProgress = onProgress;
    }
    auto fn = m_lib->midiProcess();
    return fn != nullptr ? fn(device, kProgressToken) : -1;
}

// Closes the library's side only; the entry in m_bindings goes when the port is destroyed.
void DeviceManager::disconnectDevice(void* device)
{
    if (auto fn = m_lib->disConnectDevice(); fn != nullptr && device != nullptr)
        fn(device);
}

bool DeviceManager::checkDeviceConnecting(void* device)
{
    auto fn = m_lib->checkDeviceConnecting();
    if (fn == nullptr || device == nullptr)
        return false;
    return fn(device);
}

int32_t DeviceManager::deviceStartUpdateFirmware(void* device, const QString& firmwarePath)
{
    auto fn = m_lib->deviceStartUpdate();
    // VNDevice::startUpdateFirmware takes a negative answer as a transfer that never began and
    // ends the firmware pump and the progress display.
    if (fn == nullptr || device == nullptr)
        return -1;
    const QByteArray utf8 = firmwarePath.toUtf8();
    return fn(device, utf8.constData());
}

// The size of out is not passed along, so the caller must provide enough room for the result.
int32_t DeviceManager::toolStartCompress(const uint8_t* in, int32_t length, uint8_t* out)
{
    auto fn = m_lib->toolStartCompress();
    return fn != nullptr ? fn(in, length, out) : -1;
}

int32_t DeviceManager::toolStartDeCompress(const uint8_t* in, int32_t length, uint8_t* out)
{
    auto fn = m_lib->toolStartDecompress();
    return fn != nullptr ? fn(in, length, out) : -1;
}

QString DeviceManager::getNormalWav(const QString& wavPath)
{
    auto fn = m_lib->getNormalWav();
    if (fn == nullptr)
        return {};
    const QByteArray utf8 = wavPath.toUtf8();
    const char* result = fn(utf8.constData());
    return result != nullptr ? QString::fromUtf8(result) : QString();
}

std::function<QString(const QString&)> DeviceManager::normalWavConverter()
{
    auto fn = m_lib->getNormalWav();
    // Captures just the function pointer, not this, so a worker thread running it does not touch
    // the manager.
    return [fn](const QString& wavPath) -> QString {
        if (fn == nullptr)
            return {};
        const QByteArray utf8 = wavPath.toUtf8();
        const char* result = fn(utf8.constData());
        return result != nullptr ? QString::fromUtf8(result) : QString();
    };
}

void DeviceManager::dispatch(int64_t portNumber, const VNPostedArray& array)
{
    const auto it = m_bindings.find(portNumber);
    if (it == m_bindings.end())
        return;
    // Copy: a handler may disconnect the device and so drop this binding.
    const PortBinding binding = it->second;
    // Each size check covers the highest element its case reads: state reads element 3 and needs
    // 4, data and progress read element 6 and need 7. Shorter arrays and other kinds are ignored.
    switch (array.kind()) {
    case VNMessageKindState:
        if (array.elements.size() >= 4 && binding.onState)
            binding.onState(binding.device, static_cast<int32_t>(array.at(3)));
        break;
    case VNMessageKindData:
        if (array.elements.size() >= 7 && binding.onData)
            binding.onData(binding.device, static_cast<uint32_t>(array.at(3)), array.payload,
                           static_cast<int32_t>(array.at(6)));
        break;
    case VNMessageKindProgress:
        if (array.elements.size() >= 7 && binding.onProgress)
            binding.onProgress(binding.device, static_cast<int32_t>(array.at(3)), static_cast<int32_t>(array.at(4)),
                               static_cast<int32_t>(array.at(5)), static_cast<int32_t>(array.at(6)));
        break;
    default:
        break;
    }
}
