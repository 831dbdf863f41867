// Start-up: a fresh editor process (offscreen) against the simulated unit on
// the loopback link. Measures the longest stall of the UI thread while the
// start-up chain runs (a 2 ms timer notes every gap), when the catalogue
// became ready, and the time from connect to the main view against the
// chain's own floor: the five soft-state polls (200 ms apart, the chain's first
// request going out with the fifth) and one send-queue period (50 ms) between
// each two requests of the chain, which go out one at a time, each after the
// reply to the one before. It ends with its verdict on its two goals and
// fails (status 1) when it missed either. For each UI-thread gap above the
// goal it names what the UI thread handled in it and how much of the gap was
// its own CPU time (the rest it waited for a processor).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <time.h>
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

namespace {

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One event the UI thread handled at the top level of its loop, long enough to
// matter for a gap.
struct HandledEvent
{
    qint64 startUs = 0;
    qint64 endUs = 0;
    double cpuMs = 0;
    const char* receiverClass = "";
    int type = 0;
};

// Times the UI thread's top-level event deliveries while `watching` is set,
// so that a long gap can be laid to what ran in it.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int& argc, char** argv, const QElapsedTimer& clock)
        : QApplication(argc, argv), m_clock(clock)
    {
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!watching || m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Noted before the delivery, which may delete the receiver.
        HandledEvent e;
        e.receiverClass = receiver->metaObject()->className();
        e.type = int(event->type());
        e.startUs = m_clock.nsecsElapsed() / 1000;
        const double cpu0 = threadCpuMs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        e.endUs = m_clock.nsecsElapsed() / 1000;
        e.cpuMs = threadCpuMs() - cpu0;
        if (e.endUs - e.startUs >= kNoteUs)
            handled.push_back(e);
        return result;
    }

    static constexpr qint64 kNoteUs = 2000;
    bool watching = false;
    std::vector<HandledEvent> handled;

private:
    const QElapsedTimer& m_clock;
    int m_depth = 0;
};

// A gap between two ticks of the 2 ms monitor, with the UI thread's CPU time in it.
struct Gap
{
    qint64 startUs = 0;
    qint64 endUs = 0;
    double cpuMs = 0;
};

