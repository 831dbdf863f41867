// The editor's device link without any window, against the simulated unit
// through the real library over the loopback link, on a clock scaled down so
// a 30 s heartbeat takes 1.5 s.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "usb_tools/testing/TestStateHome.h"
#include "usb_tools/testing/TestTemp.h"
#include "link_fake.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

// Set in SetUp and put back to 1.0 in TearDown. At 0.05 a 3 s wait becomes 150 ms, and limits
// built with VNLinkTiming::ms shrink with it.
constexpr double kScale = 0.05;

std::string socketPath()
{
    // Worked out once and kept: main calls this before the tests run, so the loopback variable and
    // each started unit name the same socket even after LinkTestScratch has changed TMPDIR.
    static const std::string path = LinkSimulatedUnit::socketPath("link-e2e");
    return path;
}

// Holds the simulated unit of a test and records what the bus delivers. Delivery waits for the
// event loop, so tests wait with linkWaitFor before they read states or notices.
class LinkEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(kScale);
        // The bus is shared by the whole process, so listeners left by an earlier test go before
        // this one subscribes. If the availability assertion below fails, the test body is skipped
        // but TearDown still runs, with owner null.
        GlobalEventBus::instance().resetForTests();
        DeviceLayout::reset();
        ASSERT_TRUE(DeviceManager::instance().isAvailable()) << DeviceManager::instance().unavailableReason().toStdString();
        owner = std::make_unique<QObject>();
        // The subscriptions are tied to owner because the fixture is no QObject. Destroying owner
        // ends them, so the captured this is not used afterwards.
        GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(
            owner.get(), [this](const VNDeviceStateChangeEvent& e) { states.push_back(e.status); });
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(
            owner.get(), [this](const VNMessageNoticeEvent& e) { notices.push_back(e); });
    }

    void TearDown() override
    {
        // The manager lets go of the link before its unit stops, and owner goes before a later
        // test can fire anything. The time scale and the layout are global, so they are put back
        // for the other tests of the process.
        VNDeviceManager::resetForTests();
        sim.stop();
        owner.reset();
        GlobalEventBus::instance().resetForTests();
        VNLinkTiming::setScale(1.0);
        DeviceLayout::reset();
    }

    void startUnit(const std::string& variant, const std::string& version = "V1.0.4", const std::string& faults = {})
    {
        std::string error;
        // A failed assertion returns from this helper only; the calling test goes on and stops at
        // its own check that a device appeared.
        ASSERT_TRUE(sim.start(LinkSimulatedUnit::options(variant, version, socketPath()), faults, &error)) << error;
    }

    // Lets the event loop run until the manager has a device. On timeout the result is null, so
    // callers assert it before use. A device that is still connected also satisfies the wait,
    // which is why the unplug test first waits for the old one to go.
    VNDevice* waitForDevice(int timeoutMs = 3000)
    {
        VNDeviceManager& m = VNDeviceManager::instance();
        linkWaitFor([&] { return m.getCurrentDevice() != nullptr; }, timeoutMs);
        return m.getCurrentDevice();
    }

    // The first notice of address that arrived after index from.
    const VNMessageNoticeEvent* waitForNotice(int32_t address, std::size_t from = 0, int timeoutMs = 3000)
    {
        const VNMessageNoticeEvent* found = nullptr;
        linkWaitFor(
            [&] {
                for (std::size_t i = from; i < notices.size(); ++i)
                    if (notices[i].address == address) {
                        // Points into notices, so a later push_back or clear() can leave it
                        // dangling. Callers read the bytes before they let the event loop run
                        // again.
                        found = &notices[i];
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Searches all the unit's records, so a match from earlier in the test counts too; a repeated
    // write needs a different payload to be told apart. Address, kind and the whole payload must
    // agree, padding included.
    bool unitReceived(uint32_t address, const std::string& kind, const VNBytes& payload, int timeoutMs = 3000)
    {
        return linkWaitFor(
            [&] {
                for (const auto& r : sim.unit->records())
                    if (r.address == address && r.kind == kind && VNBytes(r.payload.begin(), r.payload.end()) == payload)
                        return true;
                return false;
            },
            timeoutMs);
    }

    int unitCount(uint32_t address) { return sim.count(address, "request"); }

    LinkSimulatedUnit sim;
    std::unique_ptr<QObject> owner;
    std::vector<ConnectionStatus> states;
    std::vector<VNMessageNoticeEvent> notices;
};

} // namespace

// SetUp runs once for the whole test, so each pass of the loop starts its own unit and then clears
// the link, the unit and the recorded states itself.
TEST_F(LinkEndToEnd, EachVariantIsFoundAtOnceAndSetsItsRow)
{
    for (const char* variant : {"Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI"}) {
        SCOPED_TRACE(variant);
        startUnit(variant);
        VNDeviceManager& m = VNDeviceManager::instance();
        QElapsedTimer clock;
        clock.start();
        m.startScanTimer();
        VNDevice* device = waitForDevice();
        ASSERT_NE(device, nullptr);
        // The first tick after the unit's ports show up connects it.
        EXPECT_LE(clock.elapsed(), 2 * VNLinkTiming::ms(VNLinkTiming::scanMs) + 800);
        EXPECT_EQ(device->name(), QString::fromLatin1(variant));
        // The global layout must already be switched to the row of this name when the device
        // becomes visible, with no further wait.
        EXPECT_EQ(DeviceLayout::values(), *DeviceLayout::rowForDeviceName(QString::fromLatin1(variant)));
        // The manager can have its device before the bus has delivered the state event. Without
        // this wait back() could be called on an empty vector.
        ASSERT_TRUE(linkWaitFor([&] { return !states.empty(); }));
        EXPECT_EQ(states.back(), ConnectionStatus::connecting);
        VNDeviceManager::resetForTests();
        // The disconnect event is deferred as well. It has to arrive before states is cleared, or
        // it would turn up among the next variant's states.
        linkWaitFor([&] { return states.back() == ConnectionStatus::notConnected; });
        sim.stop();
        states.clear();
    }
}

TEST_F(LinkEndToEnd, ARequestsReplyArrivesAsANoticeWithItsBytes)
{
    startUnit("Corvane II Stomp", "V1.0.5");
    VNDeviceManager::instance().startScanTimer();
    VNDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // Changed on the unit directly, so the test can learn the value only from the reply.
    sim.unit->withState([](vu::UnitState& s) { return s.currentPreset = 123; });

    device->requestMessage(MessageAddress::currentPresetIndex);
    const auto* index = waitForNotice(MessageAddress::currentPresetIndex);
    ASSERT_NE(index, nullptr);
    // Two bytes, low byte first: 123 fits in the first and leaves the second 0.
    EXPECT_EQ(index->data, (VNBytes{123, 0}));

    device->requestMessage(MessageAddress::firmwareVersion);
    const auto* version = waitForNotice(MessageAddress::firmwareVersion);
    ASSERT_NE(version, nullptr);
    // Guards begin() + 6 below. The reply may be longer than the six characters of the version, so
    // only that prefix is compared.
    ASSERT_GE(version->data.size(), 6u);
    EXPECT_EQ(std::string(version->data.begin(), version->data.begin() + 6), "V1.0.5");
}

TEST_F(LinkEndToEnd, AWriteReachesTheUnitWithTheFieldMapsBytes)
{
    startUnit("Corvane II Stage");
    VNDeviceManager::instance().startScanTimer();
    VNDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);

    // Two parameters of one slot in a row: both must arrive, neither replaces the other.
    device->sendMessage(MessageAddress::slotParam, VNFieldMap{{"slot", VNMapDataEle(2, "int", 2)},
                                                              {"param", VNMapDataEle(2, "int", 5)},
                                                              {"value", VNMapDataEle(4, "float", 0.25)}});
    device->sendMessage(MessageAddress::slotParam, VNFieldMap{{"slot", VNMapDataEle(2, "int", 2)},
                                                              {"param", VNMapDataEle(2, "int", 6)},
                                                              {"value", VNMapDataEle(4, "float", -1.0)}});
    device->sendMessage(MessageAddress::presetName, VNFieldMap{{"pos", VNMapDataEle(4, "int", 7)},
                                                               {"presetName", VNMapDataEle(17, "string", "Lead")}});
    // The fields are packed in the order written, low byte first: slot 2 gives 02 00, param 5
    // gives 05 00, and 0.25 as a 32-bit float is 0x3E800000, so 00 00 80 3E. In the second write
    // -1.0 is 0xBF800000 and ends in 80 BF.
    EXPECT_TRUE(unitReceived(MessageAddress::slotParam, "write", VNBytes{2, 0, 5, 0, 0, 0, 0x80, 0x3E}));
    EXPECT_TRUE(unitReceived(MessageAddress::slotParam, "write", VNBytes{2, 0, 6, 0, 0, 0, 0x80, 0xBF}));
    // The position takes 4 bytes and the name a fixed field of 17, so "Lead" is followed by 13
    // zeros and the payload is 21 bytes long.
    VNBytes name = {7, 0, 0, 0, 'L', 'e', 'a', 'd'};
    name.resize(4 + 17, 0);
    EXPECT_TRUE(unitReceived(MessageAddress::presetName, "write", name));
}

// The send-queue pump runs only while the library's queue holds packets: it
// stops once everything has left (the sent records go with it) and a new
// send starts it again, the packet leaving on the spot.
TEST_F(LinkEndToEnd, TheQueuePumpStopsWhenIdleAndTheNextSendLeavesAtOnce)
{
    startUnit("Corvane II Stage");
    VNDeviceManager::instance().startScanTimer();
    VNDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);

    const VNFieldMap one{{"v", VNMapDataEle(1, "int", 9)}};
    device->sendMessage(MessageAddress::drumVolume, one);
    // Checked with no wait in between: the pump is started by sendMessage itself, not by a later
    // turn of the loop.
    EXPECT_TRUE(device->isQueuePumpRunning());
    ASSERT_TRUE(linkWaitFor([&] { return !device->isQueuePumpRunning(); }));
    EXPECT_TRUE(device->tasks().empty()) << "the records of what was sent are emptied with the queue";
    EXPECT_TRUE(unitReceived(MessageAddress::drumVolume, "write", VNBytes{9}));

    // Idle well past one period: the next packet goes out inside sendMessage.
    linkWaitFor([] { return false; }, 3 * VNLinkTiming::ms(VNLinkTiming::queuePumpMs));
    // A value other than 9, so the record of the first write cannot satisfy the wait for this one.
    const VNFieldMap two{{"v", VNMapDataEle(1, "int", 10)}};
    device->sendMessage(MessageAddress::drumVolume, two);
    EXPECT_TRUE(device->isQueuePumpRunning());
    // Waits on the unit rather than through unitReceived, whose wait turns the event loop and
    // would give a pump tick the chance to send the packet. That would hide a sendMessage that
    // only queues.
    EXPECT_TRUE(sim.unit->waitForRecord(
        [](const vu::PacketRecord& r) { return r.address == MessageAddress::drumVolume && r.payload == vu::Bytes{10}; },
        3000))
        << "received without a single pump tick of the event loop";
    ASSERT_TRUE(linkWaitFor([&] { return !device->isQueuePumpRunning(); }));

    // A multi-chunk packet keeps the pump until its last chunk is retired.
    VNMapDataEle::List bulk;
    // Each element becomes one byte, so the unit should put the chunks together into a payload of
    // exactly 1000 bytes. That size is what the record is recognised by below.
    for (int i = 0; i < 1000; ++i)
        bulk.push_back(int64_t{i % 7});
    device->sendMessage(MessageAddress::presetName, VNFieldMap{{"data", VNMapDataEle(1000, "charArray", bulk)}});
    EXPECT_TRUE(device->isQueuePumpRunning());
    ASSERT_TRUE(linkWaitFor([&] { return !device->isQueuePumpRunning(); }, 5000));
    EXPECT_TRUE(sim.unit->waitForRecord(
        [](const vu::PacketRecord& r) { return r.address == MessageAddress::presetName && r.payload.size() == 1000; },
        3000));
}

