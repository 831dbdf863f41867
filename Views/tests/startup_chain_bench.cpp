// Start-up: a fresh editor process (offscreen) against the simulated unit on
// the loopback link. Measures the longest stall of the UI thread while the
// start-up chain runs (a 2 ms timer notes every gap), when the catalogue
// became ready, and the time from connect to the main view against the
// chain's own floor: the five soft-state polls (200 ms apart, the chain's first
// request going out with the fifth) and one send-queue period (50 ms) between
// each two requests of the chain, which go out one at a time, each after the
// reply to the one before. It ends with its verdict on its two goals and
// fails (status 1) when it missed either.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Connection/ConnectPage.h"
#include "Views/Connection/ConnectPageController.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "res/AppPreferences.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/testing/TestTemp.h"
#include "usb_tools/testing/BenchArgs.h"

int main(int argc, char** argv)
{
    vnbench::readArgs(argc, argv,
                      {"ui_startup_chain_bench",
                       "UI-thread stalls during the start-up chain, and connect to main view against the\n"
                       "chain's floor; ends with \"goals met\" (status 0) or a \"goal missed\" line per goal\n"
                       "missed (status 1).\n",
                       {}});
    const std::string socket = LinkSimulatedUnit::socketPath("startup-chain");
    const std::string dir = makeTestTempDir("vn_startupbench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("VNUSBTOOLS_LOOPBACK", socket.c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    AppPreferences::openStore(QString::fromStdString(dir + "/settings"));

    LinkSimulatedUnit sim;
    std::string error;
    if (!sim.start(LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socket), {}, &error)) {
        std::fprintf(stderr, "simulated unit: %s\n", error.c_str());
        return 1;
    }
    std::mutex lock;
    int chainRequests = 0;
    bool counting = false;
    // When each soft-state poll reached the unit, on this program's clock.
    std::vector<qint64> pollsUs;
    sim.unit->setRecordSink([&](const vu::PacketRecord& r) {
        std::lock_guard g(lock);
        if (counting && r.address == static_cast<uint32_t>(MessageAddress::softStatePing))
            pollsUs.push_back(clock.nsecsElapsed() / 1000);
        else if (counting && r.kind == "request")
            ++chainRequests;
    });

    // The UI thread's gaps, from the first event on.
    qint64 lastTick = -1, worstGap = 0, worstGapInChain = 0;
    bool inChain = false;
    QTimer monitor;
    monitor.setTimerType(Qt::PreciseTimer);
    QObject::connect(&monitor, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (lastTick >= 0) {
            const qint64 gap = now - lastTick;
            worstGap = std::max(worstGap, gap);
            if (inChain)
                worstGapInChain = std::max(worstGapInChain, gap);
        }
        lastTick = now;
    });
    monitor.start(2);

    qint64 catalogueReadyUs = -1, connectUs = -1, mainViewUs = -1;
    const qint64 startUs = clock.nsecsElapsed() / 1000;
    AppPreferences::instance().setFirstInstallation(false);
    vn_functions::setUpdateServiceHost(QString());
    std::unique_ptr<AppWindow> window(AppStartup::run(false, QStringLiteral("en")));
    QObject::connect(VNModelManagerCenter::sharedInstance(), &VNModelManagerCenter::loadJsonFinished, &app, [&] {
        if (catalogueReadyUs < 0)
            catalogueReadyUs = clock.nsecsElapsed() / 1000;
    });
    ConnectPageController* controller = AppStartup::attachDeviceLink(window.get());
    QObject::connect(controller, &ConnectPageController::statusChanged, &app, [&](ConnectionStatus s) {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (s == ConnectionStatus::connecting && connectUs < 0) {
            connectUs = now;
            inChain = true;
            std::lock_guard g(lock);
            counting = true;
        }
    });
    const bool loaded = linkWaitFor([&] { return window->connectPage()->mainView() != nullptr; }, 20000);
    mainViewUs = clock.nsecsElapsed() / 1000;
    inChain = false;
    {
        std::lock_guard g(lock);
        counting = false;
    }
    linkWaitFor([&] { return catalogueReadyUs >= 0; }, 5000);
    if (!loaded || connectUs < 0) {
        std::fprintf(stderr, "the main view never came\n");
        return 1;
    }
    // The goals: no UI-thread stall a frame would notice, and the chain no
    // more than 5 % above what its polls and the queue's pace force.
    constexpr double kGapGoalMs = 16.0;
    constexpr double kRatioGoal = 1.05;
    const double chainMs = static_cast<double>(mainViewUs - connectUs) / 1000.0;
    const double floorMs =
        5.0 * VNLinkTiming::softStatePollMs + std::max(0, chainRequests - 1) * double(VNLinkTiming::queuePumpMs);
    std::printf("catalogue ready %.1f ms after start (connect at %.1f ms)\n",
                static_cast<double>(catalogueReadyUs - startUs) / 1000.0,
                static_cast<double>(connectUs - startUs) / 1000.0);
    const double gapMs = static_cast<double>(worstGapInChain) / 1000.0;
    std::printf("longest UI-thread gap during the chain %.2f ms (goal <= %.0f; 2 ms timer), overall %.2f ms\n", gapMs,
                kGapGoalMs, static_cast<double>(worstGap) / 1000.0);
    {
        std::lock_guard g(lock);
        std::printf("soft-state polls reached the unit at");
        for (qint64 us : pollsUs)
            std::printf(" %.1f", static_cast<double>(us - connectUs) / 1000.0);
        std::printf(" ms after connect (every %d ms)\n", VNLinkTiming::softStatePollMs);
    }
    const double ratio = chainMs / floorMs;
    std::printf("connect -> main view %.1f ms; chain floor %.1f ms (5 polls x %d ms + %d requests, %d ms apart); "
                "ratio %.3f (goal <= %.2f)\n",
                chainMs, floorMs, VNLinkTiming::softStatePollMs, chainRequests, VNLinkTiming::queuePumpMs, ratio,
                kRatioGoal);
    // Judged on the printed figures, so that the verdict never contradicts them.
    const bool gapMet = std::lround(gapMs * 100.0) <= std::lround(kGapGoalMs * 100.0);
    const bool ratioMet = std::lround(ratio * 1000.0) <= std::lround(kRatioGoal * 1000.0);
    if (gapMet && ratioMet)
        std::printf("goals met\n");
    if (!gapMet)
        std::printf("goal missed: a UI-thread gap above %.0f ms\n", kGapGoalMs);
    if (!ratioMet)
        std::printf("goal missed: the chain takes more than %.2f times its floor\n", kRatioGoal);
    window.reset();
    VNDeviceManager::resetForTests();
    sim.stop();
    ::unlink(socket.c_str());
    std::system(("rm -rf " + dir).c_str());
    return gapMet && ratioMet ? 0 : 1;
}
