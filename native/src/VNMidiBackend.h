#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the library needs of a MIDI system: lists of ports in the system's
// order, opening one port by its identifier, sending one whole System
// Exclusive message, and receiving whole ones on the system's input thread.
// The JUCE backend reaches the real ports; the loopback backend a simulated
// unit on a socket; tests put their own in the manager.

struct VNMidiPortInfo {
    std::string name;
    // Stable for as long as this very port exists; a port that went away and
    // came back gets a new one.
    std::string identifier;
};

// Called on the input thread with one complete message (F0 ... F7) and the
// identifier of the port that delivered it.
using VNMidiInputCallback = std::function<void(const std::string& sourceIdentifier, const uint8_t* data, size_t length)>;

class VNMidiInputPort {
public:
    virtual ~VNMidiInputPort() = default;
    virtual std::string identifier() const = 0;
    // Messages are delivered from start() until stop() returns; stop() waits
    // for a delivery in progress, so after it the callback is never called
    // again. Both are idempotent.
    virtual void start() = 0;
    virtual void stop() = 0;
};

class VNMidiOutputPort {
public:
    virtual ~VNMidiOutputPort() = default;
    virtual std::string identifier() const = 0;
    // Sends one complete message at once; false when the port is gone.
    // Callers serialise their sends.
    virtual bool sendSysEx(const uint8_t* data, size_t length) = 0;
};

class VNMidiBackend {
public:
    virtual ~VNMidiBackend() = default;
    virtual std::vector<VNMidiPortInfo> inputs() = 0;
    virtual std::vector<VNMidiPortInfo> outputs() = 0;
    // nullptr when the port cannot be opened. The input does not deliver
    // before start().
    virtual std::unique_ptr<VNMidiInputPort> openInput(const std::string& identifier, VNMidiInputCallback callback) = 0;
    virtual std::unique_ptr<VNMidiOutputPort> openOutput(const std::string& identifier) = 0;
};

// The backend of this process: the loopback link when VNUSBTOOLS_LOOPBACK
// names a socket, the system's MIDI ports otherwise.
std::shared_ptr<VNMidiBackend> makeDefaultMidiBackend();
