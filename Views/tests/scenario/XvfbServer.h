#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// A private X server for one test process: Xvfb on the first free display
// number (it picks and reports it itself through -displayfd), stopped with
// the object. The caller points DISPLAY at display() before Qt connects.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    // Starts the server with one screen of this size; false with the reason
    // in error when Xvfb is missing or does not report ready in time.
    bool start(int width, int height, std::string* error, int timeoutMs = 10000);
    void stop();

    // ":N" once started.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The main() of a test binary that shows real windows: unless gtest is only
// asked to list the tests, a private server of this size serves the whole run
// and Qt draws on it; `run` then runs the tests and gives the exit code.
int runOnPrivateDisplay(int argc, char** argv, int width, int height, const char* name,
                        const std::function<int()>& run);