// Packets queued in one turn behind a write of several chunks: the pump
// retires each sent packet in the tick that sends the next one's first chunk.
// The unit still gets every packet whole and in order, and answers each
// request.
TEST_F(LinkEndToEnd, PacketsQueuedTogetherReachTheUnitWholeAndInOrder)
{
    startUnit("Corvane II Stage");
    VNDeviceManager::instance().startScanTimer();
    VNDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // Both counts are taken after connecting, so traffic from the connection itself is not
    // mistaken for answers or packets of this test.
    const std::size_t noticesBefore = notices.size();
    const std::size_t recordsBefore = sim.unit->records().size();

    // Bytes that do not compress, so the write takes several chunks.
    VNMapDataEle::List bulk;
    VNBytes bulkBytes;
    // 37 and 251 share no factor, so the values run 11, 48, 85 and so on through all of 0 to 250
    // before they repeat. The 600 bytes hold two full rounds and 98 values of a third, and each
    // value fits in a byte.
    for (int i = 0; i < 600; ++i) {
        const int v = (i * 37 + 11) % 251;
        bulk.push_back(int64_t{v});
        bulkBytes.push_back(static_cast<uint8_t>(v));
    }
    const std::vector<uint32_t> requests{MessageAddress::firmwareVersion, MessageAddress::currentScene,
                                         MessageAddress::currentPresetIndex};
    device->sendMessage(MessageAddress::presetName, VNFieldMap{{"data", VNMapDataEle(600, "charArray", bulk)}});
    for (uint32_t address : requests)
        device->requestMessage(static_cast<int32_t>(address));
    ASSERT_TRUE(linkWaitFor([&] { return !device->isQueuePumpRunning(); }, 10000)) << "the queue never drained";

    for (uint32_t address : requests)
        EXPECT_NE(waitForNotice(static_cast<int32_t>(address), noticesBefore), nullptr)
            << "no answer to " << std::hex << address;
    EXPECT_TRUE(unitReceived(MessageAddress::presetName, "write", bulkBytes));
    std::vector<uint32_t> order;
    // Read only after the queue has drained and the answers and the write have been waited for, so
    // the order check sees the complete list.
    const auto records = sim.unit->records();
    for (std::size_t i = recordsBefore; i < records.size(); ++i) {
        const vu::PacketRecord& r = records[i];
        EXPECT_NE(r.kind, "malformed") << r.note;
        // Keeps the one write and the three requests made here. Other packets the link may send by
        // itself are left out of the order check, but a malformed record of any origin still fails
        // the test above.
        const bool ours = r.kind == "write" ? r.address == MessageAddress::presetName
                                            : r.kind == "request"
                                                  && std::find(requests.begin(), requests.end(), r.address) != requests.end();
        if (ours)
            order.push_back(r.address);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{MessageAddress::presetName, MessageAddress::firmwareVersion,
                                            MessageAddress::currentScene, MessageAddress::currentPresetIndex}));
}

