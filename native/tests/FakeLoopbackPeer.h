/*
 * A background thread serves one connection at a time: it accepts, sends the current greeting,
 * stores incoming frames until the stream ends, closes the socket and accepts again. The test
 * thread calls the public methods meanwhile, so the greeting, the current descriptor, the counters
 * and the stored frames are shared under one mutex. The waiting methods sleep on a condition
 * variable that the thread signals after each stored frame and each closed connection.
 */
#pragma once

// A stand-in for the simulated unit on the loopback link: listens on a
// Unix-domain socket, greets each connection with a first frame, records
// every frame the library sends, and can send frames of its own, good or bad.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "../../usb_tools/testing/TestTemp.h"

class FakeLoopbackPeer {
public:
    using Bytes = std::vector<uint8_t>;

    static Bytes frame(uint8_t type, const Bytes& payload)
    {
        // The length counts the type byte but not its own four bytes, low byte first: midi(0,
        // {0x90, 0x3C, 0x40}) has a 4-byte payload, so n is 5 and the frame is 05 00 00 00 02 00
        // 90 3C 40.
        const auto n = static_cast<uint32_t>(payload.size() + 1);
        Bytes f = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                   static_cast<uint8_t>(n >> 24), type};
        f.insert(f.end(), payload.begin(), payload.end());
        return f;
    }

    static Bytes hello(const std::string& json) { return frame(1, Bytes(json.begin(), json.end())); }

    static Bytes midi(uint8_t port, const Bytes& message)
    {
        Bytes p = {port};
        p.insert(p.end(), message.begin(), message.end());
        return frame(2, p);
    }

    explicit FakeLoopbackPeer(Bytes greeting) : greeting_(std::move(greeting))
    {
        std::string dirTemplate = testTempBase() + "/vnloopXXXXXX";
        char* dir = dirTemplate.data();
        dir_ = ::mkdtemp(dir);
        path_ = dir_ + "/unit.sock";
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd_, 4);
        // Started last, once the socket is listening and all members are constructed, as run()
        // uses both.
        thread_ = std::thread([this] { run(); });
    }

    ~FakeLoopbackPeer()
    {
        // The flag comes first, then both shutdowns wake a thread blocked in accept or recv;
        // without them join could wait forever.
        stop_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        closeConnection();
        thread_.join();
        ::close(listenFd_);
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }

    const std::string& path() const { return path_; }

    // Takes effect from the next connection accepted; an empty greeting sends nothing.
    void setGreeting(Bytes g)
    {
        std::lock_guard lock(mutex_);
        greeting_ = std::move(g);
    }

    bool send(const Bytes& bytes)
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0)
            return false;
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Only shuts the socket down: recv then ends in readFrames, and run() closes the descriptor
    // and counts it.
    void closeConnection()
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }

    // Frames the library sent (type byte first), across connections.
    std::vector<Bytes> frames()
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }

    // Counts frames since construction, not since the last call; gives false after five seconds.
    bool waitForFrames(size_t n)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return frames_.size() >= n; });
    }

    // Waits until the library has closed connection number n (1-based).
    bool waitForClosed(int n)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return closed_ >= n; });
    }

    int connections()
    {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    void run()
    {
        while (!stop_) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            Bytes greeting;
            {
                std::lock_guard lock(mutex_);
                fd_ = fd;
                ++accepted_;
                // Copied so that the send below runs without the lock.
                greeting = greeting_;
            }
            if (!greeting.empty())
                ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            readFrames(fd);
            {
                // Clearing and closing under one lock keeps send() from using a descriptor number
                // that is already closed.
                std::lock_guard lock(mutex_);
                fd_ = -1;
                ++closed_;
                ::close(fd);
            }
            cv_.notify_all();
        }
    }

    void readFrames(int fd)
    {
        for (;;) {
            uint8_t head[4];
            if (!readAll(fd, head, 4))
                return;
            const uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (uint32_t{head[3]} << 24);
            Bytes f(n);
            // A length above 70000 or a frame cut short ends the connection, and that frame is not
            // recorded.
            if (n > 70000 || !readAll(fd, f.data(), n))
                return;
            {
                std::lock_guard lock(mutex_);
                frames_.push_back(std::move(f));
            }
            cv_.notify_all();
        }
    }

    static bool readAll(int fd, uint8_t* p, size_t n)
    {
        while (n > 0) {
            // A stream socket may deliver a frame in pieces, so this repeats until n bytes are in.
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    std::string dir_;
    std::string path_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    Bytes greeting_;
    int fd_ = -1;
    int accepted_ = 0;
    int closed_ = 0;
    std::vector<Bytes> frames_;
};
