// The unit's end of the loopback link, spoken to by a bare socket client.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "LoopbackServer.h"
#include "UnitCodec.h"
#include "UnitHarness.h"
#include "VirtualUnit.h"
#include "VirtualUnitOptions.h"
#include "../../usb_tools/testing/TestTemp.h"

using namespace vu;

namespace {

// The tag keeps the sockets of different tests apart.
std::string tempSocket(const std::string& tag)
{
    return testSocketPath("vu-link-" + tag);
}

// A minimal peer of the link: connect, read frames, write frames.
class RawClient {
public:
    bool connect(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // MSG_NOSIGNAL turns a write to a closed connection into a failed check; without it SIGPIPE
    // would end the whole test program.
    void write(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    // One frame (type + payload), or nothing on close or timeout.
    std::optional<std::pair<uint8_t, Bytes>> read(int timeoutMs = 2000)
    {
        Bytes head;
        if (!readExact(head, 4, timeoutMs))
            return std::nullopt;
        // The length is sent lowest byte first and counts the type byte as well as the payload, so
        // a frame with an empty payload has length 1 and a length of 0 is not a frame. The top
        // byte is widened before the shift to keep it out of the sign bit of an int.
        const uint32_t len = head[0] | head[1] << 8 | head[2] << 16 | uint32_t(head[3]) << 24;
        Bytes body;
        if (len == 0 || !readExact(body, len, timeoutMs))
            return std::nullopt;
        return std::make_pair(body[0], Bytes(body.begin() + 1, body.end()));
    }
    // True when the unit closed the connection.
    bool closedByPeer(int timeoutMs = 2000)
    {
        // Waits in slices of 20 ms so that the deadline is checked again even when nothing
        // arrives. Data still queued ahead of the close is read and thrown away, so call this only
        // when no more frames are wanted.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                uint8_t b[256];
                const ssize_t n = ::recv(fd_, b, sizeof b, 0);
                if (n == 0)
                    return true;
                // An error such as a connection reset also means that the peer is gone; a socket
                // closed with unread data can end this way.
                if (n < 0)
                    return true;
            }
        }
        return false;
    }

private:
    // Appends to out until it holds n bytes. The timeout applies to each wait, not to the whole
    // read, so a slow sender can take longer than timeoutMs in total.
    bool readExact(Bytes& out, size_t n, int timeoutMs)
    {
        while (out.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            uint8_t buf[4096];
            // Never asks for more than is missing: nothing is buffered between calls, so bytes
            // taken from the next frame would be lost.
            const ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0)
                return false;
            out.insert(out.end(), buf, buf + got);
        }
        return true;
    }
    int fd_ = -1;
};

// The payload of a MIDI frame is one port byte followed by the raw message. The port is the
// position in the name lists of the hello.
Bytes midiFrame(uint8_t port, const Bytes& message)
{
    Bytes payload{port};
    payload.insert(payload.end(), message.begin(), message.end());
    return LoopbackServer::frame(LoopbackServer::kMidi, payload);
}

struct VirtualUnitLink : ::testing::Test {
    void start(VirtualUnitOptions o = {})
    {
        // The running test's name goes into the path, so each test of this fixture listens on a
        // socket of its own.
        path = tempSocket(::testing::UnitTest::GetInstance()->current_test_info()->name());
        o.socketPath = path;
        o.cataloguePath = vu::testing::UnitHarness::catalogue();
        unit = std::make_unique<VirtualUnit>(o);
        server = std::make_unique<LoopbackServer>(*unit, path);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    std::string path;
    std::unique_ptr<VirtualUnit> unit;
    // Declared after unit and so destroyed before it, because the server is built on a reference
    // to the unit.
    std::unique_ptr<LoopbackServer> server;
};

}  // namespace

TEST_F(VirtualUnitLink, HelloThenRequestAndReply)
{
    VirtualUnitOptions o;
    o.variant = "Corvane II MIDI";
    // The decoy is a second port whose name differs in one letter, a small L in place of the
    // second capital I. It is announced first, which puts the real unit on port 1.
    o.decoy = true;
    start(o);
    RawClient c;
    ASSERT_TRUE(c.connect(path));
    auto hello = c.read();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->first, LoopbackServer::kHello);
    EXPECT_EQ(std::string(hello->second.begin(), hello->second.end()),
              "{\"inputs\":[\"Corvane Il MIDI\",\"Corvane II MIDI\"],"
              "\"outputs\":[\"Corvane Il MIDI\",\"Corvane II MIDI\"]}");

    for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(0x3000005, {}, true), 0x11))
        c.write(midiFrame(1, chunk));
    auto reply = c.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->first, LoopbackServer::kMidi);
    EXPECT_EQ(reply->second[0], 1);  // the unit's own input port
    // The port byte is removed first, since decode takes bare MIDI messages.
    const auto decoded = vu::testing::UnitHarness::decode({Bytes(reply->second.begin() + 1, reply->second.end())});
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].address, 0x3000005u);
}

