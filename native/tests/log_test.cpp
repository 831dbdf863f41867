#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "VNLog.h"
#include "../../usb_tools/testing/TestStateHome.h"
#include "../../usb_tools/testing/TestTemp.h"

extern "C" char** environ;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string selfPath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string selfDir()
{
    const std::string self = selfPath();
    return self.substr(0, self.rfind('/'));
}

// Runs log writer helpers side by side, all in one state folder of their
// own; returns their wait statuses and the log they left.
std::pair<std::vector<int>, std::string> runWriters(const std::vector<std::vector<std::string>>& argsEach)
{
    std::string dirTemplate = testTempBase() + "/vnlogwXXXXXX";
    char* dir = dirTemplate.data();
    if (::mkdtemp(dir) == nullptr)
        return {{}, {}};
    const std::string state = std::string(dir) + "/state";
    const std::string env = "XDG_STATE_HOME=" + state;
    std::vector<pid_t> pids;
    for (const auto& args : argsEach) {
        std::vector<std::string> argv{selfDir() + "/native_log_writer"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        char* cenv[] = {const_cast<char*>(env.c_str()), nullptr};
        pid_t pid = 0;
        pids.push_back(::posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), cenv) == 0 ? pid : -1);
    }
    std::vector<int> statuses;
    for (const pid_t pid : pids) {
        int status = -1;
        if (pid > 0)
            ::waitpid(pid, &status, 0);
        statuses.push_back(status);
    }
    const std::string text = readAll(state + "/VNUSBTools/logfile.txt");
    std::system(("rm -rf " + std::string(dir)).c_str());
    return {statuses, text};
}

std::pair<int, std::string> runWriter(const std::vector<std::string>& args)
{
    auto [statuses, text] = runWriters({args});
    return {statuses.empty() ? -1 : statuses.front(), text};
}

// The log is one per process and opens its file once. A test that needs it
// unopened, run after another in the same process (the whole program started
// by hand), runs again by itself in a child; true when it did.
bool ranInAFreshProcess()
{
    if (VNLog::getLogger().path().empty())
        return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = selfPath();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run by itself, the test failed";
    return true;
}

}  // namespace

TEST(NativeLog, LivesInTheUsersStateFolderAndStaysBelowItsCap)
{
    if (ranInAFreshProcess())
        return;
    // A folder of its own, set before the first line opens the file.
    std::string dirTemplate = testTempBase() + "/vnlogXXXXXX";
    char* dir = dirTemplate.data();
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string state = std::string(dir) + "/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    EXPECT_EQ(VNLog::defaultPath(), state + "/VNUSBTools/logfile.txt");

    writeLog("first line");
    const std::string path = VNLog::getLogger().path();
    ASSERT_EQ(path, VNLog::defaultPath());

    const std::string line(199, 'x');
    for (long written = 0; written < 3 * VNLog::kCapBytes; written += 200)
        writeLog(line);
    writeLog("last line");
    VNLog::getLogger().flush();

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LE(st.st_size, VNLog::kCapBytes);
    EXPECT_GE(st.st_size, VNLog::kKeepBytes / 2);

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(text.size() - 10), "last line\n");
    EXPECT_EQ(text.find("first line"), std::string::npos);  // the oldest part went
    EXPECT_EQ(text.front(), 'x');                            // cut at a line boundary

    // The log's folder holds the log alone: once the log is removed, so can
    // the folder be, with the log still open.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(state + "/VNUSBTools"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"logfile.txt"});
    std::remove(path.c_str());
    EXPECT_EQ(::rmdir((state + "/VNUSBTools").c_str()), 0);
    EXPECT_EQ(::rmdir(state.c_str()), 0);
    EXPECT_EQ(::rmdir(dir), 0) << "left in " << dir;
}

// Lines wait in memory and reach the file one interval later, without a
// flush call and without further lines to push them.
TEST(NativeLog, LinesAreBatchedAndReachTheFileWithinTheInterval)
{
    if (ranInAFreshProcess())
        return;
    std::string dirTemplate = testTempBase() + "/vnlogbXXXXXX";
    char* dir = dirTemplate.data();
    ASSERT_NE(::mkdtemp(dir), nullptr);
    ::setenv("XDG_STATE_HOME", dir, 1);
    VNLog::setFlushIntervalMs(60 * 1000);
    writeLog("opening line");
    const std::string path = VNLog::getLogger().path();
    ASSERT_FALSE(path.empty());
    VNLog::getLogger().flush();
    for (int i = 0; i < 100; ++i)
        writeLog("batched " + std::to_string(i));
    EXPECT_EQ(readAll(path).find("batched 99"), std::string::npos) << "written line by line";
    VNLog::getLogger().flush();
    EXPECT_NE(readAll(path).find("batched 99\n"), std::string::npos);

    VNLog::setFlushIntervalMs(20);
    writeLog("on its own");
    bool arrived = false;
    for (int i = 0; i < 500 && !arrived; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        arrived = readAll(path).find("on its own\n") != std::string::npos;
    }
    EXPECT_TRUE(arrived);
    VNLog::setFlushIntervalMs(VNLog::kFlushIntervalMs);
    std::system(("rm -rf " + std::string(dir)).c_str());
}

