// Idle cost: the connected editor doing nothing, against a bare Qt event loop
// with one 50 ms timer, measured side by side in one run. Starts the
// simulated unit, the editor (offscreen) and the bare loop as processes,
// lets the editor connect and load, then reads the CPU time of each (all
// threads) over the same window. Prints each one's share of a core and the
// editor's excess over the bare loop.
#include <QCoreApplication>
#include <QTimer>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "../../usb_tools/testing/TestTemp.h"
#include "usb_tools/testing/BenchArgs.h"

// spawn() copies this list, so each child inherits this process's environment plus its own extra
// entries.
extern char** environ;

namespace {

// The bench needs its own path twice: to start itself again as the reference and to find the other
// programs beside it. readlink() adds no terminating zero, so the string is built from the
// returned length; a failure gives an empty string.
std::string selfPath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// Returns the child's pid, or -1 when it could not be started. argv[0] must be a path, because
// posix_spawn() does not search PATH.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These arrays point into the strings of argv and env, so env has to be complete first: adding
    // to it later could move the strings. Each array ends with a null pointer, as exec requires.
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), cenv.data()) != 0)
        return -1;
    return pid;
}

// CPU time of every thread of the process, in nanoseconds.
uint64_t cpuNs(pid_t pid)
{
    uint64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // The first number in a thread's schedstat is its time on a CPU in nanoseconds. A thread that
    // ends before its file is read is skipped, and a process that is gone gives 0.
    if (DIR* d = ::opendir(tasks.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
            uint64_t ns = 0;
            if (in >> ns)
                total += ns;
        }
        ::closedir(d);
    }
    return total;
}

// A file that does not exist counts as 0 lines.
size_t lines(const std::string& path)
{
    std::ifstream in(path);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

void stop(pid_t pid)
{
    // kill() takes 0 and negative pids as groups of processes, -1 as every process it may signal.
    // The check lets main() pass on a failed spawn's -1.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The child started as the reference takes this branch, ahead of readArgs(), and runs until
    // stop() ends it.
    if (argc > 1 && std::string(argv[1]) == "--reference") {
        QCoreApplication app(argc, argv);
        QTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, &app, [&ticks] { ++ticks; });
        timer.start(50);
        return app.exec();
    }
    int settleS = 8;
    // The lower limit of 1 below keeps the measured time, a divisor later, above zero.
    int windowS = 20;
    vnbench::readArgs(argc, argv,
                      {"ui_idle_cost_bench",
                       "The connected, idle editor's share of a core against a bare Qt loop with one\n"
                       "50 ms timer.\n"
                       "  SETTLE-S  seconds before measuring (default 8; the editor needs about 3 s to\n"
                       "            connect, so give at least 4)\n"
                       "  WINDOW-S  seconds measured (default 20)\n",
                       {vnbench::whole("SETTLE-S", 0, 3600, settleS), vnbench::whole("WINDOW-S", 1, 3600, windowS)}});

    const std::string dir = makeTestTempDir("vn_idlebench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    ::chmod(dir.c_str(), 0700);
    const std::string self = selfPath();
    // For /x/bin/bench this gives /x/bin, where the unit and the editor are expected.
    const std::string bin = self.substr(0, self.rfind('/'));
    const std::string sock = dir + "/unit.sock";
    const std::string records = dir + "/records.jsonl";

    const pid_t unit = spawn({bin + "/vn-virtual-unit", "--socket", sock, "--record", records}, {});
    // Gives the unit time to open its socket before the editor starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t editor = spawn({bin + "/kx264"}, {"VNUSBTOOLS_LOOPBACK=" + sock, "QT_QPA_PLATFORM=offscreen",
                                                  "KX264_SETTINGS_DIR=" + dir + "/settings",
                                                  "XDG_STATE_HOME=" + dir + "/state"});
    const pid_t reference = spawn({self, "--reference"}, {"QT_QPA_PLATFORM=offscreen"});
    if (unit <= 0 || editor <= 0 || reference <= 0) {
        std::fprintf(stderr, "could not start the processes\n");
        stop(unit);
        stop(editor);
        stop(reference);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(settleS));
    const size_t recordsBefore = lines(records);
    // Both rounds read the processes in the same order and take the clock last, so each process's
    // span stays close to wallNs.
    const uint64_t e0 = cpuNs(editor), r0 = cpuNs(reference), u0 = cpuNs(unit);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(windowS));
    const uint64_t e1 = cpuNs(editor), r1 = cpuNs(reference), u1 = cpuNs(unit);
    const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    const size_t recordsAfter = lines(records);
    // stop() waits for each process to exit, so none is still writing when the folder is removed.
    stop(editor);
    stop(reference);
    stop(unit);
    std::system(("rm -rf " + dir).c_str());

    // 30 ms of CPU time in a 20 s window is 100 * 3e7 / 2e10 = 0.15 % of a core. Threads are
    // summed, so a busy process can pass 100 %.
    const double editorPct = 100.0 * static_cast<double>(e1 - e0) / wallNs;
    const double referencePct = 100.0 * static_cast<double>(r1 - r0) / wallNs;
    const double unitPct = 100.0 * static_cast<double>(u1 - u0) / wallNs;
    std::printf("unit records: %zu after connecting, %zu new while idle\n", recordsBefore,
                recordsAfter - recordsBefore);
    if (recordsBefore < 10)
        std::printf("warning: the editor does not seem to have connected\n");
    std::printf("%-34s %8s\n", ("process (idle, " + std::to_string(windowS) + " s window)").c_str(), "% core");
    std::printf("%-34s %8.3f\n", "editor, connected (project)", editorPct);
    std::printf("%-34s %8.3f\n", "bare Qt loop, one 50 ms timer (ref)", referencePct);
    std::printf("%-34s %8.3f\n", "simulated unit", unitPct);
    // With the editor at 0.25 % and the reference at 0.10 %, this prints 0.150 and 2.50. A
    // reference of zero prints a ratio of 0 instead of dividing by it.
    std::printf("editor - reference = %.3f %% of a core (goal <= 0.15); ratio %.2f\n", editorPct - referencePct,
                referencePct > 0 ? editorPct / referencePct : 0.0);
    // The goal is only printed: missing it, or the warning above, does not change the exit code.
    return 0;
}
