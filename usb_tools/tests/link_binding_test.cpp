#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "VNUSBTools.h"
#include "link_fake.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/NativeLibrary.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLibTools.h"
#include "usb_tools/VNReceivePort.h"

namespace {

// Filled by collect throughout the run and emptied in SetUp, so a count covers one test only.
QStringList gWarnings;
// Stays null until main stores what qInstallMessageHandler returned, hence the check in collect
// before forwarding.
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
{
    if (type == QtWarningMsg)
        gWarnings << text;
    // Debug output stops here; warnings are both recorded and forwarded, so they still show in the
    // test log.
    if (gPrevious != nullptr && type != QtDebugMsg)
        gPrevious(type, ctx, text);
}

int warningsContaining(const QString& part)
{
    int n = 0;
    for (const QString& w : gWarnings)
        n += w.contains(part) ? 1 : 0;
    return n;
}

// Looks the post function up by name in the host's table, so its position there does not matter.
// Table entries carry an untyped function pointer that must be cast back to the post signature.
// The result is null if the name is absent.
VNHostPostFn hostPost()
{
    const VNHostApi* api = DeviceManager::hostApi();
    EXPECT_EQ(api->major, VN_HOST_API_MAJOR);
    for (int i = 0; i < api->functionCount; ++i)
        if (std::strcmp(api->functions[i].name, VN_HOST_POST_NAME) == 0)
            return reinterpret_cast<VNHostPostFn>(api->functions[i].function);
    return nullptr;
}

class LinkBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWarnings.clear();
        DeviceManager::resetForTests();
    }
    void TearDown() override
    {
        DeviceManager::resetForTests();
        DeviceManager::setLibraryPath(QString());
    }
};

std::atomic<bool> gForeignCalled{false};
void foreignCallback()
{
    gForeignCalled = true;
}

} // namespace

TEST_F(LinkBinding, RealLibraryIsBoundFromTheExecutablesFolder)
{
    // Loaded apart from DeviceManager, so that a lost export shows up as its own null pointer.
    VNLibTools tools(nativeLibraryPath());
    ASSERT_TRUE(tools.isLoaded()) << tools.errorText().toStdString();
    EXPECT_NE(tools.scanInDevice(), nullptr);
    EXPECT_NE(tools.scanOutDevice(), nullptr);
    EXPECT_NE(tools.connectDevice(), nullptr);
    EXPECT_NE(tools.sendMidiMessage(), nullptr);
    EXPECT_NE(tools.toolStartCompress(), nullptr);
    EXPECT_NE(tools.toolStartDecompress(), nullptr);
    EXPECT_NE(tools.disConnectDevice(), nullptr);
    EXPECT_NE(tools.checkDeviceConnecting(), nullptr);
    EXPECT_NE(tools.deviceStartUpdate(), nullptr);
    EXPECT_NE(tools.getNormalWav(), nullptr);
    EXPECT_NE(tools.midiProcess(), nullptr);
    EXPECT_NE(tools.timerCallback(), nullptr);
    EXPECT_NE(tools.initHostApi(), nullptr);
    EXPECT_NE(tools.registerSendPort(), nullptr);
    EXPECT_NE(tools.sendQueueState(), nullptr);
    EXPECT_TRUE(tools.missing().empty());

    DeviceManager& dm = DeviceManager::instance();
    EXPECT_TRUE(dm.isAvailable()) << dm.unavailableReason().toStdString();
    EXPECT_EQ(dm.initResult(), 0);
    // A scan that finds nothing still answers, with no index.
    int calls = 0;
    dm.scanInDevice(QStringLiteral("no such unit anywhere"), [&](const int32_t*, int count) {
        ++calls;
        EXPECT_EQ(count, 0);
    });
    EXPECT_EQ(calls, 1);
    // With a null handle the send answers -1 and the connection check answers false.
    EXPECT_EQ(dm.sendMidiMessage(nullptr, 0x90000, nullptr, 0, 0x11), -1);
    EXPECT_EQ(dm.checkDeviceConnecting(nullptr), false);
}

TEST_F(LinkBinding, PresetDataRoundTripsThroughTheLibrarysCompression)
{
    VNBytes preset(5000);
    // The values 0, 7, 1, 8, ... repeat every 13 bytes, which gives the compressor something to
    // shorten; the size check below needs that.
    for (std::size_t i = 0; i < preset.size(); ++i)
        preset[i] = static_cast<uint8_t>((i * 7) % 13);
    const VNBytes packed = VNDeviceManager::startCompressData(preset);
    ASSERT_FALSE(packed.empty());
    EXPECT_LT(packed.size(), preset.size());
    EXPECT_EQ(VNDeviceManager::startDecompressData(packed), preset);
    EXPECT_TRUE(VNDeviceManager::startDecompressData(VNBytes{0xFF, 0x00, 0x13}).empty()) << "garbage is refused";
    // Empty input and refused input both give an empty result, so a caller cannot tell them apart
    // by the result.
    EXPECT_TRUE(VNDeviceManager::startDecompressData(VNBytes{}).empty());
}

