// The connection page's logic without widgets, against the simulated unit
// through the real library, on a clock scaled down twenty times.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "usb_tools/testing/TestStateHome.h"
#include "Views/Connection/ConnectPageController.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "Views/Global/Firmware/tests/TestFirmwareImage.h"
#include "native/tests/SpecialFiles.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("connect-ctl");
    return path;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    return linkWaitFor(cond, timeoutMs);
}

// What the views would be told, in order.
struct Screen
{
    std::vector<ConnectionStatus> statuses;
    int loadingShown = 0;
    int loadingClosed = 0;
    int routesClosed = 0;
    std::vector<QString> timeouts;
    std::vector<QString> toasts;
    std::vector<double> progress;
};

class LinkConnectController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VNLinkTiming::setScale(0.05);
        ASSERT_TRUE(DeviceManager::instance().isAvailable()) << DeviceManager::instance().unavailableReason().toStdString();
        // The preset model joins the link when it is first used.
        VNModelPresetControl::sharedInstance();
    }

    void TearDown() override
    {
        controller.reset();
        VNDeviceManager::instance().stopHeartbeat();
        if (VNDevice* d = VNDeviceManager::instance().getCurrentDevice())
            VNDeviceManager::instance().disConnectDevice(d);
        VNDeviceManager::instance().stopScanTimer();
        waitFor([] { return false; }, 50);
        stopUnit();
        VNLinkTiming::setScale(1.0);
    }

    void startUnit(const std::string& variant, const std::string& version = "V1.0.4", const std::string& faults = {},
                   vu::PersonalityKind mode = vu::PersonalityKind::Normal)
    {
        vu::VirtualUnitOptions o = LinkSimulatedUnit::options(variant, version, socketPath());
        o.mode = mode;
        std::string error;
        ASSERT_TRUE(sim.start(o, faults, &error)) << error;
    }

    void stopUnit() { sim.stop(); }

    // Replies of a loaded CI machine can be slow: the chain waits generously
    // unless a test is about a lost reply.
    void makeController(int stepTimeoutMs = 3000)
    {
        controller = std::make_unique<ConnectPageController>();
        controller->setChainStepTimeoutOverride(stepTimeoutMs);
        ConnectPageController* c = controller.get();
        QObject::connect(c, &ConnectPageController::statusChanged, c,
                         [this](ConnectionStatus s) { screen.statuses.push_back(s); });
        QObject::connect(c, &ConnectPageController::showLoadingDialog, c, [this] { ++screen.loadingShown; });
        QObject::connect(c, &ConnectPageController::closeLoadingDialog, c, [this] { ++screen.loadingClosed; });
        QObject::connect(c, &ConnectPageController::closeRoutesAboveFirst, c, [this] { ++screen.routesClosed; });
        QObject::connect(c, &ConnectPageController::showTimeoutText, c,
                         [this](const QString& t) { screen.timeouts.push_back(t); });
        QObject::connect(c, &ConnectPageController::showToast, c, [this](const QString& t) { screen.toasts.push_back(t); });
        QObject::connect(c, &ConnectPageController::progressChanged, c,
                         [this](double p) { screen.progress.push_back(p); });
        c->initState();
    }

    int unitRequests(uint32_t address, const char* kind = "request") { return sim.count(address, kind); }

    bool reached(ConnectionStatus s, int timeoutMs = 6000)
    {
        return waitFor([&] { return controller->status() == s; }, timeoutMs);
    }

    LinkSimulatedUnit sim;
    std::unique_ptr<ConnectPageController> controller;
    Screen screen;
};

} // namespace

