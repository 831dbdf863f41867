/*
 * Drives the library's host-facing calls against a fake unit on a local socket, with a fake host
 * collecting what the library posts. The fixture connects the two through VNLoopbackMidiBackend:
 * the peer announces its ports in a hello, scans and connections use them, and MIDI then travels
 * as frames that carry a port index. The manager, the poster and the fake host outlive a single
 * test, so setup and teardown have to clear them. Since the other side answers in its own time,
 * the tests wait on conditions or on the peer's running counts of frames and closed connections.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeHost.h"
#include "FakeLoopbackPeer.h"
#include "VNFraming.h"
#include "VNHostPoster.h"
#include "VNLoopbackMidiBackend.h"
#include "VNMIDIManager.h"
#include "VNUSBTools.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The wanted output stands at index 1, behind "Other", while the wanted input stands at 0, so
// mixing up the two lists or their numbering shows.
const char* kUnitHello = R"({"inputs": ["Corvane II Stage", "Corvane II Stage Aux"], "outputs": ["Other", "Corvane II Stage"]})";

// At file level because the scan callback is a plain function pointer without a context argument.
std::vector<int32_t> scanned;
void onScan(const int32_t* indices, int32_t count)
{
    // Replaces the earlier result, so a scan that finds nothing leaves the vector empty.
    scanned.assign(indices, indices + count);
}

// Calls the condition every 2 ms for up to 5 seconds and stops at the first true. A condition may
// therefore run many times, and its side effects with it.
template <typename F>
bool eventually(F&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class NativeLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peer comes first because the backend needs its socket path.
        peer = std::make_unique<FakeLoopbackPeer>(FakeLoopbackPeer::hello(kUnitHello));
        backend = std::make_shared<VNLoopbackMidiBackend>(peer->path());
        VNMIDIManager::getInstance()->setBackend(backend);
        api = FakeHost::instance().block();
        ASSERT_EQ(InitHostApi(&api), 0);
        // Drops whatever was posted during setup, so that a test sees only its own messages.
        FakeHost::instance().take();
    }

    void TearDown() override
    {
        // The manager gives up the backend before the fixture does, and the peer goes last, so the
        // unit is still there while the backend shuts down.
        VNMIDIManager::getInstance()->setBackend(nullptr);
        backend.reset();
        peer.reset();
        VNHostPoster::reset();
        FakeHost::instance().take();
    }

    void* connect()
    {
        // Input 0 and output 1 are the "Corvane II Stage" pair in the hello.
        void* h = connectDevice(0, 1, "97", 11, 22, 33);
        if (h != nullptr)
            registerSendPort(h, 5);
        return h;
    }

    std::unique_ptr<FakeLoopbackPeer> peer;
    std::shared_ptr<VNLoopbackMidiBackend> backend;
    VNHostApi api{};
};

}  // namespace

TEST_F(NativeLoopback, ScanListsTheAnnouncedPortsAndTrafficFlowsBothWays)
{
    scanInDevice("Corvane II", onScan);
    // The results are positions in the announced list, not among the matches, which is why the
    // single output found below is 1 and not 0.
    EXPECT_EQ(scanned, (std::vector<int32_t>{0, 1}));
    scanOutDevice("Corvane II", onScan);
    EXPECT_EQ(scanned, (std::vector<int32_t>{1}));
    EXPECT_EQ(peer->connections(), 1);  // scans share one connection

    void* h = connect();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(checkDeviceConnecting(h));

    // Library to unit: one frame per message, on the announced output index.
    EXPECT_EQ(sendMidiMessage(h, 0x3800, nullptr, 0, 0), 0);
    const Bytes one = {7};
    sendMidiMessage(h, 0x00090001, one.data(), 1, 0x12);
    timerCallback(h, 0);
    // Both messages are small enough for one frame each, so two frames are all there is to wait
    // for.
    ASSERT_TRUE(peer->waitForFrames(2));
    const auto frames = peer->frames();
    // A MIDI frame starts with 2, then the port index, here output 1, and then the message itself.
    Bytes expected = {2, 1};
    const Bytes soft = VNFraming::buildSoftStateRequest();
    expected.insert(expected.end(), soft.begin(), soft.end());
    EXPECT_EQ(frames[0], expected);
    EXPECT_EQ(frames[1][0], 2);
    EXPECT_EQ(frames[1][1], 1);
    EXPECT_EQ(frames[1][2], 0xF0);
    EXPECT_EQ(frames[1].back(), 0xF7);

    // Unit to library: a reply on input 0 reaches the host; one on input 1
    // (another port) does not.
    const Bytes payload = {1, 2, 3, 4, 5};
    const auto packet = VNFraming::buildPacket(0x00090001, payload.data(), payload.size(), true);
    // Each chunk goes to the wrong port first. The connection keeps the order, so once the reply
    // on input 0 has arrived, its twin on input 1 has already been through the library.
    for (const auto& chunk : VNFraming::chunksOfPacket(*packet, 0x12)) {
        peer->send(FakeLoopbackPeer::midi(1, chunk));
        peer->send(FakeLoopbackPeer::midi(0, chunk));
    }
    std::vector<PostedArray> data;
    ASSERT_TRUE(eventually([&] {
        for (auto& a : FakeHost::instance().ofKind(VNMessageKindData))
            data.push_back(a);
        return !data.empty();
    }));
    EXPECT_EQ(data[0].at(3), 0x00090001);
    EXPECT_EQ(data[0].payload, payload);
    // A message that must not come can only be ruled out by waiting a little; the reply may be
    // posted just once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(FakeHost::instance().take().empty());
}

TEST_F(NativeLoopback, AUnitThatGoesAwayIsUnplugged)
{
    void* h = connect();
    ASSERT_NE(h, nullptr);
    peer->closeConnection();
    ASSERT_TRUE(peer->waitForClosed(1));
    ASSERT_TRUE(eventually([&] {
        // The next check may already find the unit back on a new connection:
        // its ports are new ports all the same.
        return !checkDeviceConnecting(h);
    }));
    const auto states = FakeHost::instance().ofKind(VNMessageKindState);
    // However often the check above was polled, the loss is reported to the host a single time.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].at(3), -1);
    EXPECT_EQ(VNMIDIManager::getInstance()->findDevice(h), nullptr);

    // Plugged in again: a new connection, a new device on it.
    void* again = connect();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(checkDeviceConnecting(again));
    EXPECT_EQ(peer->connections(), 2);
}

TEST_F(NativeLoopback, ProtocolErrorsCloseTheConnection)
{
    // Inputs 0 and 1 are announced, so 2 is the first index out of range. The second hello repeats
    // the valid greeting, so its content cannot be what gets it refused. The empty frame is sent
    // as raw bytes.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown type", FakeLoopbackPeer::frame(3, {0})},
        {"port not announced", FakeLoopbackPeer::midi(2, {0xF0, 0x21, 0x25, 0x00, 0x00, 0xF7})},
        {"a second hello", FakeLoopbackPeer::hello(kUnitHello)},
        {"frame too long", [] {
             Bytes f = FakeLoopbackPeer::midi(0, Bytes(65536, 0));
             return f;
         }()},
        {"empty frame", Bytes{0, 0, 0, 0}},
    };
    int closed = 0;
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        void* h = connect();
        ASSERT_NE(h, nullptr);
        peer->send(bad);
        // The peer's count runs on over all cases, and each case opens and loses one connection,
        // so the awaited number grows from 1 to 5.
        ASSERT_TRUE(peer->waitForClosed(++closed));
        // No polling is needed here: the library itself closed the connection, so it already
        // knows.
        EXPECT_FALSE(checkDeviceConnecting(h));
    }
}

TEST_F(NativeLoopback, AUnitThatDoesNotIntroduceItselfOffersNoPorts)
{
    // A port index travels in one byte: a unit cannot offer a 257th port.
    std::string tooMany = R"({"inputs": ["Corvane II Stage"], "outputs": [)";
    // Makes "Out 0" to "Out 256", that is 257 names, while one byte reaches only index 255.
    for (int i = 0; i < 257; ++i)
        tooMany += (i > 0 ? ", \"Out " : "\"Out ") + std::to_string(i) + "\"";
    tooMany += "]}";
    const std::vector<Bytes> greetings = {
        FakeLoopbackPeer::midi(0, {0xF0, 0xF7}),
        FakeLoopbackPeer::hello("not json"),
        FakeLoopbackPeer::hello(R"({"inputs": [1, 2], "outputs": []})"),
        FakeLoopbackPeer::hello(R"(["Corvane II Stage"])"),
        FakeLoopbackPeer::hello(tooMany),
        Bytes{},  // says nothing at all
    };
    int closed = 0;
    for (const auto& g : greetings) {
        peer->setGreeting(g);
        // The 99 shows that the callback really ran: without a call it would stay, and the scan
        // would not look empty.
        scanned = {99};
        scanInDevice("", onScan);
        EXPECT_TRUE(scanned.empty());
        EXPECT_EQ(connectDevice(0, 0, "97", 1, 2, 3), nullptr);
        // The scan and the connection attempt each open a connection that gets closed, so every
        // greeting adds two: the first waits for 2, the sixth for 12.
        ASSERT_TRUE(peer->waitForClosed(closed += 2)) << "greeting " << closed / 2 << " connections " << peer->connections();
    }
}

TEST_F(NativeLoopback, NoSocketMeansNoPorts)
{
    // Takes the place of the fixture's backend. The peer keeps running, but nothing can be reached
    // under this path.
    VNMIDIManager::getInstance()->setBackend(std::make_shared<VNLoopbackMidiBackend>("/nonexistent/dir/unit.sock"));
    scanned = {99};
    scanInDevice("", onScan);
    EXPECT_TRUE(scanned.empty());
}
