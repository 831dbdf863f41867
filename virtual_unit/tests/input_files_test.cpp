// What the simulated unit reads before it starts: its state file and fault
// script, and the numbers in the state file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "StateSeed.h"
#include "UnitState.h"
#include "VirtualUnitOptions.h"
#include "../../usb_tools/testing/TestTemp.h"

namespace {

struct Outcome {
    std::optional<int> exitCode;  // nothing: still running when the time ran out (it was killed)
    std::string errors;           // what it wrote to standard error
};

// Runs the program with args; it must end within the time given.
Outcome runProgram(std::vector<std::string> args, std::chrono::milliseconds bound = std::chrono::seconds(5))
{
    const char* dir = std::getenv("VN_TEST_BIN_DIR");
    const std::string exe = std::string(dir ? dir : ".") + "/vn-virtual-unit";
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    Outcome out;
    const auto end = std::chrono::steady_clock::now() + bound;
    int st = 0;
    pid_t done = 0;
    char buf[4096];
    while ((done = ::waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
        for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
            out.errors.append(buf, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    } else if (WIFEXITED(st)) {
        out.exitCode = WEXITSTATUS(st);
    }
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        out.errors.append(buf, static_cast<size_t>(n));
    ::close(err[0]);
    return out;
}

std::string tempPath(const std::string& tag)
{
    return testTempBase() + "/vu-input-" + tag + "-" + std::to_string(::getpid());
}

}  // namespace

// A state file or fault script that is a device, a FIFO or larger than 1 MiB is
// refused at once with one line naming the file and why; nothing is read from
// it without end.
TEST(VirtualUnitInputFiles, OnlySmallRegularFilesAreRead)
{
    const std::string fifo = tempPath("fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = tempPath("big");
    {
        std::ofstream out(big);
        // 1 MiB of comment lines and one byte more.
        const std::string line = std::string(1023, '#') + "\n";
        for (int i = 0; i < 1024; ++i)
            out << line;
        out << "\n";
    }
    struct Case {
        const char* option;
        std::string path;
        const char* what;
        const char* why;
    };
    const std::string sock = tempPath("sock");
    for (const Case& c : {Case{"--state", "/dev/zero", "state file", "not a regular file"},
                          Case{"--faults", "/dev/zero", "fault script", "not a regular file"},
                          Case{"--state", fifo, "state file", "not a regular file"},
                          Case{"--faults", fifo, "fault script", "not a regular file"},
                          Case{"--state", big, "state file", "larger than 1048576 bytes"},
                          Case{"--faults", big, "fault script", "larger than 1048576 bytes"},
                          Case{"--state", "/tmp", "state file", "not a regular file"}}) {
        const Outcome o = runProgram({"--socket", sock, c.option, c.path});
        ASSERT_TRUE(o.exitCode) << c.option << " " << c.path << ": still running after 5 s";
        EXPECT_EQ(*o.exitCode, 2) << c.option << " " << c.path;
        EXPECT_EQ(o.errors, "vn-virtual-unit: cannot read " + std::string(c.what) + " " + c.path + ": " + c.why + "\n");
    }
    // A file at the limit is still read (its comment lines are no rules).
    constexpr std::size_t kLimit = 1048576;  // 1 MiB, the documented limit
    ::truncate(big.c_str(), static_cast<off_t>(kLimit));
    std::string text, error;
    EXPECT_TRUE(vu::readInputFile("state file", big, text, error)) << error;
    EXPECT_EQ(text.size(), kLimit);
    EXPECT_FALSE(vu::readInputFile("state file", "/nonexistent/state", text, error));
    EXPECT_EQ(error, "cannot read state file /nonexistent/state: No such file or directory");
    ::unlink(fifo.c_str());
    ::unlink(big.c_str());
    ::unlink(sock.c_str());
}

// The state file's numbers are plain decimal: "010" is ten, and "0x10", "1e1" or
// "10abc" fail their line, which the error names.
TEST(VirtualUnitInputFiles, StateNumbersAreDecimalOnly)
{
    vu::UnitState s;
    s.midi.assign(20, 0);
    s.io.assign(20, 0);
    s.drumTempo = 0;
    std::string error;
    ASSERT_TRUE(vu::applyStateSeed(s, "midi.3=010\nio.02=-010\ndrum.tempo=+090\n", &error)) << error;
    EXPECT_EQ(s.midi[2], 10);
    EXPECT_EQ(s.io[1], 0xF6);
    EXPECT_EQ(s.drumTempo, 90);

    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {
             Case{"midi.3=0x10", "state line 2: '0x10' is not a decimal number"},
             Case{"midi.3= 1e1", "state line 2: '1e1' is not a decimal number"},
             Case{"midi.3=10abc", "state line 2: '10abc' is not a decimal number"},
             Case{"midi.3=-", "state line 2: '-' is not a decimal number"},
             Case{"controllers=1,0x2", "state line 2: '0x2' is not a decimal number"},
             Case{"drum.tempo=0x5A", "state line 2: '0x5A' is not a decimal number"},
             Case{"eqSwitch=99999999999999999999", "state line 2: value outside -1000..1000"},
             Case{"midi.0x3=1", "state line 2: no item '0x3' in midi"},
             Case{"midi.3=256", "state line 2: value outside -128..255"},
         }) {
        vu::UnitState t = s;
        error.clear();
        EXPECT_FALSE(vu::applyStateSeed(t, std::string("midi.1=5\n") + c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(t.midi, s.midi) << c.text << ": half applied";
    }

    // Through the program: the line's fault on one line, exit 2.
    const std::string state = tempPath("state");
    std::ofstream(state) << "# seed\nmidi.3=0x10\n";
    const Outcome o = runProgram({"--socket", tempPath("sock"), "--state", state});
    ASSERT_TRUE(o.exitCode);
    EXPECT_EQ(*o.exitCode, 2);
    EXPECT_EQ(o.errors, "vn-virtual-unit: state line 2: '0x10' is not a decimal number\n");
    ::unlink(state.c_str());
}