TEST_F(LinkConnectController, EachVariantLoadsBehindTheLoadingDialog)
{
    for (const char* variant : {"Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI"}) {
        SCOPED_TRACE(variant);
        screen = Screen{};
        startUnit(variant);
        makeController();
        ASSERT_TRUE(reached(ConnectionStatus::connected)) << "stuck waiting for " << std::hex << controller->expectedReply();
        EXPECT_TRUE(controller->loaded());
        EXPECT_FALSE(controller->loadingDialogShown());
        EXPECT_EQ(screen.loadingShown, 1);
        EXPECT_EQ(screen.loadingClosed, 1);
        ASSERT_GE(screen.statuses.size(), 2u);
        EXPECT_EQ(screen.statuses[0], ConnectionStatus::connecting);
        EXPECT_FALSE(VNModelPresetControl::sharedInstance().presetList.isEmpty());
        EXPECT_EQ(VNDeviceManager::instance().getCurrentDevice()->name(), QString::fromLatin1(variant));

        // Exactly five polls, the fifth followed by the chain's first request.
        EXPECT_EQ(unitRequests(MessageAddress::softStatePing, "direct"), 5);
        const auto records = sim.unit->records();
        int polls = 0;
        for (const auto& r : records) {
            if (r.address == MessageAddress::softStatePing)
                ++polls;
            if (r.address == MessageAddress::currentPresetIndex) {
                EXPECT_EQ(polls, 5);
                break;
            }
        }
        EXPECT_TRUE(screen.timeouts.empty());

        // The whole chain, each step once and in order; nothing of it runs
        // again once the editor has loaded.
        // The preset that becomes current has its unsaved flag asked for too.
        const std::vector<uint32_t> chain{MessageAddress::currentPresetIndex, MessageAddress::presetData,
                                          MessageAddress::presetModified,
                                          MessageAddress::currentScene,       MessageAddress::presetList,
                                          MessageAddress::firmwareVersion,    MessageAddress::drumSettings,
                                          MessageAddress::presetModified,     MessageAddress::irNames,
                                          MessageAddress::algorithmTimes};
        auto requests = [&] {
            std::vector<uint32_t> out;
            for (const auto& r : sim.unit->records()) {
                if (r.kind == "request" && r.address != MessageAddress::heartbeat)
                    out.push_back(r.address);
            }
            return out;
        };
        ASSERT_TRUE(waitFor([&] { return requests().size() >= chain.size(); }));
        EXPECT_EQ(requests(), chain);
        waitFor([] { return false; }, 300);
        EXPECT_EQ(requests(), chain) << "a step ran again after loading";
        TearDown();
        SetUp();
    }
}

// The soft-state polls at the link's own pace: every 200 ms from the connect,
// never early, the chain's first request with the fifth; their timer is a
// precise one, as a coarse timer may fire each tick 5 % early or late.
TEST_F(LinkConnectController, FivePollsTwoHundredMillisecondsApartThenTheChain)
{
    VNLinkTiming::setScale(1.0);
    startUnit("Corvane II Stage");
    QElapsedTimer clock;
    clock.start();
    std::vector<double> polls;
    double connectedAt = -1, chainAt = -1;
    bool preciseTimer = false;
    ConnectPageController::Services services = ConnectPageController::presetControlServices();
    const auto soft = services.requestSoftState;
    const auto index = services.requestCurretIndex;
    services.requestSoftState = [&, soft] {
        polls.push_back(double(clock.nsecsElapsed()) / 1e6 - connectedAt);
        for (QTimer* t : controller->findChildren<QTimer*>())
            if (t->isActive() && !t->isSingleShot())
                preciseTimer = t->timerType() == Qt::PreciseTimer;
        soft();
    };
    services.requestCurretIndex = [&, index] {
        if (chainAt < 0)
            chainAt = double(clock.nsecsElapsed()) / 1e6 - connectedAt;
        index();
    };
    controller = std::make_unique<ConnectPageController>(services);
    controller->setChainStepTimeoutOverride(5000);
    QObject::connect(controller.get(), &ConnectPageController::statusChanged, controller.get(), [&](ConnectionStatus s) {
        if (s == ConnectionStatus::connecting && connectedAt < 0)
            connectedAt = double(clock.nsecsElapsed()) / 1e6;
    });
    controller->initState();
    ASSERT_TRUE(reached(ConnectionStatus::connected, 15000));
    ASSERT_EQ(polls.size(), 5u);
    EXPECT_TRUE(preciseTimer);
    for (size_t k = 0; k < polls.size(); ++k)
        EXPECT_GE(polls[k], 200.0 * double(k + 1)) << "poll " << k + 1 << " went out early";
    EXPECT_GE(chainAt, 1000.0);
    EXPECT_GE(chainAt, polls.back());
}

