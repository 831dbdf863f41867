#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "VNMidiBackend.h"

// Reaches a simulated unit over a Unix-domain stream socket. The unit
// listens; one connection is one plugged-in unit. Both directions carry
// frames of u32 length (little-endian, type included), u8 type, payload:
// type 1 HELLO (the unit's first frame: JSON {"inputs": [...], "outputs":
// [...]}), type 2 MIDI (u8 port index, one whole System Exclusive message). A
// frame over 65,536 bytes, an unknown type, a MIDI frame for a port that was
// not announced, or a first frame that is not HELLO closes the connection,
// and the unit's ports vanish with it.
//
// A scan connects when there is no live connection. Port identifiers carry
// the socket path, the connection's serial number, the index and the name,
// so a unit that comes back on a new connection has new ports.
class VNLoopbackMidiBackend : public VNMidiBackend {
public:
    static constexpr size_t kMaxFrameBytes = 65536;

    explicit VNLoopbackMidiBackend(std::string socketPath, int helloTimeoutMs = 500);
    ~VNLoopbackMidiBackend() override;

    std::vector<VNMidiPortInfo> inputs() override;
    std::vector<VNMidiPortInfo> outputs() override;
    std::unique_ptr<VNMidiInputPort> openInput(const std::string& identifier, VNMidiInputCallback callback) override;
    std::unique_ptr<VNMidiOutputPort> openOutput(const std::string& identifier) override;

    // Drops the connection as if the unit went away (tests).
    void disconnect();

    class Connection;

private:
    std::shared_ptr<Connection> liveConnection();

    std::string path_;
    int helloTimeoutMs_;
    std::mutex mutex_;
    std::shared_ptr<Connection> connection_;
    uint64_t serial_ = 0;
};
