#pragma once

// Test runs keep the library's log beside the test binaries (build/test-state),
// out of the user's own log and out of shared folders such as /tmp. ctest sets
// XDG_STATE_HOME so; every test program started by hand does it here before
// main() (TestStateHome.cpp, built into each of them by vn_add_test), and the
// few that call this again change nothing.
//
// The log takes only an absolute XDG_STATE_HOME (it falls back to the user's
// own ~/.local/state otherwise), while docs/running.md runs tests with a
// relative VN_TEST_BIN_DIR: so the folder is made absolute here.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// <bin>/../test-state as an absolute path, where <bin> is VN_TEST_BIN_DIR or,
// without it, the folder of the running program; empty when neither is known.
inline std::string testStateHome()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path bin;
    if (const char* b = std::getenv("VN_TEST_BIN_DIR"); b != nullptr && *b != '\0')
        bin = b;
    else
        bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || bin.empty())
        return {};
    const fs::path home = fs::absolute(bin / ".." / "test-state", ec);
    return ec ? std::string() : home.lexically_normal().string();
}

inline void useTestStateHome()
{
    // A run that chose its folder (ctest, a test of the log itself) keeps it;
    // a relative one would send the log to the user's own folder.
    if (const char* set = std::getenv("XDG_STATE_HOME"); set != nullptr && set[0] == '/')
        return;
    if (const std::string home = testStateHome(); !home.empty())
        ::setenv("XDG_STATE_HOME", home.c_str(), 1);
}
