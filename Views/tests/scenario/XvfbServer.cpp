/*
 * Starts an Xvfb child process, learns its display number through a pipe and ends the process
 * again, so a test binary can run on a screen of its own. start() forks, and the child becomes
 * Xvfb while the parent reads the pipe up to a newline or the deadline. An m_pid above 0 means a
 * child that still has to be reaped, which is the work of stop(). runOnPrivateDisplay() keeps the
 * server object on its stack for the length of run().
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Monotonic time, so a change of the wall clock cannot stretch or cut the deadline.
long long nowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

} // namespace

bool XvfbServer::start(int width, int height, std::string* error, int timeoutMs)
{
    stop();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The write end must survive exec: it is where the display number comes.
        const int out = ::dup(fds[1]);
        // The duplicate does not inherit O_CLOEXEC, while fds[1] itself closes at exec.
        const std::string fd = std::to_string(out);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the parent's write end closed, read() returns 0 once the child is gone, and the loop
    // need not wait out the time limit.
    m_pid = pid;

    std::string got;
    const long long end = nowMs() + timeoutMs;
    while (got.find('\n') == std::string::npos) {
        const long long left = end - nowMs();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break; // the server went away before it said where it is
        got.append(buf, size_t(n));
    }
    ::close(fds[0]);
    const size_t nl = got.find('\n');
    if (nl == std::string::npos || nl == 0) {
        int status = 0;
        const bool exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        *error = exited && WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? "Xvfb is not installed (scripts/setup.sh installs it)"
                     : "Xvfb did not report a display within " + std::to_string(timeoutMs) + " ms";
        // Already reaped, so stop() must not signal a pid that may belong to another process by
        // now.
        if (exited)
            m_pid = -1;
        stop();
        return false;
    }
    m_display = ":" + got.substr(0, nl);
    return true;
}

void XvfbServer::stop()
{
    // kill() with -1 would reach every process this one may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // 200 rounds of 10 ms: about two seconds to end by itself before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            m_display.clear();
            return;
        }
        ::usleep(10000);
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_display.clear();
}

int runOnPrivateDisplay(int argc, char** argv, int width, int height, const char* name,
                        const std::function<int()>& run)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0;
    XvfbServer x;
    if (!listing) {
        std::string error;
        if (!x.start(width, height, &error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
        }
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    return run();
}