TEST_F(LinkEndToEnd, AnUnplugDisconnectsAndAReplugReconnects)
{
    startUnit("Corvane II Stage");
    VNDeviceManager& m = VNDeviceManager::instance();
    m.startScanTimer();
    VNDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // The serial tells one link from the next. Comparing pointers would not do, since a new device
    // may be allocated at the address of the old one.
    const quint64 first = device->serial();

    sim.unit->unplug();
    ASSERT_TRUE(linkWaitFor([&] { return m.getCurrentDevice() == nullptr; }));
    // The device is gone before its event is necessarily delivered. states[0] is the connecting
    // event and states[1] the disconnect, so two entries are needed before indexing.
    ASSERT_TRUE(linkWaitFor([&] { return states.size() >= 2; }));
    EXPECT_EQ(states[1], ConnectionStatus::notConnected);

    sim.unit->replug();
    VNDevice* again = waitForDevice();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->serial(), first);
    again->requestMessage(MessageAddress::currentPresetIndex);
    EXPECT_NE(waitForNotice(MessageAddress::currentPresetIndex), nullptr) << "the new link carries replies";
}

TEST_F(LinkEndToEnd, TheHeartbeatDropsASilentUnitOnlyOnFirmwareThatAnswersIt)
{
    struct Case
    {
        const char* version;
        bool heartbeat;
    };
    // V1.0.3 and V1.0.4 sit on either side of the limit for the heartbeat. The third case shows
    // that a version starting with B can qualify as well.
    for (const Case& c : {Case{"V1.0.4", true}, Case{"V1.0.3", false}, Case{"B1.0.7", true}}) {
        SCOPED_TRACE(c.version);
        // The unit stays silent on heartbeats from the start but still answers other requests, as
        // the version reply below shows. Silence is thus the sole reason for a drop.
        startUnit("Corvane II Stage", c.version, "heartbeat-stop after=0");
        VNDeviceManager& m = VNDeviceManager::instance();
        m.startScanTimer();
        VNDevice* device = waitForDevice();
        ASSERT_NE(device, nullptr);
        const quint64 serial = device->serial();

        // What the connection page does once the version is known.
        device->requestMessage(MessageAddress::firmwareVersion);
        const auto* version = waitForNotice(MessageAddress::firmwareVersion);
        ASSERT_NE(version, nullptr);
        // The reply is taken with its explicit length and cut at the first zero byte, so padding
        // after the version does not end up in the text that is compared.
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(version->data.data()),
                                                 static_cast<int>(version->data.size()))
                                 .section(QChar(0), 0, 0);
        EXPECT_EQ(VNDeviceManager::firmwareSupportsHeartbeat(text), c.heartbeat);
        if (VNDeviceManager::firmwareSupportsHeartbeat(text))
            m.startHeartbeat();

        // 30 s + 2 x 3 s, scaled, with room.
        const int budget = VNLinkTiming::ms(VNLinkTiming::heartbeatMs + 3 * VNLinkTiming::heartbeatRetryWaitMs) + 1500;
        // With the 3 s retry wait the budget is (30 + 9) s x 0.05 = 1950 ms, plus 1500 ms of
        // slack. A scan may reconnect the unit before a null device is seen, so a changed serial
        // counts as a drop too. On firmware without heartbeat this wait must run out.
        const bool dropped = linkWaitFor(
            [&] { return m.getCurrentDevice() == nullptr || m.getCurrentDevice()->serial() != serial; }, budget);
        EXPECT_EQ(dropped, c.heartbeat);
        if (c.heartbeat) {
            EXPECT_EQ(unitCount(MessageAddress::heartbeat), 3) << "one request and two retries";
            // The ports are still there: the next scan connects the unit again.
            VNDevice* again = waitForDevice();
            ASSERT_NE(again, nullptr);
            EXPECT_NE(again->serial(), serial);
        } else {
            EXPECT_EQ(unitCount(MessageAddress::heartbeat), 0);
        }
        VNDeviceManager::resetForTests();
        linkWaitFor([&] { return !states.empty() && states.back() == ConnectionStatus::notConnected; });
        sim.stop();
        // waitForNotice searches from index 0, so a version reply left over from this case would
        // be taken for the next unit's answer.
        notices.clear();
        states.clear();
    }
}

