/*
 * Offers the virtual unit on a Unix stream socket, to one client at a time. start opens a wake
 * pipe and a thread; that thread runs the unit's ticks, follows its plug state by opening and
 * closing the socket, sends what is due and passes incoming MIDI to the unit. Frames in both
 * directions carry a four-byte little-endian length, a type byte and a payload, and a new client
 * first gets a hello frame with the port names. stop ends the thread before it closes what the
 * thread was using.
 */
#include "LoopbackServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VirtualUnit.h"

namespace vu {

namespace {

// Quotes and backslashes are escaped and control characters become spaces. The loop variable is
// unsigned so that UTF-8 bytes from 0x80 up pass unchanged instead of counting as negative and
// falling below 0x20.
std::string jsonText(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            out += ' ';
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

std::string helloJson(const VirtualUnit::Hello& h)
{
    auto list = [](const std::vector<std::string>& names) {
        std::string s = "[";
        for (size_t i = 0; i < names.size(); ++i)
            s += (i ? "," : "") + jsonText(names[i]);
        return s + "]";
    };
    return "{\"inputs\":" + list(h.inputs) + ",\"outputs\":" + list(h.outputs) + "}";
}

}  // namespace

LoopbackServer::LoopbackServer(VirtualUnit& unit, std::string socketPath) : unit_(unit), path_(std::move(socketPath))
{
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

// The length counts the type byte but not itself: a 3-byte payload gives 04 00 00 00, the type and
// the payload, 8 bytes in all.
Bytes LoopbackServer::frame(uint8_t type, const Bytes& payload)
{
    const uint32_t length = static_cast<uint32_t>(payload.size() + 1);
    Bytes f;
    f.reserve(payload.size() + 5);
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<uint8_t>(length >> (8 * i)));
    f.push_back(type);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

bool LoopbackServer::openListener(std::string* error)
{
    sockaddr_un addr{};
    // A path as long as sun_path is refused too, since the copy below includes the terminating
    // zero.
    if (path_.size() >= sizeof(addr.sun_path)) {
        if (error)
            *error = "socket path too long: " + path_;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Only a stale socket of an earlier run is removed, never another file.
    struct stat st{};
    // lstat judges the path itself, so a symbolic link is not taken for the socket it points to.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path_.c_str());
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    // Only the user who runs the unit may plug into it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path_.c_str(), 0600) != 0
        || ::listen(fd, 4) != 0) {
        // errno is read before close, which could overwrite it.
        if (error)
            *error = "cannot listen on " + path_ + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Set only once the socket is listening, so -1 reliably means there is no listener.
    listenFd_ = fd;
    return true;
}

// Does nothing without an open listener, so the loop can call it each time round while the unit is
// unplugged. Removing the path leaves clients nothing to connect to.
void LoopbackServer::closeListener()
{
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path_.c_str());
    }
}

// notify is false when the unit itself left the bus and need not be told.
void LoopbackServer::closeConnection(bool notify)
{
    if (connFd_ < 0)
        return;
    ::close(connFd_);
    connFd_ = -1;
    // Half a frame from this client must not become the start of the next client's first one.
    inbuf_.clear();
    connected_ = false;
    if (notify)
        unit_.linkDisconnected();
}

bool LoopbackServer::start(std::string* error)
{
    if (running_)
        return true;
    // Non-blocking at both ends: a wake never holds up its caller on a full pipe, and the draining
    // loop in run ends when the pipe is empty.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // An unplugged unit starts without a socket; run opens it once the unit is plugged in.
    if (unit_.pluggedIn() && !openListener(error)) {
        ::close(wake_[0]);
        ::close(wake_[1]);
        wake_[0] = wake_[1] = -1;
        return false;
    }
    // Set before the thread starts, because its loop tests the flag at once.
    running_ = true;
    const int wakeFd = wake_[1];
    unit_.setWakeHook([wakeFd] {
        const char c = 'w';
        // The result can be ignored: if the pipe is full, a wake is already pending.
        [[maybe_unused]] const auto n = ::write(wakeFd, &c, 1);
    });
    thread_ = std::thread([this] { run(); });
    return true;
}

void LoopbackServer::stop()
{
    // exchange lets just one caller do the shutdown, so the destructor may follow an explicit
    // stop.
    if (!running_.exchange(false))
        return;
    // The thread may be asleep in poll without a timeout; this byte gets it to look at running_
    // again.
    const char c = 'x';
    [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
    if (thread_.joinable())
        thread_.join();
    // The hook goes before the pipe is closed, or a late wake would write to a closed descriptor.
    unit_.setWakeHook(nullptr);
    closeConnection(true);
    closeListener();
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
}

bool LoopbackServer::sendAll(const Bytes& data)
{
    size_t off = 0;
    while (off < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(connFd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Takes one read's worth of bytes and handles each complete frame in the buffer. False tells the
// caller to close the connection: the client has gone, reading failed or a frame broke the rules.
bool LoopbackServer::readFrames()
{
    uint8_t buf[8192];
    const ssize_t n = ::recv(connFd_, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0)
        return false;
    inbuf_.insert(inbuf_.end(), buf, buf + n);
    const size_t outputs = unit_.hello().outputs.size();
    size_t pos = 0;
    while (inbuf_.size() - pos >= 4) {
        const uint32_t length = uint32_t(inbuf_[pos]) | uint32_t(inbuf_[pos + 1]) << 8
                                | uint32_t(inbuf_[pos + 2]) << 16 | uint32_t(inbuf_[pos + 3]) << 24;
        // Checked before waiting for the rest, so a bad length cannot make the buffer grow without
        // limit.
        if (length == 0 || length > kMaxFrame)
            return false;
        // The frame is incomplete; its bytes stay in inbuf_ until a later read brings the rest.
        if (inbuf_.size() - pos - 4 < length)
            break;
        const uint8_t type = inbuf_[pos + 4];
        if (type != kMidi || length < 2)
            return false;  // the library sends nothing but MIDI frames
        const uint8_t port = inbuf_[pos + 5];
        if (port >= outputs)
            return false;
        // With length 4 the message runs from pos + 6 to pos + 8: two bytes, after the type and
        // the port.
        const Bytes message(inbuf_.begin() + static_cast<long>(pos) + 6,
                            inbuf_.begin() + static_cast<long>(pos) + 4 + length);
        unit_.receive(port, message);
        pos += 4 + length;
    }
    inbuf_.erase(inbuf_.begin(), inbuf_.begin() + static_cast<long>(pos));
    return true;
}

void LoopbackServer::run()
{
    while (running_) {
        unit_.tick();
        const bool plugged = unit_.pluggedIn();
        const uint64_t generation = unit_.plugGeneration();
        // The generation catches a unit that was unplugged and plugged in again between two turns,
        // when pluggedIn alone would show no change.
        if (connFd_ >= 0 && (!plugged || generation != connGeneration_))
            closeConnection(false);  // the unit left the bus
        if (!plugged)
            closeListener();
        else if (listenFd_ < 0)
            openListener(nullptr);

        // Taken even without a client, so messages that fall due meanwhile are dropped and not
        // saved up for the next one.
        const auto due = unit_.takeDue();
        if (connFd_ >= 0) {
            const auto port = static_cast<uint8_t>(unit_.unitPort());
            for (const Bytes& m : due) {
                Bytes payload;
                payload.reserve(m.size() + 1);
                payload.push_back(port);
                payload.insert(payload.end(), m.begin(), m.end());
                if (!sendAll(frame(kMidi, payload))) {
                    closeConnection(true);
                    break;
                }
            }
        }

        pollfd fds[3];
        int count = 0;
        fds[count++] = {wake_[0], POLLIN, 0};
        // The listener is polled only while nobody is connected; further clients wait in the
        // backlog.
        const int listenIndex = (connFd_ < 0 && listenFd_ >= 0) ? count : -1;
        if (listenIndex >= 0)
            fds[count++] = {listenFd_, POLLIN, 0};
        const int connIndex = connFd_ >= 0 ? count : -1;
        if (connIndex >= 0)
            fds[count++] = {connFd_, POLLIN, 0};
        // Asleep until traffic, a wake from another thread (see
        // VirtualUnit::setWakeHook) or the unit's next planned moment.
        const int64_t next = unit_.realMsUntilNextDue();
        // A negative value means nothing is planned, so poll waits without limit. The one-minute
        // cap keeps the value within int; waking early just costs one more turn.
        const int timeout = next < 0 ? -1 : static_cast<int>(std::min<int64_t>(next, 60'000));
        if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR)
            break;
        // Emptying the pipe folds several wakes into one turn; bytes left behind would make the
        // next poll return at once.
        if (fds[0].revents & POLLIN) {
            char drain[16];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (listenIndex >= 0 && (fds[listenIndex].revents & POLLIN)) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                connFd_ = fd;
                connGeneration_ = unit_.plugGeneration();
                const std::string hello = helloJson(unit_.hello());
                // Reported before the hello is sent, so that a failed send, closed with notify,
                // gives the unit a matching disconnect.
                unit_.linkConnected();
                connected_ = true;
                ++connections_;
                if (sendAll(frame(kHello, Bytes(hello.begin(), hello.end())))) {
                } else {
                    closeConnection(true);
                }
            }
        }
        // Hang-up and error go through the read as well: it delivers what is still buffered, and a
        // later one returns the end or the error that closes the connection.
        if (connIndex >= 0 && connFd_ >= 0 && (fds[connIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!readFrames())
                closeConnection(true);
        }
    }
}

}  // namespace vu
