#pragma once

#include <QString>

#include <cstdint>

#include "usb_tools/VNBytes.h"

// The events that travel on GlobalEventBus. Each is a plain value: fields are
// set when the event is made and only read by listeners.

enum class ConnectionStatus { notConnected, connecting, connected, connected_Firmware };

QString connectionStatusText(ConnectionStatus status);

// One reply of the unit, or a local change announced as if the unit had sent it.
struct VNMessageNoticeEvent
{
    VNMessageNoticeEvent() = default;
    explicit VNMessageNoticeEvent(int32_t address_) : address(address_) {}
    VNMessageNoticeEvent(int32_t address_, int status_, VNBytes data_)
        : address(address_), status(status_), data(std::move(data_))
    {
    }

    int32_t address = 0;
    int status = 0;
    VNBytes data;
};

// Firmware transfer progress: kind 1 running, 0 finished, anything else failed.
struct VNMessageProcessEvent
{
    int kind = 0;
    int value = 0;
    int total = 0;
};

struct VNDeviceStateChangeEvent
{
    ConnectionStatus status = ConnectionStatus::notConnected;
};

struct VNJumpFirmwareEvent
{
    QString path;
};

struct VNOperateEvent
{
    VNOperateEvent() = default;
    VNOperateEvent(VNBytes data_, int32_t code_) : code(code_), data(std::move(data_)) {}

    int32_t code = 0;
    VNBytes data;
};

struct VNPresetExportEvent
{
    VNPresetExportEvent() = default;
    VNPresetExportEvent(int index_, VNBytes data_) : index(index_), data(std::move(data_)) {}

    int index = 0;
    VNBytes data;
};

struct VNSlotTimeEvent
{
    VNSlotTimeEvent() = default;
    VNSlotTimeEvent(int slot_, double time_) : slot(slot_), time(time_) {}

    int slot = 0;
    double time = 0.0;
};

struct VNAppMainColorEvent
{
};

struct VNFontSizeEvent
{
};

struct VNKnobEvent
{
};

struct VNAlgorithmRefreshEvent
{
    int model = 0;
    int category = 0;
};

struct VNloadJsonFinishEvent
{
};
