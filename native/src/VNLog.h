#pragma once

#include <string>

// The library's one log file. Lines from any thread are written whole, one at
// a time. On Windows the file is "C://Users//logfile.txt"; elsewhere it lives
// in the user's state folder ($XDG_STATE_HOME or ~/.local/state, then
// VNUSBTools/logfile.txt) and is kept below a size cap.
//
// Lines are gathered in memory and written in batches: a line reaches the
// file at most flushInterval() after it was logged (a background writer
// wakes only while lines wait), at once when the batch grows large, and at a
// normal exit or unload of the library. A crash loses at most the last
// interval's lines. Programs using the library at the same time share the
// file (a lock on its folder, VNUSBTools, orders their writes and cuts) and
// keep each other's lines.
void writeLog(const std::string& line);

// The library's lines on standard output (one or more per message received)
// are written only when the host asks for them by setting VNUSBTOOLS_CONSOLE
// to a value other than "0" before the first line; otherwise a program using
// the library stays quiet. Each line is flushed at once, so that it keeps its
// place among the host's own lines. The log file is not affected.
bool consoleLinesWanted();

class VNLog {
public:
    // The file opens at the first line.
    static VNLog& getLogger();

    void write(const std::string& line);
    // Writes every waiting line now.
    void flush();

    // Where the log goes; empty when there is nowhere to write.
    static std::string defaultPath();

    // The file in use (opened at the first line); empty before it or when
    // it could not be opened.
    std::string path() const;

    // The file keeps at most this much; when it grows past it, the oldest
    // part is dropped and the newest kKeepBytes stay.
    static constexpr long kCapBytes = 1024 * 1024;
    static constexpr long kKeepBytes = 128 * 1024;
    // A batch this large is written without waiting for the interval.
    static constexpr size_t kBatchBytes = 64 * 1024;
    static constexpr int kFlushIntervalMs = 1000;

    // For tests and measurements: a shorter interval, and the log switched
    // off (lines are dropped) to measure what it costs.
    static void setFlushIntervalMs(int ms);
    static int flushIntervalMs();
    static void setEnabled(bool on);

    // Stops the background writer after writing what waits; later lines are
    // written one by one. Run when the library unloads or the process exits.
    void shutDown();

private:
    VNLog() = default;
    void open();
    void trimTo(long keep);
    void followFileOnDisk(size_t waiting);
    void flushLocked();
    void writerLoop();

    struct State;
    State* state_ = nullptr;
};
