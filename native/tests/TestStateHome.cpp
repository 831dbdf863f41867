// Test runs keep their log lines out of the user's own log: unless the run
// says otherwise, the library's state folder is one beside the test binaries.
#include <cstdlib>
#include <string>

namespace {

const bool stateHomeSet = [] {
    const char* bin = std::getenv("VN_TEST_BIN_DIR");
    if (std::getenv("XDG_STATE_HOME") == nullptr && bin != nullptr)
        ::setenv("XDG_STATE_HOME", (std::string(bin) + "/../test-state").c_str(), 0);
    return true;
}();

}  // namespace
