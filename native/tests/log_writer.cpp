// Writes numbered lines to the library's log, then ends normally ("exit") or
// waits ten flush intervals, logs one more line and aborts ("crash").
// Arguments: mode, line count, flush interval in ms, and optionally a tag
// that starts every line (for several writers sharing one log).
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "VNLog.h"

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return 2;
    const std::string tag = argc == 5 ? std::string(argv[4]) + " " : std::string();
    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    const int intervalMs = std::atoi(argv[3]);
    VNLog::setFlushIntervalMs(intervalMs);
    for (int i = 0; i < count; ++i)
        writeLog(tag + "line " + std::to_string(i));
    if (mode == "crash") {
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * intervalMs));
        writeLog("unflushed");
        std::abort();
    }
    return 0;
}