// The tests' sockets and scratch files follow TMPDIR, so a run given its own
// folder leaves nothing in the shared /tmp; a socket's path stays within the
// 107 bytes a Unix socket takes, however long TMPDIR is.
TEST(LinkTestScratch, SocketsFollowTmpdirAndStayShortEnough)
{
    const char* old = std::getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate the text getenv points to. Afterwards
    // old serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    const std::string pid = std::to_string(::getpid());
    ::setenv("TMPDIR", "/var/tmp/vn-own-scratch/", 1);
    EXPECT_EQ(testTempBase(), "/var/tmp/vn-own-scratch");
    EXPECT_EQ(LinkSimulatedUnit::socketPath("link-e2e"), "/var/tmp/vn-own-scratch/link-e2e-" + pid + ".sock");

    // 79 characters. With a slash, the 18-character name, a dash, the pid and ".sock" the plain
    // path would take 104 plus the digits of the pid, so a pid of four digits already passes 107
    // and the name has to be shortened.
    const std::string deep = "/var/tmp/" + std::string(70, 'd');
    ::setenv("TMPDIR", deep.c_str(), 1);
    const std::string a = LinkSimulatedUnit::socketPath("editor-dialogs-e2e");
    const std::string b = LinkSimulatedUnit::socketPath("patch-settings-e2e");
    EXPECT_EQ(a.rfind(deep + "/", 0), 0u) << a;
    EXPECT_LE(a.size(), 107u) << a;
    EXPECT_NE(a, b) << "two units of one process never share a socket";
    EXPECT_EQ(a, LinkSimulatedUnit::socketPath("editor-dialogs-e2e")) << "the same name each time";

    ::setenv("TMPDIR", "relative/dir", 1);
    EXPECT_EQ(testTempBase(), "/tmp") << "only an absolute TMPDIR counts, as for mkstemp users";
    // An unset TMPDIR is removed again rather than set to an empty value, so later tests find the
    // environment as it was.
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// The loopback variable is set before a test first touches the library, and that call also fixes
// the socket path for the whole run. The application object has to exist before the tests turn the
// event loop.
int main(int argc, char** argv)
{
    ::setenv("VNUSBTOOLS_LOOPBACK", socketPath().c_str(), 1);
    useTestStateHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is kept so that the socket file can be removed before the process returns it.
    const int rc = RUN_ALL_TESTS();
    ::unlink(socketPath().c_str());
    return rc;
}
