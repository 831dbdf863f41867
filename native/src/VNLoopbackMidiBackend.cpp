/*
 * Speaks the framed socket protocol and presents a unit's announced ports as MIDI inputs and
 * outputs. Scans and opens go through liveConnection(), which reuses the current Connection or
 * dials the socket and waits for a valid HELLO. From then on the Connection's reader thread turns
 * incoming frames into listener callbacks, while output ports write frames on the caller's thread.
 * The backend and the open ports share ownership of the Connection, so it is freed when the last
 * of them lets go. Once a connection has closed, its ports carry no more messages and the caller
 * has to scan and open again.
 */
#include "VNLoopbackMidiBackend.h"

#include <juce_core/juce_core.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <optional>
#include <thread>

#include "VNLog.h"

namespace {

constexpr uint8_t kHello = 1;
constexpr uint8_t kMidi = 2;
// A MIDI frame names its port in one byte.
constexpr int kMaxPorts = 256;

// The serial keeps two connections apart and the index separates ports that share a name: input 0,
// named Main, on connection 2 to /tmp/u gives loopback:/tmp/u#2/in/0/Main.
std::string portIdentifier(const std::string& path, uint64_t serial, const char* direction, size_t index,
                           const std::string& name)
{
    return "loopback:" + path + "#" + std::to_string(serial) + "/" + direction + "/" + std::to_string(index) + "/" +
           name;
}

// Reads exactly n bytes. With a deadline, gives up when it passes.
bool readExactly(int fd, uint8_t* out, size_t n, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // Counts what has arrived, because a stream socket may hand over a frame in pieces. On false
    // some bytes may already be consumed, so the caller has to drop the connection.
    size_t got = 0;
    while (got < n) {
        if (deadline) {
            // The time left is worked out again before each wait, so a unit that trickles bytes
            // can't stretch the deadline. The cast truncates: less than one millisecond counts as
            // passed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
        }
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// One frame: type and payload. nullopt on end of stream or a frame that
// breaks the size rule.
std::optional<std::vector<uint8_t>> readFrame(int fd, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    uint8_t head[4];
    if (!readExactly(fd, head, 4, deadline))
        return std::nullopt;
    const uint32_t length = uint32_t{head[0]} | (uint32_t{head[1]} << 8) | (uint32_t{head[2]} << 16) |
                            (uint32_t{head[3]} << 24);
    // Tested before the buffer is allocated, so a bad header can't ask for gigabytes. Refusing 0
    // also guarantees callers a type byte at index 0.
    if (length == 0 || length > VNLoopbackMidiBackend::kMaxFrameBytes)
        return std::nullopt;
    std::vector<uint8_t> frame(length);
    if (!readExactly(fd, frame.data(), length, deadline))
        return std::nullopt;
    return frame;
}

std::optional<std::vector<std::string>> namesOf(const juce::var& list)
{
    std::vector<std::string> names;
    // A key missing from the HELLO reads as void and means no ports in that direction; a value of
    // another shape rejects the whole HELLO.
    if (list.isVoid())
        return names;
    const auto* array = list.getArray();
    if (array == nullptr || array->size() > kMaxPorts)
        return std::nullopt;
    for (const auto& v : *array) {
        if (!v.isString())
            return std::nullopt;
        names.push_back(v.toString().toStdString());
    }
    return names;
}

}  // namespace

// Owns a descriptor whose HELLO has already been read. The name lists don't change after
// construction, so ports() and the reader thread use them without a lock.
class VNLoopbackMidiBackend::Connection {
public:
    Connection(int fd, std::string path, uint64_t serial, std::vector<std::string> inputs,
               std::vector<std::string> outputs)
        : fd_(fd), path_(std::move(path)), serial_(serial), inputNames_(std::move(inputs)),
          outputNames_(std::move(outputs))
    {
        reader_ = std::thread([this] { readLoop(); });
    }

    ~Connection()
    {
        // The order matters: close() wakes the reader out of a blocking recv(), join() waits until
        // it has left, and then the descriptor is released. Released earlier, its number could be
        // given to another file while the reader still used it.
        close();
        if (reader_.joinable())
            reader_.join();
        ::close(fd_);
    }

    bool alive() const { return alive_.load(); }

    void close()
    {
        // exchange() lets just one of several competing callers do the shutdown. The descriptor
        // stays open here, since other threads may still be using it.
        if (alive_.exchange(false))
            ::shutdown(fd_, SHUT_RDWR);
    }

    std::vector<VNMidiPortInfo> ports(bool inputs) const
    {
        const auto& names = inputs ? inputNames_ : outputNames_;
        std::vector<VNMidiPortInfo> out;
        for (size_t i = 0; i < names.size(); ++i)
            out.push_back({names[i], portIdentifier(path_, serial_, inputs ? "in" : "out", i, names[i])});
        return out;
    }

    // Index of the port with this identifier, or -1.
    int indexOf(const std::string& identifier, bool inputs) const
    {
        const auto list = ports(inputs);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].identifier == identifier)
                return static_cast<int>(i);
        return -1;
    }