TEST_F(LinkBinding, ArraysFromManyThreadsArriveInOrderWithTheirBytes)
{
    VNHostPostFn post = hostPost();
    ASSERT_NE(post, nullptr);
    VNReceivePort port;
    struct Got
    {
        int thread;
        int seq;
        VNBytes payload;
    };
    std::vector<Got> got;
    // Element 3 packs the thread above bit 16 and the sequence number below it: 0x20005 is item 5
    // of thread 2. The vector has no lock, so the test depends on arrays being handed over on its
    // own thread and not on the posting ones.
    port.setHandler([&](const VNPostedArray& a) {
        got.push_back(Got{static_cast<int>(a.at(3) >> 16), static_cast<int>(a.at(3) & 0xFFFF), a.payload});
    });

    constexpr int kThreads = 4;
    constexpr int kPerThread = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint8_t buffer[8];
            for (int i = 0; i < kPerThread; ++i) {
                std::memset(buffer, static_cast<int>((t * 31 + i) & 0xFF), sizeof buffer);
                // The bytes travel as an address and a length in elements 4 and 5, so the post
                // must copy them before it returns. A later copy would read the 0xEE fill, or the
                // stack of a finished thread.
                VNHostElement el[7] = {{VNElementInt32, VNMessageKindData},
                                       {VNElementInt64, 0},
                                       {VNElementInt64, 1},
                                       {VNElementInt32, (t << 16) | i},
                                       {VNElementInt64, reinterpret_cast<int64_t>(buffer)},
                                       {VNElementInt32, static_cast<int32_t>(sizeof buffer)},
                                       {VNElementInt32, 0}};
                // A failed assertion leaves only this thread's lambda; the wait for all 1600
                // arrays then cannot succeed.
                ASSERT_TRUE(post(port.portNumber(), el, 7));
                // The sender reuses its buffer at once, as the library does.
                std::memset(buffer, 0xEE, sizeof buffer);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(linkWaitFor([&] { return got.size() == kThreads * kPerThread; }));

    // Holds the next sequence number expected from each thread. Order is required within a thread,
    // while arrays of different threads may interleave freely.
    std::vector<int> next(kThreads, 0);
    for (const Got& g : got) {
        ASSERT_EQ(g.seq, next[static_cast<std::size_t>(g.thread)]) << "thread " << g.thread;
        ++next[static_cast<std::size_t>(g.thread)];
        // Item 200 of thread 3 was filled with (93 + 200) & 0xFF = 37, so eight bytes of 37 must
        // arrive.
        EXPECT_EQ(g.payload, VNBytes(8, static_cast<uint8_t>((g.thread * 31 + g.seq) & 0xFF)));
    }
}

TEST_F(LinkBinding, MalformedOrLatePostsAreRefused)
{
    VNHostPostFn post = hostPost();
    int delivered = 0;
    auto port = std::make_unique<VNReceivePort>();
    port->setHandler([&](const VNPostedArray&) { ++delivered; });
    const int64_t number = port->portNumber();

    // Element 5, the payload length, is -1 here. The next array claims 10 bytes at a null address,
    // and the third ends before address and length.
    VNHostElement negative[7] = {{4, 1}, {8, 0}, {8, 1}, {4, 5}, {8, 0}, {4, -1}, {4, 0}};
    EXPECT_FALSE(post(number, negative, 7));
    VNHostElement nullBytes[7] = {{4, 1}, {8, 0}, {8, 1}, {4, 5}, {8, 0}, {4, 10}, {4, 0}};
    EXPECT_FALSE(post(number, nullBytes, 7));
    VNHostElement shortData[3] = {{4, 1}, {8, 0}, {8, 1}};
    EXPECT_FALSE(post(number, shortData, 3));
    EXPECT_FALSE(post(number, nullptr, 4));
    // A null address is accepted here because the length is 0.
    VNHostElement empty[7] = {{4, 1}, {8, 0}, {8, 1}, {4, 5}, {8, 0}, {4, 0}, {4, 0}};
    EXPECT_TRUE(post(number, empty, 7)) << "an empty payload is a payload";

    port->close();
    VNHostElement state[4] = {{4, 0}, {8, 0}, {4, 1}, {4, -1}};
    EXPECT_FALSE(post(number, state, 4)) << "a closed port takes nothing";
    port.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0) << "the empty payload was queued before the port closed and is dropped with it";
}

