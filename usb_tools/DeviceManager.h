#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "VNUSBTools.h"
#include "usb_tools/VNBytes.h"
#include "usb_tools/VNReceivePort.h"

class VNLibTools;

// Loads VNUSBTools from the application's own folder, binds its exports and
// turns the arrays it posts into calls of the connected unit's handlers on the
// UI thread.
//
// The arrays carry, in element 1, the callback values given to the library;
// they are never called. Dispatch goes by the array's kind to the handlers the
// port was bound with at connect time.
//
// A missing library or export is reported once (warning and unavailableReason)
// and every call through it answers the export's failure value, so the editor
// runs on, unconnected.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    using ScanResult = std::function<void(const int32_t* indices, int count)>;
    using DataHandler = std::function<void(void* device, uint32_t address, const VNBytes& data, int32_t flag)>;
    using StateHandler = std::function<void(void* device, int32_t state)>;
    using QueueHandler = std::function<void(void* device, int32_t, int32_t, int32_t)>;
    using ProgressHandler = std::function<void(void* device, int32_t status, int32_t value, int32_t total, int32_t source)>;

    static DeviceManager& instance();

    // The library file used by the next instance() that creates the manager
    // (default: beside the executable). For tests.
    static void setLibraryPath(const QString& path);
    // Drops the manager; the next instance() loads again. For tests.
    static void resetForTests();

    bool isAvailable() const;
    QString unavailableReason() const;
    // InitHostApi's answer: 0 when the library accepted the posting interface.
    int64_t initResult() const { return m_initResult; }
    bool canPost() const { return m_initResult == 0; }

    int32_t sendMidiMessage(void* device, int32_t address, const uint8_t* data, int32_t length, int32_t flag);
    void timerCallback(void* device, int32_t type);
    // The library's send queue: false when the library cannot tell (an
    // older library, or a bad handle).
    bool sendQueueState(void* device, int32_t& length, int32_t& unsent);
    void scanInDevice(const QString& name, const ScanResult& result);
    void scanOutDevice(const QString& name, const ScanResult& result);
    // Connects with device type "97", registers the port and binds its
    // handlers. Null when the library refused.
    void* connectDevice(int32_t inIndex, int32_t outIndex, VNReceivePort* port, DataHandler onData,
                        StateHandler onState, QueueHandler onQueueEvent);
    void registerSendPort(void* device, int64_t nativePort);
    // Binds the progress handler to the device's port and tells the library to post progress.
    int32_t setDeviceProcess(void* device, ProgressHandler onProgress);
    void disconnectDevice(void* device);
    bool checkDeviceConnecting(void* device);
    int32_t deviceStartUpdateFirmware(void* device, const QString& firmwarePath);
    int32_t toolStartCompress(const uint8_t* in, int32_t length, uint8_t* out);
    int32_t toolStartDeCompress(const uint8_t* in, int32_t length, uint8_t* out);
    QString getNormalWav(const QString& wavPath);
    // getNormalWav as a callable that a worker thread may run: the export is
    // looked up now, on the calling thread, and the binding table is not touched again.
    std::function<QString(const QString&)> normalWavConverter();

    // The block handed to InitHostApi; its post function copies Data payloads
    // before returning. Exposed for tests that post like the library does.
    static const VNHostApi* hostApi();

    ~DeviceManager() override;

private:
    explicit DeviceManager(const QString& path);

    struct PortBinding
    {
        QPointer<VNReceivePort> port;
        void* device = nullptr;
        DataHandler onData;
        StateHandler onState;
        QueueHandler onQueueEvent;
        ProgressHandler onProgress;
    };

    void dispatch(int64_t portNumber, const VNPostedArray& array);
    void reportUnavailable(const char* what) const;
    void scan(bool input, const QString& name, const ScanResult& result);

    std::unique_ptr<VNLibTools> m_lib;
    int64_t m_initResult = -1;
    mutable bool m_reported = false;
    std::map<int64_t, PortBinding> m_bindings;
};
