#pragma once

#include <cstddef>
#include <cstdint>

// A long transfer that takes over a device (firmware image, boot packs). A
// firmware transfer receives every complete System Exclusive message the unit
// sends (on the MIDI input thread) instead of the receive path; a boot-pack
// upload receives only the unit's complete special-address packets, while
// its other replies still reach the host. The host's update ticks (types 1
// and 2 of timerCallback, on the host thread) reach the driver too. The driver
// guards its own state.
class VNUpdateDriver {
public:
    virtual ~VNUpdateDriver() = default;

    // One whole System Exclusive message from the unit, F0 ... F7 inclusive.
    virtual void onIncoming(const uint8_t* sysex, size_t length) = 0;

    // One complete packet with a special address (boot replies), reassembled
    // by the device's receive path; body is the packet body as it stands.
    virtual void onSpecialPacket(uint32_t /*address*/, const uint8_t* /*body*/, size_t /*length*/) {}

    // One host tick: 1 boot-pack step, 2 firmware step.
    virtual void tick(int type) = 0;
};