    struct Listener {
        int index;
        std::string identifier;
        VNMidiInputCallback callback;
        bool started = false;
    };

    std::list<Listener>::iterator addListener(int index, std::string identifier, VNMidiInputCallback callback)
    {
        std::lock_guard lock(listenerMutex_);
        // A std::list iterator survives other insertions and erasures, so the port can keep it as
        // its handle.
        return listeners_.insert(listeners_.end(), Listener{index, std::move(identifier), std::move(callback)});
    }

    void startListener(std::list<Listener>::iterator it)
    {
        std::lock_guard lock(listenerMutex_);
        it->started = true;
    }

    // Waits for a delivery in progress.
    void removeListener(std::list<Listener>::iterator it)
    {
        // The reader holds this mutex while it runs callbacks, so once the entry is erased its
        // callback is not running and will not run again. A callback must not add, start or stop
        // an input on this connection: the mutex is not recursive and the thread would wait for
        // itself.
        std::lock_guard lock(listenerMutex_);
        listeners_.erase(it);
    }

    bool send(int port, const uint8_t* data, size_t length)
    {
        if (!alive_.load() || length + 2 > kMaxFrameBytes)
            return false;
        const auto frameLength = static_cast<uint32_t>(length + 2);
        std::vector<uint8_t> frame;
        frame.reserve(4 + frameLength);
        // The length counts the type and port bytes but not itself. A 6-byte message gives 8, so
        // the frame is 08 00 00 00, 02, the port and the message, 12 bytes in all.
        for (int s = 0; s < 32; s += 8)
            frame.push_back(static_cast<uint8_t>(frameLength >> s));
        frame.push_back(kMidi);
        frame.push_back(static_cast<uint8_t>(port));
        frame.insert(frame.end(), data, data + length);

        // Held until the whole frame is out, because send() may take it in pieces and another
        // thread's bytes in between would break the framing.
        std::lock_guard lock(writeMutex_);
        size_t sent = 0;
        while (sent < frame.size()) {
            const ssize_t r = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                // Part of the frame may already be out, so the unit could no longer tell where the
                // next one starts.
                close();
                return false;
            }
            sent += static_cast<size_t>(r);
        }
        return true;
    }

private:
    void readLoop()
    {
        while (alive_.load()) {
            auto frame = readFrame(fd_, std::nullopt);
            if (!frame) {
                // A local close() clears alive_ before it wakes the reader, so this line is logged
                // when the stream ended for another reason.
                if (alive_.load())
                    writeLog("loopback: unit gone");
                break;
            }
            const uint8_t type = (*frame)[0];
            if (type != kMidi || frame->size() < 2 || (*frame)[1] >= inputNames_.size()) {
                writeLog("loopback: protocol error, closing");
                break;
            }
            const int port = (*frame)[1];
            std::lock_guard lock(listenerMutex_);
            for (auto& l : listeners_)
                if (l.started && l.index == port)
                    l.callback(l.identifier, frame->data() + 2, frame->size() - 2);
        }
        close();
    }

    int fd_;
    std::string path_;
    uint64_t serial_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    std::atomic<bool> alive_{true};
    std::mutex writeMutex_;
    std::mutex listenerMutex_;
    std::list<Listener> listeners_;
    std::thread reader_;
};

namespace {

// The member order matters: the initialiser of listener_ uses connection_ and moves from the
// argument that identifier_ has copied before it.
class LoopbackInput final : public VNMidiInputPort {
public:
    LoopbackInput(std::shared_ptr<VNLoopbackMidiBackend::Connection> c, int index, std::string identifier,
                  VNMidiInputCallback callback)
        : connection_(std::move(c)), identifier_(identifier),
          listener_(connection_->addListener(index, std::move(identifier), std::move(callback)))
    {
    }
    ~LoopbackInput() override { stop(); }

    std::string identifier() const override { return identifier_; }

    void start() override
    {
        // stop() erases the list entry and leaves the iterator dangling, so a start() after it has
        // to do nothing.
        if (!stopped_)
            connection_->startListener(listener_);
    }

