/*
 * Drives VNDeviceManager and VNDevice through scanning, connecting, sending, replies, heartbeat,
 * firmware start and unplugging. Calls go down through DeviceManager into the fake library, which
 * logs them; what the fake posts comes back through the event loop and ends as events on
 * GlobalEventBus. The fixture collects those events in vectors, so tests wait with linkWaitFor
 * before reading them, while connecting and sending can be checked at once. Managers, bus, layout
 * and timing scale are shared by the process and are reset around each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "link_fake.h"
#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

// The device manager against the stand-in library: every call it makes and
// every answer it gets is under the test's control.
namespace {

// Gives each test a fresh library binding and bus, and records status, reply and progress events.
class LinkDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so nothing runs
        // against a library that did not load.
        ASSERT_TRUE(fake.loaded());
        fake.reset();
        // Runs the link's waits fifty times faster than normal, which brings heartbeat periods
        // within the limits of the waits below.
        VNLinkTiming::setScale(0.02);
        DeviceManager::setLibraryPath(LinkFake::path("full"));
        // Comes after the path is set, so the next use of DeviceManager binds the fake.
        DeviceManager::resetForTests();
        GlobalEventBus::instance().resetForTests();
        VNDevice::setReplyHandler(nullptr);
        DeviceLayout::reset();
        // Subscriptions are registered under this object. Their lambdas capture the fixture, so
        // they must not outlive it.
        owner = std::make_unique<QObject>();
        GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(
            owner.get(), [this](const VNDeviceStateChangeEvent& e) { states.push_back(e.status); });
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(
            owner.get(), [this](const VNMessageNoticeEvent& e) { notices.push_back(e); });
        GlobalEventBus::instance().on<VNMessageProcessEvent>(
            owner.get(), [this](const VNMessageProcessEvent& e) { progress.push_back(e); });
    }

    void TearDown() override
    {
        // The device manager goes first, while the library binding that its devices call is still
        // there.
        VNDeviceManager::resetForTests();
        DeviceManager::resetForTests();
        DeviceManager::setLibraryPath(QString());
        VNDevice::setReplyHandler(nullptr);
        // Drops the owner of the subscriptions before the bus is reset and the vectors they fill
        // are destroyed.
        owner.reset();
        GlobalEventBus::instance().resetForTests();
        VNLinkTiming::setScale(1.0);
        DeviceLayout::reset();
    }

    // Plugs the unit into the fake and scans once. The device is ready when startScanDevices
    // returns, without any events being pumped; the result is null if no unit was connected.
    VNDevice* connectUnit(const char* name)
    {
        fake.setUnit(name, true);
        VNDeviceManager& m = VNDeviceManager::instance();
        m.startScanDevices();
        return m.getCurrentDevice();
    }

    // Filters the fake's log of sends, which reaches back to its last reset.
    int sentTo(int32_t address)
    {
        int n = 0;
        for (int i = 0; i < fake.sentCount(); ++i)
            n += fake.sent(i).address == address ? 1 : 0;
        return n;
    }

    // Declared first and therefore destroyed last, after the other members.
    LinkFake fake;
    std::unique_ptr<QObject> owner;
    std::vector<ConnectionStatus> states;
    std::vector<VNMessageNoticeEvent> notices;
    std::vector<VNMessageProcessEvent> progress;
};

} // namespace

TEST_F(LinkDevice, ScanFindsTheUnitWithinOneTickAndSetsItsLayout)
{
    fake.setUnit("Corvane II Stomp", true);
    VNDeviceManager& m = VNDeviceManager::instance();
    m.startScanTimer();
    ASSERT_TRUE(linkWaitFor([&] { return m.getCurrentDevice() != nullptr; }, 1000));
    EXPECT_EQ(m.getCurrentDevice()->name(), QStringLiteral("Corvane II Stomp"));
    EXPECT_EQ(fake.lastDeviceType(), QStringLiteral("97"));
    // Connecting by name also selects the layout of that model, without a separate call.
    EXPECT_EQ(DeviceLayout::values(), (DeviceLayout::Values{3, 2, 12, 2, 3, 3, 1, 1}));
    // The status event may come later than the device pointer, so it gets a wait of its own.
    ASSERT_TRUE(linkWaitFor([&] { return !states.empty(); }));
    EXPECT_EQ(states.front(), ConnectionStatus::connecting);
    // The library's message loop is pumped all along.
    EXPECT_TRUE(linkWaitFor([&] { return fake.timerCalls(9) > 3; }));
    // A second connect is refused while one unit is listed.
    EXPECT_EQ(m.connectDevice(3, 3, QStringLiteral("Corvane II Stomp")), nullptr);
}

TEST_F(LinkDevice, WithTwoUnitsTheStageWins)
{
    // One reported text names both models. The result must follow a fixed preference and not
    // depend on which is found first.
    VNDevice* device = connectUnit("Corvane II Stage and Corvane II Stomp");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name(), QStringLiteral("Corvane II Stage"));
    EXPECT_TRUE(device->isDevice264());
}

TEST_F(LinkDevice, SendsCarryTheFieldMapBytesAndTheTargetSelector)
{
    VNDevice* device = connectUnit("Corvane II Stage");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->isQueuePumpRunning());

    const VNFieldMap param{{"slot", VNMapDataEle(2, "int", 3)},
                           {"param", VNMapDataEle(2, "int", 7)},
                           {"value", VNMapDataEle(4, "float", 0.5)}};
    const auto record = device->sendMessage(MessageAddress::slotParam, param);
    EXPECT_GE(record.result, 0);
    EXPECT_TRUE(device->isQueuePumpRunning()) << "the first send starts the queue pump";
    device->requestMessage(MessageAddress::currentPresetIndex);

    ASSERT_EQ(fake.sentCount(), 2);
    const auto write = fake.sent(0);
    EXPECT_EQ(write.address, MessageAddress::slotParam);
    // Slot 3 gives 03 00, parameter 7 gives 07 00 and 0.5 gives 00 00 00 3F. The first four bytes
    // name the target, which is the selector length in the flag below.
    EXPECT_EQ(write.bytes, (VNBytes{3, 0, 7, 0, 0, 0, 0, 0x3F}));
    EXPECT_EQ(write.flag, 0x412) << "kind 0x12, four selector bytes";
    const auto request = fake.sent(1);
    EXPECT_TRUE(request.bytes.empty());
    // A request has no payload, and this address has no selector, so the flag is the bare kind.
    EXPECT_EQ(request.flag, 0x11);

    EXPECT_TRUE(linkWaitFor([&] { return fake.timerCalls(0) > 2; })) << "the queue is pumped";

    // A payload that cannot be encoded sends nothing.
    const auto bad = device->sendMessage(MessageAddress::slotParam,
                                         VNFieldMap{{"v", VNMapDataEle(8, "floatArray", std::vector<double>{1.0})}});
    // Eight bytes need two floats and only one was given. The unchanged count of 2 shows that the
    // failure came before the library was called.
    EXPECT_EQ(bad.result, -1);
    EXPECT_EQ(fake.sentCount(), 2);
}

TEST_F(LinkDevice, SentRecordsCollapseRunsAndStayBounded)
{
    VNDevice* device = connectUnit("Corvane II Stage");
    ASSERT_NE(device, nullptr);
    const VNFieldMap one{{"v", VNMapDataEle(1, "int", 1)}};
    device->sendMessage(MessageAddress::drumVolume, one);
    device->sendMessage(MessageAddress::drumVolume, one);
    // Two equal sends in a row share one record. The request that follows goes to the same address
    // but is of another kind, so it gets its own.
    EXPECT_EQ(device->tasks().size(), 1u);
    device->requestMessage(MessageAddress::drumVolume);
    EXPECT_EQ(device->tasks().size(), 2u);
    // Alternating between two addresses keeps neighbouring records from merging, so only the upper
    // limit can hold the list down.
    for (int i = 0; i < 500; ++i)
        device->sendMessage(MessageAddress::drumVolume + (i % 2), one);
    EXPECT_LE(device->tasks().size(), VNDevice::kMaxTaskRecords);
}

TEST_F(LinkDevice, RepliesAreDispatchedBeforeTheyAreAnnounced)
{
    VNDevice* device = connectUnit("Corvane II MIDI");
    ASSERT_NE(device, nullptr);
    std::vector<std::pair<int32_t, VNBytes>> dispatched;
    std::vector<QString> order;
    // Stands in for the dispatcher: it notes each reply and throws on a preset shorter than four
    // bytes, as a reader running out of data would.
    VNDevice::setReplyHandler([&](int32_t address, const VNBytes& bytes) {
        dispatched.emplace_back(address, bytes);
        order.push_back(QStringLiteral("dispatch %1").arg(address, 0, 16));
        if (address == MessageAddress::presetData && bytes.size() < 4)
            throw std::out_of_range("short preset");
    });
    // Writes to the same list as the handler, so the positions show which of the two ran first.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(owner.get(), [&](const VNMessageNoticeEvent& e) {
        order.push_back(QStringLiteral("notice %1").arg(e.address, 0, 16));
    });

    fake.postData(MessageAddress::firmwareVersion, VNBytes{'V', '1', '.', '0', '.', '4', 0});
    fake.postData(MessageAddress::presetData, VNBytes{1});
    fake.postData(0x70004, VNBytes{9, 9});
    ASSERT_TRUE(linkWaitFor([&] { return notices.size() == 2; }));
    // Two notices have arrived by now. The extra rounds give a wrongly announced third one the
    // chance to appear.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    ASSERT_EQ(dispatched.size(), 3u);
    // Gives the position of the first match, or the list's size if there is none, so a missing
    // dispatch entry fails the comparison with its notice.
    const auto at = [&](const QString& s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
    EXPECT_LT(at("dispatch 3000005"), at("notice 3000005"));
    EXPECT_LT(at("dispatch 70004"), at("notice 70004"));
    ASSERT_EQ(notices.size(), 2u) << "a reply the dispatcher could not read is not announced";
    EXPECT_EQ(notices[0].address, MessageAddress::firmwareVersion);
    EXPECT_EQ(notices[0].data, (VNBytes{'V', '1', '.', '0', '.', '4', 0})) << "bytes copied before the buffer was reused";
    EXPECT_EQ(notices[1].address, 0x70004) << "unknown addresses are still announced";
}

TEST_F(LinkDevice, AnUnplugDisconnectsAndAReplugReconnects)
{
    VNDeviceManager& m = VNDeviceManager::instance();
    int hookRuns = 0;
    QObject hookOwner; // the hook ends with this test's locals
    // The hook must run once for the unplug; the scan that then keeps finding nothing must not run
    // it again.
    m.addDisconnectHook(&hookOwner, [&] { ++hookRuns; });
    fake.setUnit("Corvane II Stage", true);
    m.startScanTimer();
    ASSERT_TRUE(linkWaitFor([&] { return m.getCurrentDevice() != nullptr; }));
    // The serial is kept instead of the pointer, because a new device object may be placed at the
    // address of the old one.
    const quint64 first = m.getCurrentDevice()->serial();

    fake.setUnit("Corvane II Stage", false);
    ASSERT_TRUE(linkWaitFor([&] { return m.getCurrentDevice() == nullptr; }));
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(fake.disconnects(), 0) << "a handle the library already released is not passed back";
    ASSERT_TRUE(linkWaitFor([&] { return states.size() >= 2; }));
    EXPECT_EQ(states[1], ConnectionStatus::notConnected);

    fake.setUnit("Corvane II Stage", true);
    ASSERT_TRUE(linkWaitFor([&] { return m.getCurrentDevice() != nullptr; }));
    EXPECT_NE(m.getCurrentDevice()->serial(), first);
}

TEST_F(LinkDevice, AnAnsweredHeartbeatKeepsTheUnit)
{
    VNDeviceManager& m = VNDeviceManager::instance();
    VNDevice* device = connectUnit("Corvane II Stage");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(m.startHeartbeat());
    // 30 s scaled is 0.6 s: wait for three ticks.
    ASSERT_TRUE(linkWaitFor([&] { return sentTo(MessageAddress::heartbeat) >= 3; }, 5000));
    // Three heartbeats is also the number after which a silent unit is dropped, so keeping the
    // same device shows that the answers were counted.
    EXPECT_EQ(m.getCurrentDevice(), device);
}

TEST_F(LinkDevice, ASilentUnitIsDroppedAfterTwoRetries)
{
    VNDeviceManager& m = VNDeviceManager::instance();
    fake.answerHeartbeat(false);
    ASSERT_NE(connectUnit("Corvane II Stage"), nullptr);
    ASSERT_TRUE(m.startHeartbeat());
    ASSERT_TRUE(linkWaitFor([&] { return m.getCurrentDevice() == nullptr; }, 5000));
    EXPECT_EQ(sentTo(MessageAddress::heartbeat), 3) << "the request and two retries";
    // The unit is still plugged in here, so its handle is valid and has to be given back, unlike
    // after an unplug.
    EXPECT_EQ(fake.disconnects(), 1);
    EXPECT_FALSE(m.isHeartbeatRunning());
}

TEST_F(LinkDevice, AHeartbeatTickBelongsToItsDevice)
{
    VNDeviceManager& m = VNDeviceManager::instance();
    fake.answerHeartbeat(false);
    VNDevice* first = connectUnit("Corvane II Stage");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(m.startHeartbeat());
    ASSERT_TRUE(linkWaitFor([&] { return sentTo(MessageAddress::heartbeat) >= 1; }, 3000));

    // The unit is re-plugged while the tick waits for its answer.
    m.disConnectDevice(first);
    VNDevice* second = connectUnit("Corvane II Stage");
    ASSERT_NE(second, nullptr);
    const quint64 serial = second->serial();
    // Counted after the reconnect, so anything sent while connecting is left out.
    const int before = fake.sentCount();
    // The condition is never true, so this simply runs the event loop for 1.5 s, more than two
    // scaled heartbeat periods. The old tick has time to finish, and it must neither send to the
    // second device nor drop it.
    linkWaitFor([] { return false; }, 1500);
    ASSERT_NE(m.getCurrentDevice(), nullptr);
    EXPECT_EQ(m.getCurrentDevice()->serial(), serial);
    EXPECT_EQ(fake.sentCount(), before) << "no heartbeat for a device it was not started for";
}

TEST_F(LinkDevice, FirmwarePumpsAndARefusedStart)
{
    VNDevice* device = connectUnit("Corvane II Stage");
    ASSERT_NE(device, nullptr);
    // Pump 0 serves the send queue and pump 2 the firmware update. They exclude each other:
    // starting 2 ends 0, as the next checks show.
    device->startJuceCallbackTimer(0);
    device->startJuceCallbackTimer(2);
    EXPECT_TRUE(device->isFirmwarePumpRunning());
    EXPECT_FALSE(device->isQueuePumpRunning());
    EXPECT_TRUE(linkWaitFor([&] { return fake.timerCalls(2) >= 2; }));

    fake.setStartUpdateResult(-2);
    // The library's own result is passed on unchanged. The refusal is also announced as a progress
    // event of kind -1, checked below.
    EXPECT_EQ(device->startUpdateFirmware(QStringLiteral("/tmp/none.bin")), -2);
    EXPECT_FALSE(device->isFirmwarePumpRunning()) << "a refused start ends the firmware pump";
    EXPECT_TRUE(device->isQueuePumpRunning());
    ASSERT_TRUE(linkWaitFor([&] { return !progress.empty(); }));
    EXPECT_EQ(progress.back().kind, -1);

    progress.clear();
    fake.setStartUpdateResult(0);
    // The refused start ended this pump, so it has to be started again before the next attempt.
    device->startJuceCallbackTimer(2);
    EXPECT_EQ(device->startUpdateFirmware(QStringLiteral("/tmp/none.bin")), 0);
    EXPECT_TRUE(device->isFirmwarePumpRunning());
    fake.postProgress(1, 5, 10);
    ASSERT_TRUE(linkWaitFor([&] { return !progress.empty(); }));
    EXPECT_EQ(progress.front().kind, 1);
    EXPECT_EQ(progress.front().value, 5);
    EXPECT_EQ(progress.front().total, 10);
    // With true as second argument the call stops the pump instead of starting it.
    device->startJuceCallbackTimer(2, true);
    EXPECT_TRUE(device->isQueuePumpRunning()) << "stopping the firmware pump resumes the queue";

    device->dispose();
    EXPECT_FALSE(device->isQueuePumpRunning());
    // A disposed device answers like a missing one, with -1.
    EXPECT_EQ(device->sendMessage(MessageAddress::drumPlay, VNFieldMap{}).result, -1);
}

TEST_F(LinkDevice, WithoutAUnitRequestsAreIgnored)
{
    VNDeviceManager& m = VNDeviceManager::instance();
    // The manager answers -1 by itself; the send count below stays 0 because nothing is passed on.
    EXPECT_EQ(m.requestMessage(MessageAddress::presetList).result, -1);
    EXPECT_EQ(m.sendMessage(MessageAddress::drumPlay, VNFieldMap{}).result, -1);
    EXPECT_EQ(fake.sentCount(), 0);
    EXPECT_FALSE(m.startHeartbeat());
    EXPECT_EQ(VNDeviceManager::getPresetNum(), -1);
}

TEST_F(LinkDevice, PresetNumberingPerVariant)
{
    struct Case
    {
        const char* name;
        int perBank;
        int bank0;
        int pos0;
        int bank299;
    };
    // Index 299 is the last of 300 presets. With 5 per bank, 299 / 5 = 59, and counting banks from
    // 1 gives 60; with 4 it is 74 + 1 = 75. The Stomp counts banks from 0, so 299 / 3 = 99 stands
    // as it is. Positions start at 1 on all three.
    for (const Case& c : {Case{"Corvane II Stomp", 3, 0, 1, 99}, Case{"Corvane II Stage", 5, 1, 1, 60},
                          Case{"Corvane II MIDI", 4, 1, 1, 75}}) {
        fake.reset();
        ASSERT_NE(connectUnit(c.name), nullptr) << c.name;
        EXPECT_EQ(VNDeviceManager::getPresetNum(), c.perBank) << c.name;
        EXPECT_EQ(VNDeviceManager::getPresertPIndex(0), c.bank0) << c.name;
        EXPECT_EQ(VNDeviceManager::getPresertMIndex(0), c.pos0) << c.name;
        EXPECT_EQ(VNDeviceManager::getPresertPIndex(299), c.bank299) << c.name;
        // One step below index 0 wraps to the last position of a bank, 5 on the Stage, and not to
        // 0 or a negative number.
        EXPECT_EQ(VNDeviceManager::getPresertMIndex(-1), c.perBank) << c.name;
        // A second connect is refused while a unit is listed, so the next model needs an empty
        // list.
        VNDeviceManager::instance().disConnectDevice(VNDeviceManager::instance().getCurrentDevice());
    }
}

TEST_F(LinkDevice, FirmwareFilesAndVersions)
{
    VNDevice* device = connectUnit("Corvane II Stage");
    ASSERT_NE(device, nullptr);
    VNBytes image(64, 0);
    const char* tag = "KX264";
    // The five characters take bytes 16 to 20, away from the start of the image.
    std::copy(tag, tag + 5, image.begin() + 16);
    EXPECT_TRUE(device->isDeviceFirmware(image));
    // Twenty bytes end after KX26, one character short of the tag, so a truncated image is
    // refused.
    EXPECT_FALSE(device->isDeviceFirmware(VNBytes(image.begin(), image.begin() + 20)));
    // Built directly from a name, without connecting: the check needs only the model and the
    // image.
    VNDevice stomp(QStringLiteral("Corvane II Stomp"));
    EXPECT_FALSE(stomp.isDeviceFirmware(image));
    VNDevice other(QStringLiteral("Other"));
    EXPECT_FALSE(other.isDeviceFirmware(image));

    // The letter selects the lowest accepted version, 1.0.4 for V and 1.0.7 for B. V1.1 has only
    // two parts and still ranks above 1.0.4. Without a letter 1.0.5 passes, which the limit for B
    // would refuse.
    EXPECT_TRUE(VNDeviceManager::firmwareSupportsHeartbeat("V1.0.4"));
    EXPECT_TRUE(VNDeviceManager::firmwareSupportsHeartbeat("V1.1"));
    EXPECT_TRUE(VNDeviceManager::firmwareSupportsHeartbeat("V2.0.0"));
    EXPECT_FALSE(VNDeviceManager::firmwareSupportsHeartbeat("V1.0.3"));
    EXPECT_TRUE(VNDeviceManager::firmwareSupportsHeartbeat("B1.0.7"));
    EXPECT_FALSE(VNDeviceManager::firmwareSupportsHeartbeat("B1.0.6"));
    EXPECT_FALSE(VNDeviceManager::firmwareSupportsHeartbeat("B1.0.6"));
    EXPECT_TRUE(VNDeviceManager::firmwareSupportsHeartbeat("1.0.5")) << "no letter: compared as it stands";
    EXPECT_FALSE(VNDeviceManager::firmwareSupportsHeartbeat(""));
    EXPECT_FALSE(VNDeviceManager::firmwareSupportsHeartbeat("garbage"));
}

TEST_F(LinkDevice, CompressionGoesThroughTheLibrary)
{
    const VNBytes data = {1, 2, 3, 4, 5};
    const VNBytes packed = VNDeviceManager::startCompressData(data);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(VNDeviceManager::startDecompressData(packed), data);
    // Data that was never packed gives an empty result and no exception.
    EXPECT_TRUE(VNDeviceManager::startDecompressData(VNBytes{9, 9}).empty());
    EXPECT_TRUE(VNDeviceManager::startCompressData(VNBytes{}).empty());
}

TEST_F(LinkDevice, ALibraryThatRefusesThePostingInterfaceLeavesTheEditorUnconnected)
{
    // SetUp has chosen the full library, so both managers are dropped, in the same order as in
    // TearDown, before the other path is set.
    VNDeviceManager::resetForTests();
    DeviceManager::resetForTests();
    DeviceManager::setLibraryPath(LinkFake::path("refusing"));
    LinkFake refusing(QStringLiteral("refusing"));
    ASSERT_TRUE(refusing.loaded());
    refusing.reset();
    // A unit is plugged in, so finding none later can only be due to the refused start.
    refusing.setUnit("Corvane II Stage", true);
    EXPECT_FALSE(DeviceManager::instance().isAvailable());
    EXPECT_EQ(DeviceManager::instance().initResult(), -1);
    VNDeviceManager& m = VNDeviceManager::instance();
    m.startScanTimer();
    // Runs events for 200 ms to let the scan timer fire; the timer may run, but it must not
    // connect.
    linkWaitFor([] { return false; }, 200);
    EXPECT_EQ(m.getCurrentDevice(), nullptr);
    EXPECT_FALSE(refusing.connected());
}

int main(int argc, char** argv)
{
    // Timers and queued events need the application object, so it is created before the first
    // test.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
