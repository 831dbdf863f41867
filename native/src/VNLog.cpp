#include "VNLog.h"

#include <sys/stat.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// mutex guards the waiting lines and the flags; fileMutex the file; a lock
// on the log's folder (lockFd) the file against other programs using the
// library at the same time. A thread that needs more than one takes them
// in that order. The background writer hands its
// batch over and writes it holding fileMutex alone, so a thread that logs
// never waits for the disk.
struct VNLog::State {
    std::mutex mutex;
    std::mutex fileMutex;
    std::condition_variable wake;
    bool opened = false;
    std::string path;
    std::FILE* file = nullptr;
    int lockFd = -1;
    long size = 0;  // on disk and waiting
    std::string pending;
    std::thread writer;
    bool writerIdle = false;  // asleep until a line comes
    uint64_t flushCalls = 0;  // flush() calls so far
    bool stopping = false;
    bool shutDown = false;
};

namespace {

std::atomic<int> gFlushIntervalMs{VNLog::kFlushIntervalMs};
std::atomic<bool> gEnabled{true};

// Writes what waits when the library unloads or the process ends normally.
struct FlushAtExit {
    ~FlushAtExit() { VNLog::getLogger().shutDown(); }
} gFlushAtExit;

}  // namespace

namespace {

// Held while the file is written or cut, so that another program sharing
// it never writes into a file being replaced, nor cuts one being written.
class DiskLock {
public:
    explicit DiskLock(int fd) : fd_(fd)
    {
#if !defined(_WIN32)
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
#endif
    }
    ~DiskLock()
    {
#if !defined(_WIN32)
        if (fd_ >= 0)
            ::flock(fd_, LOCK_UN);
#endif
    }
    DiskLock(const DiskLock&) = delete;
    DiskLock& operator=(const DiskLock&) = delete;

private:
    int fd_;
};

bool makeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

std::string nowText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[64];
    std::strftime(buf, sizeof buf, "%d %b %Y %H:%M:%S", &tm);
    return buf;
}

}  // namespace

bool consoleLinesWanted()
{
    static const bool wanted = [] {
        const char* v = std::getenv("VNUSBTOOLS_CONSOLE");
        return v != nullptr && *v != '\0' && std::string(v) != "0";
    }();
    return wanted;
}

void writeLog(const std::string& line)
{
    VNLog::getLogger().write(line);
}

VNLog& VNLog::getLogger()
{
    // Never destroyed: lines may still come from a MIDI thread while the
    // library unloads.
    static VNLog* logger = [] {
        auto* l = new VNLog;
        l->state_ = new State;
        return l;
    }();
    return *logger;
}

std::string VNLog::defaultPath()
{
#if defined(_WIN32)
    return "C://Users//logfile.txt";
#else
    std::string base;
    if (const char* s = std::getenv("XDG_STATE_HOME"); s != nullptr && s[0] == '/')
        base = s;
    else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0')
        base = std::string(h) + "/.local/state";
    else
        return {};
    return base + "/VNUSBTools/logfile.txt";
#endif
}

std::string VNLog::path() const
{
    std::lock_guard lock(state_->mutex);
    return state_->file != nullptr ? state_->path : std::string();
}