    void stop() override
    {
        if (!stopped_) {
            stopped_ = true;
            connection_->removeListener(listener_);
        }
    }

private:
    std::shared_ptr<VNLoopbackMidiBackend::Connection> connection_;
    std::string identifier_;
    std::list<VNLoopbackMidiBackend::Connection::Listener>::iterator listener_;
    bool stopped_ = false;
};

class LoopbackOutput final : public VNMidiOutputPort {
public:
    LoopbackOutput(std::shared_ptr<VNLoopbackMidiBackend::Connection> c, int index, std::string identifier)
        : connection_(std::move(c)), index_(index), identifier_(std::move(identifier))
    {
    }

    std::string identifier() const override { return identifier_; }

    bool sendSysEx(const uint8_t* data, size_t length) override
    {
        return connection_->send(index_, data, length);
    }

private:
    std::shared_ptr<VNLoopbackMidiBackend::Connection> connection_;
    int index_;
    std::string identifier_;
};

}  // namespace

VNLoopbackMidiBackend::VNLoopbackMidiBackend(std::string socketPath, int helloTimeoutMs)
    : path_(std::move(socketPath)), helloTimeoutMs_(helloTimeoutMs)
{
}

VNLoopbackMidiBackend::~VNLoopbackMidiBackend() = default;

std::shared_ptr<VNLoopbackMidiBackend::Connection> VNLoopbackMidiBackend::liveConnection()
{
    // Held through connect and handshake, so two scans at once can't open two connections; the
    // second waits and finds the first one's.
    std::lock_guard lock(mutex_);
    if (connection_ != nullptr && connection_->alive())
        return connection_;
    connection_.reset();

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed structure supplies the terminating NUL, so the path must be at least one byte
    // shorter than sun_path.
    if (path_.empty() || path_.size() >= sizeof address.sun_path)
        return nullptr;
    std::memcpy(address.sun_path, path_.data(), path_.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helloTimeoutMs_);
    const auto hello = readFrame(fd, deadline);
    std::optional<std::vector<std::string>> ins, outs;
    if (hello && (*hello)[0] == kHello) {
        const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(hello->data() + 1),
                                                 static_cast<int>(hello->size() - 1));
        const juce::var json = juce::JSON::parse(text);
        if (json.getDynamicObject() != nullptr) {
            ins = namesOf(json["inputs"]);
            outs = namesOf(json["outputs"]);
        }
    }
    // A timeout, a wrong first frame, text that is not a JSON object and a malformed list all end
    // here. No Connection owns the descriptor yet, so it is closed by hand.
    if (!ins || !outs) {
        writeLog("loopback: the unit did not introduce itself, closing");
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return nullptr;
    }
    connection_ = std::make_shared<Connection>(fd, path_, ++serial_, std::move(*ins), std::move(*outs));
    writeLog("loopback: connected to " + path_);
    return connection_;
}

std::vector<VNMidiPortInfo> VNLoopbackMidiBackend::inputs()
{
    auto c = liveConnection();
    return c != nullptr ? c->ports(true) : std::vector<VNMidiPortInfo>{};
}

std::vector<VNMidiPortInfo> VNLoopbackMidiBackend::outputs()
{
    auto c = liveConnection();
    return c != nullptr ? c->ports(false) : std::vector<VNMidiPortInfo>{};
}

std::unique_ptr<VNMidiInputPort> VNLoopbackMidiBackend::openInput(const std::string& identifier,
                                                                  VNMidiInputCallback callback)
{
    // This may itself open a new connection; an identifier from the old one then fails the lookup
    // because its serial differs.
    auto c = liveConnection();
    if (c == nullptr)
        return nullptr;
    const int index = c->indexOf(identifier, true);
    if (index < 0)
        return nullptr;
    return std::make_unique<LoopbackInput>(c, index, identifier, std::move(callback));
}

std::unique_ptr<VNMidiOutputPort> VNLoopbackMidiBackend::openOutput(const std::string& identifier)
{
    auto c = liveConnection();
    if (c == nullptr)
        return nullptr;
    const int index = c->indexOf(identifier, false);
    if (index < 0)
        return nullptr;
    return std::make_unique<LoopbackOutput>(c, index, identifier);
}

void VNLoopbackMidiBackend::disconnect()
{
    std::lock_guard lock(mutex_);
    // Open ports may hold references of their own, so reset() alone could leave the socket up.
    if (connection_ != nullptr)
        connection_->close();
    connection_.reset();
}
