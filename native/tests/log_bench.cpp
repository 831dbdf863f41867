// Framing with the library's log on against the same framing with the log
// off, interleaved in one run: packets built, chunked through the send queue
// and reassembled by the receive path, every log line of both on the way.
// Prints the time per packet of each, and their ratio.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "VNLog.h"
#include "VNMIDIMessage.h"
#include "VNPacketReceiver.h"
#include "VNSendQueue.h"
#include "../../usb_tools/testing/TestTemp.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {

std::vector<uint8_t> presetLike(size_t n)
{
    std::vector<uint8_t> p(n);
    uint32_t x = 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        p[i] = (i % 4 == 0) ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>(i % 16 == 1 ? 0xFF : 0);
    }
    return p;
}

// One round: `packets` packets of `bytes` bytes through queue and receiver.
// Returns the process's CPU nanoseconds per packet (the log's writer thread
// included; other processes on a busy machine left out).
double round(size_t bytes, int packets)
{
    const auto payload = presetLike(bytes);
    VNSendQueue queue;
    VNPacketReceiver receiver;
    std::vector<uint8_t> buffer;
    size_t delivered = 0;
    const auto cpuNow = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    };
    const double start = cpuNow();
    for (int i = 0; i < packets; ++i) {
        queue.queueMessage(VNMIDIMessage::create(0x00090002 + (i & 7), payload, 0x12, true));
        while (queue.size() > 0) {
            queue.pump(
                [&](const std::vector<uint8_t>& chunk) {
                    const auto r = receiver.feed(chunk.data(), chunk.size(), true);
                    if (r.kind == VNPacketReceiver::Result::Data)
                        delivered += r.length;
                },
                buffer);
        }
    }
    const double ns = cpuNow() - start;
    if (delivered != bytes * static_cast<size_t>(packets))
        std::fprintf(stderr, "lost packets\n");
    return ns / packets;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    // "on" or "off" runs only that half, for a profiler.
    std::string only;
    vnbench::readArgs(argc, argv,
                      {"native_log_bench",
                       "Framing with the library's log on against off, interleaved in one run.\n"
                       "  ROUNDS  rounds of each case (default 15)\n"
                       "  on|off  runs only that half, for a profiler\n",
                       {vnbench::whole("ROUNDS", 1, 100000, rounds), vnbench::choice("on|off", "on|off", only)}});
    const std::string dir = makeTestTempDir("vn_logbench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    writeLog("log bench");
    std::printf("log file: %s\n", VNLog::getLogger().path().c_str());

    struct Case {
        const char* name;
        size_t bytes;
        int packets;
    };
    const Case cases[] = {{"edits (8 bytes)", 8, 2000}, {"preset (16 KiB)", 16384, 40}};
    double worst = 0;
    std::printf("%-16s %14s %14s %7s\n", "packets", "log on cpu ns", "log off cpu ns", "ratio");
    for (const Case& c : cases) {
        std::vector<double> on, off, ratios;
        round(c.bytes, c.packets);  // warm
        for (int r = 0; r < rounds; ++r) {
            VNLog::setEnabled(only != "off");
            on.push_back(round(c.bytes, c.packets));
            VNLog::setEnabled(only == "on");
            off.push_back(round(c.bytes, c.packets));
            ratios.push_back(on.back() / off.back());
        }
        VNLog::setEnabled(true);
        // The ratio of each round's pair, whose halves ran back to back, so
        // that the machine's speed drifting over the run cancels out.
        const double ratio = median(ratios);
        worst = std::max(worst, ratio);
        std::printf("%-16s %14.0f %14.0f %7.2f\n", c.name, median(on), median(off), ratio);
    }
    std::printf("worst ratio %.2f (goal <= 1.2), median of %d rounds' ratios\n", worst, rounds);
    VNLog::getLogger().flush();
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
