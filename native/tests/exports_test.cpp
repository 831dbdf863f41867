#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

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
                             "getNormalWav"})
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    // Library internals stay hidden.
    EXPECT_EQ(dlsym(lib.handle, "_ZN4juce6String6appendERKS0_m"), nullptr);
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