TEST_F(LinkBinding, DispatchNeverCallsWhatThePostCarries)
{
    LinkFake fake;
    ASSERT_TRUE(fake.loaded());
    fake.reset();
    fake.setUnit("Corvane II Stage", true);
    // The manager opens the same library that the fake controls, so the unit set above is the one
    // it connects to.
    DeviceManager::setLibraryPath(LinkFake::path("full"));
    DeviceManager& dm = DeviceManager::instance();
    ASSERT_TRUE(dm.isAvailable());

    VNReceivePort port;
    std::vector<std::pair<uint32_t, VNBytes>> data;
    void* handle = dm.connectDevice(
        3, 3, &port, [&](void*, uint32_t address, const VNBytes& bytes, int32_t) { data.emplace_back(address, bytes); },
        nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(fake.lastDeviceType(), QStringLiteral("97"));

    // Hands over a real function address as a plain integer. If dispatch ever treated it as a
    // callback, the flag would be set.
    fake.postWithForeignCallback(reinterpret_cast<int64_t>(&foreignCallback));
    ASSERT_TRUE(linkWaitFor([&] { return !data.empty(); }));
    // Further rounds let anything queued behind the first array be handled before the flag and the
    // count are checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(gForeignCalled.load());
    ASSERT_EQ(data.size(), 1u) << "the array of unknown kind is ignored";
    EXPECT_EQ(data[0].first, 0x1234u);
    EXPECT_EQ(data[0].second, (VNBytes{0xAB, 0xCD}));
    // Done while port and data still exist, since the connection was given both.
    dm.disconnectDevice(handle);
}

TEST_F(LinkBinding, AMissingExportIsReportedOnceAndAnswersItsFailureValue)
{
    DeviceManager::setLibraryPath(LinkFake::path("partial"));
    DeviceManager& dm = DeviceManager::instance();
    EXPECT_TRUE(dm.isAvailable());
    const uint8_t bytes[3] = {1, 2, 3};
    uint8_t out[16] = {};
    for (int i = 0; i < 5; ++i) {
        // The handle is a dummy but not null, so the -1 comes from the missing export and not from
        // a null check.
        EXPECT_EQ(dm.sendMidiMessage(reinterpret_cast<void*>(1), 0x90000, bytes, 3, 0x11), -1);
        EXPECT_EQ(dm.toolStartCompress(bytes, 3, out), -1);
    }
    EXPECT_EQ(warningsContaining(QStringLiteral("no export sendMidiMessage")), 1);
    EXPECT_EQ(warningsContaining(QStringLiteral("no export toolStartCompress")), 1);
    // The exports that are there keep working.
    const uint8_t packed[4] = {0xC0, 3, 2, 1};
    // Three bytes come out of four, starting with 1, the last packed byte.
    EXPECT_EQ(dm.toolStartDeCompress(packed, 4, out), 3);
    EXPECT_EQ(out[0], 1);
}

TEST_F(LinkBinding, AMissingLibraryLeavesTheEditorUnconnected)
{
    DeviceManager::setLibraryPath(QDir::temp().absoluteFilePath(QStringLiteral("no-such-dir/libVNUSBTools.so")));
    DeviceManager& dm = DeviceManager::instance();
    EXPECT_FALSE(dm.isAvailable());
    EXPECT_FALSE(dm.unavailableReason().isEmpty());
    int scans = 0;
    for (int i = 0; i < 10; ++i) {
        dm.timerCallback(nullptr, 9);
        // The callback runs inside the call even without a library: the count is checked after the
        // loop with no events pumped.
        dm.scanInDevice(QStringLiteral("Corvane II Stage"), [&](const int32_t*, int count) {
            ++scans;
            EXPECT_EQ(count, 0);
        });
    }
    EXPECT_EQ(scans, 10);
    VNReceivePort port;
    EXPECT_EQ(dm.connectDevice(0, 0, &port, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(dm.getNormalWav(QStringLiteral("/tmp/x.wav")), QString());
    EXPECT_EQ(warningsContaining(QStringLiteral("VNUSBTools unavailable")), 1);
}

int main(int argc, char** argv)
{
    // Must exist before the tests run, as they process Qt events.
    QCoreApplication app(argc, argv);
    gPrevious = qInstallMessageHandler(collect);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