std::string eventName(int type)
{
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key != nullptr ? key : std::to_string(type);
}

} // namespace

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
    TimedApplication app(argc, argv, clock);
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
    bool irNamesAsked = false;
    // When each soft-state poll reached the unit, on this program's clock.
    std::vector<qint64> pollsUs;
    // The chain's requests up to the IR names, whose reply ends it: the cost
    // table asked for in the same reply is not waited for.
    sim.unit->setRecordSink([&](const vu::PacketRecord& r) {
        std::lock_guard g(lock);
        if (counting && r.address == static_cast<uint32_t>(MessageAddress::softStatePing))
            pollsUs.push_back(clock.nsecsElapsed() / 1000);
        else if (counting && r.kind == "request" && !irNamesAsked) {
            ++chainRequests;
            irNamesAsked = r.address == static_cast<uint32_t>(MessageAddress::irNames);
        }
    });

    // The UI thread's gaps, from the first event on; those of the chain above
    // the goal are kept to be explained.
    constexpr double kGapGoalMs = 16.0;
    qint64 lastTick = -1, worstGap = 0;
    double lastTickCpu = 0;
    Gap worstInChain;
    std::vector<Gap> longGapsInChain;
    bool inChain = false;
    QTimer monitor;
    monitor.setTimerType(Qt::PreciseTimer);
    QObject::connect(&monitor, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        const double cpu = threadCpuMs();
        if (lastTick >= 0) {
            const Gap gap{lastTick, now, cpu - lastTickCpu};
            worstGap = std::max(worstGap, now - lastTick);
            if (inChain) {
                if (gap.endUs - gap.startUs > worstInChain.endUs - worstInChain.startUs)
                    worstInChain = gap;
                // Rounded as the verdict rounds the longest gap.
                if (std::lround(double(gap.endUs - gap.startUs) / 10.0) > std::lround(kGapGoalMs * 100.0))
                    longGapsInChain.push_back(gap);
            }
        }
        lastTick = now;
        lastTickCpu = cpu;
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
            app.watching = true;
            std::lock_guard g(lock);
            counting = true;
        }
    });
    const bool loaded = linkWaitFor([&] { return window->connectPage()->mainView() != nullptr; }, 20000);
    mainViewUs = clock.nsecsElapsed() / 1000;
    // The gap in which the main view was built ends at the monitor's next
    // tick: let it come, so that the gap is judged as part of the chain.
    const qint64 builtTick = lastTick;
    linkWaitFor([&] { return lastTick != builtTick; }, 1000);
    inChain = false;
    app.watching = false;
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
    constexpr double kRatioGoal = 1.05;
    const double chainMs = static_cast<double>(mainViewUs - connectUs) / 1000.0;
    const double floorMs =
        5.0 * VNLinkTiming::softStatePollMs + std::max(0, chainRequests - 1) * double(VNLinkTiming::queuePumpMs);
    std::printf("catalogue ready %.1f ms after start (connect at %.1f ms)\n",
                static_cast<double>(catalogueReadyUs - startUs) / 1000.0,
                static_cast<double>(connectUs - startUs) / 1000.0);
    const double gapMs = static_cast<double>(worstInChain.endUs - worstInChain.startUs) / 1000.0;
    std::printf("longest UI-thread gap during the chain %.2f ms (goal <= %.0f; 2 ms timer), overall %.2f ms\n", gapMs,
                kGapGoalMs, static_cast<double>(worstGap) / 1000.0);
    // Each gap above the goal: when, how much of it the UI thread worked, and
    // on what (the longest events it handled in the gap). A gap the UI thread
    // spent mostly on its own work is the editor's; one it spent mostly
    // waiting for a processor is the machine's load.
    auto ownWork = [](const Gap& g) { return g.cpuMs * 1000.0 >= 0.5 * double(g.endUs - g.startUs); };
    auto builtMainView = [&](const Gap& g) { return g.startUs <= mainViewUs && mainViewUs <= g.endUs; };
    int ownWorkGaps = 0;
    bool mainViewGapLong = false;
    std::printf("UI-thread gaps above %.0f ms during the chain: %zu\n", kGapGoalMs, longGapsInChain.size());
    for (const Gap& g : longGapsInChain) {
        ownWorkGaps += ownWork(g) ? 1 : 0;
        mainViewGapLong = mainViewGapLong || builtMainView(g);
        std::printf("  %.1f ms at %.1f ms after connect, UI-thread CPU %.1f ms (%s%s):",
                    double(g.endUs - g.startUs) / 1000.0, double(g.startUs - connectUs) / 1000.0, g.cpuMs,
                    ownWork(g) ? "its own work" : "waiting for a processor",
                    builtMainView(g) ? "; the main view appeared in it" : "");
        std::vector<HandledEvent> in;
        for (const HandledEvent& e : app.handled)
            if (e.endUs > g.startUs && e.startUs < g.endUs)
                in.push_back(e);
        std::sort(in.begin(), in.end(), [](const HandledEvent& a, const HandledEvent& b) {
            return a.endUs - a.startUs > b.endUs - b.startUs;
        });
        if (in.empty())
            std::printf(" no single event of %lld ms or more", static_cast<long long>(TimedApplication::kNoteUs / 1000));
        for (size_t i = 0; i < in.size() && i < 3; ++i)
            std::printf("%s %s to %s %.1f ms (CPU %.1f)", i == 0 ? "" : ",", eventName(in[i].type).c_str(),
                        in[i].receiverClass, double(in[i].endUs - in[i].startUs) / 1000.0, in[i].cpuMs);
        std::printf("\n");
    }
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
        std::printf("goal missed: a UI-thread gap above %.0f ms (%d of the %zu its own work%s)\n", kGapGoalMs,
                    ownWorkGaps, longGapsInChain.size(),
                    mainViewGapLong ? ", among them the one in which the main view appeared" : "");
    if (!ratioMet)
        std::printf("goal missed: the chain takes more than %.2f times its floor\n", kRatioGoal);
    window.reset();
    VNDeviceManager::resetForTests();
    sim.stop();
    ::unlink(socket.c_str());
    std::system(("rm -rf " + dir).c_str());
    return gapMet && ratioMet ? 0 : 1;
}
