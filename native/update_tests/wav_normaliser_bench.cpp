// getNormalWav against sox, whole process against whole process: a fresh
// process that loads the library and makes its first call, beside
// `sox ... rate -v 44100` on the same file, interleaved in one run. Prints
// the wall time and the peak resident memory of each and their ratios.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WavFixtures.h"
#include "../../usb_tools/testing/TestTemp.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {

struct Sample {
    double ms = 0;
    long maxRssKiB = 0;
    bool ok = false;
};

Sample runProcess(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Sample s;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return s;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return s;
    s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    s.maxRssKiB = usage.ru_maxrss;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

std::string selfDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = 5;
    vnbench::readArgs(argc, argv,
                      {"update_wav_bench",
                       "getNormalWav in a fresh process against sox ... rate -v 44100: time and peak memory.\n"
                       "  REPEATS  pairs per file at least (default 5; more for the short files)\n",
                       {vnbench::whole("REPEATS", 1, 10000, repeats)}});
    const std::string dir = makeTestTempDir("vn_wavbench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    // The library writes into a private folder under TMPDIR.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    const std::string bin = selfDir();
    const std::string helper = bin + "/update_wav_convert_once";
    const std::string library = bin + "/libVNUSBTools.so";
    // sox's own path, found once: the PATH search is no part of its time.
    std::string sox = "sox";
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (size_t from = 0; from <= dirs.size();) {
            const size_t to = std::min(dirs.find(':', from), dirs.size());
            const std::string candidate = dirs.substr(from, to - from) + "/sox";
            if (to > from && ::access(candidate.c_str(), X_OK) == 0) {
                sox = candidate;
                break;
            }
            from = to + 1;
        }
    }

    struct Case {
        const char* name;
        int channels;
        uint32_t rate;
        size_t frames;
    };
    const Case cases[] = {{"48k stereo 50 ms", 2, 48000, 2400},
                          {"48k stereo 1 s", 2, 48000, 48000},
                          {"48k stereo 10 s", 2, 48000, 480000},
                          {"48k stereo 60 s", 2, 48000, 2880000},
                          {"96k mono 10 s", 1, 96000, 960000}};
    std::printf("%-18s %12s %10s %7s %14s %12s %7s\n", "source", "getNormalWav", "sox", "ratio", "peak ours KiB",
                "peak sox KiB", "ratio");
    // The sources are written by a child process: a spawned process's peak
    // memory counts the memory of the process that spawned it, so this one
    // stays small.
    const pid_t writer = ::fork();
    if (writer == 0) {
        int i = 0;
        for (const Case& c : cases)
            wavtest::writeFile(dir + "/src" + std::to_string(i++) + ".wav",
                               wavtest::makeWav(wavtest::Format::Int24, c.channels, c.rate, c.frames));
        ::_exit(0);
    }
    int writerStatus = 0;
    ::waitpid(writer, &writerStatus, 0);
    int failures = 0;
    double worstTime = 0, worstMemory = 0;
    int index = 0;
    for (const Case& c : cases) {
        const std::string src = dir + "/src" + std::to_string(index++) + ".wav";
        const std::string soxOut = dir + "/sox.wav";
        std::vector<double> ours, theirs;
        long oursRss = 0, soxRss = 0;
        // At least `repeats` pairs, and more for the short files (up to a
        // second of pairs, at most 101): a few milliseconds per process is
        // within the scheduler's noise, a median of many is not.
        const auto caseStart = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats || (i < 101 && std::chrono::steady_clock::now() - caseStart < std::chrono::seconds(1));
             ++i) {
            // Each goes first in every other pair: the second process of a
            // pair finds caches and the CPU's clock as the first left them.
            Sample a, b;
            const auto runOurs = [&] { a = runProcess({helper, library, src}); };
            const auto runSox = [&] {
                b = runProcess({sox, "-D", src, "-b", "24", soxOut, "remix", "1", "rate", "-v", "44100"});
            };
            if (i % 2 == 0) {
                runOurs();
                runSox();
            } else {
                runSox();
                runOurs();
            }
            if (!a.ok || !b.ok) {
                ++failures;
                continue;
            }
            ours.push_back(a.ms);
            theirs.push_back(b.ms);
            oursRss = std::max(oursRss, a.maxRssKiB);
            soxRss = std::max(soxRss, b.maxRssKiB);
        }
        const double o = median(ours), t = median(theirs);
        const double timeRatio = t > 0 ? o / t : 0;
        const double memRatio = soxRss > 0 ? static_cast<double>(oursRss) / static_cast<double>(soxRss) : 0;
        worstTime = std::max(worstTime, timeRatio);
        worstMemory = std::max(worstMemory, memRatio);
        std::printf("%-18s %10.1fms %8.1fms %7.2f %14ld %12ld %7.2f\n", c.name, o, t, timeRatio, oursRss, soxRss,
                    memRatio);
    }
    std::printf("worst time ratio %.2f (goal <= 1.0), worst memory ratio %.2f (goal <= 1.0), median of %d runs or more\n",
                worstTime, worstMemory, repeats);
    wavtest::run({"rm", "-rf", dir});
    return failures == 0 ? 0 : 1;
}
