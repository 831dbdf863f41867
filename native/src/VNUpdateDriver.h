#pragma once

#include <cstddef>
#include <cstdint>

// A long transfer that takes over a device (firmware image, boot packs). While
// the device is not in Normal mode, every complete System Exclusive message the
// unit sends goes to the driver (on the MIDI input thread) instead of the
// receive path, and the host's update ticks (types 1 and 2 of timerCallback,
// on the host thread) reach it too. The driver guards its own state.
class VNUpdateDriver {
public:
    virtual ~VNUpdateDriver() = default;

    // One whole System Exclusive message from the unit, F0 ... F7 inclusive.
    virtual void onIncoming(const uint8_t* sysex, size_t length) = 0;

    // One host tick: 1 boot-pack step, 2 firmware step.
    virtual void tick(int type) = 0;
};