// Every line after a normal exit; after a crash, every line older than the
// interval (the helper waits several intervals, then aborts).
TEST(NativeLog, ExitKeepsEveryLineAndACrashLosesAtMostTheLastInterval)
{
    const auto [exitStatus, exitLog] = runWriter({"exit", "5000", "60000"});
    ASSERT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
    EXPECT_NE(exitLog.find("line 0\n"), std::string::npos);
    EXPECT_NE(exitLog.find("line 4999\n"), std::string::npos);

    const auto [crashStatus, crashLog] = runWriter({"crash", "3", "20"});
    ASSERT_TRUE(WIFSIGNALED(crashStatus));
    EXPECT_NE(crashLog.find("line 2\n"), std::string::npos);
    EXPECT_EQ(crashLog.find("unflushed"), std::string::npos) << "the last line had no time to go";
}

// Two programs using the library at once share its log. When one of them
// cuts the file (it is replaced by its newest part), the other goes on in the
// new file instead of writing into the replaced one, where its lines would
// be lost, or later replacing the file with its own older copy. So each
// writer's lines in the file are an unbroken run that ends with its last
// line (a run the cut dropped whole is no loss: it was the oldest part).
TEST(NativeLog, TwoProcessesSharingTheLogKeepEachOthersNewestLines)
{
    constexpr int kLines = 60000;  // about 1.4 MiB each: both cut the file several times
    const char* tags[] = {"first", "second"};
    for (int round = 0; round < 3; ++round) {
        const auto [statuses, log] = runWriters(
            {{"exit", std::to_string(kLines), "2", tags[0]}, {"exit", std::to_string(kLines), "2", tags[1]}});
        ASSERT_EQ(statuses.size(), 2u);
        for (const int status : statuses)
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_LE(static_cast<long>(log.size()), VNLog::kCapBytes + static_cast<long>(VNLog::kBatchBytes));
        int present = 0;
        for (const std::string tag : tags) {
            const std::string start = tag + " line ";
            int last = -1;
            for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
                if (at != 0 && log[at - 1] != '\n')
                    continue;
                const int n = std::atoi(log.c_str() + at + start.size());
                ASSERT_TRUE(last < 0 || n == last + 1)
                    << tag << " writer: line " << n << " follows line " << last << " (round " << round << ")";
                last = n;
            }
            ASSERT_TRUE(last < 0 || last == kLines - 1)
                << tag << " writer: its lines end at " << last << " (round " << round << ")";
            present += last >= 0;
        }
        EXPECT_GE(present, 1);
    }
}

// A test program started by hand, as docs/running.md shows (a relative
// VN_TEST_BIN_DIR, no XDG_STATE_HOME), or with no variable at all, or with a
// relative XDG_STATE_HOME the log cannot use, logs into build/test-state and
// never into the user's ~/.local/state.
TEST(NativeLog, StartedByHandItStaysOutOfTheUsersLog)
{
    // Run again by itself below: then it only logs its one line.
    if (const char* line = std::getenv("VN_LOG_CHILD_LINE")) {
        writeLog(line);
        VNLog::getLogger().flush();
        return;
    }
    namespace fs = std::filesystem;
    const std::string scratch = makeTestTempDir("vnloghome");
    ASSERT_FALSE(scratch.empty());
    // A build tree of its own (<root>/build/bin holding a copy of this
    // program): the test-state log of the real build is shared with every
    // other test running beside this one, and any of them may cut it.
    const fs::path cwd = fs::path(scratch) / "root";
    const fs::path bin = cwd / "build" / "bin";
    const fs::path testState = cwd / "build" / "test-state";
    std::error_code ec;
    fs::create_directories(bin, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(selfPath(), bin / "native_log_test", ec);
    ASSERT_FALSE(ec) << ec.message();
    struct Case {
        const char* what;
        std::vector<std::string> env;
    };
    const std::string relativeBin = fs::relative(bin, cwd).string();
    const Case cases[] = {
        {"relative VN_TEST_BIN_DIR", {"VN_TEST_BIN_DIR=" + relativeBin}},
        {"no variable", {}},
        {"relative XDG_STATE_HOME", {"VN_TEST_BIN_DIR=" + relativeBin, "XDG_STATE_HOME=state"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string line = "started by hand " + std::to_string(::getpid()) + "-" + std::to_string(++n);
        const std::string home = scratch + "/home" + std::to_string(n);
        std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin", "VN_LOG_CHILD_LINE=" + line};
        env.insert(env.end(), c.env.begin(), c.env.end());
        std::vector<std::string> argv = {(bin / "native_log_test").string(),
                                         "--gtest_filter=NativeLog.StartedByHandItStaysOutOfTheUsersLog"};
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        ASSERT_EQ(::posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()), 0) << c.what;
        ::posix_spawn_file_actions_destroy(&actions);
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        EXPECT_FALSE(fs::exists(home + "/.local/state")) << c.what;
        EXPECT_NE(readAll((testState / "VNUSBTools/logfile.txt").string()).find(line + "\n"), std::string::npos)
            << c.what;
    }
    std::system(("rm -rf " + scratch).c_str());
}
