// Edit to wire: how long an isolated edit takes from the editor's send to the
// unit, over the loopback link through the real library with the editor's own
// pump settings (50 ms). The simulated unit timestamps each frame as it
// arrives. Edits alternate between the eager pump and the timer-only pump of
// earlier versions, in one run, at random gaps so they fall at every phase of
// the 50 ms timer. Prints p50/p99/max of each and the ratio of the p99s.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/MessageAddress.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "usb_tools/testing/LinkWait.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

const char* const kAbout =
    "An edit's way to the simulated unit over the loopback link, eager send-queue pump\n"
    "against timer-only pumping.\n"
    "  EDITS        edits in all, at least 10 (default 400); the two pumps take turns\n"
    "  eager|timer  measure only that pump\n";

} // namespace

int main(int argc, char** argv)
{
    int edits = 400;
    // "eager" or "timer" measures only that pump (for a closer look).
    std::string only;
    vnbench::readArgs(argc, argv,
                      {"link_edit_latency_bench", kAbout,
                       {vnbench::whole("EDITS", 10, 1000000, edits),
                        vnbench::choice("eager|timer", "eager|timer", only)}});
    const std::string socket = LinkSimulatedUnit::socketPath("edit-latency");
    ::setenv("VNUSBTOOLS_LOOPBACK", socket.c_str(), 1);
    // The library's log of the run goes to a folder of its own, removed at the
    // end (the log file stays open until then), not into the user's log.
    QTemporaryDir state;
    if (std::getenv("XDG_STATE_HOME") == nullptr)
        ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);

    LinkSimulatedUnit sim;
    std::string error;
    if (!sim.start(LinkSimulatedUnit::options("Corvane II Stage", "V1.0.4", socket), {}, &error)) {
        std::fprintf(stderr, "simulated unit: %s\n", error.c_str());
        return 1;
    }
    std::mutex lock;
    std::map<int, Clock::time_point> arrivals; // edit value -> arrival
    sim.unit->setRecordSink([&](const vu::PacketRecord& r) {
        const auto now = Clock::now();
        if (r.address != static_cast<uint32_t>(MessageAddress::drumVolume) || r.kind != "write" || r.payload.empty())
            return;
        std::lock_guard g(lock);
        arrivals.emplace(r.payload[0], now);
    });

    VNDeviceManager& manager = VNDeviceManager::instance();
    manager.startScanDevices();
    if (!linkWaitFor([&] { return manager.getCurrentDevice() != nullptr; }, 5000)) {
        std::fprintf(stderr, "no unit found\n");
        return 1;
    }
    VNDevice* device = manager.getCurrentDevice();
    linkWaitFor([] { return false; }, 300);

    std::mt19937 random(12345);
    std::vector<double> eager, timerOnly;
    // How long the eager send itself took: an edit that leaves at once is
    // on the socket when sendMessage returns; the rest of its latency is the
    // peer waking up.
    std::vector<double> eagerCall;
    int lost = 0;
    for (int i = 0; i < edits; ++i) {
        const bool useEager = only.empty() ? (i % 2) == 0 : only == "eager";
        VNDevice::setEagerQueuePump(useEager);
        if (!useEager)
            device->startJuceCallbackTimer(0); // earlier versions pumped all along
        // Long enough for the previous edit to have left and been retired.
        linkWaitFor([] { return false; }, std::uniform_int_distribution<int>(110, 210)(random));
        const int value = i % 100;
        {
            std::lock_guard g(lock);
            arrivals.erase(value);
        }
        const auto sent = Clock::now();
        device->sendMessage(MessageAddress::drumVolume, VNFieldMap{{"v", VNMapDataEle(1, "int", value)}});
        if (useEager)
            eagerCall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        Clock::time_point arrived;
        const bool ok = linkWaitFor(
            [&] {
                std::lock_guard g(lock);
                const auto it = arrivals.find(value);
                if (it == arrivals.end())
                    return false;
                arrived = it->second;
                return true;
            },
            2000);
        if (!ok) {
            ++lost;
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(arrived - sent).count();
        (useEager ? eager : timerOnly).push_back(ms);
    }
    VNDevice::setEagerQueuePump(true);
    if (eager.empty() && timerOnly.empty()) {
        std::fprintf(stderr, "no edits arrived\n");
        return 1;
    }
    // Only what was measured: a pump left out (or whose edits were all lost)
    // has no row, and the ratio needs both.
    std::printf("%-22s %6s %8s %8s %8s\n", "pump", "edits", "p50 ms", "p99 ms", "max ms");
    auto row = [](const char* name, const std::vector<double>& v) {
        if (!v.empty())
            std::printf("%-22s %6zu %8.2f %8.2f %8.2f\n", name, v.size(), percentile(v, 0.5), percentile(v, 0.99),
                        percentile(v, 1.0));
    };
    row("eager (project)", eager);
    row("timer-only (reference)", timerOnly);
    row("eager: sendMessage call", eagerCall);
    if (!eager.empty() && !timerOnly.empty())
        std::printf("p99 ratio %.3f; ", percentile(eager, 0.99) / percentile(timerOnly, 0.99));
    if (!eager.empty())
        std::printf("project p99 %.2f ms (goal <= 5 ms); ", percentile(eager, 0.99));
    std::printf("%d lost\n", lost);
    VNDeviceManager::resetForTests();
    sim.stop();
    ::unlink(socket.c_str());
    return lost == 0 ? 0 : 1;
}
