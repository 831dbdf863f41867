#pragma once

#include <QLibrary>
#include <QString>

#include <cstdint>
#include <map>
#include <string>

#include "VNUSBTools.h"

// The binding table of the library's exports. Each export is looked up by name
// on its first use and kept; an export the library lacks is reported once and
// its calls get the export's failure value from DeviceManager.
class VNLibTools
{
public:
    using ScanFn = void (*)(const char*, VNScanResultFn);
    using ConnectFn = void* (*)(int32_t, int32_t, const char*, int64_t, int64_t, int64_t);
    using SendFn = int32_t (*)(void*, int32_t, const uint8_t*, int32_t, int32_t);
    using ToolFn = int32_t (*)(const uint8_t*, int32_t, uint8_t*);
    using HandleFn = void (*)(void*);
    using CheckFn = bool (*)(void*);
    using StartUpdateFn = int32_t (*)(void*, const char*);
    using NormalWavFn = const char* (*)(const char*);
    using ProcessFn = int32_t (*)(void*, int64_t);
    using TimerFn = void (*)(void*, int32_t);
    using InitFn = int64_t (*)(void*);
    using RegisterFn = void (*)(void*, int64_t);
    using QueueStateFn = int32_t (*)(void*, int32_t*);

    // Opens the library at path. Check isLoaded(); a failure is kept in errorText().
    explicit VNLibTools(const QString& path);

    bool isLoaded() const { return m_loaded; }
    QString errorText() const { return m_error; }
    QString path() const { return m_path; }

    ScanFn scanInDevice() { return bind<ScanFn>("scanInDevice"); }
    ScanFn scanOutDevice() { return bind<ScanFn>("scanOutDevice"); }
    ConnectFn connectDevice() { return bind<ConnectFn>("connectDevice"); }
    SendFn sendMidiMessage() { return bind<SendFn>("sendMidiMessage"); }
    ToolFn toolStartCompress() { return bind<ToolFn>("toolStartCompress"); }
    ToolFn toolStartDecompress() { return bind<ToolFn>("toolStartDecompress"); }
    HandleFn disConnectDevice() { return bind<HandleFn>("disConnectDevice"); }
    CheckFn checkDeviceConnecting() { return bind<CheckFn>("checkDeviceConnecting"); }
    StartUpdateFn deviceStartUpdate() { return bind<StartUpdateFn>("deviceStartUpdate"); }
    NormalWavFn getNormalWav() { return bind<NormalWavFn>("getNormalWav"); }
    ProcessFn midiProcess() { return bind<ProcessFn>("deviceProcessCallback"); }
    TimerFn timerCallback() { return bind<TimerFn>("timerCallback"); }
    InitFn initHostApi() { return bind<InitFn>("InitHostApi"); }
    RegisterFn registerSendPort() { return bind<RegisterFn>("registerSendPort"); }
    QueueStateFn sendQueueState() { return bind<QueueStateFn>("sendQueueState"); }

    // Exports that were asked for and not found (each reported once).
    const std::map<std::string, bool>& missing() const { return m_missing; }

private:
    template <class Fn>
    Fn bind(const char* name)
    {
        return reinterpret_cast<Fn>(lookup(name));
    }
    void* lookup(const char* name);

    QString m_path;
    QLibrary m_library;
    bool m_loaded = false;
    QString m_error;
    std::map<std::string, void*> m_bound;
    std::map<std::string, bool> m_missing;
};
