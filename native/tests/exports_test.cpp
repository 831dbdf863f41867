#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "FakeLoopbackPeer.h"
#include "VNUSBTools.h"

namespace {

std::string libraryPath()
{
    const char* dir = std::getenv("VN_TEST_BIN_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/libVNUSBTools.so";
}

struct Library {
    void* handle = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};

}  // namespace

TEST(NativeExports, SharedLibraryShowsExactlyItsCFunctions)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char* name : {"InitHostApi", "registerSendPort", "scanInDevice", "scanOutDevice",
                             "connectDevice", "disConnectDevice", "checkDeviceConnecting",
                             "deviceProcessCallback", "executeCallback", "sendMidiMessage",
                             "timerCallback", "deviceStartUpdate", "deviceStartBoot",
                             "setDeviceCompress", "toolStartCompress", "toolStartDecompress",
                             "getNormalWav", "sendQueueState"})
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    // Library internals stay hidden.
    EXPECT_EQ(dlsym(lib.handle, "_ZN4juce6String6appendERKS0_m"), nullptr);
}

// Loading the library loads what its exports always need and no more: ALSA
// is bound when a MIDI port is first listed, zlib is not used at all.
TEST(NativeExports, LoadingLeavesAlsaAndZlibUnloaded)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    std::ifstream maps("/proc/self/maps");
    std::string line, loaded;
    while (std::getline(maps, line))
        if (line.find(".so") != std::string::npos)
            loaded += line.substr(line.rfind(' ') + 1) + "\n";
    EXPECT_NE(loaded.find("libVNUSBTools.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libasound"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libz.so"), std::string::npos) << loaded;
}

TEST(NativeExports, InitHostApiChecksTheMajorVersion)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto init = reinterpret_cast<int64_t (*)(void*)>(dlsym(lib.handle, "InitHostApi"));
    ASSERT_NE(init, nullptr);
    VNHostApi wrong{1, 0, 0, nullptr};
    EXPECT_EQ(init(&wrong), -1);
    EXPECT_EQ(init(nullptr), -1);
}

namespace {
std::vector<int32_t> found;
void onFound(const int32_t* indices, int32_t count)
{
    found.assign(indices, indices + count);
}
}  // namespace

TEST(NativeExports, TheLoopbackLinkIsUsedWhenItsVariableIsSet)
{
    FakeLoopbackPeer unit(FakeLoopbackPeer::hello(R"({"inputs": ["Corvane II Stomp"], "outputs": ["Corvane II Stomp"]})"));
    ::setenv("VNUSBTOOLS_LOOPBACK", unit.path().c_str(), 1);
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto scan = reinterpret_cast<void (*)(const char*, VNScanResultFn)>(dlsym(lib.handle, "scanInDevice"));
    ASSERT_NE(scan, nullptr);
    scan("Corvane II", onFound);
    EXPECT_EQ(found, (std::vector<int32_t>{0}));
    EXPECT_EQ(unit.connections(), 1);
    ::unsetenv("VNUSBTOOLS_LOOPBACK");
}