TEST_F(LinkConnectController, HeartbeatAndCostTableFollowTheFirmware)
{
    struct Case
    {
        const char* version;
        bool heartbeat;
        bool costs;
    };
    for (const Case& c : {Case{"V1.0.4", true, true}, Case{"V1.0.3", false, false}, Case{"B1.0.7", true, true}}) {
        SCOPED_TRACE(c.version);
        startUnit("Corvane II Stage", c.version);
        makeController();
        ASSERT_TRUE(reached(ConnectionStatus::connected));
        EXPECT_EQ(VNDeviceManager::instance().isHeartbeatRunning(), c.heartbeat);
        if (c.costs)
            EXPECT_TRUE(waitFor([&] { return unitRequests(MessageAddress::algorithmTimes) == 1; }));
        else
            EXPECT_EQ(unitRequests(MessageAddress::algorithmTimes), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(LinkConnectController, ALostReplyEndsInTheTimeoutTextAndANewAttempt)
{
    // The preset list is asked for three times in the first attempt, all lost.
    startUnit("Corvane II Stage", "V1.0.4", "drop address=presetList count=3");
    makeController(250);
    ASSERT_TRUE(waitFor([&] { return !screen.timeouts.empty(); }, 8000));
    EXPECT_EQ(screen.timeouts.front(), ConnectPageController::timeoutText());
    EXPECT_EQ(unitRequests(MessageAddress::presetList), 3) << "one request and two resends";
    EXPECT_GE(screen.loadingClosed, 1);
    // The dropped connection's clean-up closes every route, one turn later.
    EXPECT_TRUE(waitFor([&] { return screen.routesClosed >= 1; }));

    // The next scan connects again and this time the chain completes.
    ASSERT_TRUE(reached(ConnectionStatus::connected, 8000));
    EXPECT_EQ(screen.timeouts.size(), 1u);
    EXPECT_EQ(screen.loadingShown, 2);
}

TEST_F(LinkConnectController, AnUnplugDuringTheChainLeavesNothingOpen)
{
    startUnit("Corvane II Stomp", "V1.0.4", "delay address=presetList ms=3000");
    makeController();
    ASSERT_TRUE(waitFor([&] { return controller->expectedReply() == MessageAddress::presetList; }));
    EXPECT_TRUE(controller->loadingDialogShown());
    sim.unit->unplug();
    ASSERT_TRUE(reached(ConnectionStatus::notConnected));
    EXPECT_FALSE(controller->loadingDialogShown());
    EXPECT_FALSE(controller->chainRunning());
    EXPECT_GE(screen.routesClosed, 1);
    EXPECT_EQ(screen.loadingShown, screen.loadingClosed);
    EXPECT_FALSE(controller->loaded());

    // Plugged in again, the whole chain runs anew.
    sim.unit->clearFaults();
    sim.unit->replug();
    ASSERT_TRUE(reached(ConnectionStatus::connected));
    EXPECT_EQ(screen.loadingShown, 2);
}

TEST_F(LinkConnectController, ASecondConnectRunsTheChainAgain)
{
    startUnit("Corvane II MIDI");
    makeController();
    ASSERT_TRUE(reached(ConnectionStatus::connected));
    sim.unit->unplug();
    ASSERT_TRUE(reached(ConnectionStatus::notConnected));
    EXPECT_FALSE(controller->loaded());
    EXPECT_TRUE(VNModelPresetControl::sharedInstance().presetList.isEmpty());
    sim.unit->replug();
    ASSERT_TRUE(reached(ConnectionStatus::connected));
    EXPECT_EQ(unitRequests(MessageAddress::currentPresetIndex), 2);
}

TEST_F(LinkConnectController, AUnitInItsLoaderShowsNoLoadingDialog)
{
    startUnit("Corvane II Stomp", "V1.0.4", {}, vu::PersonalityKind::UpdateLoader);
    makeController();
    ASSERT_TRUE(reached(ConnectionStatus::connected_Firmware));
    EXPECT_EQ(screen.loadingShown, 0);
    EXPECT_FALSE(controller->loaded());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(unitRequests(MessageAddress::currentPresetIndex), 0) << "the chain never starts";
}

// A unit that answers nothing is dropped by the controller itself for a new
// attempt, and the page's guidance naming it stays up over that drop. Unplugged
// right then, before the drop is even told, the scan that follows finds no unit
// and the guidance goes with it; still attached, the scan connects it again and
// the guidance stays. The scan timer is stopped the moment the unit is named,
// so the one scan that decides is the test's own.
TEST_F(LinkConnectController, GuidanceKeptOverItsOwnDropGoesWhenTheNextScanFindsNoUnit)
{
    const QString name = QStringLiteral("Corvane II Stage");
    struct Case {
        bool unplugged;
        QString guidanceAfterScan;
        bool attachedAfterScan;
    };
    for (const Case& c : {Case{true, QString(), false}, Case{false, name, true}}) {
        SCOPED_TRACE(c.unplugged ? "unplugged at the drop" : "still attached");
        screen = Screen{};
        startUnit("Corvane II Stage", "V1.0.4", {}, vu::PersonalityKind::BootLoader);
        makeController(150);
        VNDeviceManager& manager = VNDeviceManager::instance();
        // Named inside the last time-out's handler, just before its own drop.
        QObject::connect(controller.get(), &ConnectPageController::silentUnitChanged, controller.get(),
                         [&](const QString& unit) {
                             if (unit.isEmpty())
                                 return;
                             manager.stopScanTimer();
                             if (c.unplugged)
                                 sim.unit->unplug();
                         });
        ASSERT_TRUE(waitFor([&] { return !controller->silentUnit().isEmpty(); }, 8000));
        // The drop has been told and cleaned up after: the guidance is kept.
        ASSERT_TRUE(reached(ConnectionStatus::notConnected));
        ASSERT_TRUE(waitFor([&] { return screen.routesClosed >= 1 && GlobalEventBus::instance().pendingCount() == 0; }));
        EXPECT_EQ(manager.getCurrentDevice(), nullptr);
        EXPECT_EQ(controller->silentUnit().toStdString(), name.toStdString());
        // The library lists the unit exactly while it is plugged in.
        const auto listed = [&] {
            bool found = false;
            DeviceManager::instance().scanInDevice(name, [&](const int32_t*, int count) { found = count > 0; });
            return found;
        };
        ASSERT_TRUE(waitFor([&] { return listed() != c.unplugged; }));

        manager.startScanDevices();
        EXPECT_EQ(manager.getCurrentDevice() != nullptr, c.attachedAfterScan);
        EXPECT_EQ(controller->silentUnit().toStdString(), c.guidanceAfterScan.toStdString());

        controller.reset();
        if (VNDevice* d = manager.getCurrentDevice())
            manager.disConnectDevice(d);
        stopUnit();
    }
}

TEST_F(LinkConnectController, AWaitingFirmwareFileIsCheckedAgainstTheUnitInItsLoader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto image = [&](const char* name, const char* tag) {
        QByteArray bytes(64, '\0');
        bytes.replace(16, 5, QByteArray(tag));
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    struct Case
    {
        QString path;
        QString toast;
    };
    const Case cases[] = {
        {image("stomp.bin", "KX218"), ConnectPageController::incompatibleText()},
        {dir.filePath(QStringLiteral("gone.bin")),
         FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::NotAFile)},
        {image("stage.BIN", "KX264"), ConnectPageController::fileCheckText()},
        // The right tag, but not an image the library accepts: refused, and why, before any start.
        {image("stage.bin", "KX264"), FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::NotAnImage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        screen = Screen{};
        makeController();
        // The firmware page hands the file over while no unit is attached.
        GlobalEventBus::instance().fire(VNJumpFirmwareEvent{c.path});
        ASSERT_TRUE(waitFor([&] { return controller->firmwarePathWaiting(); }));
        startUnit("Corvane II Stage", "V1.0.4", {}, vu::PersonalityKind::UpdateLoader);
        ASSERT_TRUE(reached(ConnectionStatus::connected_Firmware));
        ASSERT_TRUE(waitFor([&] { return !screen.toasts.empty(); }));
        EXPECT_EQ(screen.toasts.front(), c.toast);
        EXPECT_FALSE(controller->firmwarePathWaiting());
        EXPECT_EQ(controller->progress(), 0.0);
        VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->isFirmwarePumpRunning());
        TearDown();
        SetUp();
    }
}

// A file the page does not hold yet is sent as a private copy of the bytes it
// checked, never by its own path: the file may change after the check.
TEST_F(LinkConnectController, AFileNotHeldYetIsSentAsAPrivateCopyOfTheCheckedBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray image = fwimage::bytes("KX264", 1, 0, 8);
    const QString picked = fwimage::put(dir, QStringLiteral("stage.bin"), image);
    ::setenv("VNVU_LOADER_IMAGE", QFile::encodeName(fwimage::put(dir, QStringLiteral("expected.bin"), image)).constData(), 1);
    FirmwareImageCheck::releaseHeld();
    startUnit("Corvane II Stage", "V1.0.4", {}, vu::PersonalityKind::UpdateLoader);
    makeController();
    ASSERT_TRUE(reached(ConnectionStatus::connected_Firmware));
    ASSERT_FALSE(FirmwareImageCheck::held().has_value());
    EXPECT_EQ(controller->startFirmwareTransfer(picked), ConnectPageController::FirmwareStart::Started);
    const auto held = FirmwareImageCheck::held();
    ASSERT_TRUE(held.has_value()) << "sent without a private copy";
    EXPECT_NE(held->path, picked);
    EXPECT_EQ(held->bytes, image);
    QFile copy(held->path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), image);
    // The picked file changes at once: the unit still gets the checked bytes.
    fwimage::put(dir, QStringLiteral("stage.bin"), fwimage::badChecksum("KX264"));
    EXPECT_TRUE(waitFor([&] { return controller->transferPhase() == ConnectPageController::TransferPhase::Finished; },
                        20000));
    ::unsetenv("VNVU_LOADER_IMAGE");
}

// A kept download whose copy changed before its unit came back is not offered, and the user is told.
TEST_F(LinkConnectController, AKeptImageThatChangedIsNotOfferedAndSaid)
{
    int offered = 0;
    const QString path = FirmwareImageCheck::keepForUnit(fwimage::bytes("KX264"), QStringLiteral("Corvane II Stage"));
    ASSERT_FALSE(path.isEmpty());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(60);
        f.write("x");
    }
    makeController();
    QObject::connect(controller.get(), &ConnectPageController::keptFirmwareReady, controller.get(), [&] { ++offered; });
    startUnit("Corvane II Stage");
    ASSERT_TRUE(reached(ConnectionStatus::connected));
    ASSERT_TRUE(waitFor([&] {
        return std::find(screen.toasts.begin(), screen.toasts.end(),
                         FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::Changed)) != screen.toasts.end();
    }));
    EXPECT_EQ(offered, 0);
    EXPECT_FALSE(FirmwareImageCheck::keptChangedFor(QStringLiteral("Corvane II Stage"))) << "said once";
}

