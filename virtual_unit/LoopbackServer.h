#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "Bytes.h"

namespace vu {

class VirtualUnit;

// The unit's end of the loopback link: listens on a Unix-domain stream
// socket, greets each connection with HELLO (the unit's port names) and
// carries MIDI frames both ways. One connection is one plugged-in unit; while
// the unit is unplugged nothing listens on the path.
class LoopbackServer {
public:
    static constexpr uint8_t kHello = 1;
    static constexpr uint8_t kMidi = 2;
    static constexpr uint32_t kMaxFrame = 65536;

    LoopbackServer(VirtualUnit& unit, std::string socketPath);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool start(std::string* error = nullptr);
    void stop();

    bool connected() const { return connected_; }
    int connections() const { return connections_; }

    // u32 length (LE, type included), u8 type, payload.
    static Bytes frame(uint8_t type, const Bytes& payload);

private:
    bool openListener(std::string* error);
    void closeListener();
    void closeConnection(bool notify);
    void run();
    bool sendAll(const Bytes& data);
    bool readFrames();

    VirtualUnit& unit_;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> connections_{0};
    int listenFd_ = -1;
    int connFd_ = -1;
    int wake_[2] = {-1, -1};
    uint64_t connGeneration_ = 0;
    Bytes inbuf_;
};

}  // namespace vu