void VNLog::open()
{
    state_->opened = true;
    state_->path = defaultPath();
    if (state_->path.empty())
        return;
#if !defined(_WIN32)
    const auto slash = state_->path.rfind('/');
    if (!makeDirs(state_->path.substr(0, slash)))
        return;
#endif
    state_->file = std::fopen(state_->path.c_str(), "ab+");
    if (state_->file == nullptr)
        return;
#if !defined(_WIN32)
    // The folder is locked, not the log: the log is replaced when it is cut,
    // and programs holding the old and the new file would not exclude each
    // other. Nor a lock file beside it: it would stay when the log is
    // removed, and removing a lock file that another program may hold is no
    // lock at all. Without it (a file system that does not lock folders, say)
    // the log works as for a program that has it to itself.
    state_->lockFd = ::open(state_->path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    std::fseek(state_->file, 0, SEEK_END);
    state_->size = std::ftell(state_->file);
    if (state_->size > kKeepBytes)
        trimTo(kKeepBytes);
    const std::string welcome =
        "\n**********************************************************\nvantor log\nLog started: " + nowText() +
        "\n\n";
    std::lock_guard fileLock(state_->fileMutex);
    DiskLock diskLock(state_->lockFd);
    followFileOnDisk(welcome.size());
    std::fwrite(welcome.data(), 1, welcome.size(), state_->file);
    std::fflush(state_->file);
}

void VNLog::trimTo(long keep)
{
    std::lock_guard fileLock(state_->fileMutex);
    DiskLock diskLock(state_->lockFd);
    followFileOnDisk(0);
    if (state_->size <= keep)
        return;  // another program has cut it meanwhile
    std::fflush(state_->file);
    // The newest part, read back through the file in use (opened for
    // reading too).
    const int fd = ::fileno(state_->file);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t from = size > keep ? size - keep : 0;
    std::vector<char> tail(size > from ? static_cast<size_t>(size - from) : 0);
    size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    tail.resize(got);
    // Start at a line boundary.
    size_t start = 0;
    while (start < tail.size() && tail[start] != '\n')
        ++start;
    if (start < tail.size())
        ++start;
    // Written beside the log and renamed over it: the log is never seen half
    // cut, and the old file's unwritten pages are dropped with it instead of
    // being written out first.
    const std::string temp = state_->path + ".trim";
    // Opened for appending, as the log itself is: once it is in place, the
    // lines another program appends to it are not overwritten from here.
    std::remove(temp.c_str());
    std::FILE* out = std::fopen(temp.c_str(), "ab+");
    if (out == nullptr)
        return;  // keep appending to the long file
    const size_t kept = tail.size() - start;
    const bool written = std::fwrite(tail.data() + start, 1, kept, out) == kept && std::fflush(out) == 0;
    if (!written || std::rename(temp.c_str(), state_->path.c_str()) != 0) {
        std::fclose(out);
        std::remove(temp.c_str());
        return;
    }
    std::fclose(state_->file);
    state_->file = out;
    state_->size = static_cast<long>(kept);
}

void VNLog::setFlushIntervalMs(int ms)
{
    gFlushIntervalMs.store(ms > 0 ? ms : 1);
}

int VNLog::flushIntervalMs()
{
    return gFlushIntervalMs.load();
}

void VNLog::setEnabled(bool on)
{
    gEnabled.store(on);
}

void VNLog::write(const std::string& line)
{
    if (!gEnabled.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(state_->mutex);
    if (!state_->opened)
        open();
    if (state_->file == nullptr)
        return;
    const bool wasEmpty = state_->pending.empty();
    state_->pending.append(line);
    state_->pending.push_back('\n');
    state_->size += static_cast<long>(line.size() + 1);
    if (state_->shutDown || state_->pending.size() >= kBatchBytes || state_->size > kCapBytes) {
        // The writer is not woken: lines that come after this batch are
        // written when its count-down ends, less than an interval from now.
        flushLocked();
        if (state_->size > kCapBytes)
            trimTo(kKeepBytes);
        return;
    }
    if (wasEmpty) {
        if (!state_->writer.joinable())
            state_->writer = std::thread([this] { writerLoop(); });
        // A writer already counting down to its flush needs no wake.
        if (state_->writerIdle)
            state_->wake.notify_one();
    }
}

void VNLog::flush()
{
    {
        std::lock_guard lock(state_->mutex);
        flushLocked();
        ++state_->flushCalls;
    }
    state_->wake.notify_all();
}

// Another program using the library may share this file: when it cuts the
// file (replacing it by its newest part) or the user deletes it, the file at
// the path is a new one. Lines written into the one held here would be lost,
// and cutting it would put its older copy back over the other program's
// lines; so the path's file is opened again instead. The size is read from
// the file, the other program's lines included, so that the cap holds for all.
// Called holding mutex, fileMutex and the lock file, before a batch is written.
void VNLog::followFileOnDisk(size_t waiting)
{
#if !defined(_WIN32)
    struct stat held {}, onDisk {};
    if (::fstat(::fileno(state_->file), &held) != 0)
        return;
    if (::stat(state_->path.c_str(), &onDisk) != 0 || onDisk.st_ino != held.st_ino || onDisk.st_dev != held.st_dev) {
        std::FILE* current = std::fopen(state_->path.c_str(), "ab+");
        if (current == nullptr || ::fstat(::fileno(current), &held) != 0) {
            if (current != nullptr)
                std::fclose(current);
            return;  // keep writing where it can
        }
        std::fclose(state_->file);
        state_->file = current;
    }
    state_->size = static_cast<long>(held.st_size) + static_cast<long>(waiting);
#else
    (void)waiting;
#endif
}

void VNLog::flushLocked()
{
    if (state_->file == nullptr || state_->pending.empty())
        return;
    std::lock_guard fileLock(state_->fileMutex);
    DiskLock diskLock(state_->lockFd);
    followFileOnDisk(state_->pending.size());
    std::fwrite(state_->pending.data(), 1, state_->pending.size(), state_->file);
    std::fflush(state_->file);
    state_->pending.clear();
}

void VNLog::writerLoop()
{
    std::unique_lock lock(state_->mutex);
    while (!state_->stopping) {
        // Asleep while nothing waits; once a line waits, its batch goes out
        // one interval later (or earlier, when it fills up).
        state_->writerIdle = true;
        state_->wake.wait(lock, [this] { return state_->stopping || !state_->pending.empty(); });
        state_->writerIdle = false;
        if (state_->stopping)
            break;
        // A flush() call meanwhile ends this count-down (the lines after it
        // start one of their own); a batch written because it grew large
        // does not, and the lines after it go out when this one ends.
        const uint64_t calls = state_->flushCalls;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(gFlushIntervalMs.load());
        if (state_->wake.wait_until(lock, due, [this, calls] { return state_->stopping || state_->flushCalls != calls; }))
            continue;
        if (state_->file == nullptr || state_->pending.empty())
            continue;
        std::string lines;
        lines.swap(state_->pending);
        state_->pending.reserve(lines.capacity());
        // Taken before the lines' lock is let go, so batches reach the file
        // in the order they were taken.
        std::unique_lock fileLock(state_->fileMutex);
        std::optional<DiskLock> diskLock(std::in_place, state_->lockFd);
        followFileOnDisk(lines.size());
        std::FILE* file = state_->file;
        lock.unlock();
        std::fwrite(lines.data(), 1, lines.size(), file);
        std::fflush(file);
        diskLock.reset();
        fileLock.unlock();
        lock.lock();
    }
}

void VNLog::shutDown()
{
    std::thread writer;
    {
        std::lock_guard lock(state_->mutex);
        state_->shutDown = true;
        state_->stopping = true;
        flushLocked();
        writer = std::move(state_->writer);
    }
    state_->wake.notify_all();
    if (writer.joinable())
        writer.join();
}