TEST_F(VirtualUnitLink, ProtocolErrorsCloseTheConnectionOnly)
{
    start();
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Each entry breaks one rule of the framing. The first announces 0x00010001 = 65537 bytes but
    // sends only one of them, so the unit has to refuse it from the length alone, without waiting
    // for the rest. Port 1 is wrong here because the unit was started without the decoy and has
    // only port 0.
    const std::vector<std::pair<const char*, Bytes>> errors = {
        {"frame too long", {0x01, 0x00, 0x01, 0x00, 2}},
        {"empty frame", {0, 0, 0, 0}},
        {"unknown type", LoopbackServer::frame(9, {0})},
        {"hello from the library", LoopbackServer::frame(LoopbackServer::kHello, {'{', '}'})},
        {"port not announced", midiFrame(1, {0xF0, 0xF7})},
        {"midi frame without a port", LoopbackServer::frame(LoopbackServer::kMidi, {})},
    };
    for (const auto& [name, bytes] : errors) {
        SCOPED_TRACE(name);
        RawClient c;
        ASSERT_TRUE(c.connect(path));
        // The hello is read first, so that the close seen below is the answer to the bad bytes and
        // not a failure to connect.
        ASSERT_TRUE(c.read());
        c.write(bytes);
        EXPECT_TRUE(c.closedByPeer());
    }
    // Still plugged in: the next connection is served.
    RawClient ok;
    ASSERT_TRUE(ok.connect(path));
    ASSERT_TRUE(ok.read());
    for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(0x90000, {}, true), 0x11))
        ok.write(midiFrame(0, chunk));
    EXPECT_TRUE(ok.read());
}

TEST_F(VirtualUnitLink, UnplugClosesAndStopsListeningReplugAcceptsAgain)
{
    start();
    RawClient first;
    ASSERT_TRUE(first.connect(path));
    ASSERT_TRUE(first.read());
    unit->unplug();
    EXPECT_TRUE(first.closedByPeer());
    // Gives the server time to stop listening after it has closed the connection; the next connect
    // must then fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RawClient refused;
    EXPECT_FALSE(refused.connect(path));

    unit->replug();
    bool connected = false;
    std::unique_ptr<RawClient> again;
    // Listening resumes some time after replug, so this tries for about 10 s. Each try uses a new
    // client, whose destructor closes the socket of a failed one.
    for (int i = 0; i < 1000 && !connected; ++i) {
        again = std::make_unique<RawClient>();
        connected = again->connect(path);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(connected);
    EXPECT_TRUE(again->read());
    // The first client and the one after the replug; the refused attempt is not counted.
    EXPECT_EQ(server->connections(), 2);
}

TEST_F(VirtualUnitLink, SplitFramesAndManyMessagesInOneRead)
{
    start();
    RawClient c;
    ASSERT_TRUE(c.connect(path));
    ASSERT_TRUE(c.read());
    // Collects the frames of 20 requests in one buffer, so that the writes below need not match
    // frame borders.
    Bytes stream;
    for (int i = 0; i < 20; ++i)
        for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(0x3000001, {}, true), 0x11)) {
            const Bytes f = midiFrame(0, chunk);
            stream.insert(stream.end(), f.begin(), f.end());
        }
    // One byte at a time for the first frame, then the rest at once.
    for (size_t i = 0; i < 10; ++i)
        c.write({stream[i]});
    c.write(Bytes(stream.begin() + 10, stream.end()));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(c.read()) << i;
}