// The picked image is read on the UI thread: a pipe or a device named like an
// image is refused at once, never waited on or read without end.
TEST(ConnectFirmwareFile, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("fw.bin"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, '\x01'));
    }
    QByteArray bytes;
    EXPECT_TRUE(ConnectPageController::readFirmwareFile(good, &bytes));
    EXPECT_EQ(bytes.size(), 100);

    specialfiles::TempFifo fifo("pipe.bin");
    ASSERT_TRUE(fifo.ok());
    bool read = true;
    EXPECT_TRUE(specialfiles::returnsAtOnce(fifo, [&] {
        QByteArray b;
        read = ConnectPageController::readFirmwareFile(QString::fromStdString(fifo.path()), &b);
    }));
    EXPECT_FALSE(read);
    for (const char* device : specialfiles::kEndlessDevices) {
        const QString link = dir.filePath(QStringLiteral("device.bin"));
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(QString::fromLatin1(device), link));
        EXPECT_FALSE(ConnectPageController::readFirmwareFile(link, &bytes)) << device;
    }
    EXPECT_FALSE(ConnectPageController::readFirmwareFile(dir.path() + QStringLiteral("/sub.bin"), &bytes));
}

TEST_F(LinkConnectController, TransferProgressAndAVanishedUnit)
{
    makeController();
    GlobalEventBus& bus = GlobalEventBus::instance();
    bus.fire(VNMessageProcessEvent{1, 5, 10});
    ASSERT_TRUE(waitFor([&] { return controller->progress() == 50.0; }));
    bus.fire(VNMessageProcessEvent{1, 5, 0}); // no total: nothing to show
    bus.fire(VNMessageProcessEvent{0, 10, 10});
    waitFor([] { return false; }, 50);
    EXPECT_EQ(controller->progress(), 50.0) << "finished keeps the last value";
    bus.fire(VNMessageProcessEvent{-1, 0, 0});
    ASSERT_TRUE(waitFor([&] { return controller->progress() == 0.0; }));

    // The unit left while the file dialog was open.
    EXPECT_EQ(controller->startFirmwareTransfer(QStringLiteral("/tmp/any.bin")),
              ConnectPageController::FirmwareStart::NoDevice);
    // The failed transfer was told, then the missing unit.
    ASSERT_EQ(screen.toasts.size(), 2u);
    EXPECT_EQ(screen.toasts.front(), ConnectPageController::transferFailedText());
    EXPECT_EQ(screen.toasts.back(), ConnectPageController::noDeviceText());
}

int main(int argc, char** argv)
{
    ::setenv("VNUSBTOOLS_LOOPBACK", socketPath().c_str(), 1);
    useTestStateHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    ::unlink(socketPath().c_str());
    return rc;
}
