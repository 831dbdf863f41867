#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "usb_tools/VNBytes.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNMapDataEle.h"

// Finds the unit, connects it, watches that it stays present, keeps it alive
// with the heartbeat and disconnects it. Holds at most one VNDevice.
//
// Periods come from VNLinkTiming, so tests can run them scaled down.
class VNDeviceManager : public QObject
{
    Q_OBJECT

public:
    static VNDeviceManager& instance();
    static VNDeviceManager& sharedInstance() { return instance(); }
    static VNDeviceManager& getInstance() { return instance(); }
    // Disconnects and drops the manager (and the library binding stays); the
    // next instance() starts afresh. For tests.
    static void resetForTests();

    // Scan order: with several units attached the first name wins.
    static QStringList deviceNames();

    VNDevice* getCurrentDevice() const;

    void startScanTimer();
    void stopScanTimer();
    bool isScanning() const;
    // Looks for a unit of each name and connects the first found; with none
    // connected afterwards, says so by scanFoundNoUnit().
    void startScanDevices();
    void scanDeviceWithName(const QString& name);
    VNDevice* connectDevice(int inIndex, int outIndex, const QString& name);
    void setDeviceSettings(VNDevice* device);
    bool checkDeviceConnecting(VNDevice* device);
    // presenceLost: the library has already released the unit (its presence
    // check failed), so its handle must not be passed back.
    void disConnectDevice(VNDevice* device, bool presenceLost = false);

    // Heartbeat on the current device: every 30 s a request, then up to two
    // retries 3 s apart; no answer to any of them disconnects that device.
    // False (and logged) without a device.
    bool startHeartbeat();
    void stopHeartbeat();
    bool isHeartbeatRunning() const;
    // Firmware that answers the heartbeat: "V1.0.4" or newer, "B1.0.7" or newer.
    static bool firmwareSupportsHeartbeat(const QString& version);

    // Requests and writes on the current device. Without a device they are
    // logged and ignored (the record's result stays -1).
    VNMIDIMessageTask requestMessage(int32_t address, const VNFieldMap& data = VNDevice::defaultRequestMap());
    VNMIDIMessageTask sendMessage(int32_t address, const VNFieldMap& data);

    // LZO through the library; empty on failure. Results never exceed 50,000 bytes.
    static VNBytes startCompressData(const VNBytes& bytes);
    static VNBytes startDecompressData(const VNBytes& bytes);

    // Presets per bank, position in the bank, and bank of a preset, by the
    // current variant. -1 (logged) without a device.
    static int getPresetNum();
    static int getPresertMIndex(int index);
    static int getPresertPIndex(int index);
    static int presetsPerBank(const QString& deviceName);

    // Runs after every disconnect, once the device is gone (the preset
    // controller clears its current preset here).
    void addDisconnectHook(QObject* context, std::function<void()> hook);

    ~VNDeviceManager() override;

Q_SIGNALS:
    // A scan ended with no unit connected: none of the known units is attached.
    void scanFoundNoUnit();

private:
    VNDeviceManager();

    void serveLibraryLoop();
    void heartbeatTick();
    void heartbeatCheck(quint64 deviceSerial, quint64 tickSerial, int attempt);

    std::vector<VNDevice*> m_devices;
    QTimer* m_scanTimer = nullptr;
    QTimer* m_heartbeatTimer = nullptr;
    quint64 m_heartbeatDevice = 0;
    quint64 m_heartbeatTick = 0;
    bool m_heartbeatBusy = false;

    struct Hook
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> fn;
    };
    std::vector<Hook> m_disconnectHooks;
};
