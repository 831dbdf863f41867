#pragma once

// Test runs keep the library's log beside the test binaries (build/test-state),
// out of the user's own log and out of shared folders such as /tmp. ctest sets
// XDG_STATE_HOME so; a test binary run by hand does it here.

#include <cstdlib>
#include <string>

inline void useTestStateHome()
{
    const char* bin = std::getenv("VN_TEST_BIN_DIR");
    if (std::getenv("XDG_STATE_HOME") == nullptr && bin != nullptr)
        ::setenv("XDG_STATE_HOME", (std::string(bin) + "/../test-state").c_str(), 1);
}
