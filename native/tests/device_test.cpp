/*
 * Drives the library's C functions and the device object behind a handle, with a fake MIDI backend
 * on one side and a fake host on the other. Calls such as sendMidiMessage() and timerCallback() go
 * in as the host would make them, and their effect is read from the backend's sent messages.
 * Replies go the other way: they are delivered through the backend and read back as arrays posted
 * to the fake host. The device manager, the host poster and the fake host are shared by the whole
 * process, so the fixture sets them up and clears them around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeHost.h"
#include "FakeMidiBackend.h"
#include "VNBootUpdate.h"
#include "VNFraming.h"
#include "VNHostPoster.h"
#include "VNMIDIManager.h"
#include "VNUSBTools.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Four different values, so that an array posted with the wrong callback's number fails the
// comparison. They are only carried and compared here, never called.
constexpr int64_t kOnData = 0x1111;
constexpr int64_t kOnState = 0x2222;
constexpr int64_t kOnQueue = 0x3333;
constexpr int64_t kOnProgress = 0x4444;
constexpr int64_t kPort = 77;

// Least significant byte first: 0x0001000A becomes 0A 00 01 00.
Bytes le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The chunks a unit sends for one reply.
std::vector<Bytes> replyChunks(uint32_t id, const Bytes& payload, bool compress = true)
{
    auto packet = VNFraming::buildPacket(id, payload.data(), payload.size(), compress);
    return VNFraming::chunksOfPacket(*packet, 0x12);
}

// Stands in for an update driver and only records what the device routes to it. The lock is needed
// because messages come in on the delivering thread while ticks come from the thread that calls
// timerCallback().
class RecordingDriver : public VNUpdateDriver {
public:
    void onIncoming(const uint8_t* sysex, size_t length) override
    {
        std::lock_guard lock(mutex);
        incoming.emplace_back(sysex, sysex + length);
    }
    void tick(int type) override
    {
        std::lock_guard lock(mutex);
        ticks.push_back(type);
    }
    std::mutex mutex;
    std::vector<Bytes> incoming;
    std::vector<int> ticks;
};

// Global because the scan callback is a plain function pointer with no context argument. The
// indices are copied out during the call, so nothing depends on how long the library's array
// lives.
std::vector<int32_t> lastScan;
void scanResult(const int32_t* indices, int32_t count)
{
    lastScan.assign(indices, indices + count);
}

// Gives each test a new backend with three inputs and two outputs, and a host API that has been
// accepted. Tests refer to ports by their position in these lists, so a change to the order
// changes the expected indices.
class NativeDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<FakeMidiBackend>();
        backend->inputList = {{"Other In", "in-0"}, {"Corvane II Stage", "in-1"}, {"Über Corvane II Stomp", "in-2"}};
        backend->outputList = {{"Corvane II Stage", "out-0"}, {"Other Out", "out-1"}};
        VNMIDIManager::getInstance()->setBackend(backend);
        VNApi = FakeHost::instance().block();
        ASSERT_EQ(InitHostApi(&VNApi), 0);
        // Discards whatever is still recorded, so that a test counts its own posts only.
        FakeHost::instance().take();
    }

    void TearDown() override
    {
        // Devices go first, while the backend and the host poster they use are still in place. The
        // last take() then drops anything posted on the way.
        VNMIDIManager::getInstance()->removeAllDevices();
        VNHostPoster::reset();
        FakeHost::instance().take();
    }

    // Opens input 1 (in-1) and output 0 (out-0), the two ports named Corvane II Stage. The send
    // port is registered only when connecting worked; without it replies are not posted.
    void* connect(int64_t onState = kOnState)
    {
        void* h = connectDevice(1, 0, "97", kOnData, onState, kOnQueue);
        if (h != nullptr)
            registerSendPort(h, kPort);
        return h;
    }

    // Runs the device's input callback on the calling thread, so the effects of a message can be
    // checked as soon as this returns.
    void deliver(const std::vector<Bytes>& messages, const std::string& input = "in-1")
    {
        for (const auto& m : messages)
            backend->deliver(input, m);
    }

    std::shared_ptr<FakeMidiBackend> backend;
    VNHostApi VNApi{};
};

}  // namespace

TEST_F(NativeDevice, ScanFindsPortsByPartOfTheirName)
{
    scanInDevice("Corvane II", scanResult);
    // The results are positions in the full port list, not in the list of matches: the name is
    // part of entries 1 and 2, and entry 0 is skipped.
    EXPECT_EQ(lastScan, (std::vector<int32_t>{1, 2}));
    scanInDevice("", scanResult);
    EXPECT_EQ(lastScan, (std::vector<int32_t>{0, 1, 2}));
    scanOutDevice("Corvane II Stage", scanResult);
    EXPECT_EQ(lastScan, (std::vector<int32_t>{0}));
    // A leftover value, so that the empty result below proves the callback was called with a count
    // of 0 and not skipped.
    lastScan = {42};
    scanOutDevice("corvane", scanResult);  // case-sensitive
    EXPECT_TRUE(lastScan.empty());
    scanInDevice("Über", scanResult);  // texts are UTF-8 both ways
    EXPECT_EQ(lastScan, (std::vector<int32_t>{2}));
    scanInDevice(nullptr, nullptr);  // no crash
}

TEST_F(NativeDevice, ConnectRefusesBadIndexesAndHalfOpenDevices)
{
    // Input 5 is past the end of a list of three; the next call has a valid input but a negative
    // output. Neither may leave a port open.
    EXPECT_EQ(connectDevice(5, 0, "97", kOnData, kOnState, kOnQueue), nullptr);
    EXPECT_EQ(connectDevice(1, -1, "97", kOnData, kOnState, kOnQueue), nullptr);
    EXPECT_EQ(backend->openPortCount(), 0);

    // Only the input fails here, while out-0 could still be opened, which is the half-open case.
    backend->failingPorts = {"in-1"};
    EXPECT_EQ(connectDevice(1, 0, "97", kOnData, kOnState, kOnQueue), nullptr);
    EXPECT_EQ(backend->openPortCount(), 0);  // the output that did open is closed again
    EXPECT_EQ(VNMIDIManager::getInstance()->deviceCount(), 0u);

    backend->failingPorts = {};
    void* h = connect();
    ASSERT_NE(h, nullptr);
    // One input and one output; disconnecting must bring the count back to 0.
    EXPECT_EQ(backend->openPortCount(), 2);
    EXPECT_TRUE(backend->inputStarted("in-1"));
    disConnectDevice(h);
    EXPECT_EQ(backend->openPortCount(), 0);
}

TEST_F(NativeDevice, HandlesTheLibraryDidNotHandOutAreRefused)
{
    int notADevice = 0;
    void* bogus = &notADevice;
    void* h = connect();
    ASSERT_NE(h, nullptr);
    disConnectDevice(h);  // h has ended too

    // Three kinds of bad handle: the address of an unrelated variable, a handle that was valid
    // until it was disconnected, and null. Each function must turn them down without reading or
    // writing through them.
    for (void* bad : {bogus, h, static_cast<void*>(nullptr)}) {
        const Bytes b = {1};
        EXPECT_EQ(sendMidiMessage(bad, 0x10001, b.data(), 1, 0x12), -1);
        EXPECT_EQ(sendMidiMessage(bad, 0x3800, nullptr, 0, 0), -1);
        EXPECT_EQ(deviceProcessCallback(bad, kOnProgress), -1);
        EXPECT_FALSE(setDeviceCompress(bad, 1));
        EXPECT_FALSE(checkDeviceConnecting(bad));
        // A marker value: a refused call must leave the caller's variable as it was.
        int32_t unsent = 77;
        EXPECT_EQ(sendQueueState(bad, &unsent), -1);
        EXPECT_EQ(unsent, 77);
        registerSendPort(bad, 5);
        timerCallback(bad, 0);
        timerCallback(bad, 2);
        disConnectDevice(bad);
    }
    // The variable behind the bogus handle is still 0, so nothing was written through that
    // pointer.
    EXPECT_EQ(notADevice, 0);
    EXPECT_TRUE(FakeHost::instance().take().empty());
}

TEST_F(NativeDevice, SendMidiMessageChecksItsArguments)
{
    void* h = connect();
    const Bytes b = {1, 2};
    EXPECT_EQ(sendMidiMessage(h, 0x10001, b.data(), -1, 0x12), -1);
    EXPECT_EQ(sendMidiMessage(h, 0x10001, nullptr, 4, 0x12), -1);
    EXPECT_EQ(sendMidiMessage(h, 0x10001, nullptr, 0, 0x12), 0);  // empty payloads are fine
    // One byte more than a packet body can hold. The bytes come from a pseudo-random sequence so
    // that compression cannot bring them back under the limit; a run of zeros would shrink and be
    // accepted. The higher bits are used because the low bits of such a generator repeat quickly.
    Bytes big(VNFraming::kMaxBodyBytes + 1);
    uint32_t x = 1;
    for (auto& byte : big) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(x >> 16);
    }
    EXPECT_EQ(sendMidiMessage(h, 0x10001, big.data(), static_cast<int32_t>(big.size()), 0x12), -1);
    // Gives 1 because the empty packet above was the first to be queued and gave 0. The refused
    // calls in between took no place.
    EXPECT_EQ(sendMidiMessage(h, 0x10002, b.data(), 2, 0x12), 1);
    // Two one-chunk packets queued; the pump reads the state the host acts on.
    int32_t unsent = -1;
    EXPECT_EQ(sendQueueState(h, &unsent), 2);
    EXPECT_EQ(unsent, 2);
    // One tick sends the first packet's only chunk. The packet stays in the queue, so the total is
    // still 2 while the unsent count drops from 2 to 1.
    timerCallback(h, 0);
    EXPECT_EQ(sendQueueState(h, &unsent), 2);
    EXPECT_EQ(unsent, 1) << "a sent head waits for the step that retires it";
    // The unsent count is optional: null is accepted and the total is still returned.
    EXPECT_EQ(sendQueueState(h, nullptr), 2);
}

TEST_F(NativeDevice, SoftStateRequestGoesOutAtOnceAndOthersWaitForTheTick)
{
    void* h = connect();
    // This request is sent inside the call, without a tick, and takes no place in the queue: the
    // next ordinary message still gets 0.
    EXPECT_EQ(sendMidiMessage(h, 0x3800, nullptr, 0, 0x4567), 0);
    ASSERT_EQ(backend->sent().size(), 1u);
    EXPECT_EQ(backend->sent()[0], VNFraming::buildSoftStateRequest());

    const Bytes one = {5};
    EXPECT_EQ(sendMidiMessage(h, 0x00090001, one.data(), 1, 0x12), 0);
    EXPECT_EQ(sendMidiMessage(h, 0x00090002, one.data(), 1, 0x11), 1);
    EXPECT_EQ(backend->sent().size(), 1u);
    timerCallback(nullptr, 0);  // no handle: nothing
    EXPECT_EQ(backend->sent().size(), 1u);
    timerCallback(h, 0);
    ASSERT_EQ(backend->sent().size(), 2u);
    // The first packet was queued with 0x12 and the second with 0x11, so finding 0x12 in this byte
    // shows that the tick sent the older one first.
    EXPECT_EQ(backend->sent()[1][8], 0x12);
}

TEST_F(NativeDevice, CompressionIsOnUntilTurnedOffWithExactlyOne)
{
    void* h = connect();
    const Bytes zeros(400, 0);
    // Sends the zeros and reads the packet length out of the first chunk. The length is stored as
    // two 7-bit parts, low part first: 408 is 24 + 3 * 128. Clearing the sent list first makes
    // at(0) the first message of this round.
    auto sentPacketLength = [&] {
        backend->clearSent();
        sendMidiMessage(h, 0x00010001, zeros.data(), static_cast<int32_t>(zeros.size()), 0x12);
        timerCallback(h, 0);
        const Bytes m = backend->sent().at(0);
        return m[9] + 128 * m[10];
    };
    EXPECT_LT(sentPacketLength(), 100);
    EXPECT_TRUE(setDeviceCompress(h, 2));
    // Lets the previous packet finish and leave the queue. Otherwise the next tick could still be
    // working on it, and the length would be read from the wrong chunk.
    for (int i = 0; i < 4; ++i)
        timerCallback(h, 0);
    // The 400 payload bytes plus 8 more, so nothing was compressed. Any setting other than 1 is
    // meant to turn compression off, and 2 stands for those here.
    EXPECT_EQ(sentPacketLength(), 408);
    EXPECT_TRUE(setDeviceCompress(h, 1));
    for (int i = 0; i < 4; ++i)
        timerCallback(h, 0);
    EXPECT_LT(sentPacketLength(), 100);
}

TEST_F(NativeDevice, RepliesArePostedAsDataArraysThatSurviveTheNextReply)
{
    void* h = connect();
    // Different lengths and different value ranges (0 to 6, and 0xA0 to 0xA2), so that any mix of
    // the two replies shows up in the comparison.
    Bytes first(3000), second(700);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(i % 7);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<uint8_t>(0xA0 + i % 3);

    // Both replies arrive back to back, on the input thread, before the host
    // looks at either.
    std::thread midi([&] {
        deliver(replyChunks(0x00010002, first));
        deliver(replyChunks(0x00010003, second));
    });
    // Both replies are complete before the first is looked at. A posted payload that still pointed
    // into a buffer reused by the second reply would fail the comparison with first.
    midi.join();

    const auto data = FakeHost::instance().ofKind(VNMessageKindData);
    ASSERT_EQ(data.size(), 2u);
    const PostedArray& a = data[0];
    EXPECT_EQ(a.port, kPort);
    ASSERT_EQ(a.elements.size(), 7u);
    EXPECT_EQ(a.at(1), kOnData);
    EXPECT_EQ(a.typeAt(1), VNElementInt64);
    // Data arrays carry the handle as a full 64-bit element. State and progress arrays carry it
    // cut to 32 bits, so the tests for those compare against a narrowed value.
    EXPECT_EQ(a.at(2), reinterpret_cast<intptr_t>(h));
    EXPECT_EQ(a.typeAt(2), VNElementInt64);
    EXPECT_EQ(a.at(3), 0x00010002);
    EXPECT_EQ(a.typeAt(3), VNElementInt32);
    EXPECT_EQ(a.at(5), 3000);
    EXPECT_EQ(a.at(6), 0x12);
    EXPECT_EQ(a.payload, first);
    EXPECT_EQ(data[1].at(3), 0x00010003);
    EXPECT_EQ(data[1].payload, second);
}

TEST_F(NativeDevice, MessagesFromAnotherPortAreIgnored)
{
    connect();
    // The message reaches the in-1 listener but names in-2 as its source. The device must go by
    // the source; the same message without a different source is posted.
    backend->deliver("in-1", VNFraming::buildSoftStateRequest(), "in-2");
    EXPECT_TRUE(FakeHost::instance().take().empty());
    backend->deliver("in-1", VNFraming::buildSoftStateRequest());
    EXPECT_EQ(FakeHost::instance().ofKind(VNMessageKindData).size(), 1u);
}

TEST_F(NativeDevice, NothingIsPostedBeforeInitHostApiOrWithTheWrongVersion)
{
    VNHostPoster::reset();
    VNHostApi old = FakeHost::instance().block(1);
    EXPECT_EQ(InitHostApi(&old), -1);
    EXPECT_EQ(InitHostApi(nullptr), -1);
    // The version is right but the pointer is null, so a matching version alone is not enough to
    // be accepted.
    VNHostApi empty{VN_HOST_API_MAJOR, 0, 0, nullptr};
    EXPECT_EQ(InitHostApi(&empty), -1);
    // Connecting still works without a host API; the replies are just not posted.
    connect();
    deliver({VNFraming::buildSoftStateRequest()});
    EXPECT_TRUE(FakeHost::instance().take().empty());
}

TEST_F(NativeDevice, RepliesBeforeThePortIsRegisteredAreNotPosted)
{
    void* h = connectDevice(1, 0, "97", kOnData, kOnState, kOnQueue);
    deliver({VNFraming::buildSoftStateRequest()});
    EXPECT_TRUE(FakeHost::instance().take().empty());
    registerSendPort(h, kPort);
    deliver({VNFraming::buildSoftStateRequest()});
    // One array, not two: the reply that came before registration was dropped, not kept until a
    // port was known.
    EXPECT_EQ(FakeHost::instance().ofKind(VNMessageKindData).size(), 1u);
}

TEST_F(NativeDevice, AVanishedPortEndsTheHandleWithStateMinusOne)
{
    void* h = connect();
    EXPECT_TRUE(checkDeviceConnecting(h));
    // Only the list entry goes; the open port object stays. The loss is therefore noticed when
    // checkDeviceConnecting() looks at the lists, and one missing side is enough.
    backend->removeInput("in-1");  // the output is still listed
    EXPECT_FALSE(checkDeviceConnecting(h));
    const auto states = FakeHost::instance().ofKind(VNMessageKindState);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].elements.size(), 4u);
    EXPECT_EQ(states[0].at(1), kOnState);
    EXPECT_EQ(states[0].at(2), static_cast<int32_t>(reinterpret_cast<intptr_t>(h)));
    EXPECT_EQ(states[0].typeAt(2), VNElementInt32);
    // The state value for a lost device. By the time the call returns, the handle is no longer
    // known and both ports are closed.
    EXPECT_EQ(states[0].at(3), -1);
    EXPECT_EQ(VNMIDIManager::getInstance()->findDevice(h), nullptr);
    EXPECT_EQ(backend->openPortCount(), 0);
    // Asking again about the ended handle gives false and posts no second state array, so the host
    // hears of a loss once.
    EXPECT_FALSE(checkDeviceConnecting(h));
    EXPECT_TRUE(FakeHost::instance().take().empty());
}

TEST_F(NativeDevice, AUnitLostWithoutAStateCallbackGoesSilently)
{
    // A state callback of 0 means none is installed: the device still ends, but nothing is posted.
    void* h = connect(0);
    backend->removeInput("in-1");
    EXPECT_FALSE(checkDeviceConnecting(h));
    EXPECT_TRUE(FakeHost::instance().take().empty());
}

TEST_F(NativeDevice, ExecuteCallbackReturnsWhatTheFunctionReturns)
{
    auto fn = [](int64_t a, int64_t b, int64_t c, int64_t d, int32_t e) -> int64_t {
        return a * 10000 + b * 1000 + c * 100 + d * 10 + e;
    };
    // Each argument lands in its own decimal digit, so the sum shows them all: 1011 means the
    // function was called with 0, 1, 0, 1, 1.
    EXPECT_EQ(executeCallback(fn), 1011);
    EXPECT_EQ(executeCallback(nullptr), 0);
}

TEST_F(NativeDevice, ProgressIsPostedOnlyOnceTheHostInstalledItsCallback)
{
    void* h = connect();
    auto device = VNMIDIManager::getInstance()->findDevice(h);
    // Called on the device object directly, as no update is running here. Without an installed
    // callback the progress is dropped and does not turn up later.
    device->postProgress(1, 2, 3, 2);
    EXPECT_TRUE(FakeHost::instance().take().empty());
    EXPECT_EQ(deviceProcessCallback(h, kOnProgress), 0);
    device->postProgress(1, 2, 3, 2);
    const auto p = FakeHost::instance().ofKind(VNMessageKindProgress);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].elements.size(), 7u);
    EXPECT_EQ(p[0].at(1), kOnProgress);
    EXPECT_EQ(p[0].at(2), static_cast<int32_t>(reinterpret_cast<intptr_t>(h)));
    EXPECT_EQ(p[0].at(3), 1);
    EXPECT_EQ(p[0].at(4), 2);
    EXPECT_EQ(p[0].at(5), 3);
    EXPECT_EQ(p[0].at(6), 2);
}

TEST_F(NativeDevice, UpdateModesRouteTrafficToTheDriverAndHoldTheQueue)
{
    void* h = connect();
    auto device = VNMIDIManager::getInstance()->findDevice(h);
    auto driver = std::make_shared<RecordingDriver>();
    // Setting a driver does not change the mode: the device is still in Normal, which is why the
    // type 1 tick below does not reach the driver.
    device->setUpdateDriver(driver);

    const Bytes one = {1};
    sendMidiMessage(h, 0x00090001, one.data(), 1, 0x12);

    // Type 1 acts only in BootUpdate; type 2 reaches the driver always.
    timerCallback(h, 1);
    timerCallback(h, 2);
    EXPECT_EQ(driver->ticks, (std::vector<int>{2}));

    EXPECT_TRUE(device->setMode(DeviceMode::FirmwareUpdate));
    // One update mode cannot be entered straight from the other; the device has to return to
    // Normal first. Asking for the mode it is already in succeeds.
    EXPECT_FALSE(device->setMode(DeviceMode::BootUpdate));
    EXPECT_TRUE(device->setMode(DeviceMode::FirmwareUpdate));
    const Bytes hello = {0xF0, 0x7E, 0x48, 0x01, 0x02, 0xF7};
    deliver({hello, VNFraming::buildSoftStateRequest()});
    // In FirmwareUpdate the driver gets the messages whole and in order, even the soft state
    // message that would otherwise be posted to the host.
    EXPECT_EQ(driver->incoming, (std::vector<Bytes>{hello, VNFraming::buildSoftStateRequest()}));
    EXPECT_TRUE(FakeHost::instance().take().empty());

    backend->clearSent();
    // Two ticks send nothing although a packet is waiting: the queue is held, not emptied, while
    // an update mode is on.
    timerCallback(h, 0);
    timerCallback(h, 0);
    EXPECT_TRUE(backend->sent().empty());
    EXPECT_EQ(sendMidiMessage(h, 0x00090002, one.data(), 1, 0x12), 1);  // queueing still works
    EXPECT_EQ(device->queueSize(), 2u);

    EXPECT_TRUE(device->setMode(DeviceMode::Normal));
    EXPECT_TRUE(device->setMode(DeviceMode::BootUpdate));
    timerCallback(h, 1);
    EXPECT_EQ(driver->ticks, (std::vector<int>{2, 1}));
    EXPECT_TRUE(device->setMode(DeviceMode::Normal));
    // Back in Normal, the first tick sends a chunk of the packet queued at the start of the test,
    // so holding the queue lost nothing.
    timerCallback(h, 0);
    EXPECT_EQ(backend->sent().size(), 1u);

    // In Normal mode traffic goes to the host again, and a stray boot reply
    // is dropped.
    deliver(replyChunks(VNFraming::kBootStatus, le32(0x0001000A), false));
    deliver({VNFraming::buildSoftStateRequest()});
    EXPECT_EQ(FakeHost::instance().ofKind(VNMessageKindData).size(), 1u);
    // Still the two messages from FirmwareUpdate: neither the boot reply nor the soft state
    // message was passed on to the driver in Normal.
    EXPECT_EQ(driver->incoming.size(), 2u);
}

// A boot upload takes only the boot replies: the unit's other replies still
// reach the host while it runs.
TEST_F(NativeDevice, BootUploadKeepsOrdinaryRepliesFlowingToTheHost)
{
    void* h = connect();
    auto device = VNMIDIManager::getInstance()->findDevice(h);
    std::deque<BootPack> packs;
    packs.push_back(BootPack::fromBytes(Bytes(10, 1), 1, 2, 0));
    std::vector<uint32_t> sent;
    // Uses the real boot driver with a send function that only notes the address, so the steps of
    // the upload can be checked without decoding any chunks.
    auto boot = std::make_shared<VNBootUpdate>(
        std::move(packs), [&](uint32_t address, const std::vector<uint8_t>&) { sent.push_back(address); },
        VNBootUpdate::chunkReader());
    device->setUpdateDriver(boot);
    ASSERT_TRUE(device->setMode(DeviceMode::BootUpdate));
    timerCallback(h, 1);
    ASSERT_EQ(sent, (std::vector<uint32_t>{VNFraming::kBootPackHeader}));

    FakeHost::instance().take();
    // Builds a 12-byte status: eight zero bytes, then the status word as 0A 00 01 00.
    Bytes status(8, 0);
    const Bytes word = le32(0x0001000A);
    status.insert(status.end(), word.begin(), word.end());
    deliver({VNFraming::buildSoftStateRequest()});
    deliver(replyChunks(VNFraming::kBootStatus, status, false));
    deliver(replyChunks(0x00090001, {7, 8, 9}));
    const auto data = FakeHost::instance().ofKind(VNMessageKindData);
    EXPECT_EQ(data.size(), 2u) << "the poll answer and the ordinary reply, not the boot status";

    // With the status delivered, the next tick goes on from the pack header to the packet. Keeping
    // the status from the host did not keep it from the upload.
    timerCallback(h, 1);
    EXPECT_EQ(sent, (std::vector<uint32_t>{VNFraming::kBootPackHeader, VNFraming::kBootPacket}));
}

TEST_F(NativeDevice, SendSysExNeedsAnOutput)
{
    void* h = connect();
    auto device = VNMIDIManager::getInstance()->findDevice(h);
    EXPECT_TRUE(device->sendSysEx(VNFraming::buildApplyFrame()));
    disConnectDevice(h);
    // The shared pointer keeps the device object alive after its handle has ended. Sending must
    // then report failure instead of using a closed output.
    EXPECT_FALSE(device->sendSysEx(VNFraming::buildApplyFrame()));
    EXPECT_FALSE(device->hasOutput());
}

// The input thread keeps delivering while the host thread sends, pumps,
// changes settings and finally drops the device. Run under ThreadSanitizer.
TEST_F(NativeDevice, InputThreadAndHostThreadShareTheDeviceSafely)
{
    void* h = connect();
    deviceProcessCallback(h, kOnProgress);
    auto device = VNMIDIManager::getInstance()->findDevice(h);
    auto driver = std::make_shared<RecordingDriver>();

    Bytes payload(500);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i);
    // Built once before the thread starts; from then on it is only read, so the test itself adds
    // no race.
    const auto reply = replyChunks(0x00020001, payload);

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread midi([&] {
        while (!stop.load()) {
            deliver(reply);
            deliver({{0xF0, 0x7E, 0x48, 0x01, 0x00, 0xF7}});
            rounds.fetch_add(1);
        }
    });

    const Bytes b = {1, 2, 3};
    for (int i = 0; i < 300; ++i) {
        sendMidiMessage(h, 0x00090003, b.data(), 3, VN_MESSAGE_FLAG(0x12, 1));
        timerCallback(h, 0);
        setDeviceCompress(h, 1);
        registerSendPort(h, kPort);
        // Enters FirmwareUpdate at steps 10, 60, 110 and so on, and returns to Normal 20 steps
        // later, so both routes for incoming messages are used while the input thread is
        // delivering.
        if (i % 50 == 10) {
            device->setUpdateDriver(driver);
            device->setMode(DeviceMode::FirmwareUpdate);
            timerCallback(h, 2);
            device->postProgress(1, i, 300, 2);
        }
        if (i % 50 == 30)
            device->setMode(DeviceMode::Normal);
    }
    // The host loop may finish before the input thread has had much time. Waiting for 20 rounds
    // makes sure deliveries really took place before the device is dropped.
    while (rounds.load() < 20)
        std::this_thread::yield();
    disConnectDevice(h);  // while the input thread may be delivering
    stop.store(true);
    // The input thread is joined before this test gives up its own reference, and before the
    // posted arrays are read.
    midi.join();
    device.reset();

    // The number of arrays depends on timing, since replies go to the driver during an update.
    // What must hold is that each posted one is complete and unmixed.
    for (const auto& a : FakeHost::instance().ofKind(VNMessageKindData))
        EXPECT_EQ(a.payload, payload);
}

TEST_F(NativeDevice, DisconnectDropsQueuedPacketsSilently)
{
    void* h = connect();
    auto device = VNMIDIManager::getInstance()->findDevice(h);
    int events = 0;
    // Counts queue events, so that packets dropped by the disconnect can be told apart from
    // packets reported to the host as finished.
    device->setQueueEventObserver([&](int32_t, int32_t, int32_t) { ++events; });
    const Bytes b = {1};
    sendMidiMessage(h, 0x00090001, b.data(), 1, 0x12);
    sendMidiMessage(h, 0x00090002, b.data(), 1, 0x12);
    disConnectDevice(h);
    EXPECT_EQ(device->queueSize(), 0u);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(FakeHost::instance().take().empty());
}
