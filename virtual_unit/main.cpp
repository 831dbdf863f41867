/*
 * Runs a simulated unit as a process of its own until a signal ends it. Input files are read and
 * checked first, then the signals are blocked, and only then are the unit and its socket server
 * created; after that the main thread does nothing but wait for signals. Bad options or files end
 * the process with status 2, a server that cannot start with 1, and a normal stop with 0.
 */
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sstream>

#include "FaultInjector.h"
#include "LoopbackServer.h"
#include "VirtualUnit.h"

// vn-virtual-unit: one simulated Corvane II on a loopback socket.
// SIGUSR1 unplugs the unit, SIGUSR2 plugs it in again; SIGINT/SIGTERM end it.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = vu::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "vn-virtual-unit: %s; vn-virtual-unit --help lists the options.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(vu::usageText(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("vn-virtual-unit %s\n", VU_VERSION);
        return 0;
    }
    if (!options->faultScript.empty()) {
        std::string text;
        // The parse result is thrown away; this only reports a bad script before anything starts.
        // The text itself travels on in faultText, and the path is cleared because the file has
        // been dealt with.
        if (!vu::readInputFile("fault script", options->faultScript, text, error) ||
            !vu::FaultInjector::parse(text, &error)) {
            std::fprintf(stderr, "vn-virtual-unit: %s\n", error.c_str());
            return 2;
        }
        options->faultText = text;
        options->faultScript.clear();
    }

    std::string stateText;
    if (!options->statePath.empty()) {
        if (!vu::readInputFile("state file", options->statePath, stateText, error)) {
            std::fprintf(stderr, "vn-virtual-unit: %s\n", error.c_str());
            return 2;
        }
        options->statePath.clear();
    }

    // Declared before unit, so the file outlives the unit whose record sink writes to it through a
    // reference.
    std::unique_ptr<std::ofstream> recordFile;
    if (!options->recordPath.empty()) {
        recordFile = std::make_unique<std::ofstream>(options->recordPath, std::ios::out | std::ios::trunc);
        if (!*recordFile) {
            std::fprintf(stderr, "vn-virtual-unit: cannot write %s\n", options->recordPath.c_str());
            return 2;
        }
    }

    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    // SIGHUP has no branch of its own in the loop below and ends the process like SIGINT.
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGHUP})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vu::VirtualUnit unit(*options);
    if (!stateText.empty() && !unit.seedState(stateText, &error)) {
        std::fprintf(stderr, "vn-virtual-unit: %s\n", error.c_str());
        return 2;
    }
    if (!unit.catalogue().fromAsset())
        std::fprintf(stderr, "vn-virtual-unit: catalogue not found, using the built-in model set\n");
    if (recordFile) {
        // Installed before the server starts, so the first client's packets are recorded too.
        // Flushing after each line lets others read the record while the process runs.
        unit.setRecordSink([&recordFile](const vu::PacketRecord& r) {
            *recordFile << vu::toJsonLine(r) << '\n';
            recordFile->flush();
        });
    }
    vu::LoopbackServer server(unit, options->socketPath);
    if (!server.start(&error)) {
        std::fprintf(stderr, "vn-virtual-unit: %s\n", error.c_str());
        return 1;
    }
    const char* mode = options->mode == vu::PersonalityKind::UpdateLoader ? "update loader"
                       : options->mode == vu::PersonalityKind::BootLoader ? "boot loader"
                                                                           : "normal firmware";
    std::fprintf(stderr, "vn-virtual-unit: %s (%s), firmware %s, listening on %s\n", options->variant.c_str(), mode,
                 options->firmwareVersion.c_str(), options->socketPath.c_str());

    for (;;) {
        int sig = 0;
        // A failed wait leaves no signal to act on, so it is simply tried again.
        if (sigwait(&signals, &sig) != 0)
            continue;
        if (sig == SIGUSR1) {
            unit.unplug();
        } else if (sig == SIGUSR2) {
            unit.replug();
        } else {
            break;
        }
    }
    server.stop();
    return 0;
}