// The program itself: options, fault script, record file, signals.
TEST(VirtualUnitProgram, RunsRecordsAndRefusesBadOptions)
{
    const char* dir = std::getenv("VN_TEST_BIN_DIR");
    const std::string exe = std::string(dir ? dir : ".") + "/vn-virtual-unit";
    // Starts the program and returns at once with its pid, which the caller must pass to status to
    // collect it. If the program can't be started, the child leaves with 127, which matches none
    // of the exit codes expected below.
    auto run = [&](std::vector<std::string> args) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::freopen("/dev/null", "w", stderr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    };
    // Blocks until the process ends. A process killed by a signal gives -1, so the 0 expected
    // after SIGTERM proves that the program handled the signal and ended by itself.
    auto status = [](pid_t pid) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    // --help is a question, not a mistake: the usage on standard output, exit 0.
    {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::freopen("/dev/null", "w", stderr);
            ::execl(exe.c_str(), exe.c_str(), "--help", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char buf[512];
        // Reads until end of file before waiting for the exit, so the child can't block on a full
        // pipe. End of file comes only because the parent has closed its own write end.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        ::close(out[0]);
        EXPECT_EQ(status(pid), 0);
        EXPECT_EQ(text, vu::usageText());
    }
    EXPECT_EQ(status(run({"--variant", "Corvane II Stage", "-h"})), 0);
    // From here on a bad option or an unusable fault script ends the program with 2.
    EXPECT_EQ(status(run({"--variant", "Corvane III"})), 2);
    EXPECT_EQ(status(run({"--socket"})), 2);
    EXPECT_EQ(status(run({"--socket", "/tmp/x.sock", "--faults", "/nonexistent/faults"})), 2);
    EXPECT_EQ(status(run({"--socket", "/tmp/x.sock", "--list-size", "9000"})), 2);

    const std::string faults = testTempBase() + "/vu-prog-" + std::to_string(::getpid()) + ".faults";
    const std::string record = testTempBase() + "/vu-prog-" + std::to_string(::getpid()) + ".jsonl";
    const std::string sock = tempSocket("program");
    std::ofstream(faults) << "bogus-fault\n";
    EXPECT_EQ(status(run({"--socket", sock, "--faults", faults})), 2);
    // Opening the file again empties it, so the bogus rule is gone. The temporary stream closes at
    // the end of the statement, which puts the text in the file before the program starts.
    std::ofstream(faults) << "# drop the first scene reply\ndrop address=currentScene\n";

    const pid_t pid = run({"--socket", sock, "--variant", "Corvane II Stomp", "--firmware", "V1.0.3", "--faults",
                           faults, "--record", record, "--time-scale", "4"});
    RawClient c;
    bool connected = false;
    // The program needs time to create its socket; this tries for about 3 s.
    for (int i = 0; i < 300 && !connected; ++i) {
        connected = c.connect(sock);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(connected);
    auto hello = c.read();
    ASSERT_TRUE(hello);
    EXPECT_NE(std::string(hello->second.begin(), hello->second.end()).find("Corvane II Stomp"), std::string::npos);
    // The scene is asked for before the version, so a rule that failed to drop the scene reply
    // would show up as the wrong address in the first frame read.
    for (uint32_t address : {0x3000001u, 0x3000005u})
        for (const Bytes& chunk : wire::splitPacket(wire::buildPacket(address, {}, true), 0x11))
            c.write(midiFrame(0, chunk));
    auto reply = c.read();  // the scene reply was dropped: the version comes first
    ASSERT_TRUE(reply);
    const auto decoded = vu::testing::UnitHarness::decode({Bytes(reply->second.begin() + 1, reply->second.end())});
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].address, 0x3000005u);
    // The version text is sent with its closing NUL, which makes 7 bytes for V1.0.3.
    EXPECT_EQ(std::string(decoded[0].payload.begin(), decoded[0].payload.end()), std::string("V1.0.3") + '\0');

    ::kill(pid, SIGUSR1);  // unplug
    EXPECT_TRUE(c.closedByPeer());
    ::kill(pid, SIGTERM);
    EXPECT_EQ(status(pid), 0);

    // Read only after the program has ended, when its record is complete. The first line is the
    // scene request: it is recorded even though its reply was dropped.
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"address\":\"0x03000001\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"kind\":\"request\""), std::string::npos);
    bool sawVersion = false;
    for (const auto& l : lines)
        sawVersion = sawVersion || l.find("0x03000005") != std::string::npos;
    EXPECT_TRUE(sawVersion);
    ::unlink(faults.c_str());
    ::unlink(record.c_str());
}

TEST(VirtualUnitLinkSafety, NeverReplacesAFileThatIsNotASocket)
{
    const std::string path = tempSocket("regular");
    std::ofstream(path) << "keep me";
    VirtualUnitOptions o;
    o.socketPath = path;
    o.cataloguePath = vu::testing::UnitHarness::catalogue();
    VirtualUnit unit(o);
    LoopbackServer server(unit, path);
    std::string error;
    // The start must fail with a message, and the file must keep its content.
    EXPECT_FALSE(server.start(&error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    ::unlink(path.c_str());
}
