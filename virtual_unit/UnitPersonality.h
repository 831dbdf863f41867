#pragma once

// The unit's personality seam.
//
// A Corvane II unit answers its USB-MIDI ports as one of three programs: the
// normal firmware, the firmware update loader (after enterUpdateMode, or when
// an update is pending) and the boot loader. `VirtualUnit` owns the link (the
// loopback socket, HELLO, plug state), the clock and the record of received
// traffic; a `UnitPersonality` owns everything that is said on the wire.
//
// - The link hands every complete System Exclusive message (F0 ... F7) that
//   the library wrote to the unit's own port to `onSysEx`, raw. Nothing is
//   parsed before the personality sees it, so a loader can speak the firmware
//   transfer's 7E 48 messages and the normal firmware its chunked packets.
// - A personality answers through its `UnitHost`: raw messages with
//   `sendSysEx`, or whole packets cut into chunks with `sendPacket`.
// - `switchPersonality` makes the unit leave the bus and come back, after the
//   restart delay, running another program (normal -> loader on
//   enterUpdateMode; loader -> boot loader and back as the flows need).
//   `restartAsNormal` does the same into the normal firmware and makes it
//   report a new firmware version text from then on (the end of an update).
//   Both take effect after the current call returns, so a personality may call
//   them from inside its own handlers.
// - Every call into a personality happens with the unit's lock held, on the
//   link's thread (or the test's thread in-process); a personality needs no
//   locking of its own and must not block.
// - `recordSysEx` adds an entry to the record of received traffic; use it for
//   messages the personality consumed that are not chunked packets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Bytes.h"
#include "VirtualUnitOptions.h"

namespace vu {

class UnitHost {
public:
    virtual ~UnitHost() = default;

    // Sends one complete System Exclusive message after delayMs of unit time.
    virtual void sendSysEx(const Bytes& message, int64_t delayMs = 0) = 0;
    // Sends a packet as chunks with the given kind byte. Bodies are LZO1X-1
    // compressed unless the address is special or compression is off.
    virtual void sendPacket(uint32_t address, const Bytes& payload, uint8_t flag, int64_t delayMs = 0) = 0;

    virtual void switchPersonality(PersonalityKind kind) = 0;
    virtual void restartAsNormal(const std::string& firmwareVersion) = 0;
    // Leaves the bus until a test (or the program) plugs the unit in again.
    virtual void vanish() = 0;

    virtual int64_t nowMs() const = 0;
    virtual const VirtualUnitOptions& options() const = 0;
    // The firmware version text the normal firmware currently reports.
    virtual std::string firmwareVersion() const = 0;

    virtual void recordSysEx(const Bytes& message, const std::string& kind, const std::string& note = {}) = 0;
};

class UnitPersonality {
public:
    virtual ~UnitPersonality() = default;

    virtual PersonalityKind kind() const = 0;
    // A library connection came up (the unit was plugged in).
    virtual void onConnected() {}
    // The connection went away (either side closed it).
    virtual void onDisconnected() {}
    // One complete System Exclusive message from the library.
    virtual void onSysEx(const Bytes& message) = 0;
    // Unit time passed; called at least every few (unit) milliseconds while
    // the link runs, and by tests after they move a manual clock.
    virtual void onTick(int64_t nowMs) { (void)nowMs; }
    // The unit time at which onTick next has something to do; nullopt when
    // it has nothing planned (the link then sleeps until traffic comes).
    virtual std::optional<int64_t> nextTickAt() const { return std::nullopt; }
};

}  // namespace vu
