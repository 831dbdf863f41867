#pragma once

// Paths that are not regular files, for the tests of every read of a path
// that comes from outside: a named pipe nobody writes into (an ordinary open
// of it waits for ever) and character devices that never end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include "../../usb_tools/testing/TestTemp.h"

namespace specialfiles {

// A FIFO in a folder of its own, removed with the object.
class TempFifo {
public:
    explicit TempFifo(const std::string& name = "pipe.bin")
    {
        std::string tmplTemplate = testTempBase() + "/vn-fifo-XXXXXX";
        char* tmpl = tmplTemplate.data();
        if (::mkdtemp(tmpl) != nullptr) {
            dir_ = tmpl;
            path_ = dir_ + "/" + name;
            if (::mkfifo(path_.c_str(), 0600) != 0)
                path_.clear();
        }
    }
    ~TempFifo()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
    }
    TempFifo(const TempFifo&) = delete;
    TempFifo& operator=(const TempFifo&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }

    // Lets a reader that blocked in open or read go: a writer comes and leaves.
    void release() const
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::string dir_;
    std::string path_;
};

// Runs call and tells whether it came back within bound. A call stuck on the
// FIFO is let go afterwards (so the test fails instead of hanging).
template <typename Call>
bool returnsAtOnce(const TempFifo& fifo, Call&& call,
                   std::chrono::milliseconds bound = std::chrono::milliseconds(3000))
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread t([&] {
        call();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(m);
        inTime = cv.wait_for(lock, bound, [&] { return done; });
        while (!done) {
            lock.unlock();
            fifo.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    }
    t.join();
    return inTime;
}

// Character devices whose size is 0 and whose content never ends.
inline const char* kEndlessDevices[] = {"/dev/zero", "/dev/urandom"};

}  // namespace specialfiles
